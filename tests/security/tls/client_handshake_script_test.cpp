// A scripted server: crafted plaintext handshake messages fed to the client
// handshake layer, for what real servers will not send.

#include <gtest/gtest.h>

#include <memory>

#include "security/runtime/date_time.h"

#include "security/tls/client_handshake_layer.h"
#include "support/peer_process.h"
#include "support/raw_record_server.h"
#include "support/scripted_client.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;
using AD = TScAlertDescription;
using EC = TScErrorCode;

// The list stops short of TLS 1.3, so a script built on it negotiates by the ServerHello's version
// field and has no supported_versions offer for the server to answer.
const TScSSLProtocols kUpToTls12{P::spTls1, P::spTls11, P::spTls12};

// Each block builds its own Script, because a refused message ends that client's handshake. Apart
// from the field a block changes, the hello keeps the defaults of ScriptHello, so the expected
// error can be traced to that one field.
TEST(ScriptedPeer, ServerHelloFailures) {
  {
    SCOPED_TRACE("unknown extension");
    Script s(kUpToTls12);
    ScriptHello h;
    // Two well-formed extensions: ff01 (renegotiation_info) with a one-byte body, then type 0x1234
    // with length 0. Nothing is wrong with the lengths, so the type alone causes the refusal.
    h.extensions = Hex("ff01000100 1234 0000");
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seUnknownExtensionClass,
             AD::adUnsupportedExtension);
  }
  {
    SCOPED_TRACE("33-byte session id");
    Script s(kUpToTls12);
    ScriptHello h;
    // A session id holds at most 32 bytes, so 33 is the smallest length out of range. It is a
    // parse error, hence decode_error and not illegal_parameter.
    h.sessionId = TBytes(33, 1);
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seInvalidMessage, AD::adDecodeError);
  }
  {
    SCOPED_TRACE("compression 1");
    Script s(kUpToTls12);
    ScriptHello h;
    h.compression = 1;
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seVerifyCompressAlgFailed,
             AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("a suite not offered");
    Script s(kUpToTls12);
    ScriptHello h;
    h.suite = 0x0004;  // RC4_128_MD5: not in the default list
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seVerifyEncAlgFailed,
             AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("supported_versions not offered");
    Script s(kUpToTls12);
    ScriptHello h;
    // The second extension is 002b, length 2, value 0x0304: the server picks TLS 1.3. A server may
    // only answer extensions the client sent, and this client did not send supported_versions.
    h.extensions = Hex("ff01000100 002b00020304");
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seUnsupportedExtension,
             AD::adUnsupportedExtension);
  }
  {
    SCOPED_TRACE("downgrade sentinel with TLS 1.3 offered");
    Script s(kAll);
    ScriptHello h;
    // 24 filler bytes and the 8-byte sentinel make up the 32-byte random. The sentinel is
    // "DOWNGRD" followed by 01, with which a server able to do TLS 1.3 marks a TLS 1.2 answer. A
    // client that offered TLS 1.3 must take it as a sign of tampering.
    h.random = Concat({TBytes(24, 7), Hex("444f574e47524401")});
    h.sessionId = TBytes();
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seIllegalRandomParameter,
             AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("the same sentinel with only TLS 1.1 and 1.2 offered");
    Script s({P::spTls11, P::spTls12});
    ScriptHello h;
    h.random = Concat({TBytes(24, 7), Hex("444f574e47524401")});
    // This client never offered TLS 1.3, so the sentinel reports no downgrade and the handshake
    // has to go on. Refusing it here would break connections to every TLS 1.3 server that follows
    // the standard.
    s.Feed(ScriptRecord(22, ScriptServerHello(h)));
    EXPECT_EQ(s.Hs().SessionInfo.Protocol, P::spTls12);
  }
  {
    SCOPED_TRACE("a zero-length handshake record");
    Script s(kUpToTls12);
    // A handshake record must carry at least one byte. The empty one has to be refused on arrival,
    // not passed over while the client waits for more.
    s.Expect(ScriptRecord(22, {}), EC::seInvalidMessage, AD::adDecodeError);
  }
  {
    SCOPED_TRACE("a message over the size cap");
    Script s(kUpToTls12);
    // Only a message header is sent: type 2 and length 0x040001, which is 262145 or 2^18 + 1. The
    // refusal must come from the declared length, before the client collects any of the body.
    s.Expect(ScriptRecord(22, Hex("02040001")), EC::seInvalidMessageLength, AD::adDecodeError);
  }
  {
    SCOPED_TRACE("a message out of order");
    Script s(kUpToTls12);
    // Type 14 is ServerHelloDone, sent where the client still waits for a ServerHello.
    s.Expect(ScriptRecord(22, ScriptMessage(14, {})), EC::seUnexpectedPacketType,
             AD::adUnexpectedMessage);
  }
}

