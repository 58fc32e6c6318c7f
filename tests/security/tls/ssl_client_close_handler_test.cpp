// AfterDisconnect as the client raises it: the handler in effect when the
// connection closes, once for a connect that fails too, and no lock of the
// client held while it runs, so a handler that calls back into the client
// (Connect) while another thread aborts it ends instead of hanging. The
// peers are plain loopback listeners and a loopback port nobody listens on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "security/tls/ssl_client.h"
#include "support/peer_process.h"

namespace orvelle {
namespace {

using namespace tls_test;
using namespace std::chrono_literals;

// Bounds the waits of a test that fails: a deadlock ends it, not the run.
constexpr auto kHangLimit = 60s;

// Runs Fn on a thread of its own and waits for it at most Limit. False when
// it has not returned by then: the thread is left behind with what Fn
// holds (keep all it uses in shared objects it captures), and the test
// fails instead of holding the run.
bool ReturnsWithin(std::function<void()> fn, std::chrono::seconds limit = kHangLimit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> returned = done->get_future();
  std::thread runner([fn = std::move(fn), done] {
    fn();
    done->set_value();
  });
  if (returned.wait_for(limit) != std::future_status::ready) {
    runner.detach();
    return false;
  }
  runner.join();
  return true;
}

// One raise of AfterDisconnect.
struct CloseRaise {
  std::string handler;  // which handler ran
  std::thread::id thread;
  bool connected;       // the client's Connected() in the handler
  std::string connect;  // what a Connect from the handler raised ("" when it returned)
};

// What the handlers saw; written on whichever thread raises them.
struct CloseRaises {
  std::mutex lock;
  std::vector<CloseRaise> seen;

  // A handler named Name; with Reconnects it calls Connect on the client.
  TScClientNotifyEvent Handler(std::string name, bool reconnects = false) {
    return [this, name = std::move(name), reconnects](TScSSLClient& sender) {
      CloseRaise r{name, std::this_thread::get_id(), sender.Connected(), ""};
      if (reconnects) {
        try {
          sender.Connect();
        } catch (const Exception& e) {
          r.connect = std::string(e.ClassName()) + ": " + e.what();
        }
      }
      std::lock_guard g(lock);
      seen.push_back(std::move(r));
    };
  }
  std::vector<CloseRaise> Seen() {
    std::lock_guard g(lock);
    return seen;
  }
  // The handlers that ran, in order, joined by ",".
  std::string Names() {
    std::string names;
    for (const CloseRaise& r : Seen()) names += (names.empty() ? "" : ",") + r.handler;
    return names;
  }
};

void ConfigureForListener(TScSSLClient& client, int port) {
  client.SetHostName("127.0.0.1");
  client.SetPort(port);
  client.SetTimeout(30);
}

const std::string kReconnectRefused = std::string("EScError: ") + kConnectFromAfterDisconnect;

// A handler that calls Connect (to a listener that takes it) while another
// thread aborts the client: Abort returns, and so does everything the
// owner calls. The handler's Connect is refused at once, wherever it runs.
enum class OwnerDoes { kIdle, kDisconnects, kDestroys };
struct AbortRaceCase {
  const char* name;
  OwnerDoes owner;  // what the owner's thread does while another thread aborts
};
const AbortRaceCase kAbortCases[] = {
    {"the abort's close runs the handler", OwnerDoes::kIdle},
    {"the owner disconnects meanwhile", OwnerDoes::kDisconnects},
    {"the owner destroys the client after the abort", OwnerDoes::kDestroys},
};

TEST(AfterDisconnectHandler, ConnectInTheHandlerWhileAnotherThreadAborts) {
  for (const AbortRaceCase& c : kAbortCases) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      // Shared with the threads: a thread that hangs keeps it.
      struct State {
        SilentListener listener;
        CloseRaises raises;
        std::unique_ptr<TScSSLClient> client = std::make_unique<TScSSLClient>();
        std::thread::id aborter;
      };
      auto s = std::make_shared<State>();
      ConfigureForListener(*s->client, s->listener.Port());
      s->client->AfterDisconnect = s->raises.Handler("reconnects", true);
      s->client->Connect();
      ASSERT_TRUE(s->client->Connected());

      const bool returned = ReturnsWithin([s, owner = c.owner] {
        std::thread aborter([s] { s->client->Abort(); });
        s->aborter = aborter.get_id();
        if (owner == OwnerDoes::kDisconnects) s->client->Disconnect();
        aborter.join();
        if (owner == OwnerDoes::kDestroys) s->client.reset();
      });
      ASSERT_TRUE(returned) << "a call did not return within " << kHangLimit.count()
                            << " s: a deadlock";

      const std::vector<CloseRaise> seen = s->raises.Seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_FALSE(seen[0].connected);
      EXPECT_EQ(seen[0].connect, kReconnectRefused);
      if (c.owner == OwnerDoes::kIdle || c.owner == OwnerDoes::kDestroys) {
        EXPECT_EQ(seen[0].thread, s->aborter);
      }
      if (s->client) {
        EXPECT_FALSE(s->client->Connected());
        // Aborted for good: a Connect of the owner is refused as well.
        EXPECT_THROW(s->client->Connect(), OperationCanceledException);
        ASSERT_TRUE(ReturnsWithin([s] {
          s->client->Disconnect();
          s->client.reset();
        }));
      }
      EXPECT_EQ(s->raises.Seen().size(), 1u);
    }
  }
}

