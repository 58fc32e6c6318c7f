#pragma once

#include <cstdint>

#include "html/css/css_keywords.h"
#include "html/css/css_length.h"
#include "html/css/web_color.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

// Plain value records that layout, painting and the document pass around by
// value. Coordinates, sizes and radii are CSS pixels as float.

struct TVellumMargins {
  float Left = 0;
  float Right = 0;
  float Top = 0;
  float Bottom = 0;

  float Width() const { return Left + Right; }
  float Height() const { return Top + Bottom; }
  void Clear() { *this = TVellumMargins{}; }
};

struct TVellumPosition {
  float X = 0;
  float Y = 0;
  float Width = 0;
  float Height = 0;

  void Init(float x, float y, float width, float height) { *this = {x, y, width, height}; }
  void Clear() { *this = TVellumPosition{}; }
  void MoveTo(float x, float y) {
    X = x;
    Y = y;
  }
  float Right() const { return X + Width; }
  float Bottom() const { return Y + Height; }
  // Rectangles that only touch intersect; any NaN makes it false.
  bool Intersects(const TVellumPosition& other) const;
  // The left and top edges are inside, the right and bottom edges are not.
  bool IsPointInside(float px, float py) const;
  // Snaps the four edges to whole pixels, halves to even, and recomputes the
  // size from the rounded edges.
  void Round();
  void AddMargins(const TVellumMargins& m);
  void SubtractMargins(const TVellumMargins& m);
};

struct TVellumSize {
  float Width = 0;
  float Height = 0;
  void Init(float width, float height) { *this = {width, height}; }
};

struct TVellumPoint {
  float X = 0;
  float Y = 0;
  void Init(float x, float y) { *this = {x, y}; }
};

// A font made by the host's CreateFont; 0 is no font.
using TVellumFontHandle = uintptr_t;
// Passed through painting unchanged; the host decides what it means.
using TVellumDrawContext = void*;

struct TVellumFontMetrics {
  float FontSize = 0;
  float Height = 0;
  float Ascent = 0;
  float Descent = 0;
  float XHeight = 0;
  float ChWidth = 0;
  float SubShift = 0;    // vertical offset of vertical-align: sub
  float SuperShift = 0;  // vertical offset of vertical-align: super
  bool Flag = false;     // set by the canvas

  // The baseline's distance above the bottom of the line.
  float BaseLine() const { return Descent; }
  void CalcShifts() {
    SubShift = 0.25f * Ascent;
    SuperShift = 0.35f * Ascent;
  }
};

enum class TVellumValueType : uint8_t { cbAbsolute, cbPercentage, cbAuto, cbNone };

struct TVellumTypedValue {
  float Value = 0;
  TVellumValueType ValueType = TVellumValueType::cbAbsolute;

  static TVellumTypedValue Make(float value, TVellumValueType type) { return {value, type}; }
};

// How a parent sizes a child it lays out: bits 1, 2 and 4 of the size mode,
// in this order.
enum class TVellumSizeModeFlag : uint8_t {
  smWidthImposed,    // the parent imposes the width
  smHeightImposed,   // the parent imposes the height
  smMeasureContent,  // shrink to fit: measure the content
};
using TVellumSizeModeFlags = TEnumSet<TVellumSizeModeFlag, uint32_t>;

// The constraints a box hands to its children during layout.
struct TVellumContainingBlockContext {
  TVellumTypedValue Width;
  TVellumTypedValue RenderWidth;
  TVellumTypedValue MinWidth;
  TVellumTypedValue MaxWidth;
  TVellumTypedValue Height;
  TVellumTypedValue MinHeight;
  TVellumTypedValue MaxHeight;
  int32_t ContextIndex = 0;  // nesting depth: the parent's plus one
  TVellumSizeModeFlags SizeMode;

  void Init();
  // A copy with the new width; the difference between Width and RenderWidth
  // is kept.
  TVellumContainingBlockContext NewWidth(float width, TVellumSizeModeFlags mode) const;
  // The same, and Height takes the new value (its type is kept).
  TVellumContainingBlockContext NewWidthHeight(float width, float height,
                                               TVellumSizeModeFlags mode) const;
};

// Keyed by a float (layout keys it by a y position; integer keys would give
// false cache hits).
struct TVellumCachedValue {
  float Key = 0;
  float Value = 0;
  bool IsValid = false;
  bool IsDefault = false;

