// Qt's keys, modifiers and buttons in the key vocabulary the tree control
// and the HTML view share.

#include "widgets/base/qt_keys.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

// Several Qt keys may share one virtual key: Return and Enter both give 13, Tab and Backtab both
// give 9. The last rows separate two outcomes for keys without a code of their own here: Period
// and Eacute come back as vkPacket (231), while Key_unknown and VolumeUp come back as vkNone (0).
TEST(QtKeys, VirtualKeyTable) {
  using K = TVirtualKey;
  struct Case {
    int qt;
    TVirtualKey vk;
    uint16_t code;  // the Windows code, written out once
  };
  const Case cases[] = {
      {Qt::Key_A, K::vkA, 65},
      {Qt::Key_Z, K::vkZ, 90},
      {Qt::Key_0, K::vk0, 48},
      {Qt::Key_9, K::vk9, 57},
      {Qt::Key_Backspace, K::vkBack, 8},
      {Qt::Key_Tab, K::vkTab, 9},
      {Qt::Key_Backtab, K::vkTab, 9},
      {Qt::Key_Return, K::vkReturn, 13},
      {Qt::Key_Enter, K::vkReturn, 13},
      {Qt::Key_Shift, K::vkShift, 16},
      {Qt::Key_Control, K::vkControl, 17},
      {Qt::Key_Alt, K::vkMenu, 18},
      {Qt::Key_Escape, K::vkEscape, 27},
      {Qt::Key_Space, K::vkSpace, 32},
      {Qt::Key_PageUp, K::vkPrior, 33},
      {Qt::Key_PageDown, K::vkNext, 34},
      {Qt::Key_End, K::vkEnd, 35},
      {Qt::Key_Home, K::vkHome, 36},
      {Qt::Key_Left, K::vkLeft, 37},
      {Qt::Key_Up, K::vkUp, 38},
      {Qt::Key_Right, K::vkRight, 39},
      {Qt::Key_Down, K::vkDown, 40},
      {Qt::Key_Insert, K::vkInsert, 45},
      {Qt::Key_Delete, K::vkDelete, 46},
      {Qt::Key_Menu, K::vkApps, 93},
      {Qt::Key_Asterisk, K::vkMultiply, 106},
      {Qt::Key_Plus, K::vkAdd, 107},
      {Qt::Key_Minus, K::vkSubtract, 109},
      {Qt::Key_Slash, K::vkDivide, 111},
      {Qt::Key_F1, K::vkF1, 112},
      {Qt::Key_F12, K::vkF12, 123},
      {Qt::Key_F24, K::vkF24, 135},
      {Qt::Key_Period, K::vkPacket, 231},
      {Qt::Key_Eacute, K::vkPacket, 231},
      {Qt::Key_unknown, K::vkNone, 0},
      {Qt::Key_VolumeUp, K::vkNone, 0},
  };
  for (const Case& c : cases) {
    // The rows share the same two expectation lines, so the Qt key number in the trace is what
    // tells a failing row from the others.
    SCOPED_TRACE(c.qt);
    EXPECT_EQ(VirtualKeyFromQtKey(c.qt), c.vk);
    // Checks the enumerator's own number. The line above compares two TVirtualKey values and would
    // still pass if an enumerator were renumbered, for example vkF24 away from 135.
    EXPECT_EQ(static_cast<uint16_t>(c.vk), c.code);
  }
}

TEST(QtKeys, ShiftStateBitsAndButtons) {
  using F = TShiftStateFlag;
  EXPECT_TRUE(ShiftStateFromQt(Qt::NoModifier).empty());
  // The bits the HTML engine's key handling reads: Shift 1, Alt 2, Ctrl 4.
  EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier).bits(), 1);
  EXPECT_EQ(ShiftStateFromQt(Qt::AltModifier).bits(), 2);
  EXPECT_EQ(ShiftStateFromQt(Qt::ControlModifier).bits(), 4);
  EXPECT_EQ(ShiftStateFromQt(Qt::MetaModifier), TShiftState{F::ssMeta});
  // The keypad modifier adds nothing, so a key pressed on the keypad has the same shift state as
  // its twin on the main block.
  EXPECT_EQ(ShiftStateFromQt(Qt::KeypadModifier), TShiftState{}) << "not a shift state";
  // Modifiers and mouse buttons end up in one set: two modifiers and three buttons give five
  // flags.
  EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier | Qt::ControlModifier,
                             Qt::LeftButton | Qt::RightButton | Qt::MiddleButton),
            (TShiftState{F::ssShift, F::ssCtrl, F::ssLeft, F::ssRight, F::ssMiddle}));
}

// Qt reports Shift+Tab as Backtab, on some platforms without the Shift
// modifier: the key event's shift state holds Shift either way.
TEST(QtKeys, BacktabMeansShift) {
  using F = TShiftStateFlag;
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    TShiftState shift;
  };
  // The Shift that Backtab implies is added to the modifiers Qt reports and does not replace them:
  // Backtab with Ctrl gives Shift and Ctrl. Plain Tab stays empty, which shows that the flag comes
  // from the Backtab key and not from tabbing as such.
  const Case cases[] = {
      {"Backtab alone", Qt::Key_Backtab, Qt::NoModifier, {F::ssShift}},
      {"Backtab with Shift", Qt::Key_Backtab, Qt::ShiftModifier, {F::ssShift}},
      {"Backtab with Ctrl", Qt::Key_Backtab, Qt::ControlModifier, {F::ssShift, F::ssCtrl}},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, {}},
      {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, {F::ssShift}},
      {"Alt+A", Qt::Key_A, Qt::AltModifier, {F::ssAlt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyShiftStateFromQt(c.key, c.modifiers), c.shift);
  }
}

}  // namespace
}  // namespace orvelle
