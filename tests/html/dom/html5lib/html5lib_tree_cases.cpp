#include "html/dom/html5lib/html5lib_runner.h"

namespace orvelle::html5lib {

FileResult RunTreeFile(const std::filesystem::path&, const Deviations&) {
  return {};
}

}  // namespace orvelle::html5lib
