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
// checked never replaces a recorded one, so a round in progress does not
// hide the change its result brings; a pending status does, so a host that
// waits for its first check tells the alert its result calls for.
std::vector<TStatusChangeInfo> CheckStatusChanges(TStatusRecord& previous,
                                                  const std::vector<THostSnapshot>& snapshots,
                                                  const TAlertSettings& alerts);

}  // namespace orvelle
