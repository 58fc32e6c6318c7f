// The client's connection around the handshake: a storage freed before the
// client, the trimmed bind address, the HTTP options linked to the proxy
// options and refused when enabled, a cancelled connect, and the data
// notification of a connection that is not secure.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/security_tls/client_flow.h"
#include "security/crypto/random/random.h"
#include "security/tls/secure_connection.h"
#include "security/tls/ssl_client.h"
#include "security/tls/transport/vio_tcp.h"
#include "security/x509/stores/storage.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using namespace std::chrono_literals;
using P = TScSSLProtocol;

// A loopback server that accepts one connection and sends Greeting at once.
class GreetingPeer {
 public:
  explicit GreetingPeer(std::string greeting) : listener_(ListenLoopback(port_)) {
    thread_ = std::thread([this, greeting] {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      SendAll(fd, {reinterpret_cast<const uint8_t*>(greeting.data()), greeting.size()});
      // Open until the test is done with it.
      std::unique_lock g(lock_);
      done_.wait(g, [this] { return stop_; });
      close(fd);
    });
  }
  ~GreetingPeer() {
    {
      std::lock_guard g(lock_);
      stop_ = true;
    }
    done_.notify_all();
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int Port() const { return port_; }

 private:
  int port_ = 0;
  int listener_ = -1;
  std::mutex lock_;
  std::condition_variable done_;
  bool stop_ = false;
  std::thread thread_;
};

TEST(ClientConnectionSettings, StorageFreedFirstIsForgotten) {
  auto storage = std::make_unique<TScMemoryStorage>();
  TScMemoryStorage kept;
  TScSSLClient a;
  TScSSLClient b;
  a.SetStorage(storage.get());
  b.SetStorage(storage.get());
  b.SetStorage(&kept);  // b no longer follows the first storage
  {
    // A client that goes first leaves nothing behind in the storage.
    TScSSLClient gone;
    gone.SetStorage(storage.get());
  }
  storage.reset();
  EXPECT_EQ(a.Storage(), nullptr);
  EXPECT_EQ(b.Storage(), &kept);
}

TEST(ClientConnectionSettings, BindAddressTrimmedAndHttpOptionsLinked) {
  TScSSLClient client;
  client.SetBindAddress(" \t127.0.0.1\r\n");
  EXPECT_EQ(client.BindAddress(), "127.0.0.1");
  client.SetBindAddress("\x01\x1f");
  EXPECT_EQ(client.BindAddress(), "");

  EXPECT_EQ(client.HttpOptions().ProxyOptions, &client.ProxyOptions());
  // Assigning HTTP options brings their proxy options into the client's.
  TProxyOptions proxy;
  proxy.SetHostname("proxy.test");
  proxy.SetPort(3128);
  THttpOptions http;
  http.Url = "https://tunnel.test/";
  http.ProxyOptions = &proxy;
  client.SetHttpOptions(http);
  EXPECT_EQ(client.HttpOptions().Url, "https://tunnel.test/");
  EXPECT_EQ(client.HttpOptions().ProxyOptions, &client.ProxyOptions());
  EXPECT_EQ(client.ProxyOptions().Hostname(), "proxy.test");
  EXPECT_EQ(client.ProxyOptions().Port(), 3128);
}

TEST(ClientConnectionSettings, EnabledHttpTunnelIsRefusedNotBypassed) {
  // A server is there: a silent direct connection would succeed.
  SilentListener peer;
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(peer.Port());
  client.HttpOptions().Enabled = true;
  int afterConnect = 0;
  client.AfterConnect = [&](TScSSLClient&) { ++afterConnect; };
  try {
    client.Connect();
    FAIL() << "connected";
  } catch (const EScError& e) {
    EXPECT_STREQ(e.what(), kHttpTunnelNotSupported);
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(afterConnect, 0);
}

// A loopback server whose queue of connections to accept is full: a
// connect to it stays unanswered (the system drops its handshake) until the
// connect's own time-out.
class FullListener {
 public:
  FullListener() : fd_(ListenLoopback(port_, 0)) {
    // A backlog of 0 takes one connection: this one.
    filler_ = ConnectLoopback(port_);
  }
  ~FullListener() {
    if (filler_ >= 0) close(filler_);
    if (fd_ >= 0) close(fd_);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  int Port() const { return port_; }
  bool Ok() const { return fd_ >= 0 && filler_ >= 0; }

 private:
  int port_ = 0;
  int fd_ = -1;
  int filler_ = -1;
};

// Holds the first open that starts while it exists at the open's start
// (the transport's test seam) until Release; the seam is removed with it.
class OpenStartHold {
 public:
  OpenStartHold() {
    TCRVioTcp::SetOpenStartHook([this] {
      std::unique_lock g(lock_);
      if (held_) return;
      held_ = true;
      changed_.notify_all();
      changed_.wait_for(g, 10s, [this] { return released_; });
    });
  }
  ~OpenStartHold() {
    Release();
    TCRVioTcp::SetOpenStartHook(nullptr);
  }
  OpenStartHold(const OpenStartHold&) = delete;
  OpenStartHold& operator=(const OpenStartHold&) = delete;

  bool WaitUntilHeld() {
    std::unique_lock g(lock_);
    return changed_.wait_for(g, 10s, [this] { return held_; });
  }
  void Release() {
    std::lock_guard g(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// A connect that nothing answers waits for its 30-second time-out; a
// cancel ends it at once, with "Operation canceled": one that comes while
// the open runs, and one that comes just as the open begins (the open held
// there until the cancel has returned), which must not be taken for the
// end of the previous connection.
TEST(ClientConnectionCancel, CancelEndsAConnectInProgress) {
  FullListener server;
  ASSERT_TRUE(server.Ok());
  SilentListener proxy;
  struct Case {
    const char* name;
    int port;          // the server to connect to
    int proxyPort;     // a SOCKS 5 proxy in front of it, 0 for none
    bool atOpenStart;  // the cancel comes while the open is held at its start
  };
  const Case cases[] = {
      {"a server that accepts nothing", server.Port(), 0, false},
      {"a SOCKS 5 proxy that never answers", 443, proxy.Port(), false},
      {"a server that accepts nothing, cancelled as the open begins", server.Port(), 0, true},
      {"a SOCKS 5 proxy, cancelled as the open begins", 443, proxy.Port(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScSSLClient client;
    client.SetHostName("127.0.0.1");
    client.SetPort(c.port);
    client.SetTimeout(30);
    if (c.proxyPort != 0) {
      client.ProxyOptions().SetHostname("127.0.0.1");
      client.ProxyOptions().SetPort(c.proxyPort);
      client.ProxyOptions().SetSocksVersion(TCRSocksVersion::svSocks5);
    }
    CancellationToken token;
    std::optional<OpenStartHold> hold;
    if (c.atOpenStart) hold.emplace();
    std::thread canceller([&] {
      if (c.atOpenStart) {
        if (!hold->WaitUntilHeld()) return;
        token.Cancel();
        hold->Release();
        return;
      }
      std::this_thread::sleep_for(200ms);
      token.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    try {
      client.Connect(&token);
      ADD_FAILURE() << "connected";
    } catch (const OperationCanceledException& e) {
      EXPECT_EQ(e.Message(), "Operation canceled");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not the cancel: " << e.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    hold.reset();
    // Well below the time-out: the cancel ended the connect, nothing else.
    EXPECT_LT(took, 10s) << "the connect ran to its own end";
    EXPECT_FALSE(client.Connected());

    // A token cancelled before: no open at all.
    try {
      client.Connect(&token);
      ADD_FAILURE() << "connected";
    } catch (const OperationCanceledException& e) {
      EXPECT_EQ(e.Message(), "Operation canceled");
    }
  }
}

TEST(ClientPlainConnection, DataNotificationFollowsTheHandler) {
  GreetingPeer peer("hello");
  TSecureSocket socket(nullptr, false, TIPVersion::ivIPv4, peer.Port(), "127.0.0.1", "", nullptr);
  EXPECT_FALSE(socket.HasData());
  socket.Connect();
  // Not secure: "has data" means the transport is connected.
  EXPECT_TRUE(socket.HasData());

  std::mutex m;
  std::condition_variable cv;
  std::string received;
  socket.SetOnAsyncReceive([&] {
    uint8_t buffer[16];
    const int n = socket.Read(buffer, sizeof buffer);
    std::lock_guard g(m);
    if (n > 0) received.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    cv.notify_all();
  });
  EXPECT_TRUE(socket.Transport().AsyncReceive());
  {
    std::unique_lock g(m);
    EXPECT_TRUE(cv.wait_for(g, 5s, [&] { return received == "hello"; })) << received;
  }
  socket.SetOnAsyncReceive(nullptr);
  EXPECT_FALSE(socket.Transport().AsyncReceive());
  socket.Disconnect();
  EXPECT_FALSE(socket.HasData());
}

TEST(ClientPlainConnection, ClientHandlerReadsBeforeTheHandshake) {
  GreetingPeer peer("unasked");
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(peer.Port());
  client.SetEventsCallMode(TScEventCallMode::ecDirectly);
  std::mutex m;
  std::condition_variable cv;
  std::string received;
  client.OnAsyncReceive = [&](TScSSLClient& sender) {
    uint8_t buffer[16];
    const int n = sender.ReadBuffer(buffer, sizeof buffer);
    std::lock_guard g(m);
    if (n > 0) received.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    cv.notify_all();
  };
  client.Connect();
  std::unique_lock g(m);
  EXPECT_TRUE(cv.wait_for(g, 5s, [&] { return received == "unasked"; })) << received;
}

// TLS 1.3 post-handshake authentication against openssl s_server, which
// asks for the client's certificate again when it reads "c".
class ClientConnectionStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    InitializeGlobalRandom();
    std::string cert, key;
    ASSERT_TRUE(MakeTestCertificate(dir_, cert, key));
    port_ = StartPeerOnFreePort(
        server_,
        [&](int port) {
          // Line-buffered, so that its log shows each command's answer as
          // soon as it is written.
          std::vector<std::string> argv = {"stdbuf", "-oL"};
          for (std::string& arg : OpensslServerArgv(port, cert, key, {"-tls1_3", "-verify", "1"})) {
            argv.push_back(std::move(arg));
          }
          return argv;
        },
        dir_.File("server.log"));
    ASSERT_GT(port_, 0) << ReadTextFile(dir_.File("server.log"));
  }
  // The handshake of Client with the certificate "client" of Storage,
  // offering to answer requests after it.
  void ConnectSecure(TScSSLClient& client, TScStorage* storage) {
    client.SetHostName("127.0.0.1");
    client.SetPort(port_);
    client.SetTimeout(5);
    client.SetProtocols({P::spTls13});
    client.SecurityOptions().TrustServerCertificate = true;
    client.SetStorage(storage);
    client.SetCertName("client");
    client.ClientExtensions().Add(std::make_unique<TTLSPostHandshakeAuthExtension>());
    client.Connect();
    client.SetIsSecure(true);
  }
  // Once the request is out: the server's next line reaches the client.
  void ExpectTheConnectionGoesOn(TScSSLClient& client) {
    server_->Input("after the request\n");
    std::string received;
    uint8_t buffer[256];
    try {
      while (received.find("after the request") == std::string::npos) {
        const int n = client.ReadBuffer(buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
      }
    } catch (const Exception& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_NE(received.find("after the request"), std::string::npos)
        << received << "\n"
        << ReadTextFile(dir_.File("server.log"));
  }

  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<PeerProcess> server_;
};

// After the client's storage was freed, the request finds no storage (an
// empty certificate) instead of a dangling one, and the connection goes on.
TEST_F(ClientConnectionStorage, PostHandshakeRequestAfterTheStorageWasFreed) {
  auto storage = std::make_unique<TScMemoryStorage>();
  client_flow::FillStorage(*storage, client_flow::KeyKind::P256);
  TScSSLClient client;
  ConnectSecure(client, storage.get());
  storage.reset();
  EXPECT_EQ(client.Storage(), nullptr);

  // s_server reads one command per line it is given, and the rest of what
  // it read with it is lost: the data follows once the request is out.
  server_->Input("c\n");
  // Its log tells when the request is out; a loaded machine may take its
  // time to get there.
  for (int i = 0; i < 1200; ++i) {
    if (ReadTextFile(dir_.File("server.log")).find("SSL_do_handshake") != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  ExpectTheConnectionGoesOn(client);
}

// Where the receiving thread and the thread that frees a storage meet: the
// certificate names are read from the "medium" only when the gate opens,
// and the storage says when its destruction has begun. The gate outlives
// the storage.
struct StorageGate {
  std::mutex lock;
  std::condition_variable changed;
  bool armed = false;
  bool reading = false;
  bool destroying = false;
  bool open = false;

  void Set(bool StorageGate::*flag) {
    {
      std::lock_guard g(lock);
      this->*flag = true;
    }
    changed.notify_all();
  }
  bool WaitFor(bool StorageGate::*flag, std::chrono::milliseconds limit) {
    std::unique_lock g(lock);
    return changed.wait_for(g, limit, [&] { return this->*flag; });
  }
};

// Keeps the certificates it is given (their private keys with them) and
// hands them out again when the lists are rebuilt.
class GatedStorage final : public TScStorage {
 public:
  explicit GatedStorage(std::shared_ptr<StorageGate> gate) : gate_(std::move(gate)) {}
  ~GatedStorage() override {
    gate_->Set(&StorageGate::destroying);
    NotifyDestroying();
  }

 protected:
  void InternalLoad(TScStorageItem& item) override {
    throw EScError(sc_messages::kObjNameNotFound, {item.TypeName(), item.Name()},
                   TScErrorCode::seObjectNotFound);
  }
  void InternalSave(TScStorageItem& item) override {
    if (IsClass<TScCertificate>(&item))
      certificates_.push_back({item.Name(), item.shared_from_this()});
  }
  void InternalDelete(TScStorageItem&) override {}
  void InternalRename(TScStorageItem&, const std::string&, bool) override {}
  void InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) override {
    if (itemClass != StorageItemClassOf<TScCertificate>()) return;
    bool armed;
    {
      std::lock_guard g(gate_->lock);
      armed = gate_->armed;
    }
    if (armed) {
      gate_->Set(&StorageGate::reading);
      gate_->WaitFor(&StorageGate::open, 10000ms);
    }
    // The names kept: asking an item for its own would take its lock
    // under the storage's, against the order of the locks.
    for (const auto& entry : certificates_) list.push_back(entry);
  }
  void InternalClear() override { certificates_.clear(); }

 private:
  std::shared_ptr<StorageGate> gate_;
  TScStorageNameList certificates_;
};

// A request answered while another thread frees the client's storage: the
// storage's destruction waits until the answer has been chosen from it,
// and the connection goes on.
TEST_F(ClientConnectionStorage, StorageFreedWhileARequestIsAnswered) {
  auto gate = std::make_shared<StorageGate>();
  auto storage = std::make_unique<GatedStorage>(gate);
  client_flow::FillStorage(*storage, client_flow::KeyKind::P256);
  TScSSLClient client;
  ConnectSecure(client, storage.get());
  // The receiving thread runs from here on.
  EXPECT_FALSE(client.WaitForData(0));

  // The next use of the storage rebuilds its lists and meets the gate.
  storage->SetReadOnly(true);
  {
    std::lock_guard g(gate->lock);
    gate->armed = true;
  }
  server_->Input("c\n");
  ASSERT_TRUE(gate->WaitFor(&StorageGate::reading, 10000ms))
      << ReadTextFile(dir_.File("server.log"));
  std::thread destroyer([&storage] { storage.reset(); });
  EXPECT_TRUE(gate->WaitFor(&StorageGate::destroying, 10000ms));
  gate->Set(&StorageGate::open);
  destroyer.join();
  EXPECT_EQ(client.Storage(), nullptr);
  ExpectTheConnectionGoesOn(client);
}

}  // namespace
}  // namespace orvelle
