#pragma once

namespace orvelle {

// Registers the pictures and glyphs compiled into the window layer. A static
// library's resource table is linked only when something refers to it, so
// start-up (and every window test) calls this once after the QApplication
// exists. Calling it again does nothing.
void InitializeUiResources();

}  // namespace orvelle
