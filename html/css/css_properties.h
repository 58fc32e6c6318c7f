#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/css/background.h"
#include "html/css/css_keywords.h"
#include "html/css/css_length.h"
#include "html/css/style_host.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"

namespace orvelle {

class TVellumStyleElement;

// What lengths convert against while one element is computed.
struct TVellumConversionContext {
  TVellumStyleHost* Container = nullptr;
  float RootFontSize = 16;
  TVellumMediaFeatures MediaFeatures;  // Width and Height are the viewport
};

// Four edge lengths in the order left, right, top, bottom.
struct TVellumCssMargins {
  TVellumCssLength Left, Right, Top, Bottom;
};

// Four offsets in the order left, top, right, bottom.
struct TVellumCssOffsets {
  TVellumCssLength Left, Top, Right, Bottom;
};

// Corner radius order of TVellumCssProperties::BorderRadii (indexes of the
// array).
inline constexpr int kTopLeftX = 0;
inline constexpr int kTopLeftY = 1;
inline constexpr int kTopRightX = 2;
inline constexpr int kTopRightY = 3;
inline constexpr int kBottomRightX = 4;
inline constexpr int kBottomRightY = 5;
inline constexpr int kBottomLeftX = 6;
inline constexpr int kBottomLeftY = 7;

// The computed values of one element: keywords as indexes of their lists,
// lengths in pixels where they can be, colours with currentcolor resolved, the
// font and its metrics and the background layers. Plain public fields: layout
// and the text runs read and write them directly.
class TVellumCssProperties {
 public:
  TVellumCssProperties();  // the initial values; display inline
  ~TVellumCssProperties();
  // Copies share the background and grid templates, which never change.
  TVellumCssProperties(const TVellumCssProperties&) = default;
  TVellumCssProperties& operator=(const TVellumCssProperties&) = default;

  // Fills every field from the element's declared style and its parent's
  // computed values (which must be complete). Document gives fonts and
  // metrics; without it the metrics are derived from the size.
  void Compute(const TVellumStyleElement& element, TVellumFontProvider* document);

  float FontSize() const { return FontSizeLength.Val(); }
  void SetFontSize(float px) {
    FontSizeLength = TVellumCssLength::Make(px, TVellumCssUnits::cssUnitsNone);
  }
  // Rounded, halves to even, clamped to 32 bits; auto gives 0.
  int32_t ZIndex() const;

  // Keyword fields.
  TVellumCssPosition Position = TVellumCssPosition::Static;
  TVellumCssDisplay Display = TVellumCssDisplay::Inline;
  TVellumCssVisibility Visibility = TVellumCssVisibility::Visible;
  TVellumCssTextAlign TextAlign = TVellumCssTextAlign::Left;
  TVellumCssOverflow Overflow = TVellumCssOverflow::Visible;
  TVellumCssWhiteSpace WhiteSpace = TVellumCssWhiteSpace::Normal;
  TVellumCssAppearance Appearance = TVellumCssAppearance::None;
  TVellumCssBoxSizing BoxSizing = TVellumCssBoxSizing::ContentBox;
  TVellumCssVerticalAlign VerticalAlign = TVellumCssVerticalAlign::Baseline;
  TVellumElementFloat Float = TVellumElementFloat::efNone;
  TVellumElementClear Clear = TVellumElementClear::ecNone;
  TVellumCssTextTransform TextTransform = TVellumCssTextTransform::None;
  TVellumCssOverflowWrap OverflowWrap = TVellumCssOverflowWrap::Normal;
  TVellumCssBorderCollapse BorderCollapse = TVellumCssBorderCollapse::Separate;
  TVellumCssCaptionSide CaptionSide = TVellumCssCaptionSide::Top;
  TVellumCssListStyleType ListStyleType = TVellumCssListStyleType::None;
  TVellumCssListStylePosition ListStylePosition = TVellumCssListStylePosition::Outside;
  TVellumCssFontStyle FontStyle = TVellumCssFontStyle::Normal;
  TVellumCssFontVariant FontVariant = TVellumCssFontVariant::Normal;
  TVellumCssFlexDirection FlexDirection = TVellumCssFlexDirection::Row;
  TVellumCssFlexWrap FlexWrap = TVellumCssFlexWrap::Nowrap;
  TVellumCssJustifyContent JustifyContent = TVellumCssJustifyContent::FlexStart;
  TVellumCssAlignment AlignItems = TVellumCssAlignment::Stretch;
  TVellumCssAlignment AlignSelf = TVellumCssAlignment::Auto;
  TVellumCssAlignContent AlignContent = TVellumCssAlignContent::Stretch;
  TVellumCssAlignment JustifyItems = TVellumCssAlignment::Normal;
  TVellumCssAlignment JustifySelf = TVellumCssAlignment::Auto;
  TVellumCssLength Width, Height, MinWidth, MinHeight, MaxWidth, MaxHeight;
  TVellumCssLength TextIndent, BorderSpacingX, BorderSpacingY;
  TVellumCssLength FontSizeLength;  // a plain number of pixels
  TVellumCssLength FontWeight;      // a plain number
  TVellumCssLength TextDecorationThickness, ZIndexLength, FlexBasis, RowGap, ColumnGap;
  std::shared_ptr<const std::vector<TVellumCssLength>> GridTemplateColumns, GridTemplateRows;
  TVellumCssLength GridColumnStart, GridColumnEnd, GridRowStart, GridRowEnd;
  TVellumCssMargins Margins, Paddings;
  TVellumCssBorders Borders;
  TVellumCssLength BorderRadii[8];
  TVellumCssOffsets Offsets;
  TVellumWebColor Color, TextDecorationColor, TextEmphasisColor;
  float Opacity = 1, FlexGrow = 0, FlexShrink = 1;
  int32_t TextDecorationLine = 0;
  int32_t Order = 0;
  TVellumFontHandle Font = 0;  // the font cache's handle, 0 for none
  std::string FontFamily;
  TVellumFontMetrics FontMetrics;
  TVellumCssTextDecorationStyle TextDecorationStyle = TVellumCssTextDecorationStyle::Solid;
  std::string TextEmphasisStyle;
  int32_t TextEmphasisPosition = 0;
  // Null until Compute runs (text runs never have one). Shared and never
  // changed: elements without background declarations share one.
  std::shared_ptr<const TVellumBackground> Background;
  std::string ListStyleImage, ListStyleImageBaseUrl, Content, Cursor;
  TVellumCssLength LineHeight;
  float ComputedLineHeight = 0;
  // Set only while Compute runs.
  const TVellumConversionContext* Context = nullptr;