// Without an abort, a handler that reconnects is refused too, on the
// owner's thread: the connection whose close runs it is still in use there.
TEST(AfterDisconnectHandler, ConnectInTheHandlerOfTheOwnersDisconnectIsRefused) {
  struct State {
    SilentListener listener;
    CloseRaises raises;
    std::unique_ptr<TScSSLClient> client = std::make_unique<TScSSLClient>();
    std::thread::id owner;
    bool connectedAgain = false;
  };
  auto s = std::make_shared<State>();
  ConfigureForListener(*s->client, s->listener.Port());
  s->client->AfterDisconnect = s->raises.Handler("reconnects", true);
  ASSERT_TRUE(ReturnsWithin([s] {
    s->owner = std::this_thread::get_id();
    s->client->Connect();
    s->client->Disconnect();
    // The handler's refusal leaves the client as it was: it connects again.
    s->client->Connect();
    s->connectedAgain = s->client->Connected();
    s->client.reset();
  })) << "a call did not return within "
      << kHangLimit.count() << " s: a deadlock";
  EXPECT_TRUE(s->connectedAgain);
  const std::vector<CloseRaise> seen = s->raises.Seen();
  ASSERT_EQ(seen.size(), 2u);
  for (const CloseRaise& r : seen) {
    EXPECT_EQ(r.thread, s->owner);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.connect, kReconnectRefused);
  }
}

// The handler raised is the one in effect when the connection closes,
// whoever closes it.
enum class CloseBy { kDisconnect, kDestroy, kAbort };
enum class HandlerChange { kKeep, kAssign, kReplace, kRemove };
struct HandlerInEffectCase {
  const char* name;
  HandlerChange change;  // what happens to the handler after Connect
  const char* expected;  // the handlers raised
};
const HandlerInEffectCase kHandlerCases[] = {
    {"assigned before Connect and kept", HandlerChange::kKeep, "first"},
    {"assigned only after Connect", HandlerChange::kAssign, "later"},
    {"replaced after Connect", HandlerChange::kReplace, "later"},
    {"removed after Connect", HandlerChange::kRemove, ""},
};

TEST(AfterDisconnectHandler, TheHandlerInEffectAtTheCloseIsRaised) {
  for (const CloseBy closer : {CloseBy::kDisconnect, CloseBy::kDestroy, CloseBy::kAbort}) {
    for (const HandlerInEffectCase& c : kHandlerCases) {
      SCOPED_TRACE(std::string(c.name) + ", closed by " +
                   (closer == CloseBy::kDisconnect ? "Disconnect"
                    : closer == CloseBy::kDestroy  ? "destruction"
                                                   : "Abort on another thread"));
      SilentListener listener;
      CloseRaises raises;
      auto client = std::make_unique<TScSSLClient>();
      ConfigureForListener(*client, listener.Port());
      if (c.change != HandlerChange::kAssign) client->AfterDisconnect = raises.Handler("first");
      client->Connect();
      switch (c.change) {
        case HandlerChange::kKeep:
          break;
        case HandlerChange::kAssign:
        case HandlerChange::kReplace:
          client->AfterDisconnect = raises.Handler("later");
          break;
        case HandlerChange::kRemove:
          client->AfterDisconnect = nullptr;
          break;
      }
      EXPECT_EQ(raises.Names(), "");
      switch (closer) {
        case CloseBy::kDisconnect:
          client->Disconnect();
          break;
        case CloseBy::kDestroy:
          client.reset();
          break;
        case CloseBy::kAbort: {
          std::thread aborter([&client] { client->Abort(); });
          aborter.join();
          break;
        }
      }
      EXPECT_EQ(raises.Names(), c.expected);
      if (client) {
        client->Disconnect();
        client.reset();
      }
      EXPECT_EQ(raises.Names(), c.expected) << "raised again";
    }
  }
}

