#pragma once

#include <cstdint>
#include <string>

namespace orvelle {

// What happened to a host between two refreshes of the main window. A
// certificate whose validity has not begun is refused as an expired one is,
// but told apart: sckNotYetValid.
enum class TStatusChangeKind : uint8_t {
  sckExpiring,
  sckExpired,
  sckError,
  sckRecovery,
  sckNotYetValid
};

// One line item of a notification: the host's display name and the change.
struct TStatusChangeInfo {
  std::string DisplayName;
  TStatusChangeKind Kind = TStatusChangeKind::sckExpiring;

  friend bool operator==(const TStatusChangeInfo&, const TStatusChangeInfo&) = default;
};

}  // namespace orvelle
