// The secure connection at its edges: a time-out of 0, writes and shutdowns
// while a handshake runs, and a peer that sends more after its
// close_notify, read as it comes or once the connection has closed.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "security/tls/client_handshake_layer.h"
#include "security/tls/secure_connection.h"
#include "security/tls/ssl_client.h"
#include "support/client_text.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using namespace std::chrono_literals;

TEST(SecureConnectionEdges, TimeoutZeroMeansNoLimitOnceATimeoutWasSet) {
  SilentListener listener;
  TSecureSocket socket(nullptr, true, TIPVersion::ivIPv4, listener.Port(), "127.0.0.1", "",
                       nullptr);
  // 0 is the value a connection starts with: nothing changes.
  socket.SetTimeout(0);
  EXPECT_EQ(socket.Timeout(), 0);
  EXPECT_EQ(socket.Options().Timeout, 0);
  socket.SetTimeout(30);
  EXPECT_EQ(socket.Timeout(), 30);
  EXPECT_EQ(socket.Options().Timeout, 30000);
  EXPECT_EQ(socket.Transport().GetReceiveTimeout(), 30);
  socket.SetTimeout(0);
  EXPECT_EQ(socket.Timeout(), 2147483647);
  EXPECT_EQ(socket.Options().Timeout, 2147483647);
  EXPECT_EQ(socket.Transport().GetReceiveTimeout(), 2147483647);
  EXPECT_EQ(socket.Transport().GetSendTimeout(), 2147483647);
  EXPECT_EQ(socket.Transport().GetConnectionTimeout(), 2147483647);
  // The socket takes the largest time-out: the connection opens.
  socket.Connect();
  EXPECT_TRUE(socket.GetConnected());
  socket.Disconnect();
}

// A controller whose handshake has not finished, with a record of what it
// sends.
struct HandshakingController {
  explicit HandshakingController(int32_t timeoutMs) {
    InitializeGlobalRandom();
    options.Protocols = {TScSSLProtocol::spTls12};
    options.CipherSuites = TScSSLCipherSuites::DefaultCipherSuites(false);
    options.ClientExtensions = &clientExtensions;
    options.ServerExtensions = &serverExtensions;
    options.Timeout = timeoutMs;
    controller = std::make_unique<TSecureController>(options, TClientHandshakeLayer::Factory());
    controller->OnSend = [this](const uint8_t*, int count) { sent += count; };
    controller->OnReceive = [](uint8_t*, int) { return 0; };
  }

  TScSecurityOptions options;
  TTLSHelloExtensions clientExtensions;
  TTLSHelloExtensions serverExtensions;
  std::unique_ptr<TSecureController> controller;
  std::atomic<int> sent{0};
};

TEST(SecureConnectionEdges, WritesWaitForTheHandshakeAtMostTheTimeout) {
  const uint8_t data[4] = {1, 2, 3, 4};
  {
    SCOPED_TRACE("time-out 0: no waiting at all");
    HandshakingController c(0);
    ASSERT_TRUE(c.controller->RecordLayer().HandshakeInProgress());
    ExpectScError(
        TScErrorCode::seTimeoutSession, [&] { c.controller->Write(data, 4); },
        "Timeout expired, session has not responded");
    EXPECT_EQ(c.sent, 0);
  }
  {
    SCOPED_TRACE("a short time-out runs out");
    HandshakingController c(50);
    ExpectScError(TScErrorCode::seTimeoutSession, [&] { c.controller->Write(data, 4); });
    EXPECT_EQ(c.sent, 0);
  }
  {
    SCOPED_TRACE("closed during the wait: the writer is released");
    HandshakingController c(60000);
    std::thread closer([&] {
      std::this_thread::sleep_for(100ms);
      c.controller->Close();
    });
    const auto start = std::chrono::steady_clock::now();
    ExpectScError(TScErrorCode::seTimeoutSession, [&] { c.controller->Write(data, 4); });
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(c.sent, 0);
  }
}

TEST(SecureConnectionEdges, ShutdownDuringAHandshakeIsRefused) {
  HandshakingController c(1000);
  ExpectScError(
      TScErrorCode::seInvalidOperation, [&] { c.controller->Shutdown(); }, "Invalid operation");
  EXPECT_EQ(c.sent, 0);  // no close_notify in the middle of a handshake
  EXPECT_FALSE(c.controller->Closed());
}

