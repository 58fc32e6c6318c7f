/*
 * Checks the dark style from its plain calculations up to finished widgets. The first tests feed
 * tables to the functions for glyph sizes, names, grey values, spin arrows and the size grip. The
 * widget tests share a fixture that puts one style object and the dark palette on a widget, then
 * grab it into an image and compare single pixels with fixed colours. Most sample positions come
 * from the widget's or the style's own geometry, so the size has to be set before they are asked
 * for. Each widget test saves its picture before comparing, which leaves something to look at when
 * a check fails.
 */
#include "ui/theme/dark_style.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QStyleOptionButton>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "ui/support/menu_ink.h"
#include "ui/support/test_output.h"
#include "ui/theme/dark_palette.h"

namespace orvelle {
namespace {

TEST(DarkStyleGlyphs, SizeAndStateTables) {
  // The smaller side decides, and it goes down to the nearest glyph size: 27 x 40 gives 24 and 40
  // x 21 gives 20. Sides below 16, zero included, still get 16, and nothing goes above 32.
  const struct {
    int w, h, size;
  } sizes[] = {{22, 22, 20}, {12, 12, 16}, {32, 32, 32}, {40, 40, 32},
               {16, 16, 16}, {27, 40, 24}, {40, 21, 20}, {0, 0, 16}};
  for (const auto& s : sizes) EXPECT_EQ(DarkGlyphSize(s.w, s.h), s.size) << s.w << "x" << s.h;

  // The glyph is on when exactly one of the two flags is set, so a pressed control already shows
  // the state that the click will lead to.
  const struct {
    bool checked, pressed, on;
  } states[] = {
      {false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const auto& s : states) EXPECT_EQ(DarkGlyphOn(s.checked, s.pressed), s.on);

  // The first argument selects the radio glyph and the second the on state. Both are plain bools,
  // so swapping them would compile.
  EXPECT_EQ(DarkGlyphName(false, true, 24).toStdString(), "CHECK_ON_24");
  EXPECT_EQ(DarkGlyphName(true, false, 16).toStdString(), "RADIO_OFF_16");
}

// Two kinds, two states and five sizes make the twenty. The glyph must fill its middle and leave
// its corner clear in the off state too.
TEST(DarkStyleGlyphs, AllTwentyGlyphsLoadAtTheirSizes) {
  for (bool radio : {false, true}) {
    for (bool on : {false, true}) {
      for (int size : {16, 20, 24, 28, 32}) {
        const QImage glyph = DarkGlyph(radio, on, size, false);
        SCOPED_TRACE(DarkGlyphName(radio, on, size).toStdString());
        // A glyph that failed to load would have another size, so the test stops here before it
        // reads pixels that may not exist.
        ASSERT_EQ(glyph.size(), QSize(size, size));
        EXPECT_EQ(glyph.pixelColor(size / 2, size / 2).alpha(), 255);
        EXPECT_EQ(glyph.pixelColor(0, 0).alpha(), 0) << "transparent corner";
      }
    }
  }
  // The last argument asks for the grey version. Equal red, green and blue in every pixel means
  // that no tint is left, even on the soft edges.
  const QImage grey = DarkGlyph(false, true, 16, true);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const QColor c = grey.pixelColor(x, y);
      ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
    }
  }
}

TEST(DarkStyleGlyphs, GreyIsTheWeightedSum) {
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  // A colour made from three values is opaque, so the premultiplied format stores the channels
  // unchanged and the sum can be checked exactly.
  image.setPixelColor(0, 0, QColor(42, 130, 218));
  const QColor grey = GreyedImage(image).pixelColor(0, 0);
  // round(0.2125 × 42 + 0.7154 × 130 + 0.0721 × 218) = round(8.925 + 93.002 + 15.7178) = 118
  EXPECT_EQ(grey, QColor(118, 118, 118));
}

TEST(DarkStyleSpin, ArrowFormulaTable) {
  // a and d are the inputs, h and b the expected height and base. The base is 2h - 1 in every row.
  // For {7, 3} the half (7 + 1) / 2 = 4 is held to 3, giving base 5; for {1, 1} the result 1 is
  // raised to 3, so the minimum wins over D.
  const struct {
    int a, d, h, b;
  } cases[] = {
      {8, 10, 4, 7},                   // round(4.5) = 4 (halves to even), base 7
      {10, 10, 6, 11},                 // round(5.5) = 6
      {9, 10, 5, 9},   {20, 5, 5, 9},  // (A + 1) / 2 > D: height D, base 2D - 1
      {3, 10, 3, 5},                   // minimums
      {1, 1, 3, 5},    {7, 3, 3, 5},
  };
  for (const auto& c : cases) {
    // Both start at zero, which no row expects, so a result that is never written shows up as a
    // failure.
    int h = 0, b = 0;
    SpinArrowSize(c.a, c.d, h, b);
    EXPECT_EQ(h, c.h) << c.a << "," << c.d;
    EXPECT_EQ(b, c.b) << c.a << "," << c.d;
  }
}

TEST(DarkStyleStatusBar, SizeGripIsSixSquaresInTheCorner) {
  // The area ends at x = 130 and y = 70, and the outermost square covers 124 to 127 and 64 to 67,
  // which leaves two pixels free on both sides. Squares are 4 wide and repeat every 6. The columns
  // hold one, two and three squares from left to right, each listed from the bottom up, and the
  // comparison depends on that order.
  const std::vector<QRect> squares = SizeGripSquares(QRect(100, 50, 30, 20));
  const std::vector<QRect> expected = {{112, 64, 4, 4}, {118, 64, 4, 4}, {118, 58, 4, 4},
                                       {124, 64, 4, 4}, {124, 58, 4, 4}, {124, 52, 4, 4}};
  EXPECT_EQ(squares, expected);
}

// setStyle does not take ownership of the style. The fixture holds it as a member, so it outlives
// the widgets, which are locals of the test bodies.
class DarkStyleWidgets : public ::testing::Test {
 protected:
  void Darken(QWidget& w) {
    w.setStyle(&style_);
    w.setPalette(DarkPalette());
  }
  TDarkStyle style_;
};

TEST_F(DarkStyleWidgets, DisabledCheckedCheckBoxShowsTheGreyGlyph) {
  QCheckBox box;
  Darken(box);
  box.setChecked(true);
  box.setEnabled(false);
  // No layout sizes a widget that stands alone and is not shown, so the test gives it its
  // preferred size before the grab.
  box.resize(box.sizeHint());
  const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  testing::SaveTestPicture(shot, "dark-checkbox-disabled");

  QStyleOptionButton option;
  // Copies the box's rectangle, state and palette into the option, so the style reports the
  // indicator for this very box and the glyph can be compared at that offset.
  option.initFrom(&box);
  const QRect indicator = style_.subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
  ASSERT_EQ(indicator.size(), QSize(16, 16));
  const QImage glyph = DarkGlyph(false, true, 16, true);
  int compared = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const QColor g = glyph.pixelColor(x, y);
      if (g.alpha() != 255) continue;  // edges blend with the background
      const QColor s = shot.pixelColor(indicator.left() + x, indicator.top() + y);
      // One step of difference is allowed for rounding when the glyph is painted and converted.
      // The two checks after it allow none, because a grey pixel has to stay grey.
      ASSERT_NEAR(s.red(), g.red(), 1) << x << "," << y;
      ASSERT_EQ(s.red(), s.green());
      ASSERT_EQ(s.green(), s.blue());
      ++compared;
    }
  }
  // Guards against a loop that skipped nearly everything: of the 16 x 16 = 256 pixels, more than
  // 100 must have been opaque and compared.
  EXPECT_GT(compared, 100);
}

