#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/exceptions.h"

namespace orvelle {

// A failure of the transport. Not an EScError: it has no TScErrorCode, only
// the system's socket error code (0 when the failure has none). The
// certificate checker tells these apart by their message texts.
class SocketException : public Exception {
 public:
  explicit SocketException(std::string message, int errorCode = 0)
      : Exception(std::move(message)), errorCode_(errorCode) {}

  static SocketException Create(std::string message) { return SocketException(std::move(message)); }
  static SocketException CreateWithCode(std::string message, int errorCode) {
    return SocketException(std::move(message), errorCode);
  }
  static SocketException CreateFmt(std::string_view format, std::initializer_list<TFormatArg> args,
                                   int errorCode) {
    return SocketException(FormatMessage(format, args), errorCode);
  }

  int ErrorCode() const { return errorCode_; }

  const char* ClassName() const override { return "SocketException"; }
  std::unique_ptr<Exception> Clone() const override {
    return std::make_unique<SocketException>(Message(), errorCode_);
  }
  [[noreturn]] void Raise() const override { throw *this; }

 private:
  int errorCode_;
};

}  // namespace orvelle
