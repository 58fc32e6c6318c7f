// The view core on the Qt canvas with a fake host: content, layout, painting,
// zoom, scrolling, the overlay scroll bar and its fading, keys, wheel and
// auto-scrolling. Timers run on a queue dispatcher under a manual clock.

#include "html/paint/html_view_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html/base/content_sniffers.h"
#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/layout_engine.h"
#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/support/qt_test_support.h"
#include "html/paint/svg/svg_canvas_renderer.h"
#include "security/runtime/date_time.h"
#include "security/runtime/dispatcher.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using test::Near;
using test::PixelAt;
using test::Rgba;
using test::ToString;

// Ctrl held, as the view passes it with a key.
constexpr TShiftState kCtrlHeld{TShiftStateFlag::ssCtrl};

// A page of exactly Height CSS pixels.
std::string TallPage(int height) {
  // The zero body margin matters: without it the default margin would add to the height. With it a
  // page of 2000 in the 500 px view has a scroll range of exactly 2000 - 500 = 1500, the number
  // the scrolling tests count on.
  return "<html><body style=\"margin:0\"><div style=\"height:" + std::to_string(height) +
         "px\"></div></body></html>";
}

// Runs the core without a widget. Each host callback is a lambda that either answers from a member
// or records the call in one, so a test changes the surroundings by assigning members and reads
// the core's requests back from counters and lists. Time stands still unless a test moves it.
class HtmlViewCoreTest : public ::testing::Test {
 protected:
  // The CSS tables and the layout engine are started before the core is built, and the callbacks
  // are in place before a test loads its first page.
  void SetUp() override {
    test::EnsureQtApp();
    InitCssTables();
    StartLayoutEngine();
    core_ = std::make_unique<TVellumHtmlViewCore>(&canvas_);
    // The fixture itself is the sender, so the handlers can compare the pointer they are given
    // with this.
    core_->SetSender(this);
    TVellumHtmlViewHost& host = core_->Host;
    host.Invalidate = [this] { ++invalidates_; };
    host.SetCursor = [this](TVellumCursorKind kind) { cursors_.push_back(kind); };
    host.SetFocus = [this] { ++focus_requests_; };
    // Size and scale are read from the members at each call, not captured by value. A test that
    // assigns client_width_ or scale_factor_ therefore changes what the core gets the next time it
    // asks.
    host.GetClientWidth = [this] { return client_width_; };
    host.GetClientHeight = [this] { return client_height_; };
    host.GetScaleFactor = [this] { return scale_factor_; };
    host.GetBackgroundColor = [] { return TVellumWebColor::Create(255, 255, 255); };
    host.CopyToClipboard = [this](const std::string& text) { clipboard_.push_back(text); };
    // This millisecond count is separate from the manual clock. Advance moves both together, while
    // a test that needs event times without timer ticks adds to ticks_ alone.
    host.GetTickCount = [this] { return ticks_; };
    core_->OnScrollChanged = [this](void* sender) {
      EXPECT_EQ(sender, this);
      ++scroll_changes_;
    };
  }
  // The core has to go before the layout engine stops. Left to the member destructors it would
  // outlive the engine, since those run after TearDown.
  void TearDown() override {
    core_.reset();
    StopLayoutEngine();
  }
  // Paints into a canvas of the client size and returns the picture.
  const QImage& Paint() {
    // The canvas takes the client size in logical pixels and, separately, the effective scale,
    // which is zoom times the host's factor. The returned reference leads to the canvas's own
    // picture, so pixels of one state are read before the next Paint.
    canvas_.SetSize(static_cast<int>(client_width_), static_cast<int>(client_height_),
                    static_cast<float>(core_->GetEffectiveScale()));
    core_->Paint(nullptr);
    return canvas_.Image();
  }
  // Loads a page of Height pixels, lays it out and sets the scroll offset.
  void LoadTall(int height, float scroll_y = 0) {
    // The order is fixed: a load leaves the content height at 0, the paint lays the page out and
    // gives it its height, and after that there is a range for the offset to lie in.
    core_->LoadHtml(TallPage(height), "");
    Paint();
    core_->SetScrollY(scroll_y);
  }
  // Clock and tick count move first, then the queue runs what has become due, so callbacks see the
  // new time. The timer tests step by 50 ms, one timer interval, to check the state after each
  // tick.
  void Advance(std::chrono::milliseconds ms) {
    clock_->Advance(ms);
    ticks_ += static_cast<uint64_t>(ms.count());
    queue_->ProcessPending();
  }

  // The order of these members counts. Each scoped object is initialised from the pointer declared
  // just before it, and clock and dispatcher are installed before SetUp builds the core and its
  // timers.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(TDateTime(45000));
  ScopedClock scoped_clock_{clock_};
  std::shared_ptr<QueueDispatcher> queue_ = std::make_shared<QueueDispatcher>();
  ScopedMainThreadDispatcher scoped_dispatcher_{queue_};
  // Declared before core_, which holds a pointer to it, so that the canvas is also destroyed after
  // the core.
  TVellumQtCanvas canvas_;
  std::unique_ptr<TVellumHtmlViewCore> core_;
  float client_width_ = 400, client_height_ = 500, scale_factor_ = 1;
  uint64_t ticks_ = 1000;
  int invalidates_ = 0, focus_requests_ = 0, scroll_changes_ = 0;
  std::vector<TVellumCursorKind> cursors_;
  std::vector<std::string> clipboard_;
};

// --- Content ----------------------------------------------------------------------------

