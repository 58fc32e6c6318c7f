// The name-resolution seam the transport resolves through.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>

#include "security/runtime/name_resolver.h"

namespace orvelle {
namespace {

// Formats an address for comparison with the expected text. The family decides which sockaddr type
// the storage is read as; for any other family the zeroed buffer gives an empty string.
std::string AddressText(const TResolvedAddress& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.Family() == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a.Address)->sin_addr, text,
              sizeof text);
  } else if (a.Family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a.Address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

TEST(TransportNameResolver, StaticTable) {
  StaticNameResolver resolver;
  // The two spellings differ in case but must land in one entry, with the addresses kept in the
  // order they were added.
  resolver.Add("Dual.Test", "192.0.2.7");
  resolver.Add("dual.test", "2001:db8::7");
  struct Case {
    const char* host;
    int family;
    int code;
    std::vector<std::string> addresses;
  };
  // The family filters the result: "dual.test" gives both addresses for AF_UNSPEC and one for
  // AF_INET or AF_INET6. Numeric hosts come back as themselves without being in the table, but
  // "::1" asked for as AF_INET fails with EAI_NONAME, just like an unknown or empty name.
  const Case kCases[] = {
      {"dual.test", AF_UNSPEC, 0, {"192.0.2.7", "2001:db8::7"}},
      {"DUAL.test", AF_INET, 0, {"192.0.2.7"}},
      {"dual.test", AF_INET6, 0, {"2001:db8::7"}},
      {"10.0.0.1", AF_INET, 0, {"10.0.0.1"}},
      {"::1", AF_UNSPEC, 0, {"::1"}},
      {"::1", AF_INET, EAI_NONAME, {}},
      {"unknown.test", AF_UNSPEC, EAI_NONAME, {}},
      {"", AF_UNSPEC, EAI_NONAME, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.host) + " family " + std::to_string(c.family));
    TResolveResult r = resolver.Resolve(c.host, c.family);
    EXPECT_EQ(r.Code, c.code);
    std::vector<std::string> got;
    for (const auto& a : r.Addresses) got.push_back(AddressText(a));
    EXPECT_EQ(got, c.addresses);
  }
}

TEST(TransportNameResolver, ScopedInstallRestoresThePrevious) {
  auto before = GetNameResolver();
  ASSERT_NE(before, nullptr);
  {
    // The inner block ends the life of the scoped object, so the check behind it sees what its
    // destructor put back.
    auto mine = std::make_shared<StaticNameResolver>();
    ScopedNameResolver scoped(mine);
    EXPECT_EQ(GetNameResolver(), mine);
  }
  EXPECT_EQ(GetNameResolver(), before);
  // nullptr puts the system's resolver back.
  auto previous = SetNameResolver(nullptr);
  EXPECT_NE(dynamic_cast<SystemNameResolver*>(GetNameResolver().get()), nullptr);
  // The installed resolver is shared state that outlasts this test, so the one found at the start
  // is put back.
  SetNameResolver(previous);
}

TEST(TransportNameResolver, SystemResolverTakesNumericAddressesAsTheyAre) {
  // Numeric hosts need no query, so this stays on the machine.
  SystemNameResolver resolver;
  TResolveResult r = resolver.Resolve("127.0.0.1", AF_INET);
  ASSERT_EQ(r.Code, 0);
  // Stops the test here, since front() on an empty list is undefined.
  ASSERT_FALSE(r.Addresses.empty());
  EXPECT_EQ(AddressText(r.Addresses.front()), "127.0.0.1");
  TResolvedAddress parsed;
  EXPECT_TRUE(ParseNumericAddress("::1", AF_UNSPEC, parsed));
  EXPECT_EQ(parsed.Family(), AF_INET6);
  // A name is refused, not looked up, even one as common as localhost.
  EXPECT_FALSE(ParseNumericAddress("localhost", AF_UNSPEC, parsed));
}

}  // namespace
}  // namespace orvelle
