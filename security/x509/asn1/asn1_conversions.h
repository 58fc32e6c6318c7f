#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "security/runtime/types.h"
#include "security/x509/asn1/asn1_types.h"

namespace orvelle {

// The largest object identifier arc read or written, in bits. Arcs are not
// limited to 32 or 64 bits (the 2.25 arc takes a whole UUID, 128 bits); the
// limit keeps the conversion between binary and decimal, quadratic in the
// length of one arc, linear in the length of an identifier.
inline constexpr size_t kMaxOIdArcBits = 1024;

// Conversions from the content octets of a decoded element to values. Each
// raises EScError seCannotConvert for a type it does not accept.
class TScASN1Reader {
 public:
  TScASN1Reader() = delete;

  static std::string AsString(TScASN1DataType type, std::span<const uint8_t> content);
  static bool AsBoolean(TScASN1DataType type, std::span<const uint8_t> content);
  // Unsigned big-endian, at most 8 octets.
  static int64_t AsInteger(TScASN1DataType type, std::span<const uint8_t> content);
  // Leading 00 octets removed, one kept.
  static TBytes AsUnsignedInteger(TScASN1DataType type, std::span<const uint8_t> content);
  // Dotted text; '' for empty content.
  static std::string AsOIdText(TScASN1DataType type, std::span<const uint8_t> content);
  // UTCTime or GeneralizedTime, converted to local time; 0 for empty content.
  static TDateTime AsDateTime(TScASN1DataType type, std::span<const uint8_t> content);
  // The same moment as UTC (no zone conversion).
  static TDateTime AsUtcDateTime(TScASN1DataType type, std::span<const uint8_t> content);

  // Dotted text of OBJECT IDENTIFIER content octets, without the type check.
  // Content that is no identifier raises seWrongDataFormat: a subidentifier
  // left unfinished, one with a leading 80 octet (X.690 8.19.2 allows one
  // encoding of each arc, so no two encodings print alike), or an arc of
  // more than kMaxOIdArcBits bits.
  static std::string OIdToText(std::span<const uint8_t> content);
};

// Conversions from values to content octets, for encoding.
class TScASN1Writer {
 public:
  TScASN1Writer() = delete;

  // Non-negative big-endian with a sign octet where the top bit would be set;
  // 0 and negative values give 00.
  static TBytes FromInteger(int64_t value);
  // The bytes as given, with 00 in front when the top bit is set. Empty input
  // raises seCannotConvert: an INTEGER has at least one content octet.
  static TBytes FromUnsignedInteger(std::span<const uint8_t> bytes);
  // Content octets of a dotted object identifier: at most 32 arcs, each of
  // at most kMaxOIdArcBits bits; other text raises seCannotConvert.
  static TBytes FromOIdText(std::string_view text);
};

// A local date-time as text: "yyyy-mm-dd hh:nn:ss", or the date alone at
// exactly midnight.
std::string ASN1DateTimeToText(TDateTime value);

}  // namespace orvelle
