// The text fields (input and textarea): editing, and their drawing
// (DrawField), which sits here rather than in html/paint because it is the
// element's own Draw member and html_paint is built above html_dom.
#include "html/dom/element_text_input.h"

#include <algorithm>
#include <vector>

#include "html/base/text_helpers.h"
#include "html/css/background.h"
#include "html/css/css_properties.h"
#include "html/css/string_id.h"
#include "html/dom/clipboard_text.h"
#include "html/dom/document.h"
#include "html/dom/element_input.h"
#include "html/dom/render_item.h"
#include "html/seams/canvas.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

// Three bytes long. Offsets into the shown text of a password are turned into character counts,
// and back, by dividing or multiplying by this size.
constexpr std::string_view kBullet = "\xE2\x80\xA2";  // U+2022
constexpr TVellumWebColor kGrey = TVellumWebColor::Create(153, 153, 153);

std::string Bullets(size_t count) {
  std::string out;
  out.reserve(count * kBullet.size());
  for (size_t i = 0; i < count; ++i) out += kBullet;
  return out;
}

// The byte offset after the first Count characters of Text.
size_t OffsetOfChar(std::string_view text, size_t count) {
  size_t pos = 0;
  // Stops at the end of the text, so a count larger than the number of characters gives
  // text.size().
  for (size_t i = 0; i < count && pos < text.size(); ++i) pos = NextCharPos(text, pos);
  return pos;
}

// The first Count characters of Text.
std::string_view FirstChars(std::string_view text, size_t count) {
  return text.substr(0, OffsetOfChar(text, count));
}

}  // namespace

// --- UTF-8 steps ---------------------------------------------------------------

size_t NextCharPos(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The lead byte gives the length: 0x41 is one byte, 0xC3 two, 0xE2 three, 0xF0 four. A
  // continuation byte would be taken for a two-byte lead, so pos has to stand on a character
  // start. The min below keeps a sequence cut off at the end from stepping past the text.
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead >= 0xF0 ? 4 : 3;
  return std::min(text.size(), pos + length);
}

// Steps back one byte, then over continuation bytes (binary 10xxxxxx) to the lead byte. In "a"
// followed by a three-byte character, position 4 goes to 1. A position past the end is first
// pulled back to it, and 0 stays 0.
size_t PrevCharPos(std::string_view text, size_t pos) {
  pos = std::min(pos, text.size());
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

// Counts code points, not bytes and not visible glyphs: a letter followed by a combining accent
// counts as two. maxlength and the number of password bullets both rest on this count.
size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos = NextCharPos(text, pos)) ++count;
  return count;
}

// --- State -------------------------------------------------------------------

bool TVellumElTextBase::IsDisabled() const {
  // The pseudo class is the only record of the state; ReadAttributeState sets it, so style rules
  // and the event handlers agree.
  return HasPseudoClass(vsid_disabled);
}

bool TVellumElTextBase::IsFocusable() const {
  return !IsDisabled();
}

void TVellumElTextBase::ReadAttributeState() {
  SetPseudoClass(vsid_disabled, HasAttr("disabled"));
  read_only_ = HasAttr("readonly");
  std::string source;
  // The subclass hook: it returns the markup's value and also sets fields such as placeholder_ and
  // multiline_, on which the rest of the class relies.
  ReadControlAttributes(source);
  // Styling passes read the attributes again: what the user typed stays
  // until the markup's own value changes.
  if (!value_read_ || source != value_source_) {
    // Needed for the first pass: an empty markup value equals the initial value_source_ and would
    // otherwise not count as read.
    value_read_ = true;
    // The markup text is remembered apart from value_, which changes with typing. With value="a"
    // edited to "ab", the next pass reads "a" again, finds it equal to value_source_ and leaves
    // "ab" alone.
    value_source_ = source;
    value_ = SanitizeUtf8(source);
  }
  Clamp();
}

// Leaves value_source_ as it is, so the next styling pass sees no change in the markup and keeps
// the value set here. max_length_ is not applied; it limits InsertText only.
void TVellumElTextBase::SetValue(std::string_view value) {
  value_ = SanitizeUtf8(value);
  Clamp();
}

// Offsets are bytes into value_, and -1 stands for a selection end that is not set. Clamp corrects
// offsets that are too large or fall inside a character.
void TVellumElTextBase::SetCaret(size_t caret, int64_t sel_start, int64_t sel_end) {
  caret_ = caret;
  sel_start_ = sel_start;
  sel_end_ = sel_end;
  Clamp();
}

