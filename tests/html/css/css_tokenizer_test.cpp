/*
 * Checks how style text is cut into tokens: their kinds, decoded text, numbers and the source text
 * they came from. Most tests call TokenizeCss and look at tokens by index, so white-space tokens
 * count in the positions. One helper drives the tokenizer step by step and walks along its
 * preprocessed input, proving that no byte is lost or used twice. Number conversion and turning
 * tokens back into text are tested on their own as well.
 */
#include "html/css/css_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/css/css_parser.h"

namespace orvelle {
namespace {

struct Tok {
  TVellumCssTokenKind kind;
  std::string text;
};

std::vector<Tok> Kinds(std::string_view css) {
  std::vector<Tok> out;
  for (const auto& t : TokenizeCss(css)) out.push_back({t->Kind, t->Text});
  return out;
}

// The input again from the tokens' source texts and the comments between
// them: every byte of the preprocessed input is in exactly one place.
void ExpectSourceTextsCoverInput(std::string_view css) {
  TVellumCssTokenizer tokenizer(css);
  // Positions refer to the input after preprocessing, where line ends are already unified, and not
  // to the css argument.
  const std::string_view input = tokenizer.Input();
  size_t at = 0;
  const auto skip_comments = [&] {
    while (input.substr(at, 2) == "/*") {
      const size_t end = input.find("*/", at + 2);
      // A comment that is never closed runs to the end of the input.
      at = end == std::string_view::npos ? input.size() : end + 2;
    }
  };
  while (true) {
    auto t = tokenizer.NextToken();
    // NextToken passes over comments without reporting them, so the position has to catch up
    // before the texts are compared. Doing it before the check for the end also counts a comment
    // that closes the input.
    skip_comments();
    if (t->Kind == kCssEndOfInput) break;
    // ASSERT macros return from the function they stand in, which is why this helper must return
    // void. The caller's loop goes on with its next input.
    ASSERT_EQ(input.substr(at, t->SourceText.size()), t->SourceText);
    ASSERT_FALSE(t->SourceText.empty());
    at += t->SourceText.size();
  }
  EXPECT_EQ(at, input.size());
}

TEST(CssTokenizer, SimpleRule) {
  const auto t = Kinds("a{color:red}");
  ASSERT_EQ(t.size(), 6u);
  // A token of a single character has that character as its kind, so both sorts fit into one
  // array.
  const TVellumCssTokenKind kinds[] = {kCssIdent, '{', kCssIdent, ':', kCssIdent, '}'};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(t[i].kind, kinds[i]) << i;
  EXPECT_EQ(t[2].text, "color");
}

TEST(CssTokenizer, Numbers) {
  const auto tokens = TokenizeCss("10px 50% 1.5e2 +.5 -0 1e39 1e-39 5e38");
  // Eight numbers with seven spaces between them, so the numbers are at the even indices.
  ASSERT_EQ(tokens.size(), 15u);
  EXPECT_EQ(tokens[0]->Kind, kCssDimension);
  EXPECT_EQ(tokens[0]->Text, "px");
  EXPECT_EQ(tokens[0]->Number, 10);
  EXPECT_EQ(tokens[0]->NumberType, TVellumCssNumberType::Integer);
  EXPECT_EQ(tokens[2]->Kind, kCssPercentage);
  EXPECT_EQ(tokens[2]->Number, 50);
  EXPECT_EQ(tokens[4]->Kind, kCssNumber);
  EXPECT_EQ(tokens[4]->Number, 150);
  // The type follows from the spelling and not the value: 150 written with a point and an exponent
  // is a Number, while 10 above is an Integer.
  EXPECT_EQ(tokens[4]->NumberType, TVellumCssNumberType::Number);
  EXPECT_EQ(tokens[6]->Number, 0.5f);
  EXPECT_EQ(tokens[6]->SourceText, "+.5");
  EXPECT_EQ(tokens[10]->Number, 3.4e38f);
  EXPECT_EQ(tokens[12]->Number, 0);
  EXPECT_EQ(tokens[14]->Number, 3.4e38f);
}

TEST(CssTokenizer, StrToFloatSaturates) {
  struct Case {
    const char* text;
    float value;
  };
  // Results beyond 3.4e38 are held there with their sign, so infinity never comes out, and
  // magnitudes below 1e-38 become 0, although a float could still hold 1e-39 with less precision.
  const Case cases[] = {
      {"5e38", 3.4e38f},
      {"-5e38", -3.4e38f},
      {"1234567890123456789012345678901234567890", 3.4e38f},
      {"1e999999999", 3.4e38f},
      {"1e-999999999", 0},
      {"0.00000000000000000000000000000000000000001", 0},  // below 1e-38
      {"1e-39", 0},
      {"1e39", 3.4e38f},
      {"0e999", 0},
      {"12.25", 12.25f},
      {"-7", -7},
      {"3.4e38", 3.4e38f},
      {"0.1", 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CssStrToFloat(c.text), c.value);
  }
  std::string huge(100000, '9');
  EXPECT_EQ(CssStrToFloat(huge), 3.4e38f);
  // 0.999... with 100000 nines is closer to 1 than to the next smaller float, so it rounds to 1.
  EXPECT_EQ(CssStrToFloat("0." + huge), 1.0f);
}

TEST(CssTokenizer, HashesAndDelims) {
  auto t = TokenizeCss("#1a #a1 # x");
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0]->Kind, kCssHash);
  // "1a" cannot be an identifier, since it begins with a digit, so this hash cannot serve as an id
  // selector; "a1" can.
  EXPECT_EQ(t[0]->HashType, TVellumCssHashType::Unrestricted);
  EXPECT_EQ(t[2]->HashType, TVellumCssHashType::Id);
  EXPECT_EQ(t[2]->Text, "a1");
  EXPECT_EQ(t[4]->Kind, '#');
}

