#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "html/dom/element.h"

namespace orvelle {

// One word of character data: it takes its font and white-space handling from
// its parent, applies text-transform, measures itself through the container
// and paints itself with the selected part highlighted.
class TVellumElText : public TVellumElement {
 public:
  TVellumElText(std::string_view text, TVellumDocument* document);
  // Piece tpWordContinuation: the run continues the word of the run before it.
  TVellumElText(std::string_view text, TVellumDocument* document, TVellumTextPiece piece);
  // Runs come by the thousand: they are cut side by side from a block pool.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  void ComputeStyles(Recurse recurse) override;
  bool IsText() const override { return true; }
  bool ContinuesWord() const override { return continues_word_; }
  void CollectText(std::string& text) const override { text += text_; }
  std::string GetDisplayText() const override;
  void GetContentSize(TVellumSize& size, float available_width) override;
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, TVellumRenderItem* item,
            float x, float y) override;
  std::string GetDebugName() const override;

  const std::string& Text() const { return text_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  bool HasDisplayText() const { return has_display_text_; }
  bool DrawWhenSpace() const { return draw_when_space_; }

 protected:
  // The text with line feed, carriage return and tab written as escapes, in quotes.
  std::string QuotedText() const;

 private:
  std::string text_;
  std::string display_text_;
  float width_ = 0;
  float height_ = 0;
  bool has_display_text_ = false;
  bool draw_when_space_ = true;
  bool continues_word_ = false;
};

// One run of white space.
class TVellumElSpace : public TVellumElText {
 public:
  using TVellumElText::TVellumElText;

  // Collapsible: white-space normal, nowrap and pre-line.
  bool IsWhiteSpace() const override;
  bool IsSpace() const override { return true; }
  // A "\n" under pre, pre-line and pre-wrap.
  bool IsBreak() const override;
  std::string GetDebugName() const override;
};

// The selection highlight of text runs.
inline constexpr TVellumWebColor kSelectionColor = TVellumWebColor::Create(51, 153, 255, 102);

}  // namespace orvelle
