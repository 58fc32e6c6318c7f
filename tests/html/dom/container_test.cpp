#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "html/base/line_break.h"
#include "html/seams/container.h"
#include "security/runtime/utf8.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::FixedMetricsContainer;

// "w:" a word, "c:" a continuation of the word before it, "s:" white space.
std::vector<std::string> Split(std::string_view text) {
  FixedMetricsContainer c;
  std::vector<std::string> pieces;
  c.SplitText(text, [&](std::string_view piece, TVellumTextPiece kind) {
    const char* tag = kind == TVellumTextPiece::tpWord               ? "w:"
                      : kind == TVellumTextPiece::tpWordContinuation ? "c:"
                                                                     : "s:";
    pieces.push_back(tag + std::string(piece));
  });
  return pieces;
}

// A text and the pieces it is cut into, as Split writes them.
struct SplitCase {
  const char* text;
  std::vector<std::string> pieces;
};

void ExpectSplits(std::span<const SplitCase> cases) {
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split(c.text), c.pieces);
  }
}

TEST(Container, SplitText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split("a  b"), (V{"w:a", "s: ", "s: ", "w:b"}));
  EXPECT_EQ(Split("\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82"),
            (V{"w:\xE4\xB8\x80", "w:\xE4\xB8\x81", "w:\xE4\xB8\x82"}));
  EXPECT_EQ(Split("x\r\ny"), (V{"w:x", "s:\r", "s:\n", "w:y"}));
  EXPECT_EQ(Split("ab\tc\fd"), (V{"w:ab", "s:\t", "w:c", "s:\f", "w:d"}));
  // Up to U+9FCC an ideograph is a word of its own; a line also breaks
  // beside U+9FCD, but the pieces around it stay one word.
  EXPECT_EQ(Split("a\xE9\xBF\x8C"
                  "b"),
            (V{"w:a", "w:\xE9\xBF\x8C", "w:b"}));
  EXPECT_EQ(Split("a\xE9\xBF\x8D"
                  "b"),
            (V{"w:a", "c:\xE9\xBF\x8D", "c:b"}));
  EXPECT_EQ(Split("a\xEA\x93\x90"
                  "b"),
            (V{"w:a\xEA\x93\x90"
               "b"}));  // U+A4D0, a Lisu letter, is no ideograph
  // Ill-formed bytes become U+FFFD inside the word; the byte after them is read again.
  EXPECT_EQ(Split("a\xC3<b"), (V{"w:a\xEF\xBF\xBD<b"}));
  EXPECT_EQ(Split("\x80 "), (V{"w:\xEF\xBF\xBD", "s: "}));
  // A U+FFFD written as such stays; a word after a repaired one is whole.
  EXPECT_EQ(Split("\xEF\xBF\xBDx a\xFF"
                  "b c"),
            (V{"w:\xEF\xBF\xBDx", "s: ",
               "w:a\xEF\xBF\xBD"
               "b",
               "s: ", "w:c"}));
  // Control bytes and DEL are word bytes like any other.
  EXPECT_EQ(Split("a\x01"
                  "b\x7F c"),
            (V{"w:a\x01"
               "b\x7F",
               "s: ", "w:c"}));
  EXPECT_EQ(Split(""), V{});
}

