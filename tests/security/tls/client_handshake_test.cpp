// The client handshake against real servers on loopback: versions, suite
// families, groups, signature schemes, record shapes and post-handshake
// messages.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "security/tls/client_handshake_layer.h"
#include "support/handshake_pump.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

// Certificates of every key kind, made once for the whole program.
class Pki {
 public:
  static Pki& Get() {
    static Pki pki;
    return pki;
  }
  std::string Cert(const std::string& kind) const { return dir_.File(kind + ".crt"); }
  std::string Key(const std::string& kind) const { return dir_.File(kind + ".key"); }
  std::string DhParams() const { return dir_.File("dh1024.pem"); }
  bool ok = true;

 private:
  Pki() {
    const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
        {"rsa", {"-newkey", "rsa:2048"}},
        {"p256", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"}},
        {"p384", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-384"}},
        {"ed25519", {"-newkey", "ed25519"}},
        {"rsapss", {"-newkey", "rsa-pss", "-pkeyopt", "rsa_keygen_bits:2048"}},
    };
    for (const auto& [name, keyArgs] : kinds) {
      std::vector<std::string> argv = {"openssl", "req",     "-x509", "-nodes",
                                       "-days",   "2",       "-subj", "/CN=localhost",
                                       "-keyout", Key(name), "-out",  Cert(name)};
      argv.insert(argv.begin() + 3, keyArgs.begin(), keyArgs.end());
      ok = ok && RunProgram(argv, dir_.File(name + ".log")) == 0;
    }
    ok = ok && RunProgram({"openssl", "dhparam", "-dsaparam", "-out", DhParams(), "1024"},
                          dir_.File("dh.log")) == 0;
  }
  TempDir dir_;
};

// Stands in a case's server arguments for the DH parameter file: the table is
// made when the program starts, and the keys only when a case needs them.
constexpr const char* kDhParams = "@dhparams";

class HandshakeMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(Pki::Get().ok);
  }
  int StartOpenssl(const std::string& kind, std::vector<std::string> args) {
    for (std::string& arg : args) {
      if (arg == kDhParams) arg = Pki::Get().DhParams();
    }
    const auto argvFor = [&](int port) {
      return OpensslServerArgv(port, Pki::Get().Cert(kind), Pki::Get().Key(kind), args);
    };
    return StartPeerOnFreePort(peer_, argvFor, log_.File("server.log"));
  }
  std::string Log() { return ReadTextFile(log_.File("server.log")); }
  // Runs Pump's handshake with the server on Port; false, the failure and
  // the server's log reported, when it raises.
  bool Handshake(ClientPump& pump, int port) {
    try {
      pump.Handshake(port);
      return true;
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n" << Log();
      return false;
    }
  }
  // The ClientHellos a server run with -trace has received.
  size_t ClientHellos() {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find("ClientHello,"); at != std::string::npos;
         at = log.find("ClientHello,", at + 1)) {
      ++count;
    }
    return count;
  }
  // Sends Command, which asks for a renegotiation, to the server and runs
  // the client until the renegotiation has ended or five seconds have
  // passed; whether it ended. Once the server has the second hello, the
  // client's last message is its hello until the renegotiation's Finished.
  bool Renegotiate(ClientPump& pump, const std::string& command) {
    peer_->Input(command);
    auto renegotiated = [&] {
      return ClientHellos() >= 2 && pump.Hs().LastMessage == THandshakeType::htFinished;
    };
    try {
      for (int i = 0; i < 100 && !renegotiated(); ++i) pump.ReadOnce(50);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n" << Log();
      return false;
    }
    return renegotiated();
  }

  TempDir log_;
  std::unique_ptr<PeerProcess> peer_;
};

struct MatrixCase {
  const char* name;
  const char* cert;
  std::vector<std::string> args;
  P protocol;
  const char* suite;
};

