#pragma once

namespace orvelle {

// Points the text controls' copy and paste at the desktop's clipboard
// (QGuiApplication::clipboard()). Called by the view control once the
// application exists; RemoveQtClipboard restores the process-local store.
void InstallQtClipboard();
void RemoveQtClipboard();

}  // namespace orvelle
