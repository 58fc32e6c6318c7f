/*
 * Converts between the content octets of ASN.1 primitives and ordinary values: the reader turns
 * them into text, numbers and dates, the writer builds them from numbers and dotted identifiers.
 * Tag and length octets are not handled here; the reader is told the type, and its narrower typed
 * methods raise seCannotConvert for one they do not serve. AsString is the general entry and picks
 * a method or helper by type. Identifier arcs take a 64-bit path while they surely fit and go
 * through TOIdArcNumber otherwise. No state is kept between calls.
 */
#include "security/x509/asn1/asn1_conversions.h"

#include <bit>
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
  // A Latin-1 octet needs two UTF-8 octets at most: E9 on its own is not UTF-8, so it is read as
  // U+00E9 and becomes C3 A9.
  out.reserve(content.size() * 2);
  for (uint8_t b : content) AppendUtf8(out, b);
  return out;
}

// Four octets make one character, the highest first. A value above 10FFFF becomes the replacement
// character, and so does a cut-off tail as a whole: six octets give one character and one
// replacement.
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

// Collects all units before converting, so that a surrogate pair reaches Utf16ToUtf8 whole; an odd
// last octet becomes a replacement character.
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

// An object identifier arc too large for 64 bits, as 32-bit limbs, the
// least significant first. Arcs are at most kMaxOIdArcBits long, so the
// schoolbook operations here cost little.
class TOIdArcNumber {
 public:
  // *this = *this * Factor + Addend.
  void MulAdd(uint32_t factor, uint32_t addend) {
    // A 32-bit limb times a 32-bit factor plus a 32-bit carry stays below 2^64, so v cannot
    // overflow. A non-zero factor keeps the top limb non-zero, so no Trim is needed.
    uint64_t carry = addend;
    for (uint32_t& limb : limbs_) {
      const uint64_t v = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  }
  // *this -= Value; the number is at least Value.
  void Subtract(uint32_t value) {
    // For example, 2^32 + 5 is held as limbs 5 and 1. Taking 80 wraps the first to 4294967221 and
    // borrows 1, which leaves the second at 0 for Trim to drop.
    uint64_t borrow = value;
    for (size_t i = 0; i < limbs_.size() && borrow != 0; ++i) {
      const uint64_t limb = limbs_[i];
      limbs_[i] = static_cast<uint32_t>(limb - borrow);
      borrow = limb < borrow ? 1 : 0;
    }
    Trim();
  }
  // *this /= Divisor; the remainder.
  uint32_t DivideBy(uint32_t divisor) {
    // Long division from the top limb down. The remainder stays below the divisor, so each partial
    // quotient fits 32 bits.
    uint64_t remainder = 0;
    for (size_t i = limbs_.size(); i-- > 0;) {
      const uint64_t v = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<uint32_t>(v / divisor);
      remainder = v % divisor;
    }
    Trim();
    return static_cast<uint32_t>(remainder);
  }
  size_t BitLength() const {
    // Counts on Trim keeping the top limb non-zero, with zero held as no limbs at all: limbs 0 and
    // 1 give 32 + 1 = 33.
    if (limbs_.empty()) return 0;
    return (limbs_.size() - 1) * 32 + static_cast<size_t>(std::bit_width(limbs_.back()));
  }
  // The seven bits from bit 7 x Index up.
  uint8_t Group(size_t index) const {
    uint8_t group = 0;
    for (size_t bit = 0; bit < 7; ++bit) {
      // A group may straddle two limbs: index 4 covers bits 28 to 34. Bits above the top limb read
      // as 0.
      const size_t at = index * 7 + bit;
      if (at / 32 < limbs_.size() && ((limbs_[at / 32] >> (at % 32)) & 1) != 0) {
        group = static_cast<uint8_t>(group | (1u << bit));
      }
    }
    return group;
  }
  std::string ToDecimal() const {
    TOIdArcNumber rest = *this;
    std::vector<uint32_t> chunks;  // base 10^9, the least significant first
    while (!rest.limbs_.empty()) chunks.push_back(rest.DivideBy(kChunk));
    if (chunks.empty()) return "0";
    std::string text = std::to_string(chunks.back());
    char digits[16];
    for (size_t i = chunks.size() - 1; i-- > 0;) {
      // Lower chunks need their leading zeros: 1000000007 splits into 1 and 7, and the 7 must
      // print as 000000007.
      std::snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(chunks[i]));
      text += digits;
    }
    return text;
  }
  // The number a run of decimal digits spells.
  static TOIdArcNumber FromDecimal(std::string_view digits) {
    TOIdArcNumber n;
    size_t at = 0;
    // Only the first piece may be short, so that the rest take nine digits each: 20 digits go as
    // 2, 9 and 9.
    size_t take = digits.size() % 9 == 0 ? 9 : digits.size() % 9;
    while (at < digits.size()) {
      uint32_t chunk = 0;
      uint32_t scale = 1;
      for (size_t i = 0; i < take; ++i) {
        chunk = chunk * 10 + static_cast<uint32_t>(digits[at + i] - '0');
        scale *= 10;
      }
      n.MulAdd(scale, chunk);
      at += take;
      take = 9;
    }
    return n;
  }

