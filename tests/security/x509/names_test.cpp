// Object identifiers, algorithm identifiers, attributes, distinguished and
// general names, built from hand-written DER.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/runtime/string_utils.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/asn_utils.h"
#include "security/x509/attribute.h"
#include "security/x509/decode_limits.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/general_name.h"
#include "security/x509/oid.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using asn1_test::Cat;
using asn1_test::ErrorOf;
using asn1_test::Hex;
using asn1_test::Tlv;
using x509_test::Atv;
using x509_test::Name;
using x509_test::Oid;
using x509_test::Rdn;
using x509_test::Str;
using DT = TScASN1DataType;
using E = TScErrorCode;

// Tag octets of the two string types used below. An attribute's type is part of its identity in
// these tests: the same letter under 0x13 and under 0x0C makes two unequal names.
constexpr uint8_t kUtf8 = 0x0C;
constexpr uint8_t kPrintable = 0x13;

// Drops the result of Decode, so a test that starts here has to check the content of the name:
// input that is refused leaves the new object as it was constructed, and no error shows. Offset 0
// and the full size hand over the whole buffer.
std::unique_ptr<TScDistinguishedName> DecodeName(const TBytes& der) {
  auto name = std::make_unique<TScDistinguishedName>();
  name->Decode(der, 0, der.size());
  return name;
}

// The parameters go in verbatim behind the identifier, so the caller passes a complete element
// with its own header. The default leaves the field out, which is not the same encoding as an
// explicit NULL (05 00).
TBytes AlgId(std::string_view oid, const TBytes& params = {}) {
  return Tlv(0x30, Cat({Oid(oid), params}));
}

// ---- object identifiers ----------------------------------------------------

TEST(OId, ValueNameEventsAndReadOnly) {
  TScOId oid("2.5.4.3");
  EXPECT_EQ(oid.FriendlyName(), "CN");
  EXPECT_EQ(oid.GetDisplayName(), "CN");
  // Both handlers write to one list, so the comparison below checks their order as well as their
  // number. Each reads the value at the moment it runs: OnChanging still sees the old one,
  // OnChanged already the new one.
  std::vector<std::string> seen;
  oid.OnChanging = [&](TScOId& o) { seen.push_back("before " + o.Value()); };
  oid.OnChanged = [&](TScOId& o) { seen.push_back("after " + o.Value()); };
  oid.SetValue("2.5.4.3");  // same value: no events
  oid.SetValue("1.2.3.4.5");
  EXPECT_EQ(seen, (std::vector<std::string>{"before 2.5.4.3", "after 1.2.3.4.5"}));
  // An identifier without a friendly name gives an empty FriendlyName, while GetDisplayName falls
  // back to the dotted text.
  EXPECT_EQ(oid.FriendlyName(), "");
  EXPECT_EQ(oid.GetDisplayName(), "1.2.3.4.5");

  // The flag has to stop both ways of changing the value, SetValue and Assign. The value is read
  // again afterwards to show that neither refused call got as far as storing anything.
  oid.SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { oid.SetValue("2.5.4.6"); }), E::seChangingReadOnlyObject);
  TScOId other("2.5.4.6");
  EXPECT_EQ(ErrorOf([&] { oid.Assign(&other); }), E::seChangingReadOnlyObject);
  EXPECT_EQ(oid.Value(), "1.2.3.4.5");

  // A clone takes the value but not the read-only flag. As the copy is writable, the two assign
  // errors below come from the argument, a foreign class and then null, and not from the flag.
  auto copy = oid.Clone();
  auto* c = dynamic_cast<TScOId*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Value(), "1.2.3.4.5");
  EXPECT_FALSE(c->ReadOnly());
  TScRelativeDistinguishedName foreign;
  EXPECT_EQ(ErrorOf([&] { c->Assign(&foreign); }), E::seAssignError);
  EXPECT_EQ(ErrorOf([&] { c->Assign(nullptr); }), E::seAssignError);
}

// ---- algorithm identifiers -------------------------------------------------

struct SignatureCase {
  const char* oid;
  TScHashAlgorithm hash;
  TScPaddingMode padding;
};

