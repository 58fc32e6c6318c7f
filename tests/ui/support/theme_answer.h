#pragma once
// The platform's utilities with the desktop's theme answered by the test.

#include "core/os_util.h"

namespace orvelle::testing {

class TThemeAnswer final : public TPlatformOSUtil {
 public:
  explicit TThemeAnswer(bool dark) : dark_(dark) {}
  bool IsSystemDarkTheme() override { return dark_; }

 private:
  bool dark_;
};

}  // namespace orvelle::testing