TEST_F(HtmlViewCoreTest, BinaryContentIsTestedInTheFirst4096Bytes) {
  struct Case {
    const char* name;
    std::string text;
    bool raises;
  };
  const std::string page = "<p>text</p>";
  // The cases mark both edges of the test. Bytes 9 to 13 are ordinary white space and pass, while
  // 8 and 0x1F raise. Counting from 0, byte 4095 is the last one looked at, so the same 0x1F one
  // place further on goes unnoticed and the page loads.
  const std::vector<Case> cases = {
      {"unit separator", page + '\x1f', true},
      {"byte 8", page + '\x08', true},
      {"tab to carriage return", page + "\t\n\v\f\r", false},
      {"0x1F at byte 4095", std::string(4095, ' ') + '\x1f', true},
      {"0x1F at byte 4096", std::string(4096, ' ') + '\x1f' + page, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a good page. The null document after a failed load then shows that
    // the old page was dropped, not that there was none before.
    core_->LoadHtml(page, "");
    ASSERT_NE(core_->GetDocument(), nullptr);
    if (c.raises) {
      // Caught by hand instead of with EXPECT_THROW because the message is checked as well.
      try {
        core_->LoadHtml(c.text, "");
        ADD_FAILURE() << "no exception";
      } catch (const EVellumBinaryContent& e) {
        EXPECT_STREQ(e.what(), "Binary content");
      }
      EXPECT_EQ(core_->GetDocument(), nullptr);
    } else {
      EXPECT_NO_THROW(core_->LoadHtml(c.text, ""));
      EXPECT_NE(core_->GetDocument(), nullptr);
    }
  }
}

// Leading blanks, an XML declaration and a comment before the svg tag do not hide the picture from
// the content test. Such text goes to the SVG renderer, so there is no document and the content
// height stays 0.
TEST_F(HtmlViewCoreTest, SvgTextIsAPictureFittedWithoutParseEvents) {
  int parses = 0;
  // Both events raise the same counter, so a single 0 shows that neither was fired.
  core_->OnBeforeParse = [&](void*) { ++parses; };
  core_->OnAfterParse = [&](void*) { ++parses; };
  // With the bar set to show at all times, the white pixel at x 397 further down means that a
  // picture has no bar, not that the bar has faded.
  core_->ScrollbarSettings().Mode = TVellumScrollbarMode::smAlways;
  core_->LoadHtml(
      "  <?xml version=\"1.0\"?>\n<!-- picture -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" fill=\"#f00\"/></svg>",
      "");
  EXPECT_EQ(parses, 0);
  EXPECT_EQ(core_->GetDocument(), nullptr);
  ASSERT_NE(core_->SvgRenderer(), nullptr);
  const QImage& image = Paint();
  // 400 x 500 view: the square fits 400 x 400, centred vertically.
  EXPECT_TRUE(Near(PixelAt(image, 200, 250), test::kRedPixel, 2))
      << ToString(PixelAt(image, 200, 250)) << ToString(PixelAt(image, 5, 60));
  // The fitted square leaves (500 - 400) / 2 = 50 px free above and below, so y 30 is background.
  EXPECT_TRUE(Near(PixelAt(image, 200, 30), test::kWhitePixel, 2));
  EXPECT_TRUE(Near(PixelAt(image, 397, 30), test::kWhitePixel, 2)) << "no scroll bar";
  EXPECT_EQ(core_->ContentHeight(), 0);
}

TEST_F(HtmlViewCoreTest, ReparseResetsTheScrollStateAndReportsItOnce) {
  int parses = 0;
  // The first event adds 1 and the second adds 10, so the sum tells them apart: 11 is one full
  // parse, and 33 is three.
  core_->OnBeforeParse = [&](void*) { ++parses; };
  core_->OnAfterParse = [&](void*) { parses += 10; };
  LoadTall(2000, 300);
  EXPECT_EQ(parses, 11);
  scroll_changes_ = 0;
  // Offset and content height both fall to 0 here, from 300 and 2000, yet the change is reported
  // in one event.
  core_->Refresh();
  EXPECT_EQ(scroll_changes_, 1);
  EXPECT_EQ(core_->ScrollY(), 0);
  EXPECT_EQ(core_->ContentHeight(), 0);
  scroll_changes_ = 0;
  core_->Refresh();
  EXPECT_EQ(scroll_changes_, 0) << "offset and height already 0";
  EXPECT_TRUE(core_->LayoutDirty());

  // Lines, base URL and user CSS: a change reparses, the same value does not.
  parses = 0;
  // Three of these five calls change something, which makes the 33 below. SetLines also ends every
  // line with a line break, the last one included, as Text shows.
  core_->SetLines({"<p>one</p>", "<p>two</p>"});
  EXPECT_EQ(core_->Text(), "<p>one</p>\n<p>two</p>\n");
  core_->SetBaseUrl("file:///tmp/");
  core_->SetBaseUrl("file:///tmp/");
  core_->SetUserCss("p { color: red }");
  core_->SetUserCss("p { color: red }");
  EXPECT_EQ(parses, 33);
  EXPECT_EQ(core_->Container().BaseUrl(), "file:///tmp/");
  // CR LF, a lone CR and a lone LF each end one line, and the break at the very end does not open
  // an empty fourth line.
  core_->LoadHtml("a\r\nb\rc\n", "base");
  EXPECT_EQ(core_->Lines(), (std::vector<std::string>{"a", "b", "c"}));

  // Without text Refresh does nothing.
  core_->SetLines({});
  // Cleared after the lines were emptied, so that just the Refresh is measured.
  parses = 0;
  core_->Refresh();
  EXPECT_EQ(parses, 0);
}

TEST_F(HtmlViewCoreTest, ZoomIsClampedAndRepaintsOnlyOnChange) {
  struct Case {
    double value;
    double stored;
  };
  // The order of the cases matters. Finite values are clamped to 0.25..4, but NaN and infinity are
  // ignored, so the last two expect the 1.5 stored by the case before them; infinity does not
  // become 4.
  for (const Case c :
       {Case{5, 4}, Case{0.1, 0.25}, Case{1.5, 1.5}, Case{NAN, 1.5}, Case{INFINITY, 1.5}}) {
    SCOPED_TRACE(c.value);
    core_->SetZoom(c.value);
    EXPECT_EQ(core_->Zoom(), c.stored);
  }
  invalidates_ = 0;
  // The second call sets the value already stored and asks for no repaint, hence one invalidation
  // for two calls.
  core_->SetZoom(2);
  core_->SetZoom(2);
  EXPECT_EQ(invalidates_, 1);
  scale_factor_ = 1.5;
  // Zoom 2 times host factor 1.5 gives 3. Without the callback the host's factor counts as 1,
  // which leaves the zoom alone.
  EXPECT_DOUBLE_EQ(core_->GetEffectiveScale(), 3);
  core_->Host.GetScaleFactor = nullptr;
  EXPECT_DOUBLE_EQ(core_->GetEffectiveScale(), 2);
}

TEST_F(HtmlViewCoreTest, LayoutFollowsTheViewWidthAndZoomAtPaintTime) {
  core_->LoadHtml("<body style=\"margin:0\"><div id=d style=\"height:100px\"></div>", "");
  Paint();
  EXPECT_FALSE(core_->LayoutDirty());
  // The render generation serves as a layout counter: as long as it stays equal, the paints in
  // between reused the existing layout.
  const uint64_t generation = core_->GetDocument()->RenderGeneration();
  Paint();
  EXPECT_EQ(core_->GetDocument()->RenderGeneration(), generation) << "no layout without a change";
  core_->SetScrollY(10);
  Paint();
  EXPECT_EQ(core_->GetDocument()->RenderGeneration(), generation) << "scrolling never lays out";
  // The viewport is in CSS pixels, so doubling the zoom halves it: 400 / 2 = 200 wide and 500 / 2
  // = 250 high.
  core_->SetZoom(2);
  Paint();
  EXPECT_EQ(core_->Container().ViewportWidth(), 200);
  EXPECT_EQ(core_->Container().ViewportHeight(), 250);
  client_width_ = 300;
  // Resize takes over the new width at once, 300 / 2 = 150, but only marks the layout as dirty;
  // laying out is left to the next paint.
  core_->Resize();
  EXPECT_TRUE(core_->LayoutDirty());
  EXPECT_EQ(core_->Container().ViewportWidth(), 150);
}

TEST_F(HtmlViewCoreTest, ScrollOffsetStaysInRangeWhenThePageShrinks) {
  LoadTall(2000, 1500);
  ASSERT_EQ(core_->ScrollY(), 1500);
  TVellumDocument& document = *core_->GetDocument();
  // The loop is left right after the removal, because the element is gone and the list being
  // walked need no longer match the tree.
  for (TVellumElement* e : document.AllElements()) {
    if (e->GetTagName() == "div") {
      document.RemoveElement(e);  // the page loses its tall box
      break;
    }
  }
  EXPECT_TRUE(core_->LayoutDirty()) << "a rebuild asks for a layout";
  Paint();
  EXPECT_LT(core_->ContentHeight(), 2000);
  // The paint lays out the shorter page and pulls the offset back to the end of the new range.
  // That is 0 when what remains fits the view, hence the max.
  EXPECT_EQ(core_->ScrollY(), std::max(0.0f, core_->ContentHeight() - 500));
}

// --- Scroll bar ------------------------------------------------------------------------------

TEST_F(HtmlViewCoreTest, ScrollbarGeometryAndPixels) {
  core_->ScrollbarSettings().Mode = TVellumScrollbarMode::smAlways;
  LoadTall(2000, 750);
  // The numbers follow from view 500, content 2000 and offset 750. The track is 500 less 2 px at
  // either end, 496. The thumb takes the visible share, 496 * 500 / 2000 = 124. Its top is 2 +
  // (496 - 124) * 750 / 1500 = 188, so it covers 188..312.
  const TVellumScrollbarGeometry g = core_->ScrollbarGeometry();
  EXPECT_FLOAT_EQ(g.TrackLength, 496);
  EXPECT_FLOAT_EQ(g.ThumbLength, 124);
  EXPECT_FLOAT_EQ(g.Range, 1500);
  EXPECT_FLOAT_EQ(g.ThumbTop, 188);
  EXPECT_FLOAT_EQ(g.BarX, 400 - 6);
  const QImage& image = Paint();
  // Grey 128 at alpha 160 over white.
  const Rgba thumb{175, 175, 175, 255};
  // The samples sit on either side of each edge: y 190 and 310 are just inside the thumb 188..312,
  // 180 and 320 just outside. Across, the bar starts at x 394 and has ended by 398. The expected
  // grey is 128 * 160 / 255 + 255 * 95 / 255, about 175.
  EXPECT_TRUE(Near(PixelAt(image, 395, 250), thumb, 3)) << ToString(PixelAt(image, 395, 250));
  EXPECT_TRUE(Near(PixelAt(image, 395, 190), thumb, 3)) << ToString(PixelAt(image, 395, 190));
  EXPECT_TRUE(Near(PixelAt(image, 395, 310), thumb, 3)) << ToString(PixelAt(image, 395, 310));
  EXPECT_TRUE(Near(PixelAt(image, 395, 180), test::kWhitePixel, 2)) << "above the thumb";
  EXPECT_TRUE(Near(PixelAt(image, 395, 320), test::kWhitePixel, 2)) << "below the thumb";
  EXPECT_TRUE(Near(PixelAt(image, 392, 250), test::kWhitePixel, 2)) << "left of the bar";
  EXPECT_TRUE(Near(PixelAt(image, 398, 250), test::kWhitePixel, 2)) << "in the margin";

  // A visible track.
  core_->ScrollbarSettings().TrackColor = TVellumWebColor::Create(0, 0, 255, 255);
  // At y 100, above the thumb, nothing but the track is drawn, so its opaque blue shows unmixed.
  const QImage& tracked = Paint();
  EXPECT_TRUE(Near(PixelAt(tracked, 395, 100), test::kBluePixel, 2));

  // Short pages never show a bar; Mode 1 never does either.
  core_->ScrollbarSettings().TrackColor = TVellumWebColor::Create(0, 0, 0, 0);
  core_->ScrollbarSettings().Mode = TVellumScrollbarMode::smNever;
  EXPECT_FALSE(core_->ScrollbarVisible());
  EXPECT_TRUE(Near(PixelAt(Paint(), 395, 250), test::kWhitePixel, 2));
  core_->ScrollbarSettings().Mode = TVellumScrollbarMode::smAlways;
  // A page of 300 fits the view of 500. ScrollbarVisible still answers true, since it goes by mode
  // and fade level and not by whether there is anything to scroll; the white pixel shows that no
  // thumb is painted.
  LoadTall(300);
  EXPECT_TRUE(core_->ScrollbarVisible());
  EXPECT_TRUE(Near(PixelAt(Paint(), 395, 60), test::kWhitePixel, 2));
}

TEST_F(HtmlViewCoreTest, FadingBarAppearsOnInputAndFadesInTenTicks) {
  LoadTall(2000);
  EXPECT_FALSE(core_->ScrollbarVisible()) << "invisible until input";
  EXPECT_TRUE(Near(PixelAt(Paint(), 395, 60), test::kWhitePixel, 2));
  // The key moves the offset to 40, which puts the thumb at about 12..136, so the sample at y 60
  // lies on it.
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkDown, {}, false));
  EXPECT_EQ(core_->FadeLevel(), 1);
  EXPECT_TRUE(core_->FadeTimer().Running());
  EXPECT_FALSE(Near(PixelAt(Paint(), 395, 60), test::kWhitePixel, 2));
  // The bar can still be seen after tick 9 and is gone after tick 10, when the timer stops by
  // itself.
  for (int tick = 1; tick <= 10; ++tick) {
    Advance(50ms);
    EXPECT_EQ(core_->ScrollbarVisible(), tick < 10) << "tick " << tick;
  }
  EXPECT_FALSE(core_->FadeTimer().Running());
  EXPECT_TRUE(Near(PixelAt(Paint(), 395, 60), test::kWhitePixel, 2));

  // Hovering the bar's zone (16 px) shows it and holds it; leaving fades it.
  core_->MouseMove(390, 100);
  EXPECT_TRUE(core_->ScrollbarHovered());
  EXPECT_EQ(core_->FadeLevel(), 1);
  // A fade asked for while the pointer is over the bar has no effect: 20 ticks, twice a full fade,
  // leave the level at 1.
  core_->StartScrollbarFade();
  for (int tick = 0; tick < 20; ++tick) Advance(50ms);
  EXPECT_EQ(core_->FadeLevel(), 1) << "held while hovered";
  core_->MouseMove(384, 100);
  EXPECT_TRUE(core_->ScrollbarHovered()) << "16 px zone";
  // The zone begins at 400 - 16 = 384, so 383 is the first column outside. Leaving it starts the
  // fade without a further call.
  core_->MouseMove(383, 100);
  EXPECT_FALSE(core_->ScrollbarHovered());
  for (int tick = 0; tick < 10; ++tick) Advance(50ms);
  EXPECT_FALSE(core_->ScrollbarVisible());
}

