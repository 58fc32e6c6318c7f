// A server that requires a client certificate the client does not have
// refuses with an alert and closes the connection. When the client's next
// send meets the closed connection before its next read, the send fails
// ("Broken pipe", "Connection reset by peer"); the client still reports the
// server's alert, which it reads after the failed send. Each case makes the
// send fail for certain: the peer's reset has arrived before the client
// writes.

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/runtime/base64.h"
#include "security/tls/ssl_client.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/key.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage.h"
#include "support/raw_record_server.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

// The descriptor of this process's connected socket whose peer is
// 127.0.0.1:Port (the client's connection); -1 when there is none.
int ClientSocketTo(int port) {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(folder);
  return found;
}

// Waits until the socket shows Events (POLLRDHUP: the peer closed its
// side; 0: the peer reset the connection, which poll always reports).
bool SocketShows(int fd, short events, int timeoutMs = 10000) {
  pollfd p{fd, events, 0};
  if (poll(&p, 1, timeoutMs) != 1) return false;
  return events == 0 ? (p.revents & (POLLERR | POLLHUP)) != 0 : (p.revents & events) != 0;
}

// The PKI's client certificate NAME with its private key.
std::shared_ptr<TScCertificate> RefusedClientCertificate(const std::string& name) {
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(TestPki::Der(name));
  certificate->SetName(name);
  std::shared_ptr<TScKey> key = certificate->GetKey();
  const TScPEMBlock block = ExtractPEMBlock(ReadTextFile(TestPki::Key(name)), "PRIVATE KEY");
  key->LoadFromBytes(TBase64::Decode(block.Body), TScKeyImportFormat::kfPKCS8,
                     TScAsymmetricAlgorithm::aaRSA, false);
  key->SaveToStorage();
  return certificate;
}

void ExpectServerAlert(const std::string& text, const char* alert) {
  EXPECT_EQ(text.rfind(std::string("The other side has sent a failure alert: ") + alert, 0), 0u)
      << text;
}

class ServerRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    InitializeGlobalRandom();
  }
};

// TLS 1.2: the server's flight asks for a certificate; the server refuses
// before it reads the client's answer and resets the connection, so the
// client's flight fails to go out. The flight leaves only once the
// validation event has returned, and the event waits for the reset.
TEST_F(ServerRefusal, FlightMeetsAConnectionTheServerReset) {
  std::mutex m;
  std::condition_variable cv;
  bool refuse = false;
  std::atomic<bool> sawRsaSuite{false};
  RawRecordServer server([&](int fd) {
    const ParsedClientHello hello = ParseClientHello(ReadHandshakeMessage(fd));
    for (uint16_t suite : hello.Suites) sawRsaSuite = sawRsaSuite || suite == 0x009C;
    const TBytes der = TestPki::Der("rsa2048");
    const TBytes hello12 =
        Concat({Hex("0303"), TBytes(32, 0x42), Hex("00 009C 00 0005 ff01000100")});
    const TBytes certificates =
        Concat({TBytes{0, uint8_t((der.size() + 3) >> 8), uint8_t(der.size() + 3), 0,
                       uint8_t(der.size() >> 8), uint8_t(der.size())},
                der});
    SendAll(fd, PlainRecord(
                    22, Concat({HandshakeMessage(2, hello12), HandshakeMessage(11, certificates),
                                HandshakeMessage(13, Hex("01 01 0004 0401 0804 0000")),
                                HandshakeMessage(14, {})})));
    {
      std::unique_lock g(m);
      cv.wait_for(g, std::chrono::seconds(10), [&] { return refuse; });
    }
    SendAll(fd, PlainRecord(21, {2, 40}));
    // Closed with a reset when the script returns.
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  });
  ASSERT_TRUE(server.Ok());

  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(server.Port());
  client.SetTimeout(10);
  client.SetProtocols({P::spTls12});
  bool reset = false;
  int fd = -1;
  client.OnServerCertificateValidation = [&](TScSSLClient&, TScCertificate*,
                                             const std::vector<TScCertificate*>&,
                                             TScCertificateStatusSet& errors) {
    errors = {};
    {
      std::lock_guard g(m);
      refuse = true;
    }
    cv.notify_all();
    reset = fd >= 0 && SocketShows(fd, 0);
  };
  client.Connect();
  // Found while connected: a reset socket has no peer.
  fd = ClientSocketTo(server.Port());
  try {
    client.SetIsSecure(true);
    ADD_FAILURE() << "the handshake went through";
  } catch (const Exception& e) {
    ExpectServerAlert(e.what(), "[40]");
  }
  EXPECT_TRUE(sawRsaSuite);
  EXPECT_TRUE(reset) << "the server's reset did not come before the client's flight";
}

