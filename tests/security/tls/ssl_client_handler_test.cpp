// A receive handler acting on its own connection, in each EventsCallMode:
// one that reads a server's greeting and switches the connection to TLS
// (the STARTTLS step), one that removes itself, on the plain and on the
// secure connection; and the notifications of a plain connection while
// data waits unread. The test's thread is the main thread: it runs a
// QueueDispatcher and pumps it while it waits.

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "security/runtime/dispatcher.h"
#include "security/tls/ssl_client.h"
#include "support/greeting_server.h"
#include "support/hang_guard.h"
#include "support/main_thread_test.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using namespace std::chrono_literals;
using M = TScEventCallMode;

constexpr const char* kGreeting = "220 ready\r\n";

// What a handler saw and did; written on whichever thread runs it.
struct HandlerLog {
  std::mutex lock;
  int calls = 0;
  std::string plain;   // read before the switch to TLS
  std::string secure;  // read after it
  bool switched = false;
  bool removed = false;
  std::string failure;

  template <class F>
  auto Read(F f) {
    std::lock_guard g(lock);
    return f();
  }
};

// Reads what the client has until Wanted is in Text or the time runs out.
std::string ReadUntil(TScSSLClient& client, const std::string& wanted,
                      std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  uint8_t buffer[256];
  while (text.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (!client.WaitForData(100)) continue;
    const int n = client.ReadBuffer(buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  return text;
}

// The handshakes here may take longer than a client's default 5 seconds
// under a sanitizer on a busy machine.
constexpr int kTimeout = 10;
constexpr auto kPumpLimit = 20000ms;

using HandlerOwnConnection = MainThreadTlsTest;

struct ModeCase {
  const char* name;
  M mode;
};

const ModeCase kModes[] = {
    {"synchronous", M::ecSynchronous},
    {"asynchronous", M::ecAsynchronous},
    {"direct", M::ecDirectly},
};

// The greeting, then the switch to TLS from inside the handler; on the
// secure connection the handler reads one line and removes itself, and the
// next line waits for the client's own read.
TEST_F(HandlerOwnConnection, HandlerSwitchesToTlsThenRemovesItself) {
  if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.name);
    HangGuard guard(std::string("switching to TLS from the handler, ") + c.name, 90s);
    StopAsyncEventProcessor();
    const int tlsPort = StartServer();
    ASSERT_GT(tlsPort, 0);
    GreetingServer greeter(kGreeting, tlsPort);
    HandlerLog log;
    TScSSLClient client;
    Configure(client, greeter.Port(), c.mode, kTimeout);
    client.SetOnAsyncReceive([&log](TScSSLClient& sender) {
      log.Read([&] { return ++log.calls; });
      try {
        if (!sender.IsSecure()) {
          const std::string greeting = ReadUntil(sender, "\r\n", 5000ms);
          log.Read([&] { return log.plain += greeting; });
          sender.SetIsSecure(true);
          log.Read([&] { return log.switched = true; });
          return;
        }
        const std::string line = ReadUntil(sender, "\n", 5000ms);
        log.Read([&] { return log.secure += line; });
        if (line.find("one\n") != std::string::npos) {
          sender.SetOnAsyncReceive(nullptr);
          log.Read([&] { return log.removed = true; });
        }
      } catch (const std::exception& e) {
        log.Read([&] { return log.failure += e.what(); });
      }
    });
    client.Connect();
    ASSERT_TRUE(PumpUntil([&] { return log.Read([&] { return log.switched; }); }, kPumpLimit))
        << log.Read([&] { return log.failure; });
    EXPECT_EQ(log.Read([&] { return log.plain; }), kGreeting);
    EXPECT_TRUE(client.IsSecure());

    peer_->Input("one\n");
    ASSERT_TRUE(PumpUntil([&] { return log.Read([&] { return log.removed; }); }, kPumpLimit))
        << log.Read([&] { return log.failure; });
    EXPECT_EQ(log.Read([&] { return log.secure; }), "one\n");
    const int calls = log.Read([&] { return log.calls; });

    peer_->Input("two\n");
    EXPECT_EQ(ReadUntil(client, "two\n", 10000ms), "two\n");
    Pump(200ms);
    EXPECT_EQ(log.Read([&] { return log.calls; }), calls) << "called after it removed itself";
    EXPECT_EQ(log.Read([&] { return log.failure; }), "");
    client.Disconnect();
  }
}

enum class Ending { kRemovesItself, kDisconnects };