TEST(SignatureAlgorithm, Table) {
  using H = TScHashAlgorithm;
  using P = TScPaddingMode;
  const SignatureCase cases[] = {
      {"1.3.101.112", H::haNone, P::pmNone},
      {"1.3.101.110", H::haNone, P::pmNone},
      {"1.2.840.113549.1.1.5", H::haSHA1, P::pmPKCS1Signature},
      {"1.2.840.10040.4.3", H::haSHA1, P::pmNone},
      {"1.2.840.10045.4.1", H::haSHA1, P::pmNone},
      {"1.2.840.113549.1.1.10", H::haSHA1, P::pmPSS},
      {"1.2.840.113549.1.1.11", H::haSHA2_256, P::pmPKCS1Signature},
      {"2.16.840.1.101.3.4.3.2", H::haSHA2_256, P::pmNone},
      {"1.2.840.10045.4.3.2", H::haSHA2_256, P::pmNone},
      {"1.2.840.113549.1.1.14", H::haSHA2_224, P::pmPKCS1Signature},
      {"2.16.840.1.101.3.4.3.1", H::haSHA2_224, P::pmNone},
      {"1.2.840.10045.4.3.1", H::haSHA2_224, P::pmNone},
      {"1.2.840.113549.1.1.13", H::haSHA2_512, P::pmPKCS1Signature},
      {"1.2.840.10045.4.3.4", H::haSHA2_512, P::pmNone},
      {"1.2.840.113549.1.1.12", H::haSHA2_384, P::pmPKCS1Signature},
      {"1.2.840.10045.4.3.3", H::haSHA2_384, P::pmNone},
      {"1.2.840.113549.1.1.4", H::haMD5, P::pmPKCS1Signature},
      {"1.2.840.113549.1.1.3", H::haMD4, P::pmPKCS1Signature},
      {"1.2.840.113549.1.1.2", H::haMD2, P::pmPKCS1Signature},
  };
  TScASN1Compiler c;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.oid);
    // An algorithm identifier is decoded here as part of a larger structure. The public key
    // description serves as the carrier: a SEQUENCE of the identifier and a BIT STRING, whose
    // single octet 00 says no unused bits and no data. The lexem "Algorithm" then picks out the
    // identifier under test.
    ASSERT_TRUE(c.Decode(TScASN1Description::asn1_EC_PUBLIC_KEY_DESC,
                         Tlv(0x30, Cat({AlgId(row.oid), Tlv(0x03, Hex("00"))}))));
    // A new object for each row, so a hash or padding left from the row before cannot make a row
    // pass.
    TScSignatureAlgorithmIdentifier id;
    TScASNUtils::DecodeAlgorithmIdentifier(id, c.GetLexem("Algorithm"));
    EXPECT_EQ(id.Algorithm().Value(), row.oid);
    EXPECT_EQ(id.HashAlgorithm(), row.hash);
    EXPECT_EQ(id.PaddingMode(), row.padding);
    // Absent PSS parameters mean the defaults.
    EXPECT_EQ(id.PSSParams().SaltLength, 20);
    // Checked on every row, so identifiers that are not PSS have to carry the default parameters
    // too.
    EXPECT_EQ(id.PSSParams().MaskGenHashAlgorithm, H::haSHA1);
  }
}

TEST(SignatureAlgorithm, ParametersUnknownAndReadOnly) {
  TScASN1Compiler c;
  // Takes the base class, and the call still reaches the override of the object passed in: a
  // signature identifier refuses an unknown algorithm below while a plain one accepts it. A failed
  // ASSERT_TRUE returns from this lambda alone; the test itself goes on.
  auto decode = [&](const TBytes& algId, TScASN1AlgorithmIdentifier& id) {
    ASSERT_TRUE(c.Decode(TScASN1Description::asn1_EC_PUBLIC_KEY_DESC,
                         Tlv(0x30, Cat({algId, Tlv(0x03, Hex("00"))}))));
    id.Decode(c.GetLexem("Algorithm"));
  };
  TScSignatureAlgorithmIdentifier id;
  decode(AlgId("1.2.840.113549.1.1.11", Hex("05 00")), id);
  EXPECT_EQ(BytesToHex(id.Parameters()), "0500");  // header included
  EXPECT_EQ(id.Algorithm().GetDisplayName(), "sha256RSA");

  // A read-only identifier is still filled by a decode and stays read-only.
  id.SetReadOnly(true);
  // This identifier has no parameters, so the 05 00 kept from the decode before must be gone
  // afterwards.
  decode(AlgId("1.2.840.10045.4.3.2"), id);
  EXPECT_TRUE(id.Parameters().empty());
  EXPECT_TRUE(id.ReadOnly());
  EXPECT_TRUE(id.Algorithm().ReadOnly());
  TScSignatureAlgorithmIdentifier other;
  EXPECT_EQ(ErrorOf([&] { id.Assign(&other); }), E::seChangingReadOnlyObject);

  // Ed448 is not in the table; the flag comes back after the failure too.
  EXPECT_EQ(ErrorOf([&] { decode(AlgId("1.3.101.113"), id); }), E::seUnknownHashAlgorithm);
  EXPECT_TRUE(id.ReadOnly());
  EXPECT_EQ(id.Algorithm().Value(), "1.3.101.113");
  EXPECT_EQ(id.Algorithm().GetDisplayName(), "1.3.101.113");

  // A plain identifier takes any algorithm; a clone keeps its class.
  TScASN1AlgorithmIdentifier plain;
  decode(AlgId("1.2.840.113549.1.1.1", Hex("05 00")), plain);
  EXPECT_EQ(plain.Algorithm().Value(), "1.2.840.113549.1.1.1");
  auto clone = other.Clone();
  EXPECT_NE(dynamic_cast<TScSignatureAlgorithmIdentifier*>(clone.get()), nullptr);
}

