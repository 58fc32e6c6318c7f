// The client component against a scripted server on loopback, for what real
// servers will not send: a pre_shared_key answer that selects no offered
// identity, and sessions whose tickets are too long for a ClientHello's
// 16-bit lengths.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "security/crypto/random/random.h"
#include "security/runtime/date_time.h"
#include "security/tls/key_share_key.h"
#include "security/tls/ssl_client.h"
#include "support/peer_process.h"
#include "support/raw_record_server.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

// A session to offer with one ticket of TicketSize bytes, as if a server
// had issued it a moment ago.
std::unique_ptr<TScSSLSessionInfo> SessionWithTicket(P protocol, size_t ticketSize) {
  auto session = std::make_unique<TScSSLSessionInfo>();
  session->Protocol = protocol;
  session->CipherAlgorithm = protocol == P::spTls13
                                 ? TScSSLCipherAlgorithm::caAES_128_GCM_SHA256
                                 : TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256;
  session->MasterSecret = TSecureBytes(protocol == P::spTls13 ? 32 : 48, 0x33);
  session->SessionId = TBytes(32, 0x51);
  auto ticket = std::make_unique<TScNewSessionTicket>();
  ticket->Ticket = TBytes(ticketSize, 0xA5);
  ticket->Lifetime = 3600;
  ticket->ReceivedTime = static_cast<uint32_t>(CurrentUnixTime());
  ticket->Nonce = {0};
  session->NewSessionTickets.Add(std::move(ticket));
  return session;
}

// Offers Session to the server on Port; what the handshake raised, or
// nothing.
std::optional<EScError> Offer(const TScSSLSessionInfo& session, int port) {
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(port);
  client.SetTimeout(5);
  client.SecurityOptions().TrustServerCertificate = true;
  client.SetSessionInfo(&session);
  try {
    client.Connect();
    client.SetIsSecure(true);
  } catch (const EScError& e) {
    return e;
  } catch (const Exception&) {
    // The scripted server hangs up: a socket error, not what these tests
    // look at.
  }
  return std::nullopt;
}

// A TLS 1.3 ServerHello (or HelloRetryRequest) to Hello with Suite,
// resuming with the identity Selected when there is one.
TBytes ResumingServerHello(const ParsedClientHello& hello, bool retry,
                           std::optional<uint16_t> selected, uint16_t suite = 0x1301) {
  TBytes body = {3, 3};
  const TBytes random =
      retry ? Hex("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c")
            : TBytes(32, 0x42);
  body.insert(body.end(), random.begin(), random.end());
  body.push_back(static_cast<uint8_t>(hello.SessionId.size()));
  body.insert(body.end(), hello.SessionId.begin(), hello.SessionId.end());
  body.push_back(uint8_t(suite >> 8));
  body.push_back(uint8_t(suite));
  body.push_back(0);
  TBytes extensions = Hex("002b 0002 0304");
  if (retry) {
    extensions = Concat({extensions, Hex("0033 0002 0017")});  // secp256r1, no share yet
  } else {
    const TBytes share = TKeyShareKey::Generate(TScECName::x25519)->EncodedPublicKey();
    extensions = Concat({extensions, Hex("0033 0024 001d 0020"), share});
  }
  if (selected) {
    extensions =
        Concat({extensions, Hex("0029 0002"), TBytes{uint8_t(*selected >> 8), uint8_t(*selected)}});
  }
  body.push_back(uint8_t(extensions.size() >> 8));
  body.push_back(uint8_t(extensions.size()));
  body.insert(body.end(), extensions.begin(), extensions.end());
  return PlainRecord(22, HandshakeMessage(2, body));
}

