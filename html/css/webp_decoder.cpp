#include "html/css/webp_decoder.h"

namespace orvelle {

// The library is not looked for yet: WebP images are not shown.
bool IsWebPAvailable() {
  return false;
}

bool DecodeWebP(const uint8_t*, size_t, int32_t& width, int32_t& height, uint8_t*& pixels) {
  width = 0;
  height = 0;
  pixels = nullptr;
  return false;
}

void FreeWebP(uint8_t*) {}

}  // namespace orvelle
