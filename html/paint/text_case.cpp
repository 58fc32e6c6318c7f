/*
 * Changes the case of UTF-8 text one code point at a time, through process-wide mapping functions
 * that can be swapped at run time. SetCaseMapping installs a pair; UpperCaseCodePoint and
 * LowerCaseCodePoint call them or, while a pointer is null, map only ASCII letters.
 * TransformTextCase decodes the text, maps it through those two and encodes it again.
 */
#include "html/paint/text_case.h"

#include <atomic>
#include <string_view>

#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

std::atomic<TVellumCodePointMap> g_to_upper{nullptr};
std::atomic<TVellumCodePointMap> g_to_lower{nullptr};

bool IsCaseSpace(char32_t c) {
  return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
}

}  // namespace

// Passing the returned pair back restores the earlier mapping. The two exchanges are separate, so
// another thread may briefly see the new upper mapping with the old lower one.
TVellumCaseMapping SetCaseMapping(TVellumCaseMapping mapping) {
  TVellumCaseMapping previous;
  previous.ToUpper = g_to_upper.exchange(mapping.ToUpper);
  previous.ToLower = g_to_lower.exchange(mapping.ToLower);
  return previous;
}

char32_t UpperCaseCodePoint(char32_t c) {
  if (const TVellumCodePointMap map = g_to_upper.load()) return map(c);
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

char32_t LowerCaseCodePoint(char32_t c) {
  if (const TVellumCodePointMap map = g_to_lower.load()) return map(c);
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

void TransformTextCase(std::string& text, TVellumCssTextTransform transform) {
  if (transform != TVellumCssTextTransform::Capitalize &&
      transform != TVellumCssTextTransform::Uppercase &&
      transform != TVellumCssTextTransform::Lowercase)
    return;
  std::string out;
  out.reserve(text.size());
  const std::string_view in(text);
  // Starts true so that the first letter counts as a word start. Only blanks set it again: "ab
  // cd-ef" becomes "Ab Cd-ef".
  bool after_space = true;
  size_t pos = 0;
  while (pos < in.size()) {
    const size_t start = pos;
    const char32_t c = DecodeUtf8(in, pos);
    const std::string_view original = in.substr(start, pos - start);
    // A U+FFFD that the text did not hold stands for ill-formed bytes: they stay.
    const bool decoded = c != kReplacementChar || original == "\xEF\xBF\xBD";
    char32_t mapped = c;
    if (decoded) {
      if (transform == TVellumCssTextTransform::Uppercase) {
        mapped = UpperCaseCodePoint(c);
      } else if (transform == TVellumCssTextTransform::Lowercase) {
        mapped = LowerCaseCodePoint(c);
      } else if (after_space && c > 0x20) {
        mapped = UpperCaseCodePoint(c);
      }
    }
    if (mapped == c) {
      out.append(original);
    } else {
      AppendUtf8(out, mapped);
    }
    after_space = IsCaseSpace(c);
  }
  text = std::move(out);
}

}  // namespace orvelle
