#include "html/dom/document.h"

namespace orvelle {

void TVellumDocument::FixTables() {}

}  // namespace orvelle
