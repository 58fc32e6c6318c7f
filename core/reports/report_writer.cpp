#include "core/reports/report_writer.h"

#include <cwctype>

#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

bool IsXmlNameStartChar(char32_t c) {
  // The colon is left out: it would read as a namespace prefix.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsXmlNameChar(char32_t c) {
  return IsXmlNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Lower case by the user's locale, one code point at a time; a code point the
// locale's conversion leaves alone stays as it is.
char32_t LowerCase(char32_t c) {
  const std::wint_t lower = std::towlower(static_cast<std::wint_t>(c));
  if (lower == WEOF || lower > 0x10FFFF) return c;
  return static_cast<char32_t>(lower);
}

}  // namespace

std::string ReportColumnName(std::string_view header) {
  std::string name;
  name.reserve(header.size());
  size_t pos = 0;
  while (pos < header.size()) {
    const char32_t c = DecodeUtf8(header, pos);
    AppendUtf8(name, c == ' ' ? U'-' : LowerCase(c));
  }
  return name;
}

std::string ReportXmlElementName(std::string_view header) {
  const std::string plain = ReportColumnName(header);
  std::string name;
  name.reserve(plain.size() + 1);
  size_t pos = 0;
  while (pos < plain.size()) {
    const char32_t c = DecodeUtf8(plain, pos);
    if (name.empty() && !IsXmlNameStartChar(c)) name += '_';
    AppendUtf8(name, IsXmlNameChar(c) ? c : U'-');
  }
  if (name.empty()) name = '_';
  return name;
}

void RaiseTooManyValues() {
  throw InvalidOperationException("More values than the header has columns");
}

}  // namespace orvelle