TEST(CssTokenizer, Urls) {
  auto t = TokenizeCss("url(  x.png )");
  // An unquoted address makes one token with the spaces around it removed. With quotes, as below,
  // url is an ordinary function followed by its own string token.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->Kind, kCssUrl);
  EXPECT_EQ(t[0]->Text, "x.png");

  t = TokenizeCss("url( 'x.png')");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0]->Kind, kCssFunction);
  EXPECT_EQ(t[0]->Text, "url");
  EXPECT_EQ(t[1]->Kind, kCssWhitespace);
  EXPECT_EQ(t[2]->Kind, kCssString);
  EXPECT_EQ(t[3]->Kind, ')');

  t = TokenizeCss("url(x y) z");
  // A space inside an unquoted address spoils it, but the bad token runs up to the closing
  // parenthesis, so the z after it is read normally.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->Kind, kCssBadUrl);
  EXPECT_EQ(t[2]->Text, "z");

  t = TokenizeCss("URL(a\\)b)");
  ASSERT_EQ(t.size(), 1u);
  // The name is matched without regard to case, and an escaped parenthesis does not close the
  // token.
  EXPECT_EQ(t[0]->Text, "a)b");
}

TEST(CssTokenizer, Strings) {
  auto t = TokenizeCss("'ab\ncd' e");
  ASSERT_GE(t.size(), 3u);
  // The string breaks off before the newline, which stays in the input as white space, so that
  // "cd" is read as a name. The later quote opens another string, hence the loose size check.
  EXPECT_EQ(t[0]->Kind, kCssBadString);
  EXPECT_EQ(t[1]->Kind, kCssWhitespace);
  EXPECT_EQ(t[2]->Kind, kCssIdent);
  EXPECT_EQ(t[2]->Text, "cd");

  t = TokenizeCss("\"cut off");
  // The end of the input closes a string without making it a bad one.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->Kind, kCssString);
  EXPECT_EQ(t[0]->Text, "cut off");

  t = TokenizeCss("'a\\\nb\\41 c\\'\\");
  ASSERT_EQ(t.size(), 1u);
  // An escaped newline disappears, \41 with the space after it is "A", the escaped quote stays in
  // the text, and a backslash at the very end adds nothing.
  EXPECT_EQ(t[0]->Text, "abAc'");
}

