#include "security/x509/asn1/asn1_conversions.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

std::string UpperHex(std::span<const uint8_t> data) {
  std::string s = BytesToHex(data);
  for (char& c : s) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The 8-bit string types carry no reliable character set: in practice they
// hold ASCII, Latin-1 or (against the rules) UTF-8. Text that is already
// well-formed UTF-8 is kept; anything else is read as Latin-1, so the result
// is always valid UTF-8 and no octet is lost.
std::string EightBitToUtf8(std::span<const uint8_t> content) {
  std::string_view raw(reinterpret_cast<const char*>(content.data()), content.size());
  if (IsValidUtf8(raw)) return std::string(raw);
  std::string out;
  out.reserve(content.size() * 2);
  for (uint8_t b : content) AppendUtf8(out, b);
  return out;
}

std::string Ucs4ToUtf8(std::span<const uint8_t> content) {
  std::string out;
  size_t i = 0;
  for (; i + 4 <= content.size(); i += 4) {
    uint32_t cp = (uint32_t{content[i]} << 24) | (uint32_t{content[i + 1]} << 16) |
                  (uint32_t{content[i + 2]} << 8) | content[i + 3];
    AppendUtf8(out, cp > 0x10FFFF ? kReplacementChar : static_cast<char32_t>(cp));
  }
  if (i < content.size()) AppendUtf8(out, kReplacementChar);
  return out;
}

std::string Utf16BeToUtf8(std::span<const uint8_t> content) {
  std::u16string units;
  units.reserve(content.size() / 2);
  size_t i = 0;
  for (; i + 2 <= content.size(); i += 2) {
    units.push_back(static_cast<char16_t>((content[i] << 8) | content[i + 1]));
  }
  std::string out = Utf16ToUtf8(units);
  if (i < content.size()) AppendUtf8(out, kReplacementChar);
  return out;
}

int TwoDigits(std::span<const uint8_t> c, size_t at) {
  return (c[at] - '0') * 10 + (c[at + 1] - '0');
}

}  // namespace

std::string TScASN1Reader::AsString(TScASN1DataType type, std::span<const uint8_t> content) {
  using enum TScASN1DataType;
  switch (type) {
    case dtBoolean:
      return AsBoolean(type, content) ? "True" : "False";
    case dtInteger:
    case dtEnumerated:
      return UpperHex(content);
    case dtBit:
      return content.size() < 2 ? std::string() : UpperHex(content.subspan(1));
    case dtNull:
      return {};
    case dtObjectIdentifier:
      return OIdToText(content);
    case dtUTF8String:
      return SanitizeUtf8(
          std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    case dtNumericString:
    case dtPrintableString:
    case dtTeletexString:
    case dtVideotexString:
    case dtIA5String:
    case dtGraphicString:
    case dtVisibleString:
    case dtGeneralString:
      return EightBitToUtf8(content);
    case dtUniversalString:
      return Ucs4ToUtf8(content);
    case dtBMPString:
      return Utf16BeToUtf8(content);
    case dtUTCTime:
    case dtGeneralizedTime:
      if (content.empty()) return {};
      return ASN1DateTimeToText(AsDateTime(type, content));
    default:
      return content.empty() ? std::string() : BytesToHexWithSeparator(content, " ");
  }
}

bool TScASN1Reader::AsBoolean(TScASN1DataType type, std::span<const uint8_t> content) {
  if (type != TScASN1DataType::dtBoolean) RaiseScError(TScErrorCode::seCannotConvert);
  return !content.empty() && content[0] != 0;
}

int64_t TScASN1Reader::AsInteger(TScASN1DataType type, std::span<const uint8_t> content) {
  if ((type != TScASN1DataType::dtInteger && type != TScASN1DataType::dtEnumerated) ||
      content.size() > 8) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  uint64_t v = 0;
  for (uint8_t b : content) v = (v << 8) | b;
  return static_cast<int64_t>(v);
}

TBytes TScASN1Reader::AsUnsignedInteger(TScASN1DataType type, std::span<const uint8_t> content) {
  if (type != TScASN1DataType::dtInteger) RaiseScError(TScErrorCode::seCannotConvert);
  size_t first = 0;
  while (first + 1 < content.size() && content[first] == 0) ++first;
  return TBytes(content.begin() + static_cast<std::ptrdiff_t>(first), content.end());
}

std::string TScASN1Reader::AsOIdText(TScASN1DataType type, std::span<const uint8_t> content) {
  if (type != TScASN1DataType::dtObjectIdentifier) RaiseScError(TScErrorCode::seCannotConvert);
  return OIdToText(content);
}

std::string TScASN1Reader::OIdToText(std::span<const uint8_t> content) {
  std::string out;
  // Every subidentifier, the first (which packs two arcs) included, is base
  // 128. Arcs are held in 32 bits; a longer one is refused rather than
  // wrapped, so two different identifiers never print alike.
  uint64_t arc = 0;
  bool pending = false;
  bool first = true;
  for (uint8_t b : content) {
    arc = (arc << 7) | (b & 0x7F);
    if (arc > std::numeric_limits<uint32_t>::max()) RaiseScError(TScErrorCode::seWrongDataFormat);
    if (b & 0x80) {
      pending = true;
      continue;
    }
    if (first) {
      if (arc < 40) {
        out = "0." + std::to_string(arc);
      } else if (arc < 80) {
        out = "1." + std::to_string(arc - 40);
      } else {
        out = "2." + std::to_string(arc - 80);
      }
      first = false;
    } else {
      out += '.';
      out += std::to_string(arc);
    }
    arc = 0;
    pending = false;
  }
  if (pending) RaiseScError(TScErrorCode::seWrongDataFormat);
  return out;
}

TDateTime TScASN1Reader::AsUtcDateTime(TScASN1DataType type, std::span<const uint8_t> content) {
  if (type != TScASN1DataType::dtUTCTime && type != TScASN1DataType::dtGeneralizedTime)
    RaiseScError(TScErrorCode::seCannotConvert);
  if (content.empty()) return 0;
  const bool utc = type == TScASN1DataType::dtUTCTime;
  // Only the forms certificates are required to use: seconds present, no
  // fraction, no offset.
  if (content.size() != (utc ? 13u : 15u)) RaiseScError(TScErrorCode::seCannotConvert);
  if (content.back() != 'Z') RaiseScError(TScErrorCode::seWrongDataFormat);
  for (size_t i = 0; i + 1 < content.size(); ++i) {
    if (content[i] < '0' || content[i] > '9') RaiseScError(TScErrorCode::seWrongDataFormat);
  }
  int year;
  size_t at;
  if (utc) {
    year = TwoDigits(content, 0);
    year += year < 50 ? 2000 : 1900;
    at = 2;
  } else {
    year = TwoDigits(content, 0) * 100 + TwoDigits(content, 2);
    at = 4;
  }
  int month = TwoDigits(content, at);
  int day = TwoDigits(content, at + 2);
  int hour = TwoDigits(content, at + 4);
  int minute = TwoDigits(content, at + 6);
  int second = TwoDigits(content, at + 8);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59) {
    RaiseScError(TScErrorCode::seWrongDataFormat);
  }
  try {
    return EncodeDateTime(year, month, day, hour, minute, second, 0);
  } catch (const EConvertError&) {
    // 30 February and the like.
    RaiseScError(TScErrorCode::seWrongDataFormat);
  }
}

