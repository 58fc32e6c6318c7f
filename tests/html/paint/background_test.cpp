// Backgrounds: layer counts and kinds, layer geometry for a box, drawing
// through the container.

#include "html/css/background.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/css/css_properties.h"
#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::FixedMetricsContainer;
using html_test::FormatBox;

// A div with Style in a document of the test container; its box has a
// 100 x 50 content box at (10, 20), padding 5 and borders 2 on every side.
class Backgrounds : public ::testing::Test {
 protected:
  // The CSS tables have to be ready before Div parses a style, so they are set up ahead of each
  // test.
  void SetUp() override { InitCssTables(); }

  // Builds a fresh document around Style and returns its div. No layout runs: the render item gets
  // its padding and borders by hand, so the boxes follow from these numbers and the content box a
  // test passes in. Each call replaces both document_ and item_, so elements, backgrounds and
  // references from an earlier call must not be used afterwards. Style lands inside a
  // double-quoted attribute and therefore must not contain double quotes itself.
  TVellumElement* Div(const std::string& style) {
    document_ = TVellumDocument::CreateFromHtml(
        "<html><body style='margin:0'><div id=d style=\"" + style + "\"></div></body></html>",
        &container_, {}, {});
    EXPECT_NE(document_, nullptr);
    for (TVellumElement* e : document_->AllElements()) {
      if (e->GetAttr("id", "") == std::string("d")) {
        item_ = std::make_unique<TVellumRenderItem>(e);
        item_->Padding = TVellumMargins{5, 5, 5, 5};
        item_->Borders = TVellumMargins{2, 2, 2, 2};
        return e;
      }
    }
    ADD_FAILURE() << "no div";
    return nullptr;
  }
  const TVellumBackground& Bg(const TVellumElement* e) { return *e->Css().Background; }
  // For layers that must exist. If GetLayer fails, the test is marked failed but goes on with the
  // layer as it stands, so a test that expects a missing layer calls GetLayer directly.
  TVellumBackgroundLayer Layer(const TVellumElement* e, int32_t n) {
    TVellumBackgroundLayer layer;
    EXPECT_TRUE(Bg(e).GetLayer(n, kContent, layer, *item_, *e)) << n;
    return layer;
  }

  // Padding 5 grows this to the padding box (5, 15, 110, 60), and borders of 2 grow that to the
  // border box (3, 13, 114, 64). The expected strings below are built on these three boxes.
  static constexpr TVellumPosition kContent{10, 20, 100, 50};
  // Declared before document_, which is created with a pointer to it: members are destroyed in
  // reverse order, so the item goes first, then the document, and the container outlives both.
  FixedMetricsContainer container_;
  html_test::ScopedFakeRenderFactory factory_;
  std::unique_ptr<TVellumDocument> document_;
  std::unique_ptr<TVellumRenderItem> item_;
};