// A null hash or mgf, or a negative salt, leaves that field out. When mgf is given, mgfHash must
// not be null, because it becomes the parameters nested inside the mask generation identifier. The
// salt is written as one octet, so 0 to 127 stays a positive INTEGER: 48 gives A2 03 02 01 30.
TBytes PssParams(const char* hash, const char* mgf, const char* mgfHash, int salt) {
  TBytes content;
  if (hash) content = Cat({content, Tlv(0xA0, AlgId(hash, Hex("05 00")))});
  if (mgf) content = Cat({content, Tlv(0xA1, AlgId(mgf, AlgId(mgfHash, Hex("05 00"))))});
  if (salt >= 0) content = Cat({content, Tlv(0xA2, Tlv(0x02, TBytes{static_cast<uint8_t>(salt)}))});
  return Tlv(0x30, content);
}

TEST(PSSParams, DecodeAndErrors) {
  TScPSSParams p;
  // The two hashes differ on purpose of the check: SHA-256 for the message and SHA-512 for the
  // mask, so a decoder that mixed up the fields would fail. No trailer field is encoded, and
  // TrailerField then reads 0.
  p.Decode(
      PssParams("2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.8", "2.16.840.1.101.3.4.2.3", 32));
  EXPECT_EQ(p.HashAlgorithm, TScHashAlgorithm::haSHA2_256);
  EXPECT_EQ(p.MaskGenHashAlgorithm, TScHashAlgorithm::haSHA2_512);
  EXPECT_EQ(p.SaltLength, 32);
  EXPECT_EQ(p.TrailerField, 0);
  EXPECT_EQ(p.MaskGenAlgorithm, "1.2.840.113549.1.1.8");

  // An empty SEQUENCE: every field at its default.
  p.Decode(Hex("30 00"));
  // The object still held SHA-256 and 32 from the decode above, so this also shows that absent
  // fields are reset and do not keep their earlier values.
  EXPECT_EQ(p.HashAlgorithm, TScHashAlgorithm::haSHA1);
  EXPECT_EQ(p.SaltLength, 20);

  // The hash inside is SHA-1, which is known, so the refusal can come from the mask generation
  // identifier alone. The line after it leaves that field out and makes the hash the unknown part.
  EXPECT_EQ(
      ErrorOf([&] { p.Decode(PssParams(nullptr, "1.2.840.113549.1.1.9", "1.3.14.3.2.26", -1)); }),
      E::seUnknownMGFId);
  EXPECT_EQ(ErrorOf([&] { p.Decode(PssParams("1.2.3.4", nullptr, nullptr, -1)); }),
            E::seUnknownHashAlgorithm);
  // A well-formed NULL, but not the SEQUENCE that the parameters must be.
  EXPECT_EQ(ErrorOf([&] { p.Decode(Hex("05 00")); }), E::seWrongDataFormat);
  // Salt lengths are 32-bit: one above the limit is refused.
  EXPECT_EQ(ErrorOf([&] { p.Decode(Tlv(0x30, Tlv(0xA2, Tlv(0x02, Hex("00 80 00 00 00"))))); }),
            E::seWrongDataFormat);
  // 7F FF FF FF is 2147483647, the largest value accepted. The refused salt above is 2147483648;
  // its leading 00 keeps the INTEGER positive, so it fails for its size and not for its sign.
  p.Decode(Tlv(0x30, Tlv(0xA2, Tlv(0x02, Hex("7F FF FF FF")))));
  EXPECT_EQ(p.SaltLength, TScPSSParams::kMaxParamValue);
  // A field that no tag names, or more than a tag holds, does not read as
  // absent (which would mean SHA-1 and a salt of 20).
  const TBytes sha256 = Tlv(0xA0, AlgId("2.16.840.1.101.3.4.2.1", Hex("05 00")));
  // In order: an unknown tag A5 ahead of a good hash, a NULL after the last field, a NULL behind
  // the salt inside the salt's own tag, and one stray octet after the whole SEQUENCE. Each holds
  // an otherwise valid field, so a lenient decoder would take it.
  const TBytes kNotExact[] = {
      Tlv(0x30, Cat({Hex("A5 00"), sha256})),
      Tlv(0x30, Cat({sha256, Hex("05 00")})),
      Tlv(0x30, Tlv(0xA2, Cat({Tlv(0x02, Hex("20")), Hex("05 00")}))),
      Cat({Tlv(0x30, sha256), Hex("00")}),
  };
  for (const TBytes& params : kNotExact) {
    SCOPED_TRACE(asn1_test::ToHex(params));
    EXPECT_EQ(ErrorOf([&] { p.Decode(params); }), E::seWrongDataFormat);
  }

  TScPSSParams q;
  q.Assign(&p);
  EXPECT_EQ(q.SaltLength, p.SaltLength);
  // Null is an argument error here, whereas TScOId reports seAssignError for the same call.
  EXPECT_EQ(ErrorOf([&] { q.Assign(nullptr); }), E::seInvalidInputArgs);

  // Signature identifier with parameters.
  TScASN1Compiler c;
  ASSERT_TRUE(
      c.Decode(TScASN1Description::asn1_EC_PUBLIC_KEY_DESC,
               Tlv(0x30, Cat({AlgId("1.2.840.113549.1.1.10",
                                    PssParams("2.16.840.1.101.3.4.2.2", "1.2.840.113549.1.1.8",
                                              "2.16.840.1.101.3.4.2.2", 48)),
                              Tlv(0x03, Hex("00"))}))));
  // In the table test the same algorithm without parameters gave a salt of 20 and SHA-1 for the
  // mask. SHA-384 and 48 can therefore come only from the nested parameters.
  TScSignatureAlgorithmIdentifier id;
  id.Decode(c.GetLexem("Algorithm"));
  EXPECT_EQ(id.PaddingMode(), TScPaddingMode::pmPSS);
  EXPECT_EQ(id.PSSParams().HashAlgorithm, TScHashAlgorithm::haSHA2_384);
  EXPECT_EQ(id.PSSParams().SaltLength, 48);
}

