#pragma once
// The program's language for one scope: a test that switches it gives back
// the language it found, however it ends, so the next case in the process
// does not read another language's texts.

#include <string>
#include <string_view>

#include "core/i18n/language.h"

namespace orvelle_test {

class ScopedLanguage {
 public:
  ScopedLanguage() : previous_(orvelle::GetLanguage().CurrentLanguage()) {}
  // Switches to Language at once.
  explicit ScopedLanguage(std::string_view language) : ScopedLanguage() {
    orvelle::GetLanguage().SetLanguage(language);
  }
  ~ScopedLanguage() {
    orvelle::GetLanguage().SetLanguage(previous_.empty() ? "English" : previous_);
  }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  std::string previous_;
};

}  // namespace orvelle_test