// Restores the rule the editing code depends on: caret, selection ends and word bounds lie within
// value_ and on a character start. Whatever replaces value_ as a whole has to call it, since the
// old offsets may not fit the new text.
void TVellumElTextBase::Clamp() {
  const auto snap = [&](size_t pos) {
    pos = std::min(pos, value_.size());
    // Position size() is valid and holds no byte to test, hence the upper bound. In a value made
    // of one two-byte character, position 1 moves back to 0.
    while (pos > 0 && pos < value_.size() &&
           (static_cast<unsigned char>(value_[pos]) & 0xC0) == 0x80) {
      --pos;
    }
    return pos;
  };
  caret_ = snap(caret_);
  // The sign is tested before the cast, because -1 as size_t is the largest value and would be
  // snapped to the end of the text instead of staying unset.
  if (sel_start_ >= 0) sel_start_ = static_cast<int64_t>(snap(static_cast<size_t>(sel_start_)));
  if (sel_end_ >= 0) sel_end_ = static_cast<int64_t>(snap(static_cast<size_t>(sel_end_)));
  if (sel_start_ < 0 || sel_end_ < 0) {
    // An anchor alone stays (a press sets it before the drag).
    if (sel_start_ < -1) sel_start_ = -1;
    if (sel_end_ < -1) sel_end_ = -1;
  }
  word_start_ = snap(word_start_);
  word_end_ = snap(word_end_);
  // Only the lower limit is kept here; an upper one depends on the size of the box, which is not
  // known at this point.
  scroll_x_ = std::max(0.0f, scroll_x_);
  scroll_y_ = std::max(0.0f, scroll_y_);
}

std::string TVellumElTextBase::ShownText() const {
  // For a password the byte offsets of the shown text differ from those of value_: a value of one
  // two-byte character and one digit has 3 bytes but shows 6 bytes of bullets.
  return is_password_ ? Bullets(Utf8Length(value_)) : value_;
}