TEST(ScriptedPeer, MessageSplitOverManyRecords) {
  Script s(kUpToTls12);
  ScriptHello h;
  const TBytes hello = ScriptServerHello(h);
  TBytes records;
  // Three bytes per record is less than the four-byte message header, so even the type and length
  // reach the client in two pieces. std::min keeps the last slice inside the message when its size
  // is not a multiple of three.
  for (size_t i = 0; i < hello.size(); i += 3) {
    records =
        Concat({records, ScriptRecord(22, TBytes(hello.begin() + i,
                                                 hello.begin() + std::min(i + 3, hello.size())))});
  }
  s.Feed(records);
  EXPECT_EQ(s.Hs().LastMessage, THandshakeType::htServerHello);
  EXPECT_EQ(s.Hs().SessionInfo.Protocol, P::spTls12);
}

// The empty application-data record guards the IV TLS 1.0 carries over
// from the previous CBC record: it goes out in one write with the client's
// first record of data, never alone after the Finished (a server that reads
// each record as it comes would wait there for data). TLS 1.1 and 1.2 send
// an explicit IV in each record, and an AEAD suite has none to guard.
TEST(ScriptedPeer, EmptyRecordOnlyBeforeTheFirstDataUnderTls10Cbc) {
  struct Case {
    const char* name;
    // Low byte of the version in the ServerHello, after a major of 3: 1 is TLS 1.0, 2 is TLS 1.1
    // and 3 is TLS 1.2.
    uint8_t minor;
    uint16_t suite;
    bool emptyRecord;
    bool disabled = false;  // DisableInsertEmptyFragment
  };
  const Case cases[] = {
      {"TLS 1.0 RSA_AES_128_CBC_SHA", 1, 0x002F, true},
      {"TLS 1.0 RSA_AES_128_CBC_SHA, turned off", 1, 0x002F, false, true},
      {"TLS 1.1 RSA_AES_128_CBC_SHA", 2, 0x002F, false},
      {"TLS 1.2 RSA_AES_128_CBC_SHA", 3, 0x002F, false},
      {"TLS 1.2 RSA_AES_128_GCM_SHA256", 3, 0x009C, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s(kUpToTls12,
             [&](ClientPump& pump) { pump.options.DisableInsertEmptyFragment = c.disabled; });
    ScriptHello h;
    h.version = {3, c.minor};
    h.suite = c.suite;
    // With an RSA key exchange these three messages are the server's whole first flight. There is
    // no ServerKeyExchange, so the client can answer at once and its sending keys are in place for
    // the data below.
    s.Feed(Concat({ScriptRecord(22, ScriptServerHello(h)),
                   ScriptRecord(22, ScriptCertificate(TestPki::Der("rsa2048"))),
                   ScriptRecord(22, ScriptMessage(14, {}))}));
    // The client's flight ends with its Finished: ClientKeyExchange,
    // ChangeCipherSpec, Finished.
    const std::vector<TBytes> flight = SplitRecords(s.Sent());
    ASSERT_GE(flight.size(), 3u);
    // The records are checked from the back: 20 is ChangeCipherSpec and 22 the encrypted Finished.
    // Had the empty record gone out early, the last type would be 23.
    EXPECT_EQ(flight[flight.size() - 2][0], 20);
    EXPECT_EQ(flight.back()[0], 22);
    // The first write of data: one record, or the empty one and the data
    // together (the data's record the longer one); the next write has no
    // empty record before it.
    s.Layer().SendRecord(TBytes(40, 'a'), TScContentType::ctApplicationData);
    // The expected counts leave out the flight read above, so they rely on Sent() returning just
    // the records written since the previous call.
    const std::vector<TBytes> first = SplitRecords(s.Sent());
    ASSERT_EQ(first.size(), c.emptyRecord ? 2u : 1u);
    for (const TBytes& r : first) EXPECT_EQ(r[0], 23);
    if (c.emptyRecord) {
      // With the least padding, the empty record encrypts to 32 bytes (20 of MAC, 12 of padding)
      // and the 40 bytes of data to 64. A first write of one byte would also give 32, and the two
      // records could not be told apart by size.
      EXPECT_LT(first[0].size(), first[1].size());
    }
    s.Layer().SendRecord(TBytes{'b'}, TScContentType::ctApplicationData);
    EXPECT_EQ(SplitRecords(s.Sent()).size(), 1u);
  }
}

TEST(ScriptedPeer, Tls13HelloFailures) {
  // supported_versions choosing 0x0304. This extension is what makes a ServerHello a TLS 1.3 one,
  // so the cases below all include it.
  const TBytes versions = Hex("002b00020304");
  {
    SCOPED_TRACE("session id not echoed");
    Script s(kAll);
    ScriptHello h;
    h.suite = 0x1301;
    // A complete X25519 share: 0x24 = 36 bytes of body are the group (2), the key length (2) and
    // the key (32). With the share in order, only the session id, left at the script's default,
    // differs from what the client expects.
    h.extensions = Concat({versions, Hex("00330024001d0020"), TBytes(32, 9)});
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seIllegalSessionIDParameter,
             AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("X25519 low-order share");
    Script s(kAll);
    ScriptHello h;
    h.suite = 0x1301;
    // TLS 1.3 has the server echo the client's session id. Without the echo this case would stop
    // at the check tested above and never reach the key share.
    h.sessionId = s.Hs().SessionInfo.SessionId;
    // u = 1: a point of order 4, whose shared secret is all zero.
    h.extensions = Concat({versions, Hex("00330024001d0020"), Hex("01"), TBytes(31, 0)});
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seIllegalKeyShareParameters,
             AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("retry for the group already shared");
    Script s(kAll);
    ScriptHello h;
    // A HelloRetryRequest is a ServerHello with one fixed random value. Setting that random is all
    // that turns this hello into a retry.
    h.random = kScriptRetryRandom;
    h.suite = 0x1301;
    h.sessionId = s.Hs().SessionInfo.SessionId;
    // In a retry, key_share names a group and carries no key, so the body is two bytes. 001d is
    // X25519, for which the first hello already held a share, so a new hello would change nothing.
    h.extensions = Concat({versions, Hex("00330002001d")});
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seVerifyKeyExAlgFailed,
             AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("a second retry");
    Script s(kAll);
    ScriptHello h;
    h.random = kScriptRetryRandom;
    h.suite = 0x1301;
    h.sessionId = s.Hs().SessionInfo.SessionId;
    h.extensions = Concat({versions, Hex("003300020017")});  // secp256r1
    const TBytes random(s.Hs().Randoms.begin(), s.Hs().Randoms.begin() + 32);
    const auto* groups = s.Hs().ClientExtensions()->Find<TTLSSupportedGroupsExtension>();
    const auto* shares = s.Hs().ClientExtensions()->Find<TTLSKeyShareExtension>();
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(shares, nullptr);
    // The counts are copied before the retry is fed, because groups and shares point into the
    // client's own extension list and show its later state. Reading them again afterwards relies
    // on the client editing those objects in place; if it replaced them, the pointers would
    // dangle.
    const int groupCount = groups->Count;
    const int groupGrease = groups->GreaseIndex;
    // Preconditions for the checks after the retry: with a single group, or with no GREASE entry
    // (index 0), "unchanged" would prove little.
    ASSERT_GT(groupCount, 1);
    ASSERT_NE(groupGrease, 0);
    s.Feed(ScriptRecord(22, ScriptServerHello(h)));
    // One change_cipher_spec, then the second ClientHello: its key shares
    // replaced by one secp256r1 share without a GREASE entry, supported_groups
    // and the GREASE extension as the first hello had them.
    const auto records = SplitRecords(s.Sent());
    ASSERT_EQ(records.size(), 2u);
    // The single change_cipher_spec record, sent in the clear: type 20, version 0x0303, length 1,
    // value 1.
    EXPECT_EQ(records[0], Hex("140303000101"));
    EXPECT_EQ(records[1][0], 22);
    EXPECT_EQ(groups->Count, groupCount);
    EXPECT_EQ(groups->GreaseIndex, groupGrease);
    EXPECT_EQ(shares->Count(), 1);
    EXPECT_EQ(shares->GetGroup(0), TScKExNamedGroupType::kex_secp256r1);
    EXPECT_EQ(shares->GreaseIndex, 0);
    EXPECT_NE(s.Hs().ClientExtensions()->Find<TTLSGreaseExtension>(), nullptr);
    // The second ClientHello keeps the first random.
    EXPECT_EQ(TBytes(s.Hs().Randoms.begin(), s.Hs().Randoms.begin() + 32), random);
    // This asks for a group not yet shared, so the refusal is for the second retry itself. Asking
    // for a shared group would end in seVerifyKeyExAlgFailed instead.
    h.extensions = Concat({versions, Hex("003300020018")});  // secp384r1
    s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seUnexpectedPacketType,
             AD::adUnexpectedMessage);
  }
}