// The greeting, then the handler ends its notifications on the plain
// connection: by removing itself (what comes next waits for the client's
// own read), or by disconnecting.
TEST_F(HandlerOwnConnection, HandlerEndsItsNotificationsOnThePlainConnection) {
  for (const ModeCase& c : kModes) {
    for (const Ending ending : {Ending::kRemovesItself, Ending::kDisconnects}) {
      const bool removes = ending == Ending::kRemovesItself;
      SCOPED_TRACE(std::string(c.name) + (removes ? ", removes itself" : ", disconnects"));
      HangGuard guard(std::string("ending the notifications from inside the handler, ") + c.name,
                      60s);
      StopAsyncEventProcessor();
      GreetingServer greeter(kGreeting);
      HandlerLog log;
      TScSSLClient client;
      Configure(client, greeter.Port(), c.mode, kTimeout);
      std::atomic<int> disconnects{0};
      client.AfterDisconnect = [&disconnects](TScSSLClient&) { ++disconnects; };
      client.SetOnAsyncReceive([&log, removes](TScSSLClient& sender) {
        log.Read([&] { return ++log.calls; });
        const std::string greeting = ReadUntil(sender, "\r\n", 5000ms);
        log.Read([&] { return log.plain += greeting; });
        if (removes) {
          sender.SetOnAsyncReceive(nullptr);
        } else {
          sender.Disconnect();
        }
        log.Read([&] { return log.removed = true; });
      });
      client.Connect();
      ASSERT_TRUE(PumpUntil([&] { return log.Read([&] { return log.removed; }); }, kPumpLimit));
      EXPECT_EQ(log.Read([&] { return log.plain; }), kGreeting);

      if (removes) {
        ASSERT_TRUE(greeter.Send("more\r\n"));
        EXPECT_EQ(ReadUntil(client, "\r\n", 10000ms), "more\r\n");
        Pump(200ms);
        EXPECT_EQ(log.Read([&] { return log.calls; }), 1) << "called after it removed itself";
      } else {
        // (A queued call may still come and find the connection closed.)
        EXPECT_FALSE(client.Connected());
        EXPECT_EQ(disconnects, 1);
      }
      client.Disconnect();
    }
  }
}

// The CPU time of the whole process (every thread), not the wall clock.
std::chrono::nanoseconds ProcessCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A handler that leaves the data waiting (it waits for more, or its thread
// is busy) hears once of each arrival, and nothing in between burns CPU.
TEST_F(HandlerOwnConnection, WaitingDataIsAnnouncedOncePerArrival) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.name);
    StopAsyncEventProcessor();
    GreetingServer greeter("hello");
    std::atomic<int> calls{0};
    TScSSLClient client;
    Configure(client, greeter.Port(), c.mode, kTimeout);
    client.SetOnAsyncReceive([&calls](TScSSLClient&) { ++calls; });
    client.Connect();
    ASSERT_TRUE(PumpUntil([&] { return calls >= 1; }, kPumpLimit));

    const auto before = ProcessCpuTime();
    Pump(500ms);
    const auto used = ProcessCpuTime() - before;
    EXPECT_EQ(calls, 1);
    // Waiting costs next to nothing; announcing again and again would keep
    // a core busy all the time.
    EXPECT_LT(used, 250ms) << std::chrono::duration_cast<std::chrono::milliseconds>(used).count()
                           << " ms of CPU time in 500 ms";

    ASSERT_TRUE(greeter.Send(" again"));
    EXPECT_TRUE(PumpUntil([&] { return calls >= 2; }, kPumpLimit));
    Pump(300ms);
    EXPECT_EQ(calls, 2);
    // Nothing was taken from the waiting data.
    EXPECT_EQ(ReadUntil(client, "hello again", 5000ms), "hello again");
    client.Disconnect();
  }
}

// The owner replaces the handler while the receiving thread delivers to
// it (ecDirectly), again and again: the delivery's copy of the handler and
// the replacement never touch the same object unordered (ThreadSanitizer
// watches), and once the handler is taken away it is not called again.
TEST(HandlerReplacement, ReplacedWhileTheReceivingThreadDelivers) {
  HangGuard guard("replacing the handler while data streams in", 90s);
  GreetingServer greeter("start");
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) {
      if (!greeter.Send("data")) break;
      std::this_thread::sleep_for(1ms);
    }
  });
  std::atomic<int> calls[2] = {0, 0};
  auto handler = [&calls](int which) {
    return [&calls, which](TScSSLClient& sender) {
      ++calls[which];
      uint8_t buffer[256];
      sender.ReadBuffer(buffer, sizeof buffer);
    };
  };
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(greeter.Port());
  client.SetTimeout(kTimeout);
  client.SetEventsCallMode(M::ecDirectly);
  client.SetOnAsyncReceive(handler(0));
  client.Connect();
  for (int i = 0; i < 300; ++i) {
    client.SetOnAsyncReceive(handler(i % 2));
    std::this_thread::sleep_for(1ms);
  }
  client.SetOnAsyncReceive(nullptr);
  const int total = calls[0] + calls[1];
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls[0] + calls[1], total) << "called after it was taken away";
  EXPECT_GT(total, 0);
  feeding = false;
  feeder.join();
  client.Disconnect();
}

}  // namespace
}  // namespace orvelle