// Closing punctuation never begins a line after an ideograph, opening
// punctuation never ends one before it, and marks stay with their base.
TEST(Container, SplitTextKeepsPunctuationWithIdeographs) {
  const SplitCase cases[] = {
      // 一三） (fullwidth closing parenthesis)
      {"\xE4\xB8\x80\xE4\xB8\x89\xEF\xBC\x89", {"w:\xE4\xB8\x80", "w:\xE4\xB8\x89\xEF\xBC\x89"}},
      // 一（二）三: the parentheses go with the ideograph inside them
      {"\xE4\xB8\x80\xEF\xBC\x88\xE4\xBA\x8C\xEF\xBC\x89\xE4\xB8\x89",
       {"w:\xE4\xB8\x80", "w:\xEF\xBC\x88\xE4\xBA\x8C\xEF\xBC\x89", "w:\xE4\xB8\x89"}},
      // 一、二。 (ideographic comma and full stop)
      {"\xE4\xB8\x80\xE3\x80\x81\xE4\xBA\x8C\xE3\x80\x82",
       {"w:\xE4\xB8\x80\xE3\x80\x81", "w:\xE4\xBA\x8C\xE3\x80\x82"}},
      // 「一」: corner brackets
      {"\xE3\x80\x8C\xE4\xB8\x80\xE3\x80\x8D", {"w:\xE3\x80\x8C\xE4\xB8\x80\xE3\x80\x8D"}},
      // 人々 (iteration mark, a non-starter)
      {"\xE4\xBA\xBA\xE3\x80\x85", {"w:\xE4\xBA\xBA\xE3\x80\x85"}},
      // ASCII closing punctuation after an ideograph, a letter and a digit after it
      {"\xE4\xB8\x80), \xE4\xB8\x80!\xE4\xB8\x80"
       "a7",
       {"w:\xE4\xB8\x80),", "s: ", "w:\xE4\xB8\x80!", "w:\xE4\xB8\x80", "w:a7"}},
      // (一 and $一: opening punctuation and a currency prefix keep it; 一% too
      {"a(\xE4\xB8\x80 $\xE4\xB8\x80%", {"w:a(\xE4\xB8\x80", "s: ", "w:$\xE4\xB8\x80%"}},
      // A variation selector (a combining mark) stays with its ideograph and
      // does not hide the break after it; a mark after an opening one keeps it glued.
      {"\xE4\xB8\x80\xF3\xA0\x84\x80\xE4\xB8\x80",
       {"w:\xE4\xB8\x80\xF3\xA0\x84\x80", "w:\xE4\xB8\x80"}},
      {"(\x7F\xE4\xB8\x80", {"w:(\x7F\xE4\xB8\x80"}},
      // An ideograph after an ill-formed byte, and closing punctuation after
      // an ideograph inside a repaired word
      {"a\xFF\xE4\xB8\x80\xEF\xBC\x89\xFF",
       {"w:a\xEF\xBF\xBD", "w:\xE4\xB8\x80\xEF\xBC\x89\xEF\xBF\xBD"}},
  };
  ExpectSplits(cases);
}

// Lines also break after hyphens and beside kana, Hangul syllables and
// emoji; those pieces continue the word before them.
TEST(Container, SplitTextBreaksInsideWords) {
  const SplitCase cases[] = {
      // After a hyphen, a word goes on.
      {"a-b", {"w:a-", "c:b"}},
      {"e-mail", {"w:e-", "c:mail"}},
      {"very-long-host-name-of-a-server.example.com",
       {"w:very-", "c:long-", "c:host-", "c:name-", "c:of-", "c:a-", "c:server.example.com"}},
      // Not after a hyphen that begins a word.
      {"-abc", {"w:-abc"}},
      {"a -b", {"w:a", "s: ", "w:-b"}},
      {"--abc", {"w:--", "c:abc"}},
      // Nor after a minus sign before a number.
      {"-5", {"w:-5"}},
      {"x-1", {"w:x-1"}},
      {"2024-01-05", {"w:2024-01-05"}},
      // Never before a hyphen or closing punctuation.
      {"foo--bar", {"w:foo--", "c:bar"}},
      {"a-)", {"w:a-)"}},
      {"a-(b)", {"w:a-", "c:(b)"}},
      // The hyphen U+2010, an en dash, the vertical line; a mark stays with the hyphen.
      {"x\xE2\x80\x90y \xE2\x80\x90y", {"w:x\xE2\x80\x90", "c:y", "s: ", "w:\xE2\x80\x90y"}},
      {"a\xE2\x80\x93"
       "b|c",
       {"w:a\xE2\x80\x93", "c:b|", "c:c"}},
      {"x-\xCC\x81y", {"w:x-\xCC\x81", "c:y"}},
      // Kana and Hangul syllables break like ideographs, but stay one word.
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86",
       {"w:\xE3\x81\x82", "c:\xE3\x81\x84", "c:\xE3\x81\x86"}},
      {"\xE3\x82\xAA\xE3\x83\xB3\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\xB3",
       {"w:\xE3\x82\xAA", "c:\xE3\x83\xB3", "c:\xE3\x83\xA9", "c:\xE3\x82\xA4", "c:\xE3\x83\xB3"}},
      {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x9E\xA5",
       {"w:\xED\x95\x9C", "c:\xEA\xB5\xAD", "c:\xEC\x96\xB4", "s: ", "w:\xEB\xAC\xB8",
        "c:\xEC\x9E\xA5"}},
      // Small kana and the prolonged sound mark may begin a line, as in the
      // usual (not strict) line breaking of browsers; after an ideograph
      // they begin a word.
      {"\xE3\x81\x82\xE3\x81\xA3\xE3\x81\xA6 \xE3\x82\xB9\xE3\x83\xBC\xE3\x83\x91\xE3\x83\xBC",
       {"w:\xE3\x81\x82", "c:\xE3\x81\xA3", "c:\xE3\x81\xA6", "s: ", "w:\xE3\x82\xB9",
        "c:\xE3\x83\xBC", "c:\xE3\x83\x91", "c:\xE3\x83\xBC"}},
      {"\xE4\xB8\x80\xE3\x83\xBC", {"w:\xE4\xB8\x80", "w:\xE3\x83\xBC"}},
      // Nor closing punctuation; opening punctuation never ends one.
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x80\x82\xE3\x81\x86\xE3\x80\x8C\xE3\x81\x88\xE3\x80\x8D\xE3"
       "\x81\x8A",
       {"w:\xE3\x81\x82", "c:\xE3\x81\x84\xE3\x80\x82", "c:\xE3\x81\x86",
        "c:\xE3\x80\x8C\xE3\x81\x88\xE3\x80\x8D", "c:\xE3\x81\x8A"}},
      // Beside an ideograph up to U+9FCC a new word begins.
      {"\xE4\xB8\x80\xE3\x81\x82\xE4\xB8\x80",
       {"w:\xE4\xB8\x80", "w:\xE3\x81\x82", "w:\xE4\xB8\x80"}},
      {"a-\xE3\x81\x82-a", {"w:a-", "c:\xE3\x81\x82-", "c:a"}},
      // Emoji break apart, but not from a modifier or a joiner.
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D "
       "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xF0\x9F\x91\xA9",
       {"w:\xF0\x9F\x98\x80", "c:\xF0\x9F\x98\x80", "s: ", "w:\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
        "c:\xF0\x9F\x91\x8D", "s: ", "w:\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
        "c:\xF0\x9F\x91\xA9"}},
      // Ill-formed bytes after a hyphen: the continuation is a repaired copy.
      {"a-\xFF"
       "b",
       {"w:a-",
        "c:\xEF\xBF\xBD"
        "b"}},
  };
  ExpectSplits(cases);
}