TEST(ScriptedServerPsk, SelectedIdentityMustBeOneOffered) {
  InitializeGlobalRandom();
  struct Case {
    const char* name;
    bool retry;
    uint16_t selected;
    // The error of a refusal with illegal_parameter; seSuccess: none.
    TScErrorCode refusal;
  };
  const Case cases[] = {
      {"the one identity offered", false, 0, TScErrorCode::seSuccess},
      {"the second of one", false, 1, TScErrorCode::seWrongExtensionData},
      {"the last 16-bit index", false, 0xFFFF, TScErrorCode::seWrongExtensionData},
      // RFC 8446 4.2: pre_shared_key has no place in a HelloRetryRequest.
      {"in a HelloRetryRequest", true, 0, TScErrorCode::seMisplacedExtension},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> answer{-1};  // the record type the client answered with
    std::atomic<int> alert{-1};
    RawRecordServer server([&](int fd) {
      const ParsedClientHello hello = ParseClientHello(ReadHandshakeMessage(fd));
      if (!hello.Ok || hello.PskTickets.size() != 1) return;
      SendAll(fd, ResumingServerHello(hello, c.retry, c.selected));
      const TBytes record = ReadRecord(fd);
      if (record.size() < 5) return;
      answer = record[0];
      if (record[0] == 21 && record.size() == 7) alert = record[6];
    });
    ASSERT_TRUE(server.Ok());
    const auto session = SessionWithTicket(P::spTls13, 100);
    const std::optional<EScError> error = Offer(*session, server.Port());
    server.Join();
    if (c.refusal != TScErrorCode::seSuccess) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->ErrorCode(), c.refusal) << error->what();
      EXPECT_EQ(answer, 21);
      EXPECT_EQ(alert, 47);
    } else {
      // The client goes on: its ChangeCipherSpec follows the ServerHello.
      EXPECT_EQ(answer, 20);
    }
  }
}

