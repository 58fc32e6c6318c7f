/*
 * Writes a list item's number as decimal, Latin letters, Greek letters or Roman numerals. The
 * element overload of MarkerText only reads the style type and hands it to the other overload,
 * which picks the writer. Latin and Greek share one conversion and differ only in the callback
 * that turns a digit position into text.
 */
#include "html/dom/list_marker_text.h"

#include <array>
#include <vector>

#include "html/dom/element.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

template <typename Emit>
std::string Bijective(int64_t n, int64_t base, Emit emit) {
  // There is no zero digit, so one is taken off before each division. For 28 in base 26, 27 % 26 =
  // 1 (b) and 27 / 26 = 1, which then gives 0 (a); read backwards that is "ab". Zero and negative
  // numbers never enter the loop.
  std::vector<int> positions;
  while (n > 0) {
    positions.push_back(static_cast<int>((n - 1) % base));
    n = (n - 1) / base;
  }
  std::string out;
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) emit(out, *it);
  return out;
}

}  // namespace

std::string AlphaCounter(int64_t number, std::string_view letters) {
  // An empty alphabet would make the base 0, and Bijective would divide by it.
  if (letters.empty()) return {};
  return Bijective(number, static_cast<int64_t>(letters.size()),
                   [&](std::string& out, int p) { out += letters[static_cast<size_t>(p)]; });
}

std::string GreekCounter(int64_t number) {
  return Bijective(number, 24, [](std::string& out, int p) {
    // U+03B1 .. U+03C9 without U+03C2, the final sigma.
    char32_t c = U'\u03B1' + static_cast<char32_t>(p);
    // Position 16 is U+03C1; position 17 would land on U+03C2 and moves to U+03C3, and so position
    // 23 ends at U+03C9.
    if (c >= U'\u03C2') ++c;
    AppendUtf8(out, c);
  });
}

std::string RomanCounter(int64_t number, RomanCase letter_case) {
  if (number <= 0) return {};
  if (number > kMaxRomanCounter) return std::to_string(number);
  struct Row {
    int value;
    const char* lower;
    const char* upper;
  };
  // The rows must stay in falling order with the subtractive pairs among them, so that the greedy
  // loop never needs to look back: 1994 takes m, cm, xc and iv.
  static constexpr std::array<Row, 13> kRows = {{{1000, "m", "M"},
                                                 {900, "cm", "CM"},
                                                 {500, "d", "D"},
                                                 {400, "cd", "CD"},
                                                 {100, "c", "C"},
                                                 {90, "xc", "XC"},
                                                 {50, "l", "L"},
                                                 {40, "xl", "XL"},
                                                 {10, "x", "X"},
                                                 {9, "ix", "IX"},
                                                 {5, "v", "V"},
                                                 {4, "iv", "IV"},
                                                 {1, "i", "I"}}};
  std::string out;
  for (const Row& row : kRows) {
    while (number >= row.value) {
      out += letter_case == RomanCase::Upper ? row.upper : row.lower;
      number -= row.value;
    }
  }
  return out;
}

std::string MarkerText(TVellumCssListStyleType list_style_type, int64_t number) {
  switch (list_style_type) {
    case TVellumCssListStyleType::Decimal:
      return std::to_string(number);
    case TVellumCssListStyleType::DecimalLeadingZero: {
      std::string text = std::to_string(number);
      // Only a text of one character is padded: 7 becomes "07", while -7 already has two
      // characters and stays.
      return text.size() == 1 ? "0" + text : text;
    }
    case TVellumCssListStyleType::LowerAlpha:
    case TVellumCssListStyleType::LowerLatin:
      return AlphaCounter(number, kLower);
    case TVellumCssListStyleType::UpperAlpha:
    case TVellumCssListStyleType::UpperLatin:
      return AlphaCounter(number, kUpper);
    case TVellumCssListStyleType::LowerGreek:
      return GreekCounter(number);
    case TVellumCssListStyleType::LowerRoman:
      return RomanCounter(number, RomanCase::Lower);
    case TVellumCssListStyleType::UpperRoman:
      return RomanCounter(number, RomanCase::Upper);
    default:
      return {};
  }
}

std::string MarkerText(const TVellumElement& element, int64_t number) {
  return MarkerText(element.Css().ListStyleType, number);
}

}  // namespace orvelle