// The sweep over plain ASCII agrees with the line-breaking table: a break
// follows exactly the printable characters that allow one.
TEST(Container, SplitTextAsciiAgreesWithTheTable) {
  for (char ch = 0x21; ch < 0x7F; ++ch) {
    const std::string text = std::string("a") + ch + "b";
    SCOPED_TRACE(text);
    const bool breaks = MayBreakBetween(LineBreakTraitsOf(static_cast<char32_t>(ch)), false,
                                        LineBreakTraitsOf(U'b'));
    EXPECT_EQ(Split(text).size(), breaks ? 2u : 1u);
  }
}

// Hostile text (ill-formed bytes, encoded surrogates, runs of marks or
// hyphens, words of a quarter megabyte): the pieces are non-empty and well-formed,
// a space piece is one white-space character, and together they give back
// the text with its ill-formed bytes repaired.
TEST(Container, SplitTextLosesNothingOfHostileText) {
  const char* const fragments[] = {"a",
                                   "Z",
                                   "7",
                                   "-",
                                   "|",
                                   "(",
                                   ")",
                                   " ",
                                   "\t",
                                   "\xCC\x81",
                                   "\xE4\xB8\x80",
                                   "\xE3\x81\x82",
                                   "\xEF\xBC\x89",
                                   "\xE2\x80\x90",
                                   "\xF0\x9F\x98\x80",
                                   "\xE2\x80\x8D",
                                   "\xFF",
                                   "\x80",
                                   "\xC3",
                                   "\xED\xA0\x80",
                                   "\xF4\x90\x80\x80",
                                   "\xEF\xBF\xBD"};
  std::mt19937 rng(14);
  std::vector<std::string> texts = {std::string(1 << 18, 'x'), std::string(1 << 18, '\xFF')};
  std::string marks, hyphens;
  for (int i = 0; i < (1 << 16); ++i) marks += "\xCC\x81";
  for (int i = 0; i < (1 << 16); ++i) hyphens += "a-";
  texts.push_back(marks);
  texts.push_back(hyphens);
  for (int n = 0; n < 300; ++n) {
    std::string text;
    const size_t length = rng() % 40;
    for (size_t i = 0; i < length; ++i) text += fragments[rng() % std::size(fragments)];
    texts.push_back(text);
  }
  FixedMetricsContainer c;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 64));
    std::string joined;
    bool all_sound = true;
    c.SplitText(text, [&](std::string_view piece, TVellumTextPiece kind) {
      all_sound = all_sound && !piece.empty() && IsValidUtf8(piece) &&
                  (kind != TVellumTextPiece::tpSpace || piece.size() == 1);
      joined += piece;
    });
    EXPECT_TRUE(all_sound);
    EXPECT_EQ(joined, SanitizeUtf8(text));
  }
}

