/*
 * Checks the tables that describe CSS properties and the way a declaration is turned into a stored
 * value. The first test pins keyword positions and longhand orders, because stored values are bare
 * indexes that other code compares with numbers. The other two parse declarations into a
 * TVellumStyle and read them back by property name. A refused value shows up as pvNone when its
 * property is read.
 */
#include "html/css/property_table.h"

#include <gtest/gtest.h>

#include "html/base/text_helpers.h"
#include "html/css/string_id.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;
using K = TVellumPropertyKind;

// Keyword positions stay as they are (the enumerations of css_keywords.h name them).
TEST(PropertyTable, KeywordOrdersOtherLayersRelyOn) {
  struct Pin {
    const char* property;
    const char* keyword;
    int index;
  };
  // An index is the place of the keyword in the list of its property, so a keyword inserted in the
  // middle would shift those after it and change the meaning of stored values. New keywords belong
  // where no pinned position moves.
  const Pin pins[] = {
      {"display", "none", 0},
      {"display", "inline", 2},
      {"display", "list-item", 5},
      {"display", "table-cell", 8},
      {"display", "table-row-group", 14},
      {"display", "inline-text", 15},
      {"display", "flex", 16},
      {"display", "inline-grid", 19},
      {"display", "flow-root", 20},
      {"position", "fixed", 3},
      {"visibility", "collapse", 2},
      {"float", "right", 2},
      {"clear", "both", 3},
      {"overflow", "auto", 3},
      {"overflow", "no-display", 4},
      {"overflow", "no-content", 5},
      {"box-sizing", "border-box", 1},
      {"text-align", "justify", 3},
      {"text-align", "-webkit-right", 6},
      {"vertical-align", "middle", 5},
      {"vertical-align", "text-bottom", 7},
      {"white-space", "pre-wrap", 4},
      {"text-transform", "lowercase", 3},
      {"border-collapse", "separate", 1},
      {"caption-side", "bottom", 1},
      {"list-style-type", "square", 3},
      {"list-style-type", "decimal", 6},
      {"list-style-type", "upper-roman", 20},
      {"list-style-position", "outside", 1},
      {"flex-direction", "column-reverse", 3},
      {"flex-wrap", "wrap-reverse", 2},
      {"justify-content", "space-evenly", 10},
      {"align-content", "stretch", 7},
      {"align-items", "flex-end", 10},
      {"justify-self", "self-start", 7},
      {"border-left-style", "outset", 9},
      {"border-top-style", "solid", 4},
      {"background-clip", "content-box", 2},
      {"overflow-wrap", "anywhere", 2},
      {"text-decoration-style", "wavy", 4},
      {"text-emphasis-position", "right", 3},
      {"appearance", "textarea", 15},
  };
  for (const auto& p : pins) {
    SCOPED_TRACE(std::string(p.property) + " " + p.keyword);
    // The pinned indexes are zero or above, so a result of -1 cannot pass for a correct position.
    EXPECT_EQ(ValueIndex(p.keyword, KeywordListOf(InternStringId(p.property)), -1, ';'), p.index);
  }
  // These totals make an added or removed table entry fail here, as a reminder to look at the pins
  // as well.
  EXPECT_EQ(KeywordListCount(), 38);
  EXPECT_EQ(ShorthandCount(), 20);
  EXPECT_TRUE(KeywordListOf(vsid_width).empty());
  const auto border = ShorthandLonghands(vsid_border);
  // Four sides with a width, a style and a colour each give 12 longhands. The size must be
  // asserted first, as the next lines index up to 11.
  ASSERT_EQ(border.size(), 12u);
  EXPECT_EQ(border[0], vsid_border_top_width);
  EXPECT_EQ(border[11], vsid_border_left_color);
  EXPECT_EQ(ShorthandLonghands(vsid_font)[4], vsid_line_height);
  EXPECT_TRUE(ShorthandLonghands(vsid_width).empty());
  // Checked at compile time, so a changed numbering of the kinds stops the build instead of
  // failing at run time.
  static_assert(static_cast<int>(K::pvLengthList) == 5 && static_cast<int>(K::pvString) == 8);
}

