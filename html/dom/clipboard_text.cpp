/*
 * Reads and writes go to the installed hook when its function is set, otherwise to one
 * process-wide string; the two are tested separately, so installing only one leaves the other on
 * the local string.
 */
#include "html/dom/clipboard_text.h"

#include <utility>

namespace orvelle {
namespace {

// Only the user-interface thread copies and pastes.
std::string& LocalStore() {
  static std::string text;
  return text;
}

TVellumClipboardHooks& Hooks() {
  static TVellumClipboardHooks hooks;
  return hooks;
}

}  // namespace

std::string GetClipboardText() {
  return Hooks().Get ? Hooks().Get() : LocalStore();
}

void SetClipboardText(const std::string& text) {
  if (Hooks().Set) {
    Hooks().Set(text);
  } else {
    LocalStore() = text;
  }
}

void SetClipboardHooks(TVellumClipboardHooks hooks) {
  Hooks() = std::move(hooks);
}

}  // namespace orvelle