  static constexpr uint32_t kChunk = 1000000000;

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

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
      // The first octet counts the unused bits and is not part of the value; with nothing behind
      // it the text is empty.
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
  // Any non-zero first octet is true, not just FF; empty content is false.
  return !content.empty() && content[0] != 0;
}

// Reads the octets highest first, so 01 00 gives 256 and empty content 0; more than eight would
// not fit and raise.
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
  // Drops leading zeros, so 00 80 becomes 80, but keeps the last octet so that zero stays 00.
  // Comparing first + 1 with the size, not first with the size less 1, keeps empty content from
  // wrapping.
  size_t first = 0;
  while (first + 1 < content.size() && content[first] == 0) ++first;
  return TBytes(content.begin() + static_cast<std::ptrdiff_t>(first), content.end());
}

std::string TScASN1Reader::AsOIdText(TScASN1DataType type, std::span<const uint8_t> content) {
  if (type != TScASN1DataType::dtObjectIdentifier) RaiseScError(TScErrorCode::seCannotConvert);
  return OIdToText(content);
}

// For example, 2A 86 48 reads as "1.2.840": 2A is 42, so arcs 1 and 42 - 40, and 86 48 is 6 x 128
// + 72 = 840. Empty content gives an empty text.
std::string TScASN1Reader::OIdToText(std::span<const uint8_t> content) {
  std::string out;
  bool first = true;
  size_t at = 0;
  while (at < content.size()) {
    // One subidentifier: base-128 groups, every one but the last with its
    // top bit set. The first packs two arcs (40 x arc1 + arc2).
    size_t end = at;
    while (end < content.size() && (content[end] & 0x80) != 0) ++end;
    if (end == content.size()) RaiseScError(TScErrorCode::seWrongDataFormat);
    // A leading group of zero is padding. Refusing it leaves one encoding per arc and lets the
    // group count below stand for the size of the number.
    if (content[at] == 0x80) RaiseScError(TScErrorCode::seWrongDataFormat);
    const size_t groups = end - at + 1;
    if (groups <= 9) {  // at most 63 bits
      uint64_t arc = 0;
      for (size_t i = at; i <= end; ++i) arc = (arc << 7) | (content[i] & 0x7F);
      if (!first) {
        out += '.';
        out += std::to_string(arc);
      } else if (arc < 40) {
        out = "0." + std::to_string(arc);
      } else if (arc < 80) {
        out = "1." + std::to_string(arc - 40);
      } else {
        // For example, 88 37 is 8 x 128 + 55 = 1079, which gives "2.999".
        out = "2." + std::to_string(arc - 80);
      }
    } else {
      // Ten or more groups with a non-zero leading one mean at least 64 bits. The length is
      // checked before any multiplication, so an overlong arc costs no more than the scan.
      const size_t bits =
          (groups - 1) * 7 + static_cast<size_t>(std::bit_width(unsigned{content[at] & 0x7Fu}));
      if (bits > kMaxOIdArcBits) RaiseScError(TScErrorCode::seWrongDataFormat);
      TOIdArcNumber arc;
      for (size_t i = at; i <= end; ++i) arc.MulAdd(128, content[i] & 0x7Fu);
      if (first) {
        arc.Subtract(80);  // above 2^63: the first arc is 2
        out = "2." + arc.ToDecimal();
      } else {
        out += '.';
        out += arc.ToDecimal();
      }
    }
    first = false;
    at = end + 1;
  }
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
  // TwoDigits does no checking of its own, so this has to come first. It also rules out negative
  // fields, which is why hour, minute and second need only an upper bound.
  for (size_t i = 0; i + 1 < content.size(); ++i) {
    if (content[i] < '0' || content[i] > '9') RaiseScError(TScErrorCode::seWrongDataFormat);
  }
  int year;
  size_t at;
  if (utc) {
    year = TwoDigits(content, 0);
    // 49 becomes 2049 and 50 becomes 1950.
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
  // 0 stands for an empty field; converting it could shift it off 0 and make it look like a date.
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
  // A set top bit would mark the number as negative, so 128 is written as 00 80 while 127 stays
  // 7F.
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
  // Digits of a number of kMaxOIdArcBits bits at most (log10(2) < 0.30103).
  constexpr size_t kMaxArcDigits = kMaxOIdArcBits * 30103 / 100000 + 1;
  if (text.empty()) RaiseScError(TScErrorCode::seCannotConvert);
  std::vector<std::string_view> arcs;
  size_t start = 0;
  // Runs one step past the end, so that the last arc is closed in the same way as one before a
  // dot.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') {
      if (text[i] < '0' || text[i] > '9') RaiseScError(TScErrorCode::seCannotConvert);
      continue;
    }
    if (arcs.size() == kMaxArcs) RaiseScError(TScErrorCode::seCannotConvert);
    std::string_view arc = text.substr(start, i - start);
    while (arc.size() > 1 && arc.front() == '0') arc.remove_prefix(1);
    // Bounds the work ahead by digit count alone; the lambda below checks the exact bit length.
    if (arc.size() > kMaxArcDigits) RaiseScError(TScErrorCode::seCannotConvert);
    arcs.push_back(arc);
    start = i + 1;
  }
  // The first two arcs share one subidentifier, which is only unambiguous
  // for a first arc of 0, 1 or 2 and a second arc below 40 under 0 and 1.
  const std::string_view top = arcs[0].empty() ? "0" : arcs[0];
  if (arcs.size() < 2 || top.size() > 1 || top[0] > '2') {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  const uint32_t arc1 = static_cast<uint32_t>(top[0] - '0');
  // With two digits on both sides the text comparison is a numeric one. 1.40 has to be refused
  // because 40 + 40 = 80 would read back as 2.0.
  if (arc1 < 2 && (arcs[1].size() > 2 || (arcs[1].size() == 2 && arcs[1] >= "40"))) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  TBytes out;
  // Writes the sum of both arguments as one subidentifier, highest group first, with the top bit
  // set on all but the last: 840 splits into 48 and 06 from the low end and goes out as 86 48.
  auto put = [&out](std::string_view digits, uint32_t plus) {
    if (digits.size() <= 18) {  // below 10^18, so the sum fits 64 bits
      uint64_t v = plus;
      uint64_t value = 0;
      for (char ch : digits) value = value * 10 + static_cast<uint64_t>(ch - '0');
      v += value;
      uint8_t groups[10];
      int n = 0;
      do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
      } while (v != 0);
      while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
      out.push_back(groups[0]);
      return;
    }
    TOIdArcNumber v = TOIdArcNumber::FromDecimal(digits);
    v.MulAdd(1, plus);
    const size_t bits = v.BitLength();
    if (bits > kMaxOIdArcBits) RaiseScError(TScErrorCode::seCannotConvert);
    // Rounds up to whole groups, so 64 bits take ten. The loop stops after group 1, leaving group
    // 0 to close the arc without the top bit.
    for (size_t i = (bits + 6) / 7; i-- > 1;)
      out.push_back(static_cast<uint8_t>(v.Group(i) | 0x80));
    out.push_back(v.Group(0));
  };
  // An identifier that begins with 1.2 gets 2 + 40 = 42 here, the octet 2A.
  put(arcs[1], arc1 * 40);
  for (size_t i = 2; i < arcs.size(); ++i) put(arcs[i], 0);
  return out;
}

std::string ASN1DateTimeToText(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  char buf[48];
  // Midnight prints as the date alone. Milliseconds count in this test although neither form
  // prints them.
  if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second);
  }
  return buf;
}

}  // namespace orvelle
