// The client-flow fuzz target's client (fuzz/security_tls/client_flow.h):
// a handshake recorded from a live `openssl s_server` replays through the
// whole handshake and its post-handshake messages, as the fuzzer's seeds
// must; and the inputs that made the fuzzer find faults end with a clear
// error.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/security_tls/client_flow.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;

struct FlowCase {
  const char* name;
  uint8_t settings[2];  // see client_flow::Settings::Decode
  std::vector<std::string> serverArgs;
  std::vector<std::string> afterHandshake;  // typed into s_server after each
  int handshakes;
  // The server serves the lenient target's P-256 leaf and the client checks
  // its chain against that target's anchor (client_flow::Settings::CheckChain).
  bool checkChain = false;
};

const FlowCase kFlowCases[] = {
    // TLS 1.3, the P-256 certificate by name, a post-handshake request on
    // the first connection and on the second, which resumed the first one's
    // session (its answer must carry a Certificate too).
    {"TLS 1.3 post-handshake requests and resumption", {0x53, 0x03}, {"-tls1_3"}, {"c\n"}, 2},
    // TLS 1.2, the RSA certificate by name, session ticket, resumption.
    {"TLS 1.2 ticket and resumption", {0x92, 0x02}, {"-tls1_2"}, {}, 2},
    // TLS 1.3 and resumption, the chain checked as the lenient target does.
    {"TLS 1.3 with the chain checked", {0x03, 0x02}, {"-tls1_3"}, {}, 2, true},
};

TEST(ClientFlowReplay, RecordedHandshakesReplay) {
  if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  for (const FlowCase& c : kFlowCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pki = std::string(ORVELLE_SOURCE_DIR) + "/fuzz/security_tls/client_flow/";
    std::string cert = pki + "server_p256.pem";
    std::string key = pki + "server_p256.key";
    if (!c.checkChain) {
      ASSERT_TRUE(MakeTestCertificate(dir, cert, key));
    }
    const int port = FreeLoopbackPort();
    std::vector<std::string> args = {
        "openssl", "s_server",
        "-accept", "127.0.0.1:" + std::to_string(port),
        "-cert",   cert,
        "-key",    key,
        "-verify", "1",
        "-CAfile", std::string(ORVELLE_SOURCE_DIR) + "/fuzz/security_tls/client_flow/ca.pem"};
    if (c.checkChain) {
      args.insert(args.end(), {"-cert_chain", pki + "server_inter.pem"});
    }
    args.insert(args.end(), c.serverArgs.begin(), c.serverArgs.end());
    PeerProcess server(args, dir.File("server.log"));
    ASSERT_TRUE(server.WaitForPort(port));

    client_flow::Settings settings = client_flow::Settings::Decode(c.settings[0], c.settings[1]);
    settings.CheckChain = c.checkChain;
    std::vector<std::unique_ptr<client_flow::Recording>> recordings;
    const client_flow::Outcome live = client_flow::RunFlow(
        settings,
        [&](int) {
          recordings.push_back(
              std::make_unique<client_flow::Recording>(ConnectLoopback(port), 1000));
          return recordings.back()->MakeWire();
        },
        [&](int) {
          // The server takes commands once it has the client's Finished.
          if (!c.afterHandshake.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
          for (const std::string& line : c.afterHandshake) server.Input(line);
        });
    std::string errors;
    for (const std::string& e : live.Errors) errors += "[" + e + "] ";
    ASSERT_EQ(live.Handshakes, c.handshakes) << errors << ReadTextFile(dir.File("server.log"));
    // Each connection ends when the server falls silent, never by an alert.
    for (const std::string& e : live.Errors) EXPECT_EQ(e, "Connection is closed");

    TBytes input(c.settings, c.settings + 2);
    for (const auto& r : recordings) client_flow::AppendSegment(input, r->Received());
    const client_flow::Outcome replayed = client_flow::RunInput(input, c.checkChain);
    EXPECT_EQ(replayed.Handshakes, c.handshakes);
    EXPECT_EQ(replayed.Errors, live.Errors);
  }
}

TEST(ClientFlowReplay, TruncatedInputsEndWithoutAHandshake) {
  // Inputs the fuzzer made: settings cut short, a length with no bytes
  // behind it, an empty connection.
  const std::vector<TBytes> inputs = {{}, {0x12}, {0x12, 0x00, 0x05}, {0x12, 0x00, 0x00, 0x00}};
  for (const TBytes& input : inputs) {
    const client_flow::Outcome outcome = client_flow::RunInput(input);
    EXPECT_EQ(outcome.Handshakes, 0);
  }
}

}  // namespace
}  // namespace orvelle
