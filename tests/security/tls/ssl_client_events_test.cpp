// How the client delivers OnAsyncReceive in each EventsCallMode, against
// openssl s_server on loopback (lines written to its standard input reach
// the client unasked). The test's thread is the main thread: it runs a
// QueueDispatcher and pumps it while it waits.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "security/runtime/dispatcher.h"
#include "security/tls/ssl_client.h"
#include "support/client_text.h"
#include "support/main_thread_test.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using namespace std::chrono_literals;
using M = TScEventCallMode;

enum class Raise { kNothing, kError, kAbort };
enum class Report { kNowhere, kOnAsyncError, kApplication };

// What the handlers saw; written on whichever thread runs them.
struct Seen {
  std::mutex lock;
  int calls = 0;
  std::string text;
  std::vector<std::thread::id> handlerThreads;
  std::vector<std::string> errors;
  std::vector<std::thread::id> errorThreads;
  std::vector<std::string> applicationErrors;

  template <class F>
  auto Read(F f) {
    std::lock_guard g(lock);
    return f();
  }
};

class EventDelivery : public MainThreadTlsTest {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  }
  void TearDown() override {
    MainThreadTlsTest::TearDown();
    SetApplicationExceptionHandler(nullptr);
  }
};

struct DeliveryCase {
  const char* name;
  M mode;
  Raise raise;          // what the handler does at its first call
  bool errorEvent;      // OnAsyncError assigned
  bool assignLater;     // OnAsyncReceive set on the open connection
  bool onMainThread;    // where the handler runs
  Report report;        // where its exception goes
  bool stillConnected;  // the next line still arrives
};

const DeliveryCase kDeliveryCases[] = {
    {"queued", M::ecAsynchronous, Raise::kNothing, true, false, true, Report::kNowhere, true},
    {"queued, assigned on the open connection", M::ecAsynchronous, Raise::kNothing, true, true,
     true, Report::kNowhere, true},
    {"queued, raises", M::ecAsynchronous, Raise::kError, true, false, true, Report::kOnAsyncError,
     true},
    {"queued, raises with no OnAsyncError", M::ecAsynchronous, Raise::kError, false, false, true,
     Report::kApplication, true},
    {"queued, aborts", M::ecAsynchronous, Raise::kAbort, true, false, true, Report::kNowhere, true},
    {"synchronous", M::ecSynchronous, Raise::kNothing, true, false, true, Report::kNowhere, true},
    {"synchronous, raises", M::ecSynchronous, Raise::kError, true, false, true,
     Report::kOnAsyncError, true},
    {"synchronous, aborts", M::ecSynchronous, Raise::kAbort, true, false, true, Report::kNowhere,
     true},
    {"direct", M::ecDirectly, Raise::kNothing, true, false, false, Report::kNowhere, true},
    {"direct, assigned on the open connection", M::ecDirectly, Raise::kNothing, true, true, false,
     Report::kNowhere, true},
    {"direct, raises: the connection closes with it", M::ecDirectly, Raise::kError, true, false,
     false, Report::kOnAsyncError, false},
    {"direct, aborts", M::ecDirectly, Raise::kAbort, true, false, false, Report::kNowhere, true},
};

