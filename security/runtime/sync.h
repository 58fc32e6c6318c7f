#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace orvelle {

// A critical section may be entered again by the thread that holds it.
using TCriticalSection = std::recursive_mutex;
using TCriticalSectionGuard = std::lock_guard<std::recursive_mutex>;

inline void AcquireLock(TCriticalSection& lock) {
  lock.lock();
}
inline void ReleaseLock(TCriticalSection& lock) {
  lock.unlock();
}

enum class TWaitResult { wrSignaled, wrTimeout };

// An event in the Windows sense: manual reset (stays set until reset, wakes
// every waiter) or auto reset (one waiter consumes the signal).
class TEvent {
 public:
  TEvent(bool manualReset, bool initialState);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;

  // Waits until signalled; no limit.
  void WaitFor();
  // Waits at most `timeout` (wall time of the system's monotonic clock, not
  // of the clock seam, because a real thread is blocked).
  TWaitResult WaitFor(std::chrono::milliseconds timeout);

  bool ManualReset() const { return manualReset_; }

 private:
  const bool manualReset_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool signaled_;
};

class ManualResetEvent : public TEvent {
 public:
  explicit ManualResetEvent(bool initialState = false) : TEvent(true, initialState) {}
};

class AutoResetEvent : public TEvent {
 public:
  explicit AutoResetEvent(bool initialState = false) : TEvent(false, initialState) {}
};

inline std::unique_ptr<TEvent> CreateManualResetEvent(bool initialState) {
  return std::make_unique<ManualResetEvent>(initialState);
}

}  // namespace orvelle
