#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/css/css_length.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"
#include "html/seams/font_provider.h"

namespace orvelle {

class TVellumStyleElement;

// What lengths convert against while one element is computed.
struct TVellumConversionContext {
  TVellumContainer* Container = nullptr;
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

// Corner radius order of TVellumCssProperties::BorderRadii.
enum TVellumRadiusIndex : int {
  kTopLeftX,
  kTopLeftY,
  kTopRightX,
  kTopRightY,
  kBottomRightX,
  kBottomRightY,
  kBottomLeftX,
  kBottomLeftY,
};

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
  uint8_t Position = 0, Display = 2, Visibility = 0, TextAlign = 0, Overflow = 0, WhiteSpace = 0,
          Appearance = 0, BoxSizing = 0, VerticalAlign = 0, Float = 0, Clear = 0, TextTransform = 0,
          OverflowWrap = 0, BorderCollapse = 1, CaptionSide = 0, ListStyleType = 0,
          ListStylePosition = 1, FontStyle = 0, FontVariant = 0, FlexDirection = 0, FlexWrap = 0,
          JustifyContent = 1, AlignItems = 2, AlignSelf = 0, AlignContent = 7, JustifyItems = 1,
          JustifySelf = 0;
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
  uint8_t TextDecorationStyle = 0;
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

// The typed getters over an element's declared style: the declared value of
// the matching kind; the parent's computed field for "inherit", or when
// Inherited is set and nothing usable is declared (Default without a
// parent); otherwise Default.
uint8_t GetEnumProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                        uint8_t TVellumCssProperties::*field, uint8_t default_value);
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
