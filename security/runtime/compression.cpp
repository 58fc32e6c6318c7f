/*
 * Both directions throw before looking at their input, so a caller that got 0 from preparing must
 * still expect an exception here.
 */
#include "security/runtime/compression.h"

#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {
constexpr const char* kNotImplemented = "Operation is not implemented";
}  // namespace

TBytes TScZCompression::Compress(std::span<const uint8_t> /*data*/) {
  throw Exception(kNotImplemented);
}

TBytes TScZCompression::Decompress(std::span<const uint8_t> /*data*/) {
  throw Exception(kNotImplemented);
}

}  // namespace orvelle
