#pragma once

// The monitored hosts: the one list in display order, its rows in the HOST
// table, check results taken into it, the check history, and the check
// thread that produces the results. The window reads the hosts only as
// snapshots (GetSnapshots, polled) and the Checking flag; nothing here calls
// the window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/host.h"
#include "core/storage/sqlite_db.h"
#include "core/types.h"
#include "security/runtime/sync.h"

namespace orvelle {

class TCertCheckThread;
class TSQLiteDBEx;
class TSettingsManager;

// Whether the check results reach the database.
struct TSaveState {
  // The database refused the last result it was given.
  bool Failing = false;
  TWriteFault Fault = TWriteFault::wfOther;
  // The database's own message.
  std::string Detail;
  // How often saving has begun to fail: a watcher tells of each outage once.
  uint32_t Outages = 0;
};

// A host's history as read for a caller that must not wait (the window's
// refresh): the rows, or why the database gave none.
struct THistoryRead {
  // None when the database could not be read.
  std::optional<std::vector<TCheckHistoryRecord>> Records;
  // Why not: the same causes that keep results from being saved, since a
  // file that refused a write refuses reads until it takes writes again.
  TWriteFault Fault = TWriteFault::wfOther;
  // The database's own message; empty when the database was busy.
  std::string Detail;
};

// Whether a check result goes into the history as well as into the host.
enum class THistoryWrite : uint8_t { hwWrite, hwSkip };

class THostManager {
 public:
  // Over the single database and settings (GetDatabase, GetSettings), looked
  // up at each use.
  THostManager();
  // Over a given database and settings (tests, tools); both outlive the
  // manager.
  THostManager(TSQLiteDBEx& db, TSettingsManager& settings);
  // Stops the check thread first.
  ~THostManager();
  THostManager(const THostManager&) = delete;
  THostManager& operator=(const THostManager&) = delete;

  // ---- The list and its lock ----
  // The hosts' lock (re-entrant). Every THost is read and changed only
  // under it: Lock, FindHost, change the fields, Unlock, then UpdateHost.
  void Lock();
  void Unlock();
  // The first host with that ID, else null. The caller holds the lock.
  THost* FindHost(int32_t id);
  // The host object Target was taken from while it still has Target's
  // address and port, else null: a host removed since is gone, also when a
  // new host has its ID, and a host edited to another address or port is
  // another server. The caller holds the lock.
  THost* FindHost(const TCheckTarget& target);
  // The host that a result of checking Target is for (FindHost), else null.
  // A host edited to another address or port since shows nothing of the old
  // server any more (THost::ForgetOtherServersResult): the round that
  // marked it has nothing for it, and it waits for its check at the new
  // address. The caller holds the lock.
  THost* FindResultHost(const TCheckTarget& target);
  // The caller holds the lock.
  int HostCount() const;
  THost& GetHost(int index);

  // ---- Persistence (ESQLiteException on a database failure) ----
  // Replaces the list by the hosts of the HOST table, by SORT_ORDER. A
  // failure leaves the hosts read so far.
  void LoadHosts();
  // A new host, last in the list, stored at once. A failed insert leaves no
  // host behind.
  THost& AddHost(const std::string& address, int32_t port, const std::string& displayName);
  // Stores the host's fields (the list's own host, changed under the lock).
  // A new address or port makes the host pending, without anything of the
  // old server's result; a new name or switch keeps the result.
  void UpdateHost(THost& host);
  // Deletes the host and its history; an unknown ID does nothing. The ID
  // is not handed out again while the manager lives: a check in flight
  // may still carry it.
  void RemoveHost(int32_t id);
  // The listed hosts first, in that order, with SortOrder their position;
  // the others after them in their old order, SortOrder unchanged. The new
  // order is stored in one transaction.
  void ReorderHosts(const std::vector<int32_t>& ids);

  // ---- What the window reads ----
  // Deep copies of every host, in list order.
  std::vector<THostSnapshot> GetSnapshots();
  // Errors count Expired, Chain Error, Mismatch, Unreachable and TLS Error;
  // Pending and Checking count in Total only.
  void GetStatusCounts(int& total, int& ok, int& expiring, int& errors);
  // True while the check thread runs a cycle; read without the lock.
  bool Checking() const { return checking_.load(); }
  void SetChecking(bool value) { checking_.store(value); }

