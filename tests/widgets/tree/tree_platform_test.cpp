// The platform layer: timer registry, blending, glyphs, themes, the image
// list, the renderer's insertion marker and the cursors.

#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "security/runtime/date_time.h"
#include "widgets/tree/check_images.h"
#include "widgets/tree/icon_cache.h"
#include "widgets/tree/image_list.h"
#include "widgets/tree/platform.h"
#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_interaction_support.h"
#include "widgets/tree/support/arbor_test_support.h"
#include "widgets/tree/themes.h"
#include "widgets/tree/tree_renderer.h"

namespace orvelle {
namespace {

using test::ProbeTree;
using test::ScopedFakeTimers;

TEST(ArborPlatformTimers, Registry) {
  ScopedFakeTimers timers;
  ProbeTree tree;
  // Asking for the id makes Qt create the native window now, before any timer is attached to it.
  tree.winId();
  std::vector<int> calls;
  // Timers are known by window and number together, and with a window the caller's own number
  // comes back as the result.
  EXPECT_EQ(StartWindowTimer(&tree, 7, 100, [&](unsigned) { calls.push_back(1); }), 7u);
  timers->Fire(&tree, 7);
  StopWindowTimer(&tree, 7);
  EXPECT_FALSE(timers->Running(&tree, 7));
  EXPECT_EQ(StartWindowTimer(&tree, 7, 100, [&](unsigned) { calls.push_back(2); }), 7u);
  timers->Fire(&tree, 7);
  EXPECT_EQ(calls, (std::vector<int>{1, 2})) << "a restart uses the new callback";
  StopWindowTimer(&tree, 7);

  // A tick needs somewhere to go, either a window or a callback. With neither, nothing is started
  // and 0 reports the failure.
  EXPECT_EQ(StartWindowTimer(nullptr, 3, 100), 0u) << "no window and no callback";
  // Without a window the callback is enough, and the returned id is the one to use; only a value
  // other than 0 is promised, not the number 3 passed in.
  const unsigned id = StartWindowTimer(nullptr, 3, 100, [&](unsigned) { calls.push_back(3); });
  EXPECT_NE(id, 0u);

  // Without a callback the tick reaches the window's timer handler: the
  // change timer reports the pending change.
  int changes = 0;
  tree.OnChange = [&](TBaseArborTree*, PArborNode) { ++changes; };
  // With a delay set, selecting a node does not call OnChange directly but starts the change
  // timer, so the count stays 0 until that timer fires.
  tree.SetChangeDelay(50);
  tree.SetRootNodeCount(1);
  tree.SetSelected(tree.GetFirst(), true);
  EXPECT_EQ(changes, 0);
  ASSERT_TRUE(timers->Running(&tree, kChangeTimer));
  timers->Fire(&tree, kChangeTimer);
  EXPECT_EQ(changes, 1);
}

TEST(ArborPlatformTimers, TickCountIsMonotonicAndWide) {
  // The manual clock stands in for the system clock within this scope, so 60 days pass at once and
  // the difference is exact.
  auto clock = std::make_shared<ManualClock>(TDateTime{46000});
  ScopedClock scoped(clock);
  const uint64_t start = TickCount();
  clock->Advance(std::chrono::hours(24 * 60));  // beyond a 32-bit millisecond count
  // 60 days are 5,184,000,000 ms, while 32 bits end at 4,294,967,295, about 49.7 days. A narrower
  // count would have wrapped and given a smaller difference.
  EXPECT_EQ(TickCount() - start, 60ull * 24 * 3600 * 1000);
}

// fill() stores the number unchanged in the pixels, so a colour that is not opaque has to be given
// already multiplied by its alpha, as 0x7F7F7F7F is.
QImage Filled(int w, int h, QRgb color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// One blend and its result. Mode 0 mixes source into destination by alpha out of 256 and then adds
// bias. Mode 3 blends one constant colour, handed over in bias, and the source plays no part.
struct BlendCase {
  const char* name;
  int mode;
  int alpha;
  int bias;
  QRgb source;
  QRgb destination;
  QRgb expected;
};

// Worked rows: half way, 0x20 * 128 / 256 = 0x10. With bias 20 (0x14) each of the four bytes
// grows, so 0xF0 and 0xF5 stop at 0xFF, 0x10 becomes 0x24 and 0x0A becomes 0x1E. White at 128
// gives 255 * 128 / 256 = 127, or 0x7F.
const BlendCase kBlendCases[] = {
    {"alpha 0 keeps the target", 0, 0, 0, 0xFF102030, 0xFF405060, 0xFF405060},
    {"alpha 256 copies", 0, 256, 0, 0xFF102030, 0xFF405060, 0xFF102030},
    {"half way", 0, 128, 0, 0xFF000000, 0xFF204060, 0xFF102030},
    {"bias lightens and clamps", 0, 0, 20, 0xFF000000, 0xF0F5100A, 0xFFFF241E},
    {"white over black at 128: an opaque pixel stays opaque", 3, 128, clWhite, 0, 0xFF000000,
     0xFF7F7F7F},
    {"constant red over white at 256", 3, 256, clRed, 0, 0xFFFFFFFF, 0xFFFF0000},
    {"over a transparent pixel the colour lies at its alpha", 3, 128, clWhite, 0, 0x00000000,
     0x7F7F7F7F},
    {"blue stays blue", 3, 256, clBlue, 0, 0xFF000000, 0xFF0000FF},
};

TEST(ArborPlatformBlend, Vectors) {
  for (const auto& c : kBlendCases) {
    SCOPED_TRACE(c.name);
    QImage source = Filled(4, 4, c.source);
    QImage destination = Filled(4, 4, c.destination);
    BlendDIBRect(&source, &destination, Rect(0, 0, 4, 4), TPoint{0, 0}, c.mode, c.alpha, c.bias);
    // Both images hold a single colour and the rectangle covers them fully, so one inner pixel
    // stands for the whole result.
    EXPECT_EQ(destination.pixel(2, 2), c.expected);
  }
}

TEST(ArborPlatformBlend, RectanglesHalfOutsideAreClipped) {
  QImage source = Filled(10, 10, 0xFF000000);
  // Only column 0 is white, so a white pixel in the target proves which source column landed there
  // and not merely that something was copied.
  for (int y = 0; y < 10; ++y) source.setPixel(0, y, 0xFFFFFFFF);
  QImage destination = Filled(8, 6, 0xFF000000);
  // Source rectangle sticking out left and below; target sticking out right.
  BlendDIBRect(&source, &destination, Rect(-3, 7, 5, 15), TPoint{4, 2}, 0, 256, 0);
  // Only source column 0 (white) lands at x = 4 + 3 = 7, rows 2 + 0 .. 2 + 2.
  EXPECT_EQ(destination.pixel(7, 2), 0xFFFFFFFFu);
  // The source has rows 7 to 9 only, three of the eight asked for, so row 4 is the last one
  // written and row 5 keeps its old colour.
  EXPECT_EQ(destination.pixel(7, 4), 0xFFFFFFFFu);
  EXPECT_EQ(destination.pixel(7, 5), 0xFF000000u);
  EXPECT_EQ(destination.pixel(6, 2), 0xFF000000u);
  // Entirely outside: nothing happens, nothing is touched.
  BlendDIBRect(&source, &destination, Rect(0, 0, 5, 5), TPoint{-20, 40}, 0, 256, 0);
  // Mode 3 takes no source image. The target square runs from -2 to 2 on both axes, so after
  // clipping 0 to 2 remain and the pixel at (3, 3) lies just outside.
  BlendDIBRect(nullptr, &destination, Rect(0, 0, 5, 5), TPoint{-2, -2}, 3, 128, clWhite);
  EXPECT_EQ(destination.pixel(0, 0), 0xFF7F7F7Fu) << "the fourth byte stays opaque";
  EXPECT_EQ(destination.pixel(3, 3), 0xFF000000u);
}

TEST(ArborPlatformBlend, OtherByteOrdersAreLeftAlone) {
  // RGBA8888 keeps its bytes as red, green, blue, alpha: blending it in the
  // blue-green-red order would swap red and blue.
  QImage destination(4, 4, QImage::Format_RGBA8888);
  destination.fill(QColor(0, 0, 0));
  BlendDIBRect(nullptr, &destination, Rect(0, 0, 4, 4), TPoint{0, 0}, 3, 256, clRed);
  // Red at 256 would replace the pixel completely, so black that is still black shows that the
  // call left this format alone.
  EXPECT_EQ(destination.pixel(1, 1), qRgb(0, 0, 0));
}

TEST(ArborGlyphs, SizeRules) {
  // The nearest of 16, 24, 32 and 48 is taken, and a tie goes to the smaller one: 20, 28 and 40
  // lie exactly half way and go down, one more goes up.
  const int snap[][2] = {{20, 16}, {21, 24}, {28, 24}, {29, 32}, {40, 32}, {41, 48}};
  for (const auto& s : snap) EXPECT_EQ(TIconCache::SnapIconSize(s[0], 1.0), s[1]) << s[0];
  // The size is multiplied by the ratio before it is snapped: 11 * 2 = 22, which is nearer to 24
  // than to 16.
  EXPECT_EQ(TIconCache::SnapIconSize(11, 2.0), 24);
  // Button glyphs exist in odd sizes from 9 to 49. An even request goes down by one, 16 to 15, and
  // requests beyond either end are held at 9 and 49.
  const int button[][2] = {{8, 9}, {50, 49}, {16, 15}, {13, 13}};
  for (const auto& b : button) {
    EXPECT_EQ(TIconCache::IconSizeFor(TIconType::itWindowsPlusNormal, b[0]), b[1]) << b[0];
  }
  TIconCache cache;
  const QImage* icon = cache.GetIcon(TIconType::itTriangleExpandedHot, TThemeMode::tmDark, 16);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 15);
  // The same pointer comes back the second time, so the cache keeps the image and callers only
  // borrow it.
  EXPECT_EQ(cache.GetIcon(TIconType::itTriangleExpandedHot, TThemeMode::tmDark, 16), icon)
      << "loaded once";
}

TEST(ArborGlyphs, EveryNameLoadsAtItsSize) {
  int loaded = 0;
  for (TThemeMode theme : {TThemeMode::tmLight, TThemeMode::tmDark}) {
    for (int k = 0; k < kIconTypeCount; ++k) {
      std::vector<int> sizes;
      // The first eight types are button glyphs with 21 odd sizes each; the others come in the
      // four sizes used for snapping.
      if (k < 8) {
        for (int s = 9; s <= 49; s += 2) sizes.push_back(s);
      } else {
        sizes = {16, 24, 32, 48};
      }
      for (int size : sizes) {
        const std::string name = GlyphResourceName(static_cast<TIconType>(k), theme, size);
        // The picture is read straight from the resources, past the cache, so a missing file or a
        // wrong name shows up here as an empty size.
        const QImage image(QString(":/arbor/") + QString::fromStdString(name), "PNG");
        EXPECT_EQ(image.size(), QSize(size, size)) << name;
        ++loaded;
      }
    }
    for (int index = 1; index <= 24; ++index) {
      for (int size : {16, 24, 32, 40, 48}) {
        auto image = TIconCache::LoadCheckImage(index, theme, size);
        ASSERT_NE(image, nullptr) << CheckResourceName(index, theme, size);
        EXPECT_EQ(image->size(), QSize(size, size));
        ++loaded;
      }
    }
  }
  // For each theme, 8 * 21 = 168 button glyphs, 4 * 4 = 16 others and 24 * 5 = 120 check images
  // make 304; two themes make 608. A new type or size has to change this number too.
  EXPECT_EQ(loaded, 608);
  EXPECT_EQ(GlyphResourceName(TIconType::itSortAscending, TThemeMode::tmLight, 16),
            "ST_SORT_ASC_LIGHT_16");
  // The index is padded to two digits, so 5 is written 05.
  EXPECT_EQ(CheckResourceName(5, TThemeMode::tmDark, 24), "ST_CHECK_05_DARK_24");
  // Check images are numbered from 1; index 0 has no picture and yields null rather than an empty
  // image.
  EXPECT_EQ(TIconCache::LoadCheckImage(0, TThemeMode::tmLight, 16), nullptr);
}

TEST(ArborThemes, WindowColourLuminance) {
  // The colour table is shared by the whole process. Setting one returns the table it replaces,
  // which is put back at the end so that later tests see the usual colours.
  const TSystemColorTable saved = SetSystemColorTable(DefaultSystemColorTable());
  // Changes the window colour alone in a fresh default table, so one call leaves nothing behind
  // for the next.
  auto withWindow = [](uint8_t r, uint8_t g, uint8_t b) {
    TSystemColorTable t = DefaultSystemColorTable();
    t[static_cast<size_t>(TSystemColorIndex::COLOR_WINDOW)] =
        static_cast<uint32_t>(RGBColor(r, g, b));
    SetSystemColorTable(t);
    return IsDarkWindowColor();
  };
  EXPECT_FALSE(withWindow(255, 255, 255));
  EXPECT_TRUE(withWindow(30, 30, 30));
  // 128 / 255 = 0.502 is just above one half, which pins the side on which the limit falls.
  EXPECT_FALSE(withWindow(128, 128, 128)) << "0.502 counts as light";
  SetSystemColorTable(saved);
}

// The tree draws its grey text (the caption of the header column under the
// mouse, the message of an empty list) to be read, on the list's window
// colour and on the header's button face, as Windows' grey text reads
// (about 5:1); Qt's disabled text is meant to fade and does not.
double ArborContrast(uint32_t a, uint32_t b) {
  // Relative luminance as in the WCAG contrast formula. Table colours keep red in the lowest byte,
  // so the weights are applied from the low byte up, the reverse of a QRgb.
  auto luminance = [](uint32_t c) {
    auto channel = [](uint32_t v) {
      const double x = v / 255.0;
      return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) +
           0.0722 * channel((c >> 16) & 0xFF);
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour always goes on top, so the order of the arguments does not matter. Results
  // run from 1 for equal colours to 21 for black on white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ArborPlatformColors, GreyTextReadsOnTheWindowAndTheButtonFace) {
  struct Case {
    const char* name;
    QColor text, window, button, disabledText;
  };
  const Case cases[] = {
      {"Fusion light", QColor(0, 0, 0), QColor(255, 255, 255), QColor(239, 239, 239),
       QColor(190, 190, 190)},
      {"grey-blue light", QColor(35, 38, 41), QColor(252, 252, 252), QColor(239, 240, 241),
       QColor(160, 162, 162)},
      {"dark", QColor(255, 255, 255), QColor(42, 42, 42), QColor(53, 53, 53),
       QColor(100, 100, 100)},
  };
  using enum TSystemColorIndex;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor derives a whole palette from the button colour; the roles set afterwards
    // replace the derived ones, so they have to come second.
    QPalette palette(c.button);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Base, c.window);
    // These disabled colours are deliberately faint. Grey 190 on white has a contrast of only
    // about 1.9, so a table that simply copied it would fail the limit of 4.5.
    palette.setColor(QPalette::Disabled, QPalette::Text, c.disabledText);
    const TSystemColorTable table = SystemColorsFromPalette(palette);
    const uint32_t grey = table[static_cast<size_t>(COLOR_GRAYTEXT)];
    EXPECT_GE(ArborContrast(grey, table[static_cast<size_t>(COLOR_WINDOW)]), 4.5);
    EXPECT_GE(ArborContrast(grey, table[static_cast<size_t>(COLOR_BTNFACE)]), 4.5);
    // Still grey: clearly apart from the text itself.
    EXPECT_LE(ArborContrast(grey, table[static_cast<size_t>(COLOR_WINDOWTEXT)]), 7.0);
  }
}

TEST(ArborCheckImages, SharedLists) {
  // No shared list exists for the system kind, so callers have to expect null here.
  EXPECT_EQ(CheckImageList(TCheckImageKind::ckSystem), nullptr);
  ArborImageList* light = CheckImageList(TCheckImageKind::ckLight);
  ASSERT_NE(light, nullptr);
  // Each kind has one list that is handed out again on every call, so pointers can be compared and
  // the caller must not delete it.
  EXPECT_EQ(CheckImageList(TCheckImageKind::ckLight), light);
  EXPECT_NE(CheckImageList(TCheckImageKind::ckDark), light);
  // Images 1 to 24 plus an unused place at 0, so a check image index can be used directly as the
  // list index.
  EXPECT_EQ(light->Count(), 25);
  EXPECT_EQ(light->Resolution(5, 16, 1.0)->width(), 16);
  // The smallest picture that covers size times ratio is chosen: 16 * 1.5 = 24 and 24 * 2 = 48. 16
  // * 4 = 64 exceeds them all, so the largest, 48, is used.
  EXPECT_EQ(light->Resolution(5, 16, 1.5)->width(), 24);
  EXPECT_EQ(light->Resolution(5, 16, 2.0)->width(), 32);
  EXPECT_EQ(light->Resolution(5, 24, 2.0)->width(), 48);
  EXPECT_EQ(light->Resolution(5, 16, 4.0)->width(), 48) << "the largest when none is big enough";
}

TEST(ArborImageListTest, ChangesAndRemoval) {
  auto list = std::make_unique<ArborImageList>(16, 16);
  int changes = 0;
  QObject::connect(list.get(), &ArborImageList::changed, [&] { ++changes; });
  // The bracket holds the signal back, so two additions are reported as one change when it closes.
  list->BeginUpdate();
  list->Add({QImage(16, 16, QImage::Format_ARGB32_Premultiplied)});
  list->Add({QImage(16, 16, QImage::Format_ARGB32_Premultiplied)});
  list->EndUpdate();
  EXPECT_EQ(changes, 1);
  // The height follows the width in proportion, so a 16 x 16 list asked for a width of 32 gives 32
  // x 32.
  EXPECT_EQ(list->SizeForWidth(32), (TSize{32, 32}));

  ProbeTree tree;
  tree.SetImages(list.get());
  tree.SetStateImages(list.get());
  // The tree does not own its image lists. Deleting one while the tree still uses it must reset
  // both properties, or the next paint would follow a dangling pointer.
  list.reset();
  EXPECT_EQ(tree.Images(), nullptr) << "a freed list clears the reference";
  EXPECT_EQ(tree.StateImages(), nullptr);
}

// A canvas that records the polygons drawn on it.
class RecordingCanvas : public TArborCanvas {
 public:
  // Nothing is passed on to the base class, so no painter is needed. Brush and pen are noted at
  // the moment of the call because the renderer puts the old ones back afterwards.
  void Polygon(const std::vector<TPoint>& points) override {
    polygons.push_back(points);
    brushes.push_back(Brush().Color);
    penStyles.push_back(Pen().Style);
  }
  std::vector<std::vector<TPoint>> polygons;
  std::vector<TColor> brushes;
  std::vector<TPenStyle> penStyles;
};

TEST(ArborRenderer, InsertionMarker) {
  TTreeRenderer renderer(TSize{13, 13}, 1.0, TArborButtonStyle::bsRectangle);
  RecordingCanvas canvas;
  canvas.Brush().Color = clBlue;
  // The bar is inset by 2 on both sides, so it runs from x 12 to 108. Above, it lies between y 20
  // and 22 with ends reaching down to 26. Below, it starts at 44, the last row before 45, and its
  // ends reach up to 37.
  const TRect r = Rect(10, 20, 110, 45);
  renderer.DrawInsertionMarker(canvas, r, clRed, true);
  renderer.DrawInsertionMarker(canvas, r, clLime, false);
  ASSERT_EQ(canvas.polygons.size(), 2u);
  EXPECT_EQ(canvas.polygons[0],
            (std::vector<TPoint>{{12, 20}, {108, 20}, {108, 26}, {104, 22}, {16, 22}, {12, 26}}));
  EXPECT_EQ(canvas.polygons[1],
            (std::vector<TPoint>{{12, 44}, {108, 44}, {108, 37}, {103, 42}, {17, 42}, {12, 37}}));
  EXPECT_EQ(canvas.brushes, (std::vector<TColor>{clRed, clLime}));
  // Without a pen the polygon is only filled; an outline would make the marker thicker than its
  // points say.
  EXPECT_EQ(canvas.penStyles[0], TPenStyle::psClear);
  EXPECT_EQ(canvas.Brush().Color, clBlue) << "restored";
  EXPECT_EQ(canvas.Pen().Style, TPenStyle::psSolid);
}

TEST(ArborRenderer, GlyphsAtTheDevicePixelRatio) {
  // The renderer's scale is the canvas's device pixel ratio: a sort arrow of
  // 16 pixels at 1x, 24 at 1.5x and 2x, each drawn one pixel per device pixel.
  for (double ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    QImage image(static_cast<int>(40 * ratio), static_cast<int>(40 * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    // From here on the painter works in units of 40 x 40 at every ratio, while pixel() still
    // counts device pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    TArborCanvas canvas;
    canvas.SetPainter(&painter);
    TTreeRenderer renderer(TSize{13, 13}, ratio, TArborButtonStyle::bsRectangle);
    renderer.DrawSortArrow(canvas, Rect(0, 0, 40, 40), false);
    painter.end();
    const int glyph = TIconCache::SnapIconSize(11, ratio);
    // Inked pixels stay inside the centred glyph square (device pixels).
    const int origin = static_cast<int>((40 - glyph / ratio) / 2 * ratio);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != 0xFFFFFFFFu) {
          ++inked;
          // One pixel of slack on either side allows for rounding and soft edges.
          EXPECT_GE(x, origin - 1);
          EXPECT_LE(x, origin + glyph);
        }
      }
    }
    // Without a minimum of ink, an empty image would pass the position checks above.
    EXPECT_GT(inked, glyph / 2);
  }
}