// A HelloRetryRequest may ask for a cookie alone (a server that keeps no
// state until the client echoes it): the second ClientHello carries the
// cookie and the first hello's suites, key shares and groups unchanged. One that
// asks for nothing would not change the hello.
TEST(ScriptedPeer, Tls13RetryForACookieAlone) {
  const TBytes versions = Hex("002b00020304");
  // 18 bytes, which gives the lengths used below: 0x0012 for the cookie and 0x0014 = 20 for the
  // extension body with its two-byte length field.
  const TBytes cookie = Hex("c00c1e0102030405060708090a0b0c0d0e0f");
  struct Case {
    const char* name;
    TBytes extensions;
    bool refused;
  };
  const Case cases[] = {
      {"a cookie", Concat({versions, Hex("002c0014 0012"), cookie}), false},
      {"a cookie, no supported_versions first", Concat({Hex("002c0014 0012"), cookie, versions}),
       false},
      {"neither cookie nor key share", versions, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s(kAll);
    const auto sent = SplitRecords(s.ClientHelloRecords());
    ASSERT_EQ(sent.size(), 1u);
    // The first five bytes are the record header; the parser gets the handshake message alone.
    // That works because the line above has made sure the hello fills just one record.
    const ParsedClientHello first = ParseClientHello(TBytes(sent[0].begin() + 5, sent[0].end()));
    ASSERT_TRUE(first.Ok);
    ScriptHello h;
    h.random = kScriptRetryRandom;
    h.suite = 0x1301;
    h.sessionId = s.Hs().SessionInfo.SessionId;
    h.extensions = c.extensions;
    if (c.refused) {
      s.Expect(ScriptRecord(22, ScriptServerHello(h)), EC::seVerifyKeyExAlgFailed,
               AD::adIllegalParameter);
      continue;
    }
    s.Feed(ScriptRecord(22, ScriptServerHello(h)));
    const auto records = SplitRecords(s.Sent());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], Hex("140303000101"));
    const ParsedClientHello second =
        ParseClientHello(TBytes(records[1].begin() + 5, records[1].end()));
    ASSERT_TRUE(second.Ok);
    ASSERT_EQ(second.Extensions.count(44), 1u);
    // 44 is the cookie extension. Its body has to come back byte for byte, inner length included,
    // since the server may keep nothing else to recognise the client by.
    EXPECT_EQ(second.Extensions.at(44), Concat({Hex("0012"), cookie}));
    // key_share and supported_groups as the first hello had them.
    EXPECT_EQ(second.Extensions.at(51), first.Extensions.at(51));
    // 51 is key_share and 10 is supported_groups. Equal key_share bytes also show that the client
    // kept its key pair, as a fresh one would give another public key.
    EXPECT_EQ(second.Extensions.at(10), first.Extensions.at(10));
    EXPECT_EQ(second.Suites, first.Suites);
  }
}

