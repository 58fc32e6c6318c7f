/*
 * Checks the shared async event processor, the dispatch modes and TScTimer on a main thread that
 * the test itself drives. The fixture installs a QueueDispatcher, so work meant for the main
 * thread waits until a test pumps it with RunUntil. Events travel from a post or dispatch into the
 * processor's queue and from there to the dispatcher. The processor and the exception handler are
 * shared by the whole process, so TearDown resets both.
 */
#include "security/tls/transport/async_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;

// A main thread driven by the test, and the shared processor torn down
// after each test.
class AsyncEventsTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the processor stops while its dispatcher
  // is still installed.
  void TearDown() override {
    StopAsyncEventProcessor();
    SetApplicationExceptionHandler(nullptr);
  }
  // Pumps the main thread until Done holds. The five seconds only bound a hang, so callers assert
  // the result.
  bool RunUntil(const std::function<bool()>& done) {
    return dispatcher_->RunUntil(done, std::chrono::milliseconds(5000));
  }

  // Declared before installed_, which is initialised from it.
  std::shared_ptr<QueueDispatcher> dispatcher_ = std::make_shared<QueueDispatcher>();
  ScopedMainThreadDispatcher installed_{dispatcher_};
};

// Has no lock: its methods are expected to run on the test's own thread, and the recorded thread
// ids let a test check that.
struct Recorder {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  void Record(int n) {
    order.push_back(n);
    threads.push_back(std::this_thread::get_id());
  }
};

TEST_F(AsyncEventsTest, PostingNeedsAProcessor) {
  Recorder r;
  try {
    PostAsyncEvent(MakeMethod([](void*) {}, &r));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Async event processor must be started");
  }
  RemoveAsyncEvent(MakeMethod([](void*) {}, &r));  // nothing to remove: no error
}

