#pragma once

namespace orvelle::paint_bench {

// The benchmark program's one QGuiApplication, offscreen unless
// QT_QPA_PLATFORM says otherwise.
void EnsureApp();
// EnsureApp and the page engine's start-up as the program makes it: CSS
// tables, the shared default style sheet and the layout layer.
void StartEngine();

}  // namespace orvelle::paint_bench
