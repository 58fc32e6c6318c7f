#include "security/runtime/cancellation.h"

#include <algorithm>

#include "security/runtime/exceptions.h"

namespace orvelle {

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledException();
}

void CancellationToken::Register(const TMethod& callback) {
  if (!callback) return;
  {
    std::lock_guard g(lock_);
    if (!canceled_.load(std::memory_order_relaxed)) {
      if (std::find(callbacks_.begin(), callbacks_.end(), callback) == callbacks_.end()) {
        callbacks_.push_back(callback);
      }
      return;
    }
  }
  callback();
}

void CancellationToken::Unregister(const TMethod& callback) {
  if (!callback) return;
  std::lock_guard g(lock_);
  auto it = std::find(callbacks_.begin(), callbacks_.end(), callback);
  if (it != callbacks_.end()) callbacks_.erase(it);
}

void CancellationToken::Cancel() {
  std::vector<TMethod> run;
  {
    std::lock_guard g(lock_);
    if (canceled_.load(std::memory_order_relaxed)) return;
    canceled_.store(true, std::memory_order_release);
    run.swap(callbacks_);
  }
  for (const auto& cb : run) cb();
}

}  // namespace orvelle