TEST_F(AsyncEventsTest, SameMethodQueuedOnceAndRunInOrder) {
  StartAsyncEventProcessor();
  ASSERT_TRUE(AsyncEventProcessor()->UsesTimer());  // created on the main thread
  Recorder r;
  struct Entry {
    Recorder* r;
    int n;
  };
  Entry a{&r, 1}, b{&r, 2};
  // One lambda serves every post. A queued method is told apart by its code together with its
  // data, so posting &a twice makes a duplicate while &b is an entry of its own.
  auto run = [](void* p) {
    auto* e = static_cast<Entry*>(p);
    e->r->Record(e->n);
  };
  PostAsyncEvent(MakeMethod(run, &a));
  PostAsyncEvent(MakeMethod(run, &b));
  PostAsyncEvent(MakeMethod(run, &a));  // already queued
  EXPECT_EQ(AsyncEventProcessor()->Count(), 2);
  ASSERT_TRUE(RunUntil([&] { return r.order.size() == 2; }));
  // The condition never holds, so this pumps for the full 30 ms and gives a wrongly queued
  // duplicate time to show up.
  dispatcher_->RunUntil([] { return false; }, 30ms);
  EXPECT_EQ(r.order, (std::vector<int>{1, 2}));
  for (auto id : r.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(AsyncEventsTest, PostedFromInsideRunsAfterInTheSameTick) {
  StartAsyncEventProcessor();
  Recorder r;
  struct Ctx {
    Recorder* r;
    bool posted = false;
  } ctx{&r};
  auto second = [](void* p) { static_cast<Ctx*>(p)->r->Record(2); };
  // The queue holds first and second when the tick starts. The first records 1 and appends the
  // third method, the second records 2, and then the appended one records 3.
  auto first = [](void* p) {
    auto* c = static_cast<Ctx*>(p);
    c->r->Record(1);
    // A different method (same data, other code): queued behind.
    PostAsyncEvent(TMethod{+[](void* q) { static_cast<Ctx*>(q)->r->Record(3); }, c});
  };
  PostAsyncEvent(MakeMethod(first, &ctx));
  PostAsyncEvent(MakeMethod(second, &ctx));
  // One timer tick drains all three.
  ASSERT_TRUE(RunUntil([&] { return !r.order.empty(); }));
  // RunUntil may stop once 1 is recorded, so finding three numbers here shows that the same tick
  // also ran the entry added on the way.
  EXPECT_EQ(r.order, (std::vector<int>{1, 2, 3}));
}

TEST_F(AsyncEventsTest, DispatchModes) {
  const auto main = std::this_thread::get_id();
  std::atomic<int> runs{0};
  std::thread::id ranOn;
  // A dispatch takes ownership of its event, so each call needs a fresh one.
  auto event = [&] {
    return std::make_unique<TScExecMethodAsyncEvent>(this, [&] {
      ++runs;
      ranOn = std::this_thread::get_id();
    });
  };
  DispatchAsyncEvent(event(), TScEventCallMode::ecDirectly);
  EXPECT_EQ(runs, 1);

  // Synchronous from another thread: runs on the main thread while the
  // caller waits.
  auto caller = std::async(std::launch::async,
                           [&] { DispatchAsyncEvent(event(), TScEventCallMode::ecSynchronous); });
  ASSERT_TRUE(RunUntil([&] { return runs == 2; }));
  // Comes after the pump on purpose: the caller waits for the main thread, and waiting for the
  // caller first would block both.
  caller.get();
  EXPECT_EQ(ranOn, main);

  EXPECT_THROW(DispatchAsyncEvent(event(), TScEventCallMode::ecAsynchronous), Exception);
  // The refused event must not linger in the pending count.
  EXPECT_EQ(PendingAsyncEventCount(), 0);
  StartAsyncEventProcessor();
  DispatchAsyncEvent(event(), TScEventCallMode::ecAsynchronous);
  EXPECT_EQ(PendingAsyncEventCount(), 1);
  ASSERT_TRUE(RunUntil([&] { return runs == 3; }));
  EXPECT_EQ(PendingAsyncEventCount(), 0);  // freed by its dispatch
}

TEST_F(AsyncEventsTest, FreedBeforeItRanNeverRuns) {
  StartAsyncEventProcessor();
  int runs = 0;
  // Only the address matters: it marks the events that belong to this owner.
  int owner = 0;
  DispatchAsyncEvent(std::make_unique<TScExecMethodAsyncEvent>(&owner, [&] { ++runs; }),
                     TScEventCallMode::ecAsynchronous);
  // Adds 10 where the other event adds 1, so the final sum tells which of them ran: 10 for this
  // one alone, 11 for both.
  DispatchAsyncEvent(std::make_unique<TScExecMethodAsyncEvent>(this, [&] { runs += 10; }),
                     TScEventCallMode::ecAsynchronous);
  EXPECT_EQ(AsyncEventProcessor()->Count(), 2);
  FreePendingAsyncEvents(&owner);
  EXPECT_EQ(AsyncEventProcessor()->Count(), 1);
  ASSERT_TRUE(RunUntil([&] { return runs != 0; }));
  dispatcher_->RunUntil([] { return false; }, 30ms);
  EXPECT_EQ(runs, 10);
}

TEST_F(AsyncEventsTest, ExceptionsGoToTheApplicationHandler) {
  std::vector<std::string> reported;
  SetApplicationExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported.push_back(x.what());
    }
  });
  StartAsyncEventProcessor();
  int after = 0;
  // EAbort ends an event silently, so "quiet" must not reach the handler while "loud" must.
  DispatchAsyncEvent(std::make_unique<TScExecMethodAsyncEvent>(this, [] { throw EAbort("quiet"); }),
                     TScEventCallMode::ecAsynchronous);
  DispatchAsyncEvent(
      std::make_unique<TScExecMethodAsyncEvent>(this, [] { throw Exception("loud"); }),
      TScEventCallMode::ecAsynchronous);
  DispatchAsyncEvent(std::make_unique<TScExecMethodAsyncEvent>(this, [&] { ++after; }),
                     TScEventCallMode::ecAsynchronous);
  // The third event ends the wait and also shows that the two exceptions before it did not stop
  // the queue.
  ASSERT_TRUE(RunUntil([&] { return after == 1; }));
  EXPECT_EQ(reported, std::vector<std::string>{"loud"});
  EXPECT_EQ(PendingAsyncEventCount(), 0);
}

