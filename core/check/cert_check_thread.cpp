#include "core/check/cert_check_thread.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/check/cert_checker.h"
#include "core/host_manager.h"
#include "core/storage/settings.h"
#include "core/storage/sqlite_db.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

TCertCheckThread::TCertCheckThread(THostManager& manager) : manager_(manager) {}

TCertCheckThread::~TCertCheckThread() {
  if (thread_.joinable()) {
    Stop();
    thread_.join();
  }
}

void TCertCheckThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TCertCheckThread::Stop() {
  {
    std::lock_guard g(checkerLock_);
    terminated_ = true;
    if (activeChecker_ != nullptr) activeChecker_->Abort();
  }
  wakeEvent_.SetEvent();
}

void TCertCheckThread::Wake() {
  wakeEvent_.SetEvent();
}

void TCertCheckThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool TCertCheckThread::WaitForWake(int milliseconds) {
  return wakeEvent_.WaitFor(std::chrono::milliseconds(milliseconds)) == TWaitResult::wrSignaled;
}

void TCertCheckThread::MakeTrustStore() {
  if (trustStoreMade_) return;
  trustStoreMade_ = true;
  try {
    trustStore_ = CreateTrustStore();
  } catch (const std::exception&) {
    // The checkers go on with the client's own trust sources.
    trustStore_.reset();
  }
}

void TCertCheckThread::RunOnce() {
  MakeTrustStore();
  if (RunCheckRound()) manager_.PurgeHistory();
}

void TCertCheckThread::Execute() {
  MakeTrustStore();
  while (!Terminated()) {
    try {
      // A database that refused the results would refuse the purge too.
      if (RunCheckRound()) manager_.PurgeHistory();
    } catch (...) {
      // A failed cycle (or purge) waits for the next one; nothing may end
      // the thread.
    }
    if (Terminated()) break;
    // Read anew after every cycle: a changed interval counts from the next
    // wait on.
    int interval = settings::kDefaultCheckInterval;
    try {
      interval =
          manager_.Settings().GetInt(settings::kCheckInterval, settings::kDefaultCheckInterval);
    } catch (...) {
    }
    // No pause at all would run round after round without end.
    if (interval <= 0) interval = settings::kDefaultCheckInterval;
    int waited = 0;
    while (waited < interval && !Terminated()) {
      const int slice = std::min(interval - waited, kWaitSliceMs);
      if (WaitForWake(slice)) break;
      waited += slice;
    }
  }
}

bool TCertCheckThread::RunCheckRound() {
  // Cleared whatever ends the cycle, so the window never shows a check
  // that no longer runs.
  struct TCheckingGuard {
    THostManager& manager;
    ~TCheckingGuard() {
      THostManagerLock lock(manager);
      manager.SetChecking(false);
    }
  } checking{manager_};
  std::vector<TCheckTarget> targets;
  {
    THostManagerLock lock(manager_);
    manager_.SetChecking(true);
    for (int i = 0; i < manager_.HostCount(); ++i) {
      THost& host = manager_.GetHost(i);
      if (!host.Enabled) continue;
      targets.push_back({host.ID, host.Address, host.Port, host.InstanceID});
      host.Status = TCertStatus::csChecking;
    }
  }
  if (targets.empty()) return true;

  const int timeoutMs = manager_.Settings().GetInt(settings::kTimeout, settings::kDefaultTimeout);
  THistoryWrite history = THistoryWrite::hwWrite;
  for (const TCheckTarget& target : targets) {
    if (Terminated()) break;
    {
      // A host removed or moved to another server since the round began
      // has nothing to be checked here: its old address is no longer
      // watched, and a moved host waits for its check at the new one.
      THostManagerLock lock(manager_);
      if (manager_.FindResultHost(target) == nullptr) continue;
    }
    try {
      CheckTarget(target, timeoutMs, history);
    } catch (const ESQLiteException& e) {
      // The database refused the result, not the host: the host keeps what
      // its check found, and the manager's save state says why. A file that
      // refuses every write (read-only, full, locked) is not written for the
      // rest of the round, as each write would meet the same fault (a lock
      // only after the busy time-out); the next round tries again.
      if (WriteFaultOf(e) != TWriteFault::wfOther) history = THistoryWrite::hwSkip;
    } catch (const std::exception& e) {
      // This host only: the cycle goes on with the next one.
      THostManagerLock lock(manager_);
      if (THost* host = manager_.FindResultHost(target)) {
        host->Status = TCertStatus::csTLSError;
        host->LastError = e.what();
      }
    }
  }
  return history == THistoryWrite::hwWrite;
}

void TCertCheckThread::CheckTarget(const TCheckTarget& target, int timeoutMs,
                                   THistoryWrite history) {
  TCertChecker checker(trustStore_.get());
  {
    std::lock_guard g(checkerLock_);
    if (terminated_) return;
    activeChecker_ = &checker;
  }
  struct TActiveGuard {
    TCertCheckThread& thread;
    ~TActiveGuard() {
      std::lock_guard g(thread.checkerLock_);
      thread.activeChecker_ = nullptr;
    }
  } active{*this};
  TCertCheckResult result;
  checker.Check(target.Address, target.Port, result, timeoutMs);
  // An aborted check says nothing about the host.
  if (checker.Aborted()) return;
  manager_.ApplyCheckResult(target, result, history);
}

}  // namespace orvelle