TEST(PropertyTable, DispatchTable) {
  struct Case {
    const char* css;
    const char* property;
    K kind;
    double value;  // keyword, number or length value
  };
  // Out of range input is treated differently by property. Opacity is clamped, so 1.5 becomes 1
  // and -1 becomes 0, and a huge order ends at 2147483647, but a negative flex-shrink or width is
  // refused. A grid span is stored as a negative number: "span 3" gives -3. Zero is therefore free
  // to be refused both as a line and as a span.
  const Case cases[] = {
      {"display: flow-root", "display", K::pvKeyword, 20},
      {"display: block flex", "display", K::pvNone, 0},
      {"display: FLEX", "display", K::pvKeyword, 16},
      {"word-wrap: break-word", "overflow-wrap", K::pvKeyword, 1},
      {"z-index: 0", "z-index", K::pvLength, 0},
      {"z-index: 2.5", "z-index", K::pvNone, 0},
      {"z-index: -3", "z-index", K::pvLength, -3},
      {"z-index: auto", "z-index", K::pvLength, 0},
      {"opacity: 1.5", "opacity", K::pvNumber, 1},
      {"opacity: -1", "opacity", K::pvNumber, 0},
      {"opacity: 50%", "opacity", K::pvNone, 0},
      {"order: -2", "order", K::pvKeyword, -2},
      {"order: 1.5", "order", K::pvNone, 0},
      {"order: 99999999999", "order", K::pvKeyword, 2147483647.0},
      {"grid-column-start: span 3", "grid-column-start", K::pvLength, -3},
      {"grid-column-start: span 0", "grid-column-start", K::pvNone, 0},
      {"grid-column-start: 0", "grid-column-start", K::pvNone, 0},
      {"grid-row-end: 4", "grid-row-end", K::pvLength, 4},
      {"color: currentcolor", "color", K::pvInherit, 0},
      {"background-position-x: 5px", "background-position-x", K::pvNone, 0},
      {"-vellum-border-spacing-x: 5px", "-vellum-border-spacing-x", K::pvNone, 0},
      {"width: -5px", "width", K::pvNone, 0},
      {"margin-top: -5px", "margin-top", K::pvLength, -5},
      {"line-height: 1.5", "line-height", K::pvLength, 1.5f},
      {"width: 5", "width", K::pvNone, 0},
      {"font-weight: 700", "font-weight", K::pvLength, 700},
      {"font-weight: 1001", "font-weight", K::pvNone, 0},
      {"flex-grow: 2", "flex-grow", K::pvNumber, 2},
      {"flex-shrink: -1", "flex-shrink", K::pvNone, 0},
      {"font-size: larger", "font-size", K::pvLength, 0},
      {"max-width: none", "max-width", K::pvLength, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    TVellumStyle s;
    s.ParseText(c.css, {});
    // The property read can differ from the one written: word-wrap is stored under overflow-wrap.
    const auto& v = Prop(s, c.property);
    // The kind has to match before a value is read, since it decides which of the value fields is
    // meaningful.
    ASSERT_EQ(v.Kind, c.kind);
    if (c.kind == K::pvKeyword) {
      EXPECT_EQ(v.KeywordValue, static_cast<int32_t>(c.value));
    } else if (c.kind == K::pvNumber) {
      EXPECT_EQ(v.NumberValue, c.value);
    } else if (c.kind == K::pvLength) {
      // Exact comparison works because the lengths in the table, such as 1.5, have an exact binary
      // form. Units are not compared, so z-index auto and z-index 0 look the same here.
      EXPECT_EQ(v.LengthValue.Val(), c.value);
    }
  }
}

TEST(PropertyTable, TextValuesAndLists) {
  TVellumStyle s;
  s.ParseText(
      "content: \"\\201C\" counter(item) ' x'; cursor: pointer;"
      "counter-reset: item 2 other; font-family: 'Segoe UI', Arial , sans-serif;"
      "list-style-image: url( a.png )",
      "http://h/");
  EXPECT_EQ(Prop(s, "content").StringValue, "\"\\201C\" counter(item) ' x'");  // source text
  EXPECT_EQ(Prop(s, "cursor").StringValue, "pointer");
  // The list is split at white space and numbers stay text, so the reader has to pair "item" with
  // "2" and notice that "other" has no number.
  EXPECT_EQ(Prop(s, "counter-reset").StringList, (std::vector<std::string>{"item", "2", "other"}));
  // Quotes and the spaces around commas are removed, and the names are joined with plain commas.
  EXPECT_EQ(Prop(s, "font-family").StringValue, "Segoe UI,Arial,sans-serif");
  EXPECT_EQ(Prop(s, "list-style-image").StringValue, "a.png");
  // The address is stored as written, with the base beside it under a second property. Nothing is
  // joined at parse time, so both values must be carried along together.
  EXPECT_EQ(Prop(s, "list-style-image-baseurl").StringValue, "http://h/");
}

}  // namespace
}  // namespace orvelle
