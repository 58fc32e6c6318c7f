// Certificate and CRL extensions: DER of each kind to its fields and display
// text, malformed values, and the list that keeps going past a bad one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/asn_utils.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/crl_extensions.h"
#include "security/x509/decode_limits.h"
#include "security/x509/sct_extension.h"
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
using E = TScErrorCode;

const std::string CRLF = "\r\n";

std::unique_ptr<TScCertificateExtension> Make(const char* oid, const TBytes& value,
                                              bool critical = false) {
  return TScASNUtils::CreateExtension(oid, value, critical);
}

template <class T>
const T& As(const std::unique_ptr<TScCertificateExtension>& e) {
  const T* typed = dynamic_cast<const T*>(e.get());
  if (typed == nullptr) throw std::runtime_error(std::string("not a ") + typeid(T).name());
  return *typed;
}

TBytes Extension(const char* oid, const TBytes& value, bool critical = false) {
  return Tlv(0x30, Cat({Oid(oid), critical ? Hex("01 01 FF") : TBytes(), Tlv(0x04, value)}));
}

// ---- the text of every kind ------------------------------------------------

struct TextCase {
  const char* name;
  const char* oid;
  TBytes value;
  std::string text;
};

TEST(Extensions, DisplayTexts) {
  const TBytes cpsQualifier =
      Tlv(0x30, Cat({Oid("1.3.6.1.5.5.7.2.1"), Tlv(0x16, Str("http://cps/"))}));
  const TBytes noticeQualifier = Tlv(
      0x30, Cat({Oid("1.3.6.1.5.5.7.2.2"),
                 Tlv(0x30, Cat({Tlv(0x30, Cat({Tlv(0x0C, Str("Org")), Tlv(0x30, Hex("02 01 01"))})),
                                Tlv(0x0C, Str("Read me"))}))}));
  const TBytes dirName = Tlv(0xA4, Name({Rdn({Atv("2.5.4.3", 0x0C, "CA")})}));
  const TextCase cases[] = {
      {"basic constraints, empty", "2.5.29.19", Hex("30 00"),
       "Subject Type=End Entity; Path Length Constraint=None"},
      {"basic constraints, CA with length", "2.5.29.19", Hex("30 06 01 01 FF 02 01 03"),
       "Subject Type=CA; Path Length Constraint=3"},
      {"old basic constraints, cA bit", "2.5.29.10", Hex("30 04 03 02 07 80"),
       "Subject Type=CA; Path Length Constraint=None"},
      {"old basic constraints, end-entity bit", "2.5.29.10", Hex("30 04 03 02 06 40"),
       "Subject Type=End Entity; Path Length Constraint=None"},
      {"key usage 86", "2.5.29.15", Hex("03 02 01 86"),
       "Digital Signature, Certificate Signing, CRL Signing"},
      {"key usage with decipherOnly", "2.5.29.15", Hex("03 03 07 80 80"),
       "Digital Signature, Decipher Only"},
      {"extended key usage", "2.5.29.37",
       Tlv(0x30, Cat({Oid("1.3.6.1.5.5.7.3.1"), Oid("1.3.6.1.5.5.7.3.2"), Oid("1.2.3.4")})),
       "Server Authentication (1.3.6.1.5.5.7.3.1), Client Authentication (1.3.6.1.5.5.7.3.2), "
       "1.2.3.4 (1.2.3.4)"},
      {"subject key identifier", "2.5.29.14", Hex("04 04 01 02 0A FF"), "01020aff"},
      {"authority key identifier", "2.5.29.35",
       Tlv(0x30, Cat({Tlv(0x80, Hex("01 02 03 04")), Tlv(0xA1, dirName), Tlv(0x82, Hex("0A"))})),
       "KeyID=01020304; " + CRLF + "Certificate Issuer: " + CRLF + "Directory Address: CN=CA; " +
           CRLF + "Certificate SerialNumber=0A"},
      {"old authority key identifier", "2.5.29.1",
       Tlv(0x30,
           Cat({Tlv(0x80, Hex("AB")), Tlv(0xA1, Name({Rdn({Atv("2.5.4.3", 0x0C, "Old")})}))})),
       "KeyID=ab; " + CRLF + "Certificate Issuer: " + CRLF + "CN=Old"},
      {"policies", "2.5.29.32",
       Tlv(0x30, Cat({Tlv(0x30, Cat({Oid("2.23.140.1.2.1"),
                                     Tlv(0x30, Cat({cpsQualifier, noticeQualifier}))})),
                      Tlv(0x30, Oid("1.2.3.4"))})),
       "[1]Certificate Policy: " + CRLF + "Policy Identifier=Domain Validated; " + CRLF +
           "[1,1]Policy Qualifier Info: " + CRLF +
           "Policy Qualifier Id=CPS; Qualifier: http://cps/; " + CRLF +
           "[1,2]Policy Qualifier Info: " + CRLF +
           "Policy Qualifier Id=User Notice; Qualifier: Organization=Org; Explicit Text=Read me; " +
           CRLF + "[2]Certificate Policy: " + CRLF + "Policy Identifier=1.2.3.4"},
      {"policy mappings", "2.5.29.33",
       Tlv(0x30, Tlv(0x30, Cat({Oid("2.23.140.1.2.1"), Oid("1.2.3.4")}))),
       "Issuer Domain Policy=Domain Validated, Subject Domain Policy=1.2.3.4"},
      {"subject alternative names", "2.5.29.17",
       Tlv(0x30, Cat({Tlv(0x82, Str("host.example")), Tlv(0x87, Hex("0A 00 00 01"))})),
       "DNSName=host.example; IPAddress=0a 00 00 01"},
      // The schema reads the attribute list as a SET OF.
      {"subject directory attributes", "2.5.29.9",
       Tlv(0x31, Tlv(0x30, Cat({Oid("2.5.4.3"),
                                Tlv(0x31, Cat({Tlv(0x0C, Str("a")), Tlv(0x0C, Str("b"))}))}))),
       "CN: a, b"},
      {"distribution points", "2.5.29.31",
       Tlv(0x30, Cat({Tlv(0x30, Cat({Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://crl/a.crl")))),
                                     Tlv(0x81, Hex("01 60")), Tlv(0xA2, dirName)})),
                      Tlv(0x30, Tlv(0xA0, Tlv(0xA1, Atv("2.5.4.3", 0x0C, "rel"))))})),
       "[1]CRL Distribution Point " + CRLF + "Distribution Point Name: " + CRLF +
           "URL=http://crl/a.crl; " + CRLF + "CRL Reasons=Key Compromise, CA Compromise; " + CRLF +
           "CRL Issuer: " + CRLF + "Directory Address: CN=CA; " + CRLF +
           "[2]CRL Distribution Point " + CRLF + "Distribution Point Name: " + CRLF +
           "Relative Name: CN=rel"},
      {"authority information access", "1.3.6.1.5.5.7.1.1",
       Tlv(0x30, Cat({Tlv(0x30, Cat({Oid("1.3.6.1.5.5.7.48.1"), Tlv(0x86, Str("http://ocsp/"))})),
                      Tlv(0x30, Cat({Oid("1.3.6.1.5.5.7.48.2"), Tlv(0x86, Str("http://ca/"))}))})),
       "[1]Authority Info Access " + CRLF +
           "Access Method=On-line Certificate Status Protocol (1.3.6.1.5.5.7.48.1); " + CRLF +
           "Alternative Name: URL=http://ocsp/; " + CRLF + "[2]Authority Info Access " + CRLF +
           "Access Method=Certification Authority Issuer (1.3.6.1.5.5.7.48.2); " + CRLF +
           "Alternative Name: URL=http://ca/"},
      {"subject information access", "1.3.6.1.5.5.7.1.11",
       Tlv(0x30, Tlv(0x30, Cat({Oid("1.2.3"), Tlv(0x86, Str("http://x/"))}))),
       "[1]Subject Info Access " + CRLF + "Access Method=1.2.3 (1.2.3); " + CRLF +
           "Alternative Name: URL=http://x/"},
      {"CRL number", "2.5.29.20", Hex("02 02 01 2A"), "CRL Number: 012A"},
      {"delta CRL indicator", "2.5.29.27", Hex("02 01 07"), "Base CRL Number: 07"},
      {"issuing distribution point", "2.5.29.28",
       Tlv(0x30, Cat({Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://crl/")))), Hex("81 01 FF"),
                      Hex("83 02 04 50"), Hex("84 01 FF")})),
       "Issuing CRL Distribution Point " + CRLF + "Distribution Point Name: " + CRLF +
           "URL=http://crl/" + CRLF + "Only Contains User Certs=True; " + CRLF +
           "Only Contains CA Certs=False; " + CRLF + "Only Some Reasons=Key Compromise, " +
           "Affiliation Changed" + "; " + CRLF + "Indirect CRL=True; " + CRLF +
           "Only Contains Attribute Certs=False"},
      {"reason code 1", "2.5.29.21", Hex("0A 01 01"), "CRL Reason: Key Compromise"},
      {"reason code 7 is not assigned", "2.5.29.21", Hex("0A 01 07"), "CRL Reason: Unspecified"},
      {"reason code 8", "2.5.29.21", Hex("0A 01 08"), "CRL Reason: Remove From CRL"},
      {"reason code 10", "2.5.29.21", Hex("0A 01 0A"), "CRL Reason: AA Compromise"},
      {"invalidity date", "2.5.29.24", Tlv(0x18, Str("20240301120000Z")),
       "Invalidity Date: 2024-03-01 12:00:00"},
      {"certificate issuer", "2.5.29.29", Tlv(0x30, Tlv(0x82, Str("ca.example"))),
       "Certificate Issuer: " + CRLF + "DNSName=ca.example"},
      {"unknown identifier", "1.2.3.4", Hex("01 02 AB"), "0102ab"},
  };
  ScopedTimeZone utc("UTC");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TScCertificateExtension> e;
    ASSERT_NO_THROW(e = Make(c.oid, c.value));
    EXPECT_EQ(e->GetValueAsText(), c.text);
    EXPECT_EQ(e->OId().Value(), c.oid);
    // A clone keeps its class and its fields.
    auto clone = e->Clone();
    EXPECT_EQ(typeid(*clone), typeid(*e));
    EXPECT_EQ(static_cast<TScCertificateExtension*>(clone.get())->GetValueAsText(), c.text);
  }
}

