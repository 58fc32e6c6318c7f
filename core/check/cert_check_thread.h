#pragma once

// The one background thread that checks the hosts: a cycle over every
// enabled host, each result handed to the host manager, expired history
// deleted, then a wait of CHECK_INTERVAL (or until woken). It never calls
// the window: the window polls the manager's snapshots and Checking flag.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "security/runtime/sync.h"

namespace orvelle {

class TCertChecker;
class THostManager;
enum class THistoryWrite : uint8_t;
class TScStorage;
struct TCheckTarget;

class TCertCheckThread {
 public:
  // The longest single wait: a Terminate without the wake event is noticed
  // within this time.
  static constexpr int kWaitSliceMs = 5000;

  // Created suspended; Start runs it. Manager outlives the thread.
  explicit TCertCheckThread(THostManager& manager);
  // Stops the thread and waits for it when its owner has not.
  virtual ~TCertCheckThread();
  TCertCheckThread(const TCertCheckThread&) = delete;
  TCertCheckThread& operator=(const TCertCheckThread&) = delete;

  void Start();
  // Ends the thread: the wait ends at once and a check in flight is aborted
  // (its result is dropped). Safe from any thread.
  void Stop();
  // Starts a cycle at once when waiting, else right after the running one.
  void Wake();
  // Waits until the thread has ended (after Stop). Not from the thread itself.
  void WaitFor();
  bool Terminated() const { return terminated_.load(); }

  // One cycle and the purge on the calling thread, for tools that check
  // without a running thread. Raises what the cycle raises.
  void RunOnce();

 protected:
  // Waits on the wake event at most Milliseconds; true when it was set.
  virtual bool WaitForWake(int milliseconds);

 private:
  void Execute();
  void MakeTrustStore();
  // False when the database refused the round's results.
  bool RunCheckRound();
  // One host: the check, and its result taken into the manager unless the
  // check was aborted by Stop.
  void CheckTarget(const TCheckTarget& target, int timeoutMs, THistoryWrite history);

  THostManager& manager_;
  AutoResetEvent wakeEvent_;
  std::unique_ptr<TScStorage> trustStore_;
  bool trustStoreMade_ = false;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
  // The checker of the check in flight, so that Stop can abort it.
  std::mutex checkerLock_;
  TCertChecker* activeChecker_ = nullptr;  // guarded by checkerLock_
};

}  // namespace orvelle
