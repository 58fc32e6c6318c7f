// The client component as the certificate checker runs it, against real
// servers on loopback, and its failure paths.

#include "security/tls/ssl_client.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/peer_process.h"
#include "support/tls_test_util.h"
#include "tests/support/thread_count.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

struct CheckResult {
  bool ok = false;
  std::string errorClass;
  std::string error;
  P protocol = P::spSsl3;
  std::string suite;
  size_t chain = 0;
};

// The checker's sequence.
CheckResult Check(int port, TScSSLProtocols protocols = kAll, int timeout = 5) {
  CheckResult r;
  TScSSLClient client;
  client.SetHostName(" 127.0.0.1 ");
  client.SetPort(port);
  client.SetTimeout(timeout);
  client.SetProtocols(protocols);
  client.SecurityOptions().IgnoreServerCertificateValidity = true;
  client.SecurityOptions().IgnoreServerCertificateConstraints = true;
  client.SecurityOptions().IgnoreServerCertificateInsecurity = true;
  client.SecurityOptions().TrustSelfSignedCertificate = true;
  client.SecurityOptions().DisableCRLValidation = true;
  client.SecurityOptions().ServerName = "localhost";
  client.OnServerCertificateValidation = [](TScSSLClient&, TScCertificate*,
                                            const std::vector<TScCertificate*>&,
                                            TScCertificateStatusSet& errors) { errors = {}; };
  try {
    client.Connect();
    client.SetIsSecure(true);
    const TScSSLSessionInfo* session = client.GetSessionInfo();
    if (session == nullptr) throw Exception("no session");
    r.protocol = session->Protocol;
    r.suite = TCipherSuites::CipherAlgorithmToName(session->CipherAlgorithm);
    r.chain = client.ServerCertificateData().size();
    client.Disconnect();
    // The session stays readable after Disconnect.
    if (client.GetSessionInfo() == nullptr) throw Exception("session lost at disconnect");
    r.ok = true;
  } catch (const Exception& e) {
    r.errorClass = e.ClassName();
    r.error = e.what();
  }
  return r;
}

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(MakeTestCertificate(dir_, cert_, key_));
  }
  int StartOpenssl(std::vector<std::string> args) {
    return StartPeerOnFreePort(
        peer_, [&](int port) { return OpensslServerArgv(port, cert_, key_, args); },
        dir_.File("server.log"));
  }
  std::string Log() { return ReadTextFile(dir_.File("server.log")); }

  TempDir dir_;
  std::string cert_, key_;
  std::unique_ptr<PeerProcess> peer_;
};

