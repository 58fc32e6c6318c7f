// AfterDisconnect: raised once for each connection the client opened,
// however it ends (the client's own Disconnect or destruction, the peer's
// close_notify or closed socket, a reset, a failed handshake), on the
// thread that ends it. A failed connect and the handler in effect:
// ssl_client_close_handler_test.cpp. The peer is `openssl s_server` on loopback behind a
// relay that can close or reset the connection from the peer's side.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "security/tls/ssl_client.h"
#include "support/peer_process.h"
#include "support/raw_record_server.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

// A relay on loopback in front of a server: it passes one connection on to
// the server both ways until either side closes, or until the test ends it
// from the server's side with a FIN (Close) or a reset (Reset). The
// relay's thread and sockets go with the object.
class EndingRelay {
 public:
  explicit EndingRelay(int serverPort)
      : server_([this, serverPort](int fd) { Relay(fd, serverPort); }) {}
  ~EndingRelay() {
    End(How::kClose);
    server_.Join();
    close(wake_);
  }
  EndingRelay(const EndingRelay&) = delete;
  EndingRelay& operator=(const EndingRelay&) = delete;

  int Port() const { return server_.Port(); }
  bool Ok() const { return wake_ >= 0 && server_.Ok(); }
  void Close() { End(How::kClose); }
  void Reset() { End(How::kReset); }

 private:
  enum class How { kNone, kClose, kReset };

  void End(How how) {
    How none = How::kNone;
    how_.compare_exchange_strong(none, how);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
  }

  // Runs on the relay's thread; the client's socket closes after it.
  void Relay(int client, int serverPort) {
    const int server = ConnectLoopback(serverPort);
    if (server < 0) return;
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_, POLLIN, 0}};
    uint8_t buffer[16384];
    bool open = true;
    bool ending = false;
    while (open) {
      // Once told to end, it passes on what has come already and stops: a
      // socket closed with bytes unread would send a reset.
      const int ready = poll(fds, ending ? 2 : 3, ending ? 0 : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      if (!ending && fds[2].revents != 0) {
        ending = true;
        continue;
      }
      for (int i = 0; i < 2 && open; ++i) {
        if (fds[i].revents == 0) continue;
        const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
        open = n > 0;
        if (open) SendAll(fds[1 - i].fd, std::span<const uint8_t>(buffer, size_t(n)));
      }
    }
    if (how_ == How::kReset) {
      // Closed with a zero linger, the socket sends a reset.
      linger l{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(server);
  }

  const int wake_ = eventfd(0, EFD_CLOEXEC);
  std::atomic<How> how_{How::kNone};
  RawRecordServer server_;
};

// What AfterDisconnect saw; written on whichever thread raises it.
struct Disconnects {
  std::mutex lock;
  std::condition_variable raised;
  int count = 0;
  std::vector<std::thread::id> threads;
  std::vector<bool> connected;  // the client's Connected() in the handler

  // The client must go before this object.
  void Attach(TScSSLClient& client) {
    client.AfterDisconnect = [this](TScSSLClient& sender) {
      const bool stillConnected = sender.Connected();
      std::lock_guard g(lock);
      ++count;
      threads.push_back(std::this_thread::get_id());
      connected.push_back(stillConnected);
      raised.notify_all();
    };
  }
  int Count() {
    std::lock_guard g(lock);
    return count;
  }
  // Waits until the notification came: a client that finds its connection
  // closed reports it at once, maybe before the thread that closed it has
  // raised the notification. The limit only ends a hung test.
  bool WaitForOne() {
    std::unique_lock g(lock);
    return raised.wait_for(g, std::chrono::seconds(60), [this] { return count > 0; });
  }
};

// Reads until the connection ends: "" for the end of the stream, else the
// class of the error that ended it.
std::string ReadToTheEnd(TScSSLClient& client) {
  uint8_t buffer[4096];
  try {
    while (client.ReadBuffer(buffer, sizeof buffer) > 0) {
    }
  } catch (const Exception& e) {
    return e.ClassName();
  }
  return "";
}

class AfterDisconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(MakeTestCertificate(dir_, cert_, key_));
  }

  // One more s_server with Args, for any number of connections one after
  // another.
  int StartServer(const std::vector<std::string>& args) {
    const std::string log = dir_.File("server" + std::to_string(peers_.size()) + ".log");
    logs_.push_back(log);
    peers_.emplace_back();
    return StartPeerOnFreePort(
        peers_.back(), [&](int port) { return OpensslServerArgv(port, cert_, key_, args); }, log);
  }
  std::string Log() {
    std::string text;
    for (const std::string& log : logs_) text += ReadTextFile(log);
    return text;
  }

  static std::unique_ptr<TScSSLClient> MakeClient(int port, bool asyncReceive,
                                                  TScSSLProtocols protocols = kAll) {
    auto client = std::make_unique<TScSSLClient>();
    client->SetHostName("127.0.0.1");
    client->SetPort(port);
    client->SetTimeout(30);
    client->SetProtocols(protocols);
    client->SetAsyncReceive(asyncReceive);
    client->SecurityOptions().TrustServerCertificate = true;
    return client;
  }

  TempDir dir_;
  std::string cert_, key_;
  std::vector<std::string> logs_;
  std::vector<std::unique_ptr<PeerProcess>> peers_;
};