// --- Keys ----------------------------------------------------------------------------------------

TEST_F(HtmlViewCoreTest, ScrollKeys) {
  struct Case {
    const char* name;
    TVirtualKey key;
    float from, to;
  };
  // Content 2000, view 500: the range is 1500.
  const Case cases[] = {
      {"home", TVirtualKey::vkHome, 700, 0},
      {"end", TVirtualKey::vkEnd, 700, 1500},
      {"down", TVirtualKey::vkDown, 700, 740},
      {"up", TVirtualKey::vkUp, 700, 660},
      {"page down", TVirtualKey::vkNext, 700, 1200},
      {"page up", TVirtualKey::vkPrior, 700, 200},
      {"down at the end", TVirtualKey::vkDown, 1490, 1500},
      {"up at the top", TVirtualKey::vkUp, 10, 0},
      {"page up clamped", TVirtualKey::vkPrior, 100, 0},
      {"page down clamped", TVirtualKey::vkNext, 1400, 1500},
  };
  // One page serves all cases because each sets its own starting offset. An arrow moves 40 px and
  // a page key the full view height of 500, both cut at the ends of the range: down from 1490 goes
  // just 10 px.
  LoadTall(2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core_->SetScrollY(c.from);
    EXPECT_TRUE(core_->KeyDown(c.key, {}, false));
    EXPECT_EQ(core_->ScrollY(), c.to);
  }
  // Keys the core has no use for return false, which leaves them to the host.
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkLeft, {}, false)) << "left arrow";
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkRight, {}, false)) << "right arrow";
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkX, {}, false));
}

