// Painting order and hit testing through the recording container: the
// sequence of fills, texts, clips and opacity layers one paint asks for, and
// the element or text run found at a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/element.h"
#include "html/layout/render_box.h"
#include "html/layout/scroll_view.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

using Lines = std::vector<std::string>;

// One paint of the whole page: fills as "fill #RRGGBB x,y,w,h" (the border
// box), texts as "text T", and the clip and opacity calls as recorded.
Lines Paint(const html_test::LaidOutPage& page) {
  page.Container->ClearCalls();
  const TVellumPosition clip{0, 0, 10000, 10000};
  page.Document->Draw(nullptr, &clip, 0, 0);
  Lines out;
  for (const auto& c : page.Container->calls) {
    const std::string& a = c.Arguments;
    if (c.Operation == "DrawSolidFill") {
      // "#RRGGBBAA border X,Y,W,H clip ..."
      const size_t border = a.find("border ") + 7;
      out.push_back("fill " + a.substr(0, 7) + " " +
                    a.substr(border, a.find(' ', border) - border));
    } else if (c.Operation == "DrawText") {
      out.push_back("text " + a.substr(0, a.find(' ')));
    } else if (c.Operation == "SetClip" || c.Operation == "DelClip" ||
               c.Operation == "PushOpacity" || c.Operation == "PopOpacity") {
      out.push_back(c.Operation + (a.empty() ? "" : " " + a));
    }
  }
  return out;
}

