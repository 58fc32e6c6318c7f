#pragma once

// The input messages of the tree control. Qt events are turned into one of
// these and handed to the header first, then to the tree's own handlers, so
// that both see the same point, button and modifier state. Key codes are the
// 16-bit virtual key codes the key events exchange (OnKeyDown, OnKeyAction).

#include <cstdint>

#include "widgets/tree/tree_geometry.h"
#include "widgets/tree/tree_types.h"

namespace orvelle {

enum class TArborMessageKind : uint8_t {
  amMouseMove,
  amButtonDown,
  amButtonUp,
  amButtonDblClick,
  amKeyDown,
  amKillFocus,
  amSize,
  amMouseLeave,
  amParentFontChanged,
  amBiDiModeChanged,
};

struct TArborMessage {
  TArborMessageKind Kind = TArborMessageKind::amMouseMove;
  TMouseButton Button = TMouseButton::mbLeft;
  // The point in the viewport's coordinates (the header band at the top) and
  // on the screen.
  TPoint Pos;
  TPoint ScreenPos;
  // Modifiers and buttons held when the event happened.
  TShiftState Shift;
  uint16_t Key = 0;
  // What the handler answers the platform (0 handled, 1 cursor set).
  int Result = 0;
};

// Virtual key codes.
inline constexpr uint16_t VK_BACK = 0x08;
inline constexpr uint16_t VK_TAB = 0x09;
inline constexpr uint16_t VK_RETURN = 0x0D;
inline constexpr uint16_t VK_SHIFT = 0x10;
inline constexpr uint16_t VK_CONTROL = 0x11;
inline constexpr uint16_t VK_MENU = 0x12;
inline constexpr uint16_t VK_ESCAPE = 0x1B;
inline constexpr uint16_t VK_SPACE = 0x20;
inline constexpr uint16_t VK_PRIOR = 0x21;
inline constexpr uint16_t VK_NEXT = 0x22;
inline constexpr uint16_t VK_END = 0x23;
inline constexpr uint16_t VK_HOME = 0x24;
inline constexpr uint16_t VK_LEFT = 0x25;
inline constexpr uint16_t VK_UP = 0x26;
inline constexpr uint16_t VK_RIGHT = 0x27;
inline constexpr uint16_t VK_DOWN = 0x28;
inline constexpr uint16_t VK_INSERT = 0x2D;
inline constexpr uint16_t VK_DELETE = 0x2E;
inline constexpr uint16_t VK_APPS = 0x5D;
inline constexpr uint16_t VK_MULTIPLY = 0x6A;
inline constexpr uint16_t VK_ADD = 0x6B;
inline constexpr uint16_t VK_SUBTRACT = 0x6D;
inline constexpr uint16_t VK_DIVIDE = 0x6F;
inline constexpr uint16_t VK_F1 = 0x70;
inline constexpr uint16_t VK_F10 = 0x79;

// The virtual key of a Qt key (Qt::Key values); 0 when it has none. Letters
// and digits keep their codes; "*", "+", "-" and "/" are the numeric-pad
// keys wherever they are typed.
uint16_t VirtualKeyFromQtKey(int qtKey);

}  // namespace orvelle
