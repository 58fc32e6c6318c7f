/*
 * Feeds style text through the tokenizer and then through the rule, declaration and component
 * value parsers, comparing the trees that come out. Most checks turn tokens back into text with
 * TokensToText, which also shows where white space was kept. The later tests cover the token list
 * helpers that other parsers build on, then very deep or very long inputs, where nesting has to
 * stop at kMaxCssNesting and flat lists have to come through whole.
 */
#include "html/css/css_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "html/css/css_tokenizer.h"

namespace orvelle {
namespace {

TVellumCssRawRuleList Rules(std::string_view css, CssTopLevel top = CssTopLevel::Yes) {
  return ParseRuleList(TokenizeCss(css), top);
}

TEST(CssParser, QualifiedAndAtRules) {
  auto rules = Rules("a{color:red}");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].Kind, TVellumCssRawRuleKind::Qualified);
  ASSERT_EQ(rules[0].Prelude.size(), 1u);
  EXPECT_EQ(rules[0].Prelude[0]->Text, "a");
  ASSERT_TRUE(rules[0].Block);
  EXPECT_EQ(rules[0].Block->Kind, kCssBraceBlock);
  EXPECT_EQ(TokensToText(rules[0].Block->Children), "color:red");

  // The three at-rules end in three ways: by a block, by a semicolon and by the end of the input.
  // Only the first has a Block.
  rules = Rules("@media screen{p{x:y}} @import url(x); @end");
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].Kind, TVellumCssRawRuleKind::AtRule);
  EXPECT_EQ(rules[0].Name, "media");
  // The prelude keeps the white space after the name, so it is a space and then "screen".
  ASSERT_EQ(rules[0].Prelude.size(), 2u);
  EXPECT_EQ(rules[0].Prelude[0]->Kind, kCssWhitespace);
  EXPECT_EQ(TokensToText(rules[0].Block->Children), "p{x:y}");
  EXPECT_EQ(rules[1].Name, "import");
  EXPECT_FALSE(rules[1].Block);
  EXPECT_EQ(rules[2].Name, "end");
}

TEST(CssParser, CdoCdcOnlySkippedAtTopLevel) {
  EXPECT_EQ(Rules("<!-- a{} -->", CssTopLevel::Yes).size(), 1u);
  auto nested = Rules("<!-- a{} -->", CssTopLevel::No);
  ASSERT_EQ(nested.size(), 1u);  // the CDO begins the rule; the CDC ends in no rule
  EXPECT_EQ(nested[0].Prelude[0]->Kind, kCssCdo);
}

TEST(CssParser, UnterminatedInput) {
  // The end of the input closes an open block, but a prelude that never reaches a block gives no
  // rule at all.
  auto rules = Rules("a{color:red");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(TokensToText(rules[0].Block->Children), "color:red");
  EXPECT_TRUE(Rules("a b c").empty());
}

TEST(CssParser, Declarations) {
  TVellumCssRawDeclarationList d;
  TVellumCssRawRuleList r;
  ParseDeclarationList(TokenizeCss("COLOR : Red !IMPORTANT ; x; y:1;color: red ! important;"
                                   "&:hover{a:b} div{c:d}; @nest e{};z:2"),
                       d, r);
  // The bare "x" has no colon and is dropped, which leaves color, y, color and z.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].Name, "color");
  EXPECT_TRUE(d[0].Important);
  // The spaces around the value and the "!IMPORTANT" are taken off, leaving one token. The name is
  // folded to lower case, but the value keeps its case.
  ASSERT_EQ(d[0].Value.size(), 1u);
  EXPECT_EQ(d[0].Value[0]->Text, "Red");
  EXPECT_EQ(d[1].Name, "y");
  // White space between "!" and "important" leaves both in the value.
  EXPECT_FALSE(d[2].Important);
  EXPECT_EQ(TokensToText(d[2].Value), "red ! important");
  EXPECT_EQ(d[3].Name, "z");  // "div{c:d} @nest e{}" dropped or nested; parsing goes on
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(TokensToText(r[0].Prelude), "&:hover");
  EXPECT_EQ(r[1].Name, "nest");

  ParseDeclarationList(TokenizeCss("--Custom-X: {a} ;"), d, r);
  // The list held four declarations before this call, so the parser replaces the contents and does
  // not append.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Name, "--custom-x");  // every name is folded
}

