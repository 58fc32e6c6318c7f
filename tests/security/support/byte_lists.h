#pragma once

// Bytes written as a list of small integers in a test.

#include <cstdint>
#include <initializer_list>

#include "security/runtime/types.h"

namespace orvelle::security_test {

inline TBytes B(std::initializer_list<int> v) {
  TBytes out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

}  // namespace orvelle::security_test