TEST_F(DarkStyleWidgets, MenuShowsTheSelectedFillAndTheSeparator) {
  QMenu menu;
  Darken(menu);
  QAction* first = menu.addAction("Refresh");
  menu.addSeparator();
  menu.addAction("Exit");
  // Selects the item without a mouse, so the picture does not depend on where the pointer is.
  menu.setActiveAction(first);
  menu.resize(menu.sizeHint());
  const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  testing::SaveTestPicture(shot, "dark-menu");

  const QRect item = menu.actionGeometry(first);
  // Three pixels from the right edge lies beyond the short caption, so only the fill is sampled
  // there.
  EXPECT_EQ(shot.pixelColor(item.right() - 3, item.center().y()), QColor(42, 130, 218));
  const QRect separator = menu.actionGeometry(menu.actions()[1]);
  // The separator is a line at half height. The next checks expect the line colour on it and the
  // plain menu colour at the top of the same item.
  const int y = separator.top() + separator.height() / 2;
  EXPECT_EQ(shot.pixelColor(separator.center().x(), y), QColor(112, 112, 112));
  EXPECT_EQ(shot.pixelColor(separator.center().x(), separator.top()), QColor(45, 45, 45));
  const QRect other = menu.actionGeometry(menu.actions()[2]);
  EXPECT_EQ(shot.pixelColor(other.right() - 3, other.center().y()), QColor(45, 45, 45));
}

