#pragma once
// Hooks for the program tests and the start-up benchmark, read from the
// environment. They exist only in builds with ORVELLE_TEST_HOOKS (tests or
// benchmarks built); elsewhere they do nothing.
//   ORVELLE_REPORT_FIRST_PAINT=1  "first paint after N ms" on standard error
//                                 once the hosts have been painted.
//   ORVELLE_VIEW_DUMP=DIR         DIR/statusbar.txt, then DIR/table.tsv, after
//                                 every refresh tick.
//   ORVELLE_PROMPT_LOG=FILE       no message box is shown: each is appended to
//                                 FILE (kind, caption, text, a line "--");
//                                 ORVELLE_PROMPT_ANSWER=yes answers Yes or OK,
//                                 anything else No or Cancel.

class QWidget;

namespace orvelle {

class TfmMain;

// The first statement of main: the time the first-paint report counts from.
void MarkProgramStart();
// Reports the first paint of Table's viewport, once the event loop is idle
// again.
void InstallFirstPaintReport(QWidget* table);
// Writes the view dump of the window when asked for.
void WriteViewDumpFiles(TfmMain& window);
// Installs the logged prompts when asked for.
void InstallLoggedPrompts();

}  // namespace orvelle