TEST(OAEPParams, LabelHashFollowsTheHash) {
  TScOAEPParams p;
  EXPECT_EQ(BytesToHex(p.GetLabelHash()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // The label hash is worked out from the current HashAlgorithm when asked for, so setting the
  // field is enough: the result grows from 20 octets for SHA-1 to 32 for SHA-256.
  p.HashAlgorithm = TScHashAlgorithm::haSHA2_256;
  EXPECT_EQ(BytesToHex(p.GetLabelHash()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The copy has to take over the hash choice; with the default it would give 20 octets.
  TScOAEPParams copy(p);
  EXPECT_EQ(copy.GetLabelHash().size(), 32u);
}

// ---- attributes ------------------------------------------------------------

TEST(Attribute, ValueTextsAndEncoding) {
  // The data are content octets without tag and length, as the type is passed separately.
  struct Case {
    const char* name;
    DT type;
    TBytes data;
    const char* text;
  };
  // FF can never occur in UTF-8 and becomes U+FFFD, written EF BF BD. That expected text is split
  // into two literals because the hex escape would otherwise take the following b as one more
  // digit. An INTEGER shows as hex without blanks, a SEQUENCE as hex with them.
  const Case cases[] = {
      {"UTF8String", DT::dtUTF8String, Str("h\xC3\xA9llo"), "h\xC3\xA9llo"},
      {"broken UTF-8", DT::dtUTF8String, Hex("61 FF 62"),
       "a\xEF\xBF\xBD"
       "b"},
      {"BMPString", DT::dtBMPString, Hex("00 41 00 E9"), "A\xC3\xA9"},
      {"INTEGER", DT::dtInteger, Hex("01 AB"), "01AB"},
      {"OBJECT IDENTIFIER", DT::dtObjectIdentifier, Hex("55 04 03"), "2.5.4.3"},
      {"SEQUENCE", DT::dtSequence, Hex("02 01 05"), "02 01 05"},
      // A time whose octets are not a time shows as octets, never raises.
      {"broken UTCTime", DT::dtUTCTime, Str("99"), "39 39"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScASN1Attribute a("2.5.4.3", c.type, c.data);
    EXPECT_EQ(a.GetValueText(), c.text);
  }
  TScASN1Attribute cn("2.5.4.3", DT::dtUTF8String, Str("abc"));
  // Encode gives the identifier and the value side by side, without a SEQUENCE around them. The
  // first two arcs share an octet: 2 * 40 + 5 = 85, which is 55 in hex.
  EXPECT_EQ(asn1_test::ToHex(cn.Encode()), "06 03 55 04 03 0C 03 61 62 63");
  TScASN1Attribute printable("2.5.4.3", DT::dtPrintableString, Str("abc"));
  EXPECT_FALSE(cn.IsEqual(&printable));
  EXPECT_FALSE(cn.IsEqual(nullptr));

  TScPKCS7Attribute multi;
  EXPECT_EQ(ErrorOf([&] { multi.AddValue(nullptr); }), E::seInvalidInputArgs);
}

// ---- distinguished names ---------------------------------------------------

TEST(DistinguishedName, LookupTextAndPositions) {
  // C=DE; CN=a + O=b (one multi-valued RDN); OU=u
  const TBytes der = Name({Rdn({Atv("2.5.4.6", kPrintable, "DE")}),
                           Rdn({Atv("2.5.4.3", kUtf8, "a"), Atv("2.5.4.10", kUtf8, "b")}),
                           Rdn({Atv("2.5.4.11", kUtf8, "u")})});
  auto nameOwner = DecodeName(der);
  TScDistinguishedName& name = *nameOwner;
  // GetCount counts RDNs, here three. IndexOf and GetValue on the name count attributes straight
  // through all RDNs, here four: C is 0, CN 1, O 2 and OU 3. The two numbers must not be mixed
  // when looping.
  ASSERT_EQ(name.GetCount(), 3);
  EXPECT_EQ(name.RDNs().Items(1)->GetCount(), 2);
  EXPECT_EQ(name.GetText(), "C=DE; CN=a, O=b; OU=u");
  EXPECT_EQ(name.RDNs().Items(1)->GetText(), "CN=a, O=b");
  EXPECT_EQ(name.GetValueByOId("2.5.4.3"), "a");
  // A lookup takes the dotted identifier or the short name, and the short name in any case.
  EXPECT_EQ(name.GetValueByOId("cn"), "a");
  EXPECT_EQ(name.IndexOf("O"), 2);
  // Within its own RDN the count starts again, so O is 1 here and 2 in the whole name.
  EXPECT_EQ(name.RDNs().Items(1)->IndexOf("O"), 1);
  EXPECT_EQ(name.IndexOf("2.5.4.11"), 3);
  EXPECT_EQ(name.IndexOf("L"), -1);
  EXPECT_EQ(name.GetValue(3), "u");
  // Position 4 is one past the last attribute. The bounds error must be an Exception that is not
  // an EScError, so the more specific handler stands first and fails the test.
  try {
    (void)name.GetValue(4);
    FAIL() << "no exception";
  } catch (const EScError&) {
    FAIL() << "expected a plain exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (4)");
  }
  // The odd capitals show that the message repeats the key as the caller wrote it.
  try {
    (void)name.GetValueByOId("sErialNumber");
    FAIL() << "no exception";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), E::seDistinguishedNameNotFound);
    EXPECT_EQ(e.Message(), "Distinguished name sErialNumber not found");
  }
  // Re-encoding gives the same DER; so does a clone.
  EXPECT_EQ(name.Encode(), der);
  auto clone = name.Clone();
  EXPECT_EQ(static_cast<TScDistinguishedName*>(clone.get())->Encode(), der);
}

TEST(DistinguishedName, Equality) {
  const TBytes cnA = Atv("2.5.4.3", kUtf8, "a");
  const TBytes cnB = Atv("2.5.4.3", kUtf8, "b");
  const TBytes oB = Atv("2.5.4.10", kUtf8, "b");
  struct Case {
    const char* name;
    TBytes left;
    TBytes right;
    bool equal;
  };
  const Case cases[] = {
      {"RDN attributes in another order", Name({Rdn({cnA, oB})}), Name({Rdn({oB, cnA})}), true},
      {"RDNs in another order", Name({Rdn({cnA}), Rdn({oB})}), Name({Rdn({oB}), Rdn({cnA})}),
       false},
      {"repeated type equals itself", Name({Rdn({cnA, cnB})}), Name({Rdn({cnA, cnB})}), true},
      {"repeated type in another order", Name({Rdn({cnA, cnB})}), Name({Rdn({cnB, cnA})}), true},
      // Every attribute needs its own partner: {a, a} is not {a, b}.
      {"one partner used twice", Name({Rdn({cnA, cnA})}), Name({Rdn({cnA, cnB})}), false},
      {"one partner used twice, mirrored", Name({Rdn({cnA, cnB})}), Name({Rdn({cnA, cnA})}), false},
      {"PrintableString against UTF8String", Name({Rdn({Atv("2.5.4.3", kPrintable, "a")})}),
       Name({Rdn({cnA})}), false},
      {"more RDNs", Name({Rdn({cnA})}), Name({Rdn({cnA}), Rdn({oB})}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto left = DecodeName(c.left);
    auto right = DecodeName(c.right);
    // Asked in both directions, because a match that walks the attributes of one side could give
    // another answer when the sides are swapped.
    EXPECT_EQ(left->IsEqual(right.get()), c.equal);
    EXPECT_EQ(right->IsEqual(left.get()), c.equal);
    EXPECT_TRUE(left->IsEqual(left.get()));
  }
  EXPECT_FALSE(DecodeName(Name({Rdn({cnA})}))->IsEqual(nullptr));
}

TEST(DistinguishedName, EmptyAndBrokenInput) {
  // RDNs without attributes: '' for the text, and they still re-encode.
  const TBytes emptyRdns = Name({Rdn({}), Rdn({})});
  auto nameOwner = DecodeName(emptyRdns);
  TScDistinguishedName& name = *nameOwner;
  EXPECT_EQ(name.GetCount(), 2);
  // Two empty RDNs leave no separator behind either.
  EXPECT_EQ(name.GetText(), "");
  EXPECT_EQ(name.Encode(), emptyRdns);
  EXPECT_EQ(name.IndexOf("CN"), -1);

  // The empty Name is a Name: it decodes, and replaces what was there.
  auto none = DecodeName(Name({Rdn({Atv("2.5.4.3", kUtf8, "x")})}));
  const TBytes empty = Name({});
  EXPECT_TRUE(none->Decode(empty, 0, empty.size()));
  EXPECT_EQ(none->GetCount(), 0);
  EXPECT_EQ(none->Encode(), Hex("30 00"));

  // Not a Name, or framing that lies: the name stays as it was.
  auto keptOwner = DecodeName(Name({Rdn({Atv("2.5.4.3", kUtf8, "x")})}));
  TScDistinguishedName& kept = *keptOwner;
  // In order: an OCTET STRING; a SEQUENCE that claims five octets where four follow; a length of
  // 2^32 - 1 with nothing behind it; and no input at all. These return false and do not raise.
  for (const TBytes& bad :
       {Hex("04 01 00"), Hex("30 05 31 03 30 01"), Hex("30 84 FF FF FF FF"), Hex("")}) {
    EXPECT_FALSE(kept.Decode(bad, 0, bad.size()));
    EXPECT_EQ(kept.GetText(), "CN=x");
  }
  const TBytes two = Hex("00 00");
  // Offset 1 plus count 2 reaches past a buffer of two octets. That is a mistake of the caller, so
  // it raises, unlike bad content.
  EXPECT_EQ(ErrorOf([&] { kept.Decode(two, 1, 2); }), E::seInvalidInputArgs);

  // A name given by offset and count inside a larger buffer.
  const TBytes inner = Name({Rdn({Atv("2.5.4.3", kUtf8, "in")})});
  const TBytes outer = Cat({Hex("FF FF"), inner, Hex("EE")});
  // The octets FF FF before and EE after the name would spoil the decode if the offset or the
  // count were not kept to.
  EXPECT_TRUE(kept.Decode(outer, 2, inner.size()));
  EXPECT_EQ(kept.GetText(), "CN=in");
}

TEST(DistinguishedName, ElementBudget) {
  // Each RDN of the schema costs five elements: a name of as many empty RDNs
  // as the budget allows decodes, one more leaves the name unchanged
  // instead of growing without bound.
  constexpr int kFits = static_cast<int>(kX509MaxElements / 5);
  auto manyRdns = [](int n) {
    TBytes rdns;
    const TBytes tiny = Rdn({});
    for (int i = 0; i < n; ++i) rdns.insert(rdns.end(), tiny.begin(), tiny.end());
    return Tlv(0x30, rdns);
  };
  auto name = DecodeName(Name({Rdn({Atv("2.5.4.3", kUtf8, "x")})}));
  const TBytes over = manyRdns(kFits + 1);
  // The oversized name goes first, while CN=x is still there to show that nothing was replaced.
  // Once the fitting name is decoded, that text is gone.
  name->Decode(over, 0, over.size());
  EXPECT_EQ(name->GetText(), "CN=x");
  const TBytes fits = manyRdns(kFits);
  name->Decode(fits, 0, fits.size());
  EXPECT_EQ(name->GetCount(), kFits);
}

// ---- general names ---------------------------------------------------------

TEST(GeneralNames, KindsTextsAndAddresses) {
  // A Name is a CHOICE, so its tag A4 wraps the complete Name. The simple kinds in the list, such
  // as 82 and 87, replace the string's own tag and hold the content directly.
  const TBytes dir = Tlv(0xA4, Name({Rdn({Atv("2.5.4.3", kUtf8, "Dir")})}));
  const TBytes other =
      Tlv(0xA0, Cat({Oid("1.3.6.1.4.1.311.20.2.3"), Tlv(0xA0, Tlv(kUtf8, Str("user@example")))}));
  const TBytes edi =
      Tlv(0xA5, Cat({Tlv(0xA0, Tlv(kUtf8, Str("n"))), Tlv(0xA1, Tlv(kUtf8, Str("party")))}));
  const TBytes list =
      Tlv(0x30, Cat({Tlv(0x82, Str("host.example")), Tlv(0x87, Hex("0A 00 00 01")),
                     Tlv(0x87, Hex("20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01")), dir, other,
                     edi, Tlv(0x81, Str("a@b.example")), Tlv(0x86, Str("http://x/")),
                     Tlv(0x88, Hex("2A 03")), Tlv(0x87, Hex("0A 00 00 01 FF FF FF 00"))}));
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(TScASN1Description::asn1_ALTERNATIVE_NAME_EXTENSION_DESC, list));
  TScGeneralNames names;
  names.Decode(c.GetLexem("GeneralNames"));
  // Must stop the test on a mismatch, since the loop below runs to names.Count() and uses the same
  // index into the ten expected rows.
  ASSERT_EQ(names.Count(), 10);
  struct Expect {
    const char* type;
    const char* value;
    const char* text;
    const char* address;
  };
  // Same order as the encoded list. A null text skips that check. The registered identifier 2A 03
  // reads as 1.2.3, since 2A is 42 = 1 * 40 + 2.
  const Expect expected[] = {
      {"DNSName", "host.example", "DNSName=host.example", ""},
      {"IPAddress", "0a 00 00 01", "IPAddress=0a 00 00 01", "0a000001"},
      {"IPAddress", "20 01 0d b8 00 00 00 00 00 00 00 00 00 00 00 01", nullptr,
       "20010db8000000000000000000000001"},
      {"DirectoryName", "CN=Dir", "Directory Address: CN=Dir", ""},
      {"OtherName", "1.3.6.1.4.1.311.20.2.3=user@example",
       "OtherName: 1.3.6.1.4.1.311.20.2.3=user@example", ""},
      {"EdiPartyName", "n=party", "EdiPartyName: n=party", ""},
      {"Rfc822Name", "a@b.example", "Rfc822Name=a@b.example", ""},
      {"URL", "http://x/", "URL=http://x/", ""},
      {"RegisteredID", "1.2.3", "RegisteredID=1.2.3", ""},
      // An address with a mask (eight octets) is no host address.
      {"IPAddress", "0a 00 00 01 ff ff ff 00", nullptr, ""},
  };
  for (int i = 0; i < names.Count(); ++i) {
    SCOPED_TRACE(i);
    const TScGeneralName* n = names.GetName(i);
    EXPECT_EQ(n->NameType(), expected[i].type);
    EXPECT_EQ(n->Value(), expected[i].value);
    if (expected[i].text) {
      EXPECT_EQ(n->GetText(), expected[i].text);
    }
    EXPECT_EQ(BytesToHex(n->IPAddressBytes()), expected[i].address);
  }
  // The first 44 characters are exactly the first two names with their separators: 20 for the DNS
  // name, 2 for "; ", 21 for the address and 1 for the last semicolon.
  EXPECT_EQ(names.GetText().substr(0, 44), "DNSName=host.example; IPAddress=0a 00 00 01;");

  // Decode appends; a clone compares equal; directory names compare as names.
  TScGeneralNames copy;
  copy.Assign(&names);
  EXPECT_TRUE(copy.IsEqual(&names));
  EXPECT_EQ(BytesToHex(copy.GetName(1)->IPAddressBytes()), "0a000001");
  // The compiler still holds the list, so the same lexem can be decoded again: 10 + 10 = 20. The
  // copy made before keeps its ten, which is why the two no longer compare equal.
  names.Decode(c.GetLexem("GeneralNames"));
  EXPECT_EQ(names.Count(), 20);
  EXPECT_FALSE(copy.IsEqual(&names));
  EXPECT_TRUE(copy.ContainsDirectoryName(&copy.GetName(3)->DirectoryName()));
  auto stranger = DecodeName(Name({Rdn({Atv("2.5.4.3", kUtf8, "other")})}));
  EXPECT_FALSE(copy.ContainsDirectoryName(stranger.get()));

  TScGeneralName upper;
  upper.SetNameType("DNSName");
  upper.SetValue("HOST.EXAMPLE");
  // DNS names compare without regard to case, and a name put together with the setters equals one
  // that was decoded.
  EXPECT_TRUE(upper.IsEqual(copy.GetName(0)));
  EXPECT_FALSE(upper.IsEqual(nullptr));
}

// One typed kind for every decision: the decoder's alternatives, the kinds
// beside them, and kind names in any ASCII case.
TEST(GeneralNames, KindOfEveryAlternative) {
  using K = TScGeneralNameKind;
  struct Case {
    const char* type;
    K kind;
  };
  // The blank in "Relative Name" belongs to that kind's text, but blanks are not skipped in
  // general: "DNS Name" is unknown, not a DNS name.
  const Case cases[] = {
      {"", K::gnNone},
      {"OtherName", K::gnOtherName},
      {"Rfc822Name", K::gnRfc822Name},
      {"DNSName", K::gnDNSName},
      {"X400Address", K::gnX400Address},
      {"DirectoryName", K::gnDirectoryName},
      {"EdiPartyName", K::gnEdiPartyName},
      {"URL", K::gnURL},
      {"IPAddress", K::gnIPAddress},
      {"RegisteredID", K::gnRegisteredID},
      {"Relative Name", K::gnRelativeName},
      {"dnsname", K::gnDNSName},
      {"IPADDRESS", K::gnIPAddress},
      {"directoryName", K::gnDirectoryName},
      {"DNS Name", K::gnUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(GeneralNameKindOf(c.type), c.kind);
    TScGeneralName name;
    name.SetNameType(c.type);
    EXPECT_EQ(name.Kind(), c.kind);
    EXPECT_EQ(name.NameType(), c.type);  // the text stays as given
    TScGeneralName copy;
    copy.Assign(&name);
    EXPECT_EQ(copy.Kind(), c.kind);
    // An empty or unknown type has no kind text to compare with. For the others the match ignores
    // case, because a row such as "dnsname" is not spelled like the kind's own text.
    if (c.kind != K::gnUnknown && c.kind != K::gnNone) {
      EXPECT_TRUE(SameTextAscii(GeneralNameKindText(c.kind), c.type));
    }
  }
  // Directory names of a kind written in another case still compare as
  // names, and show as one.
  TScGeneralName a;
  a.SetNameType("directoryname");
  TScGeneralName b;
  b.SetNameType("DIRECTORYNAME");
  b.SetValue("different text");
  // The value text is empty in a and set in b, yet they are equal, so for this kind the text does
  // not take part in the comparison. GetText still shows it.
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_EQ(b.GetText(), "Directory Address: different text");
}

}  // namespace
}  // namespace orvelle
