/*
 * Switches the page engine on and off as a whole: start-up goes from the CSS tables through the
 * document engine to the layout engine, and shut-down stops these two engines in reverse order.
 */
#include "ui/html_engine_setup.h"

#include "html/css/property_table.h"
#include "html/dom/default_style_sheet.h"
#include "html/layout/layout_engine.h"
#include "html/paint/program_resources.h"
#include "html/paint/qt/qt_case_mapping.h"
#include "ui/svg_assets.h"

namespace orvelle {

void InitializeHtmlEngine() {
  InitCssTables();
  StartDocumentEngine();
  StartLayoutEngine();
  InstallQtCaseMapping();
  // Pages reach the program's own pictures as "@NAME" images.
  SetProgramResourceReader(ReadProgramResourceFile);
}

void FinalizeHtmlEngine() {
  SetProgramResourceReader(nullptr);
  StopLayoutEngine();
  StopDocumentEngine();
}

}  // namespace orvelle
