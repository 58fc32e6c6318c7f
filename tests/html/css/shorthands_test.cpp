/*
 * Checks how CSS shorthands are split into longhands, and finishes with a whole style sheet.
 * ParseStyle turns declaration text into a TVellumStyle, and the helpers then look up single
 * longhands by name. Two rules run through the tests: parts left out of a shorthand are stored
 * with their initial values, and a shorthand that is invalid as a whole stores nothing. Keyword
 * results are compared as numbers, so they depend on the order of the keyword lists. Layered
 * backgrounds are stored as parallel lists with one entry for each layer.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "html/css/css_parser.h"
#include "html/css/css_tokenizer.h"
#include "support/css_test_data.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;
using K = TVellumPropertyKind;
using U = TVellumCssUnits;

TVellumStyle ParseStyle(std::string_view css) {
  TVellumStyle s;
  // The base address is a fixed text, which lets tests find it again in the -baseurl longhands.
  s.ParseText(css, "base/");
  return s;
}

// The side goes between prefix and suffix, so "border-" and "-width" give border-top-width, while
// margins pass an empty suffix. The expected values are in the order top, right, bottom, left.
void ExpectBox(const TVellumStyle& s, const char* prefix, const char* suffix,
               const TVellumCssLength (&v)[4]) {
  const char* sides[] = {"top", "right", "bottom", "left"};
  for (int i = 0; i < 4; ++i) {
    const std::string name = std::string(prefix) + sides[i] + suffix;
    EXPECT_TRUE(HasLength(s, name, v[i]));
  }
}

TEST(BoxShorthands, OneToFiveValues) {
  ExpectBox(ParseStyle("margin: 1px"), "margin-", "", {Px(1), Px(1), Px(1), Px(1)});
  ExpectBox(ParseStyle("margin: 1px 2px"), "margin-", "", {Px(1), Px(2), Px(1), Px(2)});
  // A missing value is copied from the opposite side. With three values the left side takes the
  // right one, so 1 2 3 becomes 1 2 3 2; with two, the bottom takes the top as well.
  ExpectBox(ParseStyle("margin: 1px 2px 3px"), "margin-", "", {Px(1), Px(2), Px(3), Px(2)});
  ExpectBox(ParseStyle("margin: 1px 2px 3px 4px"), "margin-", "", {Px(1), Px(2), Px(3), Px(4)});
  // A fifth value drops the declaration as a whole, and the first four are not kept.
  EXPECT_TRUE(ParseStyle("margin: 1px 2px 3px 4px 5px").IsEmpty());
  ExpectBox(ParseStyle("margin: auto"), "margin-", "", {Key(0), Key(0), Key(0), Key(0)});
  // One bad value is enough to refuse them all: padding may not be negative, so the valid 1px is
  // lost too.
  EXPECT_TRUE(ParseStyle("padding: 1px -2px").IsEmpty());
  // Here "thin" is turned into a length of 1px while parsing, and "thick" becomes 5px further
  // down.
  ExpectBox(ParseStyle("border-width: thin 2px"), "border-", "-width",
            {Px(1), Px(2), Px(1), Px(2)});

  const auto styles = ParseStyle("border-style: solid dashed");
  EXPECT_TRUE(HasKeyword(styles, "border-top-style", 4));
  EXPECT_TRUE(HasKeyword(styles, "border-right-style", 3));
  EXPECT_TRUE(HasKeyword(styles, "border-bottom-style", 4));
  EXPECT_TRUE(HasKeyword(styles, "border-left-style", 3));
  const auto colors = ParseStyle("border-color: red #00f");
  // With two colours the left side repeats the second one, by the same rule as for lengths.
  EXPECT_TRUE(HasColor(colors, "border-left-color", 0, 0, 255));
}

TEST(BoxShorthands, Borders) {
  const auto border = ParseStyle("border: 2px solid");
  for (const char* side : {"top", "right", "bottom", "left"}) {
    const std::string b = std::string("border-") + side;
    EXPECT_TRUE(HasLength(border, b + "-width", Px(2)));
    EXPECT_TRUE(HasKeyword(border, b + "-style", 4));
    // The colour was not given, yet it has to be present on every side, because a border shorthand
    // also resets the parts it does not mention.
    EXPECT_TRUE(HasColor(border, b + "-color", 0, 0, 0, 255, true));
  }
  // There is one place for a colour, so the second cannot be stored and the declaration fails.
  EXPECT_TRUE(ParseStyle("border: red blue").IsEmpty());
  const auto left = ParseStyle("border-left: thick");
  EXPECT_TRUE(HasLength(left, "border-left-width", Px(5)));
  // Style 0 is "none", the initial value. Setting a width alone through the shorthand therefore
  // leaves the side without a visible line, and the count of 3 shows that the other sides are
  // untouched.
  EXPECT_TRUE(HasKeyword(left, "border-left-style", 0));
  EXPECT_TRUE(HasColor(left, "border-left-color", 0, 0, 0, 255, true));
  EXPECT_EQ(left.Count(), 3u);
}

TEST(BoxShorthands, Radii) {
  // Values before the slash are horizontal radii and those after it are vertical ones, each spread
  // over the four corners.
  const auto slash = ParseStyle("border-radius: 10px / 20px");
  EXPECT_TRUE(HasLength(slash, "border-top-left-radius-x", Px(10)));
  EXPECT_TRUE(HasLength(slash, "border-bottom-right-radius-y", Px(20)));
  // Without a slash both axes get the same values. The first goes to the top left and bottom right
  // corners, the second to the other two.
  const auto two = ParseStyle("border-radius: 5px 10%");
  EXPECT_TRUE(HasLength(two, "border-top-left-radius-x", Px(5)));
  EXPECT_TRUE(HasLength(two, "border-top-right-radius-y", Pct(10)));
  EXPECT_TRUE(HasLength(two, "border-bottom-right-radius-y", Px(5)));
  EXPECT_TRUE(HasLength(two, "border-bottom-left-radius-x", Pct(10)));
  // A slash must be followed by at least one radius.
  EXPECT_TRUE(ParseStyle("border-radius: 5px / ").IsEmpty());
  // For a single corner the second value is the vertical radius and needs no slash, unlike in the
  // shorthand above.
  const auto corner = ParseStyle("border-top-left-radius: 5px 10%");
  EXPECT_TRUE(HasLength(corner, "border-top-left-radius-x", Px(5)));
  EXPECT_TRUE(HasLength(corner, "border-top-left-radius-y", Pct(10)));
  const auto spacing = ParseStyle("border-spacing: 2px");
  EXPECT_TRUE(HasLength(spacing, "-vellum-border-spacing-x", Px(2)));
  EXPECT_TRUE(HasLength(spacing, "-vellum-border-spacing-y", Px(2)));
  // Spacing takes lengths alone, so a percentage is refused.
  EXPECT_TRUE(ParseStyle("border-spacing: 10%").IsEmpty());
}

TEST(BackgroundShorthands, Layers) {
  // The second layer is nothing but a colour, yet it fills a place in every list: image "none",
  // repeat 0, origin 1 and position 0%. Code that reads layer i from one list can then read index
  // i from the others.
  const auto two = ParseStyle("background: url(a.png) left top / 10px repeat-x, red");
  const auto& images = Prop(two, "background-image").Tokens;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->Kind, kCssUrl);
  EXPECT_EQ(images[1]->Text, "none");
  EXPECT_TRUE(HasColor(two, "background-color", 255, 0, 0));
  EXPECT_EQ(Prop(two, "background-image-baseurl").StringValue, "base/");
  EXPECT_EQ(Prop(two, "background-repeat").IntList, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(Prop(two, "background-origin").IntList, (std::vector<int32_t>{1, 1}));
  const auto& sizes = Prop(two, "background-size").SizeList;
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].Width, Px(10));
  // A single size sets the width, and the height becomes Key(0), the same value that stands for
  // auto in margins.
  EXPECT_EQ(sizes[0].Height, Key(0));
  EXPECT_EQ(Prop(two, "background-position-x").LengthList[1], Pct(0));

  EXPECT_TRUE(ParseStyle("background: red, url(a.png)").IsEmpty());  // a colour only in the last
  // The shorthand also resets what it does not name: the colour becomes fully transparent and the
  // clip goes back to 0, which differs from the initial origin of 1 seen above.
  const auto none = ParseStyle("background: none");
  EXPECT_EQ(Prop(none, "background-image").Tokens[0]->Text, "none");
  EXPECT_TRUE(HasColor(none, "background-color", 0, 0, 0, 0));
  EXPECT_EQ(Prop(none, "background-clip").IntList, (std::vector<int32_t>{0}));
  // Of two box keywords the first sets the origin and the second the clip. That makes content-box
  // 2 the origin and padding-box 1 the clip.
  const auto box = ParseStyle("background: content-box padding-box linear-gradient(red, blue)");
  EXPECT_EQ(Prop(box, "background-origin").IntList, (std::vector<int32_t>{2}));
  EXPECT_EQ(Prop(box, "background-clip").IntList, (std::vector<int32_t>{1}));
  EXPECT_EQ(Prop(box, "background-image").Tokens[0]->Kind, kCssFunctionComponent);
}

TEST(BackgroundShorthands, Longhands) {
  const auto size = ParseStyle("background-size: cover, 10px");
  const auto& sizes = Prop(size, "background-size").SizeList;
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].Width, Key(1));
  // The keyword cover is written to both width and height, so either one tells that the size is
  // not a length.
  EXPECT_EQ(sizes[0].Height, Key(1));
  EXPECT_EQ(sizes[1].Width, Px(10));
  EXPECT_EQ(sizes[1].Height, Key(0));
  // Positions with three values are not accepted.
  EXPECT_TRUE(ParseStyle("background-position: left top 5px").IsEmpty());
  // A lone "right" gives 100% across and 50% down, as the missing axis is centred.
  const auto pos = ParseStyle("background-position: right, 5px 10%");
  EXPECT_EQ(Prop(pos, "background-position-x").LengthList,
            (std::vector<TVellumCssLength>{Pct(100), Px(5)}));
  EXPECT_EQ(Prop(pos, "background-position-y").LengthList,
            (std::vector<TVellumCssLength>{Pct(50), Pct(10)}));
  EXPECT_EQ(Prop(ParseStyle("background-repeat: no-repeat, repeat-y"), "background-repeat").IntList,
            (std::vector<int32_t>{3, 2}));
  // One layer takes one repeat keyword here, so a pair of them is refused, while a comma starts a
  // new layer.
  EXPECT_TRUE(ParseStyle("background-repeat: no-repeat repeat-y").IsEmpty());
  // "none" keeps its own entry, so later images stay lined up with their layers.
  EXPECT_EQ(Prop(ParseStyle("background-image: url(x), none"), "background-image").Tokens.size(),
            2u);
  EXPECT_TRUE(ParseStyle("background-image: url(x) url(y)").IsEmpty());
}

TEST(BackgroundShorthands, TenThousandLayers) {
  // Every round ends with a comma, so the final "red" is a layer of its own and the lists hold
  // 10001 entries. Being last, it is also allowed to carry the colour.
  std::string css = "background: ";
  for (int i = 0; i < 10000; ++i) css += "url(i" + std::to_string(i) + ".png) no-repeat, ";
  css += "red";
  const auto s = ParseStyle(css);
  EXPECT_EQ(Prop(s, "background-image").Tokens.size(), 10001u);
  EXPECT_EQ(Prop(s, "background-repeat").IntList.size(), 10001u);
  EXPECT_TRUE(HasColor(s, "background-color", 255, 0, 0));
}

TEST(TextShorthands, ListStyle) {
  struct Case {
    const char* css;
    bool stored;
    int type, position;
    const char* image;
  };
  // "none" can mean the type or the image, so it is matched to whatever is still free. In "none
  // square" it goes to the image, as the type is taken by square. In "square url(a.png) none" both
  // are taken and the declaration fails. Two of them fill both places, and a third has nowhere to
  // go.
  const Case cases[] = {
      {"list-style: none", true, 0, 1, ""},
      {"list-style: none square", true, 3, 1, ""},
      {"list-style: square url(a.png) none", false, 0, 0, ""},
      {"list-style: none none", true, 0, 1, ""},
      {"list-style: none none none", false, 0, 0, ""},
      {"list-style: inside", true, 2, 0, ""},
      {"list-style: url(b.png) none", true, 0, 1, "b.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    const auto s = ParseStyle(c.css);
    ASSERT_EQ(!s.IsEmpty(), c.stored);
    // A refused declaration stores nothing, so there are no longhands to compare.
    if (!c.stored) continue;
    EXPECT_TRUE(HasKeyword(s, "list-style-type", c.type));
    EXPECT_TRUE(HasKeyword(s, "list-style-position", c.position));
    EXPECT_EQ(Prop(s, "list-style-image").StringValue, c.image);
    EXPECT_EQ(Prop(s, "list-style-image-baseurl").StringValue, "base/");
  }
}

TEST(TextShorthands, Font) {
  // The number after the slash has no unit and stays a plain factor, not a length. The style was
  // not mentioned and is reset to 0.
  const auto bold = ParseStyle("font: bold 12px/1.5 serif");
  EXPECT_TRUE(HasLength(bold, "font-weight", Key(1)));
  EXPECT_TRUE(HasLength(bold, "font-size", Px(12)));
  EXPECT_TRUE(HasLength(bold, "line-height", Num(1.5f)));
  EXPECT_EQ(Prop(bold, "font-family").StringValue, "serif");
  EXPECT_TRUE(HasKeyword(bold, "font-style", 0));
  // A size without a family is not a complete font value.
  EXPECT_TRUE(ParseStyle("font: 12px").IsEmpty());
  // A system font name stands alone. It is kept as the family, and the size falls back to the
  // keyword with index 3.
  const auto menu = ParseStyle("font: menu");
  EXPECT_EQ(Prop(menu, "font-family").StringValue, "menu");
  EXPECT_TRUE(HasLength(menu, "font-size", Key(3)));
  // A part may be given once, so the second italic makes the value invalid.
  EXPECT_TRUE(ParseStyle("font: italic italic 12px serif").IsEmpty());
  // Every optional part is given here. "larger" is stored as size keyword 8, and the quotes around
  // the family name are gone.
  const auto full = ParseStyle("font: italic small-caps 600 larger/normal 'A B', c");
  EXPECT_TRUE(HasKeyword(full, "font-style", 1));
  EXPECT_TRUE(HasKeyword(full, "font-variant", 1));
  EXPECT_TRUE(HasLength(full, "font-weight", Num(600)));
  EXPECT_TRUE(HasLength(full, "font-size", Key(8)));
  EXPECT_EQ(Prop(full, "font-family").StringValue, "A B,c");
}

TEST(TextShorthands, DecorationAndEmphasis) {
  const auto under = ParseStyle("text-decoration: underline red");
  EXPECT_TRUE(HasColor(under, "text-decoration-color", 255, 0, 0));
  EXPECT_TRUE(HasKeyword(under, "text-decoration-line", 1));
  // The parts may come in any order, as each word is recognised by the list it belongs to.
  const auto wavy = ParseStyle("text-decoration: wavy overline");
  EXPECT_TRUE(HasKeyword(wavy, "text-decoration-style", 4));
  EXPECT_TRUE(HasKeyword(wavy, "text-decoration-line", 2));
  EXPECT_TRUE(
      HasColor(ParseStyle("text-decoration: auto"), "text-decoration-color", 0, 0, 0, 255, true));
  EXPECT_TRUE(
      HasLength(ParseStyle("text-decoration: from-font"), "text-decoration-thickness", Key(1)));
  EXPECT_TRUE(HasKeyword(ParseStyle("text-decoration-line: none"), "text-decoration-line", 0));
  // Lines are bits and not positions in a list: underline is 1, overline 2 and line-through 4, so
  // underline with line-through gives 5.
  EXPECT_TRUE(HasKeyword(ParseStyle("text-decoration-line: underline line-through"),
                         "text-decoration-line", 5));
  const auto emphasis = ParseStyle("text-emphasis-position: over right");
  // The top bit is set beside the value 4, which makes the stored 32-bit number negative. The cast
  // keeps the bits, so the expected value must be written this way and not as a positive number.
  EXPECT_TRUE(HasKeyword(emphasis, "text-emphasis-position", static_cast<int32_t>(0x80000004u)));
  const auto e = ParseStyle("text-emphasis: filled blue 'x' red");
  EXPECT_TRUE(HasColor(e, "text-emphasis-color", 0, 0, 255));  // the first colour wins
  // Words and quoted text are joined with a space into one string, and the quotes are not kept.
  EXPECT_EQ(Prop(e, "text-emphasis-style").StringValue, "filled x");
}

TEST(FlexGridShorthands, Flex) {
  struct Case {
    const char* css;
    bool stored;
    float grow, shrink;
    TVellumCssLength basis;
  };
  // A missing grow or shrink counts as 1 and a missing basis as 0px, so "flex: 2" means 2 1 0px. A
  // bare number in third place is accepted as a basis when it is 0, as lengths may drop the unit
  // there, and so "1 2 3" fails. The basis may also come first, as in "10% 3", where 3 is then the
  // grow factor.
  const Case cases[] = {
      {"flex: 2", true, 2, 1, Px(0)},        {"flex: 1 30px", true, 1, 1, Px(30)},
      {"flex: none", true, 0, 0, Key(0)},    {"flex: auto", true, 1, 1, Key(0)},
      {"flex: initial", true, 0, 1, Key(0)}, {"flex: 1 2 3 4", false, 0, 0, {}},
      {"flex: 1 2 3", false, 0, 0, {}},      {"flex: 1 2 0", true, 1, 2, Px(0)},
      {"flex: 10% 3", true, 3, 1, Pct(10)},  {"flex: content 1 2", true, 1, 2, Key(1)},
      {"flex: 30px", true, 1, 1, Px(30)},    {"flex: -1", false, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    const auto s = ParseStyle(c.css);
    ASSERT_EQ(!s.IsEmpty(), c.stored);
    // Refused rows leave nothing to read, so their numbers in the table are mere fillers.
    if (!c.stored) continue;
    EXPECT_EQ(Prop(s, "flex-grow").NumberValue, c.grow);
    EXPECT_EQ(Prop(s, "flex-shrink").NumberValue, c.shrink);
    EXPECT_TRUE(HasLength(s, "flex-basis", c.basis));
  }
  // Direction and wrap are told apart by their keywords, so the order is free, but each may appear
  // once.
  const auto flow = ParseStyle("flex-flow: wrap column");
  EXPECT_TRUE(HasKeyword(flow, "flex-direction", 2));
  EXPECT_TRUE(HasKeyword(flow, "flex-wrap", 1));
  EXPECT_TRUE(ParseStyle("flex-flow: wrap wrap").IsEmpty());
  // One value serves both gaps. With two, the row gap comes first and the column gap second.
  const auto gap1 = ParseStyle("gap: 10px");
  EXPECT_TRUE(HasLength(gap1, "row-gap", Px(10)));
  EXPECT_TRUE(HasLength(gap1, "column-gap", Px(10)));
  const auto gap2 = ParseStyle("gap: 10px 20px");
  EXPECT_TRUE(HasLength(gap2, "column-gap", Px(20)));
}

TEST(FlexGridShorthands, GridAndAlignment) {
  const auto lines = ParseStyle("grid-column: 2 / span 3; grid-row: 4");
  EXPECT_TRUE(HasLength(lines, "grid-column-start", Num(2)));
  EXPECT_TRUE(HasLength(lines, "grid-column-end", Num(-3)));
  EXPECT_TRUE(HasLength(lines, "grid-row-start", Num(4)));
  EXPECT_TRUE(HasLength(lines, "grid-row-end", Key(0)));
  // Unlike most shorthands here, this one may be stored by half: the start is refused and the end
  // is still kept.
  const auto half = ParseStyle("grid-row: x / 2");
  EXPECT_EQ(KindOf(half, "grid-row-start"), K::pvNone);  // each side on its own
  EXPECT_TRUE(HasLength(half, "grid-row-end", Num(2)));

  // A minmax() is laid out flat as a marker, Key(32766), followed by its two sizes. The three
  // tracks therefore take five entries, and a reader must step over three of them after meeting
  // the marker instead of treating every entry as a track.
  const auto tpl = ParseStyle("grid-template-columns: 100px 1fr minmax(50px, auto)");
  EXPECT_EQ(Prop(tpl, "grid-template-columns").LengthList,
            (std::vector<TVellumCssLength>{Px(100), TVellumCssLength::Make(1, U::cssUnitsFr),
                                           Key(32766), Px(50), Key(0)}));
  EXPECT_TRUE(ParseStyle("grid-template-columns: repeat(2, 1fr)").IsEmpty());
  // Both arguments of minmax() are needed, so an empty first one loses the whole track list.
  EXPECT_TRUE(ParseStyle("grid-template-rows: minmax(,1px)").IsEmpty());
  // With no tracks a single length is stored rather than a list, so readers have to look at the
  // kind first.
  EXPECT_TRUE(HasLength(ParseStyle("grid-template-rows: none"), "grid-template-rows", Key(0)));

  // The keyword index sits in the low bits and the modifiers are added above it: safe is 2048,
  // unsafe 1024, last 512 and first 256. So "safe center" is 2048 + 4 = 2052 and "last baseline"
  // is 512 + 3 = 515.
  EXPECT_TRUE(HasKeyword(ParseStyle("align-items: safe center"), "align-items", 2052));
  EXPECT_TRUE(HasKeyword(ParseStyle("align-self: last baseline"), "align-self", 515));
  // The word "first" may follow the baseline, and it has a bit of its own: 256 + 3 = 259.
  EXPECT_TRUE(HasKeyword(ParseStyle("align-self: baseline first"), "align-self", 259));
  EXPECT_TRUE(HasKeyword(ParseStyle("justify-self: unsafe flex-end"), "justify-self", 1034));
  EXPECT_TRUE(HasKeyword(ParseStyle("justify-self: auto"), "justify-self", 0));
  // The value auto belongs to the -self properties, as the line above shows, and align-items
  // refuses it. The next line shows that safe cannot be joined with stretch.
  EXPECT_TRUE(ParseStyle("align-items: auto").IsEmpty());
  EXPECT_TRUE(ParseStyle("align-items: safe stretch").IsEmpty());
}

// The detail panel's own style sheet: every block stores the longhands the
// page relies on.
TEST(Fixture, DetailPanelStylesheet) {
  // The path starts at the source directory that the build passes in, so the test does not depend
  // on the working directory.
  const std::string css = ReadTextFile(std::filesystem::path(ORVELLE_SOURCE_DIR) /
                                       "tests/html/css/data/detail_panel.css");
  // Stops at once if the file could not be read, as every later check would fail without telling
  // why.
  ASSERT_FALSE(css.empty());
  const TVellumCssRawRuleList rules = ParseRuleList(TokenizeCss(css), CssTopLevel::Yes);
  // The count catches a rule that was lost or split by the parser, and must be updated when a rule
  // is added to the sheet.
  ASSERT_EQ(rules.size(), 25u);
  std::map<std::string, TVellumStyle> blocks;
  for (const auto& rule : rules) {
    // A rule without a block would make the access to its children below invalid.
    ASSERT_TRUE(rule.Block);
    std::string selector = TokensToText(rule.Prelude);
    while (!selector.empty() && selector.back() == ' ') selector.pop_back();
    // Blocks with the same selector are added to the same style, so their declarations build up in
    // source order. No base address is passed, as the checks below read no addresses.
    blocks[selector].AddDeclarations(TVellumCssTokenSpan(rule.Block->Children), {});
  }
  // Lookup goes by the selector text as rendered from its tokens. A missing selector makes at()
  // throw, and the test fails instead of checking an empty style.
  const auto& body = blocks.at("body");
  EXPECT_EQ(Prop(body, "font-family").StringValue, "system-ui,sans-serif");
  EXPECT_TRUE(HasLength(body, "font-size", Px(14)));
  ExpectBox(body, "margin-", "", {Px(0), Px(0), Px(0), Px(0)});
  EXPECT_TRUE(HasColor(body, "background-color", 0x10, 0x10, 0x10));
  EXPECT_TRUE(HasColor(body, "color", 0x20, 0x20, 0x20));

  const auto& header = blocks.at(".header");
  // Two padding values were spread over four sides by the rule tested at the top.
  ExpectBox(header, "padding-", "", {Px(6), Px(8), Px(6), Px(8)});
  // 16 is the position of flex in the display list.
  EXPECT_TRUE(HasKeyword(header, "display", 16));
  EXPECT_TRUE(HasKeyword(header, "align-items", 4));
  EXPECT_TRUE(HasLength(header, "column-gap", Px(6)));
  EXPECT_TRUE(HasLength(header, "border-bottom-width", Px(1)));
  EXPECT_TRUE(HasKeyword(header, "border-bottom-style", 4));
  EXPECT_TRUE(HasColor(header, "border-bottom-color", 0x30, 0x30, 0x30));

  const auto& dot = blocks.at(".dot");
  EXPECT_TRUE(HasLength(dot, "width", Px(10)));
  // One percentage reaches every corner and both axes, so opposite corners are sampled here.
  EXPECT_TRUE(HasLength(dot, "border-top-left-radius-x", Pct(50)));
  EXPECT_TRUE(HasLength(dot, "border-bottom-left-radius-y", Pct(50)));
  EXPECT_TRUE(HasKeyword(dot, "display", 3));
  EXPECT_TRUE(HasKeyword(dot, "vertical-align", 5));

  const auto& grade = blocks.at(".grade");
  EXPECT_TRUE(HasColor(grade, "color", 255, 255, 255));
  EXPECT_TRUE(HasLength(grade, "font-weight", Key(1)));
  ExpectBox(grade, "padding-", "", {Px(2), Px(8), Px(2), Px(8)});

  // Key(0) is auto, the same value that "margin: auto" gives.
  EXPECT_TRUE(HasLength(blocks.at(".explanation"), "margin-left", Key(0)));
  EXPECT_EQ(Prop(blocks.at(".tab"), "cursor").StringValue, "pointer");
  // States such as .active and :hover are separate entries in the map and hold just their own
  // declarations.
  EXPECT_TRUE(HasLength(blocks.at(".tab.active"), "border-bottom-width", Px(2)));
  EXPECT_TRUE(HasColor(blocks.at(".tab.active"), "color", 0x50, 0x50, 0x50));
  EXPECT_TRUE(HasColor(blocks.at(".tab:hover"), "background-color", 0x60, 0x60, 0x60));
  const auto& fields = blocks.at(".fields");
  EXPECT_TRUE(HasLength(fields, "width", Pct(100)));
  EXPECT_TRUE(HasKeyword(fields, "border-collapse", 0));
  EXPECT_TRUE(HasKeyword(blocks.at(".fields td"), "vertical-align", 3));
  EXPECT_TRUE(HasLength(blocks.at(".fields td.label"), "width", Px(120)));
  ExpectBox(blocks.at(".section-head"), "padding-", "", {Px(10), Px(8), Px(4), Px(8)});
  EXPECT_TRUE(HasColor(blocks.at(".error-text"), "color", 0xEF, 0x44, 0x44));
  EXPECT_TRUE(HasKeyword(blocks.at(".history th"), "text-align", 0));
  EXPECT_TRUE(HasKeyword(blocks.at(".grade-cell"), "white-space", 1));
  EXPECT_TRUE(HasKeyword(blocks.at(".no-host"), "text-align", 2));
  const auto& card = blocks.at(".detail-card");
  EXPECT_TRUE(HasLength(card, "border-top-left-radius-x", Px(6)));
  EXPECT_TRUE(HasColor(card, "background-color", 0x80, 0x80, 0x80));
  ExpectBox(card, "margin-", "", {Px(4), Px(8), Px(4), Px(28)});
  EXPECT_TRUE(HasKeyword(card, "position", 1));
  // Nothing is cascaded: this entry has 100px while the plain .fields td.label keeps its 120px,
  // since each selector is stored by itself.
  EXPECT_TRUE(HasLength(blocks.at(".detail-card .fields td.label"), "width", Px(100)));
}

}  // namespace
}  // namespace orvelle
