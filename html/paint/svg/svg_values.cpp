// The SVG renderer's value grammar: numbers, lengths, number lists, viewBox,
// colours, url() references and transform lists. Deliberately small and
// forgiving; it is not CSS.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "html/base/text_helpers.h"
#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

namespace {

// Stands in for a decimal too large for a float, so that ParseNumber returns a finite value.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Checks the decimal grammar: sign, digits, point, digits, exponent. The
// library converter also takes "inf", "nan" and hexadecimal, which are no
// numbers here.
bool IsDecimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts the digits on both sides of the point together, so "5." and ".5" pass while "+" and "."
  // fail the check below.
  size_t digits = 0;
  while (i < s.size() && SvgIsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && SvgIsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && SvgIsDigit(s[i])) ++i, ++exp_digits;
    // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused as a whole,
    // not read as 1.
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// For a valid decimal that does not fit a float: true when its magnitude is
// too large, false when too small. The decimal exponent of the first
// significant digit decides.
bool IsHuge(std::string_view s) {
  // Reads s[0] unchecked, so the caller must have passed the text through IsDecimal, which refuses
  // an empty string.
  size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  // int_digits counts integer digits from the first non-zero one on; lead_zeros counts the zeros
  // between the point and the first significant digit when the integer part has none.
  long long int_digits = 0, lead_zeros = 0;
  bool seen = false;
  while (i < s.size() && SvgIsDigit(s[i])) {
    if (s[i] != '0') seen = true;
    if (seen) ++int_digits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && SvgIsDigit(s[i])) {
      if (!seen && s[i] == '0') ++lead_zeros;
      if (s[i] != '0') seen = true;
      ++i;
    }
  }
  long long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool neg = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // The cap keeps a very long exponent from overflowing the integer; the sign is applied only
    // after the loop.
    for (; i < s.size(); ++i) exp = std::min<long long>(exp * 10 + (s[i] - '0'), 1000000000);
    if (neg) exp = -exp;
  }
  // "123e40" has three integer digits, giving 2 + 40 = 42, so it is huge. "0.001e-50" has two
  // leading zeros, giving -50 - 2 - 1 = -53, so it is tiny.
  const long long magnitude = int_digits > 0 ? int_digits - 1 + exp : exp - lead_zeros - 1;
  return magnitude >= 0;
}

// Rounds before clamping, so the result always fits the uint8_t casts in ParseColor: 300 becomes
// 255 and -4 becomes 0.
float ClampByte(double v) {
  return static_cast<float>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

}  // namespace

