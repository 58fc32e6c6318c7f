#pragma once

#include <cstdint>
#include <vector>

namespace orvelle {

using TBytes = std::vector<uint8_t>;

// Days since 1899-12-30 in local time; the fraction is the time of day.
// 0 means "no date".
using TDateTime = double;

}  // namespace orvelle
