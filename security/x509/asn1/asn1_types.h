#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvelle {

// The ASN.1 types the schema language knows. The order is that of the
// identifier/keyword table in asn1_types.cpp; keep both in step.
enum class TScASN1DataType : uint8_t {
  dtAny,
  dtImplicitArray,
  dtChoice,
  dtSimpleChoice,
  dtBoolean,
  dtInteger,
  dtBit,
  dtOctetString,
  dtNull,
  dtObjectIdentifier,
  dtEnumerated,
  dtUTF8String,
  dtNumericString,
  dtPrintableString,
  dtTeletexString,
  dtVideotexString,
  dtIA5String,
  dtGraphicString,
  dtVisibleString,
  dtGeneralString,
  dtUniversalString,
  dtBMPString,
  dtUTCTime,
  dtGeneralizedTime,
  dtSequence,
  dtSet,
};

inline constexpr int kASN1DataTypeCount = 26;

// Identifier octet of the types that have no fixed one (ANY, ARRAY, CHOICE).
inline constexpr uint8_t kNoFixedIdentifier = 0x3F;
// Tag of an untagged ANY: it matches whatever identifier comes.
inline constexpr uint8_t kAnyTag = 0xFF;

struct TASN1ClassInfo {
  uint8_t Identifier;
  std::string_view Keyword;
};

const TASN1ClassInfo& ASN1ClassInfo(TScASN1DataType type);

// First type whose identifier octet is `identifier`; none for octets that no
// type carries (context-specific tags, unknown universal types).
std::optional<TScASN1DataType> DataTypeByIdentifier(uint8_t identifier);

// First type whose keyword is `keyword` (so "CHOICE" gives dtChoice).
std::optional<TScASN1DataType> DataTypeByKeyword(std::string_view keyword);

// True for the types whose text is a character string (UTF8String ..
// BMPString).
bool IsStringDataType(TScASN1DataType type);

// A set of TScASN1DataType; bit n stands for the type of ordinal n.
class TScASN1DataTypes {
 public:
  constexpr TScASN1DataTypes() = default;
  constexpr explicit TScASN1DataTypes(uint32_t bits) : bits_(bits) {}
  constexpr bool contains(TScASN1DataType t) const { return (bits_ & Bit(t)) != 0; }
  constexpr void insert(TScASN1DataType t) { bits_ |= Bit(t); }
  constexpr void erase(TScASN1DataType t) { bits_ &= ~Bit(t); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr uint32_t bits() const { return bits_; }
  friend constexpr bool operator==(TScASN1DataTypes, TScASN1DataTypes) = default;

 private:
  static constexpr uint32_t Bit(TScASN1DataType t) { return 1u << static_cast<unsigned>(t); }
  uint32_t bits_ = 0;
};

// Marks of one element of a schema or value tree.
enum class TScLexemFlag : uint8_t { lfEncoded, lfEmpty, lfImplicit, lfOptional };

// A set of TScLexemFlag: lfEncoded = 1, lfEmpty = 2, lfImplicit = 4, lfOptional = 8.
class TScLexemFlags {
 public:
  constexpr TScLexemFlags() = default;
  constexpr explicit TScLexemFlags(uint8_t bits) : bits_(bits) {}
  constexpr bool contains(TScLexemFlag f) const { return (bits_ & Bit(f)) != 0; }
  constexpr void insert(TScLexemFlag f) { bits_ = static_cast<uint8_t>(bits_ | Bit(f)); }
  constexpr void erase(TScLexemFlag f) { bits_ = static_cast<uint8_t>(bits_ & ~Bit(f)); }
  constexpr uint8_t bits() const { return bits_; }
  friend constexpr bool operator==(TScLexemFlags, TScLexemFlags) = default;

 private:
  static constexpr uint8_t Bit(TScLexemFlag f) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(f));
  }
  uint8_t bits_ = 0;
};

}  // namespace orvelle