// Returns 0 for text that is not wholly a decimal, so a caller cannot tell bad input from a real
// zero. Surrounding blanks count as bad input too; ParseLength trims them first.
float TVellumSvgRendererBase::ParseNumber(std::string_view text) {
  if (!IsDecimal(text)) return 0;
  const bool negative = text[0] == '-';
  // std::from_chars accepts a leading minus but no plus, so the plus has to go before the call.
  if (text[0] == '+') text.remove_prefix(1);
  float value = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // On this error from_chars leaves value unchanged, so the side of the range is worked out from
  // the digits: "1e50" gives the largest float, "-1e50" its negative, and "1e-60" zero.
  if (ec == std::errc::result_out_of_range) {
    const float magnitude = IsHuge(text) ? kFloatMax : 0.0f;
    return negative ? -magnitude : magnitude;
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  return SvgFinite(value);
}

// Converts absolute units to pixels by a factor and leaves em and rem numbers as they are. A
// percentage comes back as a fraction, "50%" as 0.5; ParseLengthRef is the variant that scales by
// a reference.
float TVellumSvgRendererBase::ParseLength(std::string_view text) {
  text = SvgTrim(text);
  if (text.empty()) return 0;
  if (text.size() > 1 && text.back() == '%') {
    return ParseNumber(text.substr(0, text.size() - 1)) / 100;
  }
  double factor = 1;
  // Must be tested before the two-letter units: "2rem" also ends in "em", and removing only that
  // would leave "2r", which parses as 0.
  if (text.size() >= 3 && text.ends_with("rem")) {
    text.remove_suffix(3);
  } else if (text.size() > 2) {
    struct Unit {
      std::string_view name;
      double factor;
    };
    static constexpr Unit kUnits[] = {{"px", 1},  {"cm", 37.795277}, {"mm", 3.7795277},
                                      {"in", 96}, {"pt", 1.3333334}, {"pc", 16},
                                      {"em", 1}};
    const std::string_view tail = text.substr(text.size() - 2);
    for (const Unit& unit : kUnits) {
      if (tail == unit.name) {
        factor = unit.factor;
        text.remove_suffix(2);
        break;
      }
    }
  }
  // The product is formed in double, where two floats cannot overflow, before SvgFinite gets it.
  return SvgFinite(static_cast<double>(ParseNumber(text)) * static_cast<float>(factor));
}

// Multiplies percentages and em lengths by ref: with ref 200, "50%" gives 0.5 * 200 = 100. Since
// "rem" ends in "em" it is scaled too, while "10px" stays 10 whatever ref is.
float TVellumSvgRendererBase::ParseLengthRef(std::string_view text, float ref) {
  size_t end = text.size();
  while (end > 0 && SvgIsBlank(text[end - 1])) --end;
  const std::string_view t = text.substr(0, end);
  const bool relative =
      t.ends_with('%') ||
      (t.size() >= 2 && LowerAsciiChar(t[t.size() - 2]) == 'e' && LowerAsciiChar(t.back()) == 'm');
  const float length = ParseLength(text);
  return relative ? SvgFinite(static_cast<double>(length) * ref) : length;
}

// Decides by the first non-blank character alone, then lets ParseLength do the reading, so units
// and percentages are accepted. On false, value is 0.
bool TVellumSvgRendererBase::TryParseNumber(std::string_view text, float& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && SvgIsBlank(text[i])) ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  if (c != '+' && c != '-' && c != '.' && !SvgIsDigit(c)) return false;
  value = ParseLength(text);
  return true;
}

