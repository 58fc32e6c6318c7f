/*
 * Builds exception messages, throws them and copies exceptions for another owner. Where arguments
 * are given, FormatMessage fills the text before the exception object is built; with a code alone
 * the table text is used as it stands. CloneException relies on the virtual Clone and falls back
 * to a plain Exception.
 */
#include "security/runtime/exceptions.h"

#include <cstring>
#include <typeinfo>

namespace orvelle {

std::string FormatMessage(std::string_view format, std::initializer_list<TFormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    char k = format[i + 1];
    if (k == '%') {
      out += '%';
      ++i;
    } else if ((k == 's' || k == 'd') && next != args.end()) {
      // The argument's own type picks the conversion, not the letter: "%d" given a string inserts
      // that string.
      if (const auto* s = std::get_if<std::string>(&*next)) {
        out += *s;
      } else {
        out += std::to_string(std::get<long long>(*next));
      }
      ++next;
      ++i;
    } else {
      // Only the percent sign is copied; the next pass copies the letter after it, so a "%d" left
      // without an argument comes out whole.
      out += c;
    }
  }
  return out;
}

EScError::EScError(TScErrorCode code) : Exception(ScErrorText(code)), code_(code) {}

EScError::EScError(std::string_view format, std::initializer_list<TFormatArg> args,
                   TScErrorCode code)
    : Exception(FormatMessage(format, args)), code_(code) {}

EScError EScError::CreateMsg(std::string message) {
  return EScError(std::move(message), TScErrorCode::seInternalError);
}

std::unique_ptr<Exception> EScError::Clone() const {
  // Plain new, because the constructor taking a finished message is protected and std::make_unique
  // could not call it. That constructor also keeps a "%" in the message from being formatted a
  // second time.
  return std::unique_ptr<Exception>(new EScError(Message(), code_));
}

void RaiseScError(TScErrorCode code, std::initializer_list<TFormatArg> args) {
  throw EScError(ScErrorText(code), args, code);
}

void RaiseScError(TScErrorCode code) {
  throw EScError(code);
}

void RaiseAssignError(std::string_view sourceName, std::string_view targetName) {
  throw EConvertError(FormatMessage("Cannot assign a %s to a %s",
                                    {std::string(sourceName), std::string(targetName)}));
}

std::unique_ptr<Exception> CloneException(const Exception* e) {
  if (e == nullptr) return nullptr;
  // Exact class names, not inheritance: a descendant of a listed class
  // (the TLS layer's EScAlertError among them) becomes a plain Exception.
  static constexpr const char* kKeepClass[] = {"EScError",
                                               "SocketException",
                                               "ArgumentException",
                                               "InvalidDataException",
                                               "InvalidOperationException",
                                               "JSONException",
                                               "OperationCanceledException"};
  for (const char* name : kKeepClass) {
    if (std::strcmp(e->ClassName(), name) != 0) continue;
    // A descendant that reports a listed name but has no Clone of its own
    // would come back as its base class; treat it as unlisted instead.
    auto copy = e->Clone();
    if (typeid(*copy) == typeid(*e)) return copy;
    break;
  }
  // Only the message survives here; other state, such as the code of an EScError descendant, is
  // dropped.
  return std::make_unique<Exception>(e->Message());
}

}  // namespace orvelle
