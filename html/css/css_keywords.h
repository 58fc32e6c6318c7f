/*
 * Generates, from one list per property, an enumeration, its keyword text and a table of its
 * enumerator names, and checks them against each other while compiling. The list macros come
 * first, then the spelling check and the accessors, and last the generator macro with one use per
 * enumeration. Each use specialises TVellumCssKeywords, from which CssKeywordList and
 * CssKeywordCount read. The order of a list is data: a keyword inserted in the middle renumbers
 * those after it, and no check here notices that. The generator macros are undefined at the end,
 * while the list macros stay visible to including files.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace orvelle {

// The keyword lists of the properties (and of the radial gradient's shape
// and size), each written once as an X-macro of (enumerator, keyword) pairs
// in the list's order. Each list gives an enumeration over uint8_t whose
// values are the keywords' positions (the numbers the declared and computed
// styles store) and the ";"-separated text that parsing searches
// (CssKeywordList<T>()); both come from the same entries, and a
// static_assert checks that every enumerator spells its keyword (Camel case
// for the dashes, a lower-case prefix such as "ef" and a leading "-" left
// out), so names and positions cannot drift apart.

// clang-format off
#define VELLUM_CSS_DISPLAY_KEYWORDS(X) \
  X(None, "none") X(Block, "block") X(Inline, "inline") X(InlineBlock, "inline-block") \
  X(InlineTable, "inline-table") X(ListItem, "list-item") X(Table, "table") \
  X(TableCaption, "table-caption") X(TableCell, "table-cell") X(TableColumn, "table-column") \
  X(TableColumnGroup, "table-column-group") X(TableFooterGroup, "table-footer-group") \
  X(TableHeaderGroup, "table-header-group") X(TableRow, "table-row") \
  X(TableRowGroup, "table-row-group") X(InlineText, "inline-text") X(Flex, "flex") \
  X(InlineFlex, "inline-flex") X(Grid, "grid") X(InlineGrid, "inline-grid") \
  X(FlowRoot, "flow-root")
#define VELLUM_CSS_VISIBILITY_KEYWORDS(X) \
  X(Visible, "visible") X(Hidden, "hidden") X(Collapse, "collapse")
#define VELLUM_CSS_POSITION_KEYWORDS(X) \
  X(Static, "static") X(Relative, "relative") X(Absolute, "absolute") X(Fixed, "fixed")
// The "ef" prefix is skipped by the spelling check, which compares efLeft from its capital L on.
#define VELLUM_CSS_FLOAT_KEYWORDS(X) X(efNone, "none") X(efLeft, "left") X(efRight, "right")
#define VELLUM_CSS_CLEAR_KEYWORDS(X) \
  X(ecNone, "none") X(ecLeft, "left") X(ecRight, "right") X(ecBoth, "both")
// Positions follow the list, so Visible is 0 and Auto is 3; they do not express a ranking.
#define VELLUM_CSS_OVERFLOW_KEYWORDS(X) \
  X(Visible, "visible") X(Hidden, "hidden") X(Scroll, "scroll") X(Auto, "auto") \
  X(NoDisplay, "no-display") X(NoContent, "no-content")
#define VELLUM_CSS_APPEARANCE_KEYWORDS(X) \
  X(None, "none") X(Auto, "auto") X(MenulistButton, "menulist-button") \
  X(Textfield, "textfield") X(Button, "button") X(Checkbox, "checkbox") X(Listbox, "listbox") \
  X(Menulist, "menulist") X(Meter, "meter") X(ProgressBar, "progress-bar") \
  X(PushButton, "push-button") X(Radio, "radio") X(Searchfield, "searchfield") \
  X(SliderHorizontal, "slider-horizontal") X(SquareButton, "square-button") \
  X(Textarea, "textarea")
#define VELLUM_CSS_BOX_SIZING_KEYWORDS(X) X(ContentBox, "content-box") X(BorderBox, "border-box")
// The leading dash of "-webkit-center" has no counterpart in the enumerator; the dash inside it is
// spelled by the capital C of WebkitCenter.
#define VELLUM_CSS_TEXT_ALIGN_KEYWORDS(X) \
  X(Left, "left") X(Right, "right") X(Center, "center") X(Justify, "justify") \
  X(WebkitCenter, "-webkit-center") X(WebkitLeft, "-webkit-left") \
  X(WebkitRight, "-webkit-right")
#define VELLUM_CSS_VERTICAL_ALIGN_KEYWORDS(X) \
  X(Baseline, "baseline") X(Sub, "sub") X(Super, "super") X(Top, "top") \
  X(TextTop, "text-top") X(Middle, "middle") X(Bottom, "bottom") X(TextBottom, "text-bottom")
#define VELLUM_CSS_TEXT_TRANSFORM_KEYWORDS(X) \
  X(None, "none") X(Capitalize, "capitalize") X(Uppercase, "uppercase") \
  X(Lowercase, "lowercase")
// Nowrap has a single capital because its keyword has no dash. NoWrap would spell "no-wrap" and
// stop the compilation.
#define VELLUM_CSS_WHITE_SPACE_KEYWORDS(X) \
  X(Normal, "normal") X(Nowrap, "nowrap") X(Pre, "pre") X(PreLine, "pre-line") \
  X(PreWrap, "pre-wrap")
#define VELLUM_CSS_FONT_STYLE_KEYWORDS(X) X(Normal, "normal") X(Italic, "italic")
#define VELLUM_CSS_FONT_VARIANT_KEYWORDS(X) X(Normal, "normal") X(SmallCaps, "small-caps")
// The values are positions, not numeric weights: Bold is 1, not 700.
#define VELLUM_CSS_FONT_WEIGHT_KEYWORDS(X) \
  X(Normal, "normal") X(Bold, "bold") X(Bolder, "bolder") X(Lighter, "lighter")
// Positions 0 to 6 are the absolute sizes in rising order; 7 and 8, Smaller and Larger, are
// relative to the parent's size.
#define VELLUM_CSS_FONT_SIZE_KEYWORDS(X) \
  X(XxSmall, "xx-small") X(XSmall, "x-small") X(Small, "small") X(Medium, "medium") \
  X(Large, "large") X(XLarge, "x-large") X(XxLarge, "xx-large") X(Smaller, "smaller") \
  X(Larger, "larger")
// LowerAlpha and LowerLatin, like UpperAlpha and UpperLatin, are distinct values although CSS
// numbers them alike, so code that picks a numbering must handle both.
#define VELLUM_CSS_LIST_STYLE_TYPE_KEYWORDS(X) \
  X(None, "none") X(Circle, "circle") X(Disc, "disc") X(Square, "square") \
  X(Armenian, "armenian") X(CjkIdeographic, "cjk-ideographic") X(Decimal, "decimal") \
  X(DecimalLeadingZero, "decimal-leading-zero") X(Georgian, "georgian") X(Hebrew, "hebrew") \
  X(Hiragana, "hiragana") X(HiraganaIroha, "hiragana-iroha") X(Katakana, "katakana") \
  X(KatakanaIroha, "katakana-iroha") X(LowerAlpha, "lower-alpha") \
  X(LowerGreek, "lower-greek") X(LowerLatin, "lower-latin") X(LowerRoman, "lower-roman") \
  X(UpperAlpha, "upper-alpha") X(UpperLatin, "upper-latin") X(UpperRoman, "upper-roman")
#define VELLUM_CSS_LIST_STYLE_POSITION_KEYWORDS(X) X(Inside, "inside") X(Outside, "outside")
// Both None (0) and Hidden (1) draw no line in CSS, so a test against 0 alone does not find every
// invisible border.
#define VELLUM_CSS_BORDER_STYLE_KEYWORDS(X) \
  X(None, "none") X(Hidden, "hidden") X(Dotted, "dotted") X(Dashed, "dashed") \
  X(Solid, "solid") X(Double, "double") X(Groove, "groove") X(Ridge, "ridge") \
  X(Inset, "inset") X(Outset, "outset")
// Collapse is 0, while the CSS initial value is "separate", so a zeroed field does not hold the
// property's default.
#define VELLUM_CSS_BORDER_COLLAPSE_KEYWORDS(X) X(Collapse, "collapse") X(Separate, "separate")
#define VELLUM_CSS_BACKGROUND_ATTACHMENT_KEYWORDS(X) X(Scroll, "scroll") X(Fixed, "fixed")
#define VELLUM_CSS_BACKGROUND_REPEAT_KEYWORDS(X) \
  X(Repeat, "repeat") X(RepeatX, "repeat-x") X(RepeatY, "repeat-y") X(NoRepeat, "no-repeat")
#define VELLUM_CSS_BACKGROUND_SIZE_KEYWORDS(X) \
  X(Auto, "auto") X(Cover, "cover") X(Contain, "contain")
// Clip and origin share this list but not their CSS initial values: border-box (0) for the clip,
// padding-box (1) for the origin.
#define VELLUM_CSS_BOX_EDGE_KEYWORDS(X) \
  X(BorderBox, "border-box") X(PaddingBox, "padding-box") X(ContentBox, "content-box")
#define VELLUM_CSS_FLEX_DIRECTION_KEYWORDS(X) \
  X(Row, "row") X(RowReverse, "row-reverse") X(Column, "column") \
  X(ColumnReverse, "column-reverse")
// flex-basis keywords (the predefined lengths of flex-basis).
#define VELLUM_CSS_FLEX_BASIS_KEYWORDS(X) \
  X(Auto, "auto") X(Content, "content") X(FitContent, "fit-content") \
  X(MinContent, "min-content") X(MaxContent, "max-content")
#define VELLUM_CSS_FLEX_WRAP_KEYWORDS(X) \
  X(Nowrap, "nowrap") X(Wrap, "wrap") X(WrapReverse, "wrap-reverse")
// These positions do not match those of align-content: "center" is 3 here and 4 there, and
// "stretch" is 11 here and 7 there. A stored number must be read with the enumeration of its own
// property.
#define VELLUM_CSS_JUSTIFY_CONTENT_KEYWORDS(X) \
  X(Normal, "normal") X(FlexStart, "flex-start") X(FlexEnd, "flex-end") X(Center, "center") \
  X(SpaceBetween, "space-between") X(SpaceAround, "space-around") X(Start, "start") \
  X(End, "end") X(Left, "left") X(Right, "right") X(SpaceEvenly, "space-evenly") \
  X(Stretch, "stretch")
// This list has no "normal", so position 0 is FlexStart, whereas 0 in the justify-content list is
// Normal.
#define VELLUM_CSS_ALIGN_CONTENT_KEYWORDS(X) \
  X(FlexStart, "flex-start") X(Start, "start") X(FlexEnd, "flex-end") X(End, "end") \
  X(Center, "center") X(SpaceBetween, "space-between") X(SpaceAround, "space-around") \
  X(Stretch, "stretch")
// align-items, align-self, justify-items and justify-self.
#define VELLUM_CSS_ALIGNMENT_KEYWORDS(X) \
  X(Auto, "auto") X(Normal, "normal") X(Stretch, "stretch") X(Baseline, "baseline") \
  X(Center, "center") X(Start, "start") X(End, "end") X(SelfStart, "self-start") \
  X(SelfEnd, "self-end") X(FlexStart, "flex-start") X(FlexEnd, "flex-end")
#define VELLUM_CSS_CAPTION_SIDE_KEYWORDS(X) X(Top, "top") X(Bottom, "bottom")
#define VELLUM_CSS_OVERFLOW_WRAP_KEYWORDS(X) \
  X(Normal, "normal") X(BreakWord, "break-word") X(Anywhere, "anywhere")
// The line styles are numbered apart from the border styles: Solid is 0 here and 4 there.
#define VELLUM_CSS_TEXT_DECORATION_STYLE_KEYWORDS(X) \
  X(Solid, "solid") X(Double, "double") X(Dotted, "dotted") X(Dashed, "dashed") X(Wavy, "wavy")
#define VELLUM_CSS_TEXT_EMPHASIS_POSITION_KEYWORDS(X) \
  X(Over, "over") X(Under, "under") X(Left, "left") X(Right, "right")
// The ending shape of a radial gradient and the keywords of its size.
#define VELLUM_CSS_RADIAL_SHAPE_KEYWORDS(X) X(Circle, "circle") X(Ellipse, "ellipse")
// GradientParser accepts one of these in place of explicit radii; FarthestCorner is the extent a
// gradient has when none is given.
#define VELLUM_CSS_RADIAL_EXTENT_KEYWORDS(X) \
  X(ClosestCorner, "closest-corner") X(ClosestSide, "closest-side") \
  X(FarthestCorner, "farthest-corner") X(FarthestSide, "farthest-side")
// clang-format on

// Whether Name spells Keyword: a lower-case prefix of Name and a leading "-"
// of Keyword left out, each capital after the first stands for "-" and the
// letter in lower case.
constexpr bool CssEnumeratorSpellsKeyword(std::string_view name, std::string_view keyword) {
  // Written out because the check runs in constant expressions, where the standard library's
  // isupper cannot be used.
  const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  size_t n = 0;
  while (n < name.size() && !is_upper(name[n])) ++n;
  // A name without capitals has no prefix to skip and is compared from its first letter.
  if (n == name.size()) n = 0;
  size_t k = !keyword.empty() && keyword[0] == '-' ? 1 : 0;
  for (size_t i = n; i < name.size(); ++i) {
    char c = name[i];
    if (is_upper(c)) {
      // The first capital only starts the name; each later one must first find a dash. For
      // InlineBlock and "inline-block", the B consumes "-" here and is then compared as "b" below.
      // The length test comes before the read, so a keyword that is too short fails instead of
      // being read past its end.
      if (i > n && (k >= keyword.size() || keyword[k++] != '-')) return false;
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (k >= keyword.size() || keyword[k++] != c) return false;
  }
  // The keyword must be used up as well, otherwise Inline would pass for "inline-block".
  return k == keyword.size();
}

// The keyword list of each enumeration below (specialised with it).
template <typename T>
struct TVellumCssKeywords;

// The ";"-separated keyword list of the enumeration T.
template <typename T>
constexpr std::string_view CssKeywordList() {
  // The array ends with a ";" and the terminating zero, and both are cut off. "circle;ellipse;"
  // takes 16 bytes, which leaves a view of 14 characters without an empty last entry.
  return std::string_view(TVellumCssKeywords<T>::kText, sizeof(TVellumCssKeywords<T>::kText) - 2);
}

// The number of keywords of T.
template <typename T>
constexpr size_t CssKeywordCount() {
  // Counted from the name table, which has one entry per pair, so the text need not be searched
  // for separators.
  return std::size(TVellumCssKeywords<T>::kNames);
}

// Pairs the names with the pieces of the text in order and succeeds only if both run out together.
template <typename T>
constexpr bool CssEnumeratorsSpellKeywords() {
  // Walks the text by index: pointer comparisons into the static list are
  // not constant expressions for every compiler.
  const std::string_view text = CssKeywordList<T>();
  size_t begin = 0;
  for (const char* name : TVellumCssKeywords<T>::kNames) {
    // After the last keyword begin is one past the text's size, so a further name fails here
    // before substr could get a start beyond the end.
    if (begin > text.size()) return false;
    size_t end = begin;
    while (end < text.size() && text[end] != ';') ++end;
    if (!CssEnumeratorSpellsKeyword(name, text.substr(begin, end - begin))) return false;
    begin = end + 1;
  }
  // The last piece ends at the text's size and the step over its missing ";" adds one. For
  // "circle;ellipse" begin goes 0, 7, 15, and 15 is 14 + 1. A smaller value would mean keywords
  // without a name.
  return begin == text.size() + 1;
}

// These three are passed to a list as its X, each picking out another part of a pair. The comma or
// ";" that each adds separates the entries; a trailing comma is allowed in an enumeration and in
// an initialiser.
#define VELLUM_CSS_ENUMERATOR(name, keyword) name,
#define VELLUM_CSS_ENUMERATOR_NAME(name, keyword) #name,
// Neighbouring string literals are joined by the compiler, so a whole list becomes one array.
#define VELLUM_CSS_KEYWORD_TEXT(name, keyword) keyword ";"
// LIST is the name of a list macro, expanded three times with a different X. The underlying
// uint8_t limits a list to 256 keywords. The assertion follows the specialisation because it reads
// kText and kNames, and the ";" after it comes from the place of use.
#define VELLUM_CSS_KEYWORD_ENUM(Type, LIST)                                     \
  enum class Type : uint8_t { LIST(VELLUM_CSS_ENUMERATOR) };                    \
  template <>                                                                   \
  struct TVellumCssKeywords<Type> {                                             \
    static constexpr char kText[] = LIST(VELLUM_CSS_KEYWORD_TEXT);              \
    static constexpr const char* kNames[] = {LIST(VELLUM_CSS_ENUMERATOR_NAME)}; \
  };                                                                            \
  static_assert(CssEnumeratorsSpellKeywords<Type>(), #Type " misspells its keywords")

// The uses must stay inside this namespace, where the template they specialise is declared, and
// after the constexpr functions that the assertions call.
VELLUM_CSS_KEYWORD_ENUM(TVellumCssDisplay, VELLUM_CSS_DISPLAY_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssVisibility, VELLUM_CSS_VISIBILITY_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssPosition, VELLUM_CSS_POSITION_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumElementFloat, VELLUM_CSS_FLOAT_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumElementClear, VELLUM_CSS_CLEAR_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssOverflow, VELLUM_CSS_OVERFLOW_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssAppearance, VELLUM_CSS_APPEARANCE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssBoxSizing, VELLUM_CSS_BOX_SIZING_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssTextAlign, VELLUM_CSS_TEXT_ALIGN_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssVerticalAlign, VELLUM_CSS_VERTICAL_ALIGN_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssTextTransform, VELLUM_CSS_TEXT_TRANSFORM_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssWhiteSpace, VELLUM_CSS_WHITE_SPACE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssFontStyle, VELLUM_CSS_FONT_STYLE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssFontVariant, VELLUM_CSS_FONT_VARIANT_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssFontWeight, VELLUM_CSS_FONT_WEIGHT_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssFontSize, VELLUM_CSS_FONT_SIZE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssListStyleType, VELLUM_CSS_LIST_STYLE_TYPE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssListStylePosition, VELLUM_CSS_LIST_STYLE_POSITION_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssBorderStyle, VELLUM_CSS_BORDER_STYLE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssBorderCollapse, VELLUM_CSS_BORDER_COLLAPSE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssBackgroundAttachment, VELLUM_CSS_BACKGROUND_ATTACHMENT_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssBackgroundRepeat, VELLUM_CSS_BACKGROUND_REPEAT_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssBackgroundSize, VELLUM_CSS_BACKGROUND_SIZE_KEYWORDS);
// One enumeration serves the clip and the origin, so the type does not tell which of the two a
// value belongs to.
VELLUM_CSS_KEYWORD_ENUM(TVellumCssBoxEdge, VELLUM_CSS_BOX_EDGE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssFlexDirection, VELLUM_CSS_FLEX_DIRECTION_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssFlexWrap, VELLUM_CSS_FLEX_WRAP_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssFlexBasis, VELLUM_CSS_FLEX_BASIS_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssJustifyContent, VELLUM_CSS_JUSTIFY_CONTENT_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssAlignContent, VELLUM_CSS_ALIGN_CONTENT_KEYWORDS);
// Four properties share this type, so a value such as Auto has to be interpreted by the property
// it came from.
VELLUM_CSS_KEYWORD_ENUM(TVellumCssAlignment, VELLUM_CSS_ALIGNMENT_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssCaptionSide, VELLUM_CSS_CAPTION_SIDE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssOverflowWrap, VELLUM_CSS_OVERFLOW_WRAP_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssTextDecorationStyle, VELLUM_CSS_TEXT_DECORATION_STYLE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssTextEmphasisPosition, VELLUM_CSS_TEXT_EMPHASIS_POSITION_KEYWORDS);
// The radial gradient parser tries these two types by keyword; their lists have no word in common,
// so the order in which it tries them does not matter.
VELLUM_CSS_KEYWORD_ENUM(TVellumCssRadialShape, VELLUM_CSS_RADIAL_SHAPE_KEYWORDS);
VELLUM_CSS_KEYWORD_ENUM(TVellumCssRadialExtent, VELLUM_CSS_RADIAL_EXTENT_KEYWORDS);

#undef VELLUM_CSS_KEYWORD_ENUM
#undef VELLUM_CSS_KEYWORD_TEXT
#undef VELLUM_CSS_ENUMERATOR_NAME
#undef VELLUM_CSS_ENUMERATOR

// The keyword's position, as the declared style stores it.
template <typename T>
constexpr int32_t CssKeywordIndex(T keyword) {
  // The result counts from 0 in the order of CssKeywordList<T>(): NoRepeat gives 3, the number an
  // entry of a background's Repeats list holds for "no-repeat".
  return static_cast<int32_t>(keyword);
}

}  // namespace orvelle
