// The host list, its lock and the HOST table. Results, history and the
// check thread's start and stop are in host_history.cpp.

#include "core/host_manager.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>

#include "core/check/cert_check_thread.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "security/runtime/installed_service.h"

namespace orvelle {

namespace {

// The ID of a new host: one that neither a host nor a history row carries,
// nor a host this run has let go of (:FREED, a JSON array of IDs, the
// largest of them :FREED_TOP).
// History rows can outlive their host (a host deleted by another program
// with foreign keys off, an imported copy), and the row id SQLite would
// pick, the largest host ID plus one, can be theirs: the new host would
// show their history as its own and continue their newest run. A host
// removed during a check round frees its ID while the check of it may
// still be under way, and its result would be taken for the new host's.
// So the new ID lies above the largest of all three (the history's by its
// index); only when that leaves the range of host IDs is the lowest free
// one taken. Nothing is deleted: such rows stay as they are.
constexpr const char* kNewHostID =
    "(SELECT CASE WHEN Top < 2147483647 THEN Top + 1 ELSE (SELECT min(Used + 1) FROM (SELECT 0 "
    "AS Used UNION SELECT ID FROM HOST UNION SELECT HOST_ID FROM CHECK_HISTORY UNION SELECT value "
    "FROM json_each(:FREED)) WHERE typeof(Used) = 'integer' AND Used >= 0 AND Used < 2147483647 "
    "AND Used + 1 NOT IN (SELECT ID FROM HOST) AND Used + 1 NOT IN (SELECT HOST_ID FROM "
    "CHECK_HISTORY) AND Used + 1 NOT IN (SELECT value FROM json_each(:FREED))) END FROM (SELECT "
    "CAST(max(ifnull((SELECT max(ID) FROM HOST), 0), ifnull((SELECT max(HOST_ID) FROM "
    "CHECK_HISTORY WHERE HOST_ID <= 2147483647), 0), :FREED_TOP) AS INTEGER) AS Top))";

// IDs as a JSON array: "[3,7]".
std::string JsonIDList(const std::set<int32_t>& ids) {
  std::string text = "[";
  for (const int32_t id : ids) {
    if (text.size() > 1) text += ',';
    text += std::to_string(id);
  }
  return text + "]";
}

constexpr int64_t kLastSortOrder = std::numeric_limits<int32_t>::max();

TInstalledService<THostManager, THostManager>& InstalledHostManager() {
  static TInstalledService<THostManager, THostManager> service;
  return service;
}

}  // namespace

THostManager::THostManager() = default;

THostManager::THostManager(TSQLiteDBEx& db, TSettingsManager& settings)
    : db_(&db), settings_(&settings) {}

THostManager::~THostManager() {
  StopWorker();
}

TSQLiteDBEx& THostManager::Database() {
  return db_ != nullptr ? *db_ : GetDatabase();
}

TSettingsManager& THostManager::Settings() {
  return settings_ != nullptr ? *settings_ : GetSettings();
}

void THostManager::Lock() {
  AcquireLock(hostsLock_);
}

void THostManager::Unlock() {
  ReleaseLock(hostsLock_);
}

THost* THostManager::FindHost(int32_t id) {
  for (const auto& host : hosts_) {
    if (host->ID == id) return host.get();
  }
  return nullptr;
}

THost* THostManager::FindHost(const TCheckTarget& target) {
  THost* host = FindHost(target.HostID);
  if (host == nullptr || host->InstanceID != target.HostInstance) return nullptr;
  // An edit changes the host object in place: its ID and instance stay.
  return host->Address == target.Address && host->Port == target.Port ? host : nullptr;
}

THost* THostManager::FindResultHost(const TCheckTarget& target) {
  if (THost* host = FindHost(target)) return host;
  THost* edited = FindHost(target.HostID);
  if (edited != nullptr && edited->InstanceID == target.HostInstance) {
    edited->ForgetOtherServersResult();
  }
  return nullptr;
}

void THostManager::NoteFreedID(int32_t id) {
  if (id != 0) freedIDs_.insert(id);
}

int THostManager::HostCount() const {
  return static_cast<int>(hosts_.size());
}

THost& THostManager::GetHost(int index) {
  return *hosts_.at(static_cast<size_t>(index));
}

void THostManager::LoadHosts() {
  TCriticalSectionGuard hosts(hostsLock_);
  // A host read again is a new object: a check of the old one may still be
  // under way.
  for (const auto& host : hosts_) NoteFreedID(host->ID);
  hosts_.clear();
  TSQLiteDBEx& db = Database();
  TDatabaseLock lock(db);
  TStatementScope statement(db);
  db.Prepare(
      "SELECT ID, ADDRESS, DISPLAY_NAME, PORT, ENABLED, SORT_ORDER, CREATED_AT FROM HOST ORDER BY "
      "SORT_ORDER");
  while (db.Step()) {
    auto host = std::make_unique<THost>();
    host->ID = db.ColumnInt(0);
    host->Address = db.ColumnText(1);
    host->DisplayName = db.ColumnText(2);
    host->Port = db.ColumnInt(3);
    if (host->Port == 0) host->Port = kDefaultPort;
    host->Enabled = db.ColumnInt(4) != 0;
    host->SortOrder = db.ColumnInt(5);
    if (!db.ColumnIsNull(6)) host->CreatedAt = db.ColumnDateTime(6);
    host->ForgetOtherServersResult();
    hosts_.push_back(std::move(host));
  }
}

void THostManager::SaveHost(THost& host) {
  TSQLiteDBEx& db = Database();
  TDatabaseLock lock(db);
  TStatementScope statement(db);
  const bool update = host.ID != 0;
  if (update) {
    db.Prepare(
        "UPDATE HOST SET ADDRESS = :ADDRESS, DISPLAY_NAME = :DISPLAY_NAME, PORT = :PORT, ENABLED = "
        ":ENABLED, SORT_ORDER = :SORT_ORDER WHERE ID = :ID");
  } else {
    db.Prepare(
        std::string("INSERT INTO HOST (ID, ADDRESS, DISPLAY_NAME, PORT, ENABLED, SORT_ORDER, "
                    "CREATED_AT) SELECT ") +
        kNewHostID + ", :ADDRESS, :DISPLAY_NAME, :PORT, :ENABLED, :SORT_ORDER, :CREATED_AT");
  }
  db.BindTextByName("ADDRESS", host.Address);
  db.BindTextByName("DISPLAY_NAME", host.DisplayName);
  db.BindIntByName("PORT", host.Port);
  db.BindBoolByName("ENABLED", host.Enabled);
  db.BindIntByName("SORT_ORDER", host.SortOrder);
  if (update) {
    db.BindIntByName("ID", host.ID);
  } else {
    db.BindDateTimeByName("CREATED_AT", host.CreatedAt);
    db.BindTextByName("FREED", JsonIDList(freedIDs_));
    db.BindIntByName("FREED_TOP", freedIDs_.empty() ? 0 : *freedIDs_.rbegin());
  }
  db.ExecPrepared();
  if (!update) host.ID = static_cast<int32_t>(db.LastInsertRowId());
}

THost& THostManager::AddHost(const std::string& address, int32_t port,
                             const std::string& displayName) {
  TCriticalSectionGuard hosts(hostsLock_);
  auto owned = std::make_unique<THost>();
  THost& host = *owned;
  host.Address = address;
  host.Port = port;
  host.DisplayName = displayName;
  host.ForgetOtherServersResult();
  // Last in the list, also after a removal has left the count at or below
  // a stored SortOrder: the count alone would tie with (or sort before) an
  // existing host the next time the list is loaded. A stored SortOrder at
  // the end of the range leaves no place after it: the new host ties.
  int64_t order = static_cast<int64_t>(hosts_.size());
  for (const auto& other : hosts_) order = std::max<int64_t>(order, int64_t{other->SortOrder} + 1);
  host.SortOrder = static_cast<int32_t>(std::min<int64_t>(order, kLastSortOrder));
  hosts_.push_back(std::move(owned));
  try {
    SaveHost(host);
  } catch (...) {
    // A host that was never stored has no ID: it would be saved again by
    // every later edit and could not be removed from the table.
    hosts_.pop_back();
    throw;
  }
  return host;
}

void THostManager::UpdateHost(THost& host) {
  TCriticalSectionGuard hosts(hostsLock_);
  // Also when the row cannot be written: the host is checked where the
  // list says it is.
  host.ForgetOtherServersResult();
  SaveHost(host);
}

void THostManager::DeleteHostRecord(int32_t id) {
  if (id == 0) return;
  TSQLiteDBEx& db = Database();
  TDatabaseLock lock(db);
  TStatementScope statement(db);
  db.Prepare("DELETE FROM HOST WHERE ID = :ID");
  db.BindIntByName("ID", id);
  db.ExecPrepared();
}

void THostManager::RemoveHost(int32_t id) {
  TCriticalSectionGuard hosts(hostsLock_);
  auto it = std::find_if(hosts_.begin(), hosts_.end(),
                         [id](const std::unique_ptr<THost>& host) { return host->ID == id; });
  if (it == hosts_.end()) return;
  DeleteHostRecord(id);
  hosts_.erase(it);
  NoteFreedID(id);
}

void THostManager::ReorderHosts(const std::vector<int32_t>& ids) {
  {
    TCriticalSectionGuard hosts(hostsLock_);
    std::vector<std::unique_ptr<THost>> ordered;
    ordered.reserve(hosts_.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      auto it = std::find_if(hosts_.begin(), hosts_.end(),
                             [&](const std::unique_ptr<THost>& h) { return h && h->ID == ids[i]; });
      if (it == hosts_.end()) continue;
      (*it)->SortOrder = static_cast<int32_t>(i);
      ordered.push_back(std::move(*it));
    }
    for (auto& host : hosts_) {
      if (host) ordered.push_back(std::move(host));
    }
    hosts_ = std::move(ordered);
  }
  TSQLiteDBEx& db = Database();
  TDatabaseLock lock(db);
  db.RunTransaction([&] {
    db.Prepare("UPDATE HOST SET SORT_ORDER = :SORT_ORDER WHERE ID = :ID");
    for (size_t i = 0; i < ids.size(); ++i) {
      db.BindIntByName("SORT_ORDER", static_cast<int>(i));
      db.BindIntByName("ID", ids[i]);
      db.ExecPrepared();
      db.Reset();
    }
    db.FinalizeStatement();
  });
}

std::vector<THostSnapshot> THostManager::GetSnapshots() {
  std::vector<THostSnapshot> snapshots;
  TCriticalSectionGuard hosts(hostsLock_);
  snapshots.reserve(hosts_.size());
  for (const auto& host : hosts_) snapshots.emplace_back(*host);
  return snapshots;
}

void THostManager::GetStatusCounts(int& total, int& ok, int& expiring, int& errors) {
  total = ok = expiring = errors = 0;
  TCriticalSectionGuard hosts(hostsLock_);
  total = static_cast<int>(hosts_.size());
  for (const auto& host : hosts_) {
    switch (host->Status) {
      case TCertStatus::csOK:
        ++ok;
        break;
      case TCertStatus::csExpiring:
        ++expiring;
        break;
      case TCertStatus::csExpired:
      case TCertStatus::csChainError:
      case TCertStatus::csMismatch:
      case TCertStatus::csUnreachable:
      case TCertStatus::csTLSError:
        ++errors;
        break;
      case TCertStatus::csPending:
      case TCertStatus::csChecking:
        break;
    }
  }
}

THostManager& GetHostManager() {
  // The slot keeps the object alive until FreeHostManager.
  return *InstalledHostManager().Get();
}

void FreeHostManager() {
  // The manager (and with it the check thread) ends here, outside the
  // slot's lock.
  InstalledHostManager().Set(nullptr);
}

}  // namespace orvelle
