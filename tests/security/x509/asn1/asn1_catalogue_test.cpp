// The schema catalogue: every description either compiles or, for the
// structures this program never reads, raises; the texts use the element
// names the parsers look for.

#include <gtest/gtest.h>

#include <string>

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "support/asn1_test_support.h"

namespace orvelle {
namespace {

using D = TScASN1Description;

// The structures of CMS and S/MIME (and OAEP parameters): nothing
// in the program loads them.
const D kUnused[] = {
    D::asn1_RSAES_OAEP_PARAMS_DESC,
    D::asn1_ATTRIBUTE_DESC,
    D::asn1_ISSUER_AND_SERIAL_NUMBER_DESC,
    D::asn1_SUBJECT_KEY_IDENTIFIER_DESC,
    D::asn1_RECIPIENT_KEY_IDENTIFIER_DESC,
    D::asn1_PUBLIC_KEY_DESC,
    D::asn1_SMIME_ATTRIBUTE_DESC,
    D::asn1_SIGNER_INFO_DESC,
    D::asn1_SIGNED_DATA_DESC,
    D::asn1_KEY_TRANS_RECIPIENT_INFO_DESC,
    D::asn1_KEY_AGREE_RECIPIENT_INFO_DESC,
    D::asn1_KEK_RECIPIENT_INFO_DESC,
    D::asn1_PASSWORD_RECIPIENT_INFO_DESC,
    D::asn1_ENVELOPED_DATA_DESC,
    D::asn1_ATTRIBUTES_DESC,
    D::asn1_SIGNED_ATTRS_DESC,
    D::asn1_UNSIGNED_ATTRS_DESC,
};

// Decides which of two opposite outcomes the catalogue test demands: a listed description must
// raise, an unlisted one must compile.
bool IsUnused(D d) {
  for (D u : kUnused) {
    if (u == d) return true;
  }
  return false;
}

// Walks the enumeration by number, so a new description is tested without being named here. The
// two fixed counts must then be kept in step: 17 that raise and 68 that compile make 85 in all.
TEST(Asn1Catalogue, EveryDescriptionCompilesOrRaises) {
  ASSERT_EQ(std::size(kUnused), 17u);
  int compiled = 0;
  for (size_t i = 0; i < kASN1DescriptionCount; ++i) {
    const D d = static_cast<D>(i);
    SCOPED_TRACE("description " + std::to_string(i));
    // A new compiler for each description, so that no structure left from the previous one can
    // satisfy the checks.
    TScASN1Compiler c;
    if (IsUnused(d)) {
      try {
        c.InitStructure(d);
        // ADD_FAILURE records the failure without leaving the test, so the remaining descriptions
        // are still tried.
        ADD_FAILURE() << "loaded";
      } catch (const EScError& e) {
        EXPECT_EQ(e.ErrorCode(), TScErrorCode::seWrongDataFormat);
      }
      continue;
    }
    EXPECT_TRUE(c.InitStructure(d));
    ASSERT_NE(c.GetFirstLexem(), nullptr);
    ++compiled;
  }
  EXPECT_EQ(compiled, 68);
}

TEST(Asn1Catalogue, CertificateTextExpandsExactly) {
  // Shared structures appear written out at each place of use: the algorithm sequence three times,
  // the attribute list under both Issuer and Subject. The comparison is exact, so even the uneven
  // spacing after commas counts.
  const std::string expected =
      R"(SEQ {"TBSCertificate" SEQ {"Version" OPTIONAL [0] INT,"SerialNumber" INT,"Signature" SEQ {"Algorithm" OID, "Parameters" OPTIONAL ANY},"Issuer" SEQ[] {"Attrs" SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}}},"Validity" SEQ {"NotBefore" CHOICE {UTCTIME, GENTIME}, "NotAfter" CHOICE {UTCTIME, GENTIME}},"Subject" SEQ[] {"Attrs" SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}}},"SubjectPublicKeyInfo" SEQ {"Algorithm" SEQ {"Algorithm" OID, "Parameters" OPTIONAL ANY}, "SubjectPublicKey" BIT},"IssuerUniqueID" OPTIONAL [1] IMPLICIT BIT,"SubjectUniqueID" OPTIONAL [2] IMPLICIT BIT,"Extensions" OPTIONAL [3] SEQ[] {SEQ {"ExtnID" OID, "Critical" OPTIONAL BOOL, "ExtnValue" OCTSTR}}},"SignatureAlgorithm" SEQ {"Algorithm" OID, "Parameters" OPTIONAL ANY},"SignatureValue" BIT})";
  // Checks the literal above, not the catalogue, so an accidental edit of the expected text shows
  // up as such.
  EXPECT_EQ(expected.size(), 776u);
  EXPECT_EQ(GetASN1DescriptionText(D::asn1_CERTIFICATE_DESC), expected);
}

TEST(Asn1Catalogue, CertificateNames) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(D::asn1_CERTIFICATE_DESC, asn1_test::SampleCertificate()));
  for (const char* name : {"TBSCertificate",
                           "Version",
                           "SerialNumber",
                           "Signature",
                           "Issuer",
                           "Validity",
                           "NotBefore",
                           "NotAfter",
                           "Subject",
                           "SubjectPublicKeyInfo",
                           "Algorithm",
                           "Parameters",
                           "SubjectPublicKey",
                           "IssuerUniqueID",
                           "SubjectUniqueID",
                           "Extensions",
                           "ExtnID",
                           "Critical",
                           "ExtnValue",
                           "SignatureAlgorithm",
                           "SignatureValue",
                           "Attrs",
                           "Attr",
                           "AttrType",
                           "AttrValue"}) {
    SCOPED_TRACE(name);
    // Optional elements such as IssuerUniqueID must be found by name too. Algorithm and Parameters
    // occur at several places in the schema, so for them this shows only that some element answers
    // to the name.
    EXPECT_NE(c.GetLexem(name), nullptr);
  }
}