std::string TVellumElTextBase::SelectedText() const {
  if (!HasSelection()) return {};
  // sel_start_ is the anchor and sel_end_ the moving end, so after extending to the left the end
  // lies before the start. minmax puts them in order.
  const auto [a, b] = std::minmax(sel_start_, sel_end_);
  return value_.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

float TVellumElTextBase::FontHeight() const {
  return Css().FontMetrics.Height;
}

float TVellumElTextBase::TextWidthOf(std::string_view text) const {
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  return canvas != nullptr ? canvas->TextWidth(text, Css().Font) : 0;
}

std::unique_ptr<TVellumRenderItem> TVellumElTextBase::CreateRenderItem(TVellumRenderItem* parent) {
  if (Css().Display == TVellumCssDisplay::None) return nullptr;
  // Refuses a box at the depth limit, so deeply nested markup cannot make the render tree grow
  // deeper than kMaxRenderDepth.
  if (parent != nullptr && parent->Depth() + 1 >= kMaxRenderDepth) return nullptr;
  std::unique_ptr<TVellumRenderItem> item = CreateRenderBox(TVellumRenderKind::rkFormControl, this);
  item->SetParent(parent);
  return item;
}

// --- Lines -------------------------------------------------------------------

size_t TVellumElTextBase::LineCount() const {
  // An empty value has one line, and "a\n" has two, the second one empty. As the result is at
  // least 1, callers may subtract 1 from it.
  return 1 + static_cast<size_t>(std::count(value_.begin(), value_.end(), '\n'));
}

size_t TVellumElTextBase::LineStart(size_t line) const {
  size_t pos = 0;
  for (size_t k = 0; k < line; ++k) {
    const size_t nl = value_.find('\n', pos);
    if (nl == std::string::npos) return value_.size();
    pos = nl + 1;
  }
  return pos;
}

size_t TVellumElTextBase::LineEnd(size_t line) const {
  const size_t start = LineStart(line);
  const size_t nl = value_.find('\n', start);
  return nl == std::string::npos ? value_.size() : nl;
}

size_t TVellumElTextBase::LineStartOf(size_t pos) const {
  if (!multiline_ || pos == 0) return 0;
  // The search starts one byte before pos, so a caret standing on a line feed belongs to the line
  // that this line feed ends: in "ab\ncd", position 2 gives 0 and position 3 gives 3. The test for
  // 0 above keeps pos - 1 from wrapping round.
  const size_t nl = value_.rfind('\n', pos - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

size_t TVellumElTextBase::LineEndOf(size_t pos) const {
  if (!multiline_) return value_.size();
  // A position on a line feed is already the end of its line and is returned unchanged.
  const size_t nl = value_.find('\n', pos);
  return nl == std::string::npos ? value_.size() : nl;
}

// The column is in bytes, to be used with substr on value_, not in characters. caret_ must be
// within value_, or the iterator would run past the end.
void TVellumElTextBase::CaretLineCol(size_t& line, size_t& column) const {
  line = static_cast<size_t>(std::count(value_.begin(), value_.begin() + caret_, '\n'));
  column = caret_ - LineStartOf(caret_);
}

// --- Geometry ----------------------------------------------------------------

bool TVellumElTextBase::GetCaretOffset(float& x, float& y) const {
  x = y = 0;
  if (NativeCanvasOf(*this) == nullptr) return false;
  if (multiline_) {
    size_t line = 0, column = 0;
    CaretLineCol(line, column);
    const size_t start = LineStartOf(caret_);
    x = TextWidthOf(std::string_view(value_).substr(start, column)) - scroll_x_;
    y = static_cast<float>(line) * FontHeight() - scroll_y_;
  } else if (is_password_) {
    // Measures as many bullets as there are characters before the caret, since the real characters
    // would have other widths than what is drawn.
    x = TextWidthOf(Bullets(Utf8Length(std::string_view(value_).substr(0, caret_)))) - scroll_x_;
  } else {
    x = TextWidthOf(std::string_view(value_).substr(0, caret_)) - scroll_x_;
  }
  return true;
}

bool TVellumElTextBase::GetCaretPos(float& x, float& y, float& height) const {
  const TVellumRenderItem* item = RenderItem();
  if (item == nullptr || !GetCaretOffset(x, y)) return false;
  // Box positions are relative to the parent box, so adding them up to the root turns the field's
  // coordinates into those of the document. ToLocal does the reverse.
  for (const TVellumRenderItem* b = item; b != nullptr; b = b->Parent()) {
    x += b->Pos.X;
    y += b->Pos.Y;
  }
  height = FontHeight();
  return true;
}

void TVellumElTextBase::ToLocal(float& x, float& y) const {
  for (const TVellumRenderItem* b = RenderItem(); b != nullptr; b = b->Parent()) {
    x -= b->Pos.X;
    y -= b->Pos.Y;
  }
}

size_t TVellumElTextBase::BoundaryAtX(std::string_view text, float x) const {
  TVellumContainer* container = GetContainer();
  if (container == nullptr || NativeCanvasOf(*this) == nullptr) return 0;
  return TextIndexAtX(*container, text, Css().Font, x);
}

size_t TVellumElTextBase::PosFromPoint(float x, float y) const {
  if (multiline_) {
    const float fh = FontHeight();
    const float line_f = fh > 0 ? std::max(0.0f, (y + scroll_y_) / fh) : 0;
    // The float is limited before the cast, because converting one too large for the integer type
    // is undefined. A point below the text falls on the last line.
    const size_t line = std::min(static_cast<size_t>(std::min(line_f, 1e9f)), LineCount() - 1);
    const size_t start = LineStart(line);
    const std::string_view text = std::string_view(value_).substr(start, LineEnd(line) - start);
    return start + BoundaryAtX(text, x + scroll_x_);
  }
  if (is_password_) {
    // The hit test runs over the bullets, so its byte index has to be mapped back: index 6 is two
    // bullets, hence the offset after the second character of value_.
    const size_t bytes = BoundaryAtX(ShownText(), x + scroll_x_);
    return OffsetOfChar(value_, bytes / kBullet.size());
  }
  return BoundaryAtX(value_, x + scroll_x_);
}

void TVellumElTextBase::ScrollToCaret(float w, float h) {
  float cx = 0, cy = 0;
  if (!GetCaretOffset(cx, cy)) return;
  // Keeps the caret 4 pixels inside either edge. In a box 100 wide, a caret at 110 scrolls by 14
  // and lands at 96; one at 1 scrolls back by 3.
  if (cx > w - 4) {
    scroll_x_ += cx - w + 4;
  } else if (cx < 4) {
    scroll_x_ -= 4 - cx;
  }
  // At the start of the text the left margin would ask for a negative scroll, which is cut to 0 so
  // that the text begins at the box edge.
  scroll_x_ = std::max(0.0f, scroll_x_);
  if (multiline_) {
    const float fh = FontHeight();
    // Vertically the view moves just far enough to show the caret's whole line: with a box 60 high
    // and lines of 20, a caret at 60 scrolls down by 20.
    if (cy < 0) {
      scroll_y_ -= -cy;
    } else if (cy + fh > h) {
      scroll_y_ += cy + fh - h;
    }
    scroll_y_ = std::max(0.0f, scroll_y_);
  }
}

// --- Editing -----------------------------------------------------------------

void TVellumElTextBase::SaveUndo() {
  // Holds one step only: a further call overwrites the copy, so it must run before value_ is
  // touched and once per edit.
  undo_value_ = value_;
  undo_caret_ = caret_;
  has_undo_ = true;
  // The value changes: the word of a double click no longer stands.
  word_drag_ = false;
}

void TVellumElTextBase::InsertText(std::string_view text) {
  if (read_only_ || IsDisabled()) return;
  const std::string clean = SanitizeUtf8(text);
  // Saved before the selection is removed, so that one undo brings back the replaced text along
  // with taking out the new.
  SaveUndo();
  // Goes before the length check, so the replaced characters make room: with a limit of 5, "abcde"
  // with "cd" selected leaves 3 characters and takes two more.
  if (HasSelection()) DeleteSelection();
  std::string_view insert = clean;
  bool scroll = true;
  if (max_length_ >= 0) {
    const size_t have = Utf8Length(value_);
    const size_t limit = static_cast<size_t>(max_length_);
    if (have >= limit) return;
    const size_t room = limit - have;
    // Length and cut are counted in characters, so text that is too long is shortened between
    // characters and not inside one.
    if (Utf8Length(insert) > room) {
      insert = FirstChars(insert, room);
      scroll = false;
    }
  }
  // insert is a view into clean, which must live until here. caret_ is a byte offset on a
  // character start, so the insertion splits no character.
  value_.insert(caret_, insert);
  caret_ += insert.size();
  if (scroll) scroll_pending_ = true;
}

// Neither saves an undo copy nor looks at read_only_; its callers do both first.
void TVellumElTextBase::DeleteSelection() {
  if (sel_start_ < 0 || sel_end_ < 0) return;
  const auto [a, b] = std::minmax(sel_start_, sel_end_);
  value_.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
  // minmax returns references to the two members, so a and b change with them. The caret has to be
  // taken before both are set to -1.
  caret_ = static_cast<size_t>(a);
  scroll_pending_ = true;
  sel_start_ = sel_end_ = -1;
}

void TVellumElTextBase::DeleteChar(bool forward) {
  if (read_only_ || IsDisabled()) return;
  SaveUndo();
  // With a selection, Backspace and Delete do the same: the selection goes and the neighbouring
  // characters stay.
  if (HasSelection()) {
    DeleteSelection();
    return;
  }
  if (forward) {
    // Removes all bytes of the character, so value_ remains well-formed UTF-8. At the end of the
    // text nothing is erased.
    if (caret_ < value_.size()) value_.erase(caret_, NextCharPos(value_, caret_) - caret_);
  } else if (caret_ > 0) {
    const size_t prev = PrevCharPos(value_, caret_);
    value_.erase(prev, caret_ - prev);
    caret_ = prev;
  }
  sel_start_ = sel_end_ = -1;
  scroll_pending_ = true;
}

void TVellumElTextBase::MoveCaret(size_t pos, bool extend) {
  if (extend) {
    // The anchor is set only when there is none, so repeated moves grow the same selection: from
    // caret 3, two steps right with Shift select 3 to 5. pos is stored without a check and must be
    // a character start within value_.
    if (sel_start_ < 0) sel_start_ = static_cast<int64_t>(caret_);
    sel_end_ = static_cast<int64_t>(pos);
  } else {
    sel_start_ = sel_end_ = -1;
  }
  caret_ = pos;
  scroll_pending_ = true;
}

void TVellumElTextBase::SelectAll() {
  // The caret stays where it was and no scrolling is asked for, so the view does not jump.
  sel_start_ = 0;
  sel_end_ = static_cast<int64_t>(value_.size());
}

bool TVellumElTextBase::IsDelimiterAt(size_t pos) const {
  // The end of the text counts as a delimiter, which lets the word loops stop there without a
  // bounds test of their own.
  if (pos >= value_.size()) return true;
  const auto c = static_cast<unsigned char>(value_[pos]);
  // Bytes of multi-byte characters count as part of a word, so an accented letter does not split
  // it.
  if (c >= 128) return false;
  if (c < 32 || c == 127) return true;
  return std::string_view(" !\"'(),./:;?").find(static_cast<char>(c)) != std::string_view::npos;
}

// First passes the delimiters to the left, then the word before them: in "foo bar", 7 goes to 4
// and 4 goes to 0.
size_t TVellumElTextBase::WordLeft(size_t pos) const {
  while (pos > 0 && IsDelimiterAt(PrevCharPos(value_, pos))) pos = PrevCharPos(value_, pos);
  while (pos > 0 && !IsDelimiterAt(PrevCharPos(value_, pos))) pos = PrevCharPos(value_, pos);
  return pos;
}

// Passes the rest of the word and then the delimiters after it, so it lands on the start of the
// next word: in "foo bar", 0 goes to 4.
size_t TVellumElTextBase::WordRight(size_t pos) const {
  while (pos < value_.size() && !IsDelimiterAt(pos)) pos = NextCharPos(value_, pos);
  while (pos < value_.size() && IsDelimiterAt(pos)) pos = NextCharPos(value_, pos);
  return pos;
}

bool TVellumElTextBase::WordAt(size_t pos, size_t& start, size_t& end) const {
  pos = std::min(pos, value_.size());
  // A position just behind a word still finds it: in "foo bar", 3 is the space, so the search goes
  // on from 2 and gives 0 to 3. Between two delimiters the result is false, with start and end
  // left untouched.
  if (IsDelimiterAt(pos)) {
    if (pos == 0 || IsDelimiterAt(PrevCharPos(value_, pos))) return false;
    pos = PrevCharPos(value_, pos);
  }
  start = pos;
  while (start > 0 && !IsDelimiterAt(PrevCharPos(value_, start)))
    start = PrevCharPos(value_, start);
  end = pos;
  while (!IsDelimiterAt(end)) end = NextCharPos(value_, end);
  return start != end;
}

bool TVellumElTextBase::SelectWord() {
  size_t start = 0, end = 0;
  if (!WordAt(caret_, start, end)) return false;
  sel_start_ = static_cast<int64_t>(start);
  sel_end_ = static_cast<int64_t>(end);
  // The caret goes to the end of the word, matching sel_end_, so extending with Shift continues
  // from there.
  caret_ = end;
  scroll_pending_ = true;
  return true;
}

// --- Keys and text -----------------------------------------------------------

bool TVellumElTextBase::OnKeyDown(TVirtualKey key, TShiftState shift) {
  if (IsDisabled()) return false;
  const bool extend = shift.contains(TShiftStateFlag::ssShift);
  const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
  switch (key) {
    case TVirtualKey::vkBack:
      DeleteChar(false);
      return true;
    case TVirtualKey::vkEnd:
      MoveCaret(LineEndOf(caret_), extend);
      return true;
    case TVirtualKey::vkHome:
      MoveCaret(LineStartOf(caret_), extend);
      return true;
    case TVirtualKey::vkLeft:
      MoveCaret(ctrl ? WordLeft(caret_) : PrevCharPos(value_, caret_), extend);
      return true;
    case TVirtualKey::vkRight:
      MoveCaret(ctrl ? WordRight(caret_) : NextCharPos(value_, caret_), extend);
      return true;
    case TVirtualKey::vkDelete:
      DeleteChar(true);
      return true;
    default:
      break;
  }
  // The keys above work with or without Ctrl; those below are shortcuts, and without Ctrl they are
  // left to the caller and arrive as typed text.
  if (!ctrl) return false;
  switch (key) {
    case TVirtualKey::vkA:
      SelectAll();
      return true;
    case TVirtualKey::vkC:
      // Copy and cut refuse a password, because the clipboard would otherwise receive the text
      // that the bullets hide.
      if (!HasSelection() || is_password_) return false;
      SetClipboardText(SelectedText());
      return true;
    case TVirtualKey::vkV: {
      if (read_only_) return false;
      std::string text = GetClipboardText();
      // A single-line field has no lines, so breaks become spaces. The pair "\r\n" counts as one
      // break: "a\r\nb" becomes "a b" with a single space.
      if (!multiline_) {
        std::string flat;
        flat.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            flat += ' ';
            ++i;
          } else if (text[i] == '\n' || text[i] == '\r') {
            flat += ' ';
          } else {
            flat += text[i];
          }
        }
        text.swap(flat);
      }
      InsertText(text);
      return true;
    }
    case TVirtualKey::vkX:
      if (!HasSelection() || read_only_ || is_password_) return false;
      SetClipboardText(SelectedText());
      // DeleteSelection keeps no undo copy itself, so it is saved here, while the value is still
      // whole.
      SaveUndo();
      DeleteSelection();
      return true;
    case TVirtualKey::vkZ:
      if (!has_undo_) return false;
      value_ = undo_value_;
      caret_ = undo_caret_;
      // The copy is used up, so a second Ctrl+Z does nothing. The selection is dropped as well,
      // since its offsets belonged to the text just replaced.
      has_undo_ = false;
      sel_start_ = sel_end_ = -1;
      scroll_pending_ = true;
      Clamp();
      return true;
    default:
      return false;
  }
}

bool TVellumElTextBase::OnTextInput(std::string_view text) {
  if (IsDisabled() || read_only_) return false;
  // A lone control byte, such as 8 for Backspace, is not text to insert; OnKeyDown deals with such
  // keys.
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 32) return false;
  InsertText(text);
  return true;
}

