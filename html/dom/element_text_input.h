#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "html/dom/html_tag.h"

namespace orvelle {

class TVellumCanvas;

// The largest size, cols and rows attribute a field takes; larger ones are
// cut to it (the intrinsic width measures that many "0" characters).
inline constexpr int32_t kMaxFieldCharacters = 10000;

// UTF-8 steps by lead byte: the position after the character at Pos (never
// past the end), the lead byte before Pos, the number of characters.
size_t NextCharPos(std::string_view text, size_t pos);
size_t PrevCharPos(std::string_view text, size_t pos);
size_t Utf8Length(std::string_view text);

// An editable text field: value, caret, selection (byte offsets on character
// boundaries), scroll offsets and one level of undo. It answers keys, typed
// text, mouse presses, drags and double clicks, and paints its frame, text,
// selection, placeholder and caret on the host's drawing surface. Values
// are kept valid UTF-8: text from attributes, typing and the clipboard has
// invalid bytes replaced.
class TVellumElTextBase : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;

  bool IsReplaced() const override { return true; }
  bool OnLButtonDown() override;
  bool OnDoubleClick() override;
  void OnFocus() override;
  void OnBlur() override;
  bool OnKeyDown(TVirtualKey key, TShiftState shift) override;
  bool OnTextInput(std::string_view text) override;
  bool IsFocusable() const override;
  bool OnMouseMove(float x, float y) override;
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, TVellumRenderItem* item,
            float x, float y) override;
  std::unique_ptr<TVellumRenderItem> CreateRenderItem(TVellumRenderItem* parent) override;
  bool GetCaretPos(float& x, float& y, float& height) const override;

  // --- State ------------------------------------------------------------------
  const std::string& Value() const { return value_; }
  // Replaces the value (made valid UTF-8); caret and selection are clamped.
  void SetValue(std::string_view value);
  size_t CaretPos() const { return caret_; }
  // -1 when there is no selection end.
  int64_t SelStart() const { return sel_start_; }
  int64_t SelEnd() const { return sel_end_; }
  bool HasSelection() const { return sel_start_ >= 0 && sel_end_ >= 0 && sel_start_ != sel_end_; }
  std::string SelectedText() const;
  // Caret and selection as given, clamped to the value and its boundaries.
  void SetCaret(size_t caret, int64_t sel_start = -1, int64_t sel_end = -1);
  float ScrollX() const { return scroll_x_; }
  float ScrollY() const { return scroll_y_; }
  bool IsPassword() const { return is_password_; }
  bool ReadOnly() const { return read_only_; }
  int32_t MaxLength() const { return max_length_; }
  bool Multiline() const { return multiline_; }
  const std::string& Placeholder() const { return placeholder_; }
  // The text as shown: one bullet a character for a password.
  std::string ShownText() const;

  // --- Geometry (content-box coordinates) -------------------------------------
  // The caret inside the content box; false without a drawing surface.
  bool GetCaretOffset(float& x, float& y) const;
  // The character boundary nearest to a point of the content box.
  size_t PosFromPoint(float x, float y) const;
  // Document coordinates made local to the content box.
  void ToLocal(float& x, float& y) const;
  // Scrolls so the caret lies inside a visible area of W x H.
  void ScrollToCaret(float w, float h);

  // --- Editing ----------------------------------------------------------------
  void InsertText(std::string_view text);
  void DeleteSelection();
  void DeleteChar(bool forward);
  void SelectAll();
  // Selects the word at the caret and puts the caret at its end.
  bool SelectWord();
  // The word around Pos; false when there is none.
  bool WordAt(size_t pos, size_t& start, size_t& end) const;

 protected:
  void ReadAttributeState() override;
  // Reads the control's own attributes; the value source is what Value is
  // taken from (the value attribute, a text area's text).
  virtual void ReadControlAttributes(std::string& value_source) = 0;
  bool IsDisabled() const;
  bool IsDelimiterAt(size_t pos) const;
  // Moves the caret to Pos, extending the selection or clearing it.
  void MoveCaret(size_t pos, bool extend);
  size_t WordLeft(size_t pos) const;
  size_t WordRight(size_t pos) const;
  size_t LineStartOf(size_t pos) const;
  size_t LineEndOf(size_t pos) const;
  size_t LineCount() const;
  size_t LineStart(size_t line) const;
  size_t LineEnd(size_t line) const;
  void CaretLineCol(size_t& line, size_t& column) const;
  float FontHeight() const;
  void SaveUndo();
  // Caret, selection ends and scroll offsets inside the value, on boundaries.
  void Clamp();
  // The boundary of Text whose prefix width in the element's font is nearest X.
  size_t BoundaryAtX(std::string_view text, float x) const;
  float TextWidthOf(std::string_view text) const;
  void DrawField(TVellumCanvas& canvas, const TVellumPosition& box, const TVellumRenderItem& item,
                 bool focused);

  std::string value_;
  size_t caret_ = 0;
  int64_t sel_start_ = -1, sel_end_ = -1;
  float scroll_x_ = 0, scroll_y_ = 0;
  bool is_password_ = false;
  std::string placeholder_;
  bool read_only_ = false;
  int32_t max_length_ = -1;
  bool multiline_ = false;
  bool scroll_pending_ = false;
  std::string undo_value_;
  size_t undo_caret_ = 0;
  bool has_undo_ = false;
  bool word_drag_ = false;
  size_t word_start_ = 0, word_end_ = 0;
  // The value source last read: Value follows the markup only when it changes.
  bool value_read_ = false;
  std::string value_source_;
};

// input type=text and password (and input without a type).
class TVellumElTextInput : public TVellumElTextBase {
 public:
  using TVellumElTextBase::TVellumElTextBase;
  void GetContentSize(TVellumSize& size, float available_width) override;
  std::string GetDebugName() const override;

 protected:
  void ReadControlAttributes(std::string& value_source) override;
};

// textarea: lines, Enter, line-wise keys and the wheel.
class TVellumElTextArea : public TVellumElTextBase {
 public:
  explicit TVellumElTextArea(TVellumDocument* document);
  bool OnKeyDown(TVirtualKey key, TShiftState shift) override;
  bool OnMouseWheel(int32_t delta) override;
  void GetContentSize(TVellumSize& size, float available_width) override;
  std::string GetDebugName() const override { return "textarea"; }
  int32_t Rows() const { return rows_; }
  int32_t Cols() const { return cols_; }

 protected:
  void ReadControlAttributes(std::string& value_source) override;

 private:
  int32_t rows_ = 2;
  int32_t cols_ = 20;
};

}  // namespace orvelle