  // ---- Results and history ----
  // Takes the result of checking Target into that host (graded) and
  // records it in the history (unless History says skip); a host removed
  // meanwhile takes nothing, nor does a host added since under its ID, nor
  // a host edited to another address or port (FindResultHost). A host
  // removed while its result is on the way to the history writes nothing,
  // and no failure to save is told. ESQLiteException when the history
  // cannot be written: the host has the result all the same, and SaveState
  // tells why.
  void ApplyCheckResult(const TCheckTarget& target, const TCertCheckResult& result,
                        THistoryWrite history = THistoryWrite::hwWrite);
  // The same for the host that has the ID now.
  void ApplyCheckResult(int32_t hostID, const TCertCheckResult& result,
                        THistoryWrite history = THistoryWrite::hwWrite);
  // Failing from the first result the database refused until the first
  // write that changes the file succeeds again: a result, a host, a
  // setting.
  TSaveState SaveState();
  // Deletes history runs last seen more than DATA_RETENTION_DAYS ago; 0 or
  // less keeps everything.
  void PurgeHistory();
  // The host's history, newest run first.
  std::vector<TCheckHistoryRecord> LoadHistory(int32_t hostID);
  // The same for a caller that must not wait (the window's refresh): no
  // rows, and why, while the database is in use (by another program that
  // has locked the file, or by a write of the check thread that waits for
  // such a file) and whenever the database fails the read.
  THistoryRead TryLoadHistory(int32_t hostID);

  // ---- The check thread ----
  // Starts it once; its first cycle begins at once.
  void StartWorker();
  // Stops it and waits for it: a check in flight is aborted and its result
  // dropped, so this returns promptly. Not from the check thread.
  void StopWorker();
  // Starts a cycle now, or right after the running one.
  void TriggerCheck();
  bool WorkerRunning();

  TSQLiteDBEx& Database();
  TSettingsManager& Settings();

  // Runs in ApplyCheckResult after the result is in its host and before its
  // history is written, with neither lock held: tests act in that moment.
  // Unset in the program.
  void SetBeforeHistoryWriteHook(std::function<void()> hook) {
    beforeHistoryWrite_ = std::move(hook);
  }

 private:
  void SaveHost(THost& host);
  void DeleteHostRecord(int32_t id);
  // IDs the manager let go of (RemoveHost, LoadHosts); the caller holds the
  // lock.
  void NoteFreedID(int32_t id);
  // Records a result of the host: it continues the host's newest run when
  // it reads alike (the same fingerprint, grade and status), else it starts
  // a run. False when the host's row is gone (removed since its result was
  // taken): nothing is written then.
  bool RecordHistory(int32_t hostID, TCertStatus status, const std::string& errorMessage,
                     const TCertificateInfo& info, char grade, TDateTime now);
  void NoteSaveFailure(const ESQLiteException& e);
  void NoteSaveSuccess();
  // Ends the outage once the database has taken a write since it began.
  // The caller holds saveLock_.
  void EndOutageOnceWritten();

  TCriticalSection hostsLock_;
  std::vector<std::unique_ptr<THost>> hosts_;
  // IDs of the hosts removed or replaced while the manager lived; guarded
  // by hostsLock_.
  std::set<int32_t> freedIDs_;
  std::unique_ptr<TCertCheckThread> worker_;
  bool workerRunning_ = false;
  std::atomic<bool> checking_{false};
  TSQLiteDBEx* db_ = nullptr;
  TSettingsManager* settings_ = nullptr;
  mutable std::mutex saveLock_;
  TSaveState saveState_;  // guarded by saveLock_
  // The database's count of changing writes when the outage began; guarded
  // by saveLock_.
  uint64_t writesAtOutage_ = 0;
  std::function<void()> beforeHistoryWrite_;
};

// Holds the hosts' lock for a scope.
class THostManagerLock {
 public:
  explicit THostManagerLock(THostManager& manager) : manager_(manager) { manager_.Lock(); }
  ~THostManagerLock() { manager_.Unlock(); }
  THostManagerLock(const THostManagerLock&) = delete;
  THostManagerLock& operator=(const THostManagerLock&) = delete;

 private:
  THostManager& manager_;
};

// The single manager, made on the first call (on the window's thread, before
// the check thread exists).
THostManager& GetHostManager();
// Stops its check thread and frees it, at program end before the database
// closes.
void FreeHostManager();

}  // namespace orvelle
