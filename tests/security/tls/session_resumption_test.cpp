// Resuming sessions against openssl s_server on loopback: TLS 1.2 by session
// id and by ticket, TLS 1.3 by a ticket's PSK with ECDHE, and servers that
// decline, which must give a full handshake and never a failure. The
// server's own view comes from the status page of -www ("Reused, ..." or
// "New, ...").

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "security/tls/key_share_key.h"
#include "security/tls/ssl_client.h"
#include "security/x509/certificate.h"
#include "support/client_text.h"
#include "support/status_page_visit.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

const TScSSLProtocols kTls12{P::spTls12};
const TScSSLProtocols kEvery{P::spTls1, P::spTls11, P::spTls12, P::spTls13};

// The checker's settings, and session tickets when asked for.
void Configure(TScSSLClient& client, int port, TScSSLProtocols protocols, bool tickets) {
  ConfigureLoopbackClient(client, port, protocols);
  client.SecurityOptions().SetUseSecureSessionResumption(tickets);
}

class Resumption : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl is not installed";
  }
  // The self-signed localhost certificate of the test PKI.
  int StartServer(std::vector<std::string> args) {
    args.push_back("-www");
    server_.reset();
    server_ = std::make_unique<PkiServer>("self", "", args);
    return server_->Port();
  }
  std::string Log() const { return server_ ? server_->Log() : ""; }

  std::unique_ptr<PkiServer> server_;
};

// How the second connection comes about.
enum class Second {
  kNewClient,        // a new client offers a copy of the session
  kSameClient,       // the client that made it connects again
  kRestartedServer,  // as kSameClient, to a new server that knows nothing of it
  kTicketsOff,       // as kNewClient, session tickets switched off after SetSessionInfo
};

struct ResumeCase {
  const char* name;
  std::vector<std::string> server;
  bool tls13;
  bool tickets;  // session tickets on in the first connection
  Second second;
  bool resumed;
};

