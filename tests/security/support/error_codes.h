#pragma once

// The error code of what an action throws.

#include <functional>

#include "security/runtime/exceptions.h"

namespace orvelle::security_test {

// The code of the EScError the action throws, or seSuccess when it returns.
inline TScErrorCode CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EScError& e) {
    return e.ErrorCode();
  }
  return TScErrorCode::seSuccess;
}

}  // namespace orvelle::security_test
