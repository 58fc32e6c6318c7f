// The client component against a strict TLS 1.3 server on loopback:
// openssl s_server behind the relay of support/strict_front.h, which
// refuses a second ClientHello that changes more than a HelloRetryRequest
// allows and sends tickets only to clients that list a PSK key exchange
// mode, as widely deployed servers do where s_server is lenient.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "security/tls/ssl_client.h"
#include "security/x509/certificate.h"
#include "support/client_text.h"
#include "support/raw_record_server.h"
#include "support/status_page_visit.h"
#include "support/strict_front.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

// Two s_server processes with Args serving the self-signed localhost
// certificate, the second without tickets, and the front before them.
class StrictServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl is not installed";
  }
  void Start(std::vector<std::string> args) {
    args.push_back("-www");
    front_.reset();
    tickets_ = std::make_unique<PkiServer>("self", "", args);
    args.insert(args.end(), {"-num_tickets", "0"});
    plain_ = std::make_unique<PkiServer>("self", "", args);
    ASSERT_TRUE(tickets_->Ok()) << tickets_->Log();
    ASSERT_TRUE(plain_->Ok()) << plain_->Log();
    front_ = std::make_unique<StrictFront>(tickets_->Port(), plain_->Port());
    ASSERT_TRUE(front_->Ok());
  }
  std::string Refusals() const {
    std::string out;
    for (const std::string& line : front_->Refusals()) out += line + "\n";
    return out;
  }

  std::unique_ptr<PkiServer> tickets_;
  std::unique_ptr<PkiServer> plain_;
  std::unique_ptr<StrictFront> front_;
};

// A server whose groups do not include the client's first key share asks
// for another: the second hello is the first one again but for that key
// share, and the host is judged as any other.
TEST_F(StrictServer, TheHelloAfterARetryRepeatsTheFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> server;
    bool resume;  // a second connection offers the first one's session
  };
  const Case cases[] = {
      {"P-256 alone", {"-tls1_3", "-groups", "P-256"}, false},
      {"P-384 alone, TLS 1.2 as well", {"-groups", "P-384"}, false},
      {"P-256 alone, resuming", {"-tls1_3", "-groups", "P-256"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.server);
    TScSSLClient client;
    ConfigureLoopbackClient(client, front_->Port(), kAll);
    const StatusPageVisit one = FetchStatusPage(client);
    ASSERT_TRUE(one.ok) << one.error << "\n" << Refusals();
    EXPECT_EQ(one.protocol, P::spTls13);
    EXPECT_EQ(one.certificates, 1u);
    EXPECT_EQ(front_->Retries(), 1);
    if (c.resume) {
      ASSERT_GT(one.tickets, 0);
      client.SetSessionInfo(client.GetSessionInfo());
      const StatusPageVisit two = FetchStatusPage(client);
      ASSERT_TRUE(two.ok) << two.error << "\n" << Refusals();
      EXPECT_TRUE(two.resumed);
      EXPECT_NE(two.page.find("Reused, "), std::string::npos) << two.page;
      EXPECT_EQ(front_->Retries(), 2);
    }
    EXPECT_EQ(Refusals(), "");
  }
}

// RFC 8446 4.2.9: a server sends tickets only for the PSK modes a client
// lists. The client lists psk_dhe_ke in every hello that offers TLS 1.3,
// so its tickets come and a second connection resumes.
TEST_F(StrictServer, TicketsComeToAClientThatListsAPskMode) {
  struct Case {
    const char* name;
    std::vector<std::string> server;
  };
  const Case cases[] = {
      {"TLS 1.3", {"-tls1_3"}},
      {"TLS 1.2 and 1.3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.server);
    TScSSLClient client;
    ConfigureLoopbackClient(client, front_->Port(), kAll);
    const StatusPageVisit one = FetchStatusPage(client);
    ASSERT_TRUE(one.ok) << one.error << "\n" << Refusals();
    EXPECT_EQ(one.protocol, P::spTls13);
    EXPECT_EQ(front_->TicketConnections(), 1);
    ASSERT_GT(one.tickets, 0) << tickets_->Log();

    client.SetSessionInfo(client.GetSessionInfo());
    const StatusPageVisit two = FetchStatusPage(client);
    ASSERT_TRUE(two.ok) << two.error << "\n" << Refusals();
    EXPECT_TRUE(two.resumed);
    EXPECT_NE(two.page.find("Reused, "), std::string::npos) << two.page;
    EXPECT_EQ(front_->TicketConnections(), 2);
    EXPECT_EQ(Refusals(), "");
  }
}

}  // namespace
}  // namespace orvelle
