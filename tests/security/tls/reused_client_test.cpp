// A client component that connects again: what a HelloRetryRequest changed
// for one handshake (the key shares narrowed to one share of the server's
// group, its cookie) stays with that handshake. The first connection goes to
// `openssl s_server` with one group (a handshake that completes) or to a
// scripted server that hangs up after its retry (one that fails); the next
// ClientHello is read by a scripted server.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/tls/hello_extensions.h"
#include "security/tls/ssl_client.h"
#include "support/raw_record_server.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;

// The 16-bit codes of a vector of them (supported_groups), GREASE values
// left out.
std::vector<uint16_t> GroupCodes(const TBytes& body) {
  std::vector<uint16_t> codes;
  for (size_t i = 2; i + 1 < body.size(); i += 2) {
    const uint16_t code = static_cast<uint16_t>(body[i] << 8 | body[i + 1]);
    if (!IsGreaseValue(code)) codes.push_back(code);
  }
  return codes;
}

// The groups of a ClientHello's key_share entries, GREASE left out.
std::vector<uint16_t> ShareGroups(const TBytes& body) {
  std::vector<uint16_t> groups;
  for (size_t i = 2; i + 3 < body.size();) {
    const uint16_t group = static_cast<uint16_t>(body[i] << 8 | body[i + 1]);
    const size_t length = static_cast<size_t>(body[i + 2] << 8 | body[i + 3]);
    if (!IsGreaseValue(group)) groups.push_back(group);
    i += 4 + length;
  }
  return groups;
}

// The extension codes of a hello, every GREASE code as 0x0A0A and the
// padding left out (its presence follows the hello's length).
std::set<uint16_t> ExtensionCodes(const ParsedClientHello& hello) {
  std::set<uint16_t> codes;
  for (const auto& [code, body] : hello.Extensions) {
    if (code != 21) codes.insert(IsGreaseValue(code) ? 0x0A0A : code);
  }
  return codes;
}

// A HelloRetryRequest to Hello with Extensions besides supported_versions.
TBytes RetryRequest(const ParsedClientHello& hello, const TBytes& extensions) {
  const TBytes all = Concat({Hex("002b 0002 0304"), extensions});
  const TBytes body =
      Concat({Hex("0303 cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c"),
              TBytes{static_cast<uint8_t>(hello.SessionId.size())}, hello.SessionId, Hex("1301 00"),
              TBytes{0, static_cast<uint8_t>(all.size())}, all});
  return PlainRecord(22, HandshakeMessage(2, body));
}

void ConfigureReusedClient(TScSSLClient& client) {
  client.SetHostName("127.0.0.1");
  client.SetTimeout(5);
  client.SetProtocols({P::spTls12, P::spTls13});
  // The server's certificate is not what this test is about.
  client.SecurityOptions().TrustServerCertificate = true;
}

// Connects Client to Port and makes the handshake; false when it failed.
bool ConnectSecurely(TScSSLClient& client, int port, std::string& error) {
  client.SetPort(port);
  try {
    client.Connect();
    client.SetIsSecure(true);
    client.Disconnect();
    return true;
  } catch (const Exception& e) {
    error = std::string(e.ClassName()) + ": " + e.what();
    client.Disconnect();
    return false;
  }
}

// The first ClientHello Client sends to a scripted server that reads it and
// hangs up.
ParsedClientHello NextHello(TScSSLClient& client) {
  ParsedClientHello hello;
  RawRecordServer server([&](int fd) { hello = ParseClientHello(ReadHandshakeMessage(fd)); });
  EXPECT_TRUE(server.Ok());
  std::string ignored;
  ConnectSecurely(client, server.Port(), ignored);
  server.Join();
  return hello;
}

TEST(ReusedClient, RetryNarrowingStaysInItsHandshake) {
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  InitializeGlobalRandom();
  // What a client sends first as configured.
  TScSSLClient fresh;
  ConfigureReusedClient(fresh);
  const ParsedClientHello configured = NextHello(fresh);
  ASSERT_TRUE(configured.Ok);
  ASSERT_EQ(configured.Extensions.count(10), 1u);
  ASSERT_EQ(configured.Extensions.count(51), 1u);
  ASSERT_GT(GroupCodes(configured.Extensions.at(10)).size(), 2u);
  ASSERT_EQ(ShareGroups(configured.Extensions.at(51)), std::vector<uint16_t>{0x001D});

  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;  // of s_server; none: a scripted server
    TBytes retry;  // the scripted HelloRetryRequest's extensions; it then hangs up
  };
  const Case cases[] = {
      {"s_server with P-384 alone", {"-tls1_3", "-groups", "P-384"}, {}},
      {"a scripted retry for secp384r1", {}, Hex("0033 0002 0018")},
      {"a scripted retry for a cookie", {}, Hex("002c 0006 0004 c00c1e01")},
      {"a scripted retry for secp256r1 and a cookie",
       {},
       Hex("0033 0002 0017 002c 0006 0004 c00c1e01")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScSSLClient client;
    ConfigureReusedClient(client);
    std::string error;
    if (c.serverArgs.empty()) {
      bool retried = false;
      RawRecordServer retry([&](int fd) {
        const ParsedClientHello hello = ParseClientHello(ReadHandshakeMessage(fd));
        if (!hello.Ok) return;
        SendAll(fd, RetryRequest(hello, c.retry));
        ReadRecord(fd);  // change_cipher_spec
        retried = ParseClientHello(ReadHandshakeMessage(fd)).Ok;
      });
      ASSERT_TRUE(retry.Ok());
      EXPECT_FALSE(ConnectSecurely(client, retry.Port(), error));
      retry.Join();
      EXPECT_TRUE(retried) << error;
    } else {
      PkiServer server("good", "inter.pem", c.serverArgs);
      ASSERT_TRUE(server.Ok()) << server.Log();
      EXPECT_TRUE(ConnectSecurely(client, server.Port(), error)) << error << "\n" << server.Log();
      const TScSSLSessionInfo* session = client.GetSessionInfo();
      EXPECT_TRUE(session != nullptr && session->Protocol == P::spTls13);
    }
    // The next connection offers what the first one did before the retry:
    // every group, the configured key share, GREASE, and no cookie.
    const ParsedClientHello next = NextHello(client);
    ASSERT_TRUE(next.Ok);
    EXPECT_EQ(ExtensionCodes(next), ExtensionCodes(configured));
    EXPECT_EQ(next.Extensions.count(44), 0u);  // cookie
    ASSERT_EQ(next.Extensions.count(10), 1u);
    ASSERT_EQ(next.Extensions.count(51), 1u);
    EXPECT_EQ(GroupCodes(next.Extensions.at(10)), GroupCodes(configured.Extensions.at(10)));
    EXPECT_EQ(ShareGroups(next.Extensions.at(51)), ShareGroups(configured.Extensions.at(51)));
  }
}

}  // namespace
}  // namespace orvelle
