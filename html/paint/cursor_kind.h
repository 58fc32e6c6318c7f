#pragma once

#include <cstdint>

namespace orvelle {

// The cursors the view asks its window for, after the CSS cursor under the
// pointer: the window maps each to a cursor of its own.
enum class TVellumCursorKind : uint8_t { ckDefault, ckPointer, ckText, ckCrosshair, ckMove };

}  // namespace orvelle
