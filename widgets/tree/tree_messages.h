#pragma once

// The input messages of the tree control. Qt events are turned into one of
// these and handed to the header first, then to the tree's own handlers, so
// that both see the same point, button and modifier state.

#include <cstdint>

#include "security/runtime/key_codes.h"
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
  TVirtualKey Key = TVirtualKey::vkNone;
  // What the handler answers the platform (0 handled, 1 cursor set).
  int Result = 0;
};

}  // namespace orvelle
