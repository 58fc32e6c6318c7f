/*
 * Checks wildcard matching, the errors for malformed masks and the splitting of delimited text.
 * Tables drive the first two, with StarGroups building masks around the limit of 30 starred
 * groups. HostMatches then joins splitter and matcher, comparing a host with a certificate name
 * label by label.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/runtime/exceptions.h"
#include "security/runtime/mask.h"

namespace orvelle {
namespace {

// Each group needs one x and its star takes any run before it, so n groups match a name of n or
// more x's.
std::string StarGroups(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "*x";
  return s;
}

TEST(Mask, Table) {
  struct Case {
    const char* name;
    std::string mask;
    bool match;
  };
  const Case cases[] = {
      {"WWW", "*", true},
      {"WWW", "w?w", true},
      {"WWW", "[a-v]ww", false},
      {"WWW", "[!a-v]ww", true},
      {"", "*?", true},  // "?" after "*" is dropped
      {"", "?", false},
      {"", "", true},
      {"a", "", false},
      {"abcd", "abc", false},
      {"abcd", "abc*", true},
      {"ABC", "abc", true},
      {"mail", "m*l", true},
      {"mail", "*i*", true},
      {"mail", "*x*", false},
      {"b", "[abc]", true},
      {"B", "[a-c]", true},
      {"d", "[a-c]", false},
      {"-", "[!a]", true},
      {"\xC3\xA4", "\xC3\xA4", true},  // non-ASCII bytes as they are
      {"\xC3\xA4", "\xC3\x84", false},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", StarGroups(30), true},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", StarGroups(30) + "y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match);
  }
}

TEST(Mask, InvalidMasks) {
  struct Case {
    std::string mask;
    int position;
  };
  // Positions count from 1, and a mask that ends too early reports one past its end: "ab[cd" has 5
  // characters and gives 6.
  const Case cases[] = {
      {"[", 2},
      {"[]", 2},
      {"[-a]", 2},
      {"ab[cd", 6},
      {"[a-", 4},
      {"[!]", 3},
      {StarGroups(31), 62},        // the 31st starred state
      {StarGroups(30) + "*", 62},  // the closing state counts too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    try {
      TScMask mask(c.mask);
      // FAIL returns from the test, so the first mask wrongly accepted also ends the remaining
      // cases.
      FAIL() << "accepted";
    } catch (const EScError&) {
      FAIL() << "must be a plain Exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "'" + c.mask + "' is an invalid mask at (" + std::to_string(c.position) + ")");
    }
  }
  EXPECT_NO_THROW(TScMask{StarGroups(30)});
}

TEST(Mask, PathologicalMaskStaysFast) {
  // Without cutting repeated states this backtracks for years.
  const std::string name(63, 'a');
  std::string mask;
  for (int i = 0; i < 29; ++i) mask += "*a";
  mask += "*b";
  EXPECT_FALSE(MatchesMask(name, mask));
}

TEST(DelimitedParts, DropsEmptyPartsAndTrims) {
  EXPECT_EQ(ExtractDelimitedParts(".a..b.", '.', false), (std::vector<std::string>{"a", "b"}));
  // Trimming comes before the test for emptiness: the blank last part vanishes here, but stays as
  // " " in the untrimmed call below.
  EXPECT_EQ(ExtractDelimitedParts(" a . \tb\r\n. ", '.', true),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ExtractDelimitedParts(" a . ", '.', false), (std::vector<std::string>{" a ", " "}));
  EXPECT_TRUE(ExtractDelimitedParts("", '.', true).empty());
  // The overload that fills a list replaces what was in it.
  std::vector<std::string> list{"old"};
  ExtractDelimitedParts(list, "x", '.', false);
  EXPECT_EQ(list, std::vector<std::string>{"x"});
}

// How the server-name check uses the two: label by label.
bool HostMatches(const std::string& host, const std::string& certName) {
  const auto h = ExtractDelimitedParts(host, '.', false);
  const auto c = ExtractDelimitedParts(certName, '.', false);
  // Equal label counts keep a star within one label: "a.b.example.com" has four labels and
  // "*.example.com" three, so they differ before any mask is tried.
  if (h.size() != c.size()) return false;
  for (size_t i = 0; i < h.size(); ++i) {
    if (!MatchesMask(h[i], c[i])) return false;
  }
  return true;
}

TEST(DelimitedParts, ServerNameUse) {
  EXPECT_TRUE(HostMatches("www.example.com", "*.EXAMPLE.Com"));
  EXPECT_FALSE(HostMatches("www.example.com", "example.com"));
  EXPECT_FALSE(HostMatches("a.b.example.com", "*.example.com"));
}

}  // namespace
}  // namespace orvelle
