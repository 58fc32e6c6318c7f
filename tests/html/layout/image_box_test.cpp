// The image box: natural size, aspect ratio in each width/height case, max
// limits, the alt-text fallback and the load requests of the image element.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/element_image.h"
#include "html/layout/scroll_view.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

using html_test::BoxText;
using html_test::LayOut;

// Checks how an image element is sized, requested and drawn, by comparing boxes and recorded
// container calls with expected strings. LayOutWithImages gives the page's container its answers
// for natural sizes, then builds and renders the document against it. Tests then read boxes from
// the page by element path, or the calls the container recorded. A URL without an entry in the
// size map plays the missing image. The last test needs no page: it drives a scroll view directly.
struct ImageCase {
  const char* name;
  const char* html;  // the image is /div[1]/img[1]; its URL "a.png" is 200 x 100
  // As x,y,width,height, compared as text with what BoxText returns.
  const char* box;
};

// With one side given, the other follows from the natural ratio: height 50 gives 50 * 200 / 100 =
// 100 wide. A 0 x 0 image has no ratio to follow, so its other side stays 0.
const ImageCase kImageCases[] = {
    {"max-width 100% in 150 scales to 150 x 75",
     R"(<div style="width:150px"><img src="a.png" style="max-width:100%;display:block"></div>)",
     "0,0,150,75"},
    {"height 50 with width auto keeps the ratio",
     R"(<div><img src="a.png" style="height:50px"></div>)", "0,0,100,50"},
    {"width 50% in a block of auto height keeps the ratio",
     R"(<div style="width:300px"><img src="a.png" style="width:50%;display:block"></div>)",
     "0,0,150,75"},
    {"both given", R"(<div><img src="a.png" style="width:60px;height:20px"></div>)", "0,0,60,20"},
    {"max-height limits the natural size and the width follows",
     R"(<div><img src="a.png" style="max-height:40px"></div>)", "0,0,80,40"},
    {"min-width does not apply to images",
     R"(<div><img src="a.png" style="min-width:500px;min-height:500px"></div>)", "0,0,200,100"},
    {"width and height attributes", R"(<div><img src="a.png" width="50" height="10"></div>)",
     "0,0,50,10"},
    {"a 0 x 0 image is 0 x 0", R"(<div><img src="zero.png" style="width:40px"></div>)", "0,0,40,0"},
    {"a 0 x 0 image with a height only", R"(<div><img src="zero.png" style="height:40px"></div>)",
     "0,0,0,40"},
    {"a huge natural size is held finite",
     R"(<div style="width:100px"><img src="huge.png" style="max-width:100%;display:block"></div>)",
     "0,0,100,100"},
};

html_test::LaidOutPage LayOutWithImages(const std::string& html) {
  // The sizes come from the container's answers by URL.
  auto page = LayOut("", 800);
  page.Container->image_sizes["a.png"] = TVellumSize{200, 100};
  page.Container->image_sizes["zero.png"] = TVellumSize{0, 0};
  page.Container->image_sizes["huge.png"] = TVellumSize{1e9f, 1e9f};
  // The zero margin puts the first box at 0,0, which the expected strings rely on. The document
  // takes a bare pointer to the container, which the returned page goes on owning.
  page.Document = TVellumDocument::CreateFromHtml(std::string(R"(<body style="margin:0">)") + html,
                                                  page.Container.get());
  page.Render(800);
  return page;
}

TEST(ImageBox, Table) {
  for (const ImageCase& c : kImageCases) {
    SCOPED_TRACE(c.name);
    const auto page = LayOutWithImages(c.html);
    EXPECT_EQ(BoxText(page.Box("/html[1]/body[1]/div[1]/img[1]")), c.box);
  }
}

TEST(ImageBox, AltTextStandsInForAMissingImage) {
  const auto page = LayOutWithImages(R"(<div><img src="missing.png" alt="logo"></div>)");
  // Four letters of 16 px each at the default font size, one line high: 4 * 16 = 64.
  EXPECT_EQ(BoxText(page.Box("/html[1]/body[1]/div[1]/img[1]")), "0,0,64,16");
}

TEST(ImageBox, LoadRequestsAreRedrawOnlyWhenBothSizesAreLengths) {
  auto page = LayOutWithImages(
      R"(<img src="a.png" style="width:10px;height:10px"><img src="b.png" style="width:10px"><img src="c.png" height="5" width="7">)");
  std::vector<std::string> loads;
  for (const auto& call : page.Container->CallsOf("LoadImage")) loads.push_back(call.Arguments);
  EXPECT_NE(std::find(loads.begin(), loads.end(), "a.png redraw"), loads.end());
  // An exact match, so this entry must come without the redraw suffix: b.png has a width but no
  // height.
  EXPECT_NE(std::find(loads.begin(), loads.end(), "b.png"), loads.end());
  EXPECT_NE(std::find(loads.begin(), loads.end(), "c.png redraw"), loads.end());
  const auto* img = dynamic_cast<const TVellumElImage*>(page.Element("/html[1]/body[1]/img[1]"));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->GetDebugName(), "img src=\"a.png\"");
  EXPECT_TRUE(img->IsReplaced());
}

TEST(ImageBox, DrawsThroughANoRepeatLayerOnWholePixels) {
  auto page = LayOutWithImages(
      R"(<div style="padding-left:10.4px"><img src="a.png" style="width:20px;height:10px;padding:2px;border:1px solid;border-radius:4px"></div><img src="missing.png" alt="logo">)");
  // Drops the calls recorded during layout, leaving those of Draw alone.
  page.Container->ClearCalls();
  page.Document->Draw(nullptr, nullptr, 0, 0);
  const auto images = page.Container->CallsOf("DrawImage");
  ASSERT_EQ(images.size(), 1u);
  // The border box is 20 + 2 * 2 + 2 * 1 = 26 wide and 16 high. Its left edge 10.4 lands on 10,
  // and the content edge 10.4 + 1 + 2 = 13.4 on 13.
  EXPECT_EQ(images[0].Arguments,
            "a.png border 10,0,26,16 clip 13,3,20,10 image 13,3,20,10 radii 4,4,4,4");
  bool alt_drawn = false;
  for (const auto& call : page.Container->CallsOf("DrawText")) {
    // A prefix test: rfind from position 0 can match only at the start.
    alt_drawn = alt_drawn || call.Arguments.rfind("logo ", 0) == 0;
  }
  EXPECT_TRUE(alt_drawn);
}

TEST(ImageBox, ScrollViewClampsItsOffsets) {
  TVellumScrollView view(TVellumPosition{0, 0, 100, 200}, TVellumSize{100, 500});
  EXPECT_EQ(view.GetMaxScrollY(), 300);
  view.SetScroll(0, 100);
  EXPECT_EQ(view.GetScrollY(), 100);
  // Content of 150 in a view of 200 leaves nothing to scroll, so SetViewport itself must pull the
  // offset back from 100, with no new SetScroll.
  view.SetViewport(TVellumPosition{0, 0, 100, 200}, TVellumSize{100, 150});
  EXPECT_EQ(view.GetScrollY(), 0);
}

}  // namespace
}  // namespace orvelle
