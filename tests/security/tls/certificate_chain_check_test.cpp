#include "security/tls/certificate_chain_check.h"

#include <gtest/gtest.h>

#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using tls_test::Hex;

TEST(MatchHostName, Rfc6125Table) {
  struct Case {
    const char* host;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"a.site.lan", "*.site.lan", true},
      {"site.lan", "*.site.lan", false},      // the wildcard needs its own label
      {"a.b.site.lan", "*.site.lan", false},  // and stands for one label only
      {"A.SITE.LAN", "a.site.lan", true},
      {"a.site.lan", "A.Site.Lan", true},
      {"a.site.lan.", "a.site.lan", true},  // a final dot changes nothing
      {"foo.site.lan", "f*.site.lan", false},
      {"a.b.lan", "*.*.lan", false},
      {"a.site.lan", "a.*.lan", false},
      {"a.site.lan", "?.site.lan", false},  // no mask characters
      {"?.site.lan", "?.site.lan", true},
      {"[a].site.lan", "[a].site.lan", true},
      {"a.site.lan", "[a].site.lan", false},
      {"a.site.lan", "", false},
      {"", "*.site.lan", false},
      {"192.168.1.1", "192.168.1.1", false},  // IP literals match iPAddress entries only
      {"192.168.1.1", "*.168.1.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.name);
    EXPECT_EQ(TScTLSCertificateChain::MatchHostName(c.host, c.name), c.match);
  }
}

TEST(MatchHostName, IPAddressEntriesComparedAsAddresses) {
  EXPECT_TRUE(TScTLSCertificateChain::MatchIPAddress("192.168.1.1", Hex("c0a80101")));
  EXPECT_FALSE(TScTLSCertificateChain::MatchIPAddress("192.168.1.2", Hex("c0a80101")));
  EXPECT_TRUE(
      TScTLSCertificateChain::MatchIPAddress("::1", Hex("00000000000000000000000000000001")));
  EXPECT_TRUE(
      TScTLSCertificateChain::MatchIPAddress("[0:0::1]", Hex("00000000000000000000000000000001")));
  EXPECT_FALSE(TScTLSCertificateChain::MatchIPAddress("::1", Hex("7f000001")));
  EXPECT_FALSE(TScTLSCertificateChain::MatchIPAddress("localhost", Hex("7f000001")));
}

}  // namespace
}  // namespace orvelle
