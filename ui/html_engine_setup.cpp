#include "ui/html_engine_setup.h"

#include "html/css/property_table.h"
#include "html/dom/default_style_sheet.h"
#include "html/layout/layout_engine.h"
#include "html/paint/qt/qt_case_mapping.h"

namespace orvelle {

void InitializeHtmlEngine() {
  InitCssTables();
  StartDocumentEngine();
  StartLayoutEngine();
  InstallQtCaseMapping();
}

void FinalizeHtmlEngine() {
  StopLayoutEngine();
  StopDocumentEngine();
}

}  // namespace orvelle