TEST(CssParser, TokenListUtilities) {
  auto tokens = TokenizeCss("a, b,,c");
  auto groups = SplitTokensByComma(tokens);
  // Two commas in a row give an empty group, and the space after a comma stays with the group that
  // follows it.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(TokensToText(groups[0]), "a");
  EXPECT_EQ(TokensToText(groups[1]), " b");
  EXPECT_TRUE(groups[2].empty());
  EXPECT_EQ(TokensToText(groups[3]), "c");

  // A negative index counts back from the end, and an index outside the list gives null.
  EXPECT_EQ(TokenAt(tokens, -1)->Text, "c");
  EXPECT_EQ(TokenAt(tokens, static_cast<std::ptrdiff_t>(tokens.size())), nullptr);
  // The seven tokens are a, comma, space, b, comma, comma, c. Starting two from the end removes
  // the last two, and the count of 5 is cut to what is there.
  DeleteTokens(tokens, -2, 5);
  EXPECT_EQ(TokensToText(tokens), "a, b,");
  // A start past the end deletes nothing.
  DeleteTokens(tokens, 99, 1);
  EXPECT_EQ(tokens.size(), 5u);
  size_t i = 2;
  // Index 2 is the space, so i moves on to b. The second call finds no white space, leaves i alone
  // and returns false.
  EXPECT_TRUE(SkipWhitespaceTokens(tokens, i));
  EXPECT_EQ(i, 3u);
  EXPECT_FALSE(SkipWhitespaceTokens(tokens, i));

  auto padded = TokenizeCss("  a b  ");
  TrimWhitespaceTokens(padded);
  EXPECT_EQ(TokensToText(padded), "a b");

  const auto valid = [](const char* css) {
    return IsValidComponentList(ParseCssTokens(css, kNormalizeComponents));
  };
  EXPECT_FALSE(valid(""));
  EXPECT_FALSE(valid("a)"));
  // A function without arguments is invalid, and the check goes down the tree, so g(f()) fails
  // because of its inner call.
  EXPECT_FALSE(valid("f()"));
  EXPECT_FALSE(valid("g(f())"));
  // The newline cuts the string off, which gives a bad string token.
  EXPECT_FALSE(valid("'a\n"));
  EXPECT_TRUE(valid("a"));
  EXPECT_TRUE(valid("f(a [b] {c})"));

  auto value = ParseCssTokens("a !x", kNormalizeComponents);
  EXPECT_FALSE(IsValidValueTokens(value, 0));
  EXPECT_FALSE(IsValidValueTokens(value, 2));  // "!" from the start on
  auto ok = ParseCssTokens("a b", kNormalizeComponents);
  // "a b" is three tokens. From index 2 there is still the b, but from index 3 nothing is left,
  // and an empty rest is not a valid value.
  EXPECT_TRUE(IsValidValueTokens(ok, 2));
  EXPECT_FALSE(IsValidValueTokens(ok, 3));
}

TEST(CssParser, CloneIsDeep) {
  auto values = ParseCssTokens("f(a [b])", kNormalizeComponents);
  auto copy = CloneToken(values[0].get());
  // The original tree is freed before the copy is read, so a child shared between the two would
  // show up here.
  values.clear();
  EXPECT_EQ(copy->AsText(CssSpaces::No), "f(a [b])");
  EXPECT_EQ(CloneToken(nullptr), nullptr);
}

// Returns true for white space that must stay: only between two identifiers. A neighbour may be
// null, and then the space goes.
bool KeepBetweenIdents(const TVellumCssToken* previous, const TVellumCssToken* next) {
  return previous != nullptr && next != nullptr && previous->Kind == kCssIdent &&
         next->Kind == kCssIdent;
}

TEST(CssParser, RemoveWhitespace) {
  auto tokens = ParseCssTokens("a  b , f( c  d ) ", kNormalizeComponents);
  RemoveWhitespaceTokens(tokens, KeepBetweenIdents);
  // The spaces next to the comma and just inside the parentheses go, while the runs between
  // identifiers stay at full length. The predicate is applied inside the function too.
  EXPECT_EQ(TokensToText(tokens), "a  b,f(c  d)");
  RemoveWhitespaceTokens(tokens);
  EXPECT_EQ(TokensToText(tokens), "ab,f(cd)");

  // Keep sees the token now before the white space: with two white-space
  // tokens in a row (a comment between them), the second sees "a", not the
  // first white space, at every list length.
  for (int extra : {0, 60}) {
    std::string css = "a /**/ b";
    for (int k = 0; k < extra; ++k) css += " x";
    auto list = TokenizeCss(css);
    RemoveWhitespaceTokens(list, KeepBetweenIdents);
    // Reads only the first three tokens, so the check is the same with and without the 60 extra
    // identifiers.
    EXPECT_EQ(TokensToText(list, 0, 3), "a b")
        << extra;  // the first space dropped, the second kept
  }
}

