/*
 * Checks the dark look from its colour arithmetic up to its effect on the running application. The
 * first cases call plain functions with fixed inputs: colour scaling, the system colour table, the
 * choice of look and the lines of an edge. The last two switch the style, palette and tree colours
 * of the whole process, so each holds a ScopedLook that restores the light look for whatever runs
 * next.
 */
#include "ui/theme/dark_mode.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <random>

#include "ui/support/scoped_look.h"
#include "ui/theme/color_math.h"
#include "ui/theme/dark_edge.h"
#include "ui/theme/dark_palette.h"
#include "ui/theme/dark_style.h"

#include "widgets/tree/tree_color.h"

namespace orvelle {
namespace {

TEST(DarkModeColors, LightenAndDarkenInHsv) {
  const TRGBColor face{53, 53, 53};
  // The number is a percentage: 53 * 116 / 100 = 61.48 gives 61, and darkening divides, 53 * 100 /
  // 140 = 37.86, giving 38.
  EXPECT_EQ(Lighten(face, 116), (TRGBColor{61, 61, 61}));
  EXPECT_EQ(Darken(face, 140), (TRGBColor{38, 38, 38}));
  // A percentage of zero or below leaves the colour as it is, which also keeps Darken from
  // dividing by zero.
  EXPECT_EQ(Lighten(face, 0), face);
  EXPECT_EQ(Darken(face, -5), face);
  // Tripling gives 600, 300 and 150. The first two are cut to 255 one by one, so the proportions
  // between the channels are not kept.
  EXPECT_EQ(Lighten(TRGBColor{200, 100, 50}, 300), (TRGBColor{255, 255, 150}))
      << "channels limited to 255";
  // The fixed seed repeats the same colours on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 1000; ++i) {
    const TRGBColor c{static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                      static_cast<uint8_t>(byte(random))};
    SCOPED_TRACE(::testing::Message() << int(c.R) << "," << int(c.G) << "," << int(c.B));
    // Below 100 each function turns into the other: lightening by 50 halves, as darkening by 200
    // does, and darkening by 80 multiplies by 1.25, as lightening by 125 does.
    ASSERT_EQ(Lighten(c, 50), Darken(c, 200));
    ASSERT_EQ(Darken(c, 80), Lighten(c, 125));
    // The way through HSV and back may cost one step per channel to rounding, hence the tolerance
    // of 1.
    const TRGBColor back = HSVToRGB(RGBToHSV(c));
    ASSERT_LE(std::abs(back.R - c.R), 1);
    ASSERT_LE(std::abs(back.G - c.G), 1);
    ASSERT_LE(std::abs(back.B - c.B), 1);
  }
}

TEST(DarkModeColors, SystemColourTableAnswersBlackForUnknownIndexes) {
  // The two arguments come back at indexes 27 and 28; they differ so that a swap would show.
  const TDarkSystemColors table = DarkSystemColorTable(0x111111, 0x222222);
  EXPECT_EQ(DarkSysColor(table, 15), 0x353535u);
  EXPECT_EQ(DarkSysColor(table, 13), 0xDA822Au) << "(42, 130, 218), red in the low byte";
  EXPECT_EQ(DarkSysColor(table, 27), 0x111111u);
  EXPECT_EQ(DarkSysColor(table, 28), 0x222222u);
  // An index without a colour answers 0 even between filled ones, just like indexes past the end
  // or below zero.
  EXPECT_EQ(DarkSysColor(table, 25), 0u);
  EXPECT_EQ(DarkSysColor(table, 40), 0u);
  EXPECT_EQ(DarkSysColor(table, -1), 0u);
}

TEST(DarkModeSetting, WhenTheLookIsDark) {
  const struct {
    int setting;
    bool systemDark;
    // Setting 0 is light and 1 is dark whatever the system says, 2 follows the system, and an
    // unknown value such as 7 counts as light even on a dark system.
    bool wanted;
  } cases[] = {{0, false, false}, {0, true, false}, {1, false, true}, {1, true, true},
               {2, false, false}, {2, true, true},  {7, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DarkModeWanted(c.setting, c.systemDark), c.wanted) << c.setting << c.systemDark;
  }
}

TEST(DarkModeEdge, EdgeLinesTable) {
  const TRGBColor hi{66, 66, 66}, sh{35, 35, 35};
  struct Case {
    const char* name;
    unsigned kind, flags;
    std::vector<TEdgeLine> lines;
    TEdgeRect after;
  };
  // Right and bottom are exclusive while line ends are inclusive, so the outer lines stop at 19
  // and 29 and the inner ones run from 11 to 18 and 21 to 28. With kAdjust the rectangle shrinks
  // on all four sides, even if only the left was drawn: two pixels for an outer and inner pair,
  // giving {12, 22, 18, 28}.
  const TEdgeRect r{10, 20, 20, 30};
  const Case cases[] = {
      {"raised outer, all sides",
       edge::kRaisedOuter,
       edge::kRect,
       {{10, 20, 10, 29, hi}, {10, 20, 19, 20, hi}, {19, 20, 19, 29, sh}, {10, 29, 19, 29, sh}},
       r},
      {"sunken outer reverses",
       edge::kSunkenOuter,
       edge::kLeft | edge::kBottom,
       {{10, 20, 10, 29, sh}, {10, 29, 19, 29, hi}},
       r},
      {"raised wins over sunken",
       edge::kRaisedOuter | edge::kSunkenOuter,
       edge::kTop,
       {{10, 20, 19, 20, hi}},
       r},
      {"inner pair one pixel in",
       edge::kSunkenInner,
       edge::kRight | edge::kTop,
       {{11, 21, 18, 21, sh}, {18, 21, 18, 28, hi}},
       r},
      {"raised edge with adjust",
       edge::kRaisedOuter | edge::kRaisedInner,
       edge::kLeft | edge::kAdjust,
       {{10, 20, 10, 29, hi}, {11, 21, 11, 28, hi}},
       {12, 22, 18, 28}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // DarkEdgeLines may change the rectangle it is given, so each case starts from a fresh copy.
    TEdgeRect rect = r;
    std::vector<TEdgeLine> lines;
    EXPECT_TRUE(DarkEdgeLines(rect, c.kind, c.flags, lines));
    // The order counts as well: left, top, right, bottom. Lines share corner pixels, so at (19,
    // 20) the later right line decides the colour.
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(rect, c.after);
  }
  // Left equals right, so the width is zero: the call answers false, adds no lines and leaves the
  // rectangle alone despite kAdjust.
  TEdgeRect empty{5, 5, 5, 9};
  std::vector<TEdgeLine> none;
  EXPECT_FALSE(DarkEdgeLines(empty, edge::kRaisedOuter, edge::kRect | edge::kAdjust, none));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(empty, (TEdgeRect{5, 5, 5, 9}));
}

// Applying changes the whole process, until the test gives the light look
// back.
TEST(DarkMode, ApplyTwiceKeepsOneStyleAndSetsEveryPaletteRole) {
  testing::ScopedLook look;
  TDarkMode mode;
  EXPECT_TRUE(mode.IsSupported());
  // Holds only if earlier cases in the same process have put the light look back.
  EXPECT_FALSE(mode.Applied());
  mode.ApplyDarkMode();
  EXPECT_TRUE(mode.Applied());
  QStyle* style = QApplication::style();
  ASSERT_NE(dynamic_cast<TDarkStyle*>(style), nullptr);
  mode.ApplyDarkMode();
  TDarkMode another;
  another.ApplyDarkMode();
  // The same pointer after three calls, one of them through a second object, shows that the
  // applied state belongs to the process and that no further style was installed.
  EXPECT_EQ(QApplication::style(), style);
  EXPECT_TRUE(DarkModeApplied());

  const QPalette p = QApplication::palette();
  const struct {
    QPalette::ColorRole role;
    QColor color;
  } active[] = {
      {QPalette::Window, {53, 53, 53}},
      {QPalette::Button, {53, 53, 53}},
      {QPalette::Base, {42, 42, 42}},
      {QPalette::AlternateBase, {66, 66, 66}},
      {QPalette::Light, {66, 66, 66}},
      {QPalette::Midlight, {40, 40, 40}},
      {QPalette::Dark, {35, 35, 35}},
      {QPalette::Mid, {35, 35, 35}},
      {QPalette::Shadow, {20, 20, 20}},
      {QPalette::WindowText, {255, 255, 255}},
      {QPalette::Text, {255, 255, 255}},
      {QPalette::ButtonText, {255, 255, 255}},
      {QPalette::BrightText, {255, 255, 255}},
      {QPalette::Highlight, {42, 130, 218}},
      {QPalette::Link, {42, 130, 218}},
      {QPalette::HighlightedText, {255, 255, 255}},
      {QPalette::PlaceholderText, {160, 160, 160}},
      {QPalette::ToolTipBase, {255, 255, 255}},
      {QPalette::ToolTipText, {53, 53, 53}},
  };
  for (const auto& a : active) {
    EXPECT_EQ(p.color(QPalette::Active, a.role), a.color) << a.role;
  }
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    EXPECT_EQ(p.color(QPalette::Disabled, role), QColor(160, 160, 160)) << role;
  }
  EXPECT_EQ(GetSysColor(15), 0x353535u);
  EXPECT_EQ(GetSysColor(40), 0u);
}

// The tests' way back: the style, palette and tree colours the dark look
// replaced, after which it applies again.
TEST(DarkMode, UndoForTestsPutsBackWhatItReplaced) {
  testing::ScopedLook look;
  // The name is kept rather than the pointer, since QApplication owns its style and deletes it
  // when another is set.
  const QString style = QApplication::style()->name();
  const QPalette palette = QApplication::palette();
  const uint32_t face = GetSysColor(15);
  TDarkMode mode;
  mode.ApplyDarkMode();
  ASSERT_TRUE(DarkModeApplied());
  // Makes sure the dark look really changed this colour; otherwise finding the old value after the
  // undo would prove nothing.
  ASSERT_NE(GetSysColor(15), face);
  UndoDarkModeForTests();
  EXPECT_FALSE(DarkModeApplied());
  EXPECT_EQ(dynamic_cast<TDarkStyle*>(QApplication::style()), nullptr);
  EXPECT_EQ(QApplication::style()->name(), style);
  EXPECT_EQ(QApplication::palette(), palette);
  EXPECT_EQ(GetSysColor(15), face);
  // Applying again must work in full, so the undo also has to clear the state that makes a
  // repeated call do nothing.
  TDarkMode again;
  again.ApplyDarkMode();
  EXPECT_TRUE(DarkModeApplied());
  EXPECT_NE(dynamic_cast<TDarkStyle*>(QApplication::style()), nullptr);
  EXPECT_EQ(GetSysColor(15), 0x353535u);
}

}  // namespace
}  // namespace orvelle
