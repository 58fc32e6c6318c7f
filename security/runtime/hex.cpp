/*
 * Converts bytes to lower-case hexadecimal text and back, high four bits first. Decoding takes
 * either letter case. At a bad digit it simply stops and leaves zeros instead of raising, so
 * callers cannot tell bad input from real zero bytes.
 */
#include "security/runtime/hex.h"

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string BytesToHex(std::span<const uint8_t> data) {
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string BytesToHexWithSeparator(std::span<const uint8_t> data, std::string_view separator) {
  if (separator.empty()) throw Exception("Invalid input arguments");
  std::string out;
  if (data.empty()) return out;
  // Needs the early return above: for n = 0, 3n - 1 would wrap around to a huge size_t.
  out.reserve(data.size() * 3 - 1);
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out += separator[0];
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

void HexToBytes(std::string_view text, TBytes& bytes) {
  const bool odd = text.size() % 2 != 0;
  bytes.assign(text.size() / 2 + (odd ? 1 : 0), 0);
  size_t in = 0;
  size_t out = 0;
  // "abc" gives 0A BC: the first digit fills a byte alone, then the pairs start at index 1.
  if (odd) {
    const int v = HexValue(text[0]);
    if (v < 0) return;
    bytes[out++] = static_cast<uint8_t>(v);
    in = 1;
  }
  for (; in < text.size(); in += 2) {  // what is left has even length
    const int hi = HexValue(text[in]);
    const int lo = HexValue(text[in + 1]);
    if (hi < 0 || lo < 0) return;
    bytes[out++] = static_cast<uint8_t>(hi << 4 | lo);
  }
}

TBytes HexToBytes(std::string_view text) {
  TBytes bytes;
  HexToBytes(text, bytes);
  return bytes;
}

}  // namespace orvelle
