/*
 * Implements check boxes, radio buttons, push buttons and labels, whose faces are painted straight
 * onto the host's native canvas. Reading the attributes stores the disabled state as a
 * pseudo-class, which the click and paint code then consults. Check boxes and radios change their
 * state first and pass the click on inside a ControlClickScope, by which a label knows that the
 * control has already reacted. Radios keep no group object: selecting one walks the tree to find
 * the others. Painting runs the base class first and adds the face on top.
 */
#include "html/dom/element_input.h"

#include <initializer_list>
#include <vector>

#include "html/base/text_helpers.h"
#include "html/css/background.h"
#include "html/css/css_properties.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/render_item.h"
#include "html/seams/canvas.h"

namespace orvelle {

namespace {

constexpr TVellumWebColor kBlack = TVellumWebColor::Create(0, 0, 0);

// Shared by check boxes and buttons. A null result means that the element gets no box, either
// because it is not displayed or because the tree would grow too deep.
std::unique_ptr<TVellumRenderItem> ControlRenderItem(TVellumElement* element,
                                                     TVellumRenderItem* parent) {
  if (element->Css().Display == TVellumCssDisplay::None) return nullptr;
  if (parent != nullptr && parent->Depth() + 1 >= kMaxRenderDepth) return nullptr;
  std::unique_ptr<TVellumRenderItem> item =
      CreateRenderBox(TVellumRenderKind::rkFormControl, element);
  item->SetParent(parent);
  return item;
}

// The face colour and the border colour of a box or radio button.
void FaceColors(bool checked, bool disabled, TVellumWebColor& fill, TVellumWebColor& border) {
  // Disabled controls still show their state: the fill is grey 140 when checked and grey 160 when
  // not.
  if (checked) {
    fill = disabled ? TVellumWebColor::Create(140, 140, 140) : TVellumWebColor::Create(0, 112, 201);
    border =
        disabled ? TVellumWebColor::Create(120, 120, 120) : TVellumWebColor::Create(0, 97, 169);
  } else {
    fill =
        disabled ? TVellumWebColor::Create(160, 160, 160) : TVellumWebColor::Create(192, 192, 192);
    border =
        disabled ? TVellumWebColor::Create(140, 140, 140) : TVellumWebColor::Create(160, 160, 160);
  }
}

}  // namespace

TVellumCanvas* NativeCanvasOf(const TVellumElement& element) {
  TVellumContainer* container = element.GetContainer();
  return container != nullptr ? container->GetNativeCanvas() : nullptr;
}

TVellumPosition ControlBox(const TVellumRenderItem& item, float x, float y) {
  TVellumPosition box = item.Pos;
  box.X += x;
  box.Y += y;
  return box;
}

bool ControlVisible(const TVellumPosition& box, const TVellumPosition* clip) {
  // The negated tests also reject NaN sizes.
  if (!(box.Width > 0) || !(box.Height > 0)) return false;
  return clip == nullptr || box.Intersects(*clip);
}

bool HasVisibleLeftBorder(const TVellumCssProperties& css) {
  const TVellumCssBorderStyle style = css.Borders.Left.Style;
  // Only the left side is examined; the button takes it as the sign that CSS has styled its
  // border.
  return style != TVellumCssBorderStyle::None && style != TVellumCssBorderStyle::Hidden;
}

bool HasBackgroundColor(const TVellumCssProperties& css) {
  return css.Background != nullptr && css.Background->Color.Alpha != 0;
}

// --- Check boxes and radio buttons -------------------------------------------

void TVellumElCheckbox::ReadAttributeState() {
  // Styling passes read the attributes again: the user's choice stays until
  // the markup's own checked attribute changes.
  const bool attribute = HasAttr("checked");
  // Example: with `checked` in the markup the first pass sets true. If the user then clears the
  // box, the next pass finds the attribute unchanged and leaves it cleared. checked_read_ makes
  // the first pass take the attribute in any case.
  if (!checked_read_ || attribute != checked_attribute_) SetChecked(attribute);
  checked_read_ = true;
  checked_attribute_ = attribute;
  SetPseudoClass(vsid_checked, checked_);
  SetPseudoClass(vsid_disabled, HasAttr("disabled"));
}

// The field and the :checked pseudo-class change together here, so that style rules and DrawFace
// agree.
void TVellumElCheckbox::SetChecked(bool checked) {
  checked_ = checked;
  SetPseudoClass(vsid_checked, checked);
}

void TVellumElCheckbox::Toggle() {
  // The pseudo-class is read, not the attribute, so a changed `disabled` counts only after the
  // next ReadAttributeState.
  if (HasPseudoClass(vsid_disabled)) return;
  SetChecked(!checked_);
}

bool TVellumElCheckbox::OnClick() {
  Toggle();
  // The scope lasts until the return, so it covers the base handler. A label that gets this same
  // click sees it and leaves the box alone; otherwise the box would be toggled twice and end as it
  // began.
  TVellumDocument::ControlClickScope scope(Document());
  return TVellumHtmlTag::OnClick();
}

void TVellumElCheckbox::GetContentSize(TVellumSize& size, float) {
  size.Width = 16;
  size.Height = 16;
}

std::unique_ptr<TVellumRenderItem> TVellumElCheckbox::CreateRenderItem(TVellumRenderItem* parent) {
  return ControlRenderItem(this, parent);
}

std::string TVellumElCheckbox::GetDebugName() const {
  return std::string("input type=\"checkbox\"") + (checked_ ? " checked" : "");
}

void TVellumElCheckbox::DrawFace(TVellumCanvas& canvas, const TVellumPosition& box,
                                 bool round) const {
  // One unit is a 24th of the width: the default 16 pixels give s = 2/3. The height does not enter
  // the scale.
  const float s = box.Width / 24;
  TVellumWebColor fill, border;
  FaceColors(checked_, HasPseudoClass(vsid_disabled), fill, border);
  const float x = box.X, y = box.Y, w = box.Width, h = box.Height;
  if (round) {
    const float cx = x + w / 2, cy = y + h / 2;
    // The border is a larger disc with the fill painted over it. At 24 pixels the radii 9.5 and
    // 8.5 leave a ring one pixel wide, so the order of the pairs matters.
    for (const auto& [r, color] : {std::pair{9.5f * s, border}, std::pair{8.5f * s, fill}}) {
      canvas.FillEllipse(color, cx - r, cy - r, 2 * r, 2 * r);
    }
    if (checked_)
      canvas.FillEllipse(TVellumWebColor::White(), cx - 4 * s, cy - 4 * s, 8 * s, 8 * s);
    return;
  }
  const TVellumBorderRadii radii = TVellumBorderRadii::Uniform(4 * s);
  // The same layering for the square: at 24 pixels a 19-pixel border square lies under a 17-pixel
  // fill.
  canvas.FillRoundRect(radii, border, x + 2.5f * s, y + 2.5f * s, w - 5 * s, h - 5 * s);
  canvas.FillRoundRect(radii, fill, x + 3.5f * s, y + 3.5f * s, w - 7 * s, h - 7 * s);
  if (checked_) {
    // The tick in 24ths of the width: from (7,12) down to (10,15), then up to (17,8).
    const float points[] = {x + 7 * s, y + 12 * s, x + 10 * s, y + 15 * s, x + 17 * s, y + 8 * s};
    canvas.DrawPolyline(points, TVellumWebColor::White(), 2 * s);
  }
}

void TVellumElCheckbox::Draw(TVellumDrawContext context, const TVellumPosition* clip,
                             TVellumRenderItem* item, float x, float y) {
  TVellumHtmlTag::Draw(context, clip, item, x, y);
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  // Without a canvas or an item, only what the base class painted remains.
  if (canvas == nullptr || item == nullptr) return;
  const TVellumPosition box = ControlBox(*item, x, y);
  if (ControlVisible(box, clip)) DrawFace(*canvas, box, false);
}

void TVellumElRadio::Draw(TVellumDrawContext context, const TVellumPosition* clip,
                          TVellumRenderItem* item, float x, float y) {
  TVellumHtmlTag::Draw(context, clip, item, x, y);
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  if (canvas == nullptr || item == nullptr) return;
  const TVellumPosition box = ControlBox(*item, x, y);
  if (ControlVisible(box, clip)) DrawFace(*canvas, box, true);
}

std::string TVellumElRadio::GetDebugName() const {
  return std::string("input type=\"radio\"") + (Checked() ? " checked" : "");
}

void TVellumElRadio::Select() {
  // An already checked radio returns early, so clicking it again neither clears it nor walks the
  // tree.
  if (HasPseudoClass(vsid_disabled) || Checked()) return;
  const std::string* own = FindAttribute("name");
  const bool unnamed = own == nullptr || own->empty();
  // The search starts at the root, so a group spans the whole tree, whatever elements enclose its
  // radios.
  TVellumElement* top = this;
  while (top->Parent() != nullptr) top = top->Parent();
  // An explicit stack replaces recursion, so a deeply nested page does not use up the call stack.
  std::vector<TVellumElement*> stack{top};
  while (!stack.empty()) {
    TVellumElement* e = stack.back();
    stack.pop_back();
    for (auto it = e->Children().rbegin(); it != e->Children().rend(); ++it) stack.push_back(*it);
    auto* radio = dynamic_cast<TVellumElRadio*>(e);
    if (radio == nullptr || radio == this) continue;
    const std::string* name = radio->FindAttribute("name");
    const bool other_unnamed = name == nullptr || name->empty();
    // Unnamed radios form one group of their own; named ones group by name.
    if (unnamed ? other_unnamed : (name != nullptr && *name == *own)) radio->SetChecked(false);
  }
  SetChecked(true);
}

bool TVellumElRadio::OnClick() {
  Select();
  TVellumDocument::ControlClickScope scope(Document());
  return TVellumHtmlTag::OnClick();
}

// --- Buttons -----------------------------------------------------------------

void TVellumElButton::ReadAttributeState() {
  SetPseudoClass(vsid_disabled, HasAttr("disabled"));
}

bool TVellumElButton::OnClick() {
  // Returning true without the base call ends the click here, so a disabled button triggers
  // nothing further.
  if (HasPseudoClass(vsid_disabled)) return true;
  return TVellumHtmlTag::OnClick();
}

std::string TVellumElButton::Caption() const {
  std::string text;
  CollectText(text);
  // Bytes below 33 are the control characters and the blank: " OK\n" gives a = 1 and b = 3, so
  // "OK". The casts matter where char is signed, since UTF-8 bytes from 0x80 up would be negative
  // and be trimmed away.
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) < 33) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) < 33) --b;
  return a == b ? std::string("Button") : text.substr(a, b - a);
}

