/*
 * Exercises the queue that hands work to the main thread, the direct dispatcher used when none is
 * installed, and the events that threads wait on. Queued work runs when the main thread pumps it
 * with ProcessPending or RunUntil, so a worker blocked on a synchronous call depends on that
 * pumping. Timers of the queue follow the replaceable clock and are tested without sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/runtime/dispatcher.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/sync.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;

TEST(QueueDispatcher, PostedWorkRunsInOrderOnTheMainThread) {
  auto d = std::make_shared<QueueDispatcher>();
  ScopedMainThreadDispatcher scoped(d);
  EXPECT_TRUE(IsMainThread());
  std::vector<int> order;
  d->Post([&] {
    order.push_back(1);
    d->Post([&] { order.push_back(3); });  // queued while running: same round
  });
  d->Post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  // The count includes the call posted from within the first one, which joins the queue behind 2.
  EXPECT_EQ(d->ProcessPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(QueueDispatcher, SynchronizeFromWorkerRunsOnMainAndRethrows) {
  auto d = std::make_shared<QueueDispatcher>();
  ScopedMainThreadDispatcher scoped(d);
  const auto mainId = std::this_thread::get_id();
  // The flags start at the values that fail the checks below, so a worker that stopped early
  // cannot look like a good run.
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> workerWasMain{true};
  std::atomic<bool> gotError{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    workerWasMain = IsMainThread();
    SynchronizeMethod([&] { ranOnMain = std::this_thread::get_id() == mainId; });
    try {
      // Thrown on the main thread but caught here in the worker, with its error code intact.
      SynchronizeMethod([] { throw EScError(TScErrorCode::seBrokenKey); });
    } catch (const EScError& e) {
      gotError = e.ErrorCode() == TScErrorCode::seBrokenKey;
    }
    done = true;
  });
  // Pumping has to come before the join: the worker waits for calls that run on this thread, so
  // joining first would block both for good.
  EXPECT_TRUE(d->RunUntil([&] { return done.load(); }, 20s));
  worker.join();
  EXPECT_FALSE(workerWasMain);
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(gotError);
  // On the main thread it runs at once.
  int n = 0;
  SynchronizeMethod([&] { ++n; });
  EXPECT_EQ(n, 1);
}

TEST(QueueDispatcher, TimersFollowTheClockSeam) {
  auto clock = std::make_shared<ManualClock>(std::chrono::system_clock::time_point{});
  // The clock is swapped before the timer starts, so its due time is counted in manual time and
  // moves when Advance is called.
  ScopedClock scopedClock(clock);
  QueueDispatcher d;
  int ticks = 0;
  const auto id = d.StartTimer(10ms, [&] { ++ticks; });
  d.ProcessPending();
  EXPECT_EQ(ticks, 0);
  clock->Advance(10ms);
  d.ProcessPending();
  EXPECT_EQ(ticks, 1);
  clock->Advance(95ms);  // far behind: one call, not a burst
  d.ProcessPending();
  EXPECT_EQ(ticks, 2);
  d.StopTimer(id);
  clock->Advance(50ms);
  d.ProcessPending();
  EXPECT_EQ(ticks, 2);
  d.StopTimer(12345);  // unknown: ignored
}

TEST(QueueDispatcher, ExceptionsFromPostedWorkGoToTheHook) {
  std::vector<std::string> reported;
  // The hook receives an exception_ptr, so it has to rethrow to get at the text. The failed call
  // must not stop the queue either, which the second Post checks.
  SetApplicationExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      reported.push_back(ex.what());
    }
  });
  QueueDispatcher d;
  int after = 0;
  d.Post([] { throw InvalidOperationException("boom"); });
  d.Post([&] { ++after; });
  d.ProcessPending();
  // The handler is shared state and refers to a local vector, so it is removed before the test
  // returns.
  SetApplicationExceptionHandler(nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"boom"});
  EXPECT_EQ(after, 1);
}

TEST(QueueDispatcher, DestroyingReleasesWaitingWorkers) {
  auto d = std::make_unique<QueueDispatcher>();
  // The worker gets a plain pointer because the main thread resets the unique_ptr while the worker
  // may still be running.
  QueueDispatcher* raw = d.get();
  std::atomic<bool> failed{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      raw->InvokeAndWait([] {});
    } catch (const InvalidOperationException&) {
      failed = true;
    }
    finished = true;
  });
  // Wait (bounded) until the call is queued, then drop the main thread.
  for (int i = 0; i < 20000 && raw->PendingCount() == 0; ++i) std::this_thread::sleep_for(1ms);
  const bool queued = raw->PendingCount() == 1;
  EXPECT_TRUE(queued);
  // A call not yet queued could arrive after the reset and reach a destroyed dispatcher, so in
  // that slow case the worker is allowed to finish first.
  if (!queued) d->RunUntil([&] { return finished.load(); }, 20s);  // keep it alive
  // Destruction has to wake the blocked worker with InvalidOperationException, or the join below
  // would hang.
  d.reset();
  worker.join();
  EXPECT_TRUE(failed);
}

TEST(DirectDispatcher, DefaultWorksWithoutAGui) {
  SetMainThreadDispatcher(nullptr);  // the default
  EXPECT_TRUE(IsMainThread());
  int n = 0;
  SynchronizeMethod([&] { ++n; });
  EXPECT_EQ(n, 1);
  // A worker counts as the main thread here, unlike under the queue, since there is no single
  // thread to hand work to.
  std::atomic<bool> workerMain{false};
  std::thread([&] { workerMain = IsMainThread(); }).join();
  EXPECT_TRUE(workerMain);

  ManualResetEvent posted;
  GetMainThreadDispatcher()->Post([&] { posted.SetEvent(); });
  EXPECT_EQ(posted.WaitFor(20s), TWaitResult::wrSignaled);

  AutoResetEvent tick;
  auto d = GetMainThreadDispatcher();
  const auto id = d->StartTimer(1ms, [&] { tick.SetEvent(); });
  // A successful wait uses up the signal, so the second wait needs another tick.
  EXPECT_EQ(tick.WaitFor(20s), TWaitResult::wrSignaled);
  EXPECT_EQ(tick.WaitFor(20s), TWaitResult::wrSignaled);  // it repeats
  d->StopTimer(id);
  // A tick may have come in between the last wait and StopTimer, so that leftover signal is
  // cleared before checking that the event is unset.
  tick.ResetEvent();
  EXPECT_FALSE(tick.IsSet());
}

TEST(Events, ManualAndAutoReset) {
  ManualResetEvent manual;
  EXPECT_EQ(manual.WaitFor(0ms), TWaitResult::wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0ms), TWaitResult::wrSignaled);
  EXPECT_EQ(manual.WaitFor(0ms), TWaitResult::wrSignaled);  // stays set
  manual.ResetEvent();
  EXPECT_FALSE(manual.IsSet());

  AutoResetEvent autoEvent(true);
  EXPECT_EQ(autoEvent.WaitFor(0ms), TWaitResult::wrSignaled);
  EXPECT_EQ(autoEvent.WaitFor(0ms), TWaitResult::wrTimeout);  // consumed

  auto created = CreateManualResetEvent(true);
  EXPECT_TRUE(created->IsSet());
  EXPECT_TRUE(created->ManualReset());

  ManualResetEvent gate;
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (gate.WaitFor(20s) == TWaitResult::wrSignaled) ++through;
    });
  }
  // It does not matter whether the waiters are already blocked: the gate stays set, so a thread
  // that starts late passes as well.
  gate.SetEvent();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(through.load(), 3);  // a manual-reset event wakes every waiter
}

}  // namespace
}  // namespace orvelle
