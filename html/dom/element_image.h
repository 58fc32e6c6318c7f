#pragma once

#include <memory>
#include <string>

#include "html/dom/html_tag.h"

namespace orvelle {

// img: a replaced element sized from the container's image cache, with its
// alternative text as the fallback.
class TVellumElImage : public TVellumHtmlTag {
 public:
  explicit TVellumElImage(TVellumDocument* document);

  const std::string& Src() const { return src_; }
  const std::string& Alt() const { return alt_; }

  // Starts loading the image; only a repaint is asked for when both width
  // and height are lengths (its arrival cannot change the layout).
  void ComputeStyles(Recurse recurse) override;
  bool IsReplaced() const override { return true; }
  // src, alt; width and height, hspace and vspace as declarations.
  void ParseAttributes() override;
  void AddPresentationalHints() override;
  // The natural size; without one, the alt text's width and font height.
  void GetContentSize(TVellumSize& size, float available_width) override;
  std::unique_ptr<TVellumRenderItem> CreateRenderItem(TVellumRenderItem* parent) override;
  // Background and borders, then the image through a no-repeat layer on the
  // content box snapped to whole pixels (the alt text when there is none).
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, TVellumRenderItem* item,
            float x, float y) override;
  std::string GetDebugName() const override;

 private:
  std::string src_, alt_;
};

}  // namespace orvelle