TEST_F(HtmlViewCoreTest, ControlKeysAndTab) {
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkTab, {}, false)) << "no document";
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkC, kCtrlHeld, true)) << "no document, still handled";
  core_->LoadHtml("<p>one two</p><p>three</p>", "");
  Paint();
  // Runs before Ctrl+A, while nothing is selected: the key counts as handled, but the host's
  // clipboard callback is not called.
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkC, kCtrlHeld, true));
  EXPECT_TRUE(clipboard_.empty()) << "nothing selected, nothing copied";
  // Nothing to focus on the page: Tab is the host's, to move on.
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkTab, {}, false));
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkTab, TShiftState{TShiftStateFlag::ssShift}, false));
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkA, kCtrlHeld, true));
  EXPECT_TRUE(core_->GetDocument()->HasSelection());
  core_->SetZoom(2.5);
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vk0, kCtrlHeld, true));
  EXPECT_EQ(core_->Zoom(), 1);
  EXPECT_FALSE(core_->TextInput("x")) << "no focused input";
  EXPECT_FALSE(core_->TextInput(""));
}

// --- Wheel
// ------------------------------------------------------------------------------------------

// Tab walks the page's focusable elements and, past either end, lets go of
// the focus unhandled so that the host moves on to its next control instead
// of keeping the keyboard in the page; focus that comes back by Tab or
// Shift+Tab starts at the matching end.
TEST_F(HtmlViewCoreTest, TabLeavesThePageAtEitherEndAndComesBackAtTheMatchingEnd) {
  const TShiftState shift{TShiftStateFlag::ssShift};
  core_->LoadHtml("<p>text</p><input id=one><div id=two tabindex=0>tab</div>", "");
  Paint();
  TVellumDocument* document = core_->GetDocument();
  ASSERT_NE(document, nullptr);
  // Asks the core for its document each time instead of keeping a pointer, because the test loads
  // another page further down and goes on using this helper.
  auto focused = [&] {
    const TVellumElement* e = core_->GetDocument()->FocusedElement();
    return e != nullptr ? e->GetAttr("id") : std::string("<none>");
  };
  struct Step {
    bool shift;
    bool handled;
    const char* focus;
  };
  // The steps build on one another. Tab goes to one, then two, then out; the next Tab comes in
  // again at one. Shift+Tab from there leaves at the front, and the next one comes in at the back,
  // on two, then reaches one and leaves again. Each step out is unhandled and leaves nothing
  // focused.
  const Step steps[] = {
      {false, true, "one"}, {false, true, "two"},    {false, false, "<none>"},
      {false, true, "one"}, {true, false, "<none>"}, {true, true, "two"},
      {true, true, "one"},  {true, false, "<none>"},
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    // Compared with the count before the step, since letting go of the focus needs a repaint just
    // as taking it does.
    const int invalidates = invalidates_;
    EXPECT_EQ(core_->KeyDown(TVirtualKey::vkTab, step.shift ? shift : TShiftState{}, false),
              step.handled);
    EXPECT_EQ(focused(), step.focus);
    EXPECT_GT(invalidates_, invalidates) << "the focus mark is drawn anew";
  }

  // The last step left nothing focused, so this enters from outside. The second call shows that
  // feFirst goes to the first element even while another one has the focus.
  core_->EnterFocus(TVellumFocusEntry::feLast);
  EXPECT_EQ(focused(), "two");
  core_->EnterFocus(TVellumFocusEntry::feFirst);
  EXPECT_EQ(focused(), "one");

  // A page with nothing to focus is one stop: entering focuses nothing and
  // Tab moves on at once.
  core_->LoadHtml("<p>only text</p>", "");
  Paint();
  core_->EnterFocus(TVellumFocusEntry::feFirst);
  EXPECT_EQ(focused(), "<none>");
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkTab, {}, false));
  EXPECT_FALSE(core_->KeyDown(TVirtualKey::vkTab, shift, false));
}