TEST(Container, DefaultsDoNothing) {
  // The base answers: click bubbles on, the optional drawing calls do nothing.
  struct Minimal : FixedMetricsContainer {
    bool BaseClick() { return TVellumContainer::OnElementClick(nullptr); }
  } c;
  EXPECT_FALSE(c.BaseClick());
  c.TVellumContainer::PushOpacity(0.5f);
  c.TVellumContainer::PopOpacity();
  c.TVellumContainer::FillRect(nullptr, TVellumPosition{}, TVellumWebColor::Black());
  c.TVellumContainer::DrawLine(nullptr, TVellumWebColor::Black(), 0, 0, 1, 1, 1, 4);
  EXPECT_TRUE(c.calls.empty());
}

// The answer of the plain linear scan over every prefix.
size_t LinearIndex(FixedMetricsContainer& c, std::string_view text, TVellumFontHandle font,
                   float x) {
  float best = std::fabs(x);
  size_t result = 0;
  for (size_t pos = 0; pos < text.size();) {
    DecodeUtf8(text, pos);
    const float d = std::fabs(x - c.TextWidth(text.substr(0, pos), font));
    if (d < best) {
      best = d;
      result = pos;
    }
  }
  return result;
}

class TextIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    TVellumFontDescription d;
    d.Size = 10;
    TVellumFontMetrics m;
    font = c.CreateFont(d, nullptr, m);
  }
  FixedMetricsContainer c;
  TVellumFontHandle font = 0;
};

TEST_F(TextIndex, PartCases) {
  struct Case {
    const char* text;
    float x;
    size_t expected;
  } const cases[] = {
      {"", 5, 0},       {"abc", -3, 0},        {"abc", 0, 0},         {"abc", 4, 0},
      {"abc", 5, 0},    {"abc", 6, 1},         {"abc", 14, 1},        {"abc", 16, 2},
      {"abc", 1000, 3}, {"a\xC3\xA9z", 12, 1}, {"a\xC3\xA9z", 16, 3}, {"a\xC3\xA9z", 26, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.text) + " at " + std::to_string(k.x));
    EXPECT_EQ(TextIndexAtX(c, k.text, font, k.x), k.expected);
  }
}

TEST_F(TextIndex, LongTextsAgreeWithALinearScan) {
  std::mt19937 rng(46);
  const char* const pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\x80", "\xF0\x9F\x98\x80",
                                " ", "\xCC\x81"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int length = 40 + static_cast<int>(rng() % 120);
    for (int i = 0; i < length; ++i) text += pieces[rng() % 6];
    const float x = static_cast<float>(static_cast<int>(rng() % 1800) - 100) / 1.3f;
    SCOPED_TRACE(round);
    ASSERT_EQ(TextIndexAtX(c, text, font, x), LinearIndex(c, text, font, x));
  }
}

// A width that does not grow for combining accents (U+0301): equal prefix
// widths must still give the earliest boundary.
class ZeroWidthAccents : public FixedMetricsContainer {
 public:
  float TextWidth(std::string_view text, TVellumFontHandle) override {
    ++text_width_calls;
    float w = 0;
    for (size_t pos = 0; pos < text.size();) {
      if (DecodeUtf8(text, pos) != 0x301) w += 10;
    }
    return w;
  }
};

TEST(TextIndexAtX, EqualWidthsGiveTheEarliestBoundary) {
  ZeroWidthAccents c;
  std::string text(70, 'a');
  text += "\xCC\x81\xCC\x81\xCC\x81";
  text += "bbbb";
  for (float x : {695.0f, 700.0f, 703.0f, 704.0f, 705.0f, 706.0f}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(TextIndexAtX(c, text, 1, x), LinearIndex(c, text, 1, x));
  }
}

TEST_F(TextIndex, MegabyteWordTakesFewMeasurements) {
  const std::string word(1 << 20, 'x');
  c.text_width_calls = 0;
  EXPECT_EQ(TextIndexAtX(c, word, font, 12345), 1234u);  // halfway: the earlier boundary
  EXPECT_LE(c.text_width_calls, 64);
  EXPECT_EQ(TextIndexAtX(c, word, font, 1e9f), word.size());
}

}  // namespace
}  // namespace orvelle
