#pragma once

// The keyboard vocabulary of the program's controls: a key as its Windows
// virtual-key code and the shift state of an input event. The tree control's
// key events and the HTML engine's key handling speak it; the window layers
// turn the platform's keys into it in one place (widgets/base/qt_keys.h).

#include <cstdint>

#include "security/runtime/enum_set.h"

namespace orvelle {

// A key by its virtual-key code. Letters and digits carry their upper-case
// ASCII codes. vkNone is no key: a key handler that sets it swallows the key.
enum class TVirtualKey : uint16_t {
  vkNone = 0x00,
  vkBack = 0x08,
  vkTab = 0x09,
  vkReturn = 0x0D,
  vkShift = 0x10,
  vkControl = 0x11,
  vkMenu = 0x12,
  vkEscape = 0x1B,
  vkSpace = 0x20,
  vkPrior = 0x21,
  vkNext = 0x22,
  vkEnd = 0x23,
  vkHome = 0x24,
  vkLeft = 0x25,
  vkUp = 0x26,
  vkRight = 0x27,
  vkDown = 0x28,
  vkInsert = 0x2D,
  vkDelete = 0x2E,
  vk0 = 0x30,
  vk1 = 0x31,
  vk2 = 0x32,
  vk3 = 0x33,
  vk4 = 0x34,
  vk5 = 0x35,
  vk6 = 0x36,
  vk7 = 0x37,
  vk8 = 0x38,
  vk9 = 0x39,
  vkA = 0x41,
  vkB = 0x42,
  vkC = 0x43,
  vkD = 0x44,
  vkE = 0x45,
  vkF = 0x46,
  vkG = 0x47,
  vkH = 0x48,
  vkI = 0x49,
  vkJ = 0x4A,
  vkK = 0x4B,
  vkL = 0x4C,
  vkM = 0x4D,
  vkN = 0x4E,
  vkO = 0x4F,
  vkP = 0x50,
  vkQ = 0x51,
  vkR = 0x52,
  vkS = 0x53,
  vkT = 0x54,
  vkU = 0x55,
  vkV = 0x56,
  vkW = 0x57,
  vkX = 0x58,
  vkY = 0x59,
  vkZ = 0x5A,
  vkApps = 0x5D,
  vkMultiply = 0x6A,
  vkAdd = 0x6B,
  vkSubtract = 0x6D,
  vkDivide = 0x6F,
  vkF1 = 0x70,
  vkF2 = 0x71,
  vkF3 = 0x72,
  vkF4 = 0x73,
  vkF5 = 0x74,
  vkF6 = 0x75,
  vkF7 = 0x76,
  vkF8 = 0x77,
  vkF9 = 0x78,
  vkF10 = 0x79,
  vkF11 = 0x7A,
  vkF12 = 0x7B,
  vkF13 = 0x7C,
  vkF14 = 0x7D,
  vkF15 = 0x7E,
  vkF16 = 0x7F,
  vkF17 = 0x80,
  vkF18 = 0x81,
  vkF19 = 0x82,
  vkF20 = 0x83,
  vkF21 = 0x84,
  vkF22 = 0x85,
  vkF23 = 0x86,
  vkF24 = 0x87,
  // A character typed without a key of its own.
  vkPacket = 0xE7,
};

// Modifier keys and mouse buttons held during an input event. Bit n of the
// set is ordinal n: Shift 1, Alt 2, Ctrl 4.
enum class TShiftStateFlag : uint8_t {
  ssShift,
  ssAlt,
  ssCtrl,
  ssLeft,
  ssRight,
  ssMiddle,
  ssDouble,
  ssMeta
};
using TShiftState = TEnumSet<TShiftStateFlag, uint16_t>;

}  // namespace orvelle
