/*
 * Runs the dispatcher's queue, blocking calls and timers against real worker threads, with the
 * test's own thread as the GUI thread. Workers hand over closures that run only while the GUI
 * thread turns its event loop, so the tests spin that loop wherever a worker needs an answer and
 * leave it still where a call has to stay queued. Stopping or removing the dispatcher ends the
 * waiting: a blocked or later InvokeAndWait throws, and a later Post is dropped.
 */
#include "ui/qt_dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "security/runtime/exceptions.h"
#include "ui/support/event_loop.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;

using testing::SpinUntil;

TEST(QtMainThreadDispatcher, PostsFromFourThreadsRunInEachThreadsOrder) {
  QtMainThreadDispatcher dispatcher;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> ran{0};
  bool offThread = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Neither the vectors nor offThread has a lock: they rely on each posted call running on
        // the one GUI thread, and only the counter is atomic.
        dispatcher.Post([&, t, i] {
          offThread |= !dispatcher.IsMainThread();
          seen[t].push_back(i);
          ++ran;
        });
      }
    });
  }
  // The GUI thread is blocked here, so Post has to return without waiting for its call to run. All
  // 4 × 250 = 1000 calls are queued before the loop turns.
  for (auto& th : threads) th.join();
  ASSERT_TRUE(SpinUntil([&] { return ran == kThreads * kPerThread; }));
  EXPECT_FALSE(offThread);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(QtMainThreadDispatcher, InvokeAndWaitRunsOnTheGuiThreadAndRaisesAgain) {
  QtMainThreadDispatcher dispatcher;
  EXPECT_TRUE(dispatcher.IsMainThread());
  std::atomic<bool> done{false};
  QThread* ranOn = nullptr;
  std::string caught;
  std::thread worker([&] {
    EXPECT_FALSE(dispatcher.IsMainThread());
    dispatcher.InvokeAndWait([&] { ranOn = QThread::currentThread(); });
    try {
      // The exception is thrown on the GUI thread and has to reach the waiting worker with its
      // type and message intact.
      dispatcher.InvokeAndWait([] { throw EScError::CreateMsg("handshake broke"); });
    } catch (const EScError& e) {
      caught = e.Message();
    }
    done = true;
  });
  // Joining before this spin would deadlock, because the worker waits for calls that only this
  // thread's loop can run.
  ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  EXPECT_EQ(caught, "handshake broke");

  // On the GUI thread it runs at once.
  bool atOnce = false;
  dispatcher.InvokeAndWait([&] { atOnce = true; });
  EXPECT_TRUE(atOnce);
}

TEST(QtMainThreadDispatcher, TimerStoppedInsideItsOwnCallNeverRunsAgain) {
  QtMainThreadDispatcher dispatcher;
  int calls = 0;
  int other = 0;
  IMainThreadDispatcher::TimerId id = 0;
  id = dispatcher.StartTimer(1ms, [&] {
    ++calls;
    dispatcher.StopTimer(id);
  });
  // The second timer serves as a clock: by its 20th call the first, with the same interval, would
  // have fired again had the stop failed.
  dispatcher.StartTimer(1ms, [&] { ++other; });
  ASSERT_TRUE(SpinUntil([&] { return other >= 20; }));
  EXPECT_EQ(calls, 1);
}

TEST(QtMainThreadDispatcher, TimerStartedAndStoppedFromAWorker) {
  QtMainThreadDispatcher dispatcher;
  std::atomic<int> calls{0};
  std::atomic<bool> onGui{true};
  IMainThreadDispatcher::TimerId id = 0;
  std::thread([&] {
    id = dispatcher.StartTimer(2ms, [&] {
      onGui = onGui && dispatcher.IsMainThread();
      ++calls;
    });
  }).join();
  ASSERT_TRUE(SpinUntil([&] { return calls >= 3; }));
  // A worker's stop waits for a call in progress; afterwards nothing runs.
  std::atomic<bool> stopped{false};
  // The stop gets a thread of its own so that this one can go on turning the loop until StopTimer
  // returns.
  std::thread stopper([&] {
    dispatcher.StopTimer(id);
    stopped = true;
  });
  ASSERT_TRUE(SpinUntil([&] { return stopped.load(); }));
  stopper.join();
  const int after = calls;
  testing::SpinFor(50);
  EXPECT_EQ(calls, after);
  EXPECT_TRUE(onGui);
}

TEST(QtMainThreadDispatcher, RemovalWhileAWorkerWaitsGivesTheStoppedThreadError) {
  auto installation = std::make_unique<TQtDispatcherInstallation>();
  EXPECT_EQ(GetMainThreadDispatcher().get(), &installation->Dispatcher());
  std::promise<std::string> outcome;
  std::atomic<bool> queued{false};
  std::thread worker([&] {
    try {
      queued = true;
      SynchronizeMethod([] { FAIL() << "must not run after removal"; });
      outcome.set_value("ran");
    } catch (const InvalidOperationException& e) {
      outcome.set_value(e.Message());
    }
  });
  // Wait until the call is queued, without running the loop.
  while (!queued || installation->Dispatcher().PendingCount() == 0) std::this_thread::yield();
  // The loop has not turned since the call was queued, so the removal itself has to release the
  // worker, with an exception in place of the result.
  installation.reset();
  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), "The main thread has stopped");
  worker.join();
  EXPECT_EQ(dynamic_cast<QtMainThreadDispatcher*>(GetMainThreadDispatcher().get()), nullptr)
      << "removed";
}

TEST(QtMainThreadDispatcher, AStoppedDispatcherRefusesAtOnce) {
  QtMainThreadDispatcher dispatcher;
  dispatcher.Stop();
  std::string message;
  std::thread([&] {
    try {
      dispatcher.InvokeAndWait([] {});
    } catch (const InvalidOperationException& e) {
      message = e.Message();
    }
  }).join();
  EXPECT_EQ(message, "The main thread has stopped");
  bool ran = false;
  dispatcher.Post([&] { ran = true; });
  // Gives a call that was queued by mistake its chance to run, so the check below means something.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvelle
