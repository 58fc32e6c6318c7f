/*
 * Drives exceptions out of a slot, a nested call, a worker thread and an event handler, and checks
 * where each report ends up. The fixture installs the handler around each test, and its fake
 * prompts record every box in Calls, which the tests read back. Reports from the GUI thread are
 * recorded at once, while one from a worker needs the event loop to run first.
 */
#include "ui/guarded.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <new>

#include "security/runtime/exceptions.h"
#include "ui/support/event_loop.h"
#include "ui/support/fake_prompts.h"

namespace orvelle {
namespace {

class GuardedTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallQtExceptionHandler(); }
  void TearDown() override { RemoveQtExceptionHandler(); }
  testing::ScopedFakePrompts fakes_;
};

TEST_F(GuardedTest, AThrowingSlotShowsOneBoxAndTheLoopGoesOn) {
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout,
                   GuardedSlot([] { throw InvalidDataException("Bad host list"); }));
  // Due before the 5 ms timer below, so later turning true means the loop outlived the throw.
  timer.start(0);
  bool later = false;
  QTimer::singleShot(5, [&] { later = true; });
  EXPECT_TRUE(testing::SpinUntil([&] { return later; })) << "the loop went on";
  ASSERT_EQ(fakes_.Prompts().Calls.size(), 1u);
  const auto& call = fakes_.Prompts().Calls[0];
  EXPECT_EQ(call.Kind, "message");
  EXPECT_EQ(call.Text, "Bad host list");
  EXPECT_EQ(call.Caption, "Orvelle");
  EXPECT_EQ(call.Icon, TPromptIcon::piError);
}

TEST_F(GuardedTest, ASecondThrowWhileTheBoxIsOpenGoesToStandardError) {
  // Runs inside the first box, so the bad_alloc is raised while that report is still in progress.
  fakes_.Prompts().WhileOpen = [] {
    // A timer tick that fails again while the first box waits for the user.
    Guarded([] { throw std::bad_alloc(); });
  };
  ::testing::internal::CaptureStderr();
  Guarded([] { throw InvalidOperationException("Tick failed"); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(fakes_.Prompts().Calls.size(), 1u);
  EXPECT_EQ(fakes_.Prompts().Calls[0].Text, "Tick failed");
  EXPECT_EQ(err, "Orvelle: std::bad_alloc\n");

  // The box is closed again: the next failure shows a box.
  fakes_.Prompts().WhileOpen = nullptr;
  // Calls still holds the first box, so a second one makes the count 2.
  Guarded([] { throw Exception("Again"); });
  EXPECT_EQ(fakes_.Prompts().Calls.size(), 2u);
}

TEST_F(GuardedTest, AbortIsDroppedAndWorkersReportOnTheGuiThread) {
  Guarded([] { throw EAbort("quiet"); });
  EXPECT_TRUE(fakes_.Prompts().Calls.empty());

  // Joined before the check: the handler has returned, yet nothing is recorded until SpinUntil
  // runs this thread's loop.
  std::thread([] {
    HandleApplicationException(std::make_exception_ptr(Exception("From a worker")));
  }).join();
  EXPECT_TRUE(fakes_.Prompts().Calls.empty()) << "not shown on the worker";
  testing::SpinUntil([&] { return !fakes_.Prompts().Calls.empty(); });
  ASSERT_EQ(fakes_.Prompts().Calls.size(), 1u);
  EXPECT_EQ(fakes_.Prompts().Calls[0].Text, "From a worker");
}

TEST_F(GuardedTest, AnEventHandlerThatThrowsIsCaughtByTheApplication) {
  class Throwing : public QObject {
   public:
    bool event(QEvent* e) override {
      // No Guarded here: the exception leaves event() itself during processEvents.
      if (e->type() == QEvent::User) throw Exception("Handler failed");
      return QObject::event(e);
    }
  } object;
  // The queue takes ownership of a posted event, so it must be on the heap.
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  ASSERT_EQ(fakes_.Prompts().Calls.size(), 1u);
  EXPECT_EQ(fakes_.Prompts().Calls[0].Text, "Handler failed");
}

}  // namespace
}  // namespace orvelle
