#pragma once

#include <cstdint>
#include <string_view>

namespace orvelle {

// Reads the an+b argument of the nth pseudo-classes: "even", "odd", "An+B"
// forms and a plain integer. Integers are strict (an optional sign and
// digits) and saturate at +-(2^31 - 1). On false A and B are unchanged.
bool ParseAnPlusB(std::string_view text, int32_t& a, int32_t& b);

}  // namespace orvelle