TEST_F(AsyncEventsTest, WorkerVariantRunsOnTheMainThread) {
  // Created on another thread: the processor owns a worker that hands each
  // execution to the main thread.
  std::async(std::launch::async, [] { StartAsyncEventProcessor(); }).get();
  ASSERT_FALSE(AsyncEventProcessor()->UsesTimer());
  Recorder r;
  struct Entry {
    Recorder* r;
    int n;
  };
  Entry a{&r, 1}, b{&r, 2};
  auto run = [](void* p) {
    auto* e = static_cast<Entry*>(p);
    e->r->Record(e->n);
  };
  PostAsyncEvent(MakeMethod(run, &a));
  PostAsyncEvent(MakeMethod(run, &b));
  ASSERT_TRUE(RunUntil([&] { return r.order.size() == 2; }));
  EXPECT_EQ(r.order, (std::vector<int>{1, 2}));
  for (auto id : r.threads) EXPECT_EQ(id, std::this_thread::get_id());

  // A removal on the main thread cancels an execution that waits for it.
  Entry c{&r, 3};
  PostAsyncEvent(MakeMethod(run, &c));
  // Give the worker time to take the entry and hand it over.
  std::this_thread::sleep_for(50ms);
  // The main thread has not been pumped since the post, so the method cannot have run yet.
  RemoveAsyncEvent(MakeMethod(run, &c));
  dispatcher_->RunUntil([] { return false; }, 50ms);
  EXPECT_EQ(r.order.size(), 2u);
}

TEST_F(AsyncEventsTest, RemovalWaitsForARunningExecution) {
  // The default dispatcher runs timers on a worker of its own.
  ScopedMainThreadDispatcher direct(std::make_shared<DirectDispatcher>());
  StartAsyncEventProcessor();
  struct Ctx {
    std::promise<void> started;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
  } ctx;
  auto slow = [](void* p) {
    auto* c = static_cast<Ctx*>(p);
    // A promise can be set once, so a second run of this method would throw here.
    c->started.set_value();
    while (!c->release) std::this_thread::sleep_for(1ms);
    c->finished = true;
  };
  PostAsyncEvent(MakeMethod(slow, &ctx));
  ASSERT_EQ(ctx.started.get_future().wait_for(5s), std::future_status::ready);
  auto remover = std::async(std::launch::async, [&] { RemoveAsyncEvent(MakeMethod(slow, &ctx)); });
  // Still blocked after 50 ms: the removal returns once the running execution is over, after which
  // its data may go away.
  EXPECT_EQ(remover.wait_for(50ms), std::future_status::timeout);
  ctx.release = true;
  remover.get();
  EXPECT_TRUE(ctx.finished);
  // Stops the processor here because direct leaves scope before TearDown runs.
  StopAsyncEventProcessor();
}

TEST_F(AsyncEventsTest, Timer) {
  TScTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_FALSE(timer.Running());  // no handler yet
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TScTimer&) { ++ticks; });
  // A timer runs when it is enabled, has a handler and has an interval other than 0. The steps
  // below take away the interval and then the enabling.
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(RunUntil([&] { return ticks >= 2; }));
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Running());
  const int stopped = ticks;
  // 30 ms is six intervals of the former 5 ms, enough for a timer that had not stopped to tick
  // again.
  dispatcher_->RunUntil([] { return false; }, 30ms);
  EXPECT_EQ(ticks, stopped);
  timer.SetInterval(5);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Running());
}

}  // namespace
}  // namespace orvelle
