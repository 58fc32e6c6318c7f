// Value conversions of decoded elements: object identifiers, integers, bit
// strings, texts and times.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "support/asn1_test_support.h"

namespace orvelle {
namespace {

using asn1_test::ErrorOf;
using asn1_test::Hex;
using asn1_test::ToHex;
using DT = TScASN1DataType;

// ---- object identifiers ----------------------------------------------------

struct OidCase {
  // Octets as hex digits for Hex, with blanks between octets ignored. They are the content only,
  // without tag and length.
  const char* octets;
  const char* text;
};

// Both directions. X.690 codes the first subidentifier (40 x arc1 + arc2) in
// base 128 like the others: its examples {2 100 3} and {2 999 3}.
const OidCase kOidRoundTrips[] = {
    {"2A 86 48 86 F7 0D 01 01 0B", "1.2.840.113549.1.1.11"},
    {"55 04 03", "2.5.4.3"},
    {"2B 06 01 05 05 07 03 01", "1.3.6.1.5.5.7.3.1"},
    {"81 34 03", "2.100.3"},
    {"88 37 03", "2.999.3"},
    {"2A 81 00", "1.2.128"},
    {"2A 81 80 05", "1.2.16389"},
    {"78", "2.40"},
    {"50", "2.0"},
    {"27", "0.39"},
    {"00", "0.0"},
    {"2A 8F FF FF FF 7F", "1.2.4294967295"},
    {"8F FF FF FF 7F", "2.4294967215"},
    // Arcs beyond 32 and 64 bits: the 2.25 arc takes a UUID (128 bits).
    {"2A 90 80 80 80 00", "1.2.4294967296"},
    {"2A 82 80 80 80 80 80 80 80 80 00", "1.2.18446744073709551616"},
    {"2A FF FF FF FF FF FF FF FF FF 7F", "1.2.1180591620717411303423"},
    {"69 83 F0 9D A7 EB CF DE E0 C7 A1 A7 B2 C0 94 8C C8 F9 D7 76",
     "2.25.329800735698586629295641978511506172918"},
    {"84 80 80 80 80 80 80 80 80 80 80 80 80 80 50", "2.1267650600228229401496703205376"},
};

// Worked example: 88 37 03 gives 8 * 128 + 0x37 = 1079 as first subidentifier. Only arc 2 may go
// beyond 39 in its second arc, so 1079 - 80 = 999 and the text is 2.999.3. The same row must then
// encode back to the same octets.
TEST(Asn1Oid, RoundTrips) {
  for (const auto& c : kOidRoundTrips) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TScASN1Reader::AsOIdText(DT::dtObjectIdentifier, Hex(c.octets)), c.text);
    EXPECT_EQ(ToHex(TScASN1Writer::FromOIdText(c.text)), ToHex(Hex(c.octets)));
  }
}

TEST(Asn1Oid, BadOctets) {
  struct Case {
    const char* octets;
    TScErrorCode code;
  };
  // An octet with its top bit set promises another one, so content may not end on it. A group of
  // 80 at the start of an arc adds only zero bits and is refused for every arc, the first one
  // included.
  const Case cases[] = {
      {"2A 86", TScErrorCode::seWrongDataFormat},     // ends inside an arc
      {"86", TScErrorCode::seWrongDataFormat},        // first subidentifier unfinished
      {"2A 80 03", TScErrorCode::seWrongDataFormat},  // 3 with a leading 80: not DER
      {"80 2A 03", TScErrorCode::seWrongDataFormat},
      {"2A 80 80 80 80 80 80 80 80 80 80 01", TScErrorCode::seWrongDataFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.octets);
    EXPECT_EQ(ErrorOf([&] { TScASN1Reader::AsOIdText(DT::dtObjectIdentifier, Hex(c.octets)); }),
              c.code);
  }
  // Empty content reads as empty text, but FromOIdText refuses "", so this value has no way back.
  EXPECT_EQ(TScASN1Reader::AsOIdText(DT::dtObjectIdentifier, TBytes{}), "");
  // 2A alone is a valid identifier, 1.2, so the error can only come from the data type.
  EXPECT_EQ(ErrorOf([] { TScASN1Reader::AsOIdText(DT::dtInteger, Hex("2A")); }),
            TScErrorCode::seCannotConvert);
}

