#pragma once
// The look of the application for one scope: a case that applies the dark
// look puts back the light one it found when it ends, however it ends, so the
// next case in the process draws (and can switch) as in a fresh one.

#include "ui/theme/dark_mode.h"

namespace orvelle::testing {

class ScopedLook {
 public:
  ScopedLook() : wasDark_(DarkModeApplied()) {}
  ~ScopedLook() {
    if (!wasDark_) UndoDarkModeForTests();
  }
  ScopedLook(const ScopedLook&) = delete;
  ScopedLook& operator=(const ScopedLook&) = delete;

 private:
  bool wasDark_;
};

}  // namespace orvelle::testing