const ResumeCase kResumeCases[] = {
    {"TLS 1.2 by session id", {"-tls1_2", "-no_ticket"}, false, false, Second::kNewClient, true},
    {"TLS 1.2 by ticket", {"-tls1_2", "-no_cache"}, false, true, Second::kNewClient, true},
    {"TLS 1.2 by ticket, same client",
     {"-tls1_2", "-no_cache"},
     false,
     true,
     Second::kSameClient,
     true},
    {"TLS 1.2 CBC suite by session id",
     {"-tls1_2", "-no_ticket", "-cipher", "ECDHE-ECDSA-AES128-SHA"},
     false,
     false,
     Second::kNewClient,
     true},
    {"TLS 1.3 by PSK (SHA-384 binder)", {"-tls1_3"}, true, false, Second::kNewClient, true},
    {"TLS 1.3 by PSK (SHA-256 binder), same client",
     {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"},
     true,
     false,
     Second::kSameClient,
     true},
    {"TLS 1.2 server without cache or tickets",
     {"-tls1_2", "-no_cache", "-no_ticket"},
     false,
     true,
     Second::kNewClient,
     false},
    {"TLS 1.2 server that forgot the session",
     {"-tls1_2"},
     false,
     true,
     Second::kRestartedServer,
     false},
    {"TLS 1.2 tickets switched off",
     {"-tls1_2", "-no_cache"},
     false,
     true,
     Second::kTicketsOff,
     false},
    {"TLS 1.3 server that sends no tickets",
     {"-tls1_3", "-num_tickets", "0"},
     true,
     false,
     Second::kNewClient,
     false},
    {"TLS 1.3 server that forgot the ticket",
     {"-tls1_3"},
     true,
     false,
     Second::kRestartedServer,
     false},
    // The hello after the HelloRetryRequest offers the PSK again.
    {"TLS 1.3 server that asks for another group (HelloRetryRequest)",
     {"-tls1_3", "-groups", "P-256"},
     true,
     false,
     Second::kNewClient,
     true},
};

TEST_F(Resumption, SecondConnectionOffersTheFirstSession) {
  for (const ResumeCase& c : kResumeCases) {
    SCOPED_TRACE(c.name);
    const P protocol = c.tls13 ? P::spTls13 : P::spTls12;
    int port = StartServer(c.server);
    ASSERT_GT(port, 0) << Log();

    auto first = std::make_unique<TScSSLClient>();
    Configure(*first, port, c.tls13 ? kEvery : kTls12, c.tickets);
    const StatusPageVisit one = FetchStatusPage(*first);
    ASSERT_TRUE(one.ok) << one.error << "\n" << Log();
    EXPECT_EQ(one.ServerSays(), "New");
    EXPECT_FALSE(one.resumed);
    EXPECT_EQ(one.certificates, 1u);
    const TScSSLCipherAlgorithm sessionSuite = first->GetSessionInfo()->CipherAlgorithm;

    std::unique_ptr<TScSSLClient> second;
    if (c.second == Second::kSameClient || c.second == Second::kRestartedServer) {
      if (c.second == Second::kRestartedServer) port = StartServer(c.server);
      ASSERT_GT(port, 0) << Log();
      second = std::move(first);
      second->SetPort(port);
      second->SetSessionInfo(second->GetSessionInfo());
    } else {
      TScSSLSessionInfo saved;
      saved.Assign(*first->GetSessionInfo());
      // The copy must not depend on the client that made it.
      first.reset();
      second = std::make_unique<TScSSLClient>();
      Configure(*second, port, kEvery, false);
      second->SetSessionInfo(&saved);
    }
    // The session is offered beside the configured suites and versions.
    EXPECT_TRUE(second->Protocols().contains(protocol));
    const auto suites = second->CipherSuites().GetCipherSuites();
    EXPECT_NE(std::find(suites.begin(), suites.end(), sessionSuite), suites.end());
    EXPECT_GT(suites.size(), 1u);
    if (c.second == Second::kTicketsOff) {
      second->SecurityOptions().SetUseSecureSessionResumption(false);
    }

    const StatusPageVisit two = FetchStatusPage(*second);
    ASSERT_TRUE(two.ok) << two.error << "\n" << Log();
    EXPECT_EQ(two.ServerSays(), c.resumed ? "Reused" : "New") << two.page;
    EXPECT_EQ(two.resumed, c.resumed);
    // An abbreviated handshake has no certificate messages; the session
    // still names the server's certificate.
    EXPECT_EQ(two.certificates, c.resumed ? 0u : 1u);
    EXPECT_EQ(two.remoteSubject, one.remoteSubject);
    EXPECT_EQ(second->GetSessionInfo()->Protocol, protocol);
  }
}

// A server that changed between two connections (restarted under another
// version or suite) cannot resume the session; the client offers it beside
// its configured versions and suites, and the server makes a full
// handshake with what it speaks now.
TEST_F(Resumption, AServerThatChangedGivesAFullHandshake) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    P protocol;         // after the change
    const char* suite;  // after the change
  };
  const Case cases[] = {
      {"TLS 1.2, then TLS 1.3 alone", {"-tls1_2"}, {"-tls1_3"}, P::spTls13, nullptr},
      {"TLS 1.3, then TLS 1.2 alone", {"-tls1_3"}, {"-tls1_2"}, P::spTls12, nullptr},
      {"TLS 1.2, then another suite",
       {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"},
       {"-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"},
       P::spTls12,
       "ECDHE_ECDSA_CHACHA20_POLY1305_SHA256"},
      {"TLS 1.3, then a suite of another hash",
       {"-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384"},
       {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"},
       P::spTls13,
       "AES_128_GCM_SHA256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int port = StartServer(c.before);
    ASSERT_GT(port, 0) << Log();
    TScSSLClient client;
    Configure(client, port, kEvery, true);
    const StatusPageVisit one = FetchStatusPage(client);
    ASSERT_TRUE(one.ok) << one.error << "\n" << Log();
    ASSERT_TRUE(client.GetSessionInfo()->Protocol != P::spTls13 ||
                client.GetSessionInfo()->NewSessionTickets.Count() > 0);

    port = StartServer(c.after);
    ASSERT_GT(port, 0) << Log();
    client.SetPort(port);
    client.SetSessionInfo(client.GetSessionInfo());
    const StatusPageVisit two = FetchStatusPage(client);
    ASSERT_TRUE(two.ok) << two.error << "\n" << Log();
    EXPECT_EQ(two.ServerSays(), "New") << two.page;
    EXPECT_FALSE(two.resumed);
    EXPECT_EQ(two.certificates, 1u);
    const TScSSLSessionInfo* session = client.GetSessionInfo();
    EXPECT_EQ(session->Protocol, c.protocol);
    if (c.suite != nullptr) {
      EXPECT_EQ(TCipherSuites::CipherAlgorithmToName(session->CipherAlgorithm), c.suite);
    }
  }
}

// A resumed session can be resumed again: the tickets it brings (TLS 1.3)
// or the session it keeps (TLS 1.2) serve a third connection. The client's
// extension list carries no keys from one connection to the next.
TEST_F(Resumption, AResumedSessionResumesAgain) {
  for (const bool tls13 : {false, true}) {
    SCOPED_TRACE(tls13 ? "TLS 1.3" : "TLS 1.2");
    const int port = StartServer({tls13 ? "-tls1_3" : "-tls1_2"});
    ASSERT_GT(port, 0) << Log();
    TScSSLClient client;
    Configure(client, port, kEvery, true);
    std::vector<std::string> says;
    std::vector<TBytes> keyShares;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) client.SetSessionInfo(client.GetSessionInfo());
      const StatusPageVisit v = FetchStatusPage(client);
      ASSERT_TRUE(v.ok) << i << ": " << v.error << "\n" << Log();
      says.push_back(v.ServerSays());
      if (const auto* shares = client.ClientExtensions().Find<TTLSKeyShareExtension>()) {
        keyShares.push_back(shares->GetKey(0)->EncodedPublicKey());
      }
    }
    EXPECT_EQ(says, (std::vector<std::string>{"New", "Reused", "Reused"}));
    if (tls13) {
      // Each connection has keys of its own.
      ASSERT_EQ(keyShares.size(), 3u);
      EXPECT_NE(keyShares[0], keyShares[1]);
      EXPECT_NE(keyShares[1], keyShares[2]);
      // The client needs the server's key share: no PSK without (EC)DHE.
      const auto* modes = client.ClientExtensions().Find<TTLSPskKeyExchangeModesExtension>();
      ASSERT_NE(modes, nullptr);
      EXPECT_EQ(modes->Modes, TScPskKeyExchangeModes{TScPskKeyExchangeMode::psk_dhe_ke});
    }
  }
}