// TLS 1.3: the client's handshake is complete once its Finished is sent,
// and the server's refusal comes after it. A write that meets the
// connection the server has reset fails.
TEST_F(ServerRefusal, WriteAfterTheHandshakeMeetsAConnectionTheServerReset) {
  if (!PkiGnutlsServer::Available()) GTEST_SKIP() << "gnutls-serv is not installed";
  PkiGnutlsServer server("good",
                         {"--http", "--require-client-cert", "--x509cafile", TestPki::Pem("root"),
                          "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.3"});
  ASSERT_TRUE(server.Ok()) << server.Log();
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(server.Port());
  client.SetTimeout(10);
  client.SetProtocols({P::spTls13});
  client.SecurityOptions().TrustServerCertificate = true;
  client.Connect();
  // Found while connected: a reset socket has no peer.
  const int fd = ClientSocketTo(server.Port());
  ASSERT_GE(fd, 0);
  client.SetIsSecure(true);
  ASSERT_TRUE(SocketShows(fd, POLLRDHUP)) << "the server did not close";
  const std::string line = "GET / HTTP/1.0\r\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  const int size = static_cast<int>(line.size());
  // A server that closed with nothing left to read resets the connection
  // only when more comes: a first write is taken by the system.
  if (!SocketShows(fd, 0, 0)) {
    EXPECT_EQ(client.WriteBuffer(bytes, size), size);
    ASSERT_TRUE(SocketShows(fd, 0)) << "the server did not reset the connection";
  }
  try {
    client.WriteBuffer(bytes, size);
    ADD_FAILURE() << "the write went through";
  } catch (const Exception& e) {
    ExpectServerAlert(e.what(), "[116]");
  }
}

// gnutls-serv and s_server that require a certificate, asked for a page
// again and again: however the client's request and the server's refusal
// cross, the client reports the alert, never the failed send.
TEST_F(ServerRefusal, RequiredCertificateRefusalEveryTime) {
  struct Case {
    const char* name;
    bool gnutls;              // else s_server
    const char* schemes;      // gnutls: the priority string; s_server: -client_sigalgs
    const char* certificate;  // the client's, '' for none
  };
  const Case cases[] = {
      {"gnutls-serv, no certificate", true, "NORMAL:-VERS-ALL:+VERS-TLS1.3", ""},
      // The server's schemes rule the client's key out: its certificate
      // stays back.
      {"gnutls-serv, an RSA certificate, ECDSA asked for", true,
       "NORMAL:-VERS-ALL:+VERS-TLS1.3:-SIGN-ALL:+SIGN-ECDSA-SECP256R1-SHA256", "client_rsa"},
      {"s_server, no certificate", false, "", ""},
      {"s_server, an RSA certificate, ECDSA asked for", false, "ECDSA+SHA256", "client_rsa"},
  };
  constexpr int kRuns = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.gnutls && !PkiGnutlsServer::Available()) continue;
    std::unique_ptr<PkiGnutlsServer> gnutls;
    std::unique_ptr<PkiServer> openssl;
    int port = 0;
    if (c.gnutls) {
      gnutls = std::make_unique<PkiGnutlsServer>(
          "good", std::vector<std::string>{"--http", "--require-client-cert", "--x509cafile",
                                           TestPki::Pem("root"), "--priority", c.schemes});
      ASSERT_TRUE(gnutls->Ok()) << gnutls->Log();
      port = gnutls->Port();
    } else {
      std::vector<std::string> args = {"-Verify", "1",      "-CAfile", TestPki::Pem("root"),
                                       "-www",    "-tls1_3"};
      if (*c.schemes != '\0') args.insert(args.end(), {"-client_sigalgs", c.schemes});
      openssl = std::make_unique<PkiServer>("good", "inter.pem", args);
      ASSERT_TRUE(openssl->Ok()) << openssl->Log();
      port = openssl->Port();
    }
    TScMemoryStorage storage;
    if (*c.certificate != '\0') {
      storage.GetCertificates()->Add(RefusedClientCertificate(c.certificate));
    }
    int alerts = 0;
    std::string other;
    for (int run = 0; run < kRuns; ++run) {
      TScSSLClient client;
      client.SetHostName("127.0.0.1");
      client.SetPort(port);
      client.SetTimeout(10);
      client.SetProtocols({P::spTls13});
      client.SecurityOptions().TrustServerCertificate = true;
      if (*c.certificate != '\0') {
        client.SetStorage(&storage);
        client.SetCertName(c.certificate);
      }
      try {
        client.Connect();
        client.SetIsSecure(true);
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        client.WriteBuffer(reinterpret_cast<const uint8_t*>(request.data()),
                           static_cast<int>(request.size()));
        uint8_t buffer[4096];
        while (client.ReadBuffer(buffer, sizeof buffer) > 0) {
        }
        other = "no failure";
      } catch (const Exception& e) {
        const std::string text = e.what();
        if (text.rfind("The other side has sent a failure alert: [116]", 0) == 0) {
          ++alerts;
        } else {
          other = text;
        }
      }
    }
    EXPECT_EQ(alerts, kRuns) << "another outcome: " << other << "\n"
                             << (gnutls ? gnutls->Log() : openssl->Log());
  }
}

}  // namespace
}  // namespace orvelle