// The platform's cursor numbers as Qt cursors: the shape of the same
// meaning, a drawn cursor where Qt has none, the arrow for the rest.
TEST(ArborCursors, PlatformNumbersAsQtCursors) {
  // The number is kept beside the constant so that the constants' values are checked too, not just
  // the shapes they lead to.
  struct Case {
    TCursor cursor;
    int number;
    Qt::CursorShape shape;
  };
  // The last three rows use plain numbers: -5 is a gap in the sequence, -31 lies past its end and
  // 7 is positive. All of them must fall back to the arrow.
  const Case cases[] = {
      {crDefault, 0, Qt::ArrowCursor},
      {crNone, -1, Qt::BlankCursor},
      {crArrow, -2, Qt::ArrowCursor},
      {crCross, -3, Qt::CrossCursor},
      {crIBeam, -4, Qt::IBeamCursor},
      {crSizeNESW, -6, Qt::SizeBDiagCursor},
      {crSizeNS, -7, Qt::SizeVerCursor},
      {crSizeNWSE, -8, Qt::SizeFDiagCursor},
      {crSizeWE, -9, Qt::SizeHorCursor},
      {crUpArrow, -10, Qt::UpArrowCursor},
      {crHourGlass, -11, Qt::WaitCursor},
      {crDrag, -12, Qt::DragMoveCursor},
      {crNoDrop, -13, Qt::ForbiddenCursor},
      {crHSplit, -14, Qt::SplitHCursor},
      {crVSplit, -15, Qt::SplitVCursor},
      {crMultiDrag, -16, Qt::BitmapCursor},
      {crSQLWait, -17, Qt::BitmapCursor},
      {crNo, -18, Qt::ForbiddenCursor},
      {crAppStart, -19, Qt::BusyCursor},
      {crHelp, -20, Qt::WhatsThisCursor},
      {crHandPoint, -21, Qt::PointingHandCursor},
      {crSizeAll, -22, Qt::SizeAllCursor},
      {crSizeNW, -23, Qt::SizeFDiagCursor},
      {crSizeN, -24, Qt::SizeVerCursor},
      {crSizeNE, -25, Qt::SizeBDiagCursor},
      {crSizeW, -26, Qt::SizeHorCursor},
      {crSizeE, -27, Qt::SizeHorCursor},
      {crSizeSW, -28, Qt::SizeBDiagCursor},
      {crSizeS, -29, Qt::SizeVerCursor},
      {crSizeSE, -30, Qt::SizeFDiagCursor},
      {-5, -5, Qt::ArrowCursor},
      {-31, -31, Qt::ArrowCursor},
      {7, 7, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(c.cursor, c.number);
    const QCursor cursor = CursorFromArbor(c.cursor);
    EXPECT_EQ(cursor.shape(), c.shape);
    // BitmapCursor marks the shapes drawn by the platform layer; only these carry a pixmap and a
    // hot spot of their own to check.
    if (c.shape == Qt::BitmapCursor) {
      EXPECT_FALSE(cursor.pixmap().isNull());
      test::SaveTestPicture(cursor.pixmap().toImage(),
                            ("arbor_drawn_cursor_" + std::to_string(-c.number)).c_str());
      EXPECT_EQ(cursor.hotSpot(), QPoint(1, 1)) << "the arrow's tip";
    }
  }
  // Both drawn cursors report the same shape, so only their pictures can show that two different
  // ones were made.
  EXPECT_NE(CursorFromArbor(crMultiDrag).pixmap().toImage(),
            CursorFromArbor(crSQLWait).pixmap().toImage());
}

}  // namespace
}  // namespace orvelle
