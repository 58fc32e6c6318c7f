/*
 * Does the arithmetic behind the layout and painting records: moving and rounding rectangles,
 * deriving child constraints, fitting corner radii and turning CSS borders into px borders. Radii
 * go from CSS lengths through CalcBorderRadii, which resolves them and then fits them to the box;
 * SubtractBorders later derives inner radii from outer ones. Border sides are copied by FromCss,
 * and ShadeInsetOutset then replaces two-tone styles with solid colours. The records share no
 * state, and methods either change their own record in place or return a copy.
 */
#include "html/css/value_records.h"

#include <algorithm>
#include <cmath>

namespace orvelle {

bool TVellumPosition::Intersects(const TVellumPosition& other) const {
  // Every comparison with NaN is false, so a NaN anywhere gives false.
  return X <= other.Right() && other.X <= Right() && Y <= other.Bottom() && other.Y <= Bottom();
}

bool TVellumPosition::IsPointInside(float px, float py) const {
  return X <= px && px < Right() && Y <= py && py < Bottom();
}

void TVellumPosition::Round() {
  // nearbyint follows the rounding mode, which is to-nearest-even; std::round
  // would take halves away from zero.
  const float x = std::nearbyint(X);
  const float y = std::nearbyint(Y);
  // The right edge is rounded from the old X and Width, so X may only be overwritten afterwards.
  // With X 0.4 and Width 10.2 the edges 0.4 and 10.6 become 0 and 11, giving width 11, where
  // rounding the width alone would give 10.
  Width = std::nearbyint(X + Width) - x;
  Height = std::nearbyint(Y + Height) - y;
  X = x;
  Y = y;
}

void TVellumPosition::AddMargins(const TVellumMargins& m) {
  X -= m.Left;
  Y -= m.Top;
  Width += m.Left + m.Right;
  Height += m.Top + m.Bottom;
}

// Sizes are not clamped: margins wider than the box leave a negative Width, and IsPointInside is
// then false for every point.
void TVellumPosition::SubtractMargins(const TVellumMargins& m) {
  X += m.Left;
  Y += m.Top;
  Width -= m.Left + m.Right;
  Height -= m.Top + m.Bottom;
}

void TVellumContainingBlockContext::Init() {
  Width = TVellumTypedValue::Make(0, TVellumValueType::cbAuto);
  RenderWidth = TVellumTypedValue::Make(0, TVellumValueType::cbAuto);
  Height = TVellumTypedValue::Make(0, TVellumValueType::cbAuto);
  MinWidth = MaxWidth = MinHeight = MaxHeight =
      TVellumTypedValue::Make(0, TVellumValueType::cbNone);
  ContextIndex = 0;
  SizeMode.clear();
}

TVellumContainingBlockContext TVellumContainingBlockContext::NewWidth(
    float width, TVellumSizeModeFlags mode) const {
  TVellumContainingBlockContext copy = *this;
  // Reads the members of this record, not the copy, so the old gap survives: Width 100 and
  // RenderWidth 80 with a new width of 60 give RenderWidth 40. Only the values change; a cbAuto
  // width stays cbAuto.
  copy.RenderWidth.Value = width - (Width.Value - RenderWidth.Value);
  copy.Width.Value = width;
  copy.SizeMode = mode;
  return copy;
}

TVellumContainingBlockContext TVellumContainingBlockContext::NewWidthHeight(
    float width, float height, TVellumSizeModeFlags mode) const {
  TVellumContainingBlockContext copy = NewWidth(width, mode);
  copy.Height.Value = height;
  return copy;
}

bool TVellumBorderRadii::IsNonZero() const {
  return TopLeftX > 0 || TopLeftY > 0 || TopRightX > 0 || TopRightY > 0 || BottomRightX > 0 ||
         BottomRightY > 0 || BottomLeftX > 0 || BottomLeftY > 0;
}

void TVellumBorderRadii::ClampNegative() {
  for (float* r : {&TopLeftX, &TopLeftY, &TopRightX, &TopRightY, &BottomRightX, &BottomRightY,
                   &BottomLeftX, &BottomLeftY}) {
    if (!(*r > 0)) *r = 0;  // negative or NaN
  }
}

// Each axis shrinks by the border it runs across: a 10 px radius behind a 4 px border leaves 6,
// and a 3 px radius ends at 0 through the clamp.
void TVellumBorderRadii::SubtractBorders(const TVellumMargins& b) {
  TopLeftX -= b.Left;
  TopLeftY -= b.Top;
  TopRightX -= b.Right;
  TopRightY -= b.Top;
  BottomRightX -= b.Right;
  BottomRightY -= b.Bottom;
  BottomLeftX -= b.Left;
  BottomLeftY -= b.Bottom;
  ClampNegative();
}

void TVellumBorderRadii::FitToBox(float width, float height) {
  ClampNegative();
  // A negative box counts as empty; a NaN box as well.
  const float half_w = width > 0 ? width / 2 : 0;
  const float half_h = height > 0 ? height / 2 : 0;
  const auto fit = [&](float& rx, float& ry) {
    if (!(half_w < rx || half_h < ry)) return;
    // A zero radius needs no ratio and must not produce inf x 0.
    float f = 1;
    // Both axes share the smaller ratio, which keeps the corner's proportions. In a 100 by 40 box
    // a 30 by 30 corner has ratios 50/30 and 20/30, so it becomes 20 by 20.
    if (rx > 0) f = std::min(f, half_w / rx);
    if (ry > 0) f = std::min(f, half_h / ry);
    rx *= f;
    ry *= f;
  };
  fit(TopLeftX, TopLeftY);
  fit(TopRightX, TopRightY);
  fit(BottomRightX, BottomRightY);
  fit(BottomLeftX, BottomLeftY);
}

TVellumBorderRadii CalcBorderRadii(const TVellumCssLength (&radii)[8], float box_width,
                                   float box_height) {
  TVellumBorderRadii r;
  r.TopLeftX = radii[0].Resolve(box_width);
  r.TopLeftY = radii[1].Resolve(box_height);
  r.TopRightX = radii[2].Resolve(box_width);
  r.TopRightY = radii[3].Resolve(box_height);
  r.BottomRightX = radii[4].Resolve(box_width);
  r.BottomRightY = radii[5].Resolve(box_height);
  r.BottomLeftX = radii[6].Resolve(box_width);
  r.BottomLeftY = radii[7].Resolve(box_height);
  r.FitToBox(box_width, box_height);
  return r;
}

bool TVellumCssBorders::HasWidth() const {
  return Left.Width.Val() != 0 || Top.Width.Val() != 0 || Right.Width.Val() != 0 ||
         Bottom.Width.Val() != 0;
}

TVellumBorder TVellumBorder::FromCss(const TVellumCssBorder& side) {
  return TVellumBorder{side.Width.Val(), side.Style, side.Color};
}

TVellumBorders TVellumBorders::FromCss(const TVellumCssBorders& css) {
  TVellumBorders b;
  b.Left = TVellumBorder::FromCss(css.Left);
  b.Top = TVellumBorder::FromCss(css.Top);
  b.Right = TVellumBorder::FromCss(css.Right);
  b.Bottom = TVellumBorder::FromCss(css.Bottom);
  return b;
}

bool TVellumBorders::HasWidth() const {
  return Left.Width != 0 || Top.Width != 0 || Right.Width != 0 || Bottom.Width != 0;
}

namespace {

// Integer halving takes 255 to 127 and leaves 0 at 0; alpha is kept.
TVellumWebColor Darken(TVellumWebColor c) {
  return TVellumWebColor::Create(c.Red / 2, c.Green / 2, c.Blue / 2, c.Alpha);
}

// c + (127 - c div 2): ceil(c / 2) + 127, never above 255.
TVellumWebColor Lighten(TVellumWebColor c) {
  // 0 becomes 127, 100 becomes 177 and 255 stays 255, so even a black border gets two distinct
  // tones.
  const auto up = [](uint8_t v) { return static_cast<uint8_t>(v + (127 - v / 2)); };
  return TVellumWebColor::Create(up(c.Red), up(c.Green), up(c.Blue), c.Alpha);
}

}  // namespace

void TVellumBorders::ShadeInsetOutset() {
  // Top and left are darkened when inset and lightened when outset; right and
  // bottom the other way round.
  const auto shade = [](TVellumBorder& side, bool top_or_left) {
    if (side.Style != TVellumCssBorderStyle::Inset && side.Style != TVellumCssBorderStyle::Outset)
      return;
    const bool inset = side.Style == TVellumCssBorderStyle::Inset;
    // Equality picks the tone: inset top (true, true) darkens, inset right (true, false) lightens,
    // outset right (false, false) darkens.
    side.Color = (inset == top_or_left) ? Darken(side.Color) : Lighten(side.Color);
    // With the style now Solid, a second call returns early and does not shade the colour again.
    side.Style = TVellumCssBorderStyle::Solid;
  };
  shade(Top, true);
  shade(Left, true);
  shade(Right, false);
  shade(Bottom, false);
}

}  // namespace orvelle
