#pragma once

// A callback that one thread calls while others take it away or replace it.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvelle {

// The caller of the callback marks each call (TCall) and runs it without
// holding the gate's lock, so the callback may take itself away or wait for
// a thread that does. Whoever takes the callback away waits (WaitForCalls)
// until the calls in progress have returned: after that the old callback
// runs no more. Two calls are not waited for, as that wait would never end:
// a call on the waiting thread itself, and a call that waits for the
// waiting thread (TCallbackHandOver, such as a call handed to the main
// thread while the main thread takes the callback away).
class TCallbackGate {
 public:
  using TLock = std::unique_lock<std::mutex>;

  TCallbackGate() = default;
  TCallbackGate(const TCallbackGate&) = delete;
  TCallbackGate& operator=(const TCallbackGate&) = delete;

  // The lock under which the owner reads and changes its callback (and
  // what goes with it).
  TLock Lock() { return TLock(mutex_); }

  // One call in progress. Made with the gate's lock held (the callback was
  // just read under it); releases the lock, so the call runs without it.
  class TCall {
   public:
    TCall(TCallbackGate& gate, TLock& held);
    ~TCall();
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

   private:
    friend class TCallbackGate;
    friend class TCallbackHandOver;

    TCallbackGate& gate_;
    std::thread::id thread_;
    // Set while the call waits for another thread: true on that thread.
    const std::function<bool()>* awaits_ = nullptr;
    // The call this one runs inside of, on the same thread.
    TCall* outer_;
  };

  // With Held (the gate's lock) held: returns once every call in progress
  // has returned, except those on this thread or waiting for it.
  void WaitForCalls(TLock& held);
  // With Held held: a call in progress runs on this thread or waits for
  // it, so this thread cannot wait for the caller.
  bool CallNeedsThisThread(const TLock& held) const;

 private:
  friend class TCallbackHandOver;

  bool MustWait() const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TCall*> calls_;
};

// For its lifetime, the calls in progress on this thread wait for the
// thread that Awaits names (it answers on the thread that asks): that
// thread takes their callbacks away without waiting for them. Made by code
// that hands work to another thread and waits for it.
class TCallbackHandOver {
 public:
  explicit TCallbackHandOver(std::function<bool()> awaits);
  ~TCallbackHandOver();
  TCallbackHandOver(const TCallbackHandOver&) = delete;
  TCallbackHandOver& operator=(const TCallbackHandOver&) = delete;

 private:
  std::function<bool()> awaits_;
  // What each call waited for before (an enclosing hand-over), innermost
  // first.
  std::vector<const std::function<bool()>*> previous_;
};

}  // namespace orvelle