// Relays one client connection to a server and back. Every alert record the
// server sends reaches the client together with Extra in one write.
class AlertRelay {
 public:
  AlertRelay(int serverPort, TBytes extra)
      : serverPort_(serverPort), extra_(std::move(extra)), listener_(ListenLoopback(port_, 1)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~AlertRelay() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  void Run() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const int server = ConnectLoopback(serverPort_);
    TBytes fromServer;
    uint8_t buffer[16384];
    // Only ends a relay whose test failed to end it.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!stop_ && server >= 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(fds, 2, 100) <= 0) continue;
      if (fds[0].revents != 0) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        SendAll(server, {buffer, static_cast<size_t>(n)});
      }
      if (fds[1].revents != 0) {
        const ssize_t n = recv(server, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        fromServer.insert(fromServer.end(), buffer, buffer + n);
        ForwardRecords(fromServer, client);
      }
    }
    if (server >= 0) close(server);
    close(client);
  }
  // Sends every complete record; an alert goes out with the extra bytes.
  void ForwardRecords(TBytes& pending, int client) {
    size_t at = 0;
    while (pending.size() - at >= 5) {
      const size_t length = 5 + (size_t{pending[at + 3]} << 8 | pending[at + 4]);
      if (pending.size() - at < length) break;
      TBytes record(pending.begin() + static_cast<ptrdiff_t>(at),
                    pending.begin() + static_cast<ptrdiff_t>(at + length));
      if (record[0] == 21) record.insert(record.end(), extra_.begin(), extra_.end());
      SendAll(client, record);
      at += length;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(at));
  }

  int serverPort_;
  TBytes extra_;
  int port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct AfterShutdownCase {
  const char* name;
  bool moreAfterCloseNotify;
  bool keepSocketOpen;  // DisableCloseSocketOnShutdownAlert
  bool connected;       // afterwards
  const char* error;    // GetLastError afterwards, or null
};

const AfterShutdownCase kAfterShutdownCases[] = {
    {"close_notify alone, socket kept", false, true, true, nullptr},
    {"more after close_notify, socket kept", true, true, false,
     "Invalid SSL server behaviour - data was sent after the shutdown alert"},
    {"more after close_notify, socket closed", true, false, false, nullptr},
};

// When the reader takes the page: as it comes, or once the receiving thread
// has taken in all of it and closed the connection.
enum class PageReader { kAsItComes, kAfterTheClose };

// What a reader of the page sees: its text, and the error a read raised.
// An error that closed the connection is raised once, by the first read
// that looks at the connection after the close; the reads after it hand
// out what arrived before the close. Which read comes first is the
// scheduler's choice, so a reader takes what a read raises and reads on.
struct PageRead {
  std::string page;
  std::string raised;
};

PageRead ReadWwwPage(TScSSLClient& client) {
  PageRead read;
  uint8_t buffer[4096];
  // The end of s_server -www's page; a connection that stays open sends
  // nothing after it.
  while (read.page.find("</HTML>\r\n\r\n") == std::string::npos) {
    try {
      if (!client.WaitForData(60000)) break;
      const int n = client.ReadBuffer(buffer, sizeof buffer);
      if (n <= 0) break;
      read.page.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    } catch (const Exception& e) {
      if (!read.raised.empty()) {
        ADD_FAILURE() << "raised twice: " << read.raised << "; " << e.what();
        break;
      }
      read.raised = e.what();
    }
  }
  return read;
}

TEST(SecureConnectionEdges, DataAfterTheServersCloseNotify) {
  if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  TempDir dir;
  std::string cert, key;
  ASSERT_TRUE(MakeTestCertificate(dir, cert, key));
  for (const AfterShutdownCase& c : kAfterShutdownCases) {
    for (const PageReader reader : {PageReader::kAsItComes, PageReader::kAfterTheClose}) {
      // A connection that stays open has no close to wait for.
      if (reader == PageReader::kAfterTheClose && c.connected) continue;
      SCOPED_TRACE(std::string(c.name) +
                   (reader == PageReader::kAsItComes ? ", read as it comes" : ", read after"));
      // -www answers a request with a page and its close_notify.
      std::unique_ptr<PeerProcess> server;
      const int serverPort = StartPeerOnFreePort(
          server,
          [&](int port) {
            return OpensslServerArgv(port, cert, key, {"-tls1_2", "-www"});
          },
          dir.File("server.log"));
      ASSERT_GT(serverPort, 0) << ReadTextFile(dir.File("server.log"));
      // The start of another record, never completed.
      AlertRelay relay(serverPort, c.moreAfterCloseNotify ? TBytes{23, 3, 3, 0, 32} : TBytes{});

      TScSSLClient client;
      client.SetHostName("127.0.0.1");
      client.SetPort(relay.Port());
      client.SetTimeout(60);
      client.SetProtocols({TScSSLProtocol::spTls12});
      client.SecurityOptions().TrustServerCertificate = true;
      client.SetDisableCloseSocketOnShutdownAlert(c.keepSocketOpen);
      client.Connect();
      client.SetIsSecure(true);
      WriteText(client, "GET / HTTP/1.0\r\n\r\n");
      if (reader == PageReader::kAfterTheClose) {
        // The first wait starts the receiving thread, which takes in the
        // page and closes.
        client.WaitForData(0);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (client.Connected() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(client.Connected());
      }
      const PageRead read = ReadWwwPage(client);
      // Every byte of the page, whenever the close came.
      EXPECT_NE(read.page.find("</HTML>\r\n\r\n"), std::string::npos) << read.page;
      if (!c.connected) {
        // Nothing more: the wait of a closed connection ends at once.
        EXPECT_FALSE(client.WaitForData(60000));
      }
      EXPECT_EQ(client.Connected(), c.connected);
      // The error that closed the connection reaches the caller once: raised
      // by a read, or kept for GetLastError when no read came after it.
      const std::unique_ptr<Exception> kept = client.GetLastError();
      const std::string told = read.raised + (kept ? kept->what() : "");
      EXPECT_EQ(told, c.error == nullptr ? "" : c.error)
          << "raised: " << read.raised << "; kept: " << (kept ? kept->what() : "(none)");
    }
  }
}

}  // namespace
}  // namespace orvelle
