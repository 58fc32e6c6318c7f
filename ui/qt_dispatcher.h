#pragma once

#include <memory>

#include "security/runtime/dispatcher.h"

namespace orvelle {

// The main-thread dispatcher on the Qt event loop: posted work runs from the
// loop in posting order, InvokeAndWait blocks a worker until the GUI thread
// has run the function (and raises its exception again in the worker),
// timers are QTimers. Create it on the GUI thread after the QApplication.
//
// Stop (called by the destructor) ends it: work still queued is dropped,
// workers still waiting in InvokeAndWait, and later callers, get
// InvalidOperationException "The main thread has stopped", and timers stop.
class QtMainThreadDispatcher final : public IMainThreadDispatcher {
 public:
  QtMainThreadDispatcher();
  ~QtMainThreadDispatcher() override;
  QtMainThreadDispatcher(const QtMainThreadDispatcher&) = delete;
  QtMainThreadDispatcher& operator=(const QtMainThreadDispatcher&) = delete;

  bool IsMainThread() const override;
  void Post(std::function<void()> fn) override;
  void InvokeAndWait(const std::function<void()>& fn) override;
  TimerId StartTimer(std::chrono::milliseconds interval, std::function<void()> fn) override;
  void StopTimer(TimerId id) override;

  // GUI thread only. Idempotent.
  void Stop();
  // Work items waiting to run (timers not counted).
  size_t PendingCount() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Start-up and shutdown of the adapter around the check thread's life: the
// constructor installs a new dispatcher as the process's main-thread
// dispatcher (before any thread starts); the destructor, which runs after the
// check thread has stopped, removes it and stops it, so a thread that still
// waits in InvokeAndWait gets the stopped-thread error instead of a hang.
class TQtDispatcherInstallation {
 public:
  TQtDispatcherInstallation();
  ~TQtDispatcherInstallation();
  TQtDispatcherInstallation(const TQtDispatcherInstallation&) = delete;
  TQtDispatcherInstallation& operator=(const TQtDispatcherInstallation&) = delete;

  QtMainThreadDispatcher& Dispatcher() { return *dispatcher_; }

 private:
  std::shared_ptr<QtMainThreadDispatcher> dispatcher_;
  std::shared_ptr<IMainThreadDispatcher> previous_;
};

}  // namespace orvelle