  void Init() { *this = TVellumCachedValue{}; }
  void Invalidate() {
    IsValid = false;
    IsDefault = false;
  }
  void SetValue(float key, float value) {
    Key = key;
    Value = value;
    IsValid = true;
  }
};

struct TVellumBaseline {
  enum class Anchor : uint8_t { kNone, kTop, kBottom };

  float Value = 0;
  Anchor Kind = Anchor::kNone;

  void Init() { *this = TVellumBaseline{}; }
  void SetValue(float value, Anchor kind) {
    Value = value;
    Kind = kind;
  }
  float OffsetFromTop(float box_height) const {
    return Kind == Anchor::kTop ? Value : box_height - Value;
  }
  void Adjust(float a, float b) {
    if (Kind == Anchor::kTop) {
      Value = -a;
    } else if (Kind == Anchor::kBottom) {
      Value = b;
    }
  }
};

struct TVellumDefValue {
  float Val = 0;
  bool IsDefaultFlag = false;

  void InitDefault(float v) {
    Val = v;
    IsDefaultFlag = true;
  }
  void SetValue(float v) {
    Val = v;
    IsDefaultFlag = false;
  }
  bool IsDefault() const { return IsDefaultFlag; }
  float Value() const { return Val; }
};

// The media types of Media Queries 4 and the older ones it still parses,
// after Unknown in the order of kMediaTypes (media_query.h).
enum class TVellumMediaType : uint8_t {
  Unknown,
  All,
  Print,
  Screen,
  Tty,
  Tv,
  Projection,
  Handheld,
  Braille,
  Embossed,
  Aural,
  Speech
};

struct TVellumMediaFeatures {
  TVellumMediaType MediaType = TVellumMediaType::Unknown;
  float Width = 0;
  float Height = 0;
  float DeviceWidth = 0;
  float DeviceHeight = 0;
  int32_t Color = 0;  // colour bits
  int32_t ColorIndex = 0;
  int32_t Monochrome = 0;
  float Resolution = 0;  // dots per inch

  void Init() { *this = TVellumMediaFeatures{}; }
};

// TVellumElementFloat and TVellumElementClear: css_keywords.h.

// Eight radii, x then y, for the corners top-left, top-right, bottom-right,
// bottom-left.
struct TVellumBorderRadii {
  float TopLeftX = 0;
  float TopLeftY = 0;
  float TopRightX = 0;
  float TopRightY = 0;
  float BottomRightX = 0;
  float BottomRightY = 0;
  float BottomLeftX = 0;
  float BottomLeftY = 0;

  // R on every corner, both axes.
  static constexpr TVellumBorderRadii Uniform(float r) { return {r, r, r, r, r, r, r, r}; }
  void Clear() { *this = TVellumBorderRadii{}; }
  bool IsNonZero() const;
  // Each negative (or NaN) radius becomes 0.
  void ClampNegative();
  // The inner radii after the border widths B.
  void SubtractBorders(const TVellumMargins& b);
  // Scales each corner on its own so that it fits half the box.
  void FitToBox(float width, float height);
};

// The eight CSS radius lengths in the order of TVellumBorderRadii resolved
// against the box (x radii against its width, y radii against its height)
// and fitted to it.
TVellumBorderRadii CalcBorderRadii(const TVellumCssLength (&radii)[8], float box_width,
                                   float box_height);

struct TVellumCssBorder {
  TVellumCssLength Width;
  TVellumCssBorderStyle Style = TVellumCssBorderStyle::None;
  TVellumWebColor Color;
};

struct TVellumCssBorders {
  TVellumCssBorder Left;
  TVellumCssBorder Top;
  TVellumCssBorder Right;
  TVellumCssBorder Bottom;

  bool HasWidth() const;
};

struct TVellumBorder {
  float Width = 0;
  TVellumCssBorderStyle Style = TVellumCssBorderStyle::None;
  TVellumWebColor Color;

  static TVellumBorder FromCss(const TVellumCssBorder& side);
};

struct TVellumBorders {
  TVellumBorder Left;
  TVellumBorder Top;
  TVellumBorder Right;
  TVellumBorder Bottom;
  TVellumBorderRadii Radii;

  // The four sides in px; the radii are left clear for layout to fill.
  static TVellumBorders FromCss(const TVellumCssBorders& css);
  // Any width not 0 (a NaN width counts as not 0).
  bool HasWidth() const;
  // Inset and outset sides become solid two-tone sides.
  void ShadeInsetOutset();
};

}  // namespace orvelle
