#pragma once

#include <memory>
#include <string>

#include "html/dom/html_tag.h"

namespace orvelle {

class TVellumCanvas;

// Shared by the form controls: the drawing surface of the document's host
// (null when it has none, and then no control draws its face), and the
// content box of Item at the parent's content origin (X, Y).
TVellumCanvas* NativeCanvasOf(const TVellumElement& element);
TVellumPosition ControlBox(const TVellumRenderItem& item, float x, float y);
// Whether a control whose content box is Box is painted under Clip.
bool ControlVisible(const TVellumPosition& box, const TVellumPosition* clip);
// A visible left border: a style other than none and hidden.
bool HasVisibleLeftBorder(const TVellumCssProperties& css);
// A background colour set by CSS (not transparent).
bool HasBackgroundColor(const TVellumCssProperties& css);

// input type=checkbox: Checked and :checked; clicks toggle it.
class TVellumElCheckbox : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool IsReplaced() const override { return true; }
  bool OnClick() override;
  void GetContentSize(TVellumSize& size, float available_width) override;
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, TVellumRenderItem* item,
            float x, float y) override;
  std::unique_ptr<TVellumRenderItem> CreateRenderItem(TVellumRenderItem* parent) override;
  std::string GetDebugName() const override;

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // Flips Checked unless the box is disabled.
  void Toggle();

 protected:
  void ReadAttributeState() override;
  // The 24-unit face of a box or radio button in Box.
  void DrawFace(TVellumCanvas& canvas, const TVellumPosition& box, bool round) const;

 private:
  bool checked_ = false;
  bool checked_read_ = false;
  bool checked_attribute_ = false;
};

// input type=radio: selecting one unchecks the others of its group.
class TVellumElRadio : public TVellumElCheckbox {
 public:
  using TVellumElCheckbox::TVellumElCheckbox;
  bool OnClick() override;
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, TVellumRenderItem* item,
            float x, float y) override;
  std::string GetDebugName() const override;
  // Checks this radio and unchecks the others of its group: the radios with
  // the same name, or for a radio without a name the other unnamed ones.
  void Select();
};

// button: a push button; its caption is its text.
class TVellumElButton : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool IsReplaced() const override { return true; }
  bool OnClick() override;
  void GetContentSize(TVellumSize& size, float available_width) override;
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, TVellumRenderItem* item,
            float x, float y) override;
  std::unique_ptr<TVellumRenderItem> CreateRenderItem(TVellumRenderItem* parent) override;
  std::string GetDebugName() const override { return "button"; }
  // The text trimmed of control characters and blanks; "Button" when empty.
  std::string Caption() const;

 protected:
  void ReadAttributeState() override;
};

// input type=submit, button or reset: the caption comes from value or type.
class TVellumElInputButton : public TVellumElButton {
 public:
  using TVellumElButton::TVellumElButton;
  void CollectText(std::string& text) const override;
};

// label: a click on it reaches the first check box or radio inside.
class TVellumElLabel : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool OnClick() override;
};

}  // namespace orvelle
