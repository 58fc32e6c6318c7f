// The render item's box model: outlines, containing blocks, auto margins and
// the base baseline.
#include <gtest/gtest.h>

#include "html/dom/element.h"
#include "html/layout/render_block.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

using html_test::BoxText;
using html_test::LayOut;

// The path is relative to the body, as the test puts kBody in front of it. The expected text lists
// x, y, width and height.
struct BoxCase {
  const char* name;
  const char* html;
  const char* path;
  const char* box;  // the border box
};

using html_test::kBody;

// Worked values: centring gives (500 - 200) / 2 = 150. With -webkit-right the left edge is 500 -
// 100 = 400 and the 7 px margin does not shift it; -webkit-center gives (500 - 100) / 2 = 200
// despite the 50 px margin. The padding is 10% of the width 400, so 40; taken from the height 300
// it would be 30. A lone auto left margin gets 500 - 100 - 20 = 380.
const BoxCase kBoxCases[] = {
    {"auto margins centre a 200 px block in 500", R"(<body style="margin:0">
      <div style="width:500px"><div style="width:200px;margin:0 auto;height:5px"></div></div>)",
     "/div[1]/div[1]", "150,0,200,5"},
    {"auto margins with less room than the width are 0",
     R"(<body style="margin:0"><div style="width:150px"><div style="width:200px;margin:0 auto;height:5px"></div></div>)",
     "/div[1]/div[1]", "0,0,200,5"},
    {"-webkit-right pushes the block to the right edge",
     R"(<body style="margin:0"><div style="width:500px;text-align:-webkit-right"><div style="width:100px;margin-left:7px;height:5px"></div></div>)",
     "/div[1]/div[1]", "400,0,100,5"},
    {"-webkit-center centres whatever the margins say",
     R"(<body style="margin:0"><div style="width:500px;text-align:-webkit-center"><div style="width:100px;margin-right:50px;height:5px"></div></div>)",
     "/div[1]/div[1]", "200,0,100,5"},
    {"box-sizing border-box keeps the border box at the width",
     R"(<body style="margin:0"><div style="width:100px;padding:0 10px;box-sizing:border-box;height:5px"></div>)",
     "/div[1]", "0,0,100,5"},
    {"percentage padding-top is of the containing block's width",
     R"(<body style="margin:0"><div style="width:400px;height:300px"><div style="padding-top:10%"></div></div>)",
     "/div[1]/div[1]", "0,0,400,40"},
    {"only margin-left auto takes the free space",
     R"(<body style="margin:0"><div style="width:500px"><div style="width:100px;margin-left:auto;margin-right:20px;height:5px"></div></div>)",
     "/div[1]/div[1]", "380,0,100,5"},
};

TEST(BoxModel, Table) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.name);
    const auto page = LayOut(c.html);
    EXPECT_EQ(BoxText(page.Box(std::string(kBody) + c.path)), c.box);
  }
}

TEST(BoxModel, TableInternalBoxesHaveNoMargins) {
  const auto page =
      LayOut(R"(<table><tr style="margin:9px"><td style="margin:10px">x</td></tr></table>)");
  // The markup has no tbody; the parser adds one, so the paths must name it.
  for (const char* path : {"/html[1]/body[1]/table[1]/tbody[1]/tr[1]",
                           "/html[1]/body[1]/table[1]/tbody[1]/tr[1]/td[1]"}) {
    SCOPED_TRACE(path);
    const TVellumElement* e = page.Element(path);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->RenderItem(), nullptr);
    const TVellumMargins& m = e->RenderItem()->Margins;
    // The margins declared above are positive on every side, so no side can cancel another and one
    // sum is enough.
    EXPECT_EQ(m.Left + m.Right + m.Top + m.Bottom, 0);
  }
}

TEST(BoxModel, RenderWidthWithBorderBox) {
  const auto page = LayOut(
      R"(<body style="margin:0"><div style="width:100px;padding:0 10px;box-sizing:border-box"><div id="in" style="height:1px"></div></div>)");
  // The border box stays 100 wide, so the 10 px padding on both sides leaves 80 for the child,
  // which starts at x = 10.
  EXPECT_EQ(BoxText(page.Box("/html[1]/body[1]/div[1]/div[1]")), "10,0,80,1");
}

TEST(BoxModel, FlexBasisLeavesTheWidthToTheFlexContainer) {
  // In a row the item's width is the container's to give; in a column it
  // follows the width property.
  for (const char* direction : {"row", "column"}) {
    // Both rounds use the same item with flex-basis 0 and width 50. Just the direction differs, so
    // the two outcomes below come from the main axis and nothing else.
    SCOPED_TRACE(direction);
    const auto page =
        LayOut(std::string(R"(<body style="margin:0"><div style="display:flex;flex-direction:)") +
               direction +
               R"(;width:400px"><div style="flex-basis:0;width:50px;height:50px">x</div></div>)");
    const TVellumElement* item = page.Element("/html[1]/body[1]/div[1]/div[1]");
    ASSERT_NE(item, nullptr);
    auto* box = dynamic_cast<TVellumRenderBox*>(item->RenderItem());
    ASSERT_NE(box, nullptr);
    // The parent context is made by hand with a definite width of 400, which lets the calculation
    // be called directly after the page's own layout has finished.
    TVellumContainingBlockContext parent;
    parent.Init();
    parent.Width = TVellumTypedValue::Make(400, TVellumValueType::cbAbsolute);
    const TVellumContainingBlockContext cb = box->CalcContainingBlock(parent);
    if (std::string(direction) == "row") {
      // An auto width here means that the 50 px from the style is left out of the item's
      // containing block. In the column branch the same property has to come through as a definite
      // 50.
      EXPECT_EQ(cb.Width.ValueType, TVellumValueType::cbAuto);
    } else {
      EXPECT_EQ(cb.Width.ValueType, TVellumValueType::cbAbsolute);
      EXPECT_EQ(cb.Width.Value, 50);
    }
  }
}

TEST(BoxModel, BaseBaselineIsTheBottomOfTheBorderBox) {
  // The box has no element and is never laid out; its fields are filled in directly. The baseline
  // is top margin 5 + top border 1 + height 20 + bottom border 1 = 27, measured from the top of
  // the margin box. First and last agree, as there are no lines inside.
  TVellumRenderBox box(nullptr);
  box.Pos.Height = 20;
  box.Margins.Top = 5;
  box.Borders.Top = box.Borders.Bottom = 1;
  EXPECT_EQ(box.GetFirstBaseline(), 27);
  EXPECT_EQ(box.GetLastBaseline(), 27);
}

TEST(BoxModel, NewContextHidesOuterFloats) {
  // An inline-block starts its own formatting context: the float beside it
  // does not narrow its lines.
  const auto page = LayOut(
      R"(<body style="margin:0"><div style="width:300px"><div style="float:left;width:100px;height:100px"></div><div style="overflow:hidden"><span>aaaa</span></div></div>)");
  // The new context comes from overflow:hidden on the second div. The whole box is placed beside
  // the float, at x = 100 with 300 - 100 = 200 px left, and the span starts at its left edge. Four
  // letters of 16 px give the 64.
  EXPECT_EQ(BoxText(page.Box("/html[1]/body[1]/div[1]/div[2]")), "100,0,200,16");
  EXPECT_EQ(BoxText(page.Box("/html[1]/body[1]/div[1]/div[2]/span[1]")), "100,0,64,16");
}

}  // namespace
}  // namespace orvelle
