// Element painting against the test container's call list: background
// propagation between the root and the body, borders, inline fragments with
// their decorations, and list markers. The boxes are set by hand, so these
// tests need no layout.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/css_properties.h"
#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/html_tag.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::FixedMetricsContainer;

// A box with inline fragments, a first baseline and caption heights of its own.
class TestBox : public TVellumRenderItem {
 public:
  explicit TestBox(TVellumElement* element, TVellumPosition pos = {}) : TVellumRenderItem(element) {
    Pos = pos;
  }
  std::vector<TVellumPosition> Fragments;
  float Baseline = -1;
  float TopCaptions = 0, BottomCaptions = 0;

  float GetFirstBaseline() override {
    return Baseline >= 0 ? Baseline : TVellumRenderItem::GetFirstBaseline();
  }
  void GetInlineBoxes(std::vector<TVellumPosition>& boxes) const override { boxes = Fragments; }
  float GetTopCaptionsHeight() override { return TopCaptions; }
  float GetBottomCaptionsHeight() override { return BottomCaptions; }
};

// An element the painting takes for replaced content (an image).
class ReplacedTag : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool IsReplaced() const override { return true; }
};

class ElementPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCssTables();
    container_.element_factory = [](const std::string& tag, const TVellumAttributeMap*,
                                    TVellumDocument* document) -> TVellumElement* {
      if (tag != "picture-box") return nullptr;
      return document->Register(std::make_unique<ReplacedTag>(document));
    };
  }
  void Load(const std::string& html) {
    document_ = TVellumDocument::CreateFromHtml(html, &container_, {}, {});
    ASSERT_NE(document_, nullptr);
    container_.ClearCalls();
  }
  TVellumHtmlTag* ById(const std::string& id) const {
    for (TVellumElement* e : document_->AllElements()) {
      if (e->GetAttr("id", "") == id) return static_cast<TVellumHtmlTag*>(e);
    }
    ADD_FAILURE() << "no element " << id;
    return nullptr;
  }
  TVellumHtmlTag* Root() const { return static_cast<TVellumHtmlTag*>(document_->Root()); }
  // The drawing calls, one "Operation Arguments" line each.
  std::vector<std::string> Drawn() const {
    std::vector<std::string> out;
    for (const auto& c : container_.calls) {
      if (c.Operation.rfind("Draw", 0) == 0 || c.Operation == "SetClip" ||
          c.Operation == "DelClip") {
        out.push_back(c.Operation + (c.Arguments.empty() ? "" : " " + c.Arguments));
      }
    }
    return out;
  }

  FixedMetricsContainer container_;
  html_test::ScopedFakeRenderFactory factory_;
  std::unique_ptr<TVellumDocument> document_;
};

using Lines = std::vector<std::string>;

TEST_F(ElementPainting, BodyBackgroundIsPaintedByTheRoot) {
  Load("<html><body id=b style='margin:0; background:red'></body></html>");
  const TVellumPosition clip{0, 0, 800, 600};
  TestBox root_box(Root(), {0, 0, 800, 50});
  Root()->Draw(nullptr, &clip, &root_box, 0, 0);
  TestBox body_box(ById("b"), {0, 0, 800, 50});
  ById("b")->Draw(nullptr, &clip, &body_box, 0, 0);
  EXPECT_EQ(Drawn(), Lines{"DrawSolidFill #FF0000FF border 0,0,800,600 clip 0,0,800,600"});
}

TEST_F(ElementPainting, RootAndBodyEachPaintTheirOwn) {
  Load(
      "<html style='background:blue'><body id=b style='margin:0; padding:5px; background:red'>"
      "</body></html>");
  const TVellumPosition clip{0, 0, 800, 600};
  TestBox root_box(Root(), {0, 0, 800, 50});
  Root()->Draw(nullptr, &clip, &root_box, 0, 0);
  TestBox body_box(ById("b"), {5, 5, 790, 40});
  body_box.Padding = TVellumMargins{5, 5, 5, 5};
  ById("b")->Draw(nullptr, &clip, &body_box, 0, 0);
  EXPECT_EQ(Drawn(), (Lines{"DrawSolidFill #0000FFFF border 0,0,800,600 clip 0,0,800,600",
                            "DrawSolidFill #FF0000FF border 0,0,800,50 clip 0,0,800,50"}));
}