// A stored ticket too long for the hello's 16-bit lengths is not offered:
// the server sees a well-formed hello and makes a full handshake.
TEST_F(Resumption, ATicketTooLongForAHelloGivesAFullHandshake) {
  struct Case {
    const char* name;
    std::vector<std::string> server;
    bool tls13;
    size_t ticket;
  };
  const Case cases[] = {
      {"TLS 1.2, the ticket fits its field but not the extensions",
       {"-tls1_2", "-no_cache"},
       false,
       65500},
      {"TLS 1.2, beyond 16 bits", {"-tls1_2", "-no_cache"}, false, 70000},
      {"TLS 1.3, the ticket fits its field but not the extensions", {"-tls1_3"}, true, 65400},
      {"TLS 1.3, beyond 16 bits", {"-tls1_3"}, true, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = StartServer(c.server);
    ASSERT_GT(port, 0) << Log();
    TScSSLSessionInfo saved;
    {
      TScSSLClient first;
      Configure(first, port, c.tls13 ? kEvery : kTls12, !c.tls13);
      const StatusPageVisit one = FetchStatusPage(first);
      ASSERT_TRUE(one.ok) << one.error << "\n" << Log();
      saved.Assign(*first.GetSessionInfo());
    }
    ASSERT_GT(saved.NewSessionTickets.Count(), 0);
    saved.NewSessionTickets.Items(0)->Ticket = TBytes(c.ticket, 0x5A);
    TScSSLClient second;
    Configure(second, port, kEvery, false);
    second.SetSessionInfo(&saved);
    const StatusPageVisit two = FetchStatusPage(second);
    ASSERT_TRUE(two.ok) << two.error << "\n" << Log();
    EXPECT_EQ(two.ServerSays(), "New") << two.page;
    EXPECT_FALSE(two.resumed);
  }
}

// gnutls-serv goes on resuming after its HelloRetryRequest: the second hello
// must offer the PSK again, with a binder over the new transcript. The
// server's debug log shows each retry and the supported_groups of every
// hello: the hello that answers a retry repeats the first one's.
TEST_F(Resumption, GnutlsResumesAcrossAHelloRetryRequest) {
  if (!PkiGnutlsServer::Available()) GTEST_SKIP() << "gnutls-serv is not installed";
  struct Case {
    const char* name;
    const char* priority;
    size_t retries;  // one per connection, each answered by a second hello
  };
  const Case cases[] = {
      {"no retry", "NORMAL:-VERS-ALL:+VERS-TLS1.3", 0},
      {"retry for secp256r1", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP256R1", 2},
  };
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PkiGnutlsServer server("self", {"--echo", "--priority", c.priority, "-d", "4"});
    ASSERT_TRUE(server.Ok()) << server.Log();
    TScSSLSessionInfo saved;
    {
      TScSSLClient first;
      Configure(first, server.Port(), kEvery, false);
      first.Connect();
      first.SetIsSecure(true);
      WriteText(first, "one\n");
      EXPECT_EQ(ReadText(first, 1000), "one\n");
      first.Disconnect();
      saved.Assign(*first.GetSessionInfo());
    }
    ASSERT_GT(saved.NewSessionTickets.Count(), 0) << server.Log();
    TScSSLClient second;
    Configure(second, server.Port(), kEvery, false);
    second.SetSessionInfo(&saved);
    try {
      second.Connect();
      second.SetIsSecure(true);
      WriteText(second, "two\n");
      EXPECT_EQ(ReadText(second, 1000), "two\n");
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n" << server.Log();
      continue;
    }
    EXPECT_TRUE(second.SessionResumed());
    const std::string log = server.Log();
    EXPECT_EQ(count(log, "HELLO RETRY REQUEST was queued"), c.retries);
    // Two connections, each hello with the same supported_groups.
    const std::string groupsLine = "Parsing extension 'Supported Groups/10' (";
    std::vector<std::string> sizes;
    for (size_t at = log.find(groupsLine); at != std::string::npos;
         at = log.find(groupsLine, at + 1)) {
      const size_t from = at + groupsLine.size();
      sizes.push_back(log.substr(from, log.find(' ', from) - from));
    }
    ASSERT_EQ(sizes.size(), 2 + c.retries) << log;
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), sizes.front()),
              static_cast<std::ptrdiff_t>(sizes.size()));
    const auto* groups = second.ClientExtensions().Find<TTLSSupportedGroupsExtension>();
    ASSERT_NE(groups, nullptr);
    EXPECT_GT(groups->Count, 1);
  }
}

