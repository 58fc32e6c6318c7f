#include "security/runtime/base64.h"

#include <array>

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kOutside = -1;

constexpr std::array<int8_t, 128> MakeDecodeTable() {
  std::array<int8_t, 128> t{};
  for (auto& v : t) v = kOutside;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}

constexpr std::array<int8_t, 128> kDecode = MakeDecodeTable();

std::span<const uint8_t> Range(std::span<const uint8_t> data, size_t offset, size_t count) {
  if (offset > data.size() || count > data.size() - offset) {
    throw ArgumentException("Base64 range is outside the data");
  }
  return data.subspan(offset, count);
}

template <class Out>
void EncodeInto(std::span<const uint8_t> in, Out& out) {
  out.resize((in.size() / 3) * 4 + (in.size() % 3 != 0 ? 4 : 0));
  size_t o = 0;
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[o++] = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    out[o++] = kAlphabet[b2 & 63];
  }
  if (in.size() - i == 2) {
    const uint8_t b0 = in[i], b1 = in[i + 1];
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[o++] = kAlphabet[(b1 & 15) << 2];
    out[o++] = '=';
  } else if (in.size() - i == 1) {
    const uint8_t b0 = in[i];
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[(b0 & 3) << 4];
    out[o++] = '=';
    out[o++] = '=';
  }
}

}  // namespace

TBytes TBase64::Encode(std::span<const uint8_t> data) {
  TBytes out;
  EncodeInto(data, out);
  return out;
}

TBytes TBase64::Encode(std::span<const uint8_t> data, size_t offset, size_t count) {
  return Encode(Range(data, offset, count));
}

std::string TBase64::EncodeToString(std::span<const uint8_t> data) {
  std::string out;
  EncodeInto(data, out);
  return out;
}

TBytes TBase64::Decode(std::span<const uint8_t> data) {
  TBytes out;
  out.reserve(data.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t c : data) {
    if (c >= 128) continue;
    const int8_t v = kDecode[c];
    if (v == kOutside) {
      if (c == '=') break;
      continue;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

TBytes TBase64::Decode(std::span<const uint8_t> data, size_t offset, size_t count) {
  return Decode(Range(data, offset, count));
}

TBytes TBase64::Decode(std::string_view text) {
  return Decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace orvelle
