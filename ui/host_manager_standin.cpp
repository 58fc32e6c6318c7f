/*
 * Keeps the list of hosts in memory in step with the HOST table and reads the check history from
 * CHECK_HISTORY. The list and its THost objects belong to one manager, made on first use. Methods
 * that need both locks take lock_ first and the database lock second; a new method has to keep
 * that order or two threads can block each other. Statements belong to the shared database object,
 * so each method finalizes its own on the error path as well.
 */
#include "ui/host_manager_standin.h"

#include <algorithm>

#include "core/storage/database.h"

namespace orvelle {

namespace {

std::unique_ptr<THostManager>& Instance() {
  static std::unique_ptr<THostManager> instance;
  return instance;
}

}  // namespace

// After FreeHostManager the next call makes a new manager with an empty list, so LoadHosts is
// needed again.
THostManager& GetHostManager() {
  if (!Instance()) Instance() = std::make_unique<THostManager>();
  return *Instance();
}

void FreeHostManager() {
  Instance().reset();
}

// Takes no lock itself. Lock and Unlock let a caller hold the list still while it uses the
// pointer, which LoadHosts and RemoveHost make invalid.
THost* THostManager::FindHost(int32_t id) {
  for (auto& host : hosts_) {
    if (host->ID == id) return host.get();
  }
  return nullptr;
}

void THostManager::LoadHosts() {
  std::lock_guard hostsLock(lock_);
  hosts_.clear();
  auto& db = GetDatabase();
  TDatabaseLock dbLock(db);
  db.Prepare(
      "SELECT ID, ADDRESS, DISPLAY_NAME, PORT, ENABLED, SORT_ORDER, CREATED_AT FROM HOST ORDER BY "
      "SORT_ORDER");
  try {
    while (db.Step()) {
      auto host = std::make_unique<THost>();
      host->ID = db.ColumnInt(0);
      host->Address = db.ColumnText(1);
      host->DisplayName = db.ColumnText(2);
      host->Port = db.ColumnInt(3);
      // A stored port of 0 becomes 443, the HTTPS port.
      if (host->Port == 0) host->Port = 443;
      host->Enabled = db.ColumnInt(4) != 0;
      host->SortOrder = db.ColumnInt(5);
      if (!db.ColumnIsNull(6)) host->CreatedAt = db.ColumnDateTime(6);
      hosts_.push_back(std::move(host));
    }
  } catch (...) {
    db.FinalizeStatement();
    throw;
  }
  db.FinalizeStatement();
}

// An ID of 0 marks a host without a row: it is inserted and gets its ID from the new row.
// CREATED_AT is bound for the insert only, so an update leaves the stored creation time alone.
// Both callers hold lock_.
void THostManager::SaveHost(THost& host) {
  auto& db = GetDatabase();
  TDatabaseLock dbLock(db);
  if (host.ID != 0) {
    db.Prepare(
        "UPDATE HOST SET ADDRESS = :ADDRESS, DISPLAY_NAME = :DISPLAY_NAME, PORT = :PORT, ENABLED = "
        ":ENABLED, SORT_ORDER = :SORT_ORDER WHERE ID = :ID");
    db.BindIntByName("ID", host.ID);
  } else {
    db.Prepare(
        "INSERT INTO HOST (ADDRESS, DISPLAY_NAME, PORT, ENABLED, SORT_ORDER, CREATED_AT) VALUES "
        "(:ADDRESS, :DISPLAY_NAME, :PORT, :ENABLED, :SORT_ORDER, :CREATED_AT)");
    db.BindDateTimeByName("CREATED_AT", host.CreatedAt);
  }
  try {
    db.BindTextByName("ADDRESS", host.Address);
    db.BindTextByName("DISPLAY_NAME", host.DisplayName);
    db.BindIntByName("PORT", host.Port);
    db.BindBoolByName("ENABLED", host.Enabled);
    db.BindIntByName("SORT_ORDER", host.SortOrder);
    db.ExecPrepared();
  } catch (...) {
    db.FinalizeStatement();
    throw;
  }
  db.FinalizeStatement();
  // Read while dbLock is still held, so the row meant is the one inserted above.
  if (host.ID == 0) host.ID = static_cast<int32_t>(db.LastInsertRowId());
}

THost* THostManager::AddHost(const std::string& address, int32_t port,
                             const std::string& displayName) {
  std::lock_guard hostsLock(lock_);
  auto host = std::make_unique<THost>();
  host->Address = address;
  host->Port = port;
  host->DisplayName = displayName;
  // Counted before the push: the first host gets 0, a fourth gets 3.
  host->SortOrder = static_cast<int32_t>(hosts_.size());
  THost* result = host.get();
  hosts_.push_back(std::move(host));
  SaveHost(*result);
  return result;
}

void THostManager::UpdateHost(THost& host) {
  std::lock_guard hostsLock(lock_);
  SaveHost(host);
}

// Deletes the row before the list entry, so a failed delete throws with the host still listed. An
// unknown ID does nothing.
void THostManager::RemoveHost(int32_t id) {
  std::lock_guard hostsLock(lock_);
  auto it = std::find_if(hosts_.begin(), hosts_.end(), [&](auto& h) { return h->ID == id; });
  if (it == hosts_.end()) return;
  if (id != 0) {
    auto& db = GetDatabase();
    TDatabaseLock dbLock(db);
    db.Prepare("DELETE FROM HOST WHERE ID = :ID");
    try {
      db.BindIntByName("ID", id);
      db.ExecPrepared();
    } catch (...) {
      db.FinalizeStatement();
      throw;
    }
    db.FinalizeStatement();
  }
  hosts_.erase(it);
}

// Rebuilds the list in the order of the IDs, with hosts not named following behind: IDs 7, 3 over
// hosts 3, 5, 7 give 7, 3, 5. The rows are then written in one transaction, after lock_ has been
// released.
void THostManager::ReorderHosts(const std::vector<int32_t>& ids) {
  {
    std::lock_guard hostsLock(lock_);
    std::vector<std::unique_ptr<THost>> ordered;
    for (size_t i = 0; i < ids.size(); ++i) {
      // Hosts already moved leave null pointers behind, hence the test of h; an ID given twice
      // finds nothing the second time and is skipped.
      auto it =
          std::find_if(hosts_.begin(), hosts_.end(), [&](auto& h) { return h && h->ID == ids[i]; });
      if (it == hosts_.end()) continue;
      (*it)->SortOrder = static_cast<int32_t>(i);
      ordered.push_back(std::move(*it));
    }
    for (auto& host : hosts_) {
      if (host) ordered.push_back(std::move(host));
    }
    hosts_ = std::move(ordered);
  }
  auto& db = GetDatabase();
  TDatabaseLock dbLock(db);
  db.BeginTransaction();
  try {
    db.Prepare("UPDATE HOST SET SORT_ORDER = :SORT_ORDER WHERE ID = :ID");
    for (size_t i = 0; i < ids.size(); ++i) {
      db.BindIntByName("SORT_ORDER", static_cast<int>(i));
      db.BindIntByName("ID", ids[i]);
      db.ExecPrepared();
      // Makes the one prepared statement ready for the next pair of values.
      db.Reset();
    }
    db.FinalizeStatement();
    db.Commit();
  } catch (...) {
    // Finalized before the rollback, so no statement is still open when the transaction ends.
    db.FinalizeStatement();
    db.Rollback();
    throw;
  }
}

std::vector<THostSnapshot> THostManager::GetSnapshots() {
  std::lock_guard hostsLock(lock_);
  std::vector<THostSnapshot> list;
  list.reserve(hosts_.size());
  for (auto& host : hosts_) list.emplace_back(*host);
  return list;
}

// Pending and checking hosts count in the total only. Five hosts, two OK, one expiring, one
// pending and one in another state, give 5, 2, 1, 1.
void THostManager::GetStatusCounts(int32_t& total, int32_t& ok, int32_t& expiring,
                                   int32_t& errors) {
  std::lock_guard hostsLock(lock_);
  total = static_cast<int32_t>(hosts_.size());
  ok = expiring = errors = 0;
  for (auto& host : hosts_) {
    switch (host->Status) {
      case TCertStatus::csOK:
        ++ok;
        break;
      case TCertStatus::csExpiring:
        ++expiring;
        break;
      case TCertStatus::csPending:
      case TCertStatus::csChecking:
        break;
      default:
        ++errors;
        break;
    }
  }
}

// Takes the database lock alone, since the list of hosts is not touched. The newest FIRST_SEEN
// comes first.
std::vector<TCheckHistoryRecord> THostManager::LoadHistory(int32_t hostId) {
  std::vector<TCheckHistoryRecord> list;
  auto& db = GetDatabase();
  TDatabaseLock dbLock(db);
  db.Prepare(
      "SELECT FIRST_SEEN, LAST_SEEN, CHECK_COUNT, STATUS, GRADE, SUBJECT_CN, FINGERPRINT, "
      "ERROR_MESSAGE, ISSUER, SERIAL_NUMBER, SANS, NOT_BEFORE, NOT_AFTER, KEY_ALGORITHM, KEY_SIZE, "
      "SIGNATURE_ALGORITHM, IS_SELF_SIGNED, TLS_VERSION, CIPHER_SUITE FROM CHECK_HISTORY WHERE "
      "HOST_ID = :HOST_ID ORDER BY FIRST_SEEN DESC");
  try {
    db.BindIntByName("HOST_ID", hostId);
    while (db.Step()) {
      TCheckHistoryRecord r;
      r.FirstSeen = db.ColumnDateTime(0);
      r.LastSeen = db.ColumnDateTime(1);
      r.CheckCount = db.ColumnInt(2);
      r.Status = static_cast<TCertStatus>(db.ColumnInt(3));
      const std::string grade = db.ColumnText(4);
      // Keeps the first character only: a stored "A+" would become 'A'.
      r.Grade = grade.empty() ? NoGrade : grade[0];
      r.SubjectCN = db.ColumnText(5);
      r.Fingerprint = db.ColumnText(6);
      r.ErrorMessage = db.ColumnText(7);
      r.Issuer = db.ColumnText(8);
      r.SerialNumber = db.ColumnText(9);
      r.SANs = db.ColumnText(10);
      // A missing date is represented by 0.
      r.NotBefore = db.ColumnIsNull(11) ? 0 : db.ColumnDateTime(11);
      r.NotAfter = db.ColumnIsNull(12) ? 0 : db.ColumnDateTime(12);
      r.KeyAlgorithm = db.ColumnText(13);
      r.KeySize = db.ColumnInt(14);
      r.SignatureAlgorithm = db.ColumnText(15);
      r.IsSelfSigned = db.ColumnInt(16) != 0;
      r.TLSVersion = db.ColumnText(17);
      r.CipherSuite = db.ColumnText(18);
      list.push_back(std::move(r));
    }
  } catch (...) {
    db.FinalizeStatement();
    throw;
  }
  db.FinalizeStatement();
  return list;
}

}  // namespace orvelle
