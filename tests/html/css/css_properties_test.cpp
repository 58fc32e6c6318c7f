/*
 * Checks the values that remain after inheritance, unit conversion and display rules have been
 * applied. Each test builds a small tree of nodes with style text, may attach a fake host or fake
 * fonts, calls ComputeTree on the root and then reads the css member of the nodes. The host
 * supplies the viewport, the default font, the point conversion and the image loading. It has to
 * be set before the tree is computed, since the results depend on it.
 */
#include "html/css/css_properties.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/computed_test_util.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;
using U = TVellumCssUnits;

TEST(ComputedProperties, Defaults) {
  StyledNode root;
  StyledNode& child = root.Add();
  root.ComputeTree();
  EXPECT_EQ(root.css.Display, TVellumCssDisplay::Block);  // the root is blockified
  const auto& c = child.css;
  EXPECT_EQ(c.Display, TVellumCssDisplay::Inline);
  EXPECT_EQ(c.ListStyleType, TVellumCssListStyleType::Disc);
  EXPECT_EQ(c.Cursor, "auto");
  EXPECT_EQ(c.Opacity, 1);
  // A border whose style is none has no width, whatever its width property says.
  EXPECT_EQ(c.Borders.Top.Width, Px(0));
  EXPECT_EQ(c.Borders.Top.Style, TVellumCssBorderStyle::None);
  EXPECT_TRUE(TVellumWebColor::Equal(c.Color, TVellumWebColor::Black()));
  EXPECT_EQ(c.Width, Key(0));
  EXPECT_EQ(c.FontSize(), 16);
  EXPECT_EQ(c.FontFamily, "serif");
  EXPECT_EQ(c.FontWeight, Num(400));
  // Without a document the metrics follow the size.
  EXPECT_EQ(c.FontMetrics.Height, 16);
  // The x-height is taken as half the font size: 16 / 2 = 8.
  EXPECT_EQ(c.FontMetrics.XHeight, 8);
  EXPECT_EQ(c.Font, 0u);
  EXPECT_EQ(c.ComputedLineHeight, 16);
  EXPECT_EQ(c.ZIndex(), 0);
  EXPECT_EQ(c.Context, nullptr);
  // An object that was never computed has its own defaults. Its border widths carry no unit,
  // whereas the computed ones above are 0px.
  TVellumCssProperties fresh;
  EXPECT_EQ(fresh.Display, TVellumCssDisplay::Inline);
  EXPECT_EQ(fresh.AlignItems, TVellumCssAlignment::Stretch);
  for (const TVellumCssBorder* side :
       {&fresh.Borders.Left, &fresh.Borders.Top, &fresh.Borders.Right, &fresh.Borders.Bottom}) {
    EXPECT_EQ(side->Width, TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsNone));
  }
}

