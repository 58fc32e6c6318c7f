#include "html/dom/element_text.h"

#include "html/base/block_pool.h"
#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/html_tag.h"
#include "html/dom/render_item.h"

namespace orvelle {
namespace {

// Replaces every From in Text by To; true when one was found.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  bool found = false;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
    found = true;
  }
  return found;
}

// A plain loop: find_first_of looks each character up in the set.
bool HasTabOrBreak(std::string_view text) {
  for (const char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') return true;
  }
  return false;
}

}  // namespace

TVellumElText::TVellumElText(std::string_view text, TVellumDocument* document)
    : TVellumElement(document, CssRecord::ParentRun), text_(text) {}

TVellumElText::TVellumElText(std::string_view text, TVellumDocument* document,
                             TVellumTextPiece piece)
    : TVellumElText(text, document) {
  continues_word_ = piece == TVellumTextPiece::tpWordContinuation;
}

void* TVellumElText::operator new(std::size_t size) {
  return TVellumBlockPool<sizeof(TVellumElText)>::Allocate(size);
}

void TVellumElText::operator delete(void* block, std::size_t size) noexcept {
  TVellumBlockPool<sizeof(TVellumElText)>::Free(block, size);
}

std::string TVellumElText::GetDisplayText() const {
  return has_display_text_ ? display_text_ : text_;
}

void TVellumElText::ComputeStyles(Recurse) {
  const TVellumElement* parent = Parent();
  if (parent == nullptr) return;
  // The runs under one parent record share one record, filled from it once
  // (FillRunCss); a run moved to another parent takes that parent's record
  // here, and a run hidden by a closed details element (its own copy) shows
  // again.
  AdoptRunCss();
  const TVellumCssProperties& css = Css();

  // The container is found through a tag parent.
  TVellumContainer* container = parent->AsHtmlTag() != nullptr ? parent->GetContainer() : nullptr;
  has_display_text_ = false;
  // Capitalisation changes only the first letter of a word, which a run
  // that continues a word does not hold.
  const bool capitalizes_nothing =
      continues_word_ && css.TextTransform == TVellumCssTextTransform::Capitalize;
  if (css.TextTransform != TVellumCssTextTransform::None && !capitalizes_nothing) {
    display_text_ = text_;
    if (container != nullptr) container->TransformText(display_text_, css.TextTransform);
    has_display_text_ = true;
  }
  if (IsWhiteSpace()) {
    display_text_ = ' ';
    has_display_text_ = true;
  } else if (has_display_text_ || HasTabOrBreak(text_)) {
    // A plain word (nearly every run) shows its text as it is: no copy.
    if (!has_display_text_) display_text_ = text_;
    if (ReplaceAll(display_text_, "\t", "    ")) has_display_text_ = true;
    if (css.WhiteSpace == TVellumCssWhiteSpace::Normal) {
      if (ReplaceAll(display_text_, "\n", "")) has_display_text_ = true;
      if (ReplaceAll(display_text_, "\r", "")) has_display_text_ = true;
    }
  }

  width_ = height_ = 0;
  if (!IsBreak() && css.Font != 0) {
    height_ = css.FontMetrics.Height;
    const std::string& shown = has_display_text_ ? display_text_ : text_;
    if (container != nullptr && !shown.empty()) width_ = container->TextWidth(shown, css.Font);
  }
  draw_when_space_ = css.FontMetrics.Flag;
}

void TVellumElText::GetContentSize(TVellumSize& size, float) {
  size.Width = width_;
  size.Height = height_;
}

void TVellumElText::Draw(TVellumDrawContext context, const TVellumPosition* clip,
                         TVellumRenderItem* item, float x, float y) {
  if (IsWhiteSpace() && !draw_when_space_) return;
  if (item == nullptr) return;
  TVellumPosition box = item->ContentBox();
  box.X += x;
  box.Y += y;
  box.Round();
  if (clip != nullptr && !box.Intersects(*clip)) return;
  const TVellumElement* parent = Parent();
  if (parent == nullptr || parent->Css().Font == 0) return;
  TVellumContainer* container = GetContainer();
  if (container == nullptr) return;
  const TVellumFontHandle font = parent->Css().Font;
  const std::string text = GetDisplayText();
  size_t start = 0, end = 0;
  if (!IsSpace() && Document() != nullptr && Document()->GetSelectionRange(this, start, end)) {
    if (start == 0 && end >= text.size()) {
      container->FillRect(context, box, kSelectionColor);
    } else {
      const float x0 = start == 0 ? 0 : container->TextWidth(text.substr(0, start), font);
      const float x1 = container->TextWidth(text.substr(0, std::min(end, text.size())), font);
      TVellumPosition part;
      part.Init(box.X + x0, box.Y, x1 - x0, box.Height);
      container->FillRect(context, part, kSelectionColor);
    }
  }
  container->DrawText(context, text, font, parent->Css().Color, box);
}

std::string TVellumElText::QuotedText() const {
  std::string out = "\"";
  for (const char c : text_) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string TVellumElText::GetDebugName() const {
  return "text: " + QuotedText();
}

bool TVellumElSpace::IsWhiteSpace() const {
  const TVellumCssWhiteSpace ws = Css().WhiteSpace;
  return ws == TVellumCssWhiteSpace::Normal || ws == TVellumCssWhiteSpace::Nowrap ||
         ws == TVellumCssWhiteSpace::PreLine;
}

bool TVellumElSpace::IsBreak() const {
  const TVellumCssWhiteSpace ws = Css().WhiteSpace;
  return (ws == TVellumCssWhiteSpace::Pre || ws == TVellumCssWhiteSpace::PreLine ||
          ws == TVellumCssWhiteSpace::PreWrap) &&
         Text() == "\n";
}

std::string TVellumElSpace::GetDebugName() const {
  return "space: " + QuotedText();
}

}  // namespace orvelle