// A TLS 1.3 session of Suite with one ticket, as if a server had issued it
// a moment ago.
std::unique_ptr<TScSSLSessionInfo> Tls13Session(TScSSLCipherAlgorithm suite) {
  auto session = std::make_unique<TScSSLSessionInfo>();
  session->Protocol = P::spTls13;
  session->CipherAlgorithm = suite;
  // The secret is as long as the output of the suite's hash: 48 bytes for SHA-384, otherwise 32.
  session->MasterSecret =
      TSecureBytes(CipherSuiteInfo(suite).Hash == TScHashAlgorithm::haSHA2_384 ? 48 : 32, 0x33);
  auto ticket = std::make_unique<TScNewSessionTicket>();
  ticket->Ticket = TBytes(48, 0xA5);
  // An hour of lifetime counted from the current time keeps the ticket unexpired while the test
  // runs, so the client has no reason of age to leave it out.
  ticket->Lifetime = 3600;
  ticket->ReceivedTime = static_cast<uint32_t>(CurrentUnixTime());
  ticket->Nonce = {0};
  session->NewSessionTickets.Add(std::move(ticket));
  session->SetEnabled(true);
  return session;
}

// RFC 8446 4.1.2: the hello that answers a HelloRetryRequest leaves out
// early_data, and RFC 8446 4.2.11 keeps the PSK only while the suite the
// server chose has the PSK's hash.
TEST(ScriptedPeer, Tls13RetryDropsEarlyDataAndAPskOfAnotherHash) {
  struct Case {
    const char* name;
    uint16_t retrySuite;
    bool pskKept;
  };
  const Case cases[] = {
      {"the PSK's suite", 0x1301, true},
      {"a suite with SHA-384", 0x1302, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The client's options get a bare pointer to this session, so it is declared before the Script
    // and outlives it.
    const auto session = Tls13Session(TScSSLCipherAlgorithm::caAES_128_GCM_SHA256);
    // The callback sets up the client before its first hello is built: the PSK and early_data it
    // adds are expected in that hello below.
    Script s(kAll, [&](ClientPump& pump) {
      pump.options.ResumeSession = session.get();
      pump.clientExtensions.Add(std::make_unique<TTLSEarlyDataExtension>());
    });
    const auto sent = SplitRecords(s.ClientHelloRecords());
    ASSERT_EQ(sent.size(), 1u);
    const ParsedClientHello first = ParseClientHello(TBytes(sent[0].begin() + 5, sent[0].end()));
    ASSERT_TRUE(first.Ok);
    // The first hello must hold both the PSK and early_data (42). Otherwise their absence from the
    // second one would say nothing about the retry.
    ASSERT_EQ(first.PskTickets.size(), 1u);
    ASSERT_EQ(first.Extensions.count(42), 1u);

    ScriptHello h;
    h.random = kScriptRetryRandom;
    // The session's suite uses SHA-256. 0x1301 uses it too, while 0x1302 uses SHA-384, under which
    // the client could not compute a binder for this PSK.
    h.suite = c.retrySuite;
    h.sessionId = s.Hs().SessionInfo.SessionId;
    h.extensions = Hex("002b00020304 003300020017");  // secp256r1
    s.Feed(ScriptRecord(22, ScriptServerHello(h)));
    const auto records = SplitRecords(s.Sent());
    ASSERT_EQ(records.size(), 2u);
    const ParsedClientHello second =
        ParseClientHello(TBytes(records[1].begin() + 5, records[1].end()));
    ASSERT_TRUE(second.Ok);
    // early_data goes in both cases, even when the PSK stays. pre_shared_key (41) depends on the
    // hash alone.
    EXPECT_EQ(second.Extensions.count(42), 0u);
    EXPECT_EQ(second.Extensions.count(41), c.pskKept ? 1u : 0u);
    EXPECT_EQ(second.PskTickets.size(), c.pskKept ? 1u : 0u);
  }
}

// Fixture for what follows the ServerHello in TLS 1.2 and older. Each test gets a new self-signed
// RSA certificate in its own temporary directory. A skip or a failed ASSERT in SetUp keeps the
// test body from running, so the tests use rsaDer_ without checking it.
class ScriptedKeyExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_EQ(RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                          "-subj", "/CN=localhost", "-keyout", dir_.File("k.pem"), "-out",
                          dir_.File("c.pem")},
                         dir_.File("req.log")),
              0);
    rsaDer_ = ScriptDerOf(dir_.File("c.pem"), dir_);
    ASSERT_FALSE(rsaDer_.empty());
  }
  // A client past the server's Certificate for Suite.
  std::unique_ptr<Script> AfterCertificate(uint16_t suite) {
    auto s = std::make_unique<Script>(kUpToTls12);
    ScriptHello h;
    h.suite = suite;
    // Both messages travel in one record, so the client also has to split them. Afterwards it
    // waits for a ServerKeyExchange with an ephemeral suite, or for what follows it with an RSA
    // one.
    s->Feed(ScriptRecord(22, Concat({ScriptServerHello(h), ScriptCertificate(rsaDer_)})));
    return s;
  }
  TempDir dir_;
  TBytes rsaDer_;
};

