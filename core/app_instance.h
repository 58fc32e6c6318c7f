#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle {

using TParameterList = std::vector<std::string>;

class TAppInstance;

using TAppInstanceMessageEvent =
    std::function<void(TAppInstance& sender, const TParameterList& parameters)>;

// A thread of the single-instance guard. Not started by its constructor;
// Terminate asks it to end, WaitFor joins it.
class TAppInstanceThread {
 public:
  explicit TAppInstanceThread(TAppInstance& owner) : Owner(owner) {}
  virtual ~TAppInstanceThread();

  void Start();
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  void WaitFor();

  TAppInstance& Owner;

 protected:
  virtual void Execute() = 0;
  // Called by Terminate, so a thread blocked in a wait can wake up.
  virtual void WakeUp() {}
  // Sleeps up to Ms milliseconds or until Terminate.
  void SleepUnlessTerminated(int ms);

 private:
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::mutex sleepLock_;
  std::condition_variable sleepWake_;
};

// Takes over the instance name after "/restart": tries every 50 ms until it
// succeeds or is terminated.
class TLockAcquireThread final : public TAppInstanceThread {
 public:
  using TAppInstanceThread::TAppInstanceThread;
  ~TLockAcquireThread() override;

 protected:
  void Execute() override;
};

// One process per executable path runs the program; a second start hands
// its executable path and arguments to the running one and ends.
class TAppInstance {
 public:
  explicit TAppInstance(std::string id);
  virtual ~TAppInstance();

  TAppInstance(const TAppInstance&) = delete;
  TAppInstance& operator=(const TAppInstance&) = delete;

  const std::string& Id() const { return id_; }
  bool IsPrimary() const { return isPrimary_.load(); }

  // The handler of every parameter list another start sends, called on the
  // main thread. The instance listens from TryAcquire on, usually before
  // its handler is set: lists that arrive without a handler are kept (the
  // last kMaxHeldInstanceMessages of them) and handed to the next handler
  // when it is set, in the order they came. Set it on the main thread.
  void SetOnMessageReceived(TAppInstanceMessageEvent handler);

  // True when this process now owns the instance name and listens.
  virtual bool TryAcquire() = 0;
  // True when the list reached the running instance.
  virtual bool SendParameters(const TParameterList& parameters) = 0;
  // After "restart": this process runs at once and takes the name as soon
  // as the old process lets it go.
  void StartLockAcquire();
  virtual void StopListener();
  virtual void BringToFront();
  // Calls the handler with the list, or keeps the list for the next one.
  void DoMessageReceived(const TParameterList& parameters);

  // Runs on the main thread for a received list: BringToFront, then
  // DoMessageReceived. Posted by the listener; does nothing once the
  // instance is gone.
  void DeliverMessage(TParameterList parameters);
  // Expires when this instance is destroyed.
  std::weak_ptr<TAppInstance*> AliveToken() const { return Alive; }

 protected:
  void SetPrimary() { isPrimary_.store(true); }
  void StopLockThread();

  std::unique_ptr<TAppInstanceThread> Listener;
  std::unique_ptr<TLockAcquireThread> LockThread;
  // Posted deliveries hold a weak reference to this and skip once it expired.
  std::shared_ptr<TAppInstance*> Alive;

 private:
  std::string id_;
  std::atomic<bool> isPrimary_{false};
  std::mutex messageLock_;
  TAppInstanceMessageEvent onMessageReceived_;  // guarded by messageLock_
  std::vector<TParameterList> held_;            // guarded by messageLock_
};

// The Linux guard: a Unix stream socket "AppInstance-<Id>" in the user's
// runtime folder, owned through an advisory lock on a file beside it, so
// the name frees itself when its owner dies.
class TUnixAppInstance final : public TAppInstance {
 public:
  // Folder: where the socket and lock file live (the runtime folder when
  // empty).
  explicit TUnixAppInstance(std::string id, std::string folder = {});
  ~TUnixAppInstance() override;

  bool TryAcquire() override;
  bool SendParameters(const TParameterList& parameters) override;
  void StopListener() override;

  const std::string& SocketName() const { return socketName_; }

 private:
  friend class TSocketListenerThread;

  std::mutex acquireLock_;
  std::string socketName_;
  std::string lockName_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int stopFd_ = -1;  // eventfd that wakes the listener
};

// Limits of one hand-over message.
inline constexpr size_t kMaxInstanceMessage = 1u << 20;
// Lists kept while no handler is set; older ones go first.
inline constexpr size_t kMaxHeldInstanceMessages = 16;
inline constexpr int kInstanceMessageTimeoutMs = 5000;
inline constexpr int kSendWaitMs = 5000;

// The message bytes: one line per parameter, each ended by CR LF, UTF-8
// without byte-order mark.
TBytes EncodeParameterList(const TParameterList& parameters);
// Splits at CR LF, LF or CR; no bytes give an empty list.
TParameterList DecodeParameterList(const TBytes& bytes);

// Lower-case hexadecimal MD5 of the executable path.
std::string AppInstanceId(const std::string& executablePath);
// The folder for the socket and lock file: $XDG_RUNTIME_DIR when usable,
// else a private folder /tmp/orvelle-<uid> (created 0700, refused when it
// belongs to someone else or is open to others).
std::string AppInstanceFolder();
// True when Argument is the restart switch: "/restart" or "-restart",
// letter case significant.
bool IsRestartSwitch(const std::string& argument);

// The process's guard, made by InitializeAppInstance.
TAppInstance* AppInstanceObject();
// Arguments: the command line with the program first. Creates the guard
// and decides whether this process is the running instance: "restart"
// switch, else acquire, else hand the executable path and the arguments
// over. Returns IsPrimary.
bool InitializeAppInstance(const std::vector<std::string>& arguments);
// Stops the guard's threads and frees it (program end).
void FinalizeAppInstance();

// How the running instance's window comes to the front (installed by the
// user interface; nothing without one).
void SetBringToFrontHook(std::function<void()> hook);

}  // namespace orvelle
