#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "ui/color_schemes.h"

namespace orvelle::testing {

// The program's colour scheme called Name; fails the test when there is none.
inline TGraphColorScheme Scheme(std::string_view name) {
  for (const TGraphColorScheme& scheme : ColorSchemeList()) {
    if (scheme.Name == name) return scheme;
  }
  ADD_FAILURE() << "no colour scheme " << name;
  return ColorSchemeList().front();
}

}  // namespace orvelle::testing
