#pragma once

// The error code and the message of what an action throws.

#include <functional>
#include <string>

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

// The message of the Exception the action throws, or '' when it returns.
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

}  // namespace orvelle::security_test
