#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "security/runtime/method.h"

namespace orvelle {

// Shared by the thread that waits (it polls the flag and registers callbacks
// that unblock it) and the thread that cancels. Callbacks are never called
// while the token's lock is held, so a callback may register, unregister or
// cancel again.
class CancellationToken {
 public:
  CancellationToken() = default;
  CancellationToken(const CancellationToken&) = delete;
  CancellationToken& operator=(const CancellationToken&) = delete;

  bool CanBeCanceled() const { return true; }
  bool IsCancellationRequested() const { return canceled_.load(std::memory_order_acquire); }
  // Raises OperationCanceledException "Operation canceled" once cancelled.
  void ThrowIfCancellationRequested() const;

  // Ignores an empty callback. Before cancellation the callback is kept
  // unless the same method is already registered; after cancellation it is
  // not kept but called once, at once, outside the lock.
  void Register(const TMethod& callback);
  // Removes the first registration of the same method; false when none was
  // listed. It does not wait for a Cancel running on another thread: a
  // callback that Cancel has already taken may still be running, or about
  // to run, when this returns. An owner that frees the callback's object
  // must first know that no Cancel is in progress (for example by joining
  // the cancelling thread, or through TCancellationRegistration).
  bool Unregister(const TMethod& callback);

  // Sets the flag and calls the registered callbacks once each, in the order
  // registered, outside the lock. A second Cancel does nothing.
  void Cancel();

 private:
  std::atomic<bool> canceled_{false};
  mutable std::mutex lock_;
  std::vector<TMethod> callbacks_;
};

// Runs Action when Token is cancelled while this object lives (at once when
// it already is). The destructor unregisters it and, when a Cancel on
// another thread has taken it already, waits until it has returned: Action
// never runs on what its owner frees afterwards. A null Token registers
// nothing.
class TCancellationRegistration {
 public:
  TCancellationRegistration(CancellationToken* token, std::function<void()> action);
  ~TCancellationRegistration();
  TCancellationRegistration(const TCancellationRegistration&) = delete;
  TCancellationRegistration& operator=(const TCancellationRegistration&) = delete;

 private:
  void Run();

  CancellationToken* token_;
  std::function<void()> action_;
  std::mutex lock_;
  std::condition_variable ran_;
  bool done_ = false;
};

}  // namespace orvelle
