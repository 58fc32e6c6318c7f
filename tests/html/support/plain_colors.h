#pragma once

// Colours the paint tests fill with and look for in what was painted.

#include "html/css/web_color.h"

namespace orvelle::html_test {

inline constexpr TVellumWebColor kRed = TVellumWebColor::Create(255, 0, 0);
inline constexpr TVellumWebColor kBlue = TVellumWebColor::Create(0, 0, 255);

}  // namespace orvelle::html_test