enum class ConnectionEnd {
  kDisconnect,
  kDisconnectTwice,
  kDestroy,
  kPeerCloseNotify,
  kPeerCloses,
  kPeerResets,
  kHandshakeFails,
};
// Who finds a peer's ending: the receiving thread (asynchronous receive,
// once the test waits for data) or a read on the test's thread.
enum class Finder { kReceivingThread, kRead };

struct EndingCase {
  const char* name;
  ConnectionEnd ending;
  bool secure;
  Finder finder;
  const char* readEnd;  // how the read ends (Finder::kRead): "" or the error's class
};

const EndingCase kEndings[] = {
    {"Disconnect", ConnectionEnd::kDisconnect, true, Finder::kReceivingThread, nullptr},
    {"Disconnect twice", ConnectionEnd::kDisconnectTwice, true, Finder::kReceivingThread, nullptr},
    {"Disconnect of the plain connection", ConnectionEnd::kDisconnect, false, Finder::kRead,
     nullptr},
    {"destruction", ConnectionEnd::kDestroy, true, Finder::kReceivingThread, nullptr},
    {"destruction of the plain connection", ConnectionEnd::kDestroy, false, Finder::kRead, nullptr},
    {"the peer's close_notify, found by the receiving thread", ConnectionEnd::kPeerCloseNotify,
     true, Finder::kReceivingThread, ""},
    {"the peer's close_notify, found by a read", ConnectionEnd::kPeerCloseNotify, true,
     Finder::kRead, ""},
    {"the peer closing the socket, found by the receiving thread", ConnectionEnd::kPeerCloses, true,
     Finder::kReceivingThread, nullptr},
    {"the peer closing the socket, found by a read", ConnectionEnd::kPeerCloses, true,
     Finder::kRead, "EScError"},
    {"the peer closing the plain connection, found by a read", ConnectionEnd::kPeerCloses, false,
     Finder::kRead, ""},
    {"a reset, found by the receiving thread", ConnectionEnd::kPeerResets, true,
     Finder::kReceivingThread, nullptr},
    {"a reset, found by a read", ConnectionEnd::kPeerResets, true, Finder::kRead,
     "SocketException"},
    {"a reset of the plain connection, found by a read", ConnectionEnd::kPeerResets, false,
     Finder::kRead, "SocketException"},
    {"a failed handshake", ConnectionEnd::kHandshakeFails, true, Finder::kRead, nullptr},
};