TDateTime TScASN1Reader::AsDateTime(TScASN1DataType type, std::span<const uint8_t> content) {
  TDateTime utc = AsUtcDateTime(type, content);
  if (utc == 0) return 0;
  return UtcToLocal(utc);
}

TBytes TScASN1Writer::FromInteger(int64_t value) {
  if (value <= 0) return TBytes{0};
  TBytes out;
  auto v = static_cast<uint64_t>(value);
  while (v != 0) {
    out.insert(out.begin(), static_cast<uint8_t>(v & 0xFF));
    v >>= 8;
  }
  if (out[0] & 0x80) out.insert(out.begin(), 0);
  return out;
}

TBytes TScASN1Writer::FromUnsignedInteger(std::span<const uint8_t> bytes) {
  if (bytes.empty()) RaiseScError(TScErrorCode::seCannotConvert);
  TBytes out;
  out.reserve(bytes.size() + 1);
  if (bytes[0] & 0x80) out.push_back(0);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

TBytes TScASN1Writer::FromOIdText(std::string_view text) {
  constexpr size_t kMaxArcs = 32;
  constexpr uint64_t kMaxArc = std::numeric_limits<uint32_t>::max();
  if (text.empty()) RaiseScError(TScErrorCode::seCannotConvert);
  std::vector<uint64_t> arcs{0};
  for (char ch : text) {
    if (ch == '.') {
      if (arcs.size() == kMaxArcs) RaiseScError(TScErrorCode::seCannotConvert);
      arcs.push_back(0);
    } else if (ch >= '0' && ch <= '9') {
      arcs.back() = arcs.back() * 10 + static_cast<uint64_t>(ch - '0');
      if (arcs.back() > kMaxArc) RaiseScError(TScErrorCode::seCannotConvert);
    } else {
      RaiseScError(TScErrorCode::seCannotConvert);
    }
  }
  // The first two arcs share one subidentifier, which is only unambiguous
  // for a first arc of 0, 1 or 2 and a second arc below 40 under 0 and 1.
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  uint64_t firstSub = arcs[0] * 40 + arcs[1];
  if (firstSub > kMaxArc) RaiseScError(TScErrorCode::seCannotConvert);
  TBytes out;
  auto put = [&out](uint64_t v) {
    uint8_t groups[10];
    int n = 0;
    do {
      groups[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
  };
  put(firstSub);
  for (size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
  return out;
}

std::string ASN1DateTimeToText(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  char buf[48];
  if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second);
  }
  return buf;
}

}  // namespace orvelle