TEST_F(HtmlViewCoreTest, WheelScrollsAndZooms) {
  LoadTall(2000);
  // A delta of 120 is 40 px, and other deltas count in proportion: -360 adds 120, which gives 160,
  // and +60 takes 20 back, which gives 140.
  EXPECT_TRUE(core_->MouseWheel(-120, false, 10, 10));
  EXPECT_EQ(core_->ScrollY(), 40);
  EXPECT_TRUE(core_->MouseWheel(-360, false, 10, 10));
  EXPECT_EQ(core_->ScrollY(), 160);
  EXPECT_TRUE(core_->MouseWheel(60, false, 10, 10));
  EXPECT_EQ(core_->ScrollY(), 140);
  core_->SetScrollY(1500);
  // At the end of the range the wheel still counts as handled, but no change is reported because
  // the offset stays the same.
  scroll_changes_ = 0;
  EXPECT_TRUE(core_->MouseWheel(-120, false, 10, 10)) << "handled at the end of the range";
  EXPECT_EQ(core_->ScrollY(), 1500);
  EXPECT_EQ(scroll_changes_, 0);

  // With the flag set the same wheel zooms instead, 1 to 1.1 and back. The long runs below end
  // exactly on the limits 4 and 0.25 that SetZoom keeps.
  EXPECT_TRUE(core_->MouseWheel(120, true, 10, 10));
  EXPECT_DOUBLE_EQ(core_->Zoom(), 1.1);
  EXPECT_TRUE(core_->MouseWheel(-120, true, 10, 10));
  EXPECT_DOUBLE_EQ(core_->Zoom(), 1.0);
  for (int i = 0; i < 30; ++i) core_->MouseWheel(120, true, 10, 10);
  EXPECT_EQ(core_->Zoom(), 4);
  for (int i = 0; i < 40; ++i) core_->MouseWheel(-120, true, 10, 10);
  EXPECT_EQ(core_->Zoom(), 0.25);
}

// --- Scroll bar mouse
// ------------------------------------------------------------------------------

TEST_F(HtmlViewCoreTest, TrackClicksPageAndTheThumbDrags) {
  core_->ScrollbarSettings().Mode = TVellumScrollbarMode::smAlways;
  LoadTall(2000, 750);  // thumb 188..312
  // A press on the track above the thumb goes back by one view height, 750 - 500 = 250. It also
  // asks the host for the focus.
  core_->MouseDown(true, false, 397, 100);
  EXPECT_EQ(core_->ScrollY(), 250) << "one page up";
  EXPECT_EQ(focus_requests_, 1);
  core_->MouseUp(true, 397, 100);
  core_->MouseDown(true, false, 397, 450);  // thumb now at 62.67; below it
  EXPECT_EQ(core_->ScrollY(), 750);
  core_->MouseUp(true, 397, 450);
  // The offset is 750 again, so the thumb is back at 188..312. The press at y 200 takes hold 12 px
  // below its top, and x 393 is one column left of the painted bar, which starts at 394.
  core_->MouseDown(true, false, 393, 200);  // on the thumb, in the wider click zone
  EXPECT_TRUE(core_->ThumbDragging());
  // Positions far beyond the view stop at the ends of the range, and the 12 px grip survives them,
  // as the next move shows.
  core_->MouseMove(393, 2000);
  EXPECT_EQ(core_->ScrollY(), 1500) << "lowest position is the end of the range";
  core_->MouseMove(393, -2000);
  EXPECT_EQ(core_->ScrollY(), 0);
  core_->MouseMove(393, 262);  // grabbed 12 px below the thumb's top: top 250
  // The share of the free track times the range: (250 - 2) / 372 * 1500 = 1000.
  EXPECT_NEAR(core_->ScrollY(), (250 - 2) / (496.0f - 124) * 1500, 0.01);
  core_->MouseUp(true, 393, 262);
  EXPECT_FALSE(core_->ThumbDragging());
  core_->MouseDown(true, false, 300, 200);
  EXPECT_FALSE(core_->ThumbDragging()) << "outside the zone";
  core_->MouseUp(true, 300, 200);
}

