#pragma once

// Qt's keys, modifiers and mouse buttons in the program's key vocabulary
// (security/runtime/key_codes.h): every widget turns a Qt input event into a
// virtual key and a shift state here, so that the tree control and the HTML
// view agree on what a key is.

#include <QtCore/qnamespace.h>

#include "security/runtime/key_codes.h"

namespace orvelle {

// The virtual key of a Qt key (Qt::Key values); vkNone when it has none.
// Letters and digits keep their codes; "*", "+", "-" and "/" are the
// numeric-pad keys wherever they are typed; any other character key is
// vkPacket.
TVirtualKey VirtualKeyFromQtKey(int qtKey);

// The shift state of the modifiers and mouse buttons of a Qt event.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers,
                             Qt::MouseButtons buttons = Qt::NoButton);

// The shift state of a Qt key event: its modifiers, and Shift for Backtab,
// which is how Qt reports Shift+Tab (some platforms without the Shift
// modifier).
TShiftState KeyShiftStateFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace orvelle
