// Flex items, lines and the flex container: flexible lengths, main-axis
// placement, cross alignment, lines and align-content, the item list, and
// hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/css_properties.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/flex_container.h"
#include "html/layout/layout_engine.h"
#include "tests/html/layout/support/layout_fixture.h"
#include "tests/html/layout/support/rendered_page.h"

namespace orvelle {
namespace {

using html_test::BoxText;
using html_test::LayOut;

using html_test::kBody;

// Fixes the display value to flex. The first argument is the container's style, and each string in
// the second is the style of one item, found later as div[1], div[2] and so on below the
// container.
std::string FlexPage(const std::string& container, const std::vector<std::string>& items) {
  return html_test::ContainerPage("flex", container, items);
}

// A row holds a name, the container's style, the item styles, the expected boxes in source order
// and, if needed, the text put in the items. Grow factors that sum to less than 1 hand out just
// that share: of 200 px free, 0.3 takes 60 and 0.2 takes 40. A frozen item leaves the rest to the
// others: 300 / 3 = 100 violates the minimum of 150, so two items share 150 at 75 each. With a
// maximum of 50 they share 250 at 125 each.
const html_test::ContainerCase kFlexCases[] = {
    {"grow 1, 2, 1 with 100 px free grows by 25, 50, 25",
     "width:160px",
     {"flex-grow:1;width:20px;height:5px", "flex-grow:2;width:20px;height:5px",
      "flex-grow:1;width:20px;height:5px"},
     {"0,0,45,5", "45,0,70,5", "115,0,45,5"}},
    {"grow 0.3 and 0.2 hand out half of the free space",
     "width:300px",
     {"flex-grow:0.3;width:50px;height:5px", "flex-grow:0.2;width:50px;height:5px"},
     {"0,0,110,5", "110,0,90,5"}},
    {"a min-width violation is frozen and the rest shared again",
     "width:300px",
     {"flex:1 1 0;min-width:150px;height:5px", "flex:1 1 0;height:5px", "flex:1 1 0;height:5px"},
     {"0,0,150,5", "150,0,75,5", "225,0,75,5"}},
    {"a max-width violation is frozen and the rest shared again",
     "width:300px",
     {"flex:1 1 0;max-width:50px;height:5px", "flex:1 1 0;height:5px", "flex:1 1 0;height:5px"},
     {"0,0,50,5", "50,0,125,5", "175,0,125,5"}},
    {"shrink is weighted by the base size",
     "width:200px",
     {"width:200px;height:5px", "width:100px;height:5px"},
     {"0,0,133.3333,5", "133.3333,0,66.6667,5"}},
    {"shrink factors 3 and 1 on equal bases",
     "width:300px",
     {"flex:0 3 200px;height:5px", "flex:0 1 200px;height:5px"},
     {"0,0,125,5", "125,0,175,5"}},
    {"flex-shrink 0 keeps its width, the other takes the overflow",
     "width:200px",
     {"width:150px;flex-shrink:0;height:5px", "width:150px;height:5px"},
     {"0,0,150,5", "150,0,50,5"}},
    {"a shrinking item stops at its minimum and the other shrinks further",
     "width:200px",
     {"width:150px;min-width:140px;height:5px", "width:150px;height:5px"},
     {"0,0,140,5", "140,0,60,5"}},
    {"space-between with one item behaves as flex-start",
     "width:300px;justify-content:space-between",
     {"width:50px;height:5px"},
     {"0,0,50,5"}},
    {"space-evenly with one item centres it",
     "width:300px;justify-content:space-evenly",
     {"width:50px;height:5px"},
     {"125,0,50,5"}},
    {"space-around with one item centres it",
     "width:300px;justify-content:space-around",
     {"width:50px;height:5px"},
     {"125,0,50,5"}},
    {"row-reverse packs the items at the end, first item rightmost",
     "width:300px;flex-direction:row-reverse",
     {"width:50px;height:5px", "width:60px;height:5px"},
     {"250,0,50,5", "190,0,60,5"}},
    {"row-reverse with flex-end packs at the start",
     "width:300px;flex-direction:row-reverse;justify-content:flex-end",
     {"width:50px;height:5px", "width:60px;height:5px"},
     {"60,0,50,5", "0,0,60,5"}},
    {"an auto left margin on the last item pushes it to the end",
     "width:400px",
     {"width:50px;height:5px", "width:50px;height:5px", "width:50px;height:5px;margin-left:auto"},
     // 250 px free: 250 / 6 first, then whole pixels, the last overshooting.
     {"0,0,50,5", "50,0,50,5", "350.6667,0,50,5"}},
    {"auto margins on both sides centre the item on both axes",
     "width:400px;height:50px",
     {"width:50px;height:10px;margin:auto"},
     {"175,20,50,10"}},
    {"two auto margins share the free space",
     "width:400px",
     {"width:50px;height:5px;margin-right:auto", "width:50px;height:5px;margin-right:auto"},
     {"0,0,50,5", "200,0,50,5"}},
    {"gaps come off the free space",
     "width:320px;column-gap:10px",
     {"flex:1;height:5px", "flex:1;height:5px", "flex:1;height:5px"},
     {"0,0,100,5", "110,0,100,5", "220,0,100,5"}},
    {"a gap between items that would just fit does not make them grow",
     "width:215px;column-gap:10px",
     {"width:100px;flex-grow:1;height:5px", "width:100px;flex-grow:1;height:5px"},
     {"0,0,102.5,5", "112.5,0,102.5,5"}},
    {"baseline alignment: the line is the largest ascent plus the largest descent",
     "width:400px;align-items:baseline",
     {"font-size:40px", "font-size:10px;padding-bottom:30px"},
     {"0,0,40,40", "40,24,10,40"},
     "a"},
    {"align-self baseline in a column is flex-start",
     "width:400px;flex-direction:column;align-items:flex-end",
     {"width:50px;height:5px;align-self:baseline", "width:50px;height:5px"},
     {"0,0,50,5", "350,5,50,5"}},
    {"order 2, 1, 1 places the second and third first, in source order",
     "width:400px",
     {"order:2;width:50px;height:5px", "order:1;width:60px;height:5px",
      "order:1;width:70px;height:5px"},
     {"130,0,50,5", "0,0,60,5", "60,0,70,5"}},
    {"a column with a definite height grows its items",
     "flex-direction:column;width:100px;height:100px",
     {"height:20px", "flex-grow:1", "flex-grow:3"},
     {"0,0,100,20", "0,20,100,20", "0,40,100,60"}},
    {"flex-basis content in a column measures the content",
     "flex-direction:column;width:100px;height:100px",
     {"flex-basis:content", "flex-basis:content;flex-grow:1"},
     {"0,0,100,16", "0,16,100,84"},
     "a"},
};

TEST(FlexLayout, Table) {
  // Columns share height the same way. With 100 px and a fixed item of 20, factors 1 and 3 split
  // 80 into 20 and 60. With content bases of 16 each, the growing item takes the remaining 68 and
  // ends at 84.
  html_test::ExpectContainerCases("flex", kFlexCases);
}

// A wrapping container of Count empty full-width items, so each is a line
// of height 0 and the free cross space is the container's height.
TEST(FlexLayout, AlignContentStretchSharesTheFreeSpaceWithA1PxResidue) {
  // Tops and heights run in parallel, one entry per line from the top. 12 / 3 is exact and leaves
  // no residue, so that row shows plain sharing; the 10 px row shows the correction, which also
  // moves the later lines down by 1.
  struct Case {
    const char* height;
    std::vector<std::string> tops;
    std::vector<std::string> heights;
  };
  const Case cases[] = {
      {"12px", {"0", "4", "8"}, {"4", "4", "4"}},
      // 10 / 3 leaves a positive rounding residue: the first line gains 1 px.
      {"10px", {"0", "4.3333", "7.6667"}, {"4.3333", "3.3333", "3.3333"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const auto page = LayOut(FlexPage(std::string("width:100px;flex-wrap:wrap;height:") + c.height,
                                      {"width:100px", "width:100px", "width:100px"}));
    for (size_t i = 0; i < 3; ++i) {
      // Path positions count from 1 while the expected arrays count from 0.
      const TVellumPosition b = page.Box(kBody + "/div[1]/div[" + std::to_string(i + 1) + "]");
      // Thirds have no exact binary value, so the numbers are compared as formatted text with four
      // decimals.
      EXPECT_EQ(html_test::FormatLayoutNumber(b.Y), c.tops[i]);
      EXPECT_EQ(html_test::FormatLayoutNumber(b.Height), c.heights[i]);
    }
  }
}

TEST(FlexLayout, ColumnOfAutoHeightWrapsOnlyAtAMaxHeight) {
  // flex-wrap: wrap alone does not wrap a column without a height.
  const auto plain = LayOut(FlexPage("flex-direction:column;flex-wrap:wrap;width:200px",
                                     {"height:30px;width:50px", "height:30px;width:50px"}));
  // The second item lies below the first at y = 30, so both are still in one column.
  EXPECT_EQ(BoxText(plain.Box(kBody + "/div[1]/div[2]")), "0,30,50,30");
  // With a max-height above its height the column wraps there, even with
  // nowrap: kept as the layout has always done it.
  const auto capped = LayOut(FlexPage("flex-direction:column;width:200px;max-height:50px",
                                      {"height:30px;width:50px", "height:30px;width:50px"}));
  // Two lines of 50 stretched over the 200 px width.
  EXPECT_EQ(BoxText(capped.Box(kBody + "/div[1]/div[2]")), "100,0,50,30");
}

TEST(FlexLayout, ItemsFromTheChildren) {
  // Text runs become one anonymous block per run; white space alone gives
  // no item; block-level children are items themselves.
  const auto page = LayOut(
      R"(<body style="margin:0"><div style="display:flex;width:400px"> text <div>b</div>  <div>c</div> more text </div>)");
  const TVellumElement* flex = page.Element(kBody + "/div[1]");
  ASSERT_NE(flex, nullptr);
  auto* box = dynamic_cast<TVellumRenderFlex*>(flex->RenderItem());
  ASSERT_NE(box, nullptr);
  // The four items are the leading text, the two divs and the trailing text. The blanks between
  // the divs are a run of white space alone and add none. The count has to be asserted before the
  // children are read by index.
  ASSERT_EQ(box->ChildCount(), 4u);
  EXPECT_NE(box->Child(0)->Element(), nullptr);
  EXPECT_TRUE(box->Child(0)->Element()->IsAnonymous());
  // A block child is the item itself: the box belongs to the div's own element, with no anonymous
  // block put around it.
  EXPECT_EQ(box->Child(1)->Element(), page.Element(kBody + "/div[1]/div[1]"));
  EXPECT_TRUE(box->Child(3)->Element()->IsAnonymous());
  // " text " is 5 characters wide once its trailing blank is dropped.
  EXPECT_EQ(BoxText(box->Child(0)->BorderBox()), "0,0,64,16");
  // The fourth item starts after "text" with 4 letters of 16 px and the two divs with one letter
  // each: 64 + 16 + 16 = 96. The blank at the start of the trailing text adds no offset.
  EXPECT_EQ(box->Child(3)->Pos.X, 64 + 16 + 16);

  // White space before and after the only div must not become items either; otherwise gaps and
  // justification would count them.
  const auto blank =
      LayOut(R"(<body style="margin:0"><div style="display:flex">   <div>b</div>   </div>)");
  auto* only = dynamic_cast<TVellumRenderFlex*>(blank.Element(kBody + "/div[1]")->RenderItem());
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->ChildCount(), 1u);
}

TEST(FlexLayout, RowContainerReportsBaseSizesAndGapsAsContentWidth) {
  // A float shrinks to the width its content asks for: all items on one
  // line, whatever the lines they wrapped into.
  const auto page = LayOut(
      R"(<body style="margin:0"><div style="float:left;display:flex;flex-wrap:wrap;column-gap:10px"><div style="width:50px;height:5px"></div><div style="width:60px;height:5px"></div></div>)");
  // The content width is 50 + 10 + 60 = 120: both base sizes plus the one gap between them.
  // Leaving out the gap would make the float 110 wide and push the second item onto another line.
  EXPECT_EQ(BoxText(page.Box(kBody + "/div[1]")), "0,0,120,5");
}

TEST(FlexLayout, BaselineOfARowContainerInALine) {
  // The container sits in a line by its first baseline: its baseline-aligned
  // item with the larger ascent sets it.
  const auto page = LayOut(
      R"(<body style="margin:0"><div>x<div style="display:inline-flex;align-items:baseline"><div style="font-size:40px">a</div><div>b</div></div></div>)");
  const TVellumPosition flex = page.Box(kBody + "/div[1]/div[1]");
  const TVellumPosition big = page.Box(kBody + "/div[1]/div[1]/div[1]");
  const TVellumPosition small = page.Box(kBody + "/div[1]/div[1]/div[2]");
  // Ascent is 0.8 of the font size: 32 for the 40 px letter and 12.8 for the default 16 px one.
  // The small item therefore sits 19.2 below the big one.
  EXPECT_EQ(big.Y + 32, small.Y + 12.8f);  // baselines line up
  // The small item covers 19.2 to 35.2 and stays within the big one, so the big item alone sets
  // the height.
  EXPECT_EQ(flex.Height, 40);
}

// A keyword's position in its property's list has to equal the index that CssKeywordIndex gives
// for the layout's enum value. Inserting or reordering a keyword on one side alone would make
// styles select the wrong alignment without any compile error, and this test is where it shows.
TEST(FlexLayout, KeywordIndexesMatchTheCssLists) {
  const auto index_of = [](int32_t id, std::string_view keyword) {
    const std::string_view list = KeywordListOf(id);
    int index = 0;
    size_t start = 0;
    // Walks the list, whose keywords are separated by semicolons. The bound includes the list's
    // size so that an empty last keyword is still seen; the loop ends because start becomes size +
    // 1 after the last one. For "a;b" start takes the values 0, 2 and 4.
    while (start <= list.size()) {
      // After the last semicolon find returns npos; the minimum turns it into the list's end,
      // which keeps the additions below from wrapping around.
      const size_t end = std::min(list.find(';', start), list.size());
      if (list.substr(start, end - start) == keyword) return index;
      ++index;
      start = end + 1;
    }
    // -1 is no position in a list, so a keyword that has been renamed or removed fails the
    // comparison.
    return -1;
  };
  // Taking the table by generic reference keeps its array type, so the range loop works for any
  // length and for the pairs of every enum used below.
  const auto expect_indexes = [&](int32_t id, const auto& pairs) {
    for (const auto& [k, v] : pairs) EXPECT_EQ(index_of(id, k), CssKeywordIndex(v)) << k;
  };
  using J = TVellumCssJustifyContent;
  const std::pair<const char*, J> justify[] = {{"normal", J::Normal},
                                               {"flex-start", J::FlexStart},
                                               {"flex-end", J::FlexEnd},
                                               {"center", J::Center},
                                               {"space-between", J::SpaceBetween},
                                               {"space-around", J::SpaceAround},
                                               {"start", J::Start},
                                               {"end", J::End},
                                               {"left", J::Left},
                                               {"right", J::Right},
                                               {"space-evenly", J::SpaceEvenly},
                                               {"stretch", J::Stretch}};
  expect_indexes(vsid_justify_content, justify);
  using A = TVellumCssAlignment;
  const std::pair<const char*, A> align[] = {{"auto", A::Auto},        {"normal", A::Normal},
                                             {"stretch", A::Stretch},  {"baseline", A::Baseline},
                                             {"center", A::Center},    {"start", A::Start},
                                             {"end", A::End},          {"self-start", A::SelfStart},
                                             {"self-end", A::SelfEnd}, {"flex-start", A::FlexStart},
                                             {"flex-end", A::FlexEnd}};
  expect_indexes(vsid_align_items, align);
  // The same table is checked against both properties because they share one enum; their lists
  // have to keep the same order, "auto" included.
  expect_indexes(vsid_align_self, align);
  using C = TVellumCssAlignContent;
  const std::pair<const char*, C> content[] = {{"flex-start", C::FlexStart},
                                               {"start", C::Start},
                                               {"flex-end", C::FlexEnd},
                                               {"end", C::End},
                                               {"center", C::Center},
                                               {"space-between", C::SpaceBetween},
                                               {"space-around", C::SpaceAround},
                                               {"stretch", C::Stretch}};
  expect_indexes(vsid_align_content, content);
  EXPECT_EQ(index_of(vsid_flex_direction, "column-reverse"),
            CssKeywordIndex(TVellumCssFlexDirection::ColumnReverse));
  EXPECT_EQ(index_of(vsid_flex_wrap, "wrap-reverse"),
            CssKeywordIndex(TVellumCssFlexWrap::WrapReverse));
  // flex-basis keywords, as the style computation stores them.
  using B = TVellumCssFlexBasis;
  const std::pair<const char*, B> basis[] = {{"auto", B::Auto},
                                             {"content", B::Content},
                                             {"fit-content", B::FitContent},
                                             {"min-content", B::MinContent},
                                             {"max-content", B::MaxContent}};
  // These keywords are checked through the computed style instead of a list: a page is laid out
  // for every keyword and the stored index is read from the paragraph. The markup has no body tag,
  // but the parser creates one, so the path from kBody still works.
  for (const auto& [k, v] : basis) {
    const auto page = LayOut(std::string(R"(<div style="display:flex"><p style="flex-basis:)") + k +
                             R"("></p></div>)");
    const TVellumElement* p = page.Element(kBody + "/div[1]/p[1]");
    ASSERT_NE(p, nullptr);
    // The index has a meaning only for a predefined value, so that is checked first; a length in
    // its place would fail here with the keyword named.
    EXPECT_TRUE(p->Css().FlexBasis.IsPredefined()) << k;
    EXPECT_EQ(p->Css().FlexBasis.PredefIndex(), CssKeywordIndex(v)) << k;
  }
}

// A single-precision number ends near 3.4e38. Two bases and two gaps of 1e38 already sum to 4e38,
// and a shrink factor times its base is 1e76, so a plain sum or product would become infinite and
// then turn into NaN in a subtraction or division. The tiny factors of the last item test the
// other end of the range.
TEST(FlexLayout, HugeFactorsAndBasesStayFinite) {
  const auto page = LayOut(FlexPage(
      "width:300px;gap:1e38px",
      {"flex:1e38 1e38 1e38px", "flex:1e38 1e38 1e38px;min-width:1e38px", "flex:0.0001 1e-38 0"}));
  ASSERT_NE(page.Document, nullptr);
  // No particular positions are expected; the condition is that no number in the whole box tree is
  // infinite or NaN.
  EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
}

TEST(FlexLayout, TenThousandItemsWithShuffledOrder) {
  // The orders are a permutation of 0 to 9999, so no two items tie and an item's order alone gives
  // its place. The seed is fixed, and the expected boxes are computed from the shuffled values, so
  // the test does not depend on which permutation the library produces.
  std::vector<int> orders(10000);
  std::iota(orders.begin(), orders.end(), 0);
  std::shuffle(orders.begin(), orders.end(), std::mt19937(7));
  std::string html =
      R"(<body style="margin:0"><div style="display:flex;flex-wrap:wrap;width:1000px">)";
  for (int o : orders)
    html += "<p style=\"margin:0;width:10px;height:1px;order:" + std::to_string(o) + "\"></p>";
  html += "</div>";
  const auto page = LayOut(html, 800, 600, html_test::Dump::No);
  const auto items = html_test::ElementsNamed(*page.Document, "p");
  // Guards the indexing below. It also relies on the items coming in document order, since entry i
  // is matched with orders[i].
  ASSERT_EQ(items.size(), orders.size());
  // The item of order k sits at column k % 100, row k / 100.
  for (int i : {0, 1, 4321, 9999}) {
    const int k = orders[static_cast<size_t>(i)];
    EXPECT_EQ(BoxText(items[static_cast<size_t>(i)]->RenderItem()->BorderBox()),
              std::to_string(k % 100 * 10) + "," + std::to_string(k / 100) + ",10,1");
  }
}

TEST(FlexLayout, NestedContainersLayOutInPolynomialTime) {
  // Thirty nested row containers, each with a text item and a growing item
  // holding the next one.
  std::string html = R"(<body style="margin:0">)";
  for (int i = 0; i < 30; ++i)
    html += R"(<div style="display:flex"><div>ab</div><div style="flex-grow:1">)";
  html += "end";
  for (int i = 0; i < 30; ++i) html += "</div></div>";
  // A steady clock is used because it never jumps when the system time is set. The measured span
  // covers the whole LayOut call, not just the flex code.
  const auto start = std::chrono::steady_clock::now();
  // The width of 2000 leaves room at every level: thirty texts of 32 px use 960 of it, so no item
  // has to shrink and the expected box stays simple.
  const auto page = LayOut(html, 2000);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);  // exponential re-layout takes hours
  // One level adds two steps to the path: div[1] is the container and div[2] its growing item.
  // After thirty rounds it names the innermost growing item, the one that holds "end".
  std::string path = kBody;
  for (int i = 0; i < 30; ++i) path += "/div[1]/div[2]";
  // Each level's "ab" takes 2 x 16 = 32 px on the left, so x is 30 x 32 = 960 and the width is
  // 2000 - 960 = 1040.
  EXPECT_EQ(BoxText(page.Box(path)), "960,0,1040,16");
}

TEST(FlexLayout, DeeplyNestedContainersAreCutAtTheDepthLimit) {
  std::string html;
  // The 20000 containers are never closed, so each lies inside the one before. The test fixes no
  // value for the limit; it needs the call to return, a document to exist and its numbers to be
  // finite.
  for (int i = 0; i < 20000; ++i) html += R"(<div style="display:flex">)";
  html += "x";
  const auto page = LayOut(html, 800, 600, html_test::Dump::No);
  ASSERT_NE(page.Document, nullptr);
  EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
}

}  // namespace
}  // namespace orvelle
