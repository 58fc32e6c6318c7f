/*
 * Builds events from a flag, a mutex and a condition variable; because waiters test the flag under
 * the lock, a signal set before the wait is not lost.
 */
#include "security/runtime/sync.h"

namespace orvelle {

TEvent::TEvent(bool manualReset, bool initialState)
    : manualReset_(manualReset), signaled_(initialState) {}

void TEvent::SetEvent() {
  {
    std::lock_guard g(mutex_);
    signaled_ = true;
  }
  if (manualReset_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void TEvent::ResetEvent() {
  std::lock_guard g(mutex_);
  signaled_ = false;
}

bool TEvent::IsSet() const {
  std::lock_guard g(mutex_);
  return signaled_;
}

void TEvent::WaitFor() {
  std::unique_lock g(mutex_);
  cv_.wait(g, [this] { return signaled_; });
  if (!manualReset_) signaled_ = false;
}

TWaitResult TEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock g(mutex_);
  if (!cv_.wait_for(g, timeout, [this] { return signaled_; })) return TWaitResult::wrTimeout;
  // Cleared before the lock is released, so no second waiter can take the same signal.
  if (!manualReset_) signaled_ = false;
  return TWaitResult::wrSignaled;
}

}  // namespace orvelle
