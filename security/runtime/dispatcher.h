#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "security/runtime/installed_service.h"

namespace orvelle {

// The lower layers reach "the main thread" only through this interface. The
// Qt window installs an adapter on its event loop; programs without a GUI
// and tests use the implementations below.
class IMainThreadDispatcher {
 public:
  using TimerId = uint64_t;

  virtual ~IMainThreadDispatcher() = default;

  virtual bool IsMainThread() const = 0;
  // Queues Fn to run later on the main thread, in posting order.
  virtual void Post(std::function<void()> fn) = 0;
  // Runs Fn on the main thread and waits for it; on the main thread it runs
  // at once. An exception thrown by Fn is raised again in the caller.
  virtual void InvokeAndWait(const std::function<void()>& fn) = 0;
  // Calls Fn on the main thread every Interval until stopped. Returns a
  // nonzero id.
  virtual TimerId StartTimer(std::chrono::milliseconds interval, std::function<void()> fn) = 0;
  // Stops a timer; unknown ids are ignored. After it returns the timer's
  // function is not called again (unless StopTimer runs inside that call).
  virtual void StopTimer(TimerId id) = 0;
};

// One InvokeAndWait call from another thread, shared by the caller that waits
// and the main thread that runs it (either may be gone first, so it is held
// by both).
class TInvokeState {
 public:
  // On the main thread: runs Fn and finishes with what it threw, if anything.
  void Run(const std::function<void()>& fn);
  // Finishes without running (Error: why); the waiting caller raises Error.
  void Finish(std::exception_ptr error);
  // In the caller: waits until finished, then raises what the call threw.
  void Wait();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::exception_ptr error_;
};

// The default when no GUI has installed a dispatcher. Every thread counts as
// the main thread, and InvokeAndWait runs at once on the calling thread; such
// calls, posted work and timers are serialised by one lock, so they never run
// concurrently with each other, as on a real main thread. Posted work and
// timers run on a worker thread of the dispatcher, started on first use and
// joined by the destructor; work still queued then is dropped. StopTimer
// waits for a call of that timer running on another thread.
class DirectDispatcher final : public IMainThreadDispatcher {
 public:
  DirectDispatcher();
  ~DirectDispatcher() override;

  bool IsMainThread() const override { return true; }
  void Post(std::function<void()> fn) override;
  void InvokeAndWait(const std::function<void()>& fn) override;
  TimerId StartTimer(std::chrono::milliseconds interval, std::function<void()> fn) override;
  void StopTimer(TimerId id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A main thread that runs its queue when told to: the thread that created it
// is the main thread, and that thread calls ProcessPending (or RunUntil) to
// run posted work, invocations from other threads and due timers. Timers
// follow the clock seam's monotonic time, so a test with a ManualClock fires
// them by advancing the clock. Useful for tests and for a console loop.
// Destroying it makes InvokeAndWait calls still waiting raise
// InvalidOperationException "The main thread has stopped".
class QueueDispatcher final : public IMainThreadDispatcher {
 public:
  QueueDispatcher();
  ~QueueDispatcher() override;

  bool IsMainThread() const override;
  void Post(std::function<void()> fn) override;
  void InvokeAndWait(const std::function<void()>& fn) override;
  TimerId StartTimer(std::chrono::milliseconds interval, std::function<void()> fn) override;
  void StopTimer(TimerId id) override;

  // Runs everything queued so far, including work queued while it runs, and
  // each due timer once. Returns the number of items run. Main thread only.
  size_t ProcessPending();
  // Runs the queue until Done returns true or Limit (real time) has passed,
  // sleeping on the queue in between. Returns Done's last answer.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Work items waiting in the queue (timers not counted).
  size_t PendingCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The installed dispatcher (a DirectDispatcher until one is set).
std::shared_ptr<IMainThreadDispatcher> GetMainThreadDispatcher();
// Installs a dispatcher; nullptr restores the default. Returns the previous.
std::shared_ptr<IMainThreadDispatcher> SetMainThreadDispatcher(
    std::shared_ptr<IMainThreadDispatcher> dispatcher);

// Installs a dispatcher for the lifetime of the object, then restores the
// previous.
using ScopedMainThreadDispatcher = TScopedService<IMainThreadDispatcher, &SetMainThreadDispatcher>;

// Where an exception that escapes posted work or a timer goes (the
// application's exception hook). Without a handler its message is written to
// standard error. The Qt window installs one that shows it.
using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
// Hands the exception to the installed handler; never throws.
void HandleApplicationException(std::exception_ptr e) noexcept;

// True when the calling thread is the main thread of the installed dispatcher.
bool IsMainThread();
// Runs Method on the main thread and waits for it (at once on the main
// thread). The caller must not hold anything the main thread waits for.
void SynchronizeMethod(const std::function<void()>& method);

}  // namespace orvelle