// A checked menu item without an icon (the Language menu's) shows the check
// background, a rounded square in the check column, with the check mark on
// it; a radio item shows the same mark, not a dot.
TEST_F(DarkStyleWidgets, CheckedMenuItemsShowTheCheckBackgroundAndMark) {
  QMenu menu;
  Darken(menu);
  QAction* check = menu.addAction("Details");
  check->setCheckable(true);
  check->setChecked(true);
  // The group is a child of the menu and also a local. Being declared after the menu it is
  // destroyed first and leaves the menu's child list, so the menu does not delete it a second
  // time.
  QActionGroup group(&menu);
  group.setExclusive(true);
  QAction* radio = menu.addAction("English");
  radio->setCheckable(true);
  // Membership in an exclusive group is what makes Qt describe an item to the style as a radio
  // item; \"Details\" has no group and stays a plain check item.
  radio->setActionGroup(&group);
  radio->setChecked(true);
  QAction* other = menu.addAction("Deutsch");
  other->setCheckable(true);
  other->setActionGroup(&group);
  menu.resize(menu.sizeHint());
  const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  testing::SaveTestPicture(shot, "dark-menu-checked");

  const QColor menuColor(45, 45, 45), background(81, 81, 81), mark(212, 212, 212);
  // The check column: 20 × 20 from two pixels in, its background one pixel
  // inside that.
  auto column = [&](QAction* action) {
    const QRect item = menu.actionGeometry(action);
    // The column is centred in the item's height: in an item 26 high it starts 3 pixels below the
    // top. One pixel less on each side leaves 18 x 18 = 324 pixels for the background.
    return QRect(item.left() + 2, item.top() + (item.height() - 20) / 2, 20, 20);
  };
  // Counts the pixels of a rectangle whose channels each lie within the tolerance of the colour;
  // with tolerance 0 only exact matches count.
  auto count = [&](const QRect& r, const QColor& color, int tolerance) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - color.red()) <= tolerance &&
            std::abs(c.green() - color.green()) <= tolerance &&
            std::abs(c.blue() - color.blue()) <= tolerance) {
          ++n;
        }
      }
    }
    return n;
  };
  for (QAction* action : {check, radio}) {
    SCOPED_TRACE(action->text().toStdString());
    const QRect r = column(action);
    // Corners of the rounded background show the menu; its inside is the
    // background colour around the mark.
    EXPECT_EQ(shot.pixelColor(r.left() + 1, r.top() + 1), menuColor);
    EXPECT_EQ(shot.pixelColor(r.left() + 3, r.center().y()), background);
    EXPECT_EQ(shot.pixelColor(r.center().x(), r.top() + 2), background);
    EXPECT_GT(count(r, background, 0), 120);
    // The mark's soft edges blend with the background, hence the tolerance of 30. Background (81)
    // and mark (212) are 131 apart, so plain background is never counted as mark.
    EXPECT_GT(count(r, mark, 30), 8) << "no check mark";
  }
  // The two marks are alike, pixel for pixel.
  EXPECT_EQ(shot.copy(column(check)), shot.copy(column(radio)));
  // An unchecked item shows neither.
  const QRect none = column(other);
  // With no tolerance, all 20 x 20 = 400 pixels have to be the bare menu colour.
  EXPECT_EQ(count(none, menuColor, 0), none.width() * none.height());
}