// ---- fields ----------------------------------------------------------------

TEST(Extensions, Fields) {
  auto bc = Make("2.5.29.19", Hex("30 06 01 01 FF 02 01 00"), true);
  EXPECT_TRUE(bc->Critical());
  EXPECT_TRUE(As<TScCertBasicConstraintsExtension>(bc).CA());
  EXPECT_TRUE(As<TScCertBasicConstraintsExtension>(bc).HasPathLenConstraint());
  EXPECT_EQ(As<TScCertBasicConstraintsExtension>(bc).PathLenConstraint(), 0);

  // 86 hex: bits 80, 04 and 02 are usages 0, 5 and 6.
  auto ku = Make("2.5.29.15", Hex("03 02 01 86"));
  EXPECT_EQ(As<TScCertKeyUsageExtension>(ku).KeyUsage().bits(), 0x61);
  EXPECT_TRUE(As<TScCertKeyUsageExtension>(ku).KeyUsage().contains(TScKeyUsage::kuKeyCertSign));
  // decipherOnly needs a second octet: a full first octet never sets it.
  auto full = Make("2.5.29.15", Hex("03 02 00 FF"));
  EXPECT_EQ(As<TScCertKeyUsageExtension>(full).KeyUsage().bits(), 0xFF);
  auto decipher = Make("2.5.29.15", Hex("03 03 07 00 80"));
  EXPECT_EQ(As<TScCertKeyUsageExtension>(decipher).KeyUsage(),
            TScKeyUsages{TScKeyUsage::kuDecipherOnly});

  auto cdp =
      Make("2.5.29.31", Tlv(0x30, Tlv(0x30, Cat({Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://c/")))),
                                                 Tlv(0x81, Hex("07 FF 80"))}))));
  const auto& point = *As<TScCertCRLDistributionPointsExtension>(cdp).Points().Items(0);
  EXPECT_EQ(point.DistributionPointName.GetName(0)->Value(), "http://c/");
  // All seven reasons of the first octet (its top bit is unassigned) and
  // aACompromise from the second.
  EXPECT_EQ(point.Reasons.bits(), 0xFF);

  auto aki = Make("2.5.29.35", Tlv(0x30, Tlv(0x80, Hex("0F"))));
  EXPECT_EQ(As<TScCertAuthorityKeyIdExtension>(aki).KeyId(), "0f");
  EXPECT_EQ(As<TScCertAuthorityKeyIdExtension>(aki).SerialNumber(), "");
  EXPECT_EQ(As<TScCertAuthorityKeyIdExtension>(aki).GetValueAsText(), "KeyID=0f");

  auto idp = Make("2.5.29.28", Hex("30 00"));
  EXPECT_FALSE(As<TScCRLIssuingDistributionPointExtension>(idp).IndirectCRL());
  EXPECT_TRUE(As<TScCRLIssuingDistributionPointExtension>(idp).OnlySomeReasons().empty());

  ScopedTimeZone berlin("Europe/Berlin");
  auto date = Make("2.5.29.24", Tlv(0x17, Str("240701120000Z")));
  EXPECT_DOUBLE_EQ(As<TScCRLInvalidityDateExtension>(date).InvalidityDate(),
                   EncodeDateTime(2024, 7, 1, 14, 0, 0));
}

