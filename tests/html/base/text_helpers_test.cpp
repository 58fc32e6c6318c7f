/*
 * Pins down the edge cases of the string helpers by comparing each result with a literal. The
 * tests share no state, so they can run in any order. Positions, fallback values and bracket depth
 * are checked one call at a time, while splitting runs from a table whose rows differ in which
 * delimiter, kept and quote characters they pass.
 */
#include "html/base/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle {
namespace {

TEST(TextHelpers, TrimAndFold) {
  EXPECT_EQ(TrimChars("  x\t", " \t"), "x");
  EXPECT_EQ(TrimChars(" \t ", " \t"), "");
  EXPECT_EQ(TrimChars("", " "), "");
  // C3 84 is one non-ASCII letter in UTF-8; both bytes must come back unchanged, since folding
  // covers A to Z alone.
  EXPECT_EQ(LowerCaseAscii("AbC-\xC3\x84Z"), "abc-\xC3\x84z");
  EXPECT_TRUE(SameTextAscii("Red", "rED"));
  EXPECT_FALSE(SameTextAscii("Red", "Reds"));
  EXPECT_TRUE(EqualsLowerAscii("DIV", "div"));
  EXPECT_FALSE(EqualsLowerAscii("div", "DIV"));  // the second side is not folded
}

TEST(TextHelpers, MatchAtCountsNegativePositionsFromTheEnd) {
  // The text has nine characters, so -3 means index 6, where "css" begins; -2 means index 7, which
  // leaves room for two.
  EXPECT_TRUE(MatchAt("style.css", -3, "css"));
  EXPECT_FALSE(MatchAt("style.css", -3, "ss"));
  EXPECT_FALSE(MatchAt("style.css", -2, "css"));  // runs past the end
  EXPECT_TRUE(MatchAt("style.css", 0, "style"));
  EXPECT_FALSE(MatchAt("style.css", 6, "cssx"));  // does not fit before the end
  EXPECT_FALSE(MatchAt("abc", -4, "a"));          // before the start
  EXPECT_TRUE(MatchAt("abc", 3, ""));
  EXPECT_TRUE(EqualAt("abcdef", 2, 2, "cd"));
  EXPECT_FALSE(EqualAt("abcdef", 2, 3, "cd"));
  EXPECT_FALSE(EqualAt("abcdef", 5, 2, "fg"));
}

TEST(TextHelpers, ValueIndexIsCaseSensitive) {
  // The third argument is what comes back when nothing matches, hence -1, 7 and 5 in the misses
  // below.
  EXPECT_EQ(ValueIndex("center", "left;right;center", -1, ';'), 2);
  EXPECT_EQ(ValueIndex("Center", "left;right;center", -1, ';'), -1);
  EXPECT_EQ(ValueIndex("", "a;;b", 7, ';'), 7);    // an empty value never matches
  EXPECT_EQ(ValueIndex("b", "a;;b", -1, ';'), 2);  // empty items count
  EXPECT_EQ(ValueIndex("a", "", 5, ';'), 5);
  EXPECT_TRUE(InValueList("x", "x,y", ','));
}

TEST(TextHelpers, FindClosingBracketNests) {
  // Depth rises at 1 and 3, falls at 5 and reaches zero at 7, the index returned.
  EXPECT_EQ(FindClosingBracket("a(b(c)d)e", 1, '(', ')'), 7u);
  EXPECT_EQ(FindClosingBracket("a(b(c)d", 1, '(', ')'), std::string::npos);
  EXPECT_EQ(FindClosingBracket("ab", 5, '(', ')'), std::string::npos);
}

TEST(TextHelpers, SplitStringTable) {
  struct Case {
    const char* name;
    const char* text;
    const char* delimiters;
    const char* kept;
    const char* quotes;
    std::vector<std::string> parts;
  };
  // Adjacent delimiters yield no empty part, a kept character becomes a part of its own, and
  // delimiters inside a quoted stretch do not split. With "(" as the quote character the stretch
  // runs to the matching ")", nested pairs included.
  const Case cases[] = {
      {"quoted comma", "a,\"b,c\",d", ",", "", "\"", {"a", "\"b,c\"", "d"}},
      {"unterminated quote", "a,\"b,c", ",", "", "\"", {"a", "\"b,c"}},
      {"doubled delimiters", "a,,b,", ",", "", "", {"a", "b"}},
      {"kept slash", "a/b", "", "/", "", {"a", "/", "b"}},
      {"no quotes", "f(a, b) c", " ", "", "", {"f(a,", "b)", "c"}},
      {"bracket stretch", "f(a, (b c)) d", " ", "", "(", {"f(a, (b c))", "d"}},
      {"two quoted stretches", "x'a b''c d' y", " ", "", "'", {"x'a b''c d'", "y"}},
      {"blanks not trimmed", " a ; b", ";", "", "", {" a ", " b"}},
      {"no delimiters at all", "a,b", "", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> parts{"kept"};
    SplitString(c.text, parts, c.delimiters, c.kept, c.quotes);
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.front(), "kept");  // the list is appended to, not cleared
    parts.erase(parts.begin());
    EXPECT_EQ(parts, c.parts);
  }
}

}  // namespace
}  // namespace orvelle