TEST(ResumptionSettings, SetSessionInfoTakesTheSessionsParameters) {
  TScSSLClient client;
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { client.SetSessionInfo(nullptr); });

  TScSSLSessionInfo session;
  session.CipherAlgorithm = TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA;
  session.Protocol = P::spTls12;
  session.DisableInsertEmptyFragment = true;
  session.MasterSecret = TSecureBytes(48, 7);
  auto ticket = std::make_unique<TScNewSessionTicket>();
  ticket->Ticket = {1, 2, 3};
  session.NewSessionTickets.Add(std::move(ticket));
  // The session is one offer beside the configured suites and versions: a
  // suite or version the configuration lacks is added, the rest stays.
  client.CipherSuites().Clear();
  client.CipherSuites().AddSuite(TScSSLCipherAlgorithm::caAES_128_GCM_SHA256);
  client.SetSessionInfo(&session);
  EXPECT_EQ(client.CipherSuites().GetCipherSuites(),
            (std::vector<TScSSLCipherAlgorithm>{TScSSLCipherAlgorithm::caAES_128_GCM_SHA256,
                                                session.CipherAlgorithm}));
  EXPECT_EQ(client.Protocols(), (TScSSLProtocols{P::spTls11, P::spTls12}));
  EXPECT_TRUE(client.DisableInsertEmptyFragment());
  EXPECT_TRUE(client.SecurityOptions().UseSecureSessionResumption());
  const auto* extension = client.ClientExtensions().Find<TTLSSessionTicketExtension>();
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->Ticket, (TBytes{1, 2, 3}));

  // Without tickets the extension asks for a new one.
  session.NewSessionTickets.Clear();
  client.SetSessionInfo(&session);
  EXPECT_TRUE(extension->Ticket.empty());

  // A TLS 1.3 session leaves the TLS 1.2 ticket switch alone.
  TScSSLClient other;
  session.Protocol = P::spTls13;
  session.CipherAlgorithm = TScSSLCipherAlgorithm::caAES_128_GCM_SHA256;
  other.SetSessionInfo(&session);
  EXPECT_FALSE(other.SecurityOptions().UseSecureSessionResumption());
  EXPECT_EQ(other.Protocols(), (TScSSLProtocols{P::spTls11, P::spTls12, P::spTls13}));
  const auto defaults = TScSSLCipherSuites::DefaultCipherSuites(false);
  EXPECT_EQ(other.CipherSuites().GetCipherSuites(), defaults);
  ASSERT_NE(std::find(defaults.begin(), defaults.end(), session.CipherAlgorithm), defaults.end());
  EXPECT_FALSE(other.SessionResumed());
}

}  // namespace
}  // namespace orvelle