// The drop-down list of a combo box is drawn on the control's colour, the
// button face, with white text; the current item is checked.
TEST_F(DarkStyleWidgets, ComboDropDownListUsesTheButtonFace) {
  QComboBox combo;
  Darken(combo);
  combo.addItems({"Citrus", "Ocean", "Sunset"});
  combo.setCurrentIndex(1);
  combo.resize(160, combo.sizeHint().height());
  combo.show();
  combo.showPopup();
  // The list opens in a top-level window of its own, so it is reached through the view and grabbed
  // separately from the combo box.
  QWidget* popup = combo.view()->window();
  ASSERT_TRUE(popup->isVisible());
  QCoreApplication::processEvents();
  const QImage shot = popup->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  testing::SaveTestPicture(shot, "dark-combo-list");
  const QColor face(53, 53, 53);
  // Item 2 is neither current nor under the mouse: the face around its text.
  const QRect item = combo.view()
                         ->visualRect(combo.model()->index(2, 0))
                         .translated(combo.view()->viewport()->mapTo(popup, QPoint(0, 0)))
                         .intersected(shot.rect());
  // visualRect answers in viewport coordinates while the picture covers the whole popup, which is
  // why the rectangle was shifted and clipped. If nothing is left of it, the item is outside the
  // picture and the samples below would mean nothing.
  ASSERT_FALSE(item.isEmpty());
  EXPECT_EQ(shot.pixelColor(item.right() - 3, item.center().y()), face);
  EXPECT_EQ(shot.pixelColor(item.left() + 1, item.top() + 1), face);
  int white = 0;
  for (int x = item.left(); x <= item.right(); ++x) {
    for (int y = item.top(); y <= item.bottom(); ++y) {
      // The face has a lightness of 53, far below 200, so only the bright pixels of the text are
      // counted.
      white += shot.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    }
  }
  EXPECT_GT(white, 10) << "no text";
  combo.hidePopup();
}

// A menu item's shortcut keeps clear of its caption, also where the caption
// is in another script (Japanese) and the menu is as narrow as its items.
TEST_F(DarkStyleWidgets, MenuShortcutKeepsClearOfTheCaption) {
  QMenu menu;
  Darken(menu);
  QAction* help = menu.addAction(QString::fromUtf8("オンラインヘルプ"));
  help->setShortcut(QKeySequence(Qt::Key_F1));
  QAction* add = menu.addAction(QString::fromUtf8("ホストを追加"));
  add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  menu.addSeparator();
  menu.addMenu(QString::fromUtf8("言語"))->addAction("English");
  menu.addAction(QString::fromUtf8("Orvelle について"));
  // The preferred size leaves no spare width, which is the tightest case for the gap between
  // caption and shortcut.
  menu.resize(menu.sizeHint());
  const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  testing::SaveTestPicture(shot, "dark-menu-shortcut-ja");
  for (QAction* action : {help, add}) {
    SCOPED_TRACE(action->shortcut().toString().toStdString());
    // The grab starts at the menu's own corner, so the item rectangle can be used on the picture
    // without shifting it.
    EXPECT_GE(testing::ShortcutGap(shot, menu.actionGeometry(action)), 16)
        << "caption and shortcut too close";
  }
}

// A slider whose style option the test may read.
class TestSlider : public QSlider {
 public:
  using QSlider::initStyleOption;
  using QSlider::QSlider;
};

// One expected pixel. The point is in widget coordinates and is read straight from the grab, which
// works only while the picture has one pixel per widget unit.
struct SurfaceProbe {
  QPoint at;
  QColor color;
};

// The channel's outline (shadow) and inside (button face) across the
// middle of the channel, away from the thumb at the start.
std::vector<SurfaceProbe> ChannelProbes(const QWidget& widget, const QStyle& style) {
  // The cast is not checked, so callers have to pass a TestSlider.
  const auto& slider = static_cast<const TestSlider&>(widget);
  QStyleOptionSlider option;
  slider.initStyleOption(&option);
  const QRect channel =
      style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
  const QColor shadow(35, 35, 35), face(53, 53, 53);
  if (slider.orientation() == Qt::Horizontal) {
    // A new slider stands at its minimum, with the thumb on the left. Three quarters along keeps
    // clear of it: a channel 100 wide that starts at 10 is sampled at x = 85.
    const int x = channel.left() + channel.width() * 3 / 4;
    return {{{x, channel.top()}, shadow},
            {{x, channel.center().y()}, face},
            {{x, channel.bottom()}, shadow}};
  }
  const int y = channel.top() + channel.height() / 4;  // a vertical slider starts at the bottom
  return {{{channel.left(), y}, shadow},
          {{channel.center().x(), y}, face},
          {{channel.right(), y}, shadow}};
}

