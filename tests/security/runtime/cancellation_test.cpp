#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "security/runtime/cancellation.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

struct Listener {
  CancellationToken* token = nullptr;
  int calls = 0;
  void OnCancel() {
    ++calls;
    // Touching the token from the callback would deadlock if it ran under
    // the token's lock.
    token->Unregister(MakeMethod<&Listener::OnCancel>(this));
    EXPECT_TRUE(token->IsCancellationRequested());
  }
};

TEST(CancellationToken, RegisterUnregisterAndCancel) {
  CancellationToken token;
  Listener a{&token}, b{&token};
  const TMethod ma = MakeMethod<&Listener::OnCancel>(&a);
  token.Register(ma);
  token.Register(ma);  // same method: kept once
  token.Register(MakeMethod<&Listener::OnCancel>(&b));
  token.Unregister(MakeMethod<&Listener::OnCancel>(&b));
  token.Register(TMethod{});  // empty: ignored
  EXPECT_TRUE(token.CanBeCanceled());
  EXPECT_NO_THROW(token.ThrowIfCancellationRequested());

  token.Cancel();
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 0);
  token.Cancel();  // once only
  EXPECT_EQ(a.calls, 1);

  try {
    token.ThrowIfCancellationRequested();
    FAIL();
  } catch (const OperationCanceledException& e) {
    EXPECT_EQ(e.Message(), "Operation canceled");
  }
}

TEST(CancellationToken, RegisterAfterCancelRunsOnceOutsideTheLock) {
  CancellationToken token;
  token.Cancel();
  Listener late{&token};
  token.Register(MakeMethod<&Listener::OnCancel>(&late));
  EXPECT_EQ(late.calls, 1);
  token.Cancel();  // not kept: nothing more
  EXPECT_EQ(late.calls, 1);
}

TEST(CancellationToken, CancelFromAnotherThread) {
  CancellationToken token;
  std::atomic<int> calls{0};
  struct Counter {
    std::atomic<int>* n;
    void Hit() { ++*n; }
  } counter{&calls};
  token.Register(MakeMethod<&Counter::Hit>(&counter));
  std::thread canceller([&] { token.Cancel(); });
  // Registration racing with cancellation: the callback runs exactly once.
  Counter racer{&calls};
  token.Register(MakeMethod<&Counter::Hit>(&racer));
  canceller.join();
  EXPECT_TRUE(token.IsCancellationRequested());
  EXPECT_EQ(calls.load(), 2);
}

TEST(CancellationRegistration, RunsWhileItLivesOnly) {
  CancellationToken token;
  int calls = 0;
  {
    TCancellationRegistration gone(&token, [&] { ++calls; });
  }
  token.Cancel();
  EXPECT_EQ(calls, 0);  // unregistered before the cancel

  TCancellationRegistration late(&token, [&] { ++calls; });
  EXPECT_EQ(calls, 1);  // the token was cancelled already: at once

  // No token registers nothing.
  TCancellationRegistration none(nullptr, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(CancellationRegistration, EndWaitsForAnActionThatACancelTook) {
  // The action runs on the cancelling thread and is slow; the registration
  // ends meanwhile on this thread. Its end must wait, so that the state the
  // action uses is never freed under it.
  CancellationToken token;
  std::atomic<bool> started{false};
  auto state = std::make_unique<std::atomic<int>>(0);
  auto registration = std::make_unique<TCancellationRegistration>(&token, [&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ++*state;
  });
  std::thread canceller([&] { token.Cancel(); });
  while (!started) std::this_thread::yield();
  registration.reset();
  EXPECT_EQ(state->load(), 1);
  state.reset();
  canceller.join();
}

}  // namespace
}  // namespace orvelle