// The longest arc, kMaxOIdArcBits of ones, in both directions; one bit more
// is no identifier this system reads or writes.
TEST(Asn1Oid, LongestArc) {
  // 1.2.(2^bits - 1), or 1.2.2^bits: 2A, then the bits in groups of seven
  // (the limit is no multiple of seven, so both take as many groups).
  static_assert(kMaxOIdArcBits % 7 != 0);
  // With 1024 bits there are 147 groups, and the top one has 1024 % 7 = 2 bits. The first octet
  // after 2A is therefore 83 for all ones and 84 for one bit more.
  auto octets = [](size_t bits, bool oneMore) {
    TBytes out{0x2A};
    const size_t groups = (bits + 6) / 7;
    for (size_t i = groups; i-- > 0;) {
      const size_t width = i == groups - 1 && bits % 7 != 0 ? bits % 7 : 7;
      uint8_t group = static_cast<uint8_t>((1u << width) - 1);
      // 2^bits has a single one bit just above the top group's width and zeros below. Since that
      // width is less than 7, the bit still fits the group and does not touch the continuation
      // bit.
      if (oneMore) group = i == groups - 1 ? static_cast<uint8_t>(1u << width) : 0;
      // Each group but the last, i == 0, carries the continuation bit.
      out.push_back(static_cast<uint8_t>(group | (i > 0 ? 0x80 : 0)));
    }
    return out;
  };
  // 2^1024 - 1 and 2^1024 in decimal, by doubling a decimal text.
  std::string power = "1";
  for (size_t i = 0; i < kMaxOIdArcBits; ++i) {
    int carry = 0;
    // Goes from the last digit to the first. A digit gives at most 9 * 2 + 1 = 19, so the carry is
    // 0 or 1, and a carry left at the end is a new leading 1: 512 becomes 1024.
    for (size_t d = power.size(); d-- > 0;) {
      const int v = (power[d] - '0') * 2 + carry;
      power[d] = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    if (carry != 0) power.insert(power.begin(), '1');
  }
  std::string justBelow = power;
  // Subtracts one with borrow: trailing zeros turn into nines until a digit can be lowered. No
  // power of two above 1 ends in 0, so here the last digit is lowered at once.
  for (size_t d = justBelow.size(); d-- > 0;) {
    if (justBelow[d] != '0') {
      --justBelow[d];
      break;
    }
    justBelow[d] = '9';
  }
  const TBytes longest = octets(kMaxOIdArcBits, false);
  EXPECT_EQ(TScASN1Reader::OIdToText(longest), "1.2." + justBelow);
  EXPECT_EQ(TScASN1Writer::FromOIdText("1.2." + justBelow), longest);
  const TBytes tooLong = octets(kMaxOIdArcBits, true);
  // The two directions report the same limit differently: octets over it are malformed data, text
  // over it is a value that cannot be converted.
  EXPECT_EQ(ErrorOf([&] { TScASN1Reader::OIdToText(tooLong); }), TScErrorCode::seWrongDataFormat);
  EXPECT_EQ(ErrorOf([&] { TScASN1Writer::FromOIdText("1.2." + power); }),
            TScErrorCode::seCannotConvert);
  // 2^1024 has 309 digits, so this text is far over the limit and not just next to it.
  EXPECT_EQ(ErrorOf([&] { TScASN1Writer::FromOIdText("1.2." + std::string(100000, '9')); }),
            TScErrorCode::seCannotConvert);
}

TEST(Asn1Oid, TextThatCannotBeEncoded) {
  // The limit on the number of arcs is 32. "1.2" has two, so 31 more make 33 and 30 more make 32.
  std::string arcs33 = "1.2";
  for (int i = 0; i < 31; ++i) arcs33 += ".1";
  std::string arcs32 = "1.2";
  for (int i = 0; i < 30; ++i) arcs32 += ".1";
  // Besides malformed text these break the ranges of the first two arcs: the first is at most 2,
  // and below 2 the second is at most 39. Otherwise 1.40 would share the octet 50 with 2.0.
  const char* bad[] = {"", "1", "1.2.x", "1.2 ", "3.1", "0.40", "1.40", "1.399", "-1.2"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { TScASN1Writer::FromOIdText(text); }), TScErrorCode::seCannotConvert);
  }
  EXPECT_EQ(ErrorOf([&] { TScASN1Writer::FromOIdText(arcs33); }), TScErrorCode::seCannotConvert);
  // The first two arcs share one octet and each further 1 takes one, so 32 arcs give 31 octets.
  EXPECT_EQ(TScASN1Writer::FromOIdText(arcs32).size(), 31u);
}