TEST_F(AfterDisconnectTest, OncePerConnectionOnTheThreadThatEndsIt) {
  // TLS 1.3 only: a client of TLS 1.2 fails its handshake.
  const int port = StartServer({"-tls1_3"});
  ASSERT_GT(port, 0) << Log();
  // Ends each connection with close_notify after its page.
  const int wwwPort = StartServer({"-www"});
  ASSERT_GT(wwwPort, 0) << Log();
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.name);
    EndingRelay relay(c.ending == ConnectionEnd::kPeerCloseNotify ? wwwPort : port);
    ASSERT_TRUE(relay.Ok());
    const bool receivingThread = c.finder == Finder::kReceivingThread;
    const bool failing = c.ending == ConnectionEnd::kHandshakeFails;
    Disconnects seen;
    std::unique_ptr<TScSSLClient> client =
        MakeClient(relay.Port(), receivingThread, failing ? TScSSLProtocols{P::spTls12} : kAll);
    seen.Attach(*client);
    client->Connect();
    if (failing) {
      EXPECT_THROW(client->SetIsSecure(true), EScError);
    } else if (c.secure) {
      ASSERT_NO_THROW(client->SetIsSecure(true)) << Log();
    }
    EXPECT_EQ(seen.Count(), failing ? 1 : 0);

    bool byOwner = true;
    switch (c.ending) {
      case ConnectionEnd::kDisconnect:
        client->Disconnect();
        break;
      case ConnectionEnd::kDisconnectTwice:
        client->Disconnect();
        client->Disconnect();
        break;
      case ConnectionEnd::kDestroy:
        client.reset();
        break;
      case ConnectionEnd::kPeerCloseNotify: {
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        client->WriteBuffer(reinterpret_cast<const uint8_t*>(request.data()),
                            static_cast<int>(request.size()));
        // The end of the stream comes once the connection has closed.
        EXPECT_EQ(ReadToTheEnd(*client), c.readEnd);
        byOwner = !receivingThread;
        break;
      }
      case ConnectionEnd::kPeerCloses:
      case ConnectionEnd::kPeerResets:
        if (c.ending == ConnectionEnd::kPeerCloses) {
          relay.Close();
        } else {
          relay.Reset();
        }
        if (receivingThread) {
          // The answer comes once the connection has closed.
          EXPECT_FALSE(client->WaitForData(60000));
          byOwner = false;
        } else {
          EXPECT_EQ(ReadToTheEnd(*client), c.readEnd);
        }
        break;
      case ConnectionEnd::kHandshakeFails:
        break;
    }
    ASSERT_TRUE(seen.WaitForOne());
    {
      std::lock_guard g(seen.lock);
      ASSERT_EQ(seen.count, 1);
      EXPECT_EQ(seen.threads[0] == std::this_thread::get_id(), byOwner);
      EXPECT_FALSE(seen.connected[0]);
    }
    if (client) {
      EXPECT_FALSE(client->Connected());
      // Nothing more: not at a later Disconnect, nor at the end.
      client->Disconnect();
      client.reset();
    }
    EXPECT_EQ(seen.Count(), 1);
  }
}

// The next connection has a notification of its own; the old one's ends
// with its connection and does not come again at the next Connect.
TEST_F(AfterDisconnectTest, EachConnectionOnce) {
  const int port = StartServer({});
  ASSERT_GT(port, 0) << Log();
  Disconnects seen;
  std::unique_ptr<TScSSLClient> client = MakeClient(port, true);
  seen.Attach(*client);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    client->Connect();
    EXPECT_EQ(seen.Count(), round - 1);
    ASSERT_NO_THROW(client->SetIsSecure(true)) << Log();
    client->Disconnect();
    EXPECT_EQ(seen.Count(), round);
  }
  client.reset();
  EXPECT_EQ(seen.Count(), 3);
}

// The connection's close notification is its transport's: handed over as
// it is, fired once by the close that ends the open, then gone.
TEST_F(AfterDisconnectTest, ConnectionHandsItsNotificationToTheTransport) {
  const int port = StartServer({});
  ASSERT_GT(port, 0) << Log();
  int fired = 0;
  {
    TSecureSocket connection(nullptr, true, TIPVersion::ivIPv4, port, "127.0.0.1", "", nullptr);
    connection.SetTimeout(30);
    connection.SetOnClose([&fired](TCRVio*) { ++fired; });
    EXPECT_TRUE(connection.GetOnClose());
    EXPECT_TRUE(connection.Transport().GetOnClose());
    connection.Connect();
    EXPECT_EQ(fired, 0);
    connection.Disconnect();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(connection.GetOnClose());
    connection.Disconnect();
  }
  EXPECT_EQ(fired, 1);
}

// The receiving thread finds a reset while the owner disconnects: whoever
// comes first raises the notification, the other does not.
TEST_F(AfterDisconnectTest, OnceWhenThePeerAndTheOwnerEndItTogether) {
  const int port = StartServer({});
  ASSERT_GT(port, 0) << Log();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    EndingRelay relay(port);
    ASSERT_TRUE(relay.Ok());
    Disconnects seen;
    std::unique_ptr<TScSSLClient> client = MakeClient(relay.Port(), true);
    seen.Attach(*client);
    client->Connect();
    ASSERT_NO_THROW(client->SetIsSecure(true)) << Log();
    // Starts the receiving thread.
    client->WaitForData(0);
    relay.Reset();
    client->Disconnect();
    client.reset();
    EXPECT_EQ(seen.Count(), 1);
  }
}

}  // namespace
}  // namespace orvelle
