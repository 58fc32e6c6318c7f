#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "security/runtime/bytes.h"
#include "security/runtime/types.h"

namespace orvelle {

// Base64 of RFC 4648 (standard alphabet, "=" padding). Encoding writes one
// unbroken line. Decoding is tolerant: bytes outside the alphabet (line
// breaks, blanks, anything >= 128) are skipped, padding is optional, the
// first "=" ends the text, and bits of an incomplete last group are dropped.
class TBase64 {
 public:
  static TBytes Encode(std::span<const uint8_t> data);
  // The Count bytes from Offset; raises ArgumentException when the range is
  // not inside Data.
  static TBytes Encode(std::span<const uint8_t> data, size_t offset, size_t count);

  static TBytes Decode(std::span<const uint8_t> data);
  // The Count characters from Offset; raises ArgumentException when the range
  // is not inside Data.
  static TBytes Decode(std::span<const uint8_t> data, size_t offset, size_t count);

  // Conveniences for text held in strings.
  static std::string EncodeToString(std::span<const uint8_t> data);
  static TBytes Decode(std::string_view text);

  // The same for secrets (a private key's DER, a password): the text and
  // the bytes live in wiping containers, and no branch or memory address
  // depends on a secret's value (each symbol is computed, not looked up).
  // Only whether a character belongs to the alphabet steers the decoder,
  // which the layout of the text shows anyway.
  static TSecureBytes EncodeSecret(std::span<const uint8_t> data);
  static TSecureBytes DecodeSecret(std::span<const uint8_t> text);
};

}  // namespace orvelle
