#pragma once

#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "security/runtime/sc_error_codes.h"

namespace orvelle {

// Root of every exception the program raises. Carries a UTF-8 message.
class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(std::string message) : message_(std::move(message)) {}
  ~Exception() override = default;

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }

  // The exact class name; CloneException compares it, not the inheritance.
  // Every class that overrides Clone overrides this too (the macro below
  // does both).
  virtual const char* ClassName() const { return "Exception"; }
  // Name is this class's name or an ancestor's (see InheritsFromClassName).
  virtual bool IsClassOrDescendantOf(std::string_view name) const {
    return name == ClassName() || name == "Exception";
  }
  // A new exception of exactly this class with the same state.
  virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(message_); }
  // Raises this exception as its dynamic type.
  [[noreturn]] virtual void Raise() const { throw *this; }

 private:
  std::string message_;
};

#define ORVELLE_EXCEPTION_CLASS(Name, Base)                            \
  class Name : public Base {                                           \
   public:                                                             \
    using Base::Base;                                                  \
    const char* ClassName() const override { return #Name; }           \
    bool IsClassOrDescendantOf(std::string_view name) const override { \
      return name == #Name || Base::IsClassOrDescendantOf(name);       \
    }                                                                  \
    std::unique_ptr<Exception> Clone() const override {                \
      return std::make_unique<Name>(Message());                        \
    }                                                                  \
    [[noreturn]] void Raise() const override { throw *this; }          \
  }

ORVELLE_EXCEPTION_CLASS(ArgumentException, Exception);
ORVELLE_EXCEPTION_CLASS(InvalidDataException, Exception);
ORVELLE_EXCEPTION_CLASS(InvalidOperationException, Exception);
ORVELLE_EXCEPTION_CLASS(JSONException, Exception);
ORVELLE_EXCEPTION_CLASS(EConvertError, Exception);
// Raised to leave an operation quietly: event processing drops it unreported.
ORVELLE_EXCEPTION_CLASS(EAbort, Exception);
ORVELLE_EXCEPTION_CLASS(EOutOfResources, Exception);

class OperationCanceledException : public Exception {
 public:
  OperationCanceledException() : Exception("Operation canceled") {}
  explicit OperationCanceledException(std::string message) : Exception(std::move(message)) {}
  const char* ClassName() const override { return "OperationCanceledException"; }
  std::unique_ptr<Exception> Clone() const override {
    return std::make_unique<OperationCanceledException>(Message());
  }
  [[noreturn]] void Raise() const override { throw *this; }
};

// One argument of a "%s"/"%d" format.
using TFormatArg = std::variant<std::string, long long>;

// Fills "%s" and "%d" placeholders in order; "%%" is a percent sign. Missing
// arguments leave their placeholder as it stands.
std::string FormatMessage(std::string_view format, std::initializer_list<TFormatArg> args);

// The failure of the security code, with its numeric code.
class EScError : public Exception {
 public:
  // Message from the error table.
  explicit EScError(TScErrorCode code);
  // Message formatted from Format with Args.
  EScError(std::string_view format, std::initializer_list<TFormatArg> args, TScErrorCode code);

  static EScError CreateMsg(std::string message);

  TScErrorCode ErrorCode() const { return code_; }

  const char* ClassName() const override { return "EScError"; }
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "EScError" || Exception::IsClassOrDescendantOf(name);
  }
  std::unique_ptr<Exception> Clone() const override;
  [[noreturn]] void Raise() const override { throw *this; }

 protected:
  EScError(std::string message, TScErrorCode code) : Exception(std::move(message)), code_(code) {}

 private:
  TScErrorCode code_;
};

// Raises EScError with the code's table text formatted with Args.
[[noreturn]] void RaiseScError(TScErrorCode code, std::initializer_list<TFormatArg> args);
// Raises EScError with the code's table text.
[[noreturn]] void RaiseScError(TScErrorCode code);

// Raises EConvertError "Cannot assign a %s to a %s" for an Assign between
// classes that do not take each other.
[[noreturn]] void RaiseAssignError(std::string_view sourceName, std::string_view targetName);

// A fresh exception that repeats E, for handing a worker's failure to the
// thread that waits for it. Only EScError, SocketException and the general
// classes above keep their class (compared by exact class name); any other,
// a descendant of a listed class included, becomes a plain Exception with the
// same message.
std::unique_ptr<Exception> CloneException(const Exception* e);

// Texts that have no error code of their own.
namespace sc_messages {
inline constexpr const char* kListIndexError = "List index out of bounds (%d)";
inline constexpr const char* kNotInitialized = "%s is not initialized. Set Key first";
inline constexpr const char* kInvalidIV = "Invalid Initialization Vector";
inline constexpr const char* kInvalidKeySize =
    "Length from Encryption key is invalid.\r\nKeysize for %s must be %d-%d bytes";
inline constexpr const char* kGCMModeMustBeUsed = "GCM mode must be used";
inline constexpr const char* kGCMCannotBeUsed =
    "GCM supports only symmetric block ciphers whose block size is 128 bits";
inline constexpr const char* kNoTimers = "Not enough timers available";
inline constexpr const char* kSocketErr = "Socket error";
inline constexpr const char* kAsyncEventProcessorNotStarted =
    "Async event processor must be started";
inline constexpr const char* kFunctionMustBeOverriden = "The %s function must be overriden";
inline constexpr const char* kInternalErrorInvalidValue = "Internal error in %s.\r\nInvalid %s: %s";
inline constexpr const char* kMessageTooLong = "Message too long";
inline constexpr const char* kInvalidLength = "Invalid message length";
inline constexpr const char* kInvalidSaltLength = "Invalid salt length";
inline constexpr const char* kObjNameNotFound = "%s \"%s\" not found";
inline constexpr const char* kReadingTimedOut = "The reading timed out after %d milliseconds";
inline constexpr const char* kWritingTimedOut = "The writing timed out after %d milliseconds";
inline constexpr const char* kEncryptedDataIsCorrupt = "Encrypted data is corrupt";
}  // namespace sc_messages

}  // namespace orvelle