TEST_F(ElementPainting, BlockBoxesClipTestSnapAndBorders) {
  Load(
      "<html><body style='margin:0'><div id=d style='background:green; "
      "border:2px solid black; border-radius:4px'></div></body></html>");
  TVellumHtmlTag* div = ById("d");
  TestBox box(div, {12.4f, 22.4f, 100, 20});
  box.Borders = TVellumMargins{2, 2, 2, 2};
  const TVellumPosition clip{0, 0, 200, 100};
  div->Draw(nullptr, &clip, &box, 0, 0);
  // The border box (10.4, 20.4, 104, 24) snapped to whole pixels.
  EXPECT_EQ(Drawn(),
            (Lines{"DrawSolidFill #008000FF border 10,20,104,24 clip 10,20,104,24 radii 4,4,4,4",
                   "DrawBorders 10,20,104,24 widths 2,2,2,2 radii 4,4"}));

  // Outside the clip nothing is painted (the root would be).
  container_.ClearCalls();
  div->Draw(nullptr, &clip, &box, 0, 500);
  EXPECT_TRUE(Drawn().empty());
  // No clip: painted.
  div->Draw(nullptr, nullptr, &box, 0, 500);
  EXPECT_EQ(Drawn().size(), 2u);

  // Captions lie outside: both boxes move down by the top captions and
  // shrink by both.
  container_.ClearCalls();
  box.TopCaptions = 6;
  box.BottomCaptions = 4;
  div->DrawBackground(nullptr, &clip, &box, 0, 0);
  EXPECT_EQ(Drawn(),
            (Lines{"DrawSolidFill #008000FF border 10,26,104,14 clip 10,26,104,14 radii 4,4,4,4",
                   "DrawBorders 10,26,104,14 widths 2,2,2,2 radii 4,4"}));
}