TEST(ComputedProperties, DisplayFixUp) {
  using D = TVellumCssDisplay;
  using F = TVellumElementFloat;
  struct Case {
    const char* css;
    bool replaced;
    TVellumCssDisplay display;
    TVellumElementFloat floating;
  };
  // An absolute or fixed position clears the float and makes the display block-level, as a float
  // does: inline-table becomes table and table-cell becomes block. An inline-flex stays as it is
  // here, though it changes inside a flex container. With display none the float is dropped, and a
  // replaced inline element becomes inline-block.
  const Case cases[] = {
      {"position: absolute; float: left", false, D::Block, F::efNone},
      {"position: fixed; display: inline-table", false, D::Table, F::efNone},
      {"position: absolute; display: inline-flex", false, D::InlineFlex, F::efNone},
      {"float: right; display: list-item", false, D::ListItem, F::efRight},
      {"float: left; display: table-cell", false, D::Block, F::efLeft},
      {"display: none; float: left", false, D::None, F::efNone},
      {"", true, D::InlineBlock, F::efNone},
      {"display: block", true, D::Block, F::efNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    StyledNode root;
    StyledNode& child = root.Add(c.css);
    child.replaced = c.replaced;
    root.ComputeTree();
    EXPECT_EQ(child.css.Display, c.display);
    EXPECT_EQ(child.css.Float, c.floating);
  }
  // A floated list-item keeps its display in the table above, so the root follows a stricter rule
  // than floats do.
  StyledNode list_root(nullptr, "display: list-item");
  list_root.ComputeTree();
  EXPECT_EQ(list_root.css.Display, TVellumCssDisplay::Block);  // the root blockifies list-item too
}

TEST(ComputedProperties, BordersUnitsAndLineHeight) {
  StyledNode root(nullptr, "font-size: 20px; line-height: 1.5");
  StyledNode& a = root.Add(
      "border-style: solid none solid solid; border-width: 10px 10px 0.3px 2.7px;"
      "width: 2in; height: 12pt; min-width: 1pc; max-width: 2.54cm; margin-left: 10vmin;"
      "padding-top: 2em; border-top-color: currentcolor; color: red; line-height: 150%");
  StyledNode& b = root.Add("top: 3rem; text-indent: 2ex; z-index: -3");
  FakeHost host;  // for the viewport: 800 x 600
  a.SetHost(&host);
  root.ComputeTree();
  const auto& c = a.css;
  EXPECT_EQ(c.Borders.Top.Width, Px(10));
  EXPECT_EQ(c.Borders.Right.Width, Px(0));  // style none
  // A width between 0 and 1 goes up to 1, so that a thin border does not vanish, and larger ones
  // are cut down: 0.3 gives 1, 2.7 gives 2.
  EXPECT_EQ(c.Borders.Bottom.Width, Px(1));
  EXPECT_EQ(c.Borders.Left.Width, Px(2));
  EXPECT_EQ(c.Borders.Top.Color.Red, 255);  // currentcolor is the element's color
  // An inch is 96 pixels, so 2in is 192. A point is 1/72 inch, so 12pt is 12 x 96 / 72 = 16, and a
  // pica is 12 points, also 16.
  EXPECT_EQ(c.Width, Px(192));
  EXPECT_EQ(c.Height, Px(16));
  EXPECT_EQ(c.MinWidth, Px(16));
  EXPECT_FLOAT_EQ(c.MaxWidth.Val(), 96);
  // The smaller side of the viewport counts: 10% of 600.
  EXPECT_FLOAT_EQ(c.Margins.Left.Val(), 60);  // 10vmin of 800 x 600
  // The em is the element's own font size, inherited here from the root: 2 x 20.
  EXPECT_FLOAT_EQ(c.Paddings.Top.Val(), 40);
  EXPECT_EQ(root.css.ComputedLineHeight, 30);
  EXPECT_EQ(root.css.LineHeight, Num(1.5f));  // the factor is kept for the children
  EXPECT_EQ(c.ComputedLineHeight, 30);
  // A percentage is fixed to pixels at once, 150% of 20 = 30, so children would inherit the 30px
  // and not a factor.
  EXPECT_EQ(c.LineHeight, Px(30));
  EXPECT_EQ(b.css.ComputedLineHeight, 30);       // inherits 1.5 x 20
  EXPECT_FLOAT_EQ(b.css.Offsets.Top.Val(), 60);  // rem is the root's 20px
  // One ex is half of the 20px font size, so 2ex is 20.
  EXPECT_FLOAT_EQ(b.css.TextIndent.Val(), 20);
  EXPECT_EQ(b.css.ZIndex(), -3);
  EXPECT_EQ(b.css.Offsets.Left, Key(0));
}

TEST(ComputedProperties, PhysicalUnitsWithoutAHost) {
  const TVellumConversionContext none;
  const TVellumFontMetrics m;
  const auto px = [&](float v, U u) {
    return LengthToPixels(TVellumCssLength::Make(v, u), m, none);
  };
  EXPECT_FLOAT_EQ(px(2, U::cssUnitsIn), 192);
  EXPECT_FLOAT_EQ(px(12, U::cssUnitsPt), 16);
  EXPECT_FLOAT_EQ(px(1, U::cssUnitsPc), 16);
  EXPECT_FLOAT_EQ(px(2.54f, U::cssUnitsCm), 96);
  EXPECT_FLOAT_EQ(px(25.4f, U::cssUnitsMm), 96);
  // There is no base to resolve a percentage against in this call, so its number comes back
  // unchanged; a keyword gives 0.
  EXPECT_FLOAT_EQ(px(50, U::cssUnitsPercentage), 50);
  EXPECT_FLOAT_EQ(LengthToPixels(Key(1), m, none), 0);
}

TEST(ComputedProperties, HostUnitsAndSaturation) {
  FakeHost host;
  StyledNode root(nullptr, "width: 10pt; height: 3e38in; margin-top: 12.5vw");
  root.SetHost(&host);
  root.ComputeTree();
  // 10pt is 13.33 pixels before the cut.
  EXPECT_EQ(root.css.Width, Px(13));          // the host's point conversion truncates
  // 3e38 x 96 is beyond the range of a float, so the product is held at the limit. The negative
  // case at the end is held at the same limit with its sign.
  EXPECT_EQ(root.css.Height.Val(), 3.4e38f);  // saturated, never inf
  // 12.5% of the 800px viewport width, which applies to a top margin too, because vw names the
  // width.
  EXPECT_EQ(root.css.Margins.Top, Px(100));
  // With no family declared the name comes from the host, where a tree without a host falls back
  // to "serif".
  EXPECT_EQ(root.css.FontFamily, "Host Sans");
  TVellumConversionContext ctx;
  TVellumFontMetrics m;
  EXPECT_EQ(LengthToPixels(TVellumCssLength::Make(-3e38f, U::cssUnitsIn), m, ctx), -3.4e38f);
}

TEST(ComputedProperties, FontSizes) {
  struct Case {
    float default_size;
    const char* parent_css;
    const char* css;
    float px;
  };
  // Keyword sizes depend on the host's default size: small is 13 at 16, but 20 x 8 / 9 = 17.8 at
  // 20, so the two do not follow one factor. The relative words divide or multiply the parent's
  // size by 1.2, so 20 becomes 16.7 or 24. An em or a percentage in font-size refers to the
  // parent's font: 2em of 12 is 24, and calc(1em + 2px) on 10 is 12.
  const Case cases[] = {
      {16, "", "font-size: small", 13},
      {16, "", "font-size: xx-large", 32},
      {16, "font-size: 20px", "font-size: smaller", 20 / 1.2f},
      {16, "font-size: 20px", "font-size: larger", 24},
      {20, "", "font-size: small", 20 * 8.0f / 9},
      {20, "", "font-size: medium", 20},
      {16, "font-size: 12px", "font-size: 2em", 24},
      {16, "font-size: 12px", "font-size: 1ex", 12},
      {16, "font-size: 12px", "font-size: 3ch", 0},
      {16, "font-size: 12px", "font-size: 50%", 6},
      {16, "font-size: 10px", "font-size: calc(1em + 2px)", 12},  // deferred calc, parent's em
      {16, "", "font-size: 1e9px", 10000},                        // clamped
      {16, "font-size: 30px", "", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.default_size << " " << c.parent_css << " " << c.css);
    FakeHost host;
    host.default_size = c.default_size;
    StyledNode root(nullptr, c.parent_css);
    root.SetHost(&host);
    StyledNode& child = root.Add(c.css);
    FakeFonts fonts;
    root.ComputeTree(&fonts);
    EXPECT_NEAR(child.css.FontSize(), c.px, 1e-3);
    // The font is requested at the nearest whole size while the computed value keeps its fraction:
    // 20 / 1.2 stays 16.67, but the font has size 17. The child's request has to be the last one
    // recorded for this to hold.
    EXPECT_EQ(fonts.last.Size, std::nearbyint(child.css.FontSize()));
  }
}

TEST(ComputedProperties, WeightsDecorationAndEmphasis) {
  StyledNode root(nullptr,
                  "font-weight: 700; text-decoration: underline blue;"
                  "text-emphasis: red 'x'; text-emphasis-position: over");
  StyledNode& bolder = root.Add("font-weight: bolder");
  StyledNode& lighter = root.Add("font-weight: lighter");
  StyledNode& floated = root.Add("float: left");
  StyledNode& absolute = root.Add("position: absolute");
  StyledNode& inline_block = root.Add("display: inline-block");
  StyledNode& block = root.Add("text-decoration-line: overline; text-emphasis-position: right");
  StyledNode& normal_parent = block.Add("font-weight: bolder");
  root.ComputeTree();
  EXPECT_EQ(root.css.FontWeight, Num(700));
  // The relative weights step from the inherited 700: bolder goes to 900 and lighter to 400.
  EXPECT_EQ(bolder.css.FontWeight, Num(900));
  EXPECT_EQ(lighter.css.FontWeight, Num(400));
  EXPECT_EQ(normal_parent.css.FontWeight, Num(900));  // its parent inherited 700
  EXPECT_EQ(root.css.TextDecorationLine, 1);
  EXPECT_EQ(root.css.TextDecorationColor.Blue, 255);
  // Decoration lines are bits that add up down the tree: the root's underline is 1 and the block's
  // overline is 2, which makes 3.
  EXPECT_EQ(block.css.TextDecorationLine, 3);
  // Floats, absolutely positioned boxes and inline-blocks do not take over the parent's lines, and
  // the float below shows that the colour goes back to the current colour as well.
  EXPECT_EQ(floated.css.TextDecorationLine, 0);
  EXPECT_EQ(absolute.css.TextDecorationLine, 0);
  EXPECT_EQ(inline_block.css.TextDecorationLine, 0);
  EXPECT_TRUE(floated.css.TextDecorationColor.IsCurrentColor);
  EXPECT_EQ(block.css.TextEmphasisStyle, "x");
  EXPECT_EQ(block.css.TextEmphasisColor.Red, 255);
  EXPECT_EQ(static_cast<uint32_t>(block.css.TextEmphasisPosition), 0x80000004u);

  StyledNode alone(nullptr, "font-weight: bolder");
  alone.ComputeTree();
  // Without a parent, bolder starts from the normal weight of 400 and gives 700.
  EXPECT_EQ(alone.css.FontWeight, Num(700));
}

TEST(ComputedProperties, BackgroundFlexAndGrid) {
  FakeHost host;
  StyledNode root(nullptr, "display: flex; font-size: 10px");
  root.SetHost(&host);
  StyledNode& span = root.Add("display: inline; flex: 1 1 5");
  StyledNode& inline_flex = root.Add("display: inline-flex; flex-basis: 2em");
  StyledNode& grid = root.Add(
      "display: grid; grid-template-columns: 2em 10px; background: url(a.png) red;"
      "align-items: safe center");
  StyledNode& item = grid.Add("display: inline-grid; grid-column: 2 / span 3");
  StyledNode& plain = root.Add("background-image: none, foo(1), url(b.png)");
  root.ComputeTree();
  // Children of a flex or grid container become block-level: inline turns into block, inline-flex
  // into flex and inline-grid into grid.
  EXPECT_EQ(span.css.Display, TVellumCssDisplay::Block);
  EXPECT_EQ(span.css.FlexBasis, Key(0));  // a bare number is no basis
  EXPECT_EQ(inline_flex.css.Display, TVellumCssDisplay::Flex);
  EXPECT_EQ(inline_flex.css.FlexBasis, Px(20));
  ASSERT_TRUE(grid.css.GridTemplateColumns);
  // Track sizes are converted like other lengths, with the inherited 10px font: 2em is 20px.
  EXPECT_EQ(*grid.css.GridTemplateColumns, (std::vector<TVellumCssLength>{Px(20), Px(10)}));
  EXPECT_EQ(grid.css.AlignItems, TVellumCssAlignment::Center);  // the low byte only
  EXPECT_EQ(item.css.Display, TVellumCssDisplay::Grid);
  EXPECT_EQ(item.css.GridColumnStart, Num(2));
  EXPECT_EQ(item.css.GridColumnEnd, Num(-3));
  EXPECT_EQ(grid.css.Background->Color.Red, 255);
  ASSERT_EQ(grid.css.Background->Images.size(), 1u);
  EXPECT_EQ(grid.css.Background->Images[0]->Url, "a.png");
  EXPECT_EQ(grid.css.Background->BaseUrl, "base/");
  EXPECT_EQ(plain.css.Background->Images.size(), 2u);  // foo(1) is skipped
  EXPECT_TRUE(plain.css.Background->Images[0]->IsEmpty());
  // The host is asked only for images with a URL, each joined to the base URL, in tree order. The
  // none and foo(1) layers cause no load.
  EXPECT_EQ(host.loaded, (std::vector<std::string>{"base/a.png", "base/b.png"}));
  const auto& bg = *root.css.Background;
  // The root declares no background, yet it has a Background object: no images, one default entry
  // in the lists checked here, and a transparent colour.
  EXPECT_TRUE(bg.Images.empty());
  EXPECT_EQ(bg.PositionsX, (std::vector<TVellumCssLength>{Pct(0)}));
  EXPECT_EQ(bg.Origins, (std::vector<int32_t>{1}));
  EXPECT_EQ(bg.Clips, (std::vector<int32_t>{0}));
  EXPECT_EQ(bg.Color.Alpha, 0);
}

TEST(ComputedProperties, RestyleFollowsTheNewStyle) {
  StyledNode root(nullptr, "display: grid; grid-template-columns: 1px 2px; width: 5px");
  root.ComputeTree();
  ASSERT_TRUE(root.css.GridTemplateColumns);
  // Only the declared style is cleared. The css member still holds the old results, so the second
  // ComputeTree has to overwrite or reset what is no longer declared.
  root.style.Clear();
  root.style.ParseText("display: grid; width: 7px", {});
  root.ComputeTree();
  EXPECT_FALSE(root.css.GridTemplateColumns);  // not declared any more: none
  EXPECT_EQ(root.css.Width, Px(7));
  root.style.Clear();
  root.style.ParseText("display: block", {});
  root.ComputeTree();
  EXPECT_EQ(root.css.Display, TVellumCssDisplay::Block);
  // The 7px from the previous pass must not survive once the width is gone from the style.
  EXPECT_EQ(root.css.Width, Key(0));
}

}  // namespace
}  // namespace orvelle