// Only the lines that start with Prefix.
Lines Only(const Lines& lines, const std::string& prefix) {
  Lines out;
  for (const std::string& l : lines) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

TEST(PaintOrder, LayersAndZIndexes) {
  // Negative z-indexes first, then blocks in flow, then floats, then inline
  // content, then positioned boxes by z-index (equal ones in document order).
  const auto page = html_test::LayOut(
      R"(<body style="margin:0">
         <div style="position:absolute;z-index:2;left:0;top:0;width:5px;height:5px;background:#000022"></div>
         <div style="position:absolute;z-index:-1;left:0;top:0;width:5px;height:5px;background:#0000ff"></div>
         <div style="background:#000001;height:20px"><div style="float:left;width:5px;height:5px;background:#000003"></div>in</div>
         <div style="background:#000002;height:20px"></div>
         <div style="position:absolute;z-index:1;left:0;top:0;width:5px;height:5px;background:#000011"></div>
         <div style="position:absolute;left:0;top:0;width:5px;height:5px;background:#000010"></div>
         <div style="position:absolute;z-index:0;left:0;top:0;width:5px;height:5px;background:#000012"></div>)");
  EXPECT_EQ(Paint(page),
            (Lines{"fill #0000FF 0,0,5,5", "fill #000001 0,0,800,20", "fill #000002 0,20,800,20",
                   "fill #000003 0,0,5,5", "text in", "fill #000010 0,0,5,5",
                   "fill #000012 0,0,5,5", "fill #000011 0,0,5,5", "fill #000022 0,0,5,5"}));
}

TEST(PaintOrder, ZIndexesOfAClippedStackingContext) {
  // Each z-index paints inside its own clip, as each layer does; children in
  // flow are walked for the positioned boxes inside them; hidden boxes paint
  // nothing.
  const auto page = html_test::LayOut(
      R"(<body style="margin:0"><div style="position:relative;overflow:hidden;width:100px;height:100px">
         <div style="position:absolute;z-index:2;left:0;top:0;width:5px;height:5px;background:#000002"></div>
         <div style="position:absolute;z-index:-1;left:0;top:0;width:5px;height:5px;background:#0000f1"></div>
         <div><div style="position:absolute;z-index:1;left:0;top:0;width:5px;height:5px;background:#000011;opacity:0.5"></div></div>
         <div style="position:absolute;z-index:1;left:0;top:0;width:5px;height:5px;background:#000012;visibility:hidden"></div>
         <div style="position:absolute;z-index:1;left:1px;top:0;width:5px;height:5px;background:#000013"></div></div>)");
  const std::string clip = "SetClip 0,0,100,100";
  EXPECT_EQ(Paint(page),
            (Lines{clip, "fill #0000F1 0,0,5,5", "DelClip",            // z -1
                   clip, "DelClip", clip, "DelClip", clip, "DelClip",  // blocks, floats, inline
                   clip, "PushOpacity 0.5", "fill #000011 0,0,5,5", "PopOpacity",
                   "fill #000013 1,0,5,5", "DelClip",  // z 1
                   clip, "fill #000002 0,0,5,5", "DelClip"}));
}

TEST(PaintOrder, ClipAndOpacityPairsWithRoundedClip) {
  // The clip is the content box, its corners the border radius less the
  // border and the padding; every clip and layer is closed in order, also
  // around children that paint nothing.
  const auto page = html_test::LayOut(
      R"(<body style="margin:0"><div style="overflow:hidden;border:2px solid;padding:3px;border-radius:10px;width:50px;height:50px;opacity:0.5">
           <div style="opacity:0.25;background:#000001;height:10px"></div>
           <div style="display:none;opacity:0.3"></div><div style="visibility:hidden;opacity:0.3">x</div>
           <span style="opacity:0.75">t</span></div>)");
  const Lines lines = Paint(page);
  int clips = 0, layers = 0;
  for (const std::string& l : lines) {
    if (l.rfind("SetClip", 0) == 0) ++clips;
    if (l == "DelClip") --clips;
    if (l.rfind("PushOpacity", 0) == 0) ++layers;
    if (l == "PopOpacity") --layers;
    ASSERT_GE(clips, 0) << l;
    ASSERT_GE(layers, 0) << l;
  }
  EXPECT_EQ(clips, 0);
  EXPECT_EQ(layers, 0);
  const Lines set = Only(lines, "SetClip");
  ASSERT_FALSE(set.empty());
  for (const std::string& l : set) EXPECT_EQ(l, "SetClip 5,5,50,50 radii 5,5,5,5");
  // The inner fill inside both layers and the clip.
  const Lines inner = Only(lines, "fill #000001");
  ASSERT_EQ(inner.size(), 1u);
  size_t at = 0;
  while (lines[at] != inner[0]) ++at;
  int open = 0, faded = 0;
  for (size_t i = 0; i < at; ++i) {
    if (lines[i].rfind("SetClip", 0) == 0) ++open;
    if (lines[i] == "DelClip") --open;
    if (lines[i].rfind("PushOpacity", 0) == 0) ++faded;
    if (lines[i] == "PopOpacity") --faded;
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(faded, 2);
}

TEST(PaintOrder, RelativeShiftOnlyWhileItsSubtreePaints) {
  const auto page = html_test::LayOut(
      R"(<body style="margin:0"><div style="position:relative;left:7px;top:5px;background:#000001;height:10px">
         <div style="background:#000002;height:5px"></div></div><div style="background:#000003;height:10px"></div>)");
  const Lines fills = Only(Paint(page), "fill");
  EXPECT_EQ(fills, (Lines{"fill #000003 0,10,800,10", "fill #000001 7,5,800,10",
                          "fill #000002 7,5,800,5"}));
  // Painting does not leave the shift behind.
  EXPECT_EQ(Only(Paint(page), "fill"), fills);
}

TEST(PaintOrder, FixedBoxesAtTheirViewportPlace) {
  auto page = html_test::LayOut(
      R"(<body style="margin:0"><div id="s" style="overflow:auto;height:100px;position:relative;left:30px;top:40px;margin:20px">
           <div style="height:500px"></div>
           <div style="position:fixed;left:3px;top:4px;width:5px;height:6px;background:#000001">
             <div style="position:absolute;left:50px;top:0;width:10px;height:10px"></div></div></div>)");
  auto* scroller =
      dynamic_cast<TVellumRenderBox*>(page.Document->GetElementById("s")->RenderItem());
  ASSERT_NE(scroller, nullptr);
  ASSERT_NE(scroller->ScrollView(), nullptr);
  EXPECT_EQ(Only(Paint(page), "fill"), Lines{"fill #000001 3,4,5,6"});
  scroller->ScrollView()->SetScroll(0, 50);
  EXPECT_EQ(scroller->ScrollView()->GetScrollY(), 50);
  EXPECT_EQ(Only(Paint(page), "fill"), Lines{"fill #000001 3,4,5,6"});
  // One redraw rectangle per fixed box per render, its descendants with
  // visible overflow included.
  for (int i = 0; i < 2; ++i) {
    page.Document->Render(800);
    ASSERT_EQ(page.Document->FixedBoxes().size(), 1u);
    EXPECT_EQ(html_test::BoxText(page.Document->FixedBoxes()[0]), "3,4,60,10");
  }
}

// --- Hit tests -------------------------------------------------------------

std::string NameOf(const TVellumElement* e) {
  if (e == nullptr) return "null";
  const std::string id = e->GetAttr("id", "");
  return id.empty() ? e->GetTagName() : id;
}

// A point and the id (or tag, or "null") of the element hit there.
struct HitCase {
  float x, y;
  const char* hit;
};

void ExpectHits(const html_test::LaidOutPage& page, const std::vector<HitCase>& cases) {
  for (const HitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(NameOf(page.Document->GetElementByPoint(c.x, c.y, c.x, c.y)), c.hit);
  }
}

TEST(HitTest, PointsOverOverlappingBoxes) {
  const auto page = html_test::LayOut(
      R"(<body style="margin:0">
         <div id="back" style="height:40px;margin-bottom:-20px"></div>
         <div id="float" style="float:left;width:30px;height:30px"></div>
         <p id="p" style="margin:0;padding-left:100px">words <span id="s">here</span></p>
         <div id="one" style="position:absolute;z-index:1;left:200px;top:0;width:50px;height:50px"></div>
         <div id="two" style="position:absolute;z-index:2;left:220px;top:20px;width:50px;height:50px"></div>)");
  // The float starts at 20 (the first block's margin is -20) over that
  // block; inline content over the blocks' backgrounds, text runs never
  // (their parent is the hit: "here" spans 196..260 in the 16 px font), a
  // positioned box over the text, z-index 2 over 1; below the page nothing.
  ExpectHits(page, {{10, 10, "back"},
                    {10, 30, "float"},
                    {50, 5, "back"},
                    {110, 25, "p"},
                    {198, 25, "s"},
                    {205, 25, "one"},
                    {230, 30, "two"},
                    {260, 60, "two"},
                    {500, 5, "back"},
                    {500, 30, "p"},
                    {500, 100, "null"}});
}

TEST(HitTest, ScrollOffsetMovesTheHits) {
  auto page = html_test::LayOut(
      R"(<body style="margin:0"><div id="s" style="overflow:auto;width:100px;height:100px">
           <div id="a" style="height:50px"></div><div id="b" style="height:50px"></div>
           <div id="c" style="height:50px"></div></div>)");
  auto* scroller =
      dynamic_cast<TVellumRenderBox*>(page.Document->GetElementById("s")->RenderItem());
  ASSERT_NE(scroller, nullptr);
  ASSERT_NE(scroller->ScrollView(), nullptr);
  const auto at = [&](float y) { return NameOf(page.Document->GetElementByPoint(10, y, 10, y)); };
  EXPECT_EQ(at(10), "a");
  EXPECT_EQ(at(60), "b");
  EXPECT_EQ(at(150), "null");  // below the box: its children are clipped
  scroller->ScrollView()->SetScroll(0, 50);
  EXPECT_EQ(at(10), "b");
  EXPECT_EQ(at(60), "c");
  // Text look-ups follow the offset too.
  EXPECT_EQ(page.Document->RootRenderItem()->GetTextElementAt(10, 10), nullptr);
}

TEST(HitTest, PositionedSubtreesAreHitOutsideTheirOwnBoxes) {
  // Each positioned box is 20 px; what hangs out of it is hit where it lies,
  // unless the box clips it; after a layout at another width the hits move.
  auto page = html_test::LayOut(
      R"(<body style="margin:0"><div style="position:relative;height:0">
           <div id="e" style="position:absolute;z-index:5;left:10%;top:450px;width:20px;height:20px"></div></div>
         <div id="under" style="height:600px"></div>
         <div id="a" style="position:absolute;z-index:1;left:0;top:0;width:20px;height:20px">
           <div id="wide" style="margin-left:300px;width:50px;height:10px"></div></div>
         <div id="b" style="position:absolute;z-index:2;left:100px;top:100px;width:20px;height:20px">
           <div id="far" style="position:absolute;left:400px;top:200px;width:30px;height:30px"></div></div>
         <div id="c" style="position:absolute;z-index:3;left:0;top:400px;width:20px;height:20px">
           <div id="pinned" style="position:fixed;right:0;bottom:0;width:40px;height:40px"></div></div>
         <div id="d" style="position:absolute;z-index:4;left:600px;top:0;width:20px;height:20px;overflow:hidden">
           <div id="cut" style="margin-left:50px;width:50px;height:10px"></div></div>
         <div id="t" style="position:absolute;z-index:6;left:300px;top:450px;width:20px;height:20px">
           <table style="margin-left:100px;border-spacing:0"><tr>
             <td id="cell" style="padding:0;width:30px;height:30px"></td></tr></table></div>
         <div id="f" style="position:absolute;z-index:7;left:0;top:500px;width:20px;height:20px">
           <div id="moved" style="position:relative;left:200px;width:20px;height:20px"></div></div>)");
  ExpectHits(page, {{310, 5, "wide"},
                    {310, 15, "under"},
                    {510, 310, "far"},
                    {660, 5, "under"},
                    {85, 455, "e"},
                    {415, 465, "cell"},
                    {205, 505, "moved"}});
  // A fixed descendant is hit in viewport coordinates, wherever the page is.
  EXPECT_EQ(NameOf(page.Document->GetElementByPoint(770, 1570, 770, 570)), "pinned");
  page.Render(400);
  ExpectHits(page, {{85, 455, "under"}, {45, 455, "e"}, {310, 5, "wide"}, {415, 465, "cell"}});
}

TEST(HitTest, TextRunsAndTheNearestText) {
  const auto page = html_test::LayOut(
      R"(<body style="margin:0;font-size:10px"><p style="margin:0">ab cd</p>
         <p style="margin:0;padding-left:100px">ef</p>
         <div style="overflow:hidden;height:10px"><div style="height:10px"></div>gh</div>)");
  TVellumRenderItem* root = page.Document->RootRenderItem();
  const auto text = [](const TVellumElement* e) {
    return e == nullptr ? std::string("null") : e->GetText();
  };
  // Runs are 10 px per letter: "ab" 0..20, " " 20..30, "cd" 30..50.
  EXPECT_EQ(text(root->GetTextElementAt(5, 5)), "ab");
  EXPECT_EQ(text(root->GetTextElementAt(35, 5)), "cd");
  EXPECT_EQ(text(root->GetTextElementAt(60, 5)), "null");
  EXPECT_EQ(text(root->GetTextElementAt(105, 15)), "ef");
  // Hidden by the clip: neither found at the point nor the nearest.
  EXPECT_EQ(text(root->GetTextElementAt(5, 25)), "null");
  // Nearest: vertical distance first (x 10000), then horizontal.
  EXPECT_EQ(text(root->FindNearestText(60, 5)), "cd");
  EXPECT_EQ(text(root->FindNearestText(60, 12)), "ef");
  EXPECT_EQ(text(root->FindNearestText(300, 14)), "ef");
  EXPECT_EQ(text(root->FindNearestText(25, 50)), "ef");
}

TEST(HitTest, NearestTextTiesKeepTheFirst) {
  // The point lies 5 px from both runs, above one and below the other.
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    const std::string one = R"(<span style="position:absolute;left:0;top:0">ab</span>)";
    const std::string two = R"(<span style="position:absolute;left:0;top:20px">cd</span>)";
    const auto page = html_test::LayOut(
        R"(<body style="margin:0;font-size:10px"><div style="position:relative;height:30px">)" +
        (swapped ? two + one : one + two));
    const TVellumElement* e = page.Document->RootRenderItem()->FindNearestText(5, 15);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetText(), swapped ? "cd" : "ab");
  }
}