// ---- integers, bits, Booleans ----------------------------------------------

TEST(Asn1Integer, Conversions) {
  struct SetCase {
    int64_t value;
    const char* octets;
  };
  // Negative values are written as 0, not in two's complement. 128 needs a 00 in front because the
  // top bit of 80 would make it negative to a DER reader.
  const SetCase sets[] = {
      {0, "00"},      {-5, "00"},     {1, "01"},           {127, "7F"},
      {128, "00 80"}, {256, "01 00"}, {65535, "00 FF FF"}, {INT64_MAX, "7F FF FF FF FF FF FF FF"}};
  for (const auto& c : sets) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToHex(TScASN1Writer::FromInteger(c.value)), ToHex(Hex(c.octets)));
    // The reader gets back what was written, so -5 comes back as 0.
    EXPECT_EQ(TScASN1Reader::AsInteger(DT::dtInteger, Hex(c.octets)),
              std::max<int64_t>(c.value, 0));
  }
  // Read as unsigned: FF is 255, not -1.
  EXPECT_EQ(TScASN1Reader::AsInteger(DT::dtInteger, Hex("FF")), 255);
  EXPECT_EQ(TScASN1Reader::AsInteger(DT::dtEnumerated, Hex("01 00")), 256);
  EXPECT_EQ(TScASN1Reader::AsInteger(DT::dtInteger, TBytes{}), 0);
  // Nine octets do not fit in 64 bits, and the reader refuses them rather than cutting them off.
  EXPECT_EQ(
      ErrorOf([] { TScASN1Reader::AsInteger(DT::dtInteger, Hex("01 02 03 04 05 06 07 08 09")); }),
      TScErrorCode::seCannotConvert);
  EXPECT_EQ(ErrorOf([] { TScASN1Reader::AsInteger(DT::dtBoolean, Hex("01")); }),
            TScErrorCode::seCannotConvert);

  // Leading zero octets are dropped, but the last octet stays, so zero is one 00 and not empty.
  // Only empty content gives an empty result.
  EXPECT_EQ(ToHex(TScASN1Reader::AsUnsignedInteger(DT::dtInteger, Hex("00 00 80"))), "80");
  EXPECT_EQ(ToHex(TScASN1Reader::AsUnsignedInteger(DT::dtInteger, Hex("00 00"))), "00");
  EXPECT_TRUE(TScASN1Reader::AsUnsignedInteger(DT::dtInteger, TBytes{}).empty());
  // The writer puts the 00 back when the top bit is set and leaves 7F 01 alone. Unlike the reader
  // it refuses empty input.
  EXPECT_EQ(ToHex(TScASN1Writer::FromUnsignedInteger(Hex("80"))), "00 80");
  EXPECT_EQ(ToHex(TScASN1Writer::FromUnsignedInteger(Hex("7F 01"))), "7F 01");
  EXPECT_EQ(ErrorOf([] { TScASN1Writer::FromUnsignedInteger(TBytes{}); }),
            TScErrorCode::seCannotConvert);
}