TEST(CssTokenizer, EscapesInNames) {
  // An escape eats one white-space byte after its digits, so two separate.
  auto t = TokenizeCss("\\41 B \\0  \\110000  \\D800  x\\");
  // Five names and four spaces. Zero, a value above U+10FFFF and a surrogate are no valid
  // characters, so each is replaced by U+FFFD.
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[0]->Text, "AB");
  EXPECT_EQ(t[2]->Text, "\xEF\xBF\xBD");
  EXPECT_EQ(t[4]->Text, "\xEF\xBF\xBD");
  EXPECT_EQ(t[6]->Text, "\xEF\xBF\xBD");
  EXPECT_EQ(t[8]->Text, "x\xEF\xBF\xBD");  // an escape cut off by the end
}

TEST(CssTokenizer, NoUnicodeRange) {
  auto t = TokenizeCss("u+0025-00ff");
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0]->Kind, kCssIdent);
  EXPECT_EQ(t[0]->Text, "u");
  EXPECT_EQ(t[0]->SourceText, "u");
  // The old swallowing turned "u+a {" into a rule for every u; now the
  // selector text is kept as written.
  EXPECT_EQ(TokensToText(TokenizeCss("u+a{}")), "u+a{}");
}

TEST(CssTokenizer, CommentsCdoCdcAndLineEnds) {
  EXPECT_TRUE(TokenizeCss("/* never closed a{}").empty());
  auto t = TokenizeCss("<!-- -->");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->Kind, kCssCdo);
  EXPECT_EQ(t[2]->Kind, kCssCdc);

  const std::string crlf = "a {\r\n  b: 'c';\r d\f e }\r\n";
  const std::string lf = "a {\n  b: 'c';\n d\n e }\n";
  // CR LF, a lone CR and a form feed each become one LF, so both texts give the same tokens.
  EXPECT_EQ(TokensToText(TokenizeCss(crlf)), lf);
  EXPECT_EQ(TokenizeCss(crlf).size(), TokenizeCss(lf).size());
}

TEST(CssTokenizer, ByteOrderMarkAndBadBytes) {
  auto t = TokenizeCss(
      "\xEF\xBB\xBF"
      "a{}");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->Text, "a");  // the first rule keeps its selector
  // NUL becomes U+FFFD; an overlong "<" is not a "<"; a stray continuation
  // byte is U+FFFD inside a name.
  t = TokenizeCss(std::string("a\0b", 3));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->Text,
            "a\xEF\xBF\xBD"
            "b");
  t = TokenizeCss("\xC0\xBC!--");
  ASSERT_FALSE(t.empty());
  EXPECT_NE(t[0]->Kind, kCssCdo);
  t = TokenizeCss("x\x80y");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->Text, "x\xEF\xBF\xBDy");
  // Only the decoded text has the replacement character; the source text keeps the raw byte.
  EXPECT_EQ(t[0]->SourceText, "x\x80y");
}

TEST(CssTokenizer, SourceTextsCoverTheInput) {
  const char* const inputs[] = {
      "a{color:red}/*x*/ b > c::before { content: '\\'q' } @media (x) {}",
      "url( 'a' ) url(b c) url(\\)) #id.cls[attr~=v] 1e3em -.5% --x: {;} <!-- -->",
      "\"unterminated \\\n str",
      "a\r\nb\rc\fd\0e",
      "\xEF\xBB\xBFx /* open",
      "\\ \\\n- -- -\\ a\xFF\xFE",
  };
  for (const char* in : inputs) {
    SCOPED_TRACE(in);
    ExpectSourceTextsCoverInput(in);
  }
}

TEST(CssTokenizer, TokensToText) {
  auto values = ParseCssTokens("f(a,b)", kNormalizeComponents);
  // With CssSpaces::Yes a comma is written with a space on both sides. A count of -1 takes the
  // list to its end.
  EXPECT_EQ(TokensToText(values, 0, -1, CssSpaces::Yes), "f(a , b)");
  EXPECT_EQ(TokensToText(values), "f(a,b)");
  auto flat = TokenizeCss("a b c");
  // Start 2 and count 1 pick the b, since the space has index 1. A start past the end gives empty
  // text.
  EXPECT_EQ(TokensToText(flat, 2, 1), "b");
  EXPECT_EQ(TokensToText(flat, 9), "");
  EXPECT_EQ(MirrorBracket('('), ')');
  EXPECT_EQ(MirrorBracket('x'), 'x');
}

}  // namespace
}  // namespace orvelle