// --- Mouse and focus ---------------------------------------------------------

bool TVellumElTextBase::OnLButtonDown() {
  TVellumHtmlTag::OnLButtonDown();
  if (IsDisabled()) return true;
  word_drag_ = false;
  TVellumDocument* document = Document();
  // Focus comes before the caret is placed, because OnFocus sends the caret to the end when no
  // anchor is set, and the position of the click has to win.
  if (document != nullptr) document->SetFocus(this);
  float x = document != nullptr ? document->MouseDownX() : 0;
  float y = document != nullptr ? document->MouseDownY() : 0;
  ToLocal(x, y);
  caret_ = PosFromPoint(x, y);
  scroll_pending_ = true;
  // Sets the anchor alone. A plain click thus selects nothing, and OnMouseMove supplies the other
  // end once the pointer reaches another position.
  sel_start_ = static_cast<int64_t>(caret_);
  sel_end_ = -1;
  return true;
}

bool TVellumElTextBase::OnDoubleClick() {
  if (IsDisabled()) return false;
  if (SelectWord()) {
    word_drag_ = true;
    // Remembers the word's bounds so that a drag following the double click can grow the selection
    // word by word while this word stays selected.
    word_start_ = static_cast<size_t>(std::min(sel_start_, sel_end_));
    word_end_ = static_cast<size_t>(std::max(sel_start_, sel_end_));
  }
  return HasSelection();
}

