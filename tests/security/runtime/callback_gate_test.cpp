#include "security/runtime/callback_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvelle {
namespace {

using namespace std::chrono_literals;

// A flag another thread waits for, at most ten seconds (a broken gate then
// shows as a failed expectation, not a hung test).
class Signal {
 public:
  void Set() {
    {
      std::lock_guard g(lock_);
      set_ = true;
    }
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock g(lock_);
    return changed_.wait_for(g, 10s, [this] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

TEST(CallbackGate, WaitsForACallOnAnotherThread) {
  TCallbackGate gate;
  Signal entered, release;
  bool ended = false;
  std::thread caller([&] {
    TCallbackGate::TLock g = gate.Lock();
    TCallbackGate::TCall call(gate, g);
    entered.Set();
    release.Wait();
    ended = true;
  });
  ASSERT_TRUE(entered.Wait());
  TCallbackGate::TLock g = gate.Lock();
  EXPECT_FALSE(gate.CallNeedsThisThread(g));
  release.Set();
  gate.WaitForCalls(g);
  // Read under the gate's lock, after the call has left it.
  EXPECT_TRUE(ended);
  g.unlock();
  caller.join();
}

TEST(CallbackGate, ACallDoesNotWaitForItself) {
  TCallbackGate gate;
  TCallbackGate::TLock g = gate.Lock();
  TCallbackGate::TCall call(gate, g);
  // The callback takes itself away: no wait.
  TCallbackGate::TLock again = gate.Lock();
  EXPECT_TRUE(gate.CallNeedsThisThread(again));
  gate.WaitForCalls(again);
}

// A call that hands work to another thread and waits for it: that thread
// takes the callback away without waiting; any other thread still waits.
TEST(CallbackGate, AHandedOverCallIsNotWaitedForByTheThreadItWaitsFor) {
  TCallbackGate gate;
  const std::thread::id awaited = std::this_thread::get_id();
  Signal handedOver, taken;
  bool takenInTime = false;
  std::thread caller([&] {
    TCallbackGate::TLock g = gate.Lock();
    TCallbackGate::TCall call(gate, g);
    TCallbackHandOver handOver([awaited] { return std::this_thread::get_id() == awaited; });
    handedOver.Set();
    takenInTime = taken.Wait();
  });
  ASSERT_TRUE(handedOver.Wait());
  bool othersMustWait = false;
  std::thread([&] {
    TCallbackGate::TLock g = gate.Lock();
    othersMustWait = !gate.CallNeedsThisThread(g);
  }).join();
  EXPECT_TRUE(othersMustWait);
  {
    TCallbackGate::TLock g = gate.Lock();
    EXPECT_TRUE(gate.CallNeedsThisThread(g));
    gate.WaitForCalls(g);
  }
  taken.Set();
  caller.join();
  EXPECT_TRUE(takenInTime) << "the awaited thread waited for the call that waited for it";
}

}  // namespace
}  // namespace orvelle
