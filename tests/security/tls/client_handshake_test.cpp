// The client handshake against real servers on loopback.

#include <gtest/gtest.h>

#include "security/tls/client_handshake_layer.h"
#include "support/handshake_pump.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;
using A = TScSSLCipherAlgorithm;

class OpensslPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(MakeTestCertificate(dir_, cert_, key_));
  }
  // Starts s_server with the extra arguments; its stdin stays open.
  int Start(std::vector<std::string> args) {
    const int port = FreeLoopbackPort();
    std::vector<std::string> argv = {
        "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
        "-cert",   cert_,      "-key",    key_};
    argv.insert(argv.end(), args.begin(), args.end());
    peer_ = std::make_unique<PeerProcess>(argv, dir_.File("server.log"));
    if (!peer_->WaitForPort(port)) return -1;
    return port;
  }
  std::string Log() { return ReadTextFile(dir_.File("server.log")); }

  TempDir dir_;
  std::string cert_, key_;
  std::unique_ptr<PeerProcess> peer_;
};

TEST_F(OpensslPeer, Smoke) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    TScSSLProtocols offer;
    P protocol;
  };
  const Case cases[] = {
      {"TLS 1.3", {"-tls1_3"}, {P::spTls1, P::spTls11, P::spTls12, P::spTls13}, P::spTls13},
      {"TLS 1.2", {"-tls1_2"}, {P::spTls1, P::spTls11, P::spTls12, P::spTls13}, P::spTls12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = Start(c.args);
    ASSERT_GT(port, 0) << Log();
    ClientPump pump(c.offer);
    try {
      pump.Handshake(port);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n" << Log();
      continue;
    }
    EXPECT_EQ(pump.Hs().SessionInfo.Protocol, c.protocol);
    EXPECT_FALSE(pump.Layer().HandshakeInProgress());
  }
}

}  // namespace
}  // namespace orvelle
