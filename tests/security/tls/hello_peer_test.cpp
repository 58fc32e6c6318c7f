// A hand-made TLS 1.3 ClientHello, written with the extension list, sent in
// a plaintext record to real servers on loopback; the ServerHello's
// extensions are read back with the same list.

#include <gtest/gtest.h>
#include <unistd.h>

#include "security/crypto/random/random.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/hello_extensions.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using G = TScKExNamedGroupType;

// Offers a hand-built ClientHello to real openssl and gnutls-serv processes and checks their
// answers. Each test starts a server on a free port; Exchange then opens one connection per hello,
// sends the record built here and parses the reply into a ServerHello, which CheckTls13Hello
// judges against the group whose share was sent. The handshake is never finished: the connection
// closes once one record has been read.
TBytes ClientHelloRecord(TScKExNamedGroupType shareGroup) {
  TTLSHelloExtensions list;
  list.Add(std::make_unique<TTLSExtendedMasterSecretExtension>());
  list.Add(std::make_unique<TTLSRenegotiationIndicationExtension>());
  list.FindOrAdd<TTLSSignatureAlgorithmsExtension>()->CreateDefault();
  list.FindOrAdd<TTLSServerNameExtension>()->HostNames = {"localhost"};
  list.FindOrAdd<TTLSEllipticCurvePointFormatsExtension>();
  auto* groups = list.FindOrAdd<TTLSSupportedGroupsExtension>();
  groups->GreaseIndex = 7;
  for (G g : {G::kex_x25519, G::kex_secp384r1, G::kex_secp256r1, G::kex_secp521r1}) {
    groups->AddGroup(g);
  }
  // Indexes 0 to 4 cover the five finite-field groups TLS 1.3 names; the ffdhe2048 share sent in
  // the OpenSSL test needs its group in this list.
  for (int i = 0; i < 5; ++i) groups->AddFiniteFieldGroup(i);
  list.FindOrAdd<TTLSGreaseExtension>();
  auto* shares = list.FindOrAdd<TTLSKeyShareExtension>();
  // One share against nine offered groups (four curves, five finite-field) leaves a server that
  // prefers another group the option of a HelloRetryRequest.
  shares->AddKeyShare(shareGroup);
  shares->GreaseIndex = 7;
  list.FindOrAdd<TTLSSupportedVersionsExtension>()->Versions = {TScSSLProtocol::spTls12,
                                                                TScSSLProtocol::spTls13};

  THandshakeMessage m;
  m.StartMessage(THandshakeType::htClientHello);
  // TLS 1.3 keeps this field at the TLS 1.2 value; 1.3 itself is offered through
  // supported_versions.
  m.WriteWord(0x0303);
  TBytes random(32);
  GlobalRandom()->Random(random.data(), random.size());
  m.WriteBytes(random);
  m.WriteVector8(TBytes(32, 0x5C));  // a session id, as middlebox-compatible clients send
  const auto suites = TScSSLCipherSuites::DefaultCipherSuites(false);
  // The length counts bytes, two per suite: five suites would give 10.
  m.WriteWord(static_cast<uint16_t>(2 * suites.size()));
  for (TScSSLCipherAlgorithm s : suites) m.WriteWord(CipherSuiteInfo(s).Code);
  m.WriteVector8(TBytes{0});
  list.WriteTo(m, false, TScSSLProtocol::spTls12);
  // The header carries the body length, so it is written after the last field.
  m.WriteHeader();

  const auto message = m.Message();
  // Handshake type 22, version 3.1, then the length with its high byte first: a 517-byte message
  // gives 2 and 5.
  TBytes record = {22, 3, 1, static_cast<uint8_t>(message.size() >> 8),
                   static_cast<uint8_t>(message.size())};
  record.insert(record.end(), message.begin(), message.end());
  return record;
}

// Filled through a reference because gtest's ASSERT macros need a function that returns void. A
// failed ASSERT leaves just Exchange, so the caller goes on with whatever was filled in by then.
struct ServerHello {
  bool retry = false;  // a HelloRetryRequest
  uint16_t suite = 0;
  TTLSHelloExtensions extensions;
};

// Sends the hello and reads the ServerHello's extensions (client role).
void Exchange(int port, TScKExNamedGroupType shareGroup, ServerHello& hello) {
  const int fd = ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  SendAll(fd, ClientHelloRecord(shareGroup));
  const TBytes record = ReadRecord(fd);
  // Closed before the answer is checked, since a failing ASSERT returns at once and would leave
  // the socket open.
  close(fd);
  // Five bytes of record header and four of handshake header, the least that the reads below need.
  ASSERT_GE(record.size(), 9u) << "no answer";
  ASSERT_EQ(record[0], 22) << "not a handshake record (alert " << int(record.back()) << ")";
  THandshakeMessage m = THandshakeMessage::CreateReceived(record, 5);
  ASSERT_EQ(m.MessageType(), THandshakeType::htServerHello);
  // These checks also advance the read position, so they must stay in wire order.
  EXPECT_EQ(m.ReadWord(), 0x0303);
  const TBytes serverRandom = m.ReadBytes(32);
  // RFC 8446 section 4.1.3: the random of a HelloRetryRequest.
  hello.retry =
      serverRandom == Hex("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c");
  EXPECT_EQ(m.ReadBytes(m.ReadByte()), TBytes(32, 0x5C));  // session id echoed
  hello.suite = m.ReadWord();
  EXPECT_EQ(m.ReadByte(), 0);
  hello.extensions.ReadFrom(m, false, TExtensionMessage::emServerHello);
  EXPECT_EQ(m.Remaining(), 0);
}