TEST_F(ScriptedKeyExchange, DheAndEcdheParameters) {
  // Prefixes a value with its length in two bytes, high byte first: 127 bytes get 00 7f and 1025
  // bytes get 04 01.
  auto vector16 = [](const TBytes& b) {
    return Concat({TBytes{uint8_t(b.size() >> 8), uint8_t(b.size())}, b});
  };
  TBytes prime(128, 0xFF);  // 2^1024 - 1: a stand-in of the right length
  {
    SCOPED_TRACE("a prime in 127 bytes");
    auto s = AfterCertificate(0x009E);  // DHE_RSA_AES_128_GCM_SHA256
    // p, g and Ys, with p of 127 bytes or 1016 bits, one byte shorter than the prime the next two
    // cases use. No signature follows in any of the DHE bodies, so each expected error has to come
    // from the parameters, before a signature is needed.
    const TBytes body =
        Concat({vector16(TBytes(127, 0xFF)), vector16({2}), vector16(TBytes(127, 5))});
    s->Expect(ScriptRecord(22, ScriptMessage(12, body)), EC::seErrorDiffieHelmanKeyLength,
              AD::adInsufficientSecurity);
  }
  {
    SCOPED_TRACE("Ys = 1, padded to the prime's length");
    auto s = AfterCertificate(0x009E);
    // 127 zero bytes and a 1 have the prime's full length, so a check of length alone would let
    // them through. With Ys = 1 the shared secret is 1 whatever the client's private key is.
    TBytes one(128, 0);
    one.back() = 1;
    const TBytes body = Concat({vector16(prime), vector16({2}), vector16(one)});
    s->Expect(ScriptRecord(22, ScriptMessage(12, body)), EC::seErrorServerKeyExchangePublicKey,
              AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("Ys = p - 1");
    auto s = AfterCertificate(0x009E);
    // Changing the last byte from FF to FE subtracts one. Powers of p - 1 are only 1 and p - 1, so
    // the shared secret would be one of two known values.
    TBytes pMinus1 = prime;
    pMinus1.back() = 0xFE;
    const TBytes body = Concat({vector16(prime), vector16({2}), vector16(pMinus1)});
    s->Expect(ScriptRecord(22, ScriptMessage(12, body)), EC::seErrorServerKeyExchangePublicKey,
              AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("a prime above 8192 bits");
    auto s = AfterCertificate(0x009E);
    // 1025 bytes are 8200 bits, just over the limit of 8192. The error code is the one for a short
    // prime, but the alert differs: handshake_failure, not insufficient_security.
    const TBytes big(1025, 0xFF);
    const TBytes body = Concat({vector16(big), vector16({2}), vector16(TBytes(1025, 3))});
    s->Expect(ScriptRecord(22, ScriptMessage(12, body)), EC::seErrorDiffieHelmanKeyLength,
              AD::adHandshakeFailure);
  }
  {
    SCOPED_TRACE("an ECDHE point of the wrong length");
    auto s = AfterCertificate(0xC02F);
    // 03 means a named curve, 0017 is secp256r1 and 0x40 announces 64 bytes. An uncompressed point
    // is 1 + 32 + 32 = 65 bytes; the first byte here is a valid 04, so only the length is wrong.
    const TBytes body = Concat({Hex("030017 40"), TBytes(64, 4)});  // secp256r1 wants 65
    s->Expect(ScriptRecord(22, ScriptMessage(12, body)), EC::seInvalidMessage, AD::adDecodeError);
  }
  {
    SCOPED_TRACE("a named-curve type other than 3");
    auto s = AfterCertificate(0xC02F);
    s->Expect(ScriptRecord(22, ScriptMessage(12, Hex("010017"))),
              EC::seECurveDomainTypeNotSupported, AD::adIllegalParameter);
  }
  {
    SCOPED_TRACE("a ServerKeyExchange for an RSA suite");
    auto s = AfterCertificate(0x009C);  // RSA_AES_128_GCM_SHA256
    // The body starts like a proper ECDHE one, but a plain RSA key exchange has no
    // ServerKeyExchange. The message is refused for being there, whatever it holds.
    s->Expect(ScriptRecord(22, ScriptMessage(12, Hex("0300170100"))),
              EC::seErrorServerKeyExchangeNonExportable, AD::adUnexpectedMessage);
  }
}

// An ephemeral key exchange without its ServerKeyExchange: the client has
// no server key to agree on, so the message after the Certificate is out of
// order (it once went on to a key exchange with no key). An RSA key
// exchange goes straight on.
TEST_F(ScriptedKeyExchange, ServerKeyExchangeLeftOut) {
  const TBytes done = ScriptMessage(14, {});
  // A well-formed CertificateRequest: one certificate type, four bytes of signature algorithms
  // (0401 and 0804) and an empty list of authorities. Its position is therefore the only ground
  // for refusing it.
  const TBytes request = ScriptMessage(13, Hex("01 01 0004 0401 0804 0000"));
  struct Case {
    const char* name;
    uint16_t suite;
    TBytes next;
    bool refused;
  };
  const Case cases[] = {
      {"ECDHE, ServerHelloDone", 0xC02F, done, true},
      {"DHE, ServerHelloDone", 0x009E, done, true},
      {"ECDHE, CertificateRequest", 0xC02F, request, true},
      {"RSA, ServerHelloDone", 0x009C, done, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = AfterCertificate(c.suite);
    if (c.refused) {
      s->Expect(ScriptRecord(22, c.next), EC::seUnexpectedPacketType, AD::adUnexpectedMessage);
      continue;
    }
    s->Feed(ScriptRecord(22, c.next));
    // The counterpart to the refused cases: with RSA the client encrypts its secret to the key in
    // the Certificate, so it lacks nothing and answers ServerHelloDone with its own flight.
    EXPECT_EQ(s->Hs().LastMessage, THandshakeType::htServerHelloDone);
    EXPECT_FALSE(s->Sent().empty());
  }
}

TEST_F(ScriptedKeyExchange, CertificateKeyChecks) {
  {
    SCOPED_TRACE("an empty certificate list");
    Script s(kUpToTls12);
    ScriptHello h;
    // The body is just the three-byte list length, zero. It parses, but leaves the client without
    // a server key.
    s.Expect(ScriptRecord(22, Concat({ScriptServerHello(h), ScriptMessage(11, Hex("000000"))})),
             EC::sePeerCertificateNotReceived, AD::adDecodeError);
  }
  {
    SCOPED_TRACE("an RSA key of 512 bits");
    ASSERT_EQ(RunProgram(
                  {"openssl", "req", "-x509", "-newkey", "rsa:512", "-nodes", "-days", "2", "-subj",
                   "/CN=small", "-keyout", dir_.File("k512.pem"), "-out", dir_.File("c512.pem")},
                  dir_.File("req512.log")),
              0);
    Script s(kUpToTls12);
    ScriptHello h;
    s.Expect(ScriptRecord(22, Concat({ScriptServerHello(h), ScriptCertificate(ScriptDerOf(
                                                                dir_.File("c512.pem"), dir_))})),
             EC::seErrorPublicKeyLength, AD::adInsufficientSecurity);
  }
  {
    SCOPED_TRACE("a DSA certificate");
    // openssl req takes DSA parameters from a file, so they are generated first and the key and
    // certificate are made from them.
    ASSERT_EQ(RunProgram({"openssl", "genpkey", "-genparam", "-algorithm", "DSA", "-pkeyopt",
                          "dsa_paramgen_bits:1024", "-out", dir_.File("dsap.pem")},
                         dir_.File("dsap.log")),
              0);
    ASSERT_EQ(RunProgram({"openssl", "req", "-x509", "-newkey", "dsa:" + dir_.File("dsap.pem"),
                          "-nodes", "-days", "2", "-subj", "/CN=dsa", "-keyout",
                          dir_.File("kdsa.pem"), "-out", dir_.File("cdsa.pem")},
                         dir_.File("reqdsa.log")),
              0);
    Script s(kUpToTls12);
    ScriptHello h;
    s.Expect(ScriptRecord(22, Concat({ScriptServerHello(h), ScriptCertificate(ScriptDerOf(
                                                                dir_.File("cdsa.pem"), dir_))})),
             EC::seInvalidPublicKeyAlgorithm, AD::adHandshakeFailure);
  }
}

}  // namespace
}  // namespace orvelle