TEST_F(PeerTest, CheckerSequenceAtEveryVersion) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    P protocol;
  };
  const Case cases[] = {
      {"TLS 1.0", {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, P::spTls1},
      {"TLS 1.1", {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, P::spTls11},
      {"TLS 1.2", {"-tls1_2"}, P::spTls12},
      {"TLS 1.3", {"-tls1_3"}, P::spTls13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = StartOpenssl(c.args);
    ASSERT_GT(port, 0) << Log();
    const CheckResult r = Check(port);
    EXPECT_TRUE(r.ok) << r.errorClass << ": " << r.error << "\n" << Log();
    EXPECT_EQ(r.protocol, c.protocol);
    EXPECT_EQ(r.chain, 1u);
    EXPECT_FALSE(r.suite.empty());
  }
}

TEST_F(PeerTest, RefusedPortAndSilentPeer) {
  // Nothing listens: the transport's connect failure.
  const int closedPort = FreeLoopbackPort();
  CheckResult r = Check(closedPort);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errorClass, "SocketException");
  EXPECT_NE(r.error.find("Cannot connect to server on host '127.0.0.1'"), std::string::npos)
      << r.error;

  // A listener that accepts and never answers: the read time-out.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const auto start = std::chrono::steady_clock::now();
  r = Check(ntohs(a.sin_port), kAll, 1);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errorClass, "SocketException") << r.error;
  EXPECT_NE(r.error.find("Error on data reading from the connection"), std::string::npos)
      << r.error;
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// An in-process server for one connection: Serve runs on its own thread
// with the accepted socket.
class OneShotServer {
 public:
  explicit OneShotServer(std::function<void(int fd)> serve) {
    listener_ = ListenLoopback(port_);
    thread_ = std::thread([this, serve] {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      serve(fd);
      close(fd);
    });
  }
  ~OneShotServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(ClientFailures, AlertsResetAndPlainHttp) {
  struct AlertCase {
    uint8_t code;
  };
  for (uint8_t code : {40, 70, 112}) {
    SCOPED_TRACE(int(code));
    OneShotServer server([code](int fd) {
      ReadRecord(fd);
      const TBytes alert = {21, 3, 3, 0, 2, 2, code};
      SendAll(fd, alert);
      ReadBytes(fd, 1, 2000);
    });
    const CheckResult r = Check(server.Port());
    EXPECT_EQ(r.errorClass, "EScError");
    EXPECT_EQ(r.error, "The other side has sent a failure alert: [" + std::to_string(code) + "]");
  }
  {
    SCOPED_TRACE("reset after the ClientHello");
    OneShotServer server([](int fd) {
      ReadRecord(fd);
      linger l{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    });
    const CheckResult r = Check(server.Port());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorClass, "SocketException") << r.error;
    EXPECT_NE(r.error.find("Connection reset by peer"), std::string::npos) << r.error;
  }
  {
    SCOPED_TRACE("closed after the ClientHello");
    OneShotServer server([](int fd) { ReadRecord(fd); });
    const CheckResult r = Check(server.Port());
    EXPECT_EQ(r.errorClass, "EScError");
    EXPECT_EQ(r.error, "Connection is closed");
  }
  {
    SCOPED_TRACE("a plain HTTP server");
    OneShotServer server([](int fd) {
      ReadRecord(fd);
      const std::string answer =
          "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SendAll(fd, TBytes(answer.begin(), answer.end()));
      ReadBytes(fd, 1, 2000);
    });
    const CheckResult r = Check(server.Port());
    EXPECT_EQ(r.errorClass, "EScAlertError") << r.error;
    EXPECT_EQ(r.error, "Protocol error: message length is invalid") << r.error;
  }
}

// A server that answers one byte at a time, slower than any deadline but
// far faster than the read time-out: the handshake's deadline (ten seconds
// from the start of the handshake for a time-out of five) ends it, not the
// read time-out, which no gap between the bytes comes near even on a
// machine with more work than cores. Without the deadline the handshake
// would last as long as the server drips (a minute).
TEST(ClientFailures, DripFeedingPeerMeetsTheDeadline) {
  std::atomic<bool> stop{false};
  OneShotServer server([&stop](int fd) {
    ReadRecord(fd);
    const TBytes header = {22, 3, 3, 0x40, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (size_t i = 0; !stop && std::chrono::steady_clock::now() < end; ++i) {
      SendAll(fd, TBytes{header[std::min(i, header.size() - 1)]});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const CheckResult r = Check(server.Port(), kAll, 5);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  stop = true;
  EXPECT_EQ(r.errorClass, "SocketException");
  EXPECT_NE(r.error.find("Error on data reading from the connection"), std::string::npos)
      << r.error;
  // A read time-out would have ended it before the deadline could.
  EXPECT_GE(elapsed, std::chrono::milliseconds(9900));
  EXPECT_LT(elapsed, std::chrono::seconds(50));
}

// UserAgent reaches the proxy's CONNECT request unchanged.
TEST(ClientFailures, UserAgentGoesToTheProxy) {
  std::string request;
  OneShotServer proxy([&request](int fd) {
    while (request.find("\r\n\r\n") == std::string::npos) {
      const TBytes b = ReadBytes(fd, 1, 2000);
      if (b.empty()) return;
      request += static_cast<char>(b[0]);
    }
    const std::string reply = "HTTP/1.1 200 Connection established\r\n\r\n";
    SendAll(fd, {reinterpret_cast<const uint8_t*>(reply.data()), reply.size()});
    ReadBytes(fd, 1, 2000);
  });
  TScSSLClient client;
  client.SetHostName("target.test");
  client.SetPort(8443);
  client.SetTimeout(5);
  client.ProxyOptions().SetHostname("127.0.0.1");
  client.ProxyOptions().SetPort(proxy.Port());
  client.SetUserAgent("Orvelle-Test/2.0 (client)");
  EXPECT_EQ(client.UserAgent(), "Orvelle-Test/2.0 (client)");
  client.Connect();
  EXPECT_TRUE(client.Connected());
  client.Disconnect();
  EXPECT_EQ(request,
            "CONNECT target.test:8443 HTTP/1.0\r\nUser-Agent: Orvelle-Test/2.0 (client)\r\n\r\n");
}

TEST_F(PeerTest, EchoOf40000Bytes) {
  const int port = StartOpenssl({"-tls1_3", "-rev"});
  ASSERT_GT(port, 0);
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(port);
  client.SetTimeout(5);
  client.SetProtocols(kAll);
  // The peer's throw-away certificate is not what this test is about.
  client.SecurityOptions().TrustServerCertificate = true;
  client.Connect();
  client.SetIsSecure(true);
  std::string line(39999, 'x');
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
  const std::string sent = line + "\n";
  EXPECT_EQ(client.WriteBuffer(reinterpret_cast<const uint8_t*>(sent.data()),
                               static_cast<int>(sent.size())),
            static_cast<int>(sent.size()));
  // s_server reverses what each of its reads brings: the same bytes come
  // back, reordered within pieces, line ends included.
  std::string got;
  uint8_t buffer[8192];
  auto letters = [&got] {
    return std::count_if(got.begin(), got.end(), [](char c) { return c != '\n' && c != '\r'; });
  };
  while (letters() < static_cast<long>(line.size())) {
    const int n = client.ReadBuffer(buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  std::string a;
  for (char c : got) {
    if (c != '\n' && c != '\r') a += c;
  }
  std::string b = line;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
  client.Disconnect();
}

int CountEntries(const char* path) {
  int n = 0;
  if (DIR* d = opendir(path)) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(PeerTest, TwoHundredChecksLeaveNoThreadOrDescriptor) {
  const int port = StartOpenssl({"-tls1_3"});
  ASSERT_GT(port, 0);
  ASSERT_TRUE(Check(port).ok);  // first use sets up what lives for the process
  const int threads = orvelle_test::CountThreads();
  const int fds = CountEntries("/proc/self/fd");
  for (int i = 0; i < 200; ++i) {
    const CheckResult r = Check(port);
    ASSERT_TRUE(r.ok) << i << ": " << r.error;
  }
  // Receive threads end when their connection closes: the last one may
  // still be ending (up to a minute on a busy machine, a bound for one
  // that never does).
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (orvelle_test::CountThreads() != threads && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(orvelle_test::CountThreads(), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
}

TEST_F(PeerTest, ReceiveThreadStartsWithTheFirstReadOrAtOnceForACallback) {
  const int port = StartOpenssl({"-tls1_3", "-rev"});
  ASSERT_GT(port, 0);
  const int threads = orvelle_test::CountThreads();
  {
    TScSSLClient client;
    client.SetHostName("127.0.0.1");
    client.SetPort(port);
    client.SetTimeout(5);
    client.SetProtocols(kAll);
    client.SecurityOptions().TrustServerCertificate = true;
    client.Connect();
    client.SetIsSecure(true);
    // A handshake alone starts no receive thread.
    EXPECT_EQ(orvelle_test::CountThreads(), threads);
    const std::string line = "abc\n";
    client.WriteBuffer(reinterpret_cast<const uint8_t*>(line.data()),
                       static_cast<int>(line.size()));
    uint8_t buffer[16];
    EXPECT_GT(client.ReadBuffer(buffer, sizeof buffer), 0);
    EXPECT_EQ(orvelle_test::CountThreads(), threads + 1);
    client.Disconnect();
  }

  // With a data callback the receive runs from the handshake on: the data
  // the server sends unasked is announced without any read.
  const int plain = StartOpenssl({"-tls1_2"});
  ASSERT_GT(plain, 0);
  std::mutex m;
  std::condition_variable cv;
  bool announced = false;
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(plain);
  client.SetTimeout(5);
  client.SecurityOptions().TrustServerCertificate = true;
  client.OnAsyncReceive = [&](TScSSLClient&) {
    std::lock_guard g(m);
    announced = true;
    cv.notify_all();
  };
  client.Connect();
  client.SetIsSecure(true);
  peer_->Input("unasked\n");
  std::unique_lock g(m);
  EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(5), [&] { return announced; }));
}

}  // namespace
}  // namespace orvelle