// A sign starts a new number even without a separator, so "10-5" yields 10 and -5. Exponents are
// not part of this grammar: in "1e3" the "e" is skipped and the list gets 1 and 3.
TVellumSingleArray TVellumSvgRendererBase::ParseNumberList(std::string_view text) {
  TVellumSingleArray out;
  size_t i = 0;
  while (i < text.size()) {
    if (SvgIsSeparator(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    if (text[i] == '+' || text[i] == '-') ++i;
    const size_t run = i;
    while (i < text.size() && (SvgIsDigit(text[i]) || text[i] == '.')) ++i;
    if (i == run) {
      // Stepping one past the start, for a lone sign as for any other character, guarantees that
      // the loop moves on.
      i = start + 1;  // starts no number
      continue;
    }
    out.push_back(ParseNumber(text.substr(start, i - start)));
  }
  return out;
}

TVellumSingleArray TVellumSvgRendererBase::ParseDashArray(std::string_view text) {
  TVellumSingleArray list = ParseNumberList(text);
  // One negative entry voids the whole pattern, and the caller gets an empty list.
  if (std::any_of(list.begin(), list.end(), [](float v) { return v < 0; })) return {};
  if (list.size() % 2 == 1) {
    // An odd list is repeated once so that its entries pair up: "5 3 2" becomes 5 3 2 5 3 2. The
    // size is taken beforehand because the loop appends to the list it reads.
    const size_t n = list.size();
    list.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) list.push_back(list[i]);
  }
  return list;
}

void TVellumSvgRendererBase::ParseViewBox(std::string_view text, float& x, float& y, float& w,
                                          float& h) {
  float* out[4] = {&x, &y, &w, &h};
  // Values missing from the text stay 0. DrawUse and DrawNestedSvg test the width and height
  // before dividing by them, so an absent viewBox means no scaling there.
  x = y = w = h = 0;
  const auto is_sep = [](char c) { return c == '\t' || c == ' ' || c == ','; };
  size_t i = 0;
  for (int n = 0; n < 4; ++n) {
    while (i < text.size() && is_sep(text[i])) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    *out[n] = ParseLength(text.substr(start, i - start));
  }
}

// False means that there is no colour to paint with: empty text, "none", a var() without a
// fallback, too few channels, or a refusal by ParseWebColor.
bool TVellumSvgRendererBase::ParseColor(std::string_view text, TVellumWebColor& color) {
  const std::string_view trimmed = SvgTrim(text);
  if (trimmed.empty() || trimmed == "none") return false;
  std::string lower = LowerCaseAscii(trimmed);
  // var(--name, fallback): the fallback stands for the value.
  while (lower.starts_with("var(")) {
    // Only a comma at depth 1 belongs to this var() itself; commas inside nested parentheses are
    // passed over. The variable's own name is never looked up.
    int depth = 0;
    size_t comma = std::string::npos;
    for (size_t i = 0; i < lower.size(); ++i) {
      if (lower[i] == '(') {
        ++depth;
      } else if (lower[i] == ')') {
        --depth;
      } else if (lower[i] == ',' && depth == 1) {
        comma = i;
        break;
      }
    }
    if (comma == std::string::npos) return false;
    std::string_view fallback = SvgTrim(std::string_view(lower).substr(comma + 1));
    // Removes the parenthesis that closes this var(), and just that one: "var(--a, rgb(1, 2, 3))"
    // leaves "rgb(1, 2, 3)". A nested var() is unwrapped by the next round, on a string that is
    // shorter each time.
    if (fallback.ends_with(')')) fallback.remove_suffix(1);
    // The fallback is a view into lower, so it is copied to a new string before lower is replaced.
    lower = std::string(SvgTrim(fallback));
  }
  if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) {
    std::string_view s(lower);
    size_t i = s.find('(') + 1;
    double values[4] = {0, 0, 0, 0};
    bool percent[4] = {false, false, false, false};
    int count = 0;
    while (count < 4) {
      while (i < s.size() && (s[i] == '\t' || s[i] == ' ' || s[i] == ',' || s[i] == '/')) ++i;
      if (i >= s.size() || s[i] == ')') break;
      const size_t start = i;
      while (i < s.size() && (s[i] == '-' || s[i] == '.' || SvgIsDigit(s[i]))) ++i;
      // Any other character ends the list; the count check below then decides whether enough
      // channels were read.
      if (i == start) break;
      values[count] = ParseNumber(s.substr(start, i - start));
      if (i < s.size() && s[i] == '%') {
        percent[count] = true;
        ++i;
      }
      ++count;
    }
    if (count < 3) return false;
    float channel[3];
    for (int c = 0; c < 3; ++c) {
      // A percentage is taken of 255, so "50%" gives 127.5 and is rounded to a whole byte; plain
      // numbers are already on the 0 to 255 scale.
      channel[c] = ClampByte(percent[c] ? values[c] * 255 / 100 : values[c]);
    }
    color =
        TVellumWebColor::Create(static_cast<uint8_t>(channel[0]), static_cast<uint8_t>(channel[1]),
                                static_cast<uint8_t>(channel[2]));
    // Unlike the channels, a plain alpha runs from 0 to 1 and is scaled by 255. With three values
    // the alpha stays as Create set it.
    if (count == 4) {
      color.Alpha =
          static_cast<uint8_t>(ClampByte(percent[3] ? values[3] * 255 / 100 : values[3] * 255));
    }
    return true;
  }
  return ParseWebColor(lower, color);
}

// Takes what lies between the first "#" and the next ")", or the end of the text, so "url(#a)" and
// a bare "#a" both give "a". Without a "#" the id is empty.
std::string TVellumSvgRendererBase::ExtractUrlId(std::string_view text) {
  const size_t hash = text.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view rest = text.substr(hash + 1);
  const size_t close = rest.find(')');
  if (close != std::string_view::npos) rest = rest.substr(0, close);
  rest = SvgTrim(rest);
  if (!rest.empty() && rest.front() == '\'') {
    // Quotes inside the reference, as in "#'id'", lose their first and last character; the size
    // test keeps the subtraction from wrapping below zero.
    rest = rest.size() >= 2 ? rest.substr(1, rest.size() - 2) : std::string_view();
  } else if (hash > 0 && (text[hash - 1] == '\'' || text[hash - 1] == '"') && !rest.empty() &&
             rest.back() == text[hash - 1]) {
    // url('#id') and url("#id"): the closing quote is not part of the id.
    rest.remove_suffix(1);
  }
  return std::string(rest);
}