// Assigned on another thread than the one that closes: the handler of the
// last assignment runs once it has returned; while it runs, one of the two
// handlers runs, once (and the assignment and the close share no unguarded
// state, as ThreadSanitizer checks).
TEST(AfterDisconnectHandler, AssignedOnAnotherThreadThanTheClosingOne) {
  for (const bool concurrent : {false, true}) {
    for (int round = 0; round < (concurrent ? 20 : 1); ++round) {
      SCOPED_TRACE(std::string(concurrent ? "while the owner disconnects" : "before") + ", round " +
                   std::to_string(round));
      SilentListener listener;
      CloseRaises raises;
      TScSSLClient client;
      ConfigureForListener(client, listener.Port());
      client.AfterDisconnect = raises.Handler("first");
      client.Connect();
      std::thread assigner([&] { client.AfterDisconnect = raises.Handler("later"); });
      if (!concurrent) assigner.join();
      client.Disconnect();
      if (concurrent) assigner.join();
      const std::string names = raises.Names();
      if (concurrent) {
        EXPECT_TRUE(names == "first" || names == "later") << names;
      } else {
        EXPECT_EQ(names, "later");
      }
      client.Disconnect();
      EXPECT_EQ(raises.Names(), names);
    }
  }
}

// A connect that fails closes the connection it made: AfterDisconnect comes
// once, on the connecting thread before Connect raises, and not again at
// the Disconnect and the destruction that follow. A Connect refused before
// it makes a connection raises nothing.
enum class ConnectFailure { kRefused, kCancelled, kAbortedBefore, kWrongPort };
struct FailedConnectCase {
  const char* name;
  ConnectFailure failure;
  bool reconnects;    // the handler calls Connect
  const char* error;  // the class of what Connect raises
  size_t raised;      // AfterDisconnect
};
const FailedConnectCase kFailedConnects[] = {
    {"a closed port", ConnectFailure::kRefused, false, "SocketException", 1},
    {"a closed port, with a handler that reconnects", ConnectFailure::kRefused, true,
     "SocketException", 1},
    {"a cancelled token", ConnectFailure::kCancelled, false, "OperationCanceledException", 1},
    {"an aborted client (no connection is made)", ConnectFailure::kAbortedBefore, false,
     "OperationCanceledException", 0},
    {"port 0 (no connection is made)", ConnectFailure::kWrongPort, false, "EScError", 0},
};

TEST(AfterDisconnectHandler, OnceForAFailedConnect) {
  for (const FailedConnectCase& c : kFailedConnects) {
    SCOPED_TRACE(c.name);
    const int closedPort = FreeLoopbackPort();
    ASSERT_GT(closedPort, 0);
    // Shared with the connecting thread: a thread that hangs keeps it.
    struct State {
      CloseRaises raises;
      std::unique_ptr<TScSSLClient> client = std::make_unique<TScSSLClient>();
      CancellationToken token;
      std::thread::id connecting;
      std::string failure;
    };
    auto s = std::make_shared<State>();
    ConfigureForListener(*s->client, c.failure == ConnectFailure::kWrongPort ? 0 : closedPort);
    s->client->AfterDisconnect = s->raises.Handler("handler", c.reconnects);
    if (c.failure == ConnectFailure::kCancelled) s->token.Cancel();
    if (c.failure == ConnectFailure::kAbortedBefore) s->client->Abort();
    ASSERT_TRUE(ReturnsWithin([s] {
      s->connecting = std::this_thread::get_id();
      try {
        s->client->Connect(&s->token);
      } catch (const Exception& e) {
        s->failure = e.ClassName();
      }
    })) << "Connect did not return";
    EXPECT_EQ(s->failure, c.error);
    EXPECT_FALSE(s->client->Connected());
    const std::vector<CloseRaise> seen = s->raises.Seen();
    ASSERT_EQ(seen.size(), c.raised);
    for (const CloseRaise& r : seen) {
      EXPECT_EQ(r.thread, s->connecting);
      EXPECT_FALSE(r.connected);
      if (c.reconnects) {
        EXPECT_EQ(r.connect, kReconnectRefused);
      }
    }
    s->client->Disconnect();
    EXPECT_EQ(s->raises.Seen().size(), c.raised) << "raised again by Disconnect";
    s->client.reset();
    EXPECT_EQ(s->raises.Seen().size(), c.raised) << "raised again by the destruction";
  }
}

}  // namespace
}  // namespace orvelle
