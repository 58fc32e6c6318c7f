#pragma once

namespace orvelle {

// The sizes, in px, with which deferred relative values (calc() with em, rem,
// ex, ch, vw, vh, vmin, vmax) are finished.
struct TVellumUnitContext {
  float EmBase = 0;
  float RemBase = 0;
  float ExBase = 0;
  float ChBase = 0;
  float ViewportWidth = 0;
  float ViewportHeight = 0;
};

}  // namespace orvelle
