// Relayout: a width change runs Render and nothing else. The document asks
// its container for no font and no media features (no style pass), keeps
// every box of its render tree, and laid out at the first width again gives
// the first geometry exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "html/dom/document.h"
#include "html/dom/layout_inputs.h"
#include "html/layout/layout_engine.h"
#include "html/layout/render_box.h"
#include "tests/html/support/detail_page.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

class CountingContainer : public html_test::FixedMetricsContainer {
 public:
  void GetMediaFeatures(TVellumMediaFeatures& features) const override {
    ++media_requests;
    FixedMetricsContainer::GetMediaFeatures(features);
  }
  mutable int media_requests = 0;
};

void Collect(TVellumRenderItem* item, std::vector<TVellumRenderItem*>& boxes, std::string& text) {
  boxes.push_back(item);
  char line[160];
  std::snprintf(line, sizeof(line), "%.4f %.4f %.4f %.4f %.4f %.4f %d\n", item->Pos.X, item->Pos.Y,
                item->Pos.Width, item->Pos.Height, item->Margins.Top, item->Margins.Bottom,
                item->Skip ? 1 : 0);
  text += line;
  std::vector<TVellumPosition> fragments;
  item->GetInlineBoxes(fragments);
  for (const TVellumPosition& f : fragments) {
    std::snprintf(line, sizeof(line), "  %.4f %.4f %.4f %.4f\n", f.X, f.Y, f.Width, f.Height);
    text += line;
  }
  for (size_t i = 0; i < item->ChildCount(); ++i) Collect(item->Child(i), boxes, text);
}

// Lays out a page with #t plain, with Hover in its style, and with Hover as
// #t's :hover rule; the last must give the plain geometry until the pointer
// is over #t, the hovered one while it is, and the plain one after it left.
void ExpectHoverReachesLayout(
    const std::string& hover,
    const std::function<std::string(const std::string& style, const std::string& sheet)>& page,
    const std::function<std::string(TVellumDocument&)>& dump) {
  html_test::FixedMetricsContainer plain_container, hovered_container, container;
  auto plain = TVellumDocument::CreateFromHtml(page("", ""), &plain_container);
  auto hovered = TVellumDocument::CreateFromHtml(page(hover, ""), &hovered_container);
  auto document = TVellumDocument::CreateFromHtml(page("", "#t:hover{" + hover + "}"), &container);
  ASSERT_TRUE(plain && hovered && document);
  const std::string plain_geometry = dump(*plain);
  const std::string hovered_geometry = dump(*hovered);
  ASSERT_NE(plain_geometry, hovered_geometry);

  EXPECT_EQ(dump(*document), plain_geometry);
  EXPECT_EQ(dump(*document), plain_geometry);
  std::vector<TVellumPosition> redraw;
  ASSERT_TRUE(document->OnMouseOver(redraw, 5, 5, 5, 5));
  EXPECT_EQ(dump(*document), hovered_geometry);
  EXPECT_EQ(dump(*document), hovered_geometry);
  ASSERT_TRUE(document->OnMouseLeave(redraw));
  EXPECT_EQ(dump(*document), plain_geometry);
}

TEST(Relayout, WidthChangeRunsRenderOnly) {
  StartLayoutEngine();
  const std::string pages[] = {
      html_test::DetailPageHtml(300),
      R"(<body><div style="float:left;width:30%">f</div><p>text <b>bold</b> and
         <span style="display:inline-block;width:50%">block</span></p>
         <div style="display:flex"><div style="flex:1">a</div><div>b c</div></div>
         <div style="display:grid;grid-template-columns:1fr 2fr"><div>x</div><div>y</div></div>
         <div style="position:relative"><span style="position:absolute;right:0">z</span></div>
         <ul><li>one</li><li>two</li></ul></body>)"};
  for (const std::string& html : pages) {
    ASSERT_FALSE(html.empty());
    CountingContainer container;
    auto document = TVellumDocument::CreateFromHtml(html, &container);
    ASSERT_NE(document, nullptr);
    int rebuilds = 0;
    document->OnRebuilt = [&] { ++rebuilds; };
    document->Render(800);
    std::vector<TVellumRenderItem*> boxes;
    std::string geometry;
    Collect(document->RootRenderItem(), boxes, geometry);
    const int media = container.media_requests;
    const int fonts = container.fonts_created;
    const int text_widths = container.text_width_calls;
    const size_t calls = container.calls.size();

    // Nor does it change a computed value or the box tree: what boxes worked
    // out from them once stays theirs.
    const uint64_t inputs = TVellumLayoutInputs::Epoch();
    for (const float width : {640.0f, 320.0f, 1200.0f, 800.0f}) document->Render(width);
    EXPECT_EQ(TVellumLayoutInputs::Epoch(), inputs);

    std::vector<TVellumRenderItem*> boxes_after;
    std::string geometry_after;
    Collect(document->RootRenderItem(), boxes_after, geometry_after);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(container.media_requests, media);
    EXPECT_EQ(container.fonts_created, fonts);
    EXPECT_EQ(container.text_width_calls, text_widths);
    EXPECT_EQ(container.calls.size(), calls);
    EXPECT_EQ(boxes_after, boxes);
    EXPECT_EQ(geometry_after, geometry);
  }
}