// A ServerHello that takes the share, or a HelloRetryRequest that names
// another offered group.
void CheckTls13Hello(const ServerHello& hello, TScKExNamedGroupType group) {
  const TScSSLCipherAlgorithm suite = TCipherSuites::CodeToCipherAlgorithm(hello.suite);
  EXPECT_TRUE(CipherSuiteInfo(suite).Protocols.contains(TScSSLProtocol::spTls13))
      << TCipherSuites::CipherAlgorithmToName(suite);
  auto* versions = hello.extensions.Find<TTLSSupportedVersionsExtension>();
  ASSERT_NE(versions, nullptr);
  EXPECT_EQ(versions->Selected, TScSSLProtocol::spTls13);
  auto* share = hello.extensions.Find<TTLSKeyShareExtension>();
  ASSERT_NE(share, nullptr);
  ASSERT_EQ(share->Count(), 1);
  // A retry's key_share holds a group without a key, so both forms of the public value must be
  // unset.
  if (hello.retry) {
    EXPECT_NE(share->GetGroup(0), group);
    EXPECT_EQ(share->GetPeerPoint(0), nullptr);
    EXPECT_TRUE(share->GetPublicValue(0).IsZero());
    return;
  }
  EXPECT_EQ(share->GetGroup(0), group);
  // A finite-field share arrives as a number, an elliptic-curve share as a point.
  if (IsFiniteFieldGroup(group)) {
    EXPECT_FALSE(share->GetPublicValue(0).IsZero());
  } else {
    EXPECT_NE(share->GetPeerPoint(0), nullptr);
  }
}

class HelloPeerTest : public ::testing::Test {
 protected:
  // Without openssl the GnuTLS test is skipped too, before the certificate step.
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(MakeTestCertificate(dir_, cert_, key_)) << ReadTextFile(dir_.File("req.log"));
  }

  TempDir dir_;
  std::string cert_;
  std::string key_;
};

TEST_F(HelloPeerTest, OpenSslTls13ServerHello) {
  std::unique_ptr<PeerProcess> server;
  const int port = StartPeerOnFreePort(
      server,
      [this](int chosen) {
        // Four accepts: one for the wait on the port, three for the groups in the loop below.
        // Another group there needs a higher count, and a place in -groups to avoid a retry.
        return OpensslServerArgv(
            chosen, cert_, key_,
            {"-tls1_3", "-groups", "X25519:P-256:P-384:ffdhe2048", "-naccept", "4"});
      },
      dir_.File("s_server.log"));
  ASSERT_GT(port, 0) << ReadTextFile(dir_.File("s_server.log"));
  // The first wait connected once; s_server counts it as an accepted
  // connection, so -naccept leaves room for it.
  for (G group : {G::kex_x25519, G::kex_secp256r1, G::kex_ffDHE2048}) {
    SCOPED_TRACE(static_cast<int>(group));
    ServerHello hello;
    Exchange(port, group, hello);
    EXPECT_FALSE(hello.retry);
    CheckTls13Hello(hello, group);
  }
}

TEST_F(HelloPeerTest, GnuTlsServerHello) {
  if (!HaveProgram("gnutls-serv")) GTEST_SKIP() << "gnutls-serv is not installed";
  std::unique_ptr<PeerProcess> server;
  const int port = StartPeerOnFreePort(
      server,
      [this](int chosen) {
        return GnutlsServerArgv(chosen, cert_, key_,
                                {"--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2"});
      },
      dir_.File("gnutls.log"));
  ASSERT_GT(port, 0) << ReadTextFile(dir_.File("gnutls.log"));
  ServerHello direct;
  Exchange(port, G::kex_x25519, direct);
  EXPECT_FALSE(direct.retry);
  CheckTls13Hello(direct, G::kex_x25519);
  // A share of a group GnuTLS ranks lower draws a HelloRetryRequest, whose
  // key_share names only the group it wants.
  ServerHello retry;
  Exchange(port, G::kex_secp384r1, retry);
  EXPECT_TRUE(retry.retry);
  CheckTls13Hello(retry, G::kex_secp384r1);
}

}  // namespace
}  // namespace orvelle