// --- Auto-scroll
// ----------------------------------------------------------------------------------------

TEST_F(HtmlViewCoreTest, DraggingNearTheEdgeAutoScrolls) {
  LoadTall(2000);
  // Auto-scrolling belongs to a selection drag, so the button has to go down in the page first.
  core_->MouseDown(true, false, 100, 100);
  ASSERT_TRUE(core_->Selecting());
  core_->MouseMove(100, 495);  // 5 px above the bottom edge
  EXPECT_TRUE(core_->AutoScrollTimer().Running());
  EXPECT_EQ(core_->AutoScrollStep(), 20);
  // Entering the zone starts the timer but does not scroll; each tick then adds the step of 20,
  // giving 20, 40 and 60.
  for (int tick = 1; tick <= 3; ++tick) {
    Advance(50ms);
    EXPECT_EQ(core_->ScrollY(), 20.0f * tick);
  }
  core_->MouseMove(100, 300);  // out of the edge zone
  EXPECT_FALSE(core_->AutoScrollTimer().Running());
  Advance(50ms);
  EXPECT_EQ(core_->ScrollY(), 60);

  // Horizontal moves in the zone raise the level: 40, 60, 80, then down again.
  core_->MouseMove(100, 495);
  // The step is 20 times the level plus one, so level 3 makes 20 * 4 = 80.
  core_->MouseMove(110, 495);
  core_->MouseMove(120, 495);
  core_->MouseMove(130, 495);
  core_->MouseMove(140, 495);
  EXPECT_EQ(core_->AutoScrollLevel(), 3);
  EXPECT_EQ(core_->AutoScrollStep(), 80);
  // A tick scrolls by the present step and then lowers the level: 60 + 80 = 140, after which the
  // step is 60 and the next tick reaches 200.
  Advance(50ms);
  EXPECT_EQ(core_->ScrollY(), 140);
  EXPECT_EQ(core_->AutoScrollStep(), 60);
  Advance(50ms);
  EXPECT_EQ(core_->ScrollY(), 200);

  // Release stops it.
  core_->MouseUp(true, 140, 495);
  EXPECT_FALSE(core_->AutoScrollTimer().Running());
  Advance(50ms);
  EXPECT_EQ(core_->ScrollY(), 200);

  // Upwards at the top edge, and the end of the range stops the timer.
  core_->MouseDown(true, false, 100, 100);
  core_->MouseMove(100, 4);
  EXPECT_EQ(core_->AutoScrollStep(), -20);
  // From 200 it takes ten ticks of 20 to reach 0. The two spare ones show that the offset stays
  // there, and the timer has stopped although the mouse is still held in the edge zone.
  for (int tick = 0; tick < 12; ++tick) Advance(50ms);
  EXPECT_EQ(core_->ScrollY(), 0);
  EXPECT_FALSE(core_->AutoScrollTimer().Running());
  core_->MouseUp(true, 100, 4);
}

TEST_F(HtmlViewCoreTest, MouseLeaveResetsCursorAndAutoScroll) {
  LoadTall(2000);
  core_->MouseDown(true, false, 100, 100);
  core_->MouseMove(100, 495);
  ASSERT_TRUE(core_->AutoScrollTimer().Running());
  // The button is still down here: leaving the view is enough to stop the timer and to ask the
  // host for the default cursor.
  core_->MouseLeave();
  EXPECT_FALSE(core_->AutoScrollTimer().Running());
  ASSERT_FALSE(cursors_.empty());
  EXPECT_EQ(cursors_.back(), TVellumCursorKind::ckDefault);
}

TEST_F(HtmlViewCoreTest, CaretToggles) {
  int restarts = 0;
  core_->Host.RestartCaretTimer = [&] { ++restarts; };
  // Shows the caret at once and has the host start its blink timer anew. The core keeps no caret
  // timer of its own in this test; ToggleCaret stands for a tick.
  core_->RestartCaret();
  EXPECT_TRUE(core_->Container().CaretVisible());
  EXPECT_EQ(restarts, 1);
  core_->ToggleCaret();
  EXPECT_FALSE(core_->Container().CaretVisible());
  // Cleared between the two toggles, so the 0 below speaks for the second one. The caret's state
  // flips even with no field focused; just the repaint is left out.
  invalidates_ = 0;
  core_->ToggleCaret();
  EXPECT_TRUE(core_->Container().CaretVisible());
  EXPECT_EQ(invalidates_, 0) << "nothing focused, no repaint";
}

// --- Anchors
// -----------------------------------------------------------------------------------------------

TEST_F(HtmlViewCoreTest, LinksThatLeaveThePageReachTheEvent) {
  std::vector<std::string> urls;
  core_->OnAnchorClick = [&](void* sender, const std::string& url) {
    EXPECT_EQ(sender, this);
    urls.push_back(url);
  };
  // Starts at 100 instead of 0, so that an unwanted jump to the top would be noticed.
  LoadTall(2000, 100);
  // A bare # goes to the event like the addresses of other pages. A # followed by a name is the
  // view's own business and is not reported, even if no element has that id.
  for (const char* url : {"#", "https://example.org/", "page.html#x"}) core_->AnchorClicked(url);
  core_->AnchorClicked("#nowhere");
  EXPECT_EQ(urls, (std::vector<std::string>{"#", "https://example.org/", "page.html#x"}));
  EXPECT_EQ(core_->ScrollY(), 100) << "an unknown fragment does nothing";
}

// --- Content changes during input
// --------------------------------------------------------------------------