  // A border width in whole px (a hairline between 0 and 1 becomes 1);
  // predefined and percentage widths stay.
  void ResolveBorderWidth(const TVellumStyleElement& element, TVellumCssLength& width) const;
  // The colour getter, with currentcolor replaced by this record's color.
  TVellumWebColor ResolveColor(const TVellumStyleElement& element, int32_t id, bool inherited,
                               TVellumWebColor TVellumCssProperties::*field,
                               const TVellumWebColor& default_value) const;

  // Step helpers, each usable on its own after the earlier steps.
  void ComputeFont(const TVellumStyleElement& element, TVellumFontProvider* document);
  void ComputeBackground(const TVellumStyleElement& element);
  void ComputeFlex(const TVellumStyleElement& element);
  void ComputeGrid(const TVellumStyleElement& element);

 private:
  TVellumConversionContext ContextOf(const TVellumStyleElement& element) const;
};

// The context of Element: its container, the viewport from the container's
// media features, and the root font size (the container's default, 16
// without one, or the root element's computed size when there is one).
TVellumConversionContext BuildConversionContext(const TVellumStyleElement& element);

// A length in pixels; percentages, unitless numbers, px, fr and calc give
// their number. Saturates at +-3.4e38.
float LengthToPixels(const TVellumCssLength& length, const TVellumFontMetrics& metrics,
                     const TVellumConversionContext& context);
// Absolute, font- and viewport-relative lengths become px; the rest stay.
void ConvertLengthToPixels(TVellumCssLength& length, const TVellumFontMetrics& metrics,
                           const TVellumConversionContext& context);

// The typed getters over an element's declared style (GetEnumProperty, for
// the keyword fields, is internal to the layer): the declared value of the
// matching kind; the parent's computed field for "inherit", or when
// Inherited is set and nothing usable is declared (Default without a
// parent); otherwise Default.
TVellumCssLength GetLengthProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                                   TVellumCssLength TVellumCssProperties::*field,
                                   const TVellumCssLength& default_value);
TVellumWebColor GetColorProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                                 TVellumWebColor TVellumCssProperties::*field,
                                 const TVellumWebColor& default_value);
std::string GetStringProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                              std::string TVellumCssProperties::*field,
                              const std::string& default_value);
float GetNumberProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                        float TVellumCssProperties::*field, float default_value);
// The declared list, else Default (no inheritance); the list stays the style's.
const std::vector<TVellumCssLength>* GetLengthListProperty(
    const TVellumStyleElement& e, int32_t id, const std::vector<TVellumCssLength>* default_value);

}  // namespace orvelle
