#include "ui/status_changes.h"

#include <optional>

#include "core/storage/settings.h"

namespace orvelle {

TAlertSettings TAlertSettings::FromSettings() {
  TSettingsManager& s = GetSettings();
  TAlertSettings a;
  a.Notifications = s.GetBool(settings::kAlertNotifications, settings::kDefaultAlertNotifications);
  a.OnExpiring = s.GetBool(settings::kAlertOnExpiring, settings::kDefaultAlertOnExpiring);
  a.OnExpired = s.GetBool(settings::kAlertOnExpired, settings::kDefaultAlertOnExpired);
  a.OnError = s.GetBool(settings::kAlertOnError, settings::kDefaultAlertOnError);
  a.OnRecovery = s.GetBool(settings::kAlertOnRecovery, settings::kDefaultAlertOnRecovery);
  return a;
}

namespace {

bool IsFailure(TCertStatus s) {
  switch (s) {
    case TCertStatus::csExpired:
    case TCertStatus::csChainError:
    case TCertStatus::csMismatch:
    case TCertStatus::csUnreachable:
    case TCertStatus::csTLSError:
      return true;
    default:
      return false;
  }
}

std::optional<TStatusChangeKind> ChangeKind(TCertStatus before, const THostSnapshot& host,
                                            const TAlertSettings& a) {
  switch (host.Status) {
    case TCertStatus::csOK:
      if (IsFailure(before) && a.OnRecovery) return TStatusChangeKind::sckRecovery;
      return std::nullopt;
    case TCertStatus::csExpiring:
      if (a.OnExpiring) return TStatusChangeKind::sckExpiring;
      return std::nullopt;
    case TCertStatus::csExpired:
      // The checker refuses a certificate not valid yet as expired; the
      // notification says which of the two it is, as the table does.
      if (a.OnExpired) {
        return host.IsNotYetValid() ? TStatusChangeKind::sckNotYetValid
                                    : TStatusChangeKind::sckExpired;
      }
      return std::nullopt;
    case TCertStatus::csChainError:
    case TCertStatus::csMismatch:
    case TCertStatus::csUnreachable:
    case TCertStatus::csTLSError:
      if (a.OnError) return TStatusChangeKind::sckError;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<TStatusChangeInfo> CheckStatusChanges(TStatusRecord& previous,
                                                  const std::vector<THostSnapshot>& snapshots,
                                                  const TAlertSettings& alerts) {
  std::vector<TStatusChangeInfo> changes;
  if (!alerts.Notifications) return changes;
  for (const THostSnapshot& s : snapshots) {
    auto it = previous.find(s.ID);
    if (it != previous.end() && it->second != s.Status) {
      if (auto kind = ChangeKind(it->second, s, alerts)) {
        changes.push_back({s.GetDisplayName(), *kind});
      }
    }
    if (it == previous.end()) {
      previous.emplace(s.ID, s.Status);
    } else if (s.Status != TCertStatus::csChecking) {
      // A host in its round keeps the status recorded before the round. A
      // pending host (loaded, added or moved to another server) starts
      // anew: its first result is told as a new host's is.
      it->second = s.Status;
    }
  }
  return changes;
}

}  // namespace orvelle
