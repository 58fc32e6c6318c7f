#pragma once

namespace orvelle {

// The page engine's global set-up for the window layer: its CSS tables, the
// parsed default style sheet, the layout layer behind the element tree, Qt's
// case mapping and the reader of the program's own pictures ("@NAME"
// images). Call once after the QApplication exists and before the first page
// is shown; FinalizeHtmlEngine undoes it at program end.
void InitializeHtmlEngine();
void FinalizeHtmlEngine();

}  // namespace orvelle