bool TVellumElTextBase::OnMouseMove(float x, float y) {
  if (IsDisabled()) return false;
  Clamp();
  ToLocal(x, y);
  const size_t p = PosFromPoint(x, y);
  size_t moving = p;
  if (!word_drag_) {
    // The pointer is still at the same character boundary, so there is nothing to update.
    if (p == caret_) return false;
    if (sel_start_ < 0) sel_start_ = static_cast<int64_t>(caret_);
    sel_end_ = static_cast<int64_t>(p);
  } else {
    // The anchor switches to the far side of the word so that it stays covered. In "one two three"
    // with "two" (4 to 7) double-clicked, dragging to 1 selects 7 back to 0, and dragging to 10
    // selects 4 to 13. Where no word is found, the end follows the pointer itself.
    const bool before = p < word_start_;
    sel_start_ = static_cast<int64_t>(before ? word_end_ : word_start_);
    size_t start = 0, end = 0;
    if (WordAt(p, start, end) && p >= start && p <= end) moving = before ? start : end;
    sel_end_ = static_cast<int64_t>(moving);
  }
  caret_ = moving;
  scroll_pending_ = true;
  return true;
}

void TVellumElTextBase::OnFocus() {
  // A selection start that is already set, by SetCaret for example, keeps the caret where it is.
  if (sel_start_ < 0) caret_ = value_.size();
}

