// The client component as the certificate checker runs it, against real
// servers on loopback, and its failure paths.

#include "security/tls/ssl_client.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

const TScSSLProtocols kAll{P::spTls1, P::spTls11, P::spTls12, P::spTls13};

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
  client.OnServerCertificateValidation = [](TScSSLClient&, const TScCertificate*,
                                            const TScCertificateList&,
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
    const int port = FreeLoopbackPort();
    std::vector<std::string> argv = {
        "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
        "-cert",   cert_,      "-key",    key_};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartPeer(argv, port);
  }
  int StartPeer(const std::vector<std::string>& argv, int port) {
    peer_.reset();
    peer_ = std::make_unique<PeerProcess>(argv, dir_.File("server.log"));
    return peer_->WaitForPort(port) ? port : -1;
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

}  // namespace
}  // namespace orvelle
