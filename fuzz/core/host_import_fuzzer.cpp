// Host lists from outside: never a crash; every address is well-formed UTF-8
// without characters below code 33 at its ends, every port lies in 1-65535.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/host_import.h"
#include "security/runtime/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const orvelle::THostImportEntry& entry : orvelle::ParseHostImportText(text)) {
    const std::string& a = entry.Address;
    if (a.empty() || !orvelle::IsValidUtf8(a)) std::abort();
    if (static_cast<unsigned char>(a.front()) < 33 || static_cast<unsigned char>(a.back()) < 33) {
      std::abort();
    }
    if (entry.Port < 1 || entry.Port > 65535) std::abort();
  }
  return 0;
}