void TVellumElTextBase::OnBlur() {
  sel_start_ = sel_end_ = -1;
}

// --- Drawing -----------------------------------------------------------------

void TVellumElTextBase::Draw(TVellumDrawContext context, const TVellumPosition* clip,
                             TVellumRenderItem* item, float x, float y) {
  // The base class draws first, so that the field's own frame, text and caret come out on top.
  TVellumHtmlTag::Draw(context, clip, item, x, y);
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  if (canvas == nullptr || item == nullptr) return;
  const TVellumPosition box = ControlBox(*item, x, y);
  if (ControlVisible(box, clip)) DrawField(*canvas, box, *item, HasPseudoClass(vsid_focus));
}

void TVellumElTextBase::DrawField(TVellumCanvas& canvas, const TVellumPosition& box,
                                  const TVellumRenderItem& item, bool focused) {
  const TVellumCssProperties& css = Css();
  const bool disabled = IsDisabled();
  // box is the content area; the frame around it also covers the padding, so the default border is
  // drawn outside the text area.
  TVellumPosition frame = box;
  frame.X -= item.Padding.Left;
  frame.Y -= item.Padding.Top;
  frame.Width += item.Padding.Left + item.Padding.Right;
  frame.Height += item.Padding.Top + item.Padding.Bottom;
  const bool left_border = HasVisibleLeftBorder(css);
  const bool background = HasBackgroundColor(css);
  const TVellumWebColor border = disabled      ? TVellumWebColor::Create(204, 204, 204)
                                 : left_border ? css.Borders.Left.Color
                                               : kGrey;
  // Disabled colours win over those of the style sheet. css.Background is read only when a
  // background colour was found, as the pointer is not tested here.
  const TVellumWebColor field = disabled     ? TVellumWebColor::Create(245, 245, 245)
                                : background ? css.Background->Color
                                             : TVellumWebColor::White();
  const TVellumWebColor text_color = disabled ? kGrey : css.Color;
  const TVellumWebColor selection = TVellumWebColor::Create(51, 102, 204);
  const TVellumWebColor focus_ring = TVellumWebColor::Create(0, 112, 201);
  const TVellumBorderRadii radii =
      css.BorderRadii[0].IsPredefined()
          ? TVellumBorderRadii::Uniform(3)
          : CalcBorderRadii(css.BorderRadii, frame.Width, frame.Height);
  const float b = left_border ? std::max(1.0f, css.Borders.Left.Width.Val()) : 1.0f;
  // A field with its own border or background in CSS keeps that look and gets no default frame or
  // focus ring; a disabled one is painted over in grey regardless. The border is made of two
  // filled shapes, the inner one smaller by the border width on every side.
  if (disabled || !(left_border || background)) {
    if (!focused || disabled) {
      canvas.FillRoundRect(radii, border, frame.X, frame.Y, frame.Width, frame.Height);
      canvas.FillRoundRect(radii, field, frame.X + b, frame.Y + b, frame.Width - 2 * b,
                           frame.Height - 2 * b);
    } else {
      canvas.FillRoundRect(radii, focus_ring, frame.X, frame.Y, frame.Width, frame.Height);
      canvas.FillRoundRect(radii, field, frame.X + 2, frame.Y + 2, frame.Width - 4,
                           frame.Height - 4);
    }
  }
  // Edits and caret moves only ask for scrolling; it happens here, where the size of the box is
  // known. It must precede the drawing below, which uses the scroll offsets. The wheel does not
  // set the flag, so the next draw does not pull the view back to the caret.
  if (scroll_pending_) {
    ScrollToCaret(box.Width, box.Height);
    scroll_pending_ = false;
  }
  canvas.Save();
  // Scrolled text would otherwise run over the padding and border. The Restore at the end takes
  // the clip off again, so there must be no early return in between.
  canvas.PushClip(box, TVellumBorderRadii{});
  const TVellumFontHandle font = css.Font;
  const float fh = FontHeight();
  const bool show_selection = focused && HasSelection();
  const size_t sel_a = show_selection ? static_cast<size_t>(std::min(sel_start_, sel_end_)) : 0;
  const size_t sel_b = show_selection ? static_cast<size_t>(std::max(sel_start_, sel_end_)) : 0;
  // The text starts scroll_x_ to the left of the box, so the width given for drawing has to
  // include that part to reach the right edge.
  const float wide = box.Width + scroll_x_ + 100;
  // One line of Text at (X, Y); the selected bytes [A, B) of it highlighted,
  // Extra more wide when the selection goes on past the line.
  const auto draw_line = [&](std::string_view text, float lx, float ly, size_t a, size_t bb,
                             float extra) {
    canvas.DrawText(text, font, text_color, lx, ly, wide, fh);
    // An empty range still goes on when extra is positive: that is an empty line, or just a line's
    // end, inside a larger selection.
    if (a >= bb && extra <= 0) return;
    const float x1 = canvas.TextWidth(text.substr(0, a), font);
    const float x2 = canvas.TextWidth(text.substr(0, bb), font) + extra;
    // The highlight covers the text already drawn, so the selected part is drawn again in white on
    // top of it.
    canvas.FillRect(selection, lx + x1, ly, x2 - x1, fh);
    canvas.DrawText(text.substr(a, bb - a), font, TVellumWebColor::White(), lx + x1, ly, x2 - x1,
                    fh);
  };
  if (multiline_) {
    if (!value_.empty() || placeholder_.empty()) {
      size_t start = 0;
      for (size_t k = 0;; ++k) {
        const size_t nl = value_.find('\n', start);
        const size_t end = nl == std::string::npos ? value_.size() : nl;
        const float ly = box.Y + static_cast<float>(k) * fh - scroll_y_;
        if (ly >= box.Y + box.Height) break;
        if (ly + fh > box.Y) {
          const std::string_view line = std::string_view(value_).substr(start, end - start);
          size_t a = 0, bb = 0;
          float extra = 0;
          if (show_selection && sel_a <= end && sel_b >= start && sel_a != sel_b) {
            a = std::max(sel_a, start) - start;
            bb = std::min(sel_b, end) - start;
            if (sel_b > end) extra = css.FontMetrics.ChWidth * 0.5f;
          }
          draw_line(line, box.X - scroll_x_, ly, a, bb, extra);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
    } else {
      canvas.DrawText(placeholder_, font, kGrey, box.X - scroll_x_, box.Y, wide, fh);
    }
  } else {
    const std::string shown = ShownText();
    if (shown.empty()) {
      if (!placeholder_.empty()) {
        canvas.DrawText(placeholder_, font, kGrey, box.X - scroll_x_, box.Y, wide, fh);
      }
    } else {
      size_t a = sel_a, bb = sel_b;
      if (is_password_) {
        const std::string_view v = value_;
        // The selection is in bytes of value_ but the bullets are drawn, so it goes through the
        // character count: two bytes holding one character become the 3 bytes of one bullet.
        a = Utf8Length(v.substr(0, sel_a)) * kBullet.size();
        bb = Utf8Length(v.substr(0, sel_b)) * kBullet.size();
      }
      draw_line(shown, box.X - scroll_x_, box.Y, a, bb, 0);
    }
  }
  if (focused && !disabled) {
    TVellumContainer* container = GetContainer();
    float cx = 0, cy = 0;
    // CaretVisible lets the container hide the caret at times. The offset is taken after the
    // scrolling above, so the caret lines up with the text just drawn.
    if (container != nullptr && container->CaretVisible() && GetCaretOffset(cx, cy)) {
      canvas.DrawLine(text_color, LineStyle(TVellumCssBorderStyle::Solid), box.X + cx,
                      box.Y + cy + 1, box.X + cx, box.Y + cy + fh - 1, 1);
    }
  }
  canvas.Restore();
}

// --- Text input ----------------------------------------------------------------

void TVellumElTextInput::ReadControlAttributes(std::string& value_source) {
  const std::string* type = FindAttribute("type");
  is_password_ = type != nullptr && LowerCaseAscii(*type) == "password";
  multiline_ = false;
  const std::string* value = FindAttribute("value");
  value_source = value != nullptr ? *value : std::string();
  const std::string* placeholder = FindAttribute("placeholder");
  placeholder_ = placeholder != nullptr ? SanitizeUtf8(*placeholder) : std::string();
  int32_t n = -1;
  const std::string* max = FindAttribute("maxlength");
  // -1 means no limit and results from a missing, unreadable or negative maxlength. 0 is a real
  // limit that lets nothing in.
  max_length_ = max != nullptr && ReadWholeNumber(*max, n) && n >= 0 ? n : -1;
}

void TVellumElTextInput::GetContentSize(TVellumSize& size, float) {
  int32_t n = 20;
  const std::string* text = FindAttribute("size");
  // n is set again because a number that was read but is too small, as in size="0", is still in
  // it.
  if (text == nullptr || !ReadWholeNumber(*text, n) || n < 1) n = 20;
  // The cap bounds the string of zeros built below just to measure the width.
  n = std::min(n, kMaxFieldCharacters);
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  size.Width = canvas != nullptr
                   ? canvas->TextWidth(std::string(static_cast<size_t>(n), '0'), Css().Font)
                   : static_cast<float>(n) * Css().FontMetrics.ChWidth;
  size.Height = FontHeight();
}

std::string TVellumElTextInput::GetDebugName() const {
  return std::string("input type=\"") + (is_password_ ? "password" : "text") + "\"";
}

// --- Text area -----------------------------------------------------------------

TVellumElTextArea::TVellumElTextArea(TVellumDocument* document) : TVellumElTextBase(document) {
  // Set at construction so that line handling works even before the attributes have been read.
  multiline_ = true;
}

void TVellumElTextArea::ReadControlAttributes(std::string& value_source) {
  int32_t rows = 0, cols = 0;
  const std::string* r = FindAttribute("rows");
  const std::string* c = FindAttribute("cols");
  const bool rows_ok = r != nullptr && ReadWholeNumber(*r, rows) && rows >= 1;
  const bool cols_ok = c != nullptr && ReadWholeNumber(*c, cols) && cols >= 1;
  rows_ = rows_ok ? std::min(rows, kMaxFieldCharacters) : 2;
  cols_ = cols_ok ? std::min(cols, kMaxFieldCharacters) : 20;
  value_source.clear();
  // A text area has no value attribute: its initial value is the text of its child nodes, joined
  // in order.
  for (const TVellumElement* child : Children()) child->CollectText(value_source);
  // HTML ignores one line feed right after the opening tag. Only the first is dropped, so a second
  // one remains as an empty first line.
  if (!value_source.empty() && value_source.front() == '\n') value_source.erase(0, 1);
  const std::string* placeholder = FindAttribute("placeholder");
  placeholder_ = placeholder != nullptr ? SanitizeUtf8(*placeholder) : std::string();
  multiline_ = true;
}

void TVellumElTextArea::GetContentSize(TVellumSize& size, float) {
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  size.Width = canvas != nullptr
                   ? canvas->TextWidth(std::string(static_cast<size_t>(cols_), '0'), Css().Font)
                   : static_cast<float>(cols_) * Css().FontMetrics.ChWidth;
  // Uses the same line height as drawing and hit testing, so the given number of rows fits
  // exactly.
  size.Height = static_cast<float>(rows_) * FontHeight();
}

bool TVellumElTextArea::OnKeyDown(TVirtualKey key, TShiftState shift) {
  if (IsDisabled()) return false;
  const bool extend = shift.contains(TShiftStateFlag::ssShift);
  const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
  switch (key) {
    case TVirtualKey::vkReturn:
      if (read_only_) return false;
      // Goes through InsertText, so a line feed replaces the selection and can be undone like
      // typed text.
      InsertText("\n");
      return true;
    case TVirtualKey::vkEnd:
      MoveCaret(ctrl ? value_.size() : LineEndOf(caret_), extend);
      return true;
    case TVirtualKey::vkHome:
      MoveCaret(ctrl ? 0 : LineStartOf(caret_), extend);
      return true;
    case TVirtualKey::vkUp:
    case TVirtualKey::vkDown: {
      size_t line = 0, column = 0;
      CaretLineCol(line, column);
      const bool up = key == TVirtualKey::vkUp;
      // On the first or last line the key counts as handled though the caret stays, so it does not
      // pass on to the caller.
      if ((up && line == 0) || (!up && line + 1 >= LineCount())) return true;
      if (NativeCanvasOf(*this) == nullptr) return true;
      const size_t target = up ? line - 1 : line + 1;
      // Carries the horizontal distance over rather than the column, as characters differ in
      // width. Both lines are measured from their own start, so the scroll offset plays no part.
      const float x = TextWidthOf(std::string_view(value_).substr(LineStartOf(caret_), column));
      const size_t start = LineStart(target);
      const std::string_view text = std::string_view(value_).substr(start, LineEnd(target) - start);
      MoveCaret(start + BoundaryAtX(text, x), extend);
      return true;
    }
    default:
      return TVellumElTextBase::OnKeyDown(key, shift);
  }
}

bool TVellumElTextArea::OnMouseWheel(int32_t delta) {
  const size_t lines = LineCount();
  const float fh = FontHeight();
  const TVellumRenderItem* item = RenderItem();
  const float visible = item != nullptr ? item->Pos.Height : static_cast<float>(rows_) * fh;
  const float total = static_cast<float>(lines) * fh;
  // False when the whole text fits, leaving the wheel to the caller. This also guarantees that the
  // upper bound of the clamp below is positive; std::clamp is undefined when the bounds are
  // reversed.
  if (lines < 2 || total <= visible) return false;
  // Only the sign of delta counts: three lines per event. With 10 lines of 20 in a box 60 high,
  // scrolling down from 120 would give 180 and is held at 140.
  scroll_y_ += delta <= 0 ? 3 * fh : -3 * fh;
  scroll_y_ = std::clamp(scroll_y_, 0.0f, total - visible);
  return true;
}

}  // namespace orvelle