// The count and IsEmpty answer different questions: a layer can hold an index and still have
// nothing to show, as with a "none" image or a red of alpha 0.
TEST_F(Backgrounds, CountsKindsAndEmptiness) {
  using enum TVellumBackgroundLayerKind;
  struct Case {
    const char* style;
    int32_t count;
    bool empty;
    std::vector<TVellumBackgroundLayerKind> kinds;  // of layers 0 .. count - 1
  };
  // Image entries take the first indexes in list order and the colour follows them: four gradients
  // and white give count 5, with the colour at index 4. A repeating gradient reports the same kind
  // as its plain form.
  const Case cases[] = {
      {"", 0, true, {}},
      {"background-color: transparent", 0, true, {}},
      {"background-color: red", 1, false, {blColor}},
      // Alpha 0 with a colour byte set still counts as a layer (its fill draws nothing).
      {"background-color: rgba(255, 0, 0, 0)", 1, true, {blColor}},
      {"background-image: url(a.png)", 1, false, {blImage}},
      {"background-image: none", 1, true, {blNone}},
      {"background: linear-gradient(red, blue), radial-gradient(red, blue), "
       "conic-gradient(red, blue), repeating-linear-gradient(red, blue 10px) white",
       5,
       false,
       {blLinearGradient, blRadialGradient, blConicGradient, blLinearGradient, blColor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const TVellumElement* e = Div(c.style);
    EXPECT_EQ(Bg(e).GetLayerCount(), c.count);
    EXPECT_EQ(Bg(e).IsEmpty(), c.empty);
    for (size_t n = 0; n < c.kinds.size(); ++n) {
      EXPECT_EQ(Bg(e).GetLayerKind(static_cast<int32_t>(n)), c.kinds[n]) << n;
    }
    EXPECT_EQ(Bg(e).GetLayerKind(-1), blNone);
    // ImageCount() is the colour's index, so one more is past the end whether or not the style has
    // a colour.
    EXPECT_EQ(Bg(e).GetLayerKind(Bg(e).ImageCount() + 1), blNone);
  }
}

// Layer n takes entry n mod the list's length. With two images the third repeat value is unused,
// and a single no-repeat serves both layers, since 1 mod 1 is 0.
TEST_F(Backgrounds, PerLayerValuesRepeatOverTheLists) {
  const TVellumElement* e =
      Div("background-image: url(a.png), url(b.png); "
          "background-repeat: repeat-x, repeat-y, no-repeat");
  EXPECT_EQ(Layer(e, 0).Repeat, TVellumCssBackgroundRepeat::RepeatX);
  EXPECT_EQ(Layer(e, 1).Repeat, TVellumCssBackgroundRepeat::RepeatY);
  e = Div("background-image: url(a.png), url(b.png); background-repeat: no-repeat");
  EXPECT_EQ(Layer(e, 0).Repeat, TVellumCssBackgroundRepeat::NoRepeat);
  EXPECT_EQ(Layer(e, 1).Repeat, TVellumCssBackgroundRepeat::NoRepeat);
  e = Div("background-image: url(a.png); background-attachment: fixed");
  EXPECT_EQ(Layer(e, 0).Attachment, TVellumCssBackgroundAttachment::Fixed);
  EXPECT_FALSE(Layer(e, 0).IsRoot);
}

// No size is registered for the images here, so ImageBox equals the whole origin box and shows
// directly which box background-origin chose. The defaults are the border box for the clip and the
// padding box for the origin.
TEST_F(Backgrounds, BoxesOfClipAndOrigin) {
  // Padding box (5, 15, 110, 60), border box (3, 13, 114, 64).
  struct Case {
    // Strings are x,y,width,height. clip and image belong to layer 0, color_clip to the colour
    // layer behind the images.
    const char* style;
    const char* clip;
    const char* color_clip;
    const char* image;
  };
  const Case cases[] = {
      {"background: url(a.png) red", "3,13,114,64", "3,13,114,64", "5,15,110,60"},
      {"background: url(a.png) red; background-clip: padding-box; background-origin: border-box",
       "5,15,110,60", "5,15,110,60", "3,13,114,64"},
      {"background: url(a.png) red; background-clip: content-box; background-origin: content-box",
       "10,20,100,50", "10,20,100,50", "10,20,100,50"},
      // The colour takes the clip of the last image layer: entry 2 mod 2 of three layers.
      {"background: url(a.png), url(b.png), url(c.png) red; "
       "background-clip: border-box, content-box",
       "3,13,114,64", "3,13,114,64", "5,15,110,60"},
      {"background: url(a.png), url(b.png) red; background-clip: border-box, content-box",
       "3,13,114,64", "10,20,100,50", "5,15,110,60"},
      {"background-color: red; background-clip: content-box", "", "10,20,100,50", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const TVellumElement* e = Div(c.style);
    const int32_t images = Bg(e).ImageCount();
    // Without images, layer 0 is the colour itself, so the empty clip and image strings of the
    // last case are not compared.
    if (images > 0) {
      const TVellumBackgroundLayer layer = Layer(e, 0);
      EXPECT_EQ(FormatBox(layer.ClipBox), c.clip);
      EXPECT_EQ(FormatBox(layer.ImageBox), c.image);
      EXPECT_EQ(FormatBox(layer.BorderBox), "3,13,114,64");
    }
    // The colour's index equals the number of images. With two images and two clip entries it
    // takes entry 1, the content box, while layer 0 keeps entry 0, the border box.
    const TVellumBackgroundLayer color = Layer(e, images);
    EXPECT_EQ(FormatBox(color.ClipBox), c.color_clip);
    EXPECT_EQ(FormatBox(color.ImageBox), "0,0,0,0");
  }
}

TEST_F(Backgrounds, ImageSizesAndPositions) {
  // Sizes the container reports by URL. none.png has no entry, which sends it down the path for an
  // unknown size.
  container_.image_sizes["i.png"] = TVellumSize{100, 50};
  container_.image_sizes["sq.png"] = TVellumSize{20, 20};
  // Origin: the content box (10, 20) of 100 x 50 unless the style says otherwise.
  const std::string origin = "background-origin: content-box; ";
  struct Case {
    std::string style;
    const char* image;
  };
  // A percentage position shares out the space left over: in the padding box, 50% puts the 20 px
  // square at x = 5 + (110 - 20) / 2 = 50 and y = 15 + (60 - 20) / 2 = 35. One given length sets
  // the other by the image's ratio, so 50px on 100 x 50 gives 50 x 25. Cover scales the square by
  // the larger factor, 100 / 20 = 5, and contain by the smaller, 50 / 20 = 2.5. A gradient has no
  // ratio, so with 20px its height stays the origin's 50.
  const Case cases[] = {
      {origin + "background-image: url(i.png)", "10,20,100,50"},
      {"background-image: url(sq.png); background-position: 50% 50%", "50,35,20,20"},
      {origin + "background-image: url(sq.png); background-position: 100% 10px", "90,30,20,20"},
      {origin + "background-image: url(i.png); background-size: 50px", "10,20,50,25"},
      {origin + "background-image: url(i.png); background-size: auto 10px", "10,20,20,10"},
      {origin + "background-image: url(i.png); background-size: 30px 40%", "10,20,30,20"},
      {origin + "background-image: url(sq.png); background-size: cover", "10,20,100,100"},
      {origin + "background-image: url(sq.png); background-size: contain", "10,20,50,50"},
      // No size known: the origin box's size, lengths or not.
      {origin + "background-image: url(none.png); background-size: 10px", "10,20,100,50"},
      {origin + "background-image: linear-gradient(red, blue)", "10,20,100,50"},
      {origin + "background-image: linear-gradient(red, blue); background-size: 25% 10px",
       "10,20,25,10"},
      {origin + "background-image: linear-gradient(red, blue); background-size: cover",
       "10,20,100,50"},
      {origin + "background-image: linear-gradient(red, blue); background-size: 20px; "
                "background-position: 100% 100%",
       "90,20,20,50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const TVellumElement* e = Div(c.style);
    EXPECT_EQ(FormatBox(Layer(e, 0).ImageBox), c.image);
  }
}

// The factors are 200 / 100 = 2 across and 200 / 50 = 4 down. Cover takes 4 and overflows sideways
// to 400 x 200; contain takes 2 and leaves space below, 200 x 100.
TEST_F(Backgrounds, CoverAndContainInASquareOrigin) {
  // A 100 x 50 image in a 200 x 200 origin box.
  container_.image_sizes["i.png"] = TVellumSize{100, 50};
  for (const auto& [size, expected] : {std::pair{"cover", "400 x 200"}, {"contain", "200 x 100"}}) {
    const TVellumElement* e =
        Div(std::string("background-origin: content-box; background-image: url(i.png); "
                        "background-size: ") +
            size);
    TVellumBackgroundLayer layer;
    // Calls GetLayer directly because Layer is tied to kContent. The content-box origin keeps the
    // item's padding out of the result.
    ASSERT_TRUE(Bg(e).GetLayer(0, TVellumPosition{0, 0, 200, 200}, layer, *item_, *e));
    EXPECT_EQ(html_test::FormatNumber(layer.ImageBox.Width) + " x " +
                  html_test::FormatNumber(layer.ImageBox.Height),
              expected);
  }
}

TEST_F(Backgrounds, RadiiAndMissingLayers) {
  const TVellumElement* e = Div("background-color: red; border-radius: 10px 50%");
  const TVellumBackgroundLayer layer = Layer(e, 0);
  // The first radius goes to the top left corner and the second to the top right. Percentages
  // resolve per axis against the border box, so 50% gives 57 across and half of 64, 32, down.
  EXPECT_EQ(layer.Radii.TopLeftX, 10);
  EXPECT_EQ(layer.Radii.TopRightX, 57);  // 50% of the 114 px border box
  EXPECT_EQ(layer.Radii.TopRightY, 32);

  // Filled with recognisable values so that a GetLayer which writes to its output before answering
  // false is noticed.
  TVellumBackgroundLayer untouched;
  untouched.BorderBox = TVellumPosition{1, 2, 3, 4};
  untouched.Repeat = TVellumCssBackgroundRepeat::RepeatY;
  // The colour is the only layer, at index 0; these are one below it, the first past it and one
  // well beyond.
  for (int32_t n : {-1, 1, 5}) {
    TVellumBackgroundLayer l = untouched;
    EXPECT_FALSE(Bg(e).GetLayer(n, kContent, l, *item_, *e));
    EXPECT_EQ(FormatBox(l.BorderBox), "1,2,3,4");
    EXPECT_EQ(l.Repeat, TVellumCssBackgroundRepeat::RepeatY);
  }
}

TEST_F(Backgrounds, DrawLayerByKind) {
  container_.image_sizes["a.png"] = TVellumSize{4, 4};
  const TVellumElement* e =
      Div("background: url(a.png), linear-gradient(red, blue), radial-gradient(red, blue), "
          "conic-gradient(red, blue), green; background-size: 10px 10px");
  // Drops whatever was logged while the document was being created, leaving only the drawing calls
  // to compare.
  container_.ClearCalls();
  const TVellumBackground& bg = Bg(e);
  // The first image in the list lies on top, so painting runs from the highest index down: the
  // colour at 4 first, the image at 0 last.
  for (int32_t n = bg.GetLayerCount() - 1; n >= 0; --n) {
    TVellumBackgroundLayer layer;
    if (bg.GetLayer(n, kContent, layer, *item_, *e)) {
      bg.DrawLayer(nullptr, n, layer, container_, TVellumWebColor::Black());
    }
  }
  std::string sequence;
  for (const auto& call : container_.calls) {
    // rfind with position 0 is a prefix test; other logged operations are left out of the
    // sequence.
    if (call.Operation.rfind("Draw", 0) == 0) sequence += call.Operation + " ";
  }
  EXPECT_EQ(sequence,
            "DrawSolidFill DrawConicGradient DrawRadialGradient DrawLinearGradient DrawImage ");
  EXPECT_EQ(container_.CallsOf("DrawSolidFill")[0].Arguments,
            "#008000FF border 3,13,114,64 clip 3,13,114,64");
  // The 10 x 10 box comes from background-size rather than the image's own 4 x 4, and starts at
  // the padding box's corner (5, 15).
  EXPECT_EQ(container_.CallsOf("DrawImage")[0].Arguments,
            "a.png border 3,13,114,64 clip 3,13,114,64 image 5,15,10,10");

  // An empty image box draws nothing, for images and gradients alike.
  container_.ClearCalls();
  // Covers the four image layers only. The colour layer is left out because its image box is empty
  // anyway and it still fills its clip box.
  for (int32_t n = 0; n < 4; ++n) {
    TVellumBackgroundLayer layer = Layer(e, n);
    layer.ImageBox.Width = 0;
    bg.DrawLayer(nullptr, n, layer, container_, TVellumWebColor::Black());
    // Fetched anew so that the width is whole again and only the height is zero.
    layer = Layer(e, n);
    layer.ImageBox.Height = 0;
    bg.DrawLayer(nullptr, n, layer, container_, TVellumWebColor::Black());
  }
  // The index, not the layer passed in, selects what is drawn: a usable layer with an index past
  // the end draws nothing.
  bg.DrawLayer(nullptr, 9, Layer(e, 0), container_, TVellumWebColor::Black());
  EXPECT_TRUE(container_.calls.empty());
}

// Each Make function answers null when the entry at its index is of another kind, and the two Get
// functions answer an empty optional. Index 0 is the gradient, 1 the image and 2 the place of the
// colour.
TEST_F(Backgrounds, GradientLayersForTheirKindOnly) {
  const TVellumElement* e = Div("background: linear-gradient(red, blue), url(a.png)");
  const TVellumBackgroundLayer layer = Layer(e, 0);
  const TVellumWebColor black = TVellumWebColor::Black();
  EXPECT_NE(Bg(e).MakeLinearLayer(0, layer, black), nullptr);
  EXPECT_EQ(Bg(e).MakeRadialLayer(0, layer, black), nullptr);
  EXPECT_EQ(Bg(e).MakeConicLayer(0, layer, black), nullptr);
  // The layer still describes entry 0, but the kind is looked up by index, and entry 1 is an
  // image.
  EXPECT_EQ(Bg(e).MakeLinearLayer(1, layer, black), nullptr);
  EXPECT_FALSE(Bg(e).GetImageLayer(0).has_value());
  ASSERT_TRUE(Bg(e).GetImageLayer(1).has_value());
  EXPECT_EQ(Bg(e).GetImageLayer(1)->Url, "a.png");
  EXPECT_FALSE(Bg(e).GetColorLayer(1).has_value());
  // This style sets no colour, yet the index after the images yields a colour layer, so having a
  // value does not mean there is something to paint.
  EXPECT_TRUE(Bg(e).GetColorLayer(2).has_value());
}

}  // namespace
}  // namespace orvelle