// Boxes keep copies of what they read of the computed values, and subtrees
// without positioned boxes are not walked again: a style change between two
// renders (here :hover, which restyles without rebuilding the boxes) must
// reach the next layout and the positioned lists, in both directions.
TEST(Relayout, StyleChangeBetweenRendersIsLaidOut) {
  StartLayoutEngine();
  const std::string hover =
      "padding:7px 3%;margin-left:11px;width:50%;min-height:40px;border-left:2px solid;"
      "position:relative;top:4px;z-index:2;box-sizing:border-box";
  const auto page = [](const std::string& style, const std::string& sheet) {
    return "<style>" + sheet + "</style><body style=\"margin:0\"><div><div id=t style=\"" + style +
           "\"><div>ab</div><div>cd</div></div></div>" +
           "<div style=\"display:flex\"><div>x</div><div>y</div></div>";
  };
  const auto dump = [](TVellumDocument& document) {
    document.Render(600);
    std::vector<TVellumRenderItem*> boxes;
    std::string geometry;
    Collect(document.RootRenderItem(), boxes, geometry);
    // What the positioned walk found: the painting order depends on it.
    for (const TVellumRenderItem* box : boxes) {
      geometry += std::to_string(box->IsPositioned) + " " + std::to_string(box->Positioned.size()) +
                  " " + std::to_string(box->ZChildren.size()) + "\n";
    }
    return geometry;
  };
  ExpectHoverReachesLayout(hover, page, dump);
  StopLayoutEngine();
}

// Flex items keep copies of their flex properties in their boxes: a change
// of order, factors, basis, sizes, alignment or auto margins between two
// renders must reach the next layout.
TEST(Relayout, FlexItemStyleChangeBetweenRendersIsLaidOut) {
  StartLayoutEngine();
  const std::string hover =
      "order:5;flex-grow:2;flex-shrink:0;flex-basis:120px;align-self:stretch;margin-top:auto;"
      "min-width:30px;max-width:200px";
  const auto page = [](const std::string& style, const std::string& sheet) {
    return "<style>" + sheet +
           "</style><body style=\"margin:0\"><div style=\"display:flex;flex-wrap:wrap;"
           "width:300px;height:80px;align-items:flex-start\"><div id=t style=\"width:40px;"
           "height:30px;" +
           style +
           "\">ab</div><div style=\"width:50px;height:10px;order:2\"></div>"
           "<div style=\"width:60px;height:12px;flex-grow:1;order:1\"></div>"
           "<div style=\"width:150px;height:14px;margin-left:auto\"></div></div>";
  };
  const auto dump = [](TVellumDocument& document) {
    document.Render(600);
    std::vector<TVellumRenderItem*> boxes;
    std::string geometry;
    Collect(document.RootRenderItem(), boxes, geometry);
    return geometry;
  };
  ExpectHoverReachesLayout(hover, page, dump);
  StopLayoutEngine();
}

// A box's style copy holds the flex inputs of a flex or grid item, and of no
// other box, also where an item and a box outside the container have alike
// computed values.
TEST(Relayout, StyleCopyHoldsFlexInputsOfItemsOnly) {
  StartLayoutEngine();
  html_test::FixedMetricsContainer container;
  auto document = TVellumDocument::CreateFromHtml(
      "<style>.x{order:3;flex-grow:2;width:10px;margin-left:auto}</style><body style=\"margin:0\">"
      "<p class=x></p><div style=\"display:flex\"><p class=x></p><p class=x></p></div>"
      "<div style=\"display:grid\"><p class=x></p></div><p class=x></p>",
      &container);
  ASSERT_TRUE(document);
  document->Render(600);
  std::vector<TVellumRenderItem*> boxes;
  std::string geometry;
  Collect(document->RootRenderItem(), boxes, geometry);
  int items = 0, others = 0;
  for (TVellumRenderItem* item : boxes) {
    if (!item->IsLayoutBox || item->Element() == nullptr || item->Element()->GetTagName() != "p") {
      continue;
    }
    const TVellumFlexStyle& flex = static_cast<TVellumRenderBox*>(item)->Style().Flex;
    const TVellumCssDisplay parent_display = item->Parent()->Element()->Css().Display;
    if (parent_display == TVellumCssDisplay::Flex || parent_display == TVellumCssDisplay::Grid) {
      ++items;
      EXPECT_TRUE(flex.Made);
      EXPECT_TRUE(flex.Plain);
      EXPECT_EQ(flex.Order, 3);
      // (flex-grow is computed for flex items only)
      EXPECT_EQ(flex.Grow, parent_display == TVellumCssDisplay::Flex ? 2 : 0);
      EXPECT_EQ(flex.Lengths[TVellumFlexStyle::kWidth], 10);
      EXPECT_TRUE(flex.AutoMargin(TVellumBoxSide::Left));
    } else {
      ++others;
      EXPECT_FALSE(flex.Made);
    }
  }
  EXPECT_EQ(items, 3);
  EXPECT_EQ(others, 2);
  StopLayoutEngine();
}

}  // namespace
}  // namespace orvelle
