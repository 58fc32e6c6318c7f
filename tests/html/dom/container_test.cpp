#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "html/seams/container.h"
#include "security/runtime/utf8.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::FixedMetricsContainer;

std::vector<std::string> Split(std::string_view text) {
  FixedMetricsContainer c;
  std::vector<std::string> pieces;
  c.SplitText(text, [&](std::string_view piece, TVellumTextPiece kind) {
    pieces.push_back((kind == TVellumTextPiece::tpWord ? "w:" : "s:") + std::string(piece));
  });
  return pieces;
}

TEST(Container, SplitText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split("a  b"), (V{"w:a", "s: ", "s: ", "w:b"}));
  EXPECT_EQ(Split("\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82"),
            (V{"w:\xE4\xB8\x80", "w:\xE4\xB8\x81", "w:\xE4\xB8\x82"}));
  EXPECT_EQ(Split("x\r\ny"), (V{"w:x", "s:\r", "s:\n", "w:y"}));
  EXPECT_EQ(Split("ab\tc\fd"), (V{"w:ab", "s:\t", "w:c", "s:\f", "w:d"}));
  // U+9FCC is the last ideograph cut alone; U+9FCD stays inside the word.
  EXPECT_EQ(Split("a\xE9\xBF\x8C"
                  "b"),
            (V{"w:a", "w:\xE9\xBF\x8C", "w:b"}));
  EXPECT_EQ(Split("a\xE9\xBF\x8D"
                  "b"),
            (V{"w:a\xE9\xBF\x8D"
               "b"}));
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
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    V pieces;
  } cases[] = {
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
      // 人々 (iteration mark, a non-starter) and 一ー (prolonged sound mark)
      {"\xE4\xBA\xBA\xE3\x80\x85", {"w:\xE4\xBA\xBA\xE3\x80\x85"}},
      {"\xE4\xB8\x80\xE3\x83\xBC", {"w:\xE4\xB8\x80\xE3\x83\xBC"}},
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split(c.text), c.pieces);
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
