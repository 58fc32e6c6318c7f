#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "security/runtime/types.h"

namespace orvelle {

// Two lower-case hexadecimal digits per byte, no separator.
std::string BytesToHex(std::span<const uint8_t> data);

// Lower-case pairs joined by the first character of Separator (3n - 1
// characters for n bytes): the certificate fingerprint uses ":". An empty
// Separator raises Exception "Invalid input arguments".
std::string BytesToHexWithSeparator(std::span<const uint8_t> data, std::string_view separator);

// Hexadecimal text to bytes: length div 2 bytes, one more for an odd length
// whose first byte comes from the first digit alone. Conversion stops at the
// first pair that is not two hexadecimal digits; the remaining bytes stay 0.
void HexToBytes(std::string_view text, TBytes& bytes);
TBytes HexToBytes(std::string_view text);

}  // namespace orvelle
