#pragma once

#include "html/dom/html_tag.h"

namespace orvelle {

// details: closed, only its summary is shown.
class TVellumElDetails : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void ComputeStyles(Recurse recurse) override;
  bool Open() const { return open_; }
  // Flips the open state and its attribute (the summary's click).
  void Toggle();

 protected:
  void ReadAttributeState() override { open_ = HasAttr("open"); }

 private:
  bool open_ = false;
};

// A click on the summary of a details element opens or closes it.
class TVellumElSummary : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool OnClick() override;
};

}  // namespace orvelle
