/*
 * Holds constant tables that map a property's string id to its keyword list or to the longhands it
 * stands for, with lookup functions over them. InheritTargets builds on ShorthandLonghands: it
 * tries the real shorthands first, then a second table used only for "inherit", and finally falls
 * back to the property itself. The tables are constexpr and need no setup; InitCssTables prepares
 * the string ids and named colors kept elsewhere.
 */
#include "html/css/property_table.h"

#include <array>
#include <iterator>

#include "html/css/string_id.h"
#include "html/css/web_color.h"

namespace orvelle {
namespace {

// Ties a property to the keywords it accepts, held as one string. The view points into constant
// data, so it can be handed out and kept without copying.
struct KeywordListRow {
  int32_t id;
  std::string_view keywords;
};

// The lists come from the keyword enumerations (css_keywords.h).
constexpr KeywordListRow kKeywordLists[] = {
    {vsid_display, CssKeywordList<TVellumCssDisplay>()},
    {vsid_visibility, CssKeywordList<TVellumCssVisibility>()},
    {vsid_position, CssKeywordList<TVellumCssPosition>()},
    {vsid_float, CssKeywordList<TVellumElementFloat>()},
    {vsid_clear, CssKeywordList<TVellumElementClear>()},
    {vsid_overflow, CssKeywordList<TVellumCssOverflow>()},
    {vsid_appearance, CssKeywordList<TVellumCssAppearance>()},
    {vsid_box_sizing, CssKeywordList<TVellumCssBoxSizing>()},
    {vsid_text_align, CssKeywordList<TVellumCssTextAlign>()},
    {vsid_vertical_align, CssKeywordList<TVellumCssVerticalAlign>()},
    {vsid_text_transform, CssKeywordList<TVellumCssTextTransform>()},
    {vsid_white_space, CssKeywordList<TVellumCssWhiteSpace>()},
    {vsid_font_style, CssKeywordList<TVellumCssFontStyle>()},
    {vsid_font_variant, CssKeywordList<TVellumCssFontVariant>()},
    {vsid_font_weight, CssKeywordList<TVellumCssFontWeight>()},
    {vsid_list_style_type, CssKeywordList<TVellumCssListStyleType>()},
    {vsid_list_style_position, CssKeywordList<TVellumCssListStylePosition>()},
    {vsid_border_top_style, CssKeywordList<TVellumCssBorderStyle>()},
    {vsid_border_right_style, CssKeywordList<TVellumCssBorderStyle>()},
    {vsid_border_bottom_style, CssKeywordList<TVellumCssBorderStyle>()},
    {vsid_border_left_style, CssKeywordList<TVellumCssBorderStyle>()},
    {vsid_border_collapse, CssKeywordList<TVellumCssBorderCollapse>()},
    {vsid_background_attachment, CssKeywordList<TVellumCssBackgroundAttachment>()},
    {vsid_background_repeat, CssKeywordList<TVellumCssBackgroundRepeat>()},
    {vsid_background_clip, CssKeywordList<TVellumCssBoxEdge>()},
    {vsid_background_origin, CssKeywordList<TVellumCssBoxEdge>()},
    {vsid_flex_direction, CssKeywordList<TVellumCssFlexDirection>()},
    {vsid_flex_wrap, CssKeywordList<TVellumCssFlexWrap>()},
    {vsid_justify_content, CssKeywordList<TVellumCssJustifyContent>()},
    {vsid_align_content, CssKeywordList<TVellumCssAlignContent>()},
    {vsid_align_items, CssKeywordList<TVellumCssAlignment>()},
    {vsid_align_self, CssKeywordList<TVellumCssAlignment>()},
    {vsid_justify_items, CssKeywordList<TVellumCssAlignment>()},
    {vsid_justify_self, CssKeywordList<TVellumCssAlignment>()},
    {vsid_caption_side, CssKeywordList<TVellumCssCaptionSide>()},
    {vsid_overflow_wrap, CssKeywordList<TVellumCssOverflowWrap>()},
    {vsid_text_decoration_style, CssKeywordList<TVellumCssTextDecorationStyle>()},
    {vsid_text_emphasis_position, CssKeywordList<TVellumCssTextEmphasisPosition>()},
};
// A row added or dropped by accident stops the build. Change this number together with the table;
// KeywordListCount reports the same size.
static_assert(std::size(kKeywordLists) == 38);

// The line height is part of the font shorthand, so "font: inherit" reaches it along with the five
// font properties.
constexpr int32_t kFontLonghands[] = {vsid_font_style, vsid_font_variant, vsid_font_weight,
                                      vsid_font_size,  vsid_line_height,  vsid_font_family};
// Position is stored as separate x and y parts, so the shorthand spreads over nine ids, not eight.
constexpr int32_t kBackgroundLonghands[] = {
    vsid_background_color,  vsid_background_position_x, vsid_background_position_y,
    vsid_background_repeat, vsid_background_attachment, vsid_background_image,
    vsid_background_size,   vsid_background_origin,     vsid_background_clip};
// The base URL of the image has an id of its own next to the image. Listing both keeps them
// together when the shorthand is spread out.
constexpr int32_t kListStyleLonghands[] = {vsid_list_style_image, vsid_list_style_image_baseurl,
                                           vsid_list_style_position, vsid_list_style_type};
// The four-sided lists run top, right, bottom, left, the order in which CSS assigns the values of
// such shorthands. Keep that order when editing them.
constexpr int32_t kMarginLonghands[] = {vsid_margin_top, vsid_margin_right, vsid_margin_bottom,
                                        vsid_margin_left};
constexpr int32_t kPaddingLonghands[] = {vsid_padding_top, vsid_padding_right, vsid_padding_bottom,
                                         vsid_padding_left};
constexpr int32_t kBorderWidthLonghands[] = {vsid_border_top_width, vsid_border_right_width,
                                             vsid_border_bottom_width, vsid_border_left_width};
constexpr int32_t kBorderStyleLonghands[] = {vsid_border_top_style, vsid_border_right_style,
                                             vsid_border_bottom_style, vsid_border_left_style};
constexpr int32_t kBorderColorLonghands[] = {vsid_border_top_color, vsid_border_right_color,
                                             vsid_border_bottom_color, vsid_border_left_color};
// The one-side lists group by side instead: width, style and color of a single edge. Each of these
// ids also occurs in one of the three four-sided border lists and in kBorderLonghands.
constexpr int32_t kBorderTopLonghands[] = {vsid_border_top_width, vsid_border_top_style,
                                           vsid_border_top_color};
constexpr int32_t kBorderRightLonghands[] = {vsid_border_right_width, vsid_border_right_style,
                                             vsid_border_right_color};
constexpr int32_t kBorderBottomLonghands[] = {vsid_border_bottom_width, vsid_border_bottom_style,
                                              vsid_border_bottom_color};
constexpr int32_t kBorderLeftLonghands[] = {vsid_border_left_width, vsid_border_left_style,
                                            vsid_border_left_color};
// Grouped by width, then style, then color, with the sides in the usual order inside each group.
// The right style is therefore at index 4 + 1 = 5.
constexpr int32_t kBorderLonghands[] = {
    vsid_border_top_width,    vsid_border_right_width,  vsid_border_bottom_width,
    vsid_border_left_width,   vsid_border_top_style,    vsid_border_right_style,
    vsid_border_bottom_style, vsid_border_left_style,   vsid_border_top_color,
    vsid_border_right_color,  vsid_border_bottom_color, vsid_border_left_color};
constexpr int32_t kFlexLonghands[] = {vsid_flex_grow, vsid_flex_shrink, vsid_flex_basis};
constexpr int32_t kFlexFlowLonghands[] = {vsid_flex_direction, vsid_flex_wrap};
constexpr int32_t kGapLonghands[] = {vsid_row_gap, vsid_column_gap};
constexpr int32_t kGridColumnLonghands[] = {vsid_grid_column_start, vsid_grid_column_end};
constexpr int32_t kGridRowLonghands[] = {vsid_grid_row_start, vsid_grid_row_end};
constexpr int32_t kTextDecorationLonghands[] = {
    vsid_text_decoration_color, vsid_text_decoration_line, vsid_text_decoration_style,
    vsid_text_decoration_thickness};
// The emphasis position is left out, as in CSS, where this shorthand does not reset it. It has a
// keyword list of its own above and inherits separately.
constexpr int32_t kTextEmphasisLonghands[] = {vsid_text_emphasis_style, vsid_text_emphasis_color};

// The span refers to one of the constant arrays and does not own it. Those arrays live as long as
// the program, so spans returned by the lookups do too.
struct ShorthandRow {
  int32_t id;
  std::span<const int32_t> longhands;
};

// Each row names final longhands and no other shorthand: border lists its twelve ids directly
// instead of border-top and the rest. One lookup is therefore enough and callers need no
// recursion.
constexpr ShorthandRow kShorthands[] = {
    {vsid_font, kFontLonghands},
    {vsid_background, kBackgroundLonghands},
    {vsid_list_style, kListStyleLonghands},
    {vsid_margin, kMarginLonghands},
    {vsid_padding, kPaddingLonghands},
    {vsid_border_width, kBorderWidthLonghands},
    {vsid_border_style, kBorderStyleLonghands},
    {vsid_border_color, kBorderColorLonghands},
    {vsid_border_top, kBorderTopLonghands},
    {vsid_border_right, kBorderRightLonghands},
    {vsid_border_bottom, kBorderBottomLonghands},
    {vsid_border_left, kBorderLeftLonghands},
    {vsid_border, kBorderLonghands},
    {vsid_flex, kFlexLonghands},
    {vsid_flex_flow, kFlexFlowLonghands},
    {vsid_gap, kGapLonghands},
    {vsid_grid_column, kGridColumnLonghands},
    {vsid_grid_row, kGridRowLonghands},
    {vsid_text_decoration, kTextDecorationLonghands},
    {vsid_text_emphasis, kTextEmphasisLonghands},
};
// Guards the number of rows as above, and ShorthandCount returns the same figure. The "inherit"
// table further down is not part of it.
static_assert(std::size(kShorthands) == 20);

// "inherit" on the radius and spacing properties goes to the -x/-y longhands
// that the computed stage reads; on word-wrap to overflow-wrap.
constexpr int32_t kRadiusXLonghands[] = {
    vsid_border_top_left_radius_x, vsid_border_top_right_radius_x,
    vsid_border_bottom_right_radius_x, vsid_border_bottom_left_radius_x};
constexpr int32_t kRadiusYLonghands[] = {
    vsid_border_top_left_radius_y, vsid_border_top_right_radius_y,
    vsid_border_bottom_right_radius_y, vsid_border_bottom_left_radius_y};
// Joins the x and y lists, all four corners of x first. It is written out in full because a span
// needs one contiguous array, so a change to either axis list has to be repeated here.
constexpr int32_t kRadiusLonghands[] = {
    vsid_border_top_left_radius_x,     vsid_border_top_right_radius_x,
    vsid_border_bottom_right_radius_x, vsid_border_bottom_left_radius_x,
    vsid_border_top_left_radius_y,     vsid_border_top_right_radius_y,
    vsid_border_bottom_right_radius_y, vsid_border_bottom_left_radius_y};
constexpr int32_t kTopLeftRadius[] = {vsid_border_top_left_radius_x, vsid_border_top_left_radius_y};
constexpr int32_t kTopRightRadius[] = {vsid_border_top_right_radius_x,
                                       vsid_border_top_right_radius_y};
constexpr int32_t kBottomRightRadius[] = {vsid_border_bottom_right_radius_x,
                                          vsid_border_bottom_right_radius_y};
constexpr int32_t kBottomLeftRadius[] = {vsid_border_bottom_left_radius_x,
                                         vsid_border_bottom_left_radius_y};
// Horizontal and vertical spacing are kept under two internal ids, while the style sheet names
// just one property.
constexpr int32_t kSpacing[] = {vsid__vellum_border_spacing_x, vsid__vellum_border_spacing_y};
constexpr int32_t kOverflowWrap[] = {vsid_overflow_wrap};

// Kept apart from kShorthands on purpose: ShorthandLonghands returns nothing for these ids and
// ShorthandCount does not count them. Moving a row up there would change what both functions
// report.
constexpr ShorthandRow kInheritOnly[] = {
    {vsid_border_radius, kRadiusLonghands},
    {vsid_border_radius_x, kRadiusXLonghands},
    {vsid_border_radius_y, kRadiusYLonghands},
    {vsid_border_top_left_radius, kTopLeftRadius},
    {vsid_border_top_right_radius, kTopRightRadius},
    {vsid_border_bottom_right_radius, kBottomRightRadius},
    {vsid_border_bottom_left_radius, kBottomLeftRadius},
    {vsid_border_spacing, kSpacing},
    {vsid_word_wrap, kOverflowWrap},
};

}  // namespace

// Scans the rows in order, which is cheap for a table this small. An empty view means that the
// property has no keyword list, so callers should test for empty before using the result.
std::string_view KeywordListOf(int32_t id) {
  for (const auto& row : kKeywordLists) {
    if (row.id == id) return row.keywords;
  }
  return {};
}

int KeywordListCount() {
  return static_cast<int>(std::size(kKeywordLists));
}

// An empty span means that the id is not a shorthand, which is how InheritTargets tells the two
// cases apart. A row with no longhands would look the same as a missing one.
std::span<const int32_t> ShorthandLonghands(int32_t id) {
  for (const auto& row : kShorthands) {
    if (row.id == id) return row.longhands;
  }
  return {};
}

int ShorthandCount() {
  return static_cast<int>(std::size(kShorthands));
}

// Finds the ids that "inherit" must be applied to. Margin gives its four sides, border-spacing its
// two internal ids, and a property found in neither table gives just itself. The result is never
// empty, so callers can loop over it without a special case.
std::span<const int32_t> InheritTargets(const int32_t& id) {
  if (auto longhands = ShorthandLonghands(id); !longhands.empty()) return longhands;
  for (const auto& row : kInheritOnly) {
    if (row.id == id) return row.longhands;
  }
  // This span points at the caller's own variable, which is why the id is taken by reference. The
  // variable must stay alive and unchanged while the span is in use; a temporary would be gone
  // after the full expression that makes the call.
  return std::span<const int32_t>(&id, 1);
}

// Sets up the string ids first and the named colors second. The lookups in the tables above
// compare compile-time ids and do not depend on this call.
void InitCssTables() {
  InitStringIds();
  InitNamedColors();
}

}  // namespace orvelle
