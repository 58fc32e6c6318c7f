#include "security/runtime/system_error.h"

#include <cstring>

namespace orvelle {

namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills
// the buffer); these two overloads accept either.
[[maybe_unused]] const char* PickText(const char* result, const char*) {
  return result;
}
[[maybe_unused]] const char* PickText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string SystemErrorText(int code) {
  char buffer[256] = {};
  return PickText(strerror_r(code, buffer, sizeof buffer), buffer);
}

}  // namespace orvelle