TEST(Extensions, MalformedValues) {
  struct Case {
    const char* name;
    const char* oid;
    TBytes value;
    bool critical = false;
  };
  const TBytes otherQualifier = Tlv(0x30, Cat({Oid("1.2.3"), Tlv(0x16, Str("x"))}));
  const TBytes utf8Cps = Tlv(0x30, Cat({Oid("1.3.6.1.5.5.7.2.1"), Tlv(0x0C, Str("http://x/"))}));
  const TBytes noticeAsCps =
      Tlv(0x30, Cat({Oid("1.3.6.1.5.5.7.2.1"), Tlv(0x30, Tlv(0x0C, Str("text")))}));
  const Case cases[] = {
      {"key usage that is no BIT STRING", "2.5.29.15", Hex("04 01 86")},
      {"basic constraints with a negative path length", "2.5.29.19",
       Hex("30 09 01 01 FF 02 04 80 00 00 00")},
      {"basic constraints path length above 32 bits", "2.5.29.19",
       Hex("30 0A 01 01 FF 02 05 00 80 00 00 00")},
      {"truncated SEQUENCE", "2.5.29.17", Hex("30 05 82 01 61")},
      // Policy qualifiers are understood only where their extension is
      // critical (see PolicyQualifierBodies).
      {"policy qualifier of another kind", "2.5.29.32",
       Tlv(0x30, Tlv(0x30, Cat({Oid("1.2.3.4"), Tlv(0x30, otherQualifier)}))), true},
      {"CPS pointer in a UTF8String", "2.5.29.32",
       Tlv(0x30, Tlv(0x30, Cat({Oid("1.2.3.4"), Tlv(0x30, utf8Cps)}))), true},
      {"CPS pointer holding a user notice", "2.5.29.32",
       Tlv(0x30, Tlv(0x30, Cat({Oid("1.2.3.4"), Tlv(0x30, noticeAsCps)}))), true},
      {"reason code above 64 bits", "2.5.29.21", Hex("0A 09 01 00 00 00 00 00 00 00 00")},
      {"invalidity date that is no time", "2.5.29.24", Tlv(0x18, Str("2024"))},
      {"empty value", "2.5.29.14", Hex("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { (void)Make(c.oid, c.value, c.critical); }), E::seWrongExtensionData);
  }
  // An identifier outside the table is never decoded and never fails.
  EXPECT_EQ(ErrorOf([&] { (void)Make("1.2.3.4.5", Hex("FF FF")); }), std::nullopt);
}

// Well-framed values with octets their structure does not take: an element
// no field takes, or octets after the last field. None of them may read as
// a value whose fields are absent (no constraint, no path length, no
// scope); each is a value that does not decode. So is a name-constraints
// value that constrains nothing (RFC 5280 4.2.1.10).
TEST(Extensions, ValuesReadExactly) {
  struct Case {
    const char* name;
    const char* oid;
    TBytes value;
    bool critical = false;
  };
  const TBytes dnsA = Tlv(0x82, Str("a"));
  const TBytes uri = Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://c/"))));
  auto policy = [](const char* qualifierId, const TBytes& qualifier) {
    return Tlv(0x30, Tlv(0x30, Cat({Oid("2.5.29.32.0"),
                                    Tlv(0x30, Tlv(0x30, Cat({Oid(qualifierId), qualifier})))})));
  };
  const Case cases[] = {
      {"name constraints holding an INTEGER", "2.5.29.30", Hex("30 03 02 01 05")},
      {"empty name constraints", "2.5.29.30", Hex("30 00")},
      {"name constraints with an empty permitted list", "2.5.29.30", Hex("30 02 A0 00")},
      {"name constraints followed by a NULL", "2.5.29.30",
       Cat({Tlv(0x30, Tlv(0xA0, Tlv(0x30, dnsA))), Hex("05 00")})},
      {"subtree minimum under an explicit tag", "2.5.29.30",
       Tlv(0x30, Tlv(0xA0, Tlv(0x30, Cat({dnsA, Tlv(0xA0, Hex("02 01 01"))}))))},
      {"subtree with an element after its maximum", "2.5.29.30",
       Tlv(0x30, Tlv(0xA0, Tlv(0x30, Cat({dnsA, Hex("81 01 02 05 00")}))))},
      {"basic constraints with an element before the path length", "2.5.29.19",
       Hex("30 08 01 01 FF 05 00 02 01 00")},
      {"basic constraints with an element after the path length", "2.5.29.19",
       Hex("30 08 01 01 FF 02 01 00 05 00")},
      {"basic constraints followed by one octet", "2.5.29.19", Hex("30 06 01 01 FF 02 01 00 00")},
      {"authority key identifier with a [3]", "2.5.29.35", Hex("30 06 80 01 0F 83 01 00")},
      {"authority key identifier with a NULL", "2.5.29.35", Hex("30 05 80 01 0F 05 00")},
      {"distribution point with a NULL", "2.5.29.31",
       Tlv(0x30, Tlv(0x30, Cat({uri, Hex("05 00")})))},
      {"distribution point with a [3]", "2.5.29.31",
       Tlv(0x30, Tlv(0x30, Cat({uri, Hex("83 00")})))},
      {"freshest CRL with a NULL", "2.5.29.46", Tlv(0x30, Tlv(0x30, Cat({uri, Hex("05 00")})))},
      {"issuing distribution point with a [6]", "2.5.29.28", Hex("30 03 86 01 FF")},
      {"issuing distribution point with a NULL after its flags", "2.5.29.28",
       Hex("30 05 84 01 FF 05 00")},
      {"CPS pointer followed by a NULL", "2.5.29.32",
       policy("1.3.6.1.5.5.7.2.1", Cat({Tlv(0x16, Str("http://x/")), Hex("05 00")}))},
      // The framing of a qualifier, critical or not; its body where the
      // extension is critical (see PolicyQualifierBodies).
      {"qualifier of another kind followed by a NULL", "2.5.29.32",
       policy("1.3.6.1.4.1.55555.2.1", Hex("02 01 07 05 00"))},
      {"qualifier without a body", "2.5.29.32", policy("1.3.6.1.5.5.7.2.1", {})},
      {"policy with a NULL after its qualifiers", "2.5.29.32",
       Tlv(0x30, Tlv(0x30, Cat({Oid("2.5.29.32.0"), Hex("30 00 05 00")})))},
      {"user notice holding an INTEGER", "2.5.29.32",
       policy("1.3.6.1.5.5.7.2.2", Hex("30 03 02 01 05")), true},
      {"subject alternative name followed by a NULL", "2.5.29.17",
       Cat({Tlv(0x30, dnsA), Hex("05 00")})},
      {"extended key usage followed by a NULL", "2.5.29.37",
       Cat({Tlv(0x30, Oid("1.3.6.1.5.5.7.3.1")), Hex("05 00")})},
      {"key usage followed by a NULL", "2.5.29.15", Hex("03 02 01 86 05 00")},
      {"access description with a NULL", "1.3.6.1.5.5.7.1.1",
       Tlv(0x30,
           Tlv(0x30, Cat({Oid("1.3.6.1.5.5.7.48.1"), Tlv(0x86, Str("http://o/")), Hex("05 00")})))},
      {"CRL number followed by a NULL", "2.5.29.20", Hex("02 01 05 05 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { (void)Make(c.oid, c.value, c.critical); }), E::seWrongExtensionData);
  }
  // In a certificate's list, each is an extension that cannot be read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScASN1Compiler compiler;
    ASSERT_TRUE(compiler.Decode(TScASN1Description::asn1_EXTENSIONS_DESC,
                                Tlv(0x30, Extension(c.oid, c.value, c.critical))));
    TScExtensions list;
    TScASNUtils::DecodeExtensions(list, compiler.GetFirstLexem());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.GetExtension(0)->Undecodable());
  }
  // The same values without what is too much decode.
  const auto constraints = Make("2.5.29.30", Tlv(0x30, Tlv(0xA0, Tlv(0x30, dnsA))));
  EXPECT_EQ(As<TScCertNameConstraintsExtension>(constraints).Permitted().size(), 1u);
  const auto excluded = Make("2.5.29.30", Tlv(0x30, Tlv(0xA1, Tlv(0x30, dnsA))));
  EXPECT_EQ(As<TScCertNameConstraintsExtension>(excluded).Excluded().size(), 1u);
  const auto bc = Make("2.5.29.19", Hex("30 06 01 01 FF 02 01 00"));
  EXPECT_TRUE(As<TScCertBasicConstraintsExtension>(bc).HasPathLenConstraint());
}

// A policy qualifier's body informs a reader and no check (RFC 5280
// 4.2.1.4). In a non-critical extension a body that is not one of its kind,
// or a qualifier of another kind, is kept by its identifier alone, and the
// policies around it are read as ever; in a critical one each makes the
// extension one that cannot be read.
TEST(Extensions, PolicyQualifierBodies) {
  struct Case {
    const char* name;
    const char* qualifierId;
    TBytes body;
    std::string text;  // what the odd qualifier shows
  };
  const std::string cps = "1.3.6.1.5.5.7.2.1";
  const std::string notice = "1.3.6.1.5.5.7.2.2";
  const Case cases[] = {
      {"user notice with an element it has no field for", notice.c_str(),
       Tlv(0x30, Cat({Tlv(0x0C, Str("Read me")), Hex("02 01 05")})),
       "Policy Qualifier Id=User Notice; Qualifier: Explicit Text="},
      {"explicit text in a PrintableString", notice.c_str(), Tlv(0x30, Tlv(0x13, Str("Read me"))),
       "Policy Qualifier Id=User Notice; Qualifier: Explicit Text="},
      {"user notice holding an INTEGER", notice.c_str(), Hex("30 03 02 01 05"),
       "Policy Qualifier Id=User Notice; Qualifier: Explicit Text="},
      {"CPS pointer in a UTF8String", cps.c_str(), Tlv(0x0C, Str("http://x/")),
       "Policy Qualifier Id=CPS; Qualifier: "},
      {"CPS pointer holding a user notice", cps.c_str(), Tlv(0x30, Tlv(0x0C, Str("text"))),
       "Policy Qualifier Id=CPS; Qualifier: "},
      {"qualifier of another kind", "1.3.6.1.4.1.55555.2.1", Hex("02 01 07"),
       "Policy Qualifier Id=1.3.6.1.4.1.55555.2.1; Qualifier: "},
  };
  const TBytes goodCps = Tlv(0x30, Cat({Oid(cps.c_str()), Tlv(0x16, Str("http://cps/"))}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes odd = Tlv(0x30, Cat({Oid(c.qualifierId), c.body}));
    const TBytes value =
        Tlv(0x30, Cat({Tlv(0x30, Cat({Oid("2.23.140.1.2.1"), Tlv(0x30, Cat({odd, goodCps}))})),
                       Tlv(0x30, Oid("1.2.3.4"))}));
    const auto e = Make("2.5.29.32", value);
    const TScPolicyList& policies = As<TScCertPoliciesExtension>(e).Policies();
    ASSERT_EQ(policies.Count(), 2);
    EXPECT_EQ(policies.Items(0)->Identifier, "2.23.140.1.2.1");
    EXPECT_EQ(policies.Items(1)->Identifier, "1.2.3.4");
    const std::vector<TScQualifier>& qualifiers = policies.Items(0)->Qualifiers;
    ASSERT_EQ(qualifiers.size(), 2u);
    EXPECT_EQ(qualifiers[0].QualifierId, c.qualifierId);
    EXPECT_EQ(qualifiers[0].CPSuri + qualifiers[0].Organization + qualifiers[0].ExplicitText, "");
    EXPECT_EQ(qualifiers[1].CPSuri, "http://cps/");
    EXPECT_NE(e->GetValueAsText().find(c.text + "; " + CRLF), std::string::npos)
        << e->GetValueAsText();

    EXPECT_EQ(ErrorOf([&] { (void)Make("2.5.29.32", value, true); }), E::seWrongExtensionData);
  }
}

// An x400Address and an ediPartyName are names no check reads: framed
// exactly as GeneralNames, their bodies are taken as they come, critical or
// not. An ediPartyName that reads as one shows its strings, any other body
// its octets.
TEST(Extensions, NamesNoCheckReads) {
  struct Case {
    const char* name;
    TBytes generalName;
    const char* type;
    std::string value;
  };
  const TBytes orAddress =
      Cat({Tlv(0x30, Tlv(0x61, Tlv(0x13, Str("DE")))),
           Tlv(0x30, Tlv(0x30, Cat({Tlv(0x13, Str("orvelle")), Tlv(0x13, Str("test"))})))});
  const TBytes party = Tlv(0xA1, Tlv(0x0C, Str("party")));
  const Case cases[] = {
      {"x400Address of two parts", Tlv(0xA3, orAddress), "X400Address",
       BytesToHexWithSeparator(orAddress, " ")},
      {"empty x400Address", Hex("A3 00"), "X400Address", ""},
      {"ediPartyName without a name assigner", Tlv(0xA5, party), "EdiPartyName", "=party"},
      {"ediPartyName with a name assigner", Tlv(0xA5, Cat({Tlv(0xA0, Tlv(0x13, Str("n"))), party})),
       "EdiPartyName", "n=party"},
      {"ediPartyName with an element it has no field for", Tlv(0xA5, Cat({party, Hex("02 01 05")})),
       "EdiPartyName", BytesToHexWithSeparator(Cat({party, Hex("02 01 05")}), " ")},
      {"ediPartyName of an untagged string", Tlv(0xA5, Tlv(0x0C, Str("party"))), "EdiPartyName",
       BytesToHexWithSeparator(Tlv(0x0C, Str("party")), " ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes value = Tlv(0x30, Cat({Tlv(0x82, Str("localhost")), c.generalName}));
    for (const bool critical : {false, true}) {
      const auto e = Make("2.5.29.17", value, critical);
      const TScGeneralNames& names = As<TScCertSubjectAlternativeNameExtension>(e).Names();
      ASSERT_EQ(names.Count(), 2);
      EXPECT_EQ(names.GetName(0)->Value(), "localhost");
      EXPECT_EQ(names.GetName(1)->NameType(), c.type);
      EXPECT_EQ(names.GetName(1)->Value(), c.value);
    }
  }
  // Their framing is read as exactly as any name's.
  const TBytes unframed[] = {
      Tlv(0x30, Cat({Tlv(0x82, Str("localhost")), Hex("83 01 00")})),  // a primitive [3]
      Tlv(0x30, Hex("A3 05 30 00")),                                   // running past its list
      Tlv(0x30, Cat({Tlv(0xA3, orAddress), Hex("05 00")})),
      Cat({Tlv(0x30, Tlv(0xA5, party)), Hex("05 00")}),
  };
  for (const TBytes& value : unframed) {
    SCOPED_TRACE(BytesToHex(value));
    EXPECT_EQ(ErrorOf([&] { (void)Make("2.5.29.17", value); }), E::seWrongExtensionData);
  }
}

// ---- signed certificate timestamps -----------------------------------------

TBytes Sct(uint8_t version, uint64_t ms, const TBytes& extensions, uint8_t hash, uint8_t sig,
           const TBytes& signature) {
  TBytes s{version};
  for (int i = 0; i < 32; ++i) s.push_back(static_cast<uint8_t>(i));
  for (int i = 7; i >= 0; --i) s.push_back(static_cast<uint8_t>(ms >> (8 * i)));
  s.push_back(static_cast<uint8_t>(extensions.size() >> 8));
  s.push_back(static_cast<uint8_t>(extensions.size()));
  s.insert(s.end(), extensions.begin(), extensions.end());
  s.push_back(hash);
  s.push_back(sig);
  s.push_back(static_cast<uint8_t>(signature.size() >> 8));
  s.push_back(static_cast<uint8_t>(signature.size()));
  s.insert(s.end(), signature.begin(), signature.end());
  return s;
}

TBytes U16(size_t n) {
  return TBytes{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

// An SCT list: the length of all entries, then each entry with its length.
TBytes SctList(std::initializer_list<TBytes> entries) {
  TBytes body;
  for (const auto& e : entries) body = Cat({body, U16(e.size()), e});
  return Tlv(0x04, Cat({U16(body.size()), body}));
}

TEST(Extensions, SignedCertificateTimestamps) {
  ScopedTimeZone utc("UTC");
  const TBytes one = Sct(0, 1700000000000, Hex("00 01 02"), 4, 3, Hex("30 06 02 01 01 02 01 02"));
  const TBytes two = Sct(0, 1700000000000, {}, 9, 9, Hex("AA"));
  auto e = Make("1.3.6.1.4.1.11129.2.4.2", SctList({one, two, Hex("01 FF")}));
  const auto& list = As<TScCertSignedCertificateTimestampListExtension>(e).Timestamps();
  ASSERT_EQ(list.Count(), 3);
  const TScSignedCertificateTimestamp& t = *list.Items(0);
  EXPECT_EQ(t.Version, 0);
  EXPECT_EQ(BytesToHex(t.LogId).substr(0, 8), "00010203");
  EXPECT_DOUBLE_EQ(t.Timestamp, EncodeDateTime(2023, 11, 14, 22, 13, 20));
  EXPECT_EQ(t.HashAlgorithm, TScHashAlgorithm::haSHA2_256);
  EXPECT_EQ(t.SignatureAlgorithm, TScAsymmetricAlgorithm::aaEC);
  EXPECT_EQ(BytesToHex(t.Signature), "3006020101020102");
  // Unknown codes read as no hash and RSA.
  EXPECT_EQ(list.Items(1)->HashAlgorithm, TScHashAlgorithm::haNone);
  EXPECT_EQ(list.Items(1)->SignatureAlgorithm, TScAsymmetricAlgorithm::aaRSA);
  // A later version is kept with its version only.
  EXPECT_EQ(list.Items(2)->Version, 1);
  EXPECT_TRUE(list.Items(2)->LogId.empty());

  const std::string logId = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  const std::string text = e->GetValueAsText();
  EXPECT_EQ(
      text.substr(0, text.find("\r\n\r\n") + 4),
      "v1\r\n" + logId + "\r\n2023-11-14 22:13:20\r\nSHA256\r\nEC\r\n3006020101020102\r\n\r\n");
}

TEST(Extensions, SignedCertificateTimestampLimits) {
  const TBytes good = Sct(0, 0, {}, 4, 3, Hex("01"));
  ASSERT_EQ(good.size(), TScSignedCertificateTimestamp::kMinLength + 1);
  const TBytes shortest(good.begin(), good.begin() + TScSignedCertificateTimestamp::kMinLength);
  struct Case {
    const char* name;
    TBytes value;
  };
  TBytes extensionsTooLong = good;
  extensionsTooLong[42] = 0x10;  // sixteen octets of extensions that are not there
  TBytes lyingLength = SctList({good});
  lyingLength[3] = static_cast<uint8_t>(lyingLength[3] + 1);  // states one octet more
  const Case cases[] = {
      {"stated length differs from the octets present", lyingLength},
      {"list of one octet", Tlv(0x04, Hex("00"))},
      {"stated length 1", Tlv(0x04, Hex("00 01 00"))},
      {"entry of length 0", SctList({TBytes()})},
      {"entry running past the end", Tlv(0x04, Cat({U16(4), U16(9), Hex("00 00")}))},
      {"a stray octet after the entries",
       Tlv(0x04, Cat({U16(good.size() + 3), U16(good.size()), good, Hex("00")}))},
      {"entry one octet shorter than a timestamp", SctList({TBytes(good.begin(), good.end() - 2)})},
      {"signature of length 0", SctList({shortest})},
      {"extensions past the end", SctList({extensionsTooLong})},
      {"timestamp beyond year 9999",
       SctList({Sct(0, TScSignedCertificateTimestamp::kMaxTimestampMs + 1, {}, 4, 3, Hex("01"))})},
      {"not an OCTET STRING", Tlv(0x03, Hex("00 00 00"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { (void)Make("1.3.6.1.4.1.11129.2.4.2", c.value); }),
              E::seWrongExtensionData);
  }
  // The latest timestamp there is still decodes.
  EXPECT_EQ(
      ErrorOf([&] {
        (void)Make(
            "1.3.6.1.4.1.11129.2.4.2",
            SctList({Sct(0, TScSignedCertificateTimestamp::kMaxTimestampMs, {}, 4, 3, Hex("01"))}));
      }),
      std::nullopt);
}

// ---- the list --------------------------------------------------------------

void DecodeList(const TBytes& der, TScExtensions& out) {
  TScASN1Compiler c;
  EXPECT_TRUE(c.Decode(TScASN1Description::asn1_EXTENSIONS_DESC, der));
  TScASNUtils::DecodeExtensions(out, c.GetFirstLexem());
}

TEST(Extensions, ListKeepsGoingPastABadExtension) {
  const TBytes badPolicy =
      Tlv(0x30, Tlv(0x30, Cat({Oid("1.2.3.4"),
                               Tlv(0x30, Tlv(0x30, Cat({Oid("1.2.3"), Tlv(0x16, Str("x"))})))})));
  const TBytes der = Tlv(
      0x30, Cat({Extension("2.5.29.19", Hex("30 03 01 01 FF"), true),
                 Extension("2.5.29.15", Hex("04 01 86")),  // not a BIT STRING
                 Extension("2.5.29.31",
                           Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://a/"))))))),
                 Extension("2.5.29.32", badPolicy, true),
                 Extension("2.5.29.46",
                           Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://b/"))))))),
                 Extension("2.5.29.17", Tlv(0x30, Tlv(0x82, Str("host.example"))))}));
  TScExtensions list;
  DecodeList(der, list);
  ASSERT_EQ(list.Count(), 6);
  const std::type_info* expected[] = {&typeid(TScCertBasicConstraintsExtension),
                                      &typeid(TScCertificateExtension),
                                      &typeid(TScCertCRLDistributionPointsExtension),
                                      &typeid(TScCertificateExtension),
                                      &typeid(TScCertFreshestCRLExtension),
                                      &typeid(TScCertSubjectAlternativeNameExtension)};
  for (int i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(typeid(*list.GetExtension(i)), *expected[i]);
  }
  // The undecodable ones keep identifier, criticality and value, marked as
  // such.
  EXPECT_EQ(list.GetExtension(3)->OId().Value(), "2.5.29.32");
  EXPECT_TRUE(list.GetExtension(3)->Critical());
  EXPECT_EQ(list.GetExtension(3)->Value(), badPolicy);
  EXPECT_FALSE(list.GetExtension(1)->Critical());
  for (int i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.GetExtension(i)->Undecodable(), i == 1 || i == 3);
  }
  EXPECT_TRUE(list.GetExtension(3)->Clone()->IsClassOrDescendantOf("TScCertificateExtension"));
  EXPECT_TRUE(dynamic_cast<TScCertificateExtension&>(*list.GetExtension(3)->Clone()).Undecodable());

  // Exact classes: the distribution points are found, not the freshest CRL
  // that derives from them; the bad key usage is not there at all.
  auto* cdp = list.FindExtensionByClass<TScCertCRLDistributionPointsExtension>();
  ASSERT_NE(cdp, nullptr);
  EXPECT_EQ(cdp->Points().Items(0)->DistributionPointName.GetName(0)->Value(), "http://a/");
  auto* freshest = list.FindExtensionByClass<TScCertFreshestCRLExtension>();
  ASSERT_NE(freshest, nullptr);
  EXPECT_EQ(freshest->Points().Items(0)->DistributionPointName.GetName(0)->Value(), "http://b/");
  EXPECT_EQ(list.FindExtensionByClass<TScCertKeyUsageExtension>(), nullptr);
  EXPECT_EQ(list.FindExtensionByClass<TScCertAlternativeNameExtension>(), nullptr);
  auto* san = list.FindExtensionByClass<TScCertSubjectAlternativeNameExtension>();
  ASSERT_NE(san, nullptr);
  EXPECT_EQ(san->Names().GetName(0)->Value(), "host.example");

  // Decoding again replaces the list; no element gives an empty one.
  TScASNUtils::DecodeExtensions(list, nullptr);
  EXPECT_EQ(list.Count(), 0);

  // Copies keep the classes.
  TScExtensions source;
  DecodeList(der, source);
  TScExtensions copy;
  copy.Assign(&source);
  EXPECT_EQ(typeid(*copy.GetExtension(4)), typeid(TScCertFreshestCRLExtension));
}

// Identifiers of any length are read; one that cannot be read (not DER, an
// arc beyond the limit) is named by its encoding and known to no check:
// never empty, never mistaken for one a check knows.
TEST(Extensions, IdentifiersThatCannotBeRead) {
  auto oidElement = [](const TBytes& content) { return Tlv(0x06, content); };
  auto extension = [](const TBytes& identifier, const TBytes& value, bool critical) {
    return Tlv(0x30, Cat({identifier, critical ? Hex("01 01 FF") : TBytes(), Tlv(0x04, value)}));
  };
  // 2.25.(2^1141 + 1): an arc of 1142 bits in 164 octets.
  TBytes longArcElement = Hex("06 81 A5 69");
  {
    TBytes arc(164, 0x80);
    arc[0] = 0x81;
    arc.back() = 0x01;
    longArcElement.insert(longArcElement.end(), arc.begin(), arc.end());
  }
  const TBytes der = Tlv(
      0x30, Cat({extension(Oid("2.25.329800735698586629295641978511506172918"), Hex("05 00"), true),
                 extension(oidElement(Hex("55 1D 80 13")), Hex("30 03 01 01 FF"), true),
                 extension(longArcElement, Hex("05 00"), false),
                 extension(longArcElement, Hex("05 00"), false)}));
  TScExtensions list;
  DecodeList(der, list);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetExtension(0)->OId().Value(), "2.25.329800735698586629295641978511506172918");
  // 2.5.29.19 with its last arc written with a leading 80 octet: not the
  // basic constraints, nor any identifier.
  EXPECT_EQ(list.GetExtension(1)->OId().Value(), "#0604551d8013");
  EXPECT_EQ(typeid(*list.GetExtension(1)), typeid(TScCertificateExtension));
  EXPECT_EQ(list.FindExtensionByClass<TScCertBasicConstraintsExtension>(), nullptr);
  EXPECT_TRUE(list.GetExtension(1)->Critical());
  EXPECT_FALSE(list.GetExtension(1)->Undecodable());
  EXPECT_EQ(list.GetExtension(2)->OId().Value(), "#" + BytesToHex(longArcElement));
  EXPECT_EQ(list.GetExtension(3)->OId().Value(), list.GetExtension(2)->OId().Value());
}

TEST(Extensions, AssignDecodesAgain) {
  auto a = Make("2.5.29.15", Hex("03 02 01 86"));
  auto b = Make("2.5.29.15", Hex("03 02 07 80"));
  b->Assign(a.get());
  EXPECT_EQ(As<TScCertKeyUsageExtension>(b).KeyUsage().bits(), 0x61);
  auto raw = std::make_unique<TScCertificateExtension>("1.2.3", Hex("01"), false);
  EXPECT_EQ(ErrorOf([&] { b->Assign(raw.get()); }), E::seWrongExtensionData);
  TScOId foreign("1.2.3");
  EXPECT_EQ(ErrorOf([&] { b->Assign(&foreign); }), E::seAssignError);
}

TEST(Extensions, ElementBudget) {
  // An alternative name costs seventeen elements: a list of as many empty DNS
  // names as the budget allows decodes, one more is refused.
  auto names = [](int n) {
    TBytes items;
    const TBytes empty = Tlv(0x82, {});
    for (int i = 0; i < n; ++i) items.insert(items.end(), empty.begin(), empty.end());
    return Tlv(0x30, items);
  };
  constexpr int kFits = static_cast<int>(kX509MaxElements / 17);
  EXPECT_EQ(ErrorOf([&] { (void)Make("2.5.29.17", names(kFits + 1)); }), E::seWrongExtensionData);
  auto san = Make("2.5.29.17", names(kFits));
  EXPECT_EQ(As<TScCertSubjectAlternativeNameExtension>(san).Names().Count(), kFits);
}

}  // namespace
}  // namespace orvelle
