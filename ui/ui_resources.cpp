#include "ui/ui_resources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE names a function in the global namespace.
static void InitializeOrvelleResourceTable() {
  Q_INIT_RESOURCE(orvelle_resources);
  Q_INIT_RESOURCE(dark_glyphs);
}

namespace orvelle {

void InitializeUiResources() {
  static std::once_flag once;
  std::call_once(once, [] { InitializeOrvelleResourceTable(); });
}

}  // namespace orvelle