// --- Tables ------------------------------------------------------------------

TEST(PaintOrder, TableCaptionsThenEachRowThenItsCells) {
  const auto page = html_test::LayOut(
      R"(<body style="margin:0"><table style="border-spacing:0;background:#000001">
         <caption style="background:#000002">cap</caption>
         <tr style="background:#000003"><td style="background:#000004">a</td><td style="background:#000005">b</td></tr>
         <tr style="background:#000006"><td style="background:#000007">c</td></tr>
         <caption style="background:#000008;caption-side:bottom">end</caption></table>)");
  const Lines lines = Paint(page);
  // The table, its captions, then per row the row's background (painted
  // through its cell rectangles) and its cells.
  EXPECT_EQ(
      Only(lines, "fill"),
      (Lines{"fill #000001 0,16,36,36", "fill #000002 0,0,36,16", "fill #000008 0,52,36,16",
             "fill #000003 0,16,18,18", "fill #000003 18,16,18,18", "fill #000004 0,16,18,18",
             "fill #000005 18,16,18,18", "fill #000006 0,34,18,18", "fill #000007 0,34,18,18"}));
  EXPECT_EQ(Only(lines, "text"), (Lines{"text cap", "text end", "text a", "text b", "text c"}));
  // Hits: the cell under the point, the row between its cells.
  const auto at = [&](float x, float y) {
    return NameOf(page.Document->GetElementByPoint(x, y, x, y));
  };
  EXPECT_EQ(at(2, 20), "td");
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

TEST(HitTest, NestedTablesAnswerOncePerQuery) {
  // A table searches its cells whatever the layer, and its parent asks once
  // per layer: without remembering the answer within a query, 30 nested
  // tables would be searched 4^30 times for a point none of them takes.
  std::string html = R"(<body style="margin:0;font-size:10px">)";
  for (int i = 0; i < 30; ++i)
    html += R"(<table style="border-spacing:1px"><tr><td style="padding:0">)";
  html += R"(<span id="x">x</span>)";
  const auto page = html_test::LayOut(html);
  EXPECT_EQ(NameOf(page.Document->GetElementByPoint(31, 31, 31, 31)), "x");
  // In the spacing around the innermost cell: the innermost table.
  const TVellumElement* corner = page.Document->GetElementByPoint(29.5f, 29.5f, 29.5f, 29.5f);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->GetTagName(), "table");
  EXPECT_EQ(page.Document->GetElementByPoint(500, 500, 500, 500), nullptr);
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

TEST(HitTest, ChildrenOfABoxWithManyAreHitWhereTheirSubtreesReach) {
  // A box of many children keeps where each child's subtree can be hit and
  // enters only the children near the point: content pulled up over earlier
  // children, hanging below the child, floated, shifted or padded out of its
  // line is still hit there. Children are 100 px wide and 10 px high unless
  // said otherwise; later ones lie over earlier ones.
  std::string html = R"(<body style="margin:0;font-size:10px"><div id="list">)";
  for (int i = 0; i < 24; ++i) {
    const std::string id = "c" + std::to_string(i);
    switch (i) {
      case 3:  // 30..41; "up" at 6..11, over c0
        html +=
            R"(<div id="c3" style="padding-top:1px;height:10px;width:100px">)"
            R"(<div id="up" style="margin-top:-25px;height:5px;width:10px;margin-left:200px"></div></div>)";
        break;
      case 6:  // 61..71; "down" reaches 161
        html += R"(<div id="c6" style="height:10px;width:100px">)"
                R"(<div id="down" style="height:100px;width:10px;margin-left:220px"></div></div>)";
        break;
      case 9:  // a float at the right edge from 91 to 151
        html += R"(<div id="fl" style="float:right;width:10px;height:60px"></div>)";
        break;
      case 12:  // 111..121, drawn and hit at 400..410, 71..81
        html +=
            R"(<div id="rel" style="position:relative;left:400px;top:-40px;height:10px;width:10px"></div>)";
        break;
      case 15:  // a line at 141..151 whose span's padding reaches 30 px up
        html +=
            R"(<p id="p" style="margin:0;width:100px"><span id="pad" style="padding-top:30px">pad</span></p>)";
        break;
      default:
        html += "<div id=\"" + id + "\" style=\"height:10px;width:100px\"></div>";
        break;
    }
  }
  const auto page = html_test::LayOut(html);
  ExpectHits(page, {{50, 5, "c0"},
                    {205, 8, "up"},
                    {50, 35, "c3"},
                    {225, 150, "down"},
                    {225, 170, "list"},
                    {795, 140, "fl"},
                    {405, 75, "rel"},
                    {5, 125, "pad"},
                    {50, 125, "c13"},
                    {50, 228, "c23"},
                    {500, 500, "null"}});
}

}  // namespace
}  // namespace orvelle
