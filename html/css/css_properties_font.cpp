// Font size, family, weight, style and variant; text decoration and
// emphasis; the font handle and metrics.

#include <algorithm>
#include <cmath>

#include "html/css/css_properties.h"
#include "html/css/css_properties_internal.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/css/value_parsing.h"

namespace orvelle {

using namespace css_internal;

namespace {

// A font size past this is clamped before the font description rounds it.
constexpr float kMaxFontSize = 10000;

// Keyword sizes xx-small to xx-large by the default size rounded to whole px.
constexpr float kFontSizeTable[8][7] = {{9, 9, 9, 9, 11, 14, 18},    {9, 9, 9, 10, 12, 15, 20},
                                        {9, 9, 9, 11, 13, 17, 22},   {9, 9, 10, 12, 14, 18, 24},
                                        {9, 9, 10, 13, 16, 20, 26},  {9, 9, 11, 14, 17, 21, 28},
                                        {9, 10, 12, 15, 17, 23, 30}, {9, 10, 13, 16, 18, 24, 32}};

// Smaller and Larger scale the parent size p; the other keywords depend on the default size d
// alone, so nesting does not compound them. An index outside the known keywords returns p
// unchanged. With d = 16, index 3 reads row 7 of the table and gives 16, whatever p is.
float KeywordFontSize(int32_t k, float d, float p) {
  if (k == CssKeywordIndex(TVellumCssFontSize::Smaller)) return p / 1.2f;
  if (k == CssKeywordIndex(TVellumCssFontSize::Larger)) return p * 1.2f;
  // lround takes halves away from zero, so 8.5 counts as 9 and 16.4 as 16, and both use the table;
  // 16.5 becomes 17 and is scaled by the factors below.
  const long rounded = std::lround(d);
  if (rounded >= 9 && rounded <= 16) {
    if (k >= 0 && k <= 6) return kFontSizeTable[rounded - 9][k];
    return p;
  }
  // Outside the table the result is a plain multiple of the unrounded default: d = 20 with index 4
  // gives 20 * 6/5 = 24.
  static constexpr float kFactors[] = {3.0f / 5, 3.0f / 4, 8.0f / 9, 1, 6.0f / 5, 3.0f / 2, 2};
  if (k >= 0 && k <= 6) return d * kFactors[k];
  return p;
}

}  // namespace

// Reads Display, Float and Position, and resolves currentcolor against Color, so those fields must
// be set before this runs. The later steps convert font-relative lengths with the FontMetrics
// stored at its end. The parent's font fields must already be final.
void TVellumCssProperties::ComputeFont(const TVellumStyleElement& e,
                                       TVellumFontProvider* document) {
  const TVellumConversionContext ctx = ContextOf(e);
  const TVellumCssProperties* parent = ParentCss(e);

  // Size.
  const float d = ctx.Container != nullptr ? ctx.Container->GetDefaultFontSize() : 16;
  // Without a parent the default size is the base for percentages and em: 150% on a root with a
  // default of 16 gives 24.
  const float p = parent != nullptr ? parent->FontSize() : d;
  TVellumCssLength size;
  const TVellumPropertyValue& declared = Declared(e, vsid_font_size);
  bool have = false;
  if (declared.Kind == TVellumPropertyKind::pvTokens && declared.RelativeCalc &&
      declared.Tokens.size() == 1) {
    // A deferred calc() is finished here with the bases plain lengths use:
    // em and ex the parent's size, rem the root's, the viewport; ch 0.
    const TVellumUnitContext units{p, ctx.RootFontSize,        p,
                                   0, ctx.MediaFeatures.Width, ctx.MediaFeatures.Height};
    have = ParseCssLength(declared.Tokens[0].get(), kNonNegativeLengthOrPercentage,
                          kFontSizeKeywords, size, &units);
  }
  // Reached with no deferred calc(), or when parsing one failed. An inherited size is already a
  // plain number of pixels, which LengthToPixels returns as it is, so it is not scaled a second
  // time.
  if (!have) {
    size = GetLengthProperty(
        e, vsid_font_size, true, &TVellumCssProperties::FontSizeLength,
        TVellumCssLength::Predefined(CssKeywordIndex(TVellumCssFontSize::Medium)));
  }
  float px;
  if (size.IsPredefined()) {
    px = KeywordFontSize(size.PredefIndex(), d, p);
  } else if (size.Units() == TVellumCssUnits::cssUnitsPercentage) {
    px = p * size.Val() / 100;
  } else {
    // The element's own size is what is being computed, so em and ex have to use the parent's: 2em
    // under a 16px parent is 32px.
    TVellumFontMetrics parent_metrics;
    parent_metrics.FontSize = p;
    parent_metrics.XHeight = p;
    px = LengthToPixels(size, parent_metrics, ctx);
  }
  // Written as a negated test so that NaN becomes 0 along with negative sizes; px < 0 would let
  // NaN through.
  if (!(px >= 0)) px = 0;
  SetFontSize(std::min(px, kMaxFontSize));

  // Family, weight, style, variant.
  FontFamily = GetStringProperty(e, vsid_font_family, true, &TVellumCssProperties::FontFamily,
                                 ctx.Container ? ctx.Container->GetDefaultFontName() : "serif");
  // A numeric weight, declared or inherited, skips the switch below. The predefined default
  // appears when there is neither a usable declaration nor a parent, and ends as 400.
  TVellumCssLength weight =
      GetLengthProperty(e, vsid_font_weight, true, &TVellumCssProperties::FontWeight,
                        TVellumCssLength::Predefined(0));
  if (weight.IsPredefined()) {
    // Bolder and lighter step from the parent's weight: under 400 they give 700 and 100, under 700
    // they give 900 and 400.
    const int32_t parent_weight = parent ? RoundToInt32(parent->FontWeight.Val()) : 400;
    float w = 400;
    switch (weight.PredefIndex()) {
      case CssKeywordIndex(TVellumCssFontWeight::Bold):
        w = 700;
        break;
      case CssKeywordIndex(TVellumCssFontWeight::Bolder):
        w = parent_weight < 400 ? 400 : parent_weight < 600 ? 700 : 900;
        break;
      case CssKeywordIndex(TVellumCssFontWeight::Lighter):
        w = parent_weight < 600 ? 100 : parent_weight < 800 ? 400 : 700;
        break;
      default:
        break;
    }
    // Stored as a number so that children inherit the result and not the keyword: bolder under 400
    // gives 700, and a child that declares nothing stays at 700 where repeating the step would
    // give 900.
    weight = TVellumCssLength::Make(w, TVellumCssUnits::cssUnitsNone);
  }
  FontWeight = weight;
  FontStyle = GetEnumProperty(e, vsid_font_style, true, &TVellumCssProperties::FontStyle,
                              TVellumCssFontStyle::Normal);
  FontVariant = GetEnumProperty(e, vsid_font_variant, true, &TVellumCssProperties::FontVariant,
                                TVellumCssFontVariant::Normal);

  // Decoration propagates, except into inline-blocks, floats and absolute boxes.
  const bool propagate =
      Display != TVellumCssDisplay::InlineBlock && Display != TVellumCssDisplay::InlineTable &&
      Display != TVellumCssDisplay::InlineFlex && Float == TVellumElementFloat::efNone &&
      Position != TVellumCssPosition::Absolute && Position != TVellumCssPosition::Fixed;
  // An explicit inherit still takes the parent's lines when propagate is false, since GetDeclared
  // tests for it separately.
  TextDecorationLine = GetDeclared<int32_t>(
      e, vsid_text_decoration_line, TVellumPropertyKind::pvKeyword, propagate,
      [](const TVellumCssProperties& q) { return q.TextDecorationLine; },
      [](const TVellumPropertyValue& v) { return v.KeywordValue; }, 0);
  // The values are combined as bits, so an element adds to its parent's lines and cannot remove
  // them: 1 on the parent and 2 here give 3.
  if (propagate && parent != nullptr) TextDecorationLine |= parent->TextDecorationLine;
  if (TextDecorationLine != 0) {
    TextDecorationThickness = GetLengthProperty(e, vsid_text_decoration_thickness, propagate,
                                                &TVellumCssProperties::TextDecorationThickness,
                                                TVellumCssLength::Predefined(0));
    TextDecorationStyle = GetEnumProperty(e, vsid_text_decoration_style, propagate,
                                          &TVellumCssProperties::TextDecorationStyle,
                                          TVellumCssTextDecorationStyle::Solid);
    // A propagated colour was already resolved on the parent, so an underline keeps the colour of
    // the element that set it even where the child has another text color.
    TextDecorationColor =
        ResolveColor(e, vsid_text_decoration_color, propagate,
                     &TVellumCssProperties::TextDecorationColor, TVellumWebColor::CurrentColor());
  } else {
    TextDecorationThickness = TVellumCssLength::Predefined(0);
    TextDecorationColor = TVellumWebColor::CurrentColor();
  }

  // Emphasis.
  TextEmphasisStyle = GetStringProperty(e, vsid_text_emphasis_style, true,
                                        &TVellumCssProperties::TextEmphasisStyle, {});
  TextEmphasisPosition = GetDeclared<int32_t>(
      e, vsid_text_emphasis_position, TVellumPropertyKind::pvKeyword, true,
      [](const TVellumCssProperties& q) { return q.TextEmphasisPosition; },
      [](const TVellumPropertyValue& v) { return v.KeywordValue; }, 0);
  TextEmphasisColor =
      ResolveColor(e, vsid_text_emphasis_color, true, &TVellumCssProperties::TextEmphasisColor,
                   TVellumWebColor::CurrentColor());
  if (parent != nullptr) {
    // The words initial and unset can arrive here as ordinary strings; like an empty style they
    // are replaced by the parent's.
    if (TextEmphasisStyle.empty() || TextEmphasisStyle == "initial" ||
        TextEmphasisStyle == "unset") {
      TextEmphasisStyle = parent->TextEmphasisStyle;
    }
    // Kept on purpose: any opaque black emphasis colour (not only an unset
    // one) takes the parent's emphasis colour, since Equal ignores the flag.
    if (TVellumWebColor::Equal(TextEmphasisColor, TVellumWebColor::CurrentColor())) {
      TextEmphasisColor = parent->TextEmphasisColor;
    }
    // Position bits accumulate in the same way as the decoration lines.
    TextEmphasisPosition |= parent->TextEmphasisPosition;
  }

  // The font and its metrics. A child whose font-cache key fields all equal
  // its parent's gets the parent's font: the cache would answer the same.
  if (document != nullptr && parent != nullptr && parent->Font != 0 &&
      parent->FontFamily == FontFamily &&
      std::nearbyint(parent->FontSize()) == std::nearbyint(FontSize()) &&
      parent->FontStyle == FontStyle && parent->FontVariant == FontVariant &&
      RoundToInt32(parent->FontWeight.Val()) == RoundToInt32(FontWeight.Val()) &&
      parent->TextEmphasisStyle == TextEmphasisStyle &&
      TVellumWebColor::Equal(parent->TextEmphasisColor, TextEmphasisColor) &&
      parent->TextEmphasisPosition == TextEmphasisPosition) {
    // Sizes were compared after rounding, so a 15.8px child of a 16.2px parent shares its font and
    // metrics while keeping its own FontSize. Decoration is not compared, so a differing underline
    // alone does not prevent the sharing.
    Font = parent->Font;
    FontMetrics = parent->FontMetrics;
    return;
  }
  TVellumFontDescription description;
  description.Init();
  description.Family = FontFamily;
  // Must round as the comparison above does, or a child could share a font that its own
  // description would not ask for. FontSize itself keeps its fraction.
  description.Size = std::nearbyint(FontSize());
  description.Style = FontStyle;
  description.Variant = FontVariant;
  description.Weight = RoundToInt32(FontWeight.Val());
  description.DecorationLine = TextDecorationLine;
  description.DecorationThickness = TextDecorationThickness;
  description.DecorationStyle = TextDecorationStyle;
  description.DecorationColor = TextDecorationColor;
  description.EmphasisStyle = TextEmphasisStyle;
  description.EmphasisColor = TextEmphasisColor;
  description.EmphasisPosition = TextEmphasisPosition;
  if (document != nullptr) {
    // Cleared first so that no metric from an earlier computation remains if GetFont leaves a
    // field unset.
    FontMetrics = TVellumFontMetrics{};
    Font = document->GetFont(description, FontMetrics);
  } else {
    // With no font provider, a 20px font gets a height of 20 and an x-height and ch width of 10,
    // enough for later steps to convert font-relative lengths.
    Font = 0;
    FontMetrics = TVellumFontMetrics{};
    FontMetrics.FontSize = FontMetrics.Height = FontSize();
    FontMetrics.XHeight = FontMetrics.ChWidth = FontSize() / 2;
  }
}

}  // namespace orvelle
