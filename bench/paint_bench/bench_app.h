#pragma once

namespace orvelle::paint_bench {

// The benchmark program's one QGuiApplication, offscreen unless
// QT_QPA_PLATFORM says otherwise.
void EnsureApp();

}  // namespace orvelle::paint_bench
