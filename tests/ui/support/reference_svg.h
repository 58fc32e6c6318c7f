#pragma once

namespace orvelle::testing {

// The window tests draw SVG pictures with the program's own renderer. While
// the window layer has none, the tests stand in the reference renderer
// (rsvg-convert, run as a separate program) behind the same seam, so the
// pictures, their placement and the caches are still checked. Does nothing
// when the program has its own renderer or rsvg-convert is missing.
void InstallTestSvgRenderer();
// "own", "reference" or "none".
const char* TestSvgRendererName();

}  // namespace orvelle::testing