TEST_F(ElementPainting, InlineOverThreeLines) {
  Load(
      "<html><body style='margin:0'><span id=s style='border:2px solid red; background:yellow; "
      "border-radius:3px'>a b c</span></body></html>");
  TVellumHtmlTag* span = ById("s");
  TestBox box(span);
  box.Borders = TVellumMargins{2, 2, 2, 2};
  box.Fragments = {{50, 0, 40, 20}, {0, 20, 90, 20}, {0, 40, 30, 20}};
  const TVellumPosition clip{0, 0, 200, 100};
  span->Draw(nullptr, &clip, &box, 10, 0);
  EXPECT_EQ(Drawn(),
            (Lines{
                "DrawSolidFill #FFFF00FF border 60,0,40,20 clip 60,0,40,20 radii 3,0,0,3",
                "DrawBorders 60,0,40,20 widths 2,2,0,2 radii 3,0",
                "DrawSolidFill #FFFF00FF border 10,20,90,20 clip 10,20,90,20",
                "DrawBorders 10,20,90,20 widths 0,2,0,2 radii 0,0",
                "DrawSolidFill #FFFF00FF border 10,40,30,20 clip 10,40,30,20 radii 0,3,3,0",
                "DrawBorders 10,40,30,20 widths 0,2,2,2 radii 0,3",
            }));

  // A fragment outside the clip is skipped.
  container_.ClearCalls();
  const TVellumPosition band{0, 25, 200, 10};
  span->Draw(nullptr, &band, &box, 10, 0);
  EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(ElementPainting, UnderlineStopsAtAnImage) {
  Load(
      "<html><body style='margin:0'><a id=a href=x style='color:#0000ff'>text<picture-box "
      "id=i></picture-box>more</a></body></html>");
  TVellumHtmlTag* link = ById("a");
  TestBox box(link);
  box.Fragments = {{0, 0, 100, 20}};
  const TVellumElement::TChildren& kids = link->Children();
  ASSERT_EQ(kids.size(), 3u);
  box.AddChild(std::make_unique<TestBox>(kids[0], TVellumPosition{0, 0, 30, 20}));
  box.AddChild(std::make_unique<TestBox>(kids[1], TVellumPosition{40, 0, 20, 20}));
  box.AddChild(std::make_unique<TestBox>(kids[2], TVellumPosition{70, 0, 30, 20}));
  link->Draw(nullptr, nullptr, &box, 0, 0);
  // The gap runs from the image's left edge to the next child's; the line
  // sits at ascent (12.8) + 2.
  EXPECT_EQ(Drawn(), (Lines{"DrawLine #0000FFFF 0,14.8,40,14.8 1 0",
                            "DrawLine #0000FFFF 70,14.8,100,14.8 1 0"}));

  // Overline and line-through as well, in the decoration's own colour and style.
  Load(
      "<html><body style='margin:0'><span id=s style='text-decoration: overline line-through "
      "dashed #ff0000'>text</span></body></html>");
  TestBox plain(ById("s"));
  plain.Fragments = {{0, 0, 64, 16}};
  ById("s")->Draw(nullptr, nullptr, &plain, 0, 0);
  EXPECT_EQ(Drawn(),
            (Lines{"DrawLine #FF0000FF 0,0,64,0 1 3", "DrawLine #FF0000FF 0,6.4,64,6.4 1 3"}));
}

TEST_F(ElementPainting, NoDecorationOverImagesAndSpacesOnly) {
  Load(
      "<html><body style='margin:0'><a id=a href=x><picture-box></picture-box> "
      "</a></body></html>");
  TestBox box(ById("a"));
  box.Fragments = {{0, 0, 100, 20}};
  ById("a")->Draw(nullptr, nullptr, &box, 0, 0);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(ElementPainting, ListMarkers) {
  // Font size 16 (the test font: ascent 12.8, a space 16 wide), line height 20.
  struct Case {
    const char* name;
    const char* style;
    const char* expected;
  };
  const Case cases[] = {
      // Counter texts are right-aligned to the marker box left of the content.
      {"lower-roman", "list-style-type: lower-roman", "DrawText iii. 16 #000000FF 20,103,64,16"},
      {"decimal inside", "list-style: decimal inside", "DrawText 3. 16 #000000FF 73,103,32,16"},
      // Bullets go to the container, a third of the font size, centred on
      // the first line, moved left by the font size when outside.
      {"circle", "list-style-type: circle", "DrawListMarker 1 -1 84,107.33,5.33,5.33"},
      {"square inside", "list-style: square inside", "DrawListMarker 3 -1 100,107.33,5.33,5.33"},
      // A marker image that does not load keeps the marker.
      {"failed image", "list-style: disc url(missing.png)",
       "DrawListMarker 2 -1 84,107.33,5.33,5.33"},
      // Scripts without a text of their own go to the container.
      {"armenian", "list-style-type: armenian", "DrawListMarker 4 3 68,103,16,16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(std::string("<html><body style='margin:0'><ul><li id=li style='line-height:20px; ") +
         c.style + "'>x</li></ul></body></html>");
    TVellumHtmlTag* li = ById("li");
    li->SetAttr("list_index", "3");
    TestBox box(li, {100, 100, 200, 40});
    box.Baseline = 15.8f;  // first line's baseline
    li->Draw(nullptr, nullptr, &box, 0, 0);
    EXPECT_EQ(Drawn(), Lines{c.expected});
  }
}

TEST_F(ElementPainting, ListMarkerImageSizeAndClip) {
  container_.image_sizes["dot.png"] = TVellumSize{10, 30};
  Load(
      "<html><body style='margin:0'><ul><li id=li style='line-height:20px; overflow:hidden; "
      "list-style-image:url(dot.png)'>x</li></ul></body></html>");
  TVellumHtmlTag* li = ById("li");
  TestBox box(li, {100, 100, 200, 20});
  li->Draw(nullptr, nullptr, &box, 0, 0);
  // The image's size, moved up to end at the content's bottom and left by
  // the width it adds; clipped to the content box.
  EXPECT_EQ(Drawn(),
            (Lines{"SetClip 100,100,200,20", "DrawListMarker 2 -1 79.33,90,10,30", "DelClip"}));
  // Not a list item, or a list item without a marker: nothing.
  Load("<html><body><ul><li id=li style='list-style:none'>x</li></ul></body></html>");
  TestBox none(ById("li"), {0, 0, 10, 10});
  ById("li")->Draw(nullptr, nullptr, &none, 0, 0);
  EXPECT_TRUE(Drawn().empty());
}

// The same through the real layout: the fragments come from the line boxes.
TEST(ElementPaintingLaidOut, InlineBordersOverThreeLines) {
  InitCssTables();
  StartLayoutEngine();
  FixedMetricsContainer container;
  // Ten-pixel letters in an 80 px wide body: "aaaa bbbb cccc" breaks into three lines.
  auto document = TVellumDocument::CreateFromHtml(
      "<html><body style='margin:0; width:80px; font-size:10px; line-height:20px'>"
      "<span style='border:2px solid red'>aaaa bbbb cccc</span></body></html>",
      &container, {}, {});
  ASSERT_NE(document, nullptr);
  document->Render(100);
  container.ClearCalls();
  const TVellumPosition clip{0, 0, 100, 100};
  document->Draw(nullptr, &clip, 0, 0);
  const auto borders = container.CallsOf("DrawBorders");
  ASSERT_EQ(borders.size(), 3u);
  EXPECT_NE(borders[0].Arguments.find("widths 2,2,0,2"), std::string::npos) << borders[0].Arguments;
  EXPECT_NE(borders[1].Arguments.find("widths 0,2,0,2"), std::string::npos) << borders[1].Arguments;
  EXPECT_NE(borders[2].Arguments.find("widths 0,2,2,2"), std::string::npos) << borders[2].Arguments;
  document.reset();
  StopLayoutEngine();
}

}  // namespace
}  // namespace orvelle