struct TextCase {
  const char* name;
  DT type;
  const char* octets;
  const char* text;
};

// A BIT STRING starts with its count of unused bits, which the text leaves out: 05 A0 shows as A0.
// Broken or cut-off characters become U+FFFD (EF BF BD) instead of an error. The pair D83D DE00 is
// 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600. INTEGER prints capitals without blanks, while SEQUENCE
// and OCTET STRING print small letters with blanks.
const TextCase kTextCases[] = {
    {"BIT STRING without bits", DT::dtBit, "00", ""},
    {"BIT STRING", DT::dtBit, "05 A0", "A0"},
    {"empty BIT STRING", DT::dtBit, "", ""},
    {"Boolean FF", DT::dtBoolean, "FF", "True"},
    {"Boolean 00", DT::dtBoolean, "00", "False"},
    {"INTEGER", DT::dtInteger, "00 FF 0a", "00FF0A"},
    {"NULL", DT::dtNull, "", ""},
    {"OID", DT::dtObjectIdentifier, "55 04 03", "2.5.4.3"},
    {"UTF8String", DT::dtUTF8String, "48 C3 A9", "H\xC3\xA9"},
    {"UTF8String broken", DT::dtUTF8String, "41 C3", "A\xEF\xBF\xBD"},
    {"PrintableString", DT::dtPrintableString, "41 42 20 43", "AB C"},
    {"TeletexString Latin-1", DT::dtTeletexString, "E9 74 E9", "\xC3\xA9t\xC3\xA9"},
    {"IA5String holding UTF-8", DT::dtIA5String, "C3 A9", "\xC3\xA9"},
    {"BMPString", DT::dtBMPString, "00 E9 00 41",
     "\xC3\xA9"
     "A"},
    {"BMPString surrogate pair", DT::dtBMPString, "D8 3D DE 00", "\xF0\x9F\x98\x80"},
    {"BMPString odd length", DT::dtBMPString, "00 41 00", "A\xEF\xBF\xBD"},
    {"UniversalString", DT::dtUniversalString, "00 00 00 E9 00 01 F6 00",
     "\xC3\xA9\xF0\x9F\x98\x80"},
    {"SEQUENCE as hex", DT::dtSequence, "02 01 05", "02 01 05"},
    {"OCTET STRING as hex", DT::dtOctetString, "AB CD", "ab cd"},
};

TEST(Asn1Text, ByDataType) {
  for (const auto& c : kTextCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TScASN1Reader::AsString(c.type, Hex(c.octets)), c.text);
  }
}

// ---- times -------------------------------------------------------------------

struct TimeCase {
  const char* name;
  DT type;
  const char* text;
  // Expected fields in the zone of the test; zeros in the rows that expect an error, where they
  // are not looked at.
  int year, month, day, hour, minute, second;
  // Empty when the conversion must succeed.
  std::optional<TScErrorCode> error;
};