TEST_F(HtmlViewCoreTest, ContentChangesWaitForTheRunningInputOperation) {
  core_->LoadHtml("<p id=first>first</p>", "");
  TVellumDocument* first = core_->GetDocument();
  {
    // As long as the guard lives, the document counts as being inside an event, and loading has to
    // wait because running code may still use its elements.
    TVellumDocument::EventGuard guard(*first);
    core_->LoadHtml("<p id=second>second</p>", "base-2");
    // Replaces the request before it, base URL included; the second page is never shown.
    core_->LoadHtml("<p id=third>third</p>", "base-3");
    EXPECT_EQ(core_->GetDocument(), first) << "the page stays while its event runs";
  }
  // A request that has waited is carried out by a later call into the core, here by the paint.
  Paint();
  // The first document is freed by now and its address may be handed out
  // again, so the new page is told by what it holds.
  ASSERT_NE(core_->GetDocument(), nullptr);
  EXPECT_EQ(core_->GetDocument()->GetElementById("first"), nullptr);
  EXPECT_NE(core_->GetDocument()->GetElementById("third"), nullptr);
  EXPECT_EQ(core_->Text(), "<p id=third>third</p>\n") << "the last request wins";
  EXPECT_EQ(core_->Container().BaseUrl(), "base-3");

  // Binary text asked for during an event raises when it is carried out.
  {
    TVellumDocument::EventGuard guard(*core_->GetDocument());
    // The length is given explicitly and takes in the control byte at the end. LoadHtml stays
    // quiet because the content is tested when the request is carried out, not when it is made.
    EXPECT_NO_THROW(core_->LoadHtml(std::string("bin\x01", 4), ""));
  }
  // The key has nothing to do with the load; it is merely the first call after the guard. The
  // exception therefore reaches whoever makes that call, and the core is left without a document
  // but can still paint.
  EXPECT_THROW(core_->KeyDown(TVirtualKey::vkDown, {}, false), EVellumBinaryContent);
  EXPECT_EQ(core_->GetDocument(), nullptr);
  EXPECT_NO_THROW(Paint());
}

// --- Page interaction --------------------------------------------------------------------------

// Blocks of known heights: tab 0..40, paragraph 40..80, check box 80..120, link
// 120..160, spacer, the anchor target at 2160, 1000 px after it.
constexpr const char* kInteractivePage =
    "<html><body style=\"margin:0\">"
    "<div id=tab style=\"height:40px\">Tab one</div>"
    "<p id=para style=\"margin:0;height:40px\">first paragraph here</p>"
    "<input id=box type=checkbox style=\"display:block;margin:0;width:40px;height:40px\">"
    "<div style=\"height:40px\"><a id=link href=\"#down\">down</a></div>"
    "<div style=\"height:2000px\"></div>"
    "<div id=down style=\"height:1000px\">target</div>"
    "</body></html>";

// Adds a laid-out page and a log of the elements that heard a click. A test sets handler_ to
// decide whether an element handles it; with none set the answer is false and the click goes on to
// the parents.
class HtmlViewCoreInteraction : public HtmlViewCoreTest {
 protected:
  // The base class goes first because it creates core_. The id is logged before the handler runs,
  // so it is kept even if the handler replaces the page. The closing Paint gives the blocks their
  // places, without which a point could not be matched to an element.
  void SetUp() override {
    HtmlViewCoreTest::SetUp();
    core_->OnElementClick = [this](void*, TVellumElement* element) {
      clicked_.push_back(element->GetAttr("id"));
      return handler_ ? handler_(element) : false;
    };
    core_->LoadHtml(kInteractivePage, "");
    Paint();
  }
  void Click(int x, int y) {
    core_->MouseDown(true, false, x, y);
    core_->MouseUp(true, x, y);
  }
  // Looks through the whole log, since an unhandled click also records the parents, with an empty
  // string for those that have no id.
  bool Clicked(const std::string& id) const {
    return std::find(clicked_.begin(), clicked_.end(), id) != clicked_.end();
  }

  std::vector<std::string> clicked_;
  std::function<bool(TVellumElement*)> handler_;
};

TEST_F(HtmlViewCoreInteraction, ClicksReachTheElementUnlessTextWasSelected) {
  Click(10, 20);
  EXPECT_TRUE(Clicked("tab"));
  clicked_.clear();

  // A drag across the paragraph's text selects it and is not a click.
  core_->MouseDown(true, false, 2, 50);
  // The button is held while moving along the paragraph at 40..80, which makes this a selection;
  // the release after it must then log nothing.
  core_->MouseMove(60, 50);
  core_->MouseMove(150, 52);
  core_->MouseUp(true, 150, 52);
  EXPECT_TRUE(core_->GetDocument()->HasSelection());
  EXPECT_TRUE(clicked_.empty());
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkC, kCtrlHeld, true));
  ASSERT_EQ(clipboard_.size(), 1u);
  EXPECT_EQ(clipboard_[0], core_->GetDocument()->GetSelectedText());
  EXPECT_FALSE(clipboard_[0].empty());

  // Pressing replaced content keeps the selection; a press on text clears it.
  core_->MouseDown(true, false, 20, 100);
  // The point (20, 100) falls on the check box at 80..120.
  ASSERT_NE(core_->GetDocument()->Pressed(), nullptr);
  EXPECT_EQ(core_->GetDocument()->Pressed()->GetTagName(), "input");
  EXPECT_TRUE(core_->GetDocument()->HasSelection());
  core_->MouseUp(true, 20, 100);
  core_->MouseDown(true, false, 10, 20);
  EXPECT_FALSE(core_->GetDocument()->HasSelection());
  core_->MouseUp(true, 10, 20);

  // A double click selects a word; its release is no click either.
  clicked_.clear();
  // A double click arrives as a full single click followed by a press with the double flag. The
  // first click is logged as usual, so the log is emptied again before the second press.
  core_->MouseDown(true, false, 5, 50);
  core_->MouseUp(true, 5, 50);
  clicked_.clear();
  core_->MouseDown(true, true, 5, 50);
  core_->MouseUp(true, 5, 50);
  EXPECT_TRUE(core_->GetDocument()->HasSelection());
  EXPECT_EQ(core_->GetDocument()->GetSelectedText(), "first");
  EXPECT_TRUE(clicked_.empty());
}

