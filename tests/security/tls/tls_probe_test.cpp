// The tls_probe tool against `openssl s_server` on loopback: the client
// certificate chosen by the authorities the server lists (and none when it
// lists none), and a CA certificate named from the storage completing the
// server's chain.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;

// Runs tls_probe against Port with Args; its output.
std::string Probe(int port, const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> argv = {ORVELLE_TLS_PROBE, "127.0.0.1", std::to_string(port)};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = dir.File("probe.log");
  RunProgram(argv, log, 60000);
  return ReadTextFile(log);
}

std::vector<std::string> ClientCertificates(std::initializer_list<const char*> names) {
  std::vector<std::string> args;
  for (const char* name : names) {
    for (const std::string& arg : {std::string("--client-cert"), TestPki::Pem(name),
                                   std::string("--client-key"), TestPki::Key(name)}) {
      args.push_back(arg);
    }
  }
  return args;
}

class TlsProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  }
  TempDir dir_;
};

// Without a certificate name the client answers with the first of its
// certificates that an authority of the server's list issued: the rogue
// root's client certificate comes first in the storage and is passed over.
// A server that lists no authorities gets no certificate.
TEST_F(TlsProbe, ChoosesTheClientCertificateByIssuer) {
  struct Case {
    const char* name;
    const char* version;
    std::vector<std::string> serverArgs;
    const char* sent;  // nullptr: none
  };
  const Case cases[] = {
      {"TLS 1.2, the server names the test root", "1.2", {"-tls1_2"}, "client_p256"},
      {"TLS 1.3, the server names the test root", "1.3", {"-tls1_3"}, "client_p256"},
      {"TLS 1.2, no authorities", "1.2", {"-tls1_2", "-no_ca_names"}, nullptr},
      {"TLS 1.3, no authorities", "1.3", {"-tls1_3", "-no_ca_names"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> serverArgs = {"-verify", "1", "-CAfile", TestPki::Pem("root"), "-www"};
    serverArgs.insert(serverArgs.end(), c.serverArgs.begin(), c.serverArgs.end());
    PkiServer server("good", "inter.pem", serverArgs);
    ASSERT_TRUE(server.Ok()) << server.Log();
    std::vector<std::string> args = ClientCertificates({"client_rogue", "client_p256"});
    for (const char* arg :
         {"--by-issuer", "--protocols", c.version, "--request", "GET / HTTP/1.0\\r\\n\\r\\n"}) {
      args.push_back(arg);
    }
    const std::string out = Probe(server.Port(), args, dir_);
    EXPECT_NE(out.find("\"error\":null"), std::string::npos) << out << server.Log();
    EXPECT_NE(out.find("HTTP/1.0 200 ok"), std::string::npos) << out;
    EXPECT_EQ(out.find(TestPki::FirstPemLine("client_rogue")), std::string::npos) << out;
    if (c.sent != nullptr) {
      EXPECT_NE(out.find(TestPki::FirstPemLine(c.sent)), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("BEGIN CERTIFICATE"), std::string::npos) << out;
    }
  }
}

// --ca-cert names a CA certificate of the storage (CACertName): the chain
// check ends the server's chain with it, where the trust store alone does
// not reach the root.
TEST_F(TlsProbe, CACertificateCompletesTheChain) {
  PkiServer server("good", "inter.pem", {"-www"});
  ASSERT_TRUE(server.Ok()) << server.Log();
  // A trust store without the test root.
  const std::vector<std::string> trust = {"--trust", TestPki::Pem("rogue_root")};
  const std::string without = Probe(server.Port(), trust, dir_);
  EXPECT_NE(without.find("\"error\":null"), std::string::npos) << without;
  EXPECT_NE(without.find("\"status\":[\"csUntrustedRoot\"]"), std::string::npos) << without;

  std::vector<std::string> args = trust;
  args.push_back("--ca-cert");
  args.push_back(TestPki::Pem("root"));
  const std::string with = Probe(server.Port(), args, dir_);
  EXPECT_NE(with.find("\"error\":null"), std::string::npos) << with;
  EXPECT_NE(with.find("\"status\":[]"), std::string::npos) << with;

  // A CA certificate that issued nothing of the chain completes nothing.
  args.back() = TestPki::Pem("isrg_root");
  const std::string other = Probe(server.Port(), args, dir_);
  EXPECT_EQ(other.find("\"status\":[]"), std::string::npos) << other;
}

}  // namespace
}  // namespace orvelle
