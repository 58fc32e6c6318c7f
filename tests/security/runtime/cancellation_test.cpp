#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvelle
