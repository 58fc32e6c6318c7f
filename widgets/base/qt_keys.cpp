#include "widgets/base/qt_keys.h"

namespace orvelle {

TVirtualKey VirtualKeyFromQtKey(int qtKey) {
  using K = TVirtualKey;
  switch (qtKey) {
    case Qt::Key_Backspace:
      return K::vkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return K::vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return K::vkReturn;
    case Qt::Key_Shift:
      return K::vkShift;
    case Qt::Key_Control:
      return K::vkControl;
    case Qt::Key_Alt:
      return K::vkMenu;
    case Qt::Key_Escape:
      return K::vkEscape;
    case Qt::Key_Space:
      return K::vkSpace;
    case Qt::Key_PageUp:
      return K::vkPrior;
    case Qt::Key_PageDown:
      return K::vkNext;
    case Qt::Key_End:
      return K::vkEnd;
    case Qt::Key_Home:
      return K::vkHome;
    case Qt::Key_Left:
      return K::vkLeft;
    case Qt::Key_Up:
      return K::vkUp;
    case Qt::Key_Right:
      return K::vkRight;
    case Qt::Key_Down:
      return K::vkDown;
    case Qt::Key_Insert:
      return K::vkInsert;
    case Qt::Key_Delete:
      return K::vkDelete;
    case Qt::Key_Menu:
      return K::vkApps;
    case Qt::Key_Asterisk:
      return K::vkMultiply;
    case Qt::Key_Plus:
      return K::vkAdd;
    case Qt::Key_Minus:
      return K::vkSubtract;
    case Qt::Key_Slash:
      return K::vkDivide;
    default:
      break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
    return static_cast<K>(static_cast<int>(K::vkF1) + (qtKey - Qt::Key_F1));
  }
  // Qt numbers digits and letters by their ASCII codes, as the virtual keys do.
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
    return static_cast<K>(qtKey);
  }
  if (qtKey > Qt::Key_Space && qtKey < 0x10000) return K::vkPacket;
  return K::vkNone;
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  using F = TShiftStateFlag;
  TShiftState s;
  s.set(F::ssShift, modifiers.testFlag(Qt::ShiftModifier));
  s.set(F::ssCtrl, modifiers.testFlag(Qt::ControlModifier));
  s.set(F::ssAlt, modifiers.testFlag(Qt::AltModifier));
  s.set(F::ssMeta, modifiers.testFlag(Qt::MetaModifier));
  s.set(F::ssLeft, buttons.testFlag(Qt::LeftButton));
  s.set(F::ssRight, buttons.testFlag(Qt::RightButton));
  s.set(F::ssMiddle, buttons.testFlag(Qt::MiddleButton));
  return s;
}

TShiftState KeyShiftStateFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  TShiftState s = ShiftStateFromQt(modifiers);
  if (qtKey == Qt::Key_Backtab) s.insert(TShiftStateFlag::ssShift);
  return s;
}

}  // namespace orvelle