// Hostile inputs, each with its stated result and well within a second.
class CssParserHostile : public testing::Test {
 protected:
  static std::string Repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  }
  // The depth of the first-child chain of a component value.
  static int Depth(const TVellumCssToken* t) {
    int depth = 0;
    while (t != nullptr && t->HasChildren()) {
      ++depth;
      // HasChildren can be true while the list is empty, so an empty block still counts as one
      // level and then ends the walk.
      t = t->Children.empty() ? nullptr : t->Children[0].get();
    }
    return depth;
  }
};

TEST_F(CssParserHostile, DeepNestingIsCappedAndStoredEmpty) {
  for (const char* open : {"(", "[", "{", "f("}) {
    for (bool balanced : {false, true}) {
      SCOPED_TRACE(std::string(open) + (balanced ? " balanced" : ""));
      std::string css = Repeat(open, 100000);
      if (balanced)
        css += Repeat(std::string(1, static_cast<char>(MirrorBracket(open[std::strlen(open) - 1]))),
                      100000) +
               " a";
      auto values = ParseCssTokens(css, kNormalizeComponents);
      ASSERT_FALSE(values.empty());
      // Blocks down to the limit hold their contents. The next one is stored empty, which makes
      // the chain one longer than the limit.
      EXPECT_EQ(Depth(values[0].get()), kMaxCssNesting + 1);
      EXPECT_FALSE(IsValidComponentList(values));
      if (balanced) {
        // The skip stops at the matching close: what follows still parses.
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[2]->Text, "a");
      }
      EXPECT_FALSE(TokensToText(values, 0, -1, CssSpaces::Yes).empty());
      RemoveWhitespaceTokens(values);
      // Writing, white-space removal and cloning all run on the deepest tree the parser gives, and
      // the copy must have the same depth.
      auto copy = CloneToken(values[0].get());
      EXPECT_EQ(Depth(copy.get()), kMaxCssNesting + 1);
    }
  }
  auto rules = Rules(Repeat("{", 100000));
  ASSERT_EQ(rules.size(), 1u);
  // The first brace opens the block of a rule with an empty prelude, and that block counts as the
  // first level.
  EXPECT_EQ(Depth(rules[0].Block.get()), kMaxCssNesting + 1);
}

TEST_F(CssParserHostile, NestingLimitExactly) {
  const auto nested = [&](int levels) {
    return ParseCssTokens(Repeat("(", levels) + "x" + Repeat(")", levels), kNormalizeComponents);
  };
  auto at_limit = nested(kMaxCssNesting);
  EXPECT_EQ(Depth(at_limit[0].get()), kMaxCssNesting);
  EXPECT_TRUE(IsValidComponentList(at_limit));
  auto past = nested(kMaxCssNesting + 1);
  ASSERT_EQ(past.size(), 1u);  // the skip stops at the matching close
  EXPECT_EQ(Depth(past[0].get()), kMaxCssNesting + 1);
  // Too much nesting makes the whole value invalid, so a tree that lost its inner part is not
  // taken for a complete one.
  EXPECT_FALSE(IsValidComponentList(past));
}

TEST_F(CssParserHostile, FlatFloods) {
  auto comments = TokenizeCss(Repeat("/*", 524288));  // 1 MB
  ASSERT_FALSE(comments.empty());
  for (const auto& t : comments) ASSERT_EQ(t->Kind, '*');

  auto commas = TokenizeCss(Repeat(",", 1 << 20));
  EXPECT_EQ(commas.size(), size_t{1} << 20);
  // n commas separate n + 1 groups, all of them empty here.
  EXPECT_EQ(SplitTokensByComma(commas).size(), (size_t{1} << 20) + 1);
  RemoveWhitespaceTokens(commas);
  ParseComponentValues(commas);
  EXPECT_EQ(commas.size(), size_t{1} << 20);

  auto big = TokenizeCss("1e999999999");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0]->Number, 3.4e38f);
}

}  // namespace
}  // namespace orvelle
