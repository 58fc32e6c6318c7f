// The routines that turn presentational HTML attributes into declarations of
// an element's declared style.

#include <cmath>
#include <string>

#include "html/base/text_helpers.h"
#include "html/css/css_token.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/html_tag.h"

namespace orvelle {
namespace {

std::string NumberText(float n) {
  // Whole numbers as integers; others with the digits they need.
  if (std::nearbyint(n) == n && std::fabs(n) < 1e15f) {
    return std::to_string(static_cast<long long>(n));
  }
  // std::to_string writes six decimals, so 12.5 arrives as "12.500000" and is cut back to "12.5".
  // A value too small for six decimals loses its point as well and becomes "0".
  std::string s = std::to_string(n);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

TVellumCssTokenPtr MakeDimension(float n, bool percentage) {
  auto token =
      percentage
          ? TVellumCssToken::CreateNumber(kCssPercentage, "", TVellumCssNumberType::Integer, n)
          : TVellumCssToken::CreateNumber(kCssDimension, "px", TVellumCssNumberType::Integer, n);
  // The calls above pass Integer in either case, so the type is set here from the value: 50 stays
  // Integer, 12.5 becomes Number. The source text is rebuilt from the number and its unit, not
  // copied from the attribute.
  token->NumberType =
      std::nearbyint(n) == n ? TVellumCssNumberType::Integer : TVellumCssNumberType::Number;
  token->SourceText = NumberText(n) + (percentage ? "%" : "px");
  return token;
}

// An optional sign, digits and an optional fraction; nothing else.
bool ReadDecimal(std::string_view s, float& value) {
  int32_t whole = 0;
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos) {
    if (!ReadWholeNumber(s, whole)) return false;
    value = static_cast<float>(whole);
    return true;
  }
  std::string_view fraction = s.substr(dot + 1);
  // A point needs at least one digit after it, so "5." is refused.
  if (fraction.empty()) return false;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return false;
  }
  std::string_view integer = s.substr(0, dot);
  // The sign is taken from the text because an integer has no minus zero: "-0.5" would otherwise
  // come out as 0.5.
  const bool negative = !integer.empty() && integer.front() == '-';
  // "-.5" and ".5" have no integer digits.
  const bool bare = integer.empty() || integer == "-" || integer == "+";
  if (!bare && !ReadWholeNumber(integer, whole)) return false;
  double f = 0, scale = 0.1;
  // Nine digits are more than a float can show. Any further ones are ignored here but have already
  // been checked to be digits.
  for (const char c : fraction.substr(0, 9)) {
    f += (c - '0') * scale;
    scale /= 10;
  }
  // The sign goes on last, so "-2.25" is 2 + 0.25 negated; adding the fraction to -2 would give
  // -1.75. Widening before fabs gives the lowest int32_t a magnitude too.
  const double magnitude = std::fabs(static_cast<double>(whole)) + f;
  value = static_cast<float>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace

void TVellumHtmlTag::AddPxDeclaration(int32_t property, std::string_view text) {
  int32_t n = 0;
  // Text that can't be read, or a negative number, adds no declaration, where
  // AddPxDeclarationDefault falls back to its default.
  if (!ReadWholeNumber(text, n) || n < 0) return;
  TVellumCssTokenList tokens;
  tokens.push_back(MakeDimension(static_cast<float>(n), false));
  style_.AddProperty(property, tokens, false, {});
}

void TVellumHtmlTag::AddPxDeclarationDefault(int32_t property, std::string_view text,
                                             int32_t default_value) {
  int32_t n = default_value;
  const std::string trimmed = TrimChars(text, kHtmlSpaces);
  // Empty text keeps the default n started with. After a failed read n is set again, so the result
  // doesn't depend on what the read left in it.
  if (!trimmed.empty() && !ReadWholeNumber(trimmed, n)) n = default_value;
  TVellumCssTokenList tokens;
  tokens.push_back(MakeDimension(static_cast<float>(n), false));
  style_.AddProperty(property, tokens, false, {});
}

void TVellumHtmlTag::AddLength(int32_t property, std::string_view text, bool allow_zero) {
  std::string trimmed = TrimChars(text, kHtmlSpaces);
  const bool percentage = !trimmed.empty() && trimmed.back() == '%';
  if (percentage) trimmed.pop_back();
  float n = 0;
  if (!ReadDecimal(trimmed, n)) return;
  // This drops "0", "0%" and "0.0" alike, so the property keeps whatever it had before.
  if (!allow_zero && n == 0) return;
  TVellumCssTokenList tokens;
  tokens.push_back(MakeDimension(n, percentage));
  style_.AddProperty(property, tokens, false, {});
}

void TVellumHtmlTag::AddLengthDeclaration(int32_t property, std::string_view text) {
  AddLength(property, text, true);
}

void TVellumHtmlTag::AddNonZeroLengthDeclaration(int32_t property, std::string_view text) {
  AddLength(property, text, false);
}

// The -webkit- values also align block-level children, which the plain text-align keywords do not.
// Any other word is passed on as it stands.
void TVellumHtmlTag::AddAlignDeclaration(std::string_view text) {
  if (SameTextAscii(text, "center")) {
    AddTextDeclaration(vsid_text_align, "-webkit-center");
  } else if (SameTextAscii(text, "left")) {
    AddTextDeclaration(vsid_text_align, "-webkit-left");
  } else if (SameTextAscii(text, "right")) {
    AddTextDeclaration(vsid_text_align, "-webkit-right");
  } else {
    AddTextDeclaration(vsid_text_align, text);
  }
}

void TVellumHtmlTag::AddTextDeclaration(int32_t property, std::string_view text) {
  if (Document() != nullptr) {
    // When the document has a style for this property and text, it is merged in and the text is
    // not added again. With no document or no such style, the text itself is added below.
    if (const TVellumStyle* hint = Document()->HintStyle(property, text)) {
      style_.Combine(*hint);
      return;
    }
  }
  style_.AddPropertyText(property, text, false, {});
}

}  // namespace orvelle
