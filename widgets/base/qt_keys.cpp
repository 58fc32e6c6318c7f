/*
 * Translates Qt key codes, modifier flags and mouse buttons into virtual keys and shift states.
 * The key lookup runs from the particular to the general: a switch for named keys, arithmetic for
 * runs of consecutive codes, then a catch-all for other characters. KeyShiftStateFromQt wraps
 * ShiftStateFromQt and adds what the key code itself says about Shift. Nothing is stored between
 * calls.
 */
#include "widgets/base/qt_keys.h"

namespace orvelle {

TVirtualKey VirtualKeyFromQtKey(int qtKey) {
  using enum TVirtualKey;
  switch (qtKey) {
    case Qt::Key_Backspace:
      return vkBack;
    case Qt::Key_Tab:
    // Backtab becomes a plain Tab here, so a caller tells the two apart by the shift state from
    // KeyShiftStateFromQt.
    case Qt::Key_Backtab:
      return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vkReturn;
    case Qt::Key_Shift:
      return vkShift;
    case Qt::Key_Control:
      return vkControl;
    case Qt::Key_Alt:
      return vkMenu;
    case Qt::Key_Escape:
      return vkEscape;
    case Qt::Key_Space:
      return vkSpace;
    case Qt::Key_PageUp:
      return vkPrior;
    case Qt::Key_PageDown:
      return vkNext;
    case Qt::Key_End:
      return vkEnd;
    case Qt::Key_Home:
      return vkHome;
    case Qt::Key_Left:
      return vkLeft;
    case Qt::Key_Up:
      return vkUp;
    case Qt::Key_Right:
      return vkRight;
    case Qt::Key_Down:
      return vkDown;
    case Qt::Key_Insert:
      return vkInsert;
    case Qt::Key_Delete:
      return vkDelete;
    case Qt::Key_Menu:
      return vkApps;
    case Qt::Key_Asterisk:
      return vkMultiply;
    case Qt::Key_Plus:
      return vkAdd;
    case Qt::Key_Minus:
      return vkSubtract;
    case Qt::Key_Slash:
      return vkDivide;
    default:
      break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
    // Both enumerations number the function keys without gaps: Key_F5 is Key_F1 + 4 and so gives
    // vkF1 + 4.
    return static_cast<TVirtualKey>(static_cast<int>(vkF1) + (qtKey - Qt::Key_F1));
  }
  // Qt numbers digits and letters by their ASCII codes, as the virtual keys do.
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
    return static_cast<TVirtualKey>(qtKey);
  }
  // Qt's non-character keys start at 0x01000000, so the bound keeps those the switch does not name
  // out of vkPacket; a character beyond 0xFFFF gives vkNone too.
  if (qtKey > Qt::Key_Space && qtKey < 0x10000) return vkPacket;
  return vkNone;
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  using enum TShiftStateFlag;
  TShiftState s;
  s.set(ssShift, modifiers.testFlag(Qt::ShiftModifier));
  s.set(ssCtrl, modifiers.testFlag(Qt::ControlModifier));
  s.set(ssAlt, modifiers.testFlag(Qt::AltModifier));
  s.set(ssMeta, modifiers.testFlag(Qt::MetaModifier));
  s.set(ssLeft, buttons.testFlag(Qt::LeftButton));
  s.set(ssRight, buttons.testFlag(Qt::RightButton));
  s.set(ssMiddle, buttons.testFlag(Qt::MiddleButton));
  return s;
}

TShiftState KeyShiftStateFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  TShiftState s = ShiftStateFromQt(modifiers);
  if (qtKey == Qt::Key_Backtab) s.insert(TShiftStateFlag::ssShift);
  return s;
}

}  // namespace orvelle