// Reads one function per round and multiplies it onto the product so far, in list order. Unknown
// functions are passed over together with their arguments, and text without any known function
// gives the default matrix.
TVellumSvgMatrix TVellumSvgRendererBase::ParseTransform(std::string_view text) {
  TVellumSvgMatrix result;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && SvgIsSeparator(text[i])) ++i;
    if (i >= n) break;
    const size_t name_start = i;
    while (i < n && SvgIsLetter(text[i])) ++i;
    if (i == name_start) {
      ++i;
      continue;
    }
    const std::string name = LowerCaseAscii(text.substr(name_start, i - name_start));
    // The arguments: numbers up to the ")" after the next "(".
    float args[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    // Whatever stands between the name and the next parenthesis is ignored, so "rotate (45)" works
    // as well.
    const size_t open = text.find('(', i);
    if (open == std::string_view::npos) {
      i = n;
    } else {
      i = open + 1;
      size_t close = text.find(')', i);
      // An unclosed list runs to the end of the text.
      if (close == std::string_view::npos) close = n;
      while (i < close) {
        while (i < close && SvgIsSeparator(text[i])) ++i;
        if (i >= close) break;
        const size_t start = i;
        if (text[i] == '+' || text[i] == '-') {
          ++i;
        } else if (text[i] != '.' && !SvgIsDigit(text[i])) {
          ++i;  // starts no number
          continue;
        }
        while (i < close) {
          if (SvgIsDigit(text[i]) || text[i] == '.') {
            ++i;
          } else if (text[i] == 'e' || text[i] == 'E') {
            // The sign after an exponent mark belongs to the number, so "1e-3" is one argument,
            // whereas "1-3" splits into 1 and -3.
            ++i;
            if (i < close && (text[i] == '+' || text[i] == '-')) ++i;
          } else {
            break;
          }
        }
        const float v = ParseNumber(text.substr(start, i - start));
        if (count < 6) args[count] = v;
        if (count < 7) ++count;  // at most six are kept; the count only needs "more than six"
      }
      i = close < n ? close + 1 : n;
    }
    const auto tan_deg = [](float deg) {
      const float rad = static_cast<float>(static_cast<double>(deg) * (std::numbers::pi / 180.0));
      return SvgFinite(std::tan(static_cast<double>(rad)));
    };
    TVellumSvgMatrix m;
    bool known = true;
    if (name == "translate") {
      // Missing arguments have defaults: translate(10) moves by 10 and 0, while scale(2) uses 2 on
      // both axes.
      m = TVellumSvgMatrix::Translate(args[0], count >= 2 ? args[1] : 0);
    } else if (name == "scale") {
      m = TVellumSvgMatrix::Scale(args[0], count >= 2 ? args[1] : args[0]);
    } else if (name == "rotate") {
      m = count >= 3 ? TVellumSvgMatrix::RotateAbout(args[0], args[1], args[2])
                     : TVellumSvgMatrix::Rotate(args[0]);
    } else if (name == "skewx") {
      m.C = tan_deg(args[0]);
    } else if (name == "skewy") {
      m.B = tan_deg(args[0]);
    } else if (name == "matrix" && count >= 6) {
      // Reached only with six or more arguments; a shorter matrix counts as unknown and leaves the
      // result unchanged.
      m = TVellumSvgMatrix::Make(args[0], args[1], args[2], args[3], args[4], args[5]);
    } else {
      known = false;
    }
    if (known) result = TVellumSvgMatrix::Multiply(result, m);
  }
  return result;
}

// Changes the current drawing state without saving it, so the methods of the walk open an
// SvgSaveGuard first. An identity matrix is not emitted.
void TVellumSvgRendererBase::ApplyTransformAttribute(const TDOMElement& element) {
  const std::string* text = element.FindAttribute("transform");
  if (!text) return;
  const TVellumSvgMatrix m = ParseTransform(*text);
  if (!m.IsIdentity()) Transform(m);
}

}  // namespace orvelle