TEST(ScriptedServerTickets, ATicketTooLongForTheHelloIsNotOffered) {
  InitializeGlobalRandom();
  struct Case {
    const char* name;
    P protocol;
    size_t ticket;
    bool offered;
  };
  const Case cases[] = {
      {"TLS 1.3, 60000 bytes", P::spTls13, 60000, true},
      {"TLS 1.3, 65400 bytes: fits the identity, not the extensions", P::spTls13, 65400, false},
      {"TLS 1.3, 65535 bytes", P::spTls13, 65535, false},
      {"TLS 1.3, 70000 bytes", P::spTls13, 70000, false},
      {"TLS 1.2, 60000 bytes", P::spTls12, 60000, true},
      {"TLS 1.2, 65500 bytes", P::spTls12, 65500, false},
      {"TLS 1.2, 70000 bytes", P::spTls12, 70000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedClientHello hello;
    RawRecordServer server([&](int fd) { hello = ParseClientHello(ReadHandshakeMessage(fd)); });
    ASSERT_TRUE(server.Ok());
    const auto session = SessionWithTicket(c.protocol, c.ticket);
    Offer(*session, server.Port());
    server.Join();
    // Every length of the hello frames exactly what follows it.
    ASSERT_TRUE(hello.Ok);
    if (c.protocol == P::spTls13) {
      if (c.offered) {
        ASSERT_EQ(hello.PskTickets.size(), 1u);
        EXPECT_EQ(hello.PskTickets[0], TBytes(c.ticket, 0xA5));
        EXPECT_EQ(hello.BinderLengths, std::vector<size_t>{32});
      } else {
        EXPECT_EQ(hello.Extensions.count(41), 0u);  // pre_shared_key
        // psk_key_exchange_modes stays: a new ticket is welcome.
        EXPECT_EQ(hello.Extensions.count(45), 1u);
      }
    } else {
      // The session ticket extension stays, empty: a new ticket is welcome.
      ASSERT_EQ(hello.Extensions.count(35), 1u);
      EXPECT_EQ(hello.Extensions[35].size(), c.offered ? c.ticket : 0u);
    }
  }
}

// A TLS 1.2 ServerHello with Version, the session id Id, Suite and the
// empty session_ticket extension, followed in its record by Next.
// A TLS 1.2 ServerHello; Ticket: with the session_ticket extension, which
// a server sends only to a client that sent it.
TBytes Tls12ServerHello(const TBytes& version, const TBytes& id, uint16_t suite, const TBytes& next,
                        bool ticket) {
  const TBytes extensions = ticket ? Hex("ff01 0001 00  0023 0000") : Hex("ff01 0001 00");
  const TBytes body = Concat(
      {version, TBytes(32, 0x42), TBytes{uint8_t(id.size())}, id,
       TBytes{uint8_t(suite >> 8), uint8_t(suite), 0, 0, uint8_t(extensions.size())}, extensions});
  return PlainRecord(22, Concat({HandshakeMessage(2, body), next}));
}

// A resuming hello offers the session beside the configured suites and
// versions. The server decides: a ServerHello that resumes keeps the
// session's version and suite (a TLS 1.3 PSK: a suite of its hash), any
// other is refused with illegal_parameter; one that does not resume starts
// a full handshake with what the server chose.
TEST(ScriptedServerResumption, TheServerHelloDecidesWhetherTheSessionResumes) {
  InitializeGlobalRandom();
  struct Case {
    const char* name;
    P session;
    TBytes version;  // of a TLS 1.2 answer; empty: a TLS 1.3 one
    bool echo;       // TLS 1.2: the session id comes back; TLS 1.3: the PSK is taken
    uint16_t suite;
    TBytes next;  // what follows a TLS 1.2 ServerHello in its record
    int answer;   // the record type the client answers with, -1 for none
    int alert;    // with the alert, or -1
    std::optional<TScErrorCode> error;
  };
  using EC = TScErrorCode;
  // Only a resumed TLS 1.2 handshake takes a NewSessionTicket right after
  // the ServerHello; a full one refuses it as out of order.
  const TBytes ticket = HandshakeMessage(4, Hex("00000e10 0003 a5a5a5"));
  // The start of a Certificate: the client waits for the rest.
  const TBytes certificate = Hex("0b000064");
  const Case cases[] = {
      {"TLS 1.2 resumed", P::spTls12, Hex("0303"), true, 0xC02F, ticket, -1, -1, std::nullopt},
      {"TLS 1.2 resumed with another suite", P::spTls12, Hex("0303"), true, 0xC030, ticket, 21, 47,
       EC::seVerifyEncAlgFailed},
      {"TLS 1.2 resumed as TLS 1.1", P::spTls12, Hex("0302"), true, 0xC013, ticket, 21, 47,
       EC::seNotAgreeOnProtocol},
      {"TLS 1.2, a new session", P::spTls12, Hex("0303"), false, 0xC02F, ticket, 21, 10,
       EC::seUnexpectedPacketType},
      {"TLS 1.2, a new session with another suite", P::spTls12, Hex("0303"), false, 0xC030, ticket,
       21, 10, EC::seUnexpectedPacketType},
      {"TLS 1.3 session, a new TLS 1.2 session", P::spTls13, Hex("0303"), false, 0xC02F,
       certificate, -1, -1, std::nullopt},
      // After a TLS 1.3 ServerHello the client goes on with its
      // change_cipher_spec.
      {"TLS 1.3 resumed", P::spTls13, {}, true, 0x1301, {}, 20, -1, std::nullopt},
      {"TLS 1.3 resumed with another suite of the PSK's hash",
       P::spTls13,
       {},
       true,
       0x1303,
       {},
       20,
       -1,
       std::nullopt},
      {"TLS 1.3 resumed with a suite of another hash",
       P::spTls13,
       {},
       true,
       0x1302,
       {},
       21,
       47,
       EC::seVerifyEncAlgFailed},
      {"TLS 1.3, a new session with a suite of another hash",
       P::spTls13,
       {},
       false,
       0x1302,
       {},
       20,
       -1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> answer{-1};
    std::atomic<int> alert{-1};
    std::atomic<bool> offered{false};
    const auto session = SessionWithTicket(c.session, 100);
    RawRecordServer server([&](int fd) {
      const ParsedClientHello hello = ParseClientHello(ReadHandshakeMessage(fd));
      if (!hello.Ok) return;
      // The session and the configured suites besides.
      const uint16_t own = c.session == P::spTls13 ? 0x1301 : 0xC02F;
      offered = hello.Suites.size() > 1 &&
                std::find(hello.Suites.begin(), hello.Suites.end(), own) != hello.Suites.end() &&
                (c.session == P::spTls13 ? hello.PskTickets.size() == 1
                                         : hello.SessionId == session->SessionId);
      if (c.version.empty()) {
        SendAll(fd, ResumingServerHello(
                        hello, false, c.echo ? std::optional<uint16_t>(0) : std::nullopt, c.suite));
      } else {
        SendAll(fd, Tls12ServerHello(c.version, c.echo ? hello.SessionId : TBytes(32, 7), c.suite,
                                     c.next, hello.Extensions.count(35) != 0));
      }
      const TBytes record = ReadRecord(fd, 1000);
      if (record.size() < 5) return;
      answer = record[0];
      if (record[0] == 21 && record.size() == 7) alert = record[6];
    });
    ASSERT_TRUE(server.Ok());
    const std::optional<EScError> error = Offer(*session, server.Port());
    server.Join();
    EXPECT_TRUE(offered);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(alert, c.alert);
    if (c.error) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->ErrorCode(), *c.error) << error->what();
    }
  }
}

}  // namespace
}  // namespace orvelle