TEST_F(DarkStyleWidgets, ListBoxScrollBoxMenuBarAndTrackBarSurfaces) {
  const QColor window(42, 42, 42), face(53, 53, 53), shadow(35, 35, 35), highlight(66, 66, 66),
      menu(45, 45, 45);
  // One row per surface. Both the widget and its probes come from functions: the widget is made
  // fresh for its row, and the probe positions can be worked out only after it has been resized.
  const struct {
    const char* picture;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<std::vector<SurfaceProbe>(const QWidget&)> probes;
  } cases[] = {
      {"dark-listbox-empty", [] { return std::make_unique<QListWidget>(); },
       [&](const QWidget& w) {
         // Only the window colour: no border, no focus frame.
         std::vector<SurfaceProbe> all;
         // At 120 x 90 this makes 10800 probes, one for each pixel, so a single line of border
         // anywhere is found.
         for (int y = 0; y < w.height(); ++y) {
           for (int x = 0; x < w.width(); ++x) all.push_back({{x, y}, window});
         }
         return all;
       }},
      {"dark-scrollbox-border",
       [] {
         auto area = std::make_unique<QScrollArea>();
         // The area takes ownership of the inner widget.
         area->setWidget(new QWidget);
         return area;
       },
       [&](const QWidget& w) {
         // r and b are the last column and row, mx and my the middles: 119, 89, 60 and 45 at 120 x
         // 90. The border is two pixels deep on each side, shadow outside and highlight inside,
         // and the face starts at x = 2.
         const int r = w.width() - 1, b = w.height() - 1, mx = w.width() / 2, my = w.height() / 2;
         return std::vector<SurfaceProbe>{
             {{0, my}, shadow},        {{1, my}, highlight},     {{r, my}, shadow},
             {{r - 1, my}, highlight}, {{mx, 0}, shadow},        {{mx, 1}, highlight},
             {{mx, b}, shadow},        {{mx, b - 1}, highlight}, {{2, my}, face}};
       }},
      {"dark-scrollbox-borderless",
       [] {
         auto area = std::make_unique<QScrollArea>();
         area->setFrameShape(QFrame::NoFrame);
         area->setWidget(new QWidget);
         return area;
       },
       [&](const QWidget& w) {
         return std::vector<SurfaceProbe>{{{0, w.height() / 2}, face}, {{1, 1}, face}};
       }},
      {"dark-menubar",
       [] {
         auto bar = std::make_unique<QMenuBar>();
         bar->addMenu("File")->addAction("Exit");
         bar->addMenu("Help");
         return bar;
       },
       [&](const QWidget& w) {
         const auto& bar = static_cast<const QMenuBar&>(w);
         const QRect item = bar.actionGeometry(bar.actions().front());
         // The menu bar's lowest row has the window colour, also below an item. At a width of 240
         // the second sample is at x = 235, to the right of both captions.
         const int b = w.height() - 1, empty = w.width() - 5;
         return std::vector<SurfaceProbe>{{{item.center().x(), b}, window},
                                          {{empty, b}, window},
                                          {{empty, b - 1}, menu},
                                          {{item.left() + 1, item.top() + 1}, menu}};
       }},
      {"dark-trackbar-horizontal", [] { return std::make_unique<TestSlider>(Qt::Horizontal); },
       [&](const QWidget& w) { return ChannelProbes(w, style_); }},
      {"dark-trackbar-vertical", [] { return std::make_unique<TestSlider>(Qt::Vertical); },
       [&](const QWidget& w) { return ChannelProbes(w, style_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const std::unique_ptr<QWidget> widget = c.make();
    Darken(*widget);
    // A menu bar keeps its natural height and gets more width, so that empty space remains beside
    // its items. The other widgets take a fixed 120 x 90.
    const bool wide = qobject_cast<QMenuBar*>(widget.get()) != nullptr;
    widget->resize(wide ? 240 : 120, wide ? widget->sizeHint().height() : 90);
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    testing::SaveTestPicture(shot, c.picture);
    // A screen with a higher pixel ratio would give a larger grab, and each probe would then read
    // the wrong place.
    ASSERT_EQ(shot.size(), widget->size());
    for (const SurfaceProbe& probe : c.probes(*widget)) {
      const QColor seen = shot.pixelColor(probe.at);
      if (seen == probe.color) continue;
      ADD_FAILURE() << "at " << probe.at.x() << "," << probe.at.y() << ": "
                    << seen.name().toStdString() << " instead of "
                    << probe.color.name().toStdString();
      break;  // one report per picture
    }
  }
}

}  // namespace
}  // namespace orvelle
