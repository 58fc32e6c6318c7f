#include "security/runtime/compression.h"

#include "security/runtime/exceptions.h"

namespace orvelle {

void TScZCompression::Compress(const uint8_t*, size_t, TBytes&) {
  throw Exception("Operation is not implemented");
}

void TScZCompression::Decompress(const uint8_t*, size_t, TBytes&) {
  throw Exception("Operation is not implemented");
}

}  // namespace orvelle
