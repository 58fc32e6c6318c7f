/*
 * Maps ASN.1 types to their identifier octets and schema keywords and back, all from one constant
 * table indexed by the type's ordinal, from which a 256-entry reverse index is built at compile
 * time.
 */
#include "security/x509/asn1/asn1_types.h"

#include <array>

namespace orvelle {

namespace {

// SEQ and SET include the constructed bit: 0x30 is tag 0x10 plus 0x20.
constexpr std::array<TASN1ClassInfo, kASN1DataTypeCount> kClassInfo = {{
    {kNoFixedIdentifier, "ANY"},
    {kNoFixedIdentifier, "ARRAY"},
    {kNoFixedIdentifier, "CHOICE"},
    {kNoFixedIdentifier, "CHOICE"},
    {0x01, "BOOL"},
    {0x02, "INT"},
    {0x03, "BIT"},
    {0x04, "OCTSTR"},
    {0x05, "NULL"},
    {0x06, "OID"},
    {0x0A, "ENUM"},
    {0x0C, "UTF8STR"},
    {0x12, "NUMERICSTR"},
    {0x13, "PRINTABLESTR"},
    {0x14, "TELETEXSTR"},
    {0x15, "VIDEOTEXSTR"},
    {0x16, "IA5STR"},
    {0x19, "GRAPHICSTR"},
    {0x1A, "VISIBLESTR"},
    {0x1B, "GENERALSTR"},
    {0x1C, "UNIVERSALSTR"},
    {0x1E, "BMPSTR"},
    {0x17, "UTCTIME"},
    {0x18, "GENTIME"},
    {0x30, "SEQ"},
    {0x31, "SET"},
}};

}  // namespace

const TASN1ClassInfo& ASN1ClassInfo(TScASN1DataType type) {
  // Unchecked index: the type must be a declared enumerator.
  return kClassInfo[static_cast<size_t>(type)];
}

// Identifier octet -> first type carrying it, 0xFF for none. 3F marks "no
// fixed octet" in the table; a 3F read from data is a high-tag-number form,
// which no type matches.
constexpr std::array<uint8_t, 256> kTypeByIdentifier = [] {
  std::array<uint8_t, 256> t{};
  t.fill(0xFF);
  // Runs downwards so that the lowest ordinal is written last and wins a shared octet.
  for (size_t i = kClassInfo.size(); i-- > 0;) {
    if (kClassInfo[i].Identifier != kNoFixedIdentifier) {
      t[kClassInfo[i].Identifier] = static_cast<uint8_t>(i);
    }
  }
  return t;
}();

std::optional<TScASN1DataType> DataTypeByIdentifier(uint8_t identifier) {
  const uint8_t i = kTypeByIdentifier[identifier];
  // 0xFF cannot clash with an ordinal, as these end at 25. Octet 0x02 gives 5, dtInteger; 0xA0
  // gives none.
  if (i == 0xFF) return std::nullopt;
  return static_cast<TScASN1DataType>(i);
}

std::optional<TScASN1DataType> DataTypeByKeyword(std::string_view keyword) {
  for (size_t i = 0; i < kClassInfo.size(); ++i) {
    // Exact, case-sensitive match.
    if (kClassInfo[i].Keyword == keyword) return static_cast<TScASN1DataType>(i);
  }
  return std::nullopt;
}

bool IsStringDataType(TScASN1DataType type) {
  // Relies on enum order: ordinals 11 to 21 pass, while dtUTCTime, 22, does not.
  return type >= TScASN1DataType::dtUTF8String && type <= TScASN1DataType::dtBMPString;
}

}  // namespace orvelle