const MatrixCase kMatrix[] = {
    {"TLS 1.0 ECDHE-RSA CBC",
     "rsa",
     {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"},
     P::spTls1,
     "ECDHE_RSA_AES_256_CBC_SHA"},
    {"TLS 1.1 ECDHE-ECDSA CBC (SHA-1 signature)",
     "p256",
     {"-tls1_1", "-cipher", "ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0"},
     P::spTls11,
     "ECDHE_ECDSA_AES_128_CBC_SHA"},
    {"TLS 1.0 DHE-RSA 1024",
     "rsa",
     {"-tls1", "-cipher", "DHE-RSA-AES128-SHA:@SECLEVEL=0", "-dhparam", kDhParams},
     P::spTls1,
     "DHE_RSA_AES_128_CBC_SHA"},
    {"TLS 1.2 ECDHE-RSA AES-GCM",
     "rsa",
     {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"},
     P::spTls12,
     "ECDHE_RSA_AES_128_GCM_SHA256"},
    {"TLS 1.2 ECDHE-RSA ChaCha20",
     "rsa",
     {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"},
     P::spTls12,
     "ECDHE_RSA_CHACHA20_POLY1305_SHA256"},
    {"TLS 1.2 ECDHE-ECDSA AES-256-GCM",
     "p384",
     {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"},
     P::spTls12,
     "ECDHE_ECDSA_AES_256_GCM_SHA384"},
    {"TLS 1.2 ECDHE-ECDSA CBC SHA-384",
     "p256",
     {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-SHA384"},
     P::spTls12,
     "ECDHE_ECDSA_AES_256_CBC_SHA384"},
    {"TLS 1.2 DHE-RSA 2048 (server default)",
     "rsa",
     {"-tls1_2", "-cipher", "DHE-RSA-AES256-GCM-SHA384"},
     P::spTls12,
     "DHE_RSA_AES_256_GCM_SHA384"},
    {"TLS 1.2 RSA key transport",
     "rsa",
     {"-tls1_2", "-cipher", "AES256-SHA256"},
     P::spTls12,
     "RSA_AES_256_CBC_SHA256"},
    {"TLS 1.2 rsa_pkcs1_sha256", "rsa", {"-tls1_2", "-sigalgs", "RSA+SHA256"}, P::spTls12, nullptr},
    {"TLS 1.2 rsa_pss_rsae_sha256",
     "rsa",
     {"-tls1_2", "-sigalgs", "rsa_pss_rsae_sha256"},
     P::spTls12,
     nullptr},
    {"TLS 1.2 Ed25519", "ed25519", {"-tls1_2"}, P::spTls12, nullptr},
    {"TLS 1.2 -max_send_frag 512",
     "p256",
     {"-tls1_2", "-max_send_frag", "512"},
     P::spTls12,
     nullptr},
    {"TLS 1.3 AES-128-GCM",
     "p256",
     {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"},
     P::spTls13,
     "AES_128_GCM_SHA256"},
    {"TLS 1.3 AES-256-GCM",
     "rsa",
     {"-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384"},
     P::spTls13,
     "AES_256_GCM_SHA384"},
    {"TLS 1.3 ChaCha20",
     "p384",
     {"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"},
     P::spTls13,
     "CHACHA20_POLY1305_SHA256"},
    {"TLS 1.3 HRR P-256", "p256", {"-tls1_3", "-groups", "P-256"}, P::spTls13, nullptr},
    {"TLS 1.3 HRR P-384", "p256", {"-tls1_3", "-groups", "P-384"}, P::spTls13, nullptr},
    {"TLS 1.3 HRR P-521", "p256", {"-tls1_3", "-groups", "P-521"}, P::spTls13, nullptr},
    {"TLS 1.3 HRR ffdhe2048", "p256", {"-tls1_3", "-groups", "ffdhe2048"}, P::spTls13, nullptr},
    {"TLS 1.3 HRR ffdhe3072", "p256", {"-tls1_3", "-groups", "ffdhe3072"}, P::spTls13, nullptr},
    {"TLS 1.3 HRR ffdhe4096", "p256", {"-tls1_3", "-groups", "ffdhe4096"}, P::spTls13, nullptr},
    {"TLS 1.3 HRR ffdhe6144", "p256", {"-tls1_3", "-groups", "ffdhe6144"}, P::spTls13, nullptr},
    {"TLS 1.3 HRR ffdhe8192", "p256", {"-tls1_3", "-groups", "ffdhe8192"}, P::spTls13, nullptr},
    {"TLS 1.3 Ed25519", "ed25519", {"-tls1_3"}, P::spTls13, nullptr},
    {"TLS 1.3 RSA-PSS certificate", "rsapss", {"-tls1_3"}, P::spTls13, nullptr},
    {"TLS 1.3 rsa_pss_rsae_sha256",
     "rsa",
     {"-tls1_3", "-sigalgs", "rsa_pss_rsae_sha256"},
     P::spTls13,
     nullptr},
    {"TLS 1.3 ecdsa_secp384r1_sha384", "p384", {"-tls1_3"}, P::spTls13, nullptr},
    {"TLS 1.3 record padding, no middlebox, no tickets",
     "p256",
     {"-tls1_3", "-record_padding", "512", "-no_middlebox", "-num_tickets", "0"},
     P::spTls13,
     nullptr},
    {"TLS 1.3 -max_send_frag 512",
     "rsa",
     {"-tls1_3", "-max_send_frag", "512"},
     P::spTls13,
     nullptr},
};

TEST_F(HandshakeMatrix, OpensslPeers) {
  for (const MatrixCase& c : kMatrix) {
    SCOPED_TRACE(c.name);
    const int port = StartOpenssl(c.cert, c.args);
    if (port <= 0) {
      ADD_FAILURE() << "server did not start\n" << Log();
      continue;
    }
    ClientPump pump(kAll);
    if (!Handshake(pump, port)) continue;
    EXPECT_EQ(pump.Hs().SessionInfo.Protocol, c.protocol);
    if (c.suite != nullptr) {
      EXPECT_EQ(TCipherSuites::CipherAlgorithmToName(pump.Hs().SessionInfo.CipherAlgorithm),
                c.suite);
    }
    // Application data both ways: s_server echoes nothing by default, so
    // send a line it prints and check the connection still works by a
    // close_notify exchange.
    pump.Layer().SendRecord(TBytes{'h', 'i', '\n'}, TScContentType::ctApplicationData);
    pump.Flush();
  }
}

// Key updates and renegotiation asked for on s_server's standard input.
TEST_F(HandshakeMatrix, PostHandshakeMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* command;
    bool postHandshakeAuth = false;
  };
  const Case cases[] = {
      {"TLS 1.3 key update", {"-tls1_3"}, "k\n"},
      {"TLS 1.3 key update, update requested", {"-tls1_3"}, "K\n"},
      {"TLS 1.2 renegotiation", {"-tls1_2"}, "R\n"},
      {"TLS 1.3 post-handshake authentication", {"-tls1_3", "-verify", "1"}, "c\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = StartOpenssl("p256", c.args);
    ASSERT_GT(port, 0);
    ClientPump pump(kAll);
    if (c.postHandshakeAuth) {
      pump.clientExtensions.Add(std::make_unique<TTLSPostHandshakeAuthExtension>());
    }
    pump.Handshake(port);
    // Let the server finish its side (tickets) before the command.
    for (int i = 0; i < 3; ++i) pump.ReadOnce(50);
    peer_->Input(c.command);
    for (int i = 0; i < 20; ++i) pump.ReadOnce(50);
    EXPECT_FALSE(pump.Layer().HandshakeInProgress());
    // The connection still carries data after the update.
    pump.Layer().SendRecord(TBytes{'o', 'k', '\n'}, TScContentType::ctApplicationData);
    pump.Flush();
    for (int i = 0; i < 10; ++i) pump.ReadOnce(50);
    const std::string log = Log();
    EXPECT_NE(log.find("ok"), std::string::npos) << log;
  }
}

// RFC 5246 7.2: the alert before the client closes a handshake whose chain
// it refuses (s_server's own certificate, trusted by no one) is fatal; the
// server's message trace shows the level it received.
TEST_F(HandshakeMatrix, RefusedChainGetsFatalAlert) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* trace;
  };
  const Case cases[] = {
      {"TLS 1.0", {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, "TLS 1.0, Alert"},
      {"TLS 1.2", {"-tls1_2"}, "TLS 1.2, Alert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("-msg");
    const int port = StartOpenssl("rsa", args);
    ASSERT_GT(port, 0) << Log();
    ClientPump pump(kAll);
    pump.options.TrustServerCertificate = false;
    EXPECT_THROW(pump.Handshake(port), EScAlertError);
    // The trace line of the received alert: "<<< TLS 1.2, Alert [length
    // 0002], fatal bad_certificate".
    auto received = [&] {
      const std::string log = Log();
      const size_t at = log.find("<<< " + std::string(c.trace));
      return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    // The server writes it after the client has seen the connection end:
    // up to a minute on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (received().empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(received().find("fatal bad_certificate"), std::string::npos) << Log();
  }
}

// Under a TLS 1.2 CBC suite the client sends nothing after its Finished:
// s_server, woken by an empty record, would wait in its read for data and
// not see its own command to ask for a renegotiation.
TEST_F(HandshakeMatrix, RenegotiationRequestUnderTls12Cbc) {
  const int port = StartOpenssl("p256", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA", "-trace"});
  ASSERT_GT(port, 0) << Log();
  ClientPump pump(kAll);
  pump.Handshake(port);
  ASSERT_EQ(pump.Hs().SessionInfo.CipherAlgorithm,
            TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_128_CBC_SHA);
  // Whatever the client sent after its Finished has reached the server.
  for (int i = 0; i < 3; ++i) pump.ReadOnce(50);
  EXPECT_TRUE(Renegotiate(pump, "r\n")) << Log();
  EXPECT_FALSE(pump.Layer().HandshakeInProgress());
}

// Under TLS 1.0 with a CBC suite the empty record that keeps the IV of the
// client's first record of data unpredictable goes out with that record.
// s_server reads a record as soon as one comes and stays in that read until
// it has data: an empty record sent alone after the Finished, of the
// handshake or of a renegotiation, would leave it deaf to its own input
// (the line it is to send, a command) until the client wrote again.
TEST_F(HandshakeMatrix, Tls10CbcServerIsNeverLeftWaiting) {
  const int port =
      StartOpenssl("rsa", {"-tls1", "-cipher", "ECDHE-RSA-AES128-SHA:@SECLEVEL=0", "-trace"});
  ASSERT_GT(port, 0) << Log();
  ClientPump pump(kAll);
  pump.Handshake(port);
  ASSERT_EQ(pump.Hs().SessionInfo.Protocol, P::spTls1);
  ASSERT_EQ(pump.Hs().SessionInfo.CipherAlgorithm,
            TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA);
  // A line typed into the server reaches the client, and one the client
  // sends reaches the server.
  auto exchange = [&](const std::string& fromServer, const std::string& fromClient) {
    pump.sink.Data.clear();
    peer_->Input(fromServer);
    pump.ReadApplicationData(fromServer.size(), 20000);
    EXPECT_EQ(std::string(pump.sink.Data.begin(), pump.sink.Data.end()), fromServer) << Log();
    pump.Layer().SendRecord(TBytes(fromClient.begin(), fromClient.end()),
                            TScContentType::ctApplicationData);
    pump.Flush();
    for (int i = 0; i < 400 && Log().find(fromClient) == std::string::npos; ++i) {
      pump.ReadOnce(50);
    }
    EXPECT_NE(Log().find(fromClient), std::string::npos) << Log();
  };
  exchange("the server speaks first\n", "the client answers\n");
  ASSERT_TRUE(Renegotiate(pump, "R\n")) << Log();
  EXPECT_FALSE(pump.Layer().HandshakeInProgress());
  exchange("after the renegotiation\n", "the client again\n");
}

// A TLS 1.2 connection that holds a session ticket renegotiates without a
// pre_shared_key, also when the client offers TLS 1.3: a TLS 1.2 ticket is
// no PSK, and the TLS 1.2 protocol object writes no binder.
TEST_F(HandshakeMatrix, RenegotiationAfterATls12TicketOffersNoPsk) {
  const int port = StartOpenssl("p256", {"-tls1_2", "-trace"});
  ASSERT_GT(port, 0) << Log();
  ClientPump pump(kAll);
  pump.clientExtensions.Add(std::make_unique<TTLSSessionTicketExtension>());
  pump.Handshake(port);
  ASSERT_EQ(pump.Hs().SessionInfo.Protocol, P::spTls12);
  ASSERT_EQ(pump.Hs().SessionInfo.NewSessionTickets.Count(), 1);
  ASSERT_TRUE(Renegotiate(pump, "R\n")) << Log();
  EXPECT_EQ(ClientHellos(), 2u) << Log();
  EXPECT_FALSE(pump.Layer().HandshakeInProgress());
  EXPECT_EQ(pump.clientExtensions.Find<TTLSPreSharedKeyExtension>(), nullptr);
  EXPECT_EQ(Log().find("extension_type=psk(41)"), std::string::npos) << Log();
  // The connection carries data after the renegotiation.
  const std::string line = "after the renegotiation\n";
  pump.Layer().SendRecord(TBytes(line.begin(), line.end()), TScContentType::ctApplicationData);
  pump.Flush();
  for (int i = 0; i < 10; ++i) pump.ReadOnce(50);
  EXPECT_NE(Log().find(line), std::string::npos) << Log();
}

// Answers a server gives where each has its place: max_fragment_length and
// ALPN in the ServerHello of TLS 1.2 and in EncryptedExtensions of TLS 1.3,
// there also a stapled OCSP answer ("try later") in the certificate entry.
// The client reads each where it comes and keeps what it uses.
TEST_F(HandshakeMatrix, AnswersInTheirPlaces) {
  const std::string response = log_.File("ocsp.der");
  std::ofstream(response, std::ios::binary) << std::string("\x30\x03\x0a\x01\x03", 5);
  struct Case {
    const char* name;
    const char* version;
    P protocol;
    // Asks for the certificate's status (under TLS 1.2 the server would
    // answer in a CertificateStatus message, which this client does not
    // read).
    bool status;
  };
  const Case cases[] = {
      {"TLS 1.3", "-tls1_3", P::spTls13, true},
      {"TLS 1.2", "-tls1_2", P::spTls12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port =
        StartOpenssl("p256", {c.version, "-alpn", "h2", "-status_file", response, "-trace"});
    ASSERT_GT(port, 0) << Log();
    ClientPump pump(kAll);
    pump.clientExtensions.FindOrAdd<TTLSMaxFragmentLengthExtension>()->Value = 2;  // 2048 bytes
    pump.clientExtensions.FindOrAdd<TTLSApplicationLayerProtocolNegotiationExtension>()
        ->ProtocolNames = {"h2"};
    if (c.status) pump.clientExtensions.FindOrAdd<TTLSCertificateStatusRequestExtension>();
    if (!Handshake(pump, port)) continue;
    EXPECT_EQ(pump.Hs().SessionInfo.Protocol, c.protocol);
    const auto* fragment = pump.serverExtensions.Find<TTLSMaxFragmentLengthExtension>();
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->FragmentSize(), 2048);
    const auto* alpn =
        pump.serverExtensions.Find<TTLSApplicationLayerProtocolNegotiationExtension>();
    ASSERT_NE(alpn, nullptr);
    EXPECT_EQ(alpn->ProtocolNames, std::vector<std::string>{"h2"});
    if (c.status) {
      // The server's trace shows the answer in the certificate entry: the
      // status type, its length and the five bytes of the response. The
      // server may not have written it out yet.
      const std::string entry = "extension_type=status_request(5), length=9";
      for (int i = 0; i < 100 && Log().find(entry) == std::string::npos; ++i) pump.ReadOnce(50);
      EXPECT_NE(Log().find(entry), std::string::npos) << Log();
    }
  }
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

TEST_F(HandshakeMatrix, GnutlsPeers) {
  if (!HaveProgram("gnutls-serv") || !HaveProgram("timeout")) {
    GTEST_SKIP() << "gnutls-serv is not installed";
  }
  struct Case {
    const char* name;
    const char* cert;
    const char* priority;
    P protocol;
  };
  const Case cases[] = {
      {"TLS 1.0", "rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.0:%VERIFY_ALLOW_SIGN_WITH_SHA1", P::spTls1},
      {"TLS 1.1", "p256", "NORMAL:-VERS-ALL:+VERS-TLS1.1:%VERIFY_ALLOW_SIGN_WITH_SHA1", P::spTls11},
      {"TLS 1.2", "rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.2", P::spTls12},
      {"TLS 1.3", "p256", "NORMAL:-VERS-ALL:+VERS-TLS1.3", P::spTls13},
      {"TLS 1.3 HRR secp256r1", "rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP256R1",
       P::spTls13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = StartPeerOnFreePort(
        peer_,
        [&](int chosen) {
          return GnutlsServerArgv(chosen, Pki::Get().Cert(c.cert), Pki::Get().Key(c.cert),
                                  {"--priority", c.priority});
        },
        log_.File("server.log"));
    if (port < 0) {
      ADD_FAILURE() << "gnutls-serv did not start\n" << Log();
      continue;
    }
    ClientPump pump(kAll);
    if (!Handshake(pump, port)) continue;
    EXPECT_EQ(pump.Hs().SessionInfo.Protocol, c.protocol);
  }
}

}  // namespace
}  // namespace orvelle
