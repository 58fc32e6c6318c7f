// The lenient mode of the fuzzing build (fuzzing_mode.h); nothing here
// exists in any other build.

#include "security/tls/fuzzing_mode.h"

#if defined(ORVELLE_FUZZING_BUILD)

#include <atomic>
#include <mutex>
#include <utility>

namespace orvelle {

namespace {

// Keeps one process-wide flag, read and set without a lock, and one callback, which a mutex guards
// while it is replaced or copied.
std::atomic<bool> fuzzingLenient{false};
std::mutex fuzzingObserverLock;
std::function<void(const TFuzzingRecordView&)> fuzzingObserver;

}  // namespace

bool FuzzingLenient() {
  return fuzzingLenient.load(std::memory_order_relaxed);
}

void SetFuzzingLenient(bool on) {
  fuzzingLenient.store(on, std::memory_order_relaxed);
}

void SetFuzzingRecordObserver(std::function<void(const TFuzzingRecordView&)> observer) {
  std::lock_guard<std::mutex> guard(fuzzingObserverLock);
  fuzzingObserver = std::move(observer);
}

void ObserveRecordForFuzzing(const TFuzzingRecordView& view) {
  // The copy is called after the lock is released, so an observer can replace itself without
  // deadlock; a call already under way may outlast its removal.
  std::function<void(const TFuzzingRecordView&)> observer;
  {
    std::lock_guard<std::mutex> guard(fuzzingObserverLock);
    observer = fuzzingObserver;
  }
  if (observer) observer(view);
}

}  // namespace orvelle

#endif