// Two-digit years 50 to 99 mean 19YY and 00 to 49 mean 20YY. The error rows fall into two groups:
// a text of another length than YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ cannot be converted, while one of
// the right length with a bad character or a field out of range is wrong data.
const TimeCase kTimeCases[] = {
    {"last year read as 20YY", DT::dtUTCTime, "491231235959Z", 2049, 12, 31, 23, 59, 59, {}},
    {"first year read as 19YY", DT::dtUTCTime, "500101000000Z", 1950, 1, 1, 0, 0, 0, {}},
    {"GeneralizedTime", DT::dtGeneralizedTime, "20240301120000Z", 2024, 3, 1, 12, 0, 0, {}},
    {"GeneralizedTime after 2049",
     DT::dtGeneralizedTime,
     "20500101000000Z",
     2050,
     1,
     1,
     0,
     0,
     0,
     {}},
    {"leap day", DT::dtUTCTime, "240229235959Z", 2024, 2, 29, 23, 59, 59, {}},
    {"fraction of a second", DT::dtGeneralizedTime, "20240301120000.5Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seCannotConvert},
    {"offset instead of Z", DT::dtUTCTime, "2403011200+0100", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seCannotConvert},
    {"no seconds", DT::dtUTCTime, "2403011200Z", 0, 0, 0, 0, 0, 0, TScErrorCode::seCannotConvert},
    {"last character not Z", DT::dtUTCTime, "240301120000A", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
    {"non-digit", DT::dtUTCTime, "2403011200X0Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
    {"blank in the digits", DT::dtGeneralizedTime, "2024 301120000Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
    {"month 13", DT::dtUTCTime, "241301120000Z", 0, 0, 0, 0, 0, 0, TScErrorCode::seWrongDataFormat},
    {"month 0", DT::dtUTCTime, "240001120000Z", 0, 0, 0, 0, 0, 0, TScErrorCode::seWrongDataFormat},
    {"30 February", DT::dtUTCTime, "240230120000Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
    {"29 February 2023", DT::dtUTCTime, "230229120000Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
    {"hour 24", DT::dtUTCTime, "240301240000Z", 0, 0, 0, 0, 0, 0, TScErrorCode::seWrongDataFormat},
    {"minute 60", DT::dtUTCTime, "240301126000Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
    {"second 60", DT::dtUTCTime, "240301120060Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
    {"year 0000", DT::dtGeneralizedTime, "00000301120000Z", 0, 0, 0, 0, 0, 0,
     TScErrorCode::seWrongDataFormat},
};

TEST(Asn1Time, Table) {
  // AsDateTime returns local time, so the zone is fixed for the whole loop; otherwise the expected
  // fields would depend on the machine.
  ScopedTimeZone utc("UTC");
  for (const auto& c : kTimeCases) {
    SCOPED_TRACE(c.name);
    std::string_view s(c.text);
    TBytes content(s.begin(), s.end());
    if (c.error) {
      EXPECT_EQ(ErrorOf([&] { TScASN1Reader::AsDateTime(c.type, content); }), *c.error);
      continue;
    }
    TDateTime v = TScASN1Reader::AsDateTime(c.type, content);
    EXPECT_EQ(v, EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
  }
  // Empty content is the zero date, not an error.
  EXPECT_EQ(TScASN1Reader::AsDateTime(DT::dtUTCTime, TBytes{}), 0);
  EXPECT_EQ(ErrorOf([] { TScASN1Reader::AsDateTime(DT::dtPrintableString, Hex("31")); }),
            TScErrorCode::seCannotConvert);
}

TEST(Asn1Time, LocalTimeUsesTheOffsetOfThatDate) {
  ScopedTimeZone berlin("Europe/Berlin");
  auto local = [](const char* text) {
    std::string_view s(text);
    return TScASN1Reader::AsDateTime(DT::dtUTCTime, TBytes(s.begin(), s.end()));
  };
  // Summer time on the summer date, standard time on the winter date, whatever
  // today is.
  EXPECT_EQ(local("240701120000Z"), EncodeDateTime(2024, 7, 1, 14, 0, 0));
  EXPECT_EQ(local("240115120000Z"), EncodeDateTime(2024, 1, 15, 13, 0, 0));
  // The winter offset of one hour carries the last second of 2049 into the next year. The century
  // is therefore chosen from the UTC text, before the shift.
  EXPECT_EQ(local("491231235959Z"), EncodeDateTime(2050, 1, 1, 0, 59, 59));
  std::string_view u("240701120000Z");
  // The same text as in the first check, read without the zone: 12:00 instead of 14:00.
  EXPECT_EQ(TScASN1Reader::AsUtcDateTime(DT::dtUTCTime, TBytes(u.begin(), u.end())),
            EncodeDateTime(2024, 7, 1, 12, 0, 0));
}

TEST(Asn1Time, Text) {
  ScopedTimeZone utc("UTC");
  std::string_view a("491231235959Z");
  std::string_view b("240301000000Z");
  EXPECT_EQ(TScASN1Reader::AsString(DT::dtUTCTime, TBytes(a.begin(), a.end())),
            "2049-12-31 23:59:59");
  // The time of day is left out at midnight.
  EXPECT_EQ(TScASN1Reader::AsString(DT::dtUTCTime, TBytes(b.begin(), b.end())), "2024-03-01");
}

// ---- elements of a decoded tree ---------------------------------------------

// Decodes one element as the ANY of an attribute, which takes the type found.
class AnyValue {
 public:
  explicit AnyValue(const TBytes& element) {
    TBytes der = asn1_test::Cat({asn1_test::Tlv(0x06, Hex("55 04 03")), element});
    ok_ = compiler_.Decode(TScASN1Description::asn1_ATTR_AND_VALUE_DESC, der);
  }
  bool ok() const { return ok_; }
  // Check ok() before using the element. The lexem is reached through compiler_, so do not keep
  // the reference beyond this object.
  TScLexemInfo& operator*() { return *compiler_.GetLexem("AttrValue"); }
  TScLexemInfo* operator->() { return compiler_.GetLexem("AttrValue"); }

 private:
  TScASN1Compiler compiler_;
  bool ok_ = false;
};

TEST(Asn1Element, GettersFollowTheTypeFound) {
  AnyValue bits(Hex("03 03 06 6E 5D"));
  ASSERT_TRUE(bits.ok());
  EXPECT_EQ(bits->GetDataType(), DT::dtBit);
  // GetAsBytes drops the count of unused bits but does not clear those bits: with 06 only the top
  // two bits of 5D count, yet 5D comes back whole. GetEncodedData has tag, length and count as
  // well.
  EXPECT_EQ(ToHex(bits->GetAsBytes()), "6E 5D");
  EXPECT_EQ(ToHex(bits->GetEncodedData()), "03 03 06 6E 5D");
  EXPECT_EQ(bits->GetAsString(), "6E5D");
  EXPECT_EQ(ErrorOf([&] { bits->GetAsInteger(); }), TScErrorCode::seCannotConvert);
  // A type found by decoding is final and cannot be set to another one.
  EXPECT_EQ(ErrorOf([&] { bits->SetDataType(DT::dtInteger); }), TScErrorCode::seDataTypeIsSet);

  AnyValue integer(Hex("02 03 00 80 01"));
  ASSERT_TRUE(integer.ok());
  // The leading 00 only keeps the number positive: 80 01 is 0x8001, and the unsigned form below
  // leaves the 00 out.
  EXPECT_EQ(integer->GetAsInteger(), 0x8001);
  EXPECT_EQ(ToHex(integer->GetAsUnsignedInteger()), "80 01");
  EXPECT_EQ(ErrorOf([&] { integer->GetAsOIdText(); }), TScErrorCode::seCannotConvert);
  EXPECT_EQ(ErrorOf([&] { integer->GetAsBoolean(); }), TScErrorCode::seCannotConvert);

  AnyValue flag(Hex("01 01 FF"));
  ASSERT_TRUE(flag.ok());
  EXPECT_TRUE(flag->GetAsBoolean());

  // A context-specific tag gives a value read as text.
  AnyValue tagged(Hex("82 03 61 62 63"));
  ASSERT_TRUE(tagged.ok());
  EXPECT_EQ(tagged->GetDataType(), DT::dtPrintableString);
  EXPECT_EQ(tagged->GetAsString(), "abc");
}

TEST(Asn1Element, PrimitiveLengthChecks) {
  struct Case {
    const char* element;
    bool fits;
  };
  // BOOLEAN takes exactly one octet and NULL none. INTEGER, OBJECT IDENTIFIER, UTCTime and BIT
  // STRING need at least one, while a UTF8String may be empty. The last row uses the indefinite
  // length 80, which a primitive element may not have.
  const Case cases[] = {
      {"01 01 00", true},  {"01 02 00 00", false}, {"01 00", false},   {"05 00", true},
      {"05 01 00", false}, {"02 00", false},       {"06 00", false},   {"17 00", false},
      {"0C 00", true},     {"03 00", false},       {"0A 01 01", true}, {"13 80 41 00 00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    AnyValue v(Hex(c.element));
    EXPECT_EQ(v.ok(), c.fits);
  }
}

TEST(Asn1Element, TreesWithoutSourceOctets) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(TScASN1Description::asn1_EC_SIGN_DESC));
  TScLexemInfo* r = c.GetLexem("R");
  EXPECT_TRUE(r->GetIsEmpty());
  // The type would allow this call; it fails because there are no decoded octets to read. That
  // gives another code than a wrong type does.
  EXPECT_EQ(ErrorOf([&] { r->GetAsInteger(); }), TScErrorCode::seInvalidInputArgs);
  // A value set for encoding is not visible to the getters.
  r->SetAsInteger(5);
  EXPECT_FALSE(r->GetIsEmpty());
  EXPECT_FALSE(c.GetFirstLexem()->GetIsEmpty());  // the enclosing SEQUENCE is present too
  EXPECT_EQ(ErrorOf([&] { r->GetAsInteger(); }), TScErrorCode::seInvalidInputArgs);
  // Setters check the type and the value as well: this INTEGER takes neither an identifier nor an
  // empty number.
  EXPECT_EQ(ErrorOf([&] { r->SetAsOIdText("1.2"); }), TScErrorCode::seCannotConvert);
  EXPECT_EQ(ErrorOf([&] { r->SetAsUnsignedInteger(TBytes{}); }), TScErrorCode::seCannotConvert);
  // The element is neither a choice nor an array, so the calls meant for those fail, with a
  // different code for SetCount.
  EXPECT_EQ(ErrorOf([&] { r->SelectChoice("x"); }), TScErrorCode::seInvalidInputArgs);
  EXPECT_EQ(ErrorOf([&] { r->GetItem(0); }), TScErrorCode::seInvalidInputArgs);
  EXPECT_EQ(ErrorOf([&] { r->SetCount(1); }), TScErrorCode::seCannotConvert);
  // Written out because ErrorOf returns only the code, and the message with the name in it is
  // checked too.
  try {
    c.GetLexem("T");
    ADD_FAILURE() << "expected seLexemNotFound";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seLexemNotFound);
    EXPECT_STREQ(e.what(), "Lexem 'T' not found");
  }
}

TEST(Asn1Element, ArrayCount) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(TScASN1Description::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC));
  TScLexemInfo* usage = c.GetLexem("Usage");
  // The count can grow, shrink and return to zero on the same array, and items are valid from 0 to
  // count - 1.
  usage->SetCount(3);
  EXPECT_EQ(usage->GetCount(), 3);
  // Each item carries its own copy of the template.
  EXPECT_NE(usage->GetItem(0)->FindLexem("ID"), usage->GetItem(2)->FindLexem("ID"));
  usage->SetCount(1);
  EXPECT_EQ(usage->GetCount(), 1);
  usage->SetCount(0);
  EXPECT_EQ(usage->GetCount(), 0);
  EXPECT_EQ(ErrorOf([&] { usage->GetItem(0); }), TScErrorCode::seInvalidInputArgs);
  usage->SetCount(2);
  // With items present, an index past the end throws ArgumentException, while the empty array
  // above reports seInvalidInputArgs.
  EXPECT_THROW(usage->GetItem(2), ArgumentException);
}

}  // namespace
}  // namespace orvelle