TEST_F(HtmlViewCoreInteraction, HandledClickStopsBubbling) {
  // Answering true for the block itself ends the bubbling there. The body and html have no id and
  // would show up as empty strings.
  handler_ = [](TVellumElement* element) { return element->GetAttr("id") == "tab"; };
  Click(10, 20);
  EXPECT_TRUE(Clicked("tab"));
  EXPECT_FALSE(Clicked("")) << "body and html heard nothing: " << clicked_.size();
}

TEST_F(HtmlViewCoreInteraction, CursorFollowsTheElementUnderThePointer) {
  core_->MouseMove(10, 130);
  ASSERT_FALSE(cursors_.empty());
  EXPECT_EQ(cursors_.back(), TVellumCursorKind::ckPointer);
  // The expression comes to 0, so the pointer is at the very top of the view at x 300, right of
  // the short text in the first block.
  core_->MouseMove(300, 1000 % 500);
  EXPECT_EQ(cursors_.back(), TVellumCursorKind::ckDefault);
}

TEST_F(HtmlViewCoreInteraction, FragmentLinkJumpsAndBlocksTheWheelBriefly) {
  std::vector<std::string> urls;
  core_->OnAnchorClick = [&](void*, const std::string& url) { urls.push_back(url); };
  Click(10, 130);
  EXPECT_TRUE(urls.empty()) << "an in-page jump is the view's";
  // The blocks above the target add up to 4 * 40 + 2000 = 2160. With 1000 px of target the page is
  // 3160 high, so the range of 2660 lets the target reach the top.
  EXPECT_EQ(core_->ScrollY(), 2160);
  // Wheel events 100 ms apart are swallowed until a 200 ms pause.
  for (int i = 0; i < 4; ++i) {
    // Only the tick count moves. After four events 400 ms have gone by since the jump, yet the
    // wheel is still blocked, because each swallowed event starts the wait anew.
    ticks_ += 100;
    EXPECT_TRUE(core_->MouseWheel(-120, false, 10, 10));
    EXPECT_EQ(core_->ScrollY(), 2160) << "event " << i;
  }
  ticks_ += 200;
  // The first event after the pause scrolls normally, 2160 + 40 = 2200.
  EXPECT_TRUE(core_->MouseWheel(-120, false, 10, 10));
  EXPECT_EQ(core_->ScrollY(), 2200);
}

TEST_F(HtmlViewCoreInteraction, SelectAllAndCopyTheWholePage) {
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkA, kCtrlHeld, true));
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkC, kCtrlHeld, true));
  ASSERT_EQ(clipboard_.size(), 1u);
  // Blocks are joined by one line break each; the check box and the empty spacer add neither text
  // nor a blank line.
  EXPECT_EQ(clipboard_[0], "Tab one\nfirst paragraph here\ndown\ntarget");
}

// --- Handlers that replace the page -----------------------------------------------------------

using HtmlViewCoreReentrant = HtmlViewCoreInteraction;

TEST_F(HtmlViewCoreReentrant, ClickHandlerLoadsANewPage) {
  // The load is asked for in the middle of a click on the page it replaces, so it has to wait
  // until the event is over. Returning true keeps the click from going on to the parents.
  handler_ = [this](TVellumElement*) {
    core_->LoadHtml("<p id=next>next page</p>", "");
    return true;
  };
  Click(10, 20);
  // The old page is freed: its address may come back, so the new one is told
  // by what it holds.
  ASSERT_NE(core_->GetDocument(), nullptr);
  EXPECT_EQ(core_->GetDocument()->GetElementById("tab"), nullptr);
  EXPECT_NE(core_->GetDocument()->GetElementById("next"), nullptr);
  EXPECT_EQ(core_->Text(), "<p id=next>next page</p>\n");
  // The new page needs a layout before points can be matched to its elements.
  Paint();
  core_->MouseMove(12, 25);
  Click(12, 25);
  // The handler is still set and loads the page once more, but the id was logged before that.
  EXPECT_TRUE(Clicked("next"));
}

TEST_F(HtmlViewCoreReentrant, ClickHandlerLoadsBinaryText) {
  handler_ = [this](TVellumElement*) {
    core_->LoadHtml(std::string("\x01\x02page", 6), "");
    return true;
  };
  // Press and release are sent separately because the postponed load is carried out at the end of
  // the release, and that is the call that throws.
  core_->MouseDown(true, false, 10, 20);
  EXPECT_THROW(core_->MouseUp(true, 10, 20), EVellumBinaryContent);
  EXPECT_EQ(core_->GetDocument(), nullptr);
  EXPECT_NO_THROW(Paint());
  // With no document, moves and clicks must pass without effect, and a scroll key still counts as
  // handled.
  core_->MouseMove(10, 20);
  Click(10, 20);
  EXPECT_TRUE(core_->KeyDown(TVirtualKey::vkHome, {}, false));
}

TEST_F(HtmlViewCoreReentrant, AnchorHandlerLoadsANewPage) {
  core_->LoadHtml("<a id=away href=\"other.html\">away</a>", "");
  Paint();
  // No handler_ is set here, so the element click stays unhandled and the link gets its turn. The
  // address arrives as written in the page, and the load made in this callback replaces the page
  // that holds the link.
  core_->OnAnchorClick = [this](void*, const std::string& url) {
    EXPECT_EQ(url, "other.html");
    core_->LoadHtml("<p>other</p>", "");
  };
  Click(12, 15);
  ASSERT_NE(core_->GetDocument(), nullptr);
  EXPECT_EQ(core_->Text(), "<p>other</p>\n");
}

}  // namespace
}  // namespace orvelle