void TVellumElButton::GetContentSize(TVellumSize& size, float) {
  const std::string caption = Caption();
  const TVellumFontMetrics& metrics = Css().FontMetrics;
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  // Without a canvas the width is estimated from the byte count: "Send" with a ChWidth of 7 gives
  // 28.
  size.Width = canvas != nullptr ? canvas->TextWidth(caption, Css().Font)
                                 : static_cast<float>(caption.size()) * metrics.ChWidth;
  size.Height = metrics.Height;
}

std::unique_ptr<TVellumRenderItem> TVellumElButton::CreateRenderItem(TVellumRenderItem* parent) {
  return ControlRenderItem(this, parent);
}

void TVellumElButton::Draw(TVellumDrawContext context, const TVellumPosition* clip,
                           TVellumRenderItem* item, float x, float y) {
  TVellumHtmlTag::Draw(context, clip, item, x, y);
  TVellumCanvas* canvas = NativeCanvasOf(*this);
  if (canvas == nullptr || item == nullptr) return;
  const TVellumPosition box = ControlBox(*item, x, y);
  if (!ControlVisible(box, clip)) return;
  const TVellumCssProperties& css = Css();
  // The face is the content box grown by the padding. A 40 by 16 content box with padding 6 at the
  // sides and 2 above and below gives 52 by 20.
  TVellumPosition face = box;
  face.X -= item->Padding.Left;
  face.Y -= item->Padding.Top;
  face.Width += item->Padding.Left + item->Padding.Right;
  face.Height += item->Padding.Top + item->Padding.Bottom;
  const bool left_border = HasVisibleLeftBorder(css);
  const bool background = HasBackgroundColor(css);
  // A background colour or a left border is enough to count as styled; an enabled button then
  // keeps the look the base class painted and adds only its caption.
  const bool styled = background || left_border;
  const bool disabled = HasPseudoClass(vsid_disabled);
  TVellumWebColor fill, border, caption_color;
  if (disabled) {
    // A disabled button paints its face even when styled, using the CSS colours where there are
    // any and greys elsewhere.
    fill = background ? css.Background->Color : TVellumWebColor::Create(239, 239, 239);
    border = left_border ? css.Borders.Left.Color : TVellumWebColor::Create(206, 206, 206);
    caption_color = TVellumWebColor::Create(169, 169, 169);
  } else if (styled) {
    // Fill and border stay unset, as the face is not painted in this case.
    caption_color = css.Color;
  } else if (HasPseudoClass(vsid_active)) {
    // Active is tested before hover: a pressed button usually has the pointer over it too and
    // would otherwise show the hover colours.
    fill = TVellumWebColor::Create(200, 200, 200);
    border = TVellumWebColor::Create(150, 150, 150);
    caption_color = kBlack;
  } else if (HasPseudoClass(vsid_hover)) {
    fill = TVellumWebColor::Create(228, 228, 228);
    border = TVellumWebColor::Create(170, 170, 170);
    caption_color = kBlack;
  } else {
    fill = TVellumWebColor::Create(239, 239, 239);
    border = TVellumWebColor::Create(185, 185, 185);
    caption_color = kBlack;
  }
  const TVellumBorderRadii radii = css.BorderRadii[0].IsPredefined()
                                       ? TVellumBorderRadii::Uniform(2)
                                       : CalcBorderRadii(css.BorderRadii, face.Width, face.Height);
  // At least one pixel, so that the border colour painted below shows around the fill.
  const float b = left_border ? std::max(1.0f, css.Borders.Left.Width.Val()) : 1.0f;
  if (disabled || !styled) {
    // The border is a full rectangle and the fill covers all but b on each side: 52 wide with b =
    // 1 leaves a fill of 50.
    canvas->FillRoundRect(radii, border, face.X, face.Y, face.Width, face.Height);
    canvas->FillRoundRect(radii, fill, face.X + b, face.Y + b, face.Width - 2 * b,
                          face.Height - 2 * b);
  }
  const std::string caption = Caption();
  const float width = canvas->TextWidth(caption, css.Font);
  const float height = css.FontMetrics.Height;
  // Centred in the face: 52 wide with a 30-wide caption starts 11 in. A wider caption gets a
  // negative offset and sticks out equally on both sides.
  canvas->DrawText(caption, css.Font, caption_color, face.X + (face.Width - width) * 0.5f,
                   face.Y + (face.Height - height) * 0.5f, width, height);
}

