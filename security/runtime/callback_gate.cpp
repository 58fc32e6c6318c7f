#include "security/runtime/callback_gate.h"

#include <algorithm>

namespace orvelle {

namespace {

// The innermost call in progress on this thread; each links to the one it
// runs inside of.
thread_local TCallbackGate::TCall* innermostCall = nullptr;

}  // namespace

TCallbackGate::TCall::TCall(TCallbackGate& gate, TLock& held)
    : gate_(gate), thread_(std::this_thread::get_id()), outer_(innermostCall) {
  gate_.calls_.push_back(this);
  innermostCall = this;
  held.unlock();
}

TCallbackGate::TCall::~TCall() {
  innermostCall = outer_;
  {
    std::lock_guard g(gate_.mutex_);
    std::erase(gate_.calls_, this);
  }
  gate_.changed_.notify_all();
}

bool TCallbackGate::MustWait() const {
  const std::thread::id self = std::this_thread::get_id();
  return std::any_of(calls_.begin(), calls_.end(), [self](const TCall* call) {
    return call->thread_ != self && (call->awaits_ == nullptr || !(*call->awaits_)());
  });
}

void TCallbackGate::WaitForCalls(TLock& held) {
  changed_.wait(held, [this] { return !MustWait(); });
}

bool TCallbackGate::CallNeedsThisThread(const TLock&) const {
  const std::thread::id self = std::this_thread::get_id();
  return std::any_of(calls_.begin(), calls_.end(), [self](const TCall* call) {
    return call->thread_ == self || (call->awaits_ != nullptr && (*call->awaits_)());
  });
}

TCallbackHandOver::TCallbackHandOver(std::function<bool()> awaits) : awaits_(std::move(awaits)) {
  for (TCallbackGate::TCall* call = innermostCall; call != nullptr; call = call->outer_) {
    {
      std::lock_guard g(call->gate_.mutex_);
      previous_.push_back(call->awaits_);
      call->awaits_ = &awaits_;
    }
    // A thread already waiting for this call may be the one it now waits for.
    call->gate_.changed_.notify_all();
  }
}

TCallbackHandOver::~TCallbackHandOver() {
  // The calls are the same as at the start: they enclose this object.
  size_t n = 0;
  for (TCallbackGate::TCall* call = innermostCall; call != nullptr; call = call->outer_) {
    std::lock_guard g(call->gate_.mutex_);
    call->awaits_ = previous_[n++];
  }
}

}  // namespace orvelle