TEST_F(EventDelivery, EachCallModeRunsTheHandlerWhereItSays) {
  const std::thread::id mainThread = std::this_thread::get_id();
  for (const DeliveryCase& c : kDeliveryCases) {
    SCOPED_TRACE(c.name);
    StopAsyncEventProcessor();
    const int port = StartServer();
    ASSERT_GT(port, 0);
    Seen seen;
    SetApplicationExceptionHandler([&seen](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        seen.Read([&] {
          seen.applicationErrors.push_back(x.what());
          return 0;
        });
      }
    });
    TScSSLClient client;
    Configure(client, port, c.mode);
    auto handler = [&seen, &c](TScSSLClient& sender) {
      const std::string got = ReadText(sender, 0);
      const int call = seen.Read([&] {
        seen.text += got;
        seen.handlerThreads.push_back(std::this_thread::get_id());
        return ++seen.calls;
      });
      if (call == 1 && c.raise == Raise::kError) throw Exception("boom");
      if (call == 1 && c.raise == Raise::kAbort) throw EAbort("quiet");
    };
    if (c.errorEvent) {
      client.OnAsyncError = [&seen, &client](TScSSLClient& sender, const Exception& e) {
        EXPECT_EQ(&sender, &client);
        seen.Read([&] {
          seen.errors.push_back(e.what());
          seen.errorThreads.push_back(std::this_thread::get_id());
          return 0;
        });
      };
    }
    if (!c.assignLater) client.SetOnAsyncReceive(handler);
    client.Connect();
    ExpectScError(TScErrorCode::seClientOpened, [&] {
      client.SetEventsCallMode(c.mode == M::ecDirectly ? M::ecSynchronous : M::ecDirectly);
    });
    client.SetIsSecure(true);
    if (c.assignLater) client.SetOnAsyncReceive(handler);

    peer_->Input("one\n");
    ASSERT_TRUE(PumpUntil([&] { return seen.Read([&] { return seen.text == "one\n"; }); }));
    // An error report follows the handler's return on the same thread.
    if (c.report != Report::kNowhere) {
      PumpUntil([&] {
        return seen.Read([&] { return !seen.errors.empty() || !seen.applicationErrors.empty(); });
      });
    }
    seen.Read([&] {
      EXPECT_EQ(seen.handlerThreads.front() == mainThread, c.onMainThread);
      EXPECT_EQ(seen.errors, c.report == Report::kOnAsyncError ? std::vector<std::string>{"boom"}
                                                               : std::vector<std::string>{});
      EXPECT_EQ(seen.applicationErrors, c.report == Report::kApplication
                                            ? std::vector<std::string>{"boom"}
                                            : std::vector<std::string>{});
      if (!seen.errorThreads.empty()) {
        EXPECT_EQ(seen.errorThreads.front(), seen.handlerThreads.front());
      }
      return 0;
    });

    peer_->Input("two\n");
    if (c.stillConnected) {
      EXPECT_TRUE(PumpUntil([&] { return seen.Read([&] { return seen.text == "one\ntwo\n"; }); }));
      EXPECT_TRUE(client.Connected());
    } else {
      EXPECT_TRUE(PumpUntil([&] { return !client.Connected(); }));
      const std::unique_ptr<Exception> error = client.GetLastError();
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error->what(), "boom");
    }
    client.Disconnect();
  }
}

struct FreedCase {
  const char* name;
  M mode;
  bool processorThread;  // the processor was started off the main thread
};

const FreedCase kFreedCases[] = {
    {"queued for the processor's timer", M::ecAsynchronous, false},
    {"handed to the main thread by the processor's thread", M::ecAsynchronous, true},
    {"waiting for the main thread", M::ecSynchronous, false},
};

// A client freed while its notification waits for the main thread: it is
// taken back (or released) and never runs, and freeing does not wait for a
// main thread that is busy freeing.
TEST_F(EventDelivery, CallsOfAFreedClientNeverRun) {
  for (const FreedCase& c : kFreedCases) {
    SCOPED_TRACE(c.name);
    StopAsyncEventProcessor();
    if (c.processorThread) {
      std::thread([] { StartAsyncEventProcessor(); }).join();
      ASSERT_FALSE(AsyncEventProcessor()->UsesTimer());
    }
    const int port = StartServer();
    ASSERT_GT(port, 0);
    bool ran = false;
    auto client = std::make_unique<TScSSLClient>();
    Configure(*client, port, c.mode);
    client->SetOnAsyncReceive([&ran](TScSSLClient&) { ran = true; });
    client->Connect();
    client->SetIsSecure(true);

    peer_->Input("one\n");
    // Wait, without running the main thread, until the call is queued there
    // (up to a minute: a bound for a call that never comes).
    auto waiting = [&] {
      if (c.mode == M::ecAsynchronous && !c.processorThread) {
        return AsyncEventProcessor()->Count() >= 1;
      }
      return dispatcher_->PendingCount() >= 1;
    };
    const auto end = std::chrono::steady_clock::now() + 1min;
    while (!waiting() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(waiting());

    client.reset();
    Pump(300ms);
    EXPECT_FALSE(ran);
  }
}

TEST(EventSettings, AsynchronousByDefault) {
  TScSSLClient client;
  EXPECT_EQ(client.EventsCallMode(), M::ecAsynchronous);
  client.SetEventsCallMode(M::ecDirectly);
  EXPECT_EQ(client.EventsCallMode(), M::ecDirectly);
}

}  // namespace
}  // namespace orvelle