// Caption() reaches this through the virtual call, so its trimming applies here too. A non-empty
// value wins over the type.
void TVellumElInputButton::CollectText(std::string& text) const {
  const std::string* value = FindAttribute("value");
  if (value != nullptr && !value->empty()) {
    text += *value;
    return;
  }
  const std::string* type = FindAttribute("type");
  const std::string kind = type != nullptr ? LowerCaseAscii(*type) : std::string();
  // A missing or other type gives "Submit". For "button" nothing is added, and Caption() then
  // supplies its own "Button".
  if (kind == "reset") {
    text += "Reset";
  } else if (kind != "button") {
    text += "Submit";
  }
}

// --- Labels ------------------------------------------------------------------

bool TVellumElLabel::OnClick() {
  // While a control's click is being handled, that control has already changed itself, so the
  // search is skipped.
  if (Document() == nullptr || !Document()->ControlClickActive()) {
    // Children are stacked in reverse, so they come off in document order and the first control
    // found is the first in the markup.
    std::vector<TVellumElement*> stack(Children().rbegin(), Children().rend());
    while (!stack.empty()) {
      TVellumElement* e = stack.back();
      stack.pop_back();
      // Radios must be tested first: they derive from the check box class, so the cast below would
      // match them too and toggle them.
      if (auto* radio = dynamic_cast<TVellumElRadio*>(e)) {
        radio->Select();
        // The first control ends the search even when it is disabled and ignores the call.
        break;
      }
      if (auto* box = dynamic_cast<TVellumElCheckbox*>(e)) {
        box->Toggle();
        break;
      }
      for (auto it = e->Children().rbegin(); it != e->Children().rend(); ++it) {
        stack.push_back(*it);
      }
    }
  }
  return TVellumHtmlTag::OnClick();
}

}  // namespace orvelle
