#include "security/runtime/base64.h"

#include <array>

#include "security/runtime/constant_time.h"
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

// The alphabet's symbol of a 6-bit value by a table lookup (public data).
struct TableSymbols {
  static char Of(uint32_t v) { return kAlphabet[v]; }
};

// The same computed from the value: "A" + v, moved past the gaps between the
// alphabet's runs by masks, so that no address depends on the value.
struct ComputedSymbols {
  static char Of(uint32_t v) {
    uint64_t c = v + uint64_t{'A'};
    c += ct::LessThan(25, v) & 6;   // a-z
    c -= ct::LessThan(51, v) & 75;  // 0-9
    c -= ct::LessThan(61, v) & 15;  // +
    c += ct::LessThan(62, v) & 3;   // /
    return static_cast<char>(c);
  }
};

// What a character of a text is to the decoder: a symbol with its value,
// the padding that ends the text, or something passed over.
enum class TCharKind : uint64_t { Other = 0, Symbol = 1, End = 2 };
struct TDecodedChar {
  TCharKind Kind;
  uint32_t Value;
};

// By a table lookup (public text).
struct TableValues {
  static TDecodedChar Of(uint8_t c) {
    const int8_t v = c < 128 ? kDecode[c] : kOutside;
    if (v != kOutside) return {TCharKind::Symbol, static_cast<uint32_t>(v)};
    return {c == '=' ? TCharKind::End : TCharKind::Other, 0};
  }
};

// Computed without a branch or a lookup on the character; only the kind is
// released: whether a character is a symbol, padding or neither is the
// text's layout (line breaks, the end), not the secret.
struct ComputedValues {
  static TDecodedChar Of(uint8_t c) {
    auto inRange = [c](uint64_t low, uint64_t high) {
      return ~ct::LessThan(c, low) & ~ct::LessThan(high, c);
    };
    const ct::TMask upper = inRange('A', 'Z');
    const ct::TMask lower = inRange('a', 'z');
    const ct::TMask digit = inRange('0', '9');
    const ct::TMask plus = ct::Equal(c, '+');
    const ct::TMask slash = ct::Equal(c, '/');
    const uint64_t value = (upper & (c - uint64_t{'A'})) | (lower & (c - uint64_t{'a'} + 26)) |
                           (digit & (c - uint64_t{'0'} + 52)) | (plus & 62) | (slash & 63);
    const ct::TMask symbol = upper | lower | digit | plus | slash;
    const uint64_t kind = ct::Declassify((symbol & 1) | (~symbol & ct::Equal(c, '=') & 2));
    return {static_cast<TCharKind>(kind), static_cast<uint32_t>(value & 63)};
  }
};

template <class Values, class Out>
void DecodeInto(std::span<const uint8_t> in, Out& out) {
  out.reserve(in.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t c : in) {
    const TDecodedChar decoded = Values::Of(c);
    if (decoded.Kind == TCharKind::End) break;
    if (decoded.Kind != TCharKind::Symbol) continue;
    acc = (acc << 6) | decoded.Value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
}

template <class Symbols, class Out>
void EncodeInto(std::span<const uint8_t> in, Out& out) {
  out.resize((in.size() / 3) * 4 + (in.size() % 3 != 0 ? 4 : 0));
  size_t o = 0;
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
    out[o++] = Symbols::Of(b0 >> 2);
    out[o++] = Symbols::Of(((b0 & 3) << 4) | (b1 >> 4));
    out[o++] = Symbols::Of(((b1 & 15) << 2) | (b2 >> 6));
    out[o++] = Symbols::Of(b2 & 63);
  }
  if (in.size() - i == 2) {
    const uint8_t b0 = in[i], b1 = in[i + 1];
    out[o++] = Symbols::Of(b0 >> 2);
    out[o++] = Symbols::Of(((b0 & 3) << 4) | (b1 >> 4));
    out[o++] = Symbols::Of((b1 & 15) << 2);
    out[o++] = '=';
  } else if (in.size() - i == 1) {
    const uint8_t b0 = in[i];
    out[o++] = Symbols::Of(b0 >> 2);
    out[o++] = Symbols::Of((b0 & 3) << 4);
    out[o++] = '=';
    out[o++] = '=';
  }
}

}  // namespace

TBytes TBase64::Encode(std::span<const uint8_t> data) {
  TBytes out;
  EncodeInto<TableSymbols>(data, out);
  return out;
}

TBytes TBase64::Encode(std::span<const uint8_t> data, size_t offset, size_t count) {
  return Encode(Range(data, offset, count));
}

std::string TBase64::EncodeToString(std::span<const uint8_t> data) {
  std::string out;
  EncodeInto<TableSymbols>(data, out);
  return out;
}

TBytes TBase64::Decode(std::span<const uint8_t> data) {
  TBytes out;
  DecodeInto<TableValues>(data, out);
  return out;
}

TBytes TBase64::Decode(std::span<const uint8_t> data, size_t offset, size_t count) {
  return Decode(Range(data, offset, count));
}

TBytes TBase64::Decode(std::string_view text) {
  return Decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TSecureBytes TBase64::EncodeSecret(std::span<const uint8_t> data) {
  TSecureBytes out;
  EncodeInto<ComputedSymbols>(data, out);
  return out;
}

TSecureBytes TBase64::DecodeSecret(std::span<const uint8_t> text) {
  TSecureBytes out;
  DecodeInto<ComputedValues>(text, out);
  return out;
}

}  // namespace orvelle
