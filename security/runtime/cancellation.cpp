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

bool CancellationToken::Unregister(const TMethod& callback) {
  if (!callback) return false;
  std::lock_guard g(lock_);
  auto it = std::find(callbacks_.begin(), callbacks_.end(), callback);
  if (it == callbacks_.end()) return false;
  callbacks_.erase(it);
  return true;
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

TCancellationRegistration::TCancellationRegistration(CancellationToken* token,
                                                     std::function<void()> action)
    : token_(token), action_(std::move(action)) {
  if (token_ != nullptr) token_->Register(MakeMethod<&TCancellationRegistration::Run>(this));
}

TCancellationRegistration::~TCancellationRegistration() {
  if (token_ == nullptr) return;
  // Still listed: no Cancel took it, and none will. Otherwise it ran at
  // registration or a Cancel has taken it and runs it (or ran it) once.
  if (token_->Unregister(MakeMethod<&TCancellationRegistration::Run>(this))) return;
  std::unique_lock g(lock_);
  ran_.wait(g, [this] { return done_; });
}

void TCancellationRegistration::Run() {
  // Held through the notification: the waiting destructor returns, and the
  // object goes, only after this call has let go of it.
  std::lock_guard g(lock_);
  try {
    if (action_) action_();
  } catch (...) {
  }
  done_ = true;
  ran_.notify_all();
}

}  // namespace orvelle
