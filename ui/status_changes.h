#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/host.h"
#include "core/types.h"
#include "ui/views/status_change.h"

namespace orvelle {

// The alert settings the main window reads on every tick.
struct TAlertSettings {
  bool Notifications = true;
  bool OnExpiring = true;
  bool OnExpired = true;
  bool OnError = true;
  bool OnRecovery = false;

  // From the stored settings with their defaults.
  static TAlertSettings FromSettings();
};

// The status last recorded for each host ID.
using TStatusRecord = std::map<int32_t, TCertStatus>;

// Compares the snapshots with the recorded statuses and records the new
// ones. Alerts off: nothing is recorded and nothing raised. A status being
// checked or pending never replaces a recorded one, so neither a round in
// progress nor a host waiting for its check hides the change its result
// brings, nor tells a result that stayed the same as a change.
std::vector<TStatusChangeInfo> CheckStatusChanges(TStatusRecord& previous,
                                                  const std::vector<THostSnapshot>& snapshots,
                                                  const TAlertSettings& alerts);

}  // namespace orvelle
