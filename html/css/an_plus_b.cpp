/*
 * Turns the argument of an nth pseudo-class into its step and offset. The trimmed, lower-cased
 * text is taken as a keyword, as a plain integer when it holds no "n", or is split at the first
 * "n" into two numbers read by ParseStrictInteger. The outputs are assigned only once everything
 * has parsed.
 */
#include "html/css/an_plus_b.h"

#include <algorithm>
#include <limits>
#include <string>

#include "html/base/text_helpers.h"

namespace orvelle {
namespace {

constexpr int64_t kMaxNth = std::numeric_limits<int32_t>::max();

// An optional sign and at least one digit, nothing else.
bool ParseStrictInteger(std::string_view s, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i >= s.size()) return false;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Clamping at every digit keeps the product far inside 64 bits however long the number is:
    // 9999999999 ends as 2147483647.
    value = std::min<int64_t>(value * 10 + (s[i] - '0'), kMaxNth);
  }
  out = static_cast<int32_t>(negative ? -value : value);
  return true;
}

}  // namespace

bool ParseAnPlusB(std::string_view text, int32_t& a, int32_t& b) {
  constexpr std::string_view kBlanks = " \n\r\t\f";
  const std::string s = LowerCaseAscii(TrimChars(text, kBlanks));
  if (s == "even") {
    a = 2;
    b = 0;
    return true;
  }
  if (s == "odd") {
    a = 2;
    b = 1;
    return true;
  }
  const size_t n = s.find('n');
  if (n == std::string::npos) {
    int32_t value;
    if (!ParseStrictInteger(s, value)) return false;
    a = 0;
    b = value;
    return true;
  }
  const std::string_view before = std::string_view(s).substr(0, n);
  int32_t na;
  if (before.empty() || before == "+") {
    na = 1;
  } else if (before == "-") {
    // A bare sign stands for one: "-n+3" gives -1 and 3.
    na = -1;
  } else if (!ParseStrictInteger(before, na)) {
    return false;
  }
  std::string after = TrimChars(std::string_view(s).substr(n + 1), kBlanks);
  int32_t nb = 0;
  if (!after.empty()) {
    // White space right after a leading sign is dropped: "2n+ 1".
    if (after[0] == '+' || after[0] == '-') {
      const size_t digits = after.find_first_not_of(kBlanks, 1);
      // For "2n + 1" the rest is "+ 1", digits is 2 and one blank goes, leaving "+1". A lone sign
      // finds no digits and is refused below.
      if (digits != std::string::npos) after.erase(1, digits - 1);
    }
    if (!ParseStrictInteger(after, nb)) return false;
  }
  a = na;
  b = nb;
  return true;
}

}  // namespace orvelle