TEST(Asn1Catalogue, UnnamedTopElements) {
  for (D d : {D::asn1_EC_POINT_DESC, D::asn1_SIGNED_CERTIFICATE_TIMESTAMP_LIST_DESC}) {
    TScASN1Compiler c;
    // The input is an octet string: tag 04, length 03, then the three content bytes that the last
    // check expects back.
    ASSERT_TRUE(c.Decode(d, asn1_test::Hex("04 03 01 02 03")));
    // Root is a container above the schema's own elements, so a description with a single top
    // element gives it one child.
    ASSERT_EQ(c.Root()->Children.size(), 1u);
    // The element has an empty name, so it is fetched by position instead of through GetLexem.
    TScLexemInfo* top = c.GetFirstLexem();
    EXPECT_EQ(top->Name, "");
    EXPECT_EQ(top->GetDataType(), TScASN1DataType::dtOctetString);
    EXPECT_EQ(asn1_test::ToHex(top->GetAsBytes()), "01 02 03");
  }
  TScASN1Compiler attr;
  ASSERT_TRUE(attr.InitStructure(D::asn1_ATTR_AND_VALUE_DESC));
  // This description has two elements side by side with no sequence around them, so both hang
  // directly under Root. InitStructure alone builds them, without any data.
  EXPECT_EQ(attr.Root()->Children.size(), 2u);
}

// An extra comma must neither disturb the element read before it nor add an empty one after it,
// which is why both Seed and the number of alternatives are checked.
TEST(Asn1Catalogue, CommaBeforeClosingBrace) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(D::asn1_EC_DOMAIN_PARAMS_DESC));
  TScLexemInfo* seed = c.GetLexem("Seed");
  EXPECT_EQ(seed->GetDataType(), TScASN1DataType::dtBit);
  // Being optional is kept as a flag beside the data type, so the type check above still sees a
  // plain bit string.
  EXPECT_TRUE(seed->Flags.contains(TScLexemFlag::lfOptional));
  // The three alternatives of the domain parameters.
  EXPECT_EQ(c.GetFirstLexem()->AsComplex()->Children.size(), 3u);
}

}  // namespace
}  // namespace orvelle
