// Every certificate of the system trust bundle: names and signature
// algorithms decode without raising, names re-encode to their own DER, and
// the names read as the openssl tool reads them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/asn_utils.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/support/openssl_names.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using x509_test::DecodedCertificate;

std::vector<TBytes> Bundle() {
  // The bundle is read and parsed once per process; each caller gets its own copy of the list.
  static const std::vector<TBytes> certs = asn1_test::LoadPemCertificates(x509_test::BundlePath());
  return certs;
}

TEST(X509Bundle, NamesAndSignatureAlgorithmsDecode) {
  const auto certs = Bundle();
  // A machine without a bundle skips the test, since an empty list would otherwise pass without
  // checking a thing.
  if (certs.empty()) GTEST_SKIP() << "no trust bundle at " << x509_test::BundlePath();
  for (size_t i = 0; i < certs.size(); ++i) {
    SCOPED_TRACE("certificate " + std::to_string(i));
    DecodedCertificate cert(certs[i]);
    ASSERT_TRUE(cert.Ok());
    for (const char* part : {"Subject", "Issuer"}) {
      // Each part gets a fresh name, so nothing from the Subject is left over when the Issuer is
      // decoded.
      TScDistinguishedName name;
      ASSERT_NO_THROW(TScASNUtils::DecodeDistinguishedName(name, cert.Element(part)));
      EXPECT_GT(name.GetCount(), 0);
      EXPECT_FALSE(name.GetText().empty());
      // Byte equality shows that the decoded name kept the string types and the order of its
      // attributes, which a comparison of texts could miss.
      EXPECT_EQ(name.Encode(), cert.Element(part)->GetEncodedData());
    }
    TScSignatureAlgorithmIdentifier inner;
    TScSignatureAlgorithmIdentifier outer;
    ASSERT_NO_THROW(TScASNUtils::DecodeAlgorithmIdentifier(inner, cert.Element("Signature")));
    ASSERT_NO_THROW(
        TScASNUtils::DecodeAlgorithmIdentifier(outer, cert.Element("SignatureAlgorithm")));
    // A certificate names its signature algorithm twice, inside the signed part and beside the
    // signature, and RFC 5280 requires the two to match.
    EXPECT_EQ(inner.Algorithm().Value(), outer.Algorithm().Value());
    EXPECT_NE(inner.HashAlgorithm(), TScHashAlgorithm::haNone);
    EXPECT_FALSE(inner.Algorithm().FriendlyName().empty()) << inner.Algorithm().Value();
  }
}

// Every extension with an identifier this program knows decodes into its
// class (none falls back to a plain extension), and every text reads.
TEST(X509Bundle, ExtensionsDecode) {
  const auto certs = Bundle();
  if (certs.empty()) GTEST_SKIP() << "no trust bundle";
  int decoded = 0;
  int withKeyUsage = 0;
  for (size_t i = 0; i < certs.size(); ++i) {
    SCOPED_TRACE("certificate " + std::to_string(i));
    DecodedCertificate cert(certs[i]);
    ASSERT_TRUE(cert.Ok());
    TScExtensions list;
    ASSERT_NO_THROW(TScASNUtils::DecodeExtensions(list, cert.Element("Extensions")));
    for (int e = 0; e < list.Count(); ++e) {
      const TScCertificateExtension* ext = list.GetExtension(e);
      SCOPED_TRACE(ext->OId().Value());
      // A known extension that did not decode would raise here.
      EXPECT_NO_THROW((void)TScASNUtils::CreateExtension(ext->OId().Value(), ext->Value(), false));
      // The exact dynamic type is compared, so only objects of a derived class count; a plain
      // extension doesn't.
      if (typeid(*ext) != typeid(TScCertificateExtension)) ++decoded;
      EXPECT_NO_THROW((void)ext->GetValueAsText());
    }
    // Key usage is optional here: a certificate without it isn't a failure, but it lowers the
    // count checked after the loop.
    if (auto* ku = list.FindExtensionByClass<TScCertKeyUsageExtension>()) {
      ++withKeyUsage;
      // Trust anchors sign certificates.
      EXPECT_TRUE(ku->KeyUsage().contains(TScKeyUsage::kuKeyCertSign));
    }
    if (auto* bc = list.FindExtensionByClass<TScCertBasicConstraintsExtension>()) {
      // A basic constraints extension, where present, has to mark the certificate as a CA.
      EXPECT_TRUE(bc->CA());
    }
  }
  // These totals guard against a decoder that quietly yields plain extensions or finds none. With
  // 141 certificates, at least 142 extensions must have decoded into their own class, and at least
  // 71 certificates must carry key usage, as 141 / 2 rounds down to 70.
  EXPECT_GT(decoded, static_cast<int>(certs.size()));
  EXPECT_GT(withKeyUsage, static_cast<int>(certs.size()) / 2);
}

// openssl prints every subject of the bundle in one run; each must have the
// same RDNs, attributes and values as ours.
TEST(X509Bundle, SubjectsAgreeWithOpenSsl) {
  const auto certs = Bundle();
  if (certs.empty()) GTEST_SKIP() << "no trust bundle";
  if (!x509_test::HaveOpenSsl()) GTEST_SKIP() << "no openssl tool";
  int status = 0;
  // The bundle is first wrapped into one PKCS #7 structure because openssl x509 would read only
  // the first certificate of the file. The status is that of the last command in the pipe.
  const std::string out =
      x509_test::RunCommand("openssl crl2pkcs7 -nocrl -certfile '" + x509_test::BundlePath() +
                                "' | openssl pkcs7 -print_certs -noout",
                            &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> subjects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Issuer lines and blank lines are passed over; 8 is the length of "subject=".
    if (line.rfind("subject=", 0) == 0) subjects.push_back(line.substr(8));
  }
  // Subjects and certificates are paired by index from here on, so a differing count has to stop
  // the test.
  ASSERT_EQ(subjects.size(), certs.size());
  for (size_t i = 0; i < certs.size(); ++i) {
    SCOPED_TRACE(subjects[i]);
    DecodedCertificate cert(certs[i]);
    TScDistinguishedName name;
    name.DecodeFromLexem(cert.Element("Subject"));
    const auto theirs = x509_test::ParseOpenSslOneLine(subjects[i]);
    // A line the parser rejects comes back with no RDNs and fails here, before the loop indexes
    // into it.
    ASSERT_EQ(static_cast<int>(theirs.size()), name.GetCount());
    // Both sides list RDNs and attributes in encoded order, so equal indexes match without the
    // reversal that the RFC 2253 form needs.
    for (int r = 0; r < name.GetCount(); ++r) {
      const TScRelativeDistinguishedName* rdn = name.RDNs().Items(r);
      ASSERT_EQ(static_cast<int>(theirs[static_cast<size_t>(r)].size()), rdn->GetCount());
      for (int a = 0; a < rdn->GetCount(); ++a) {
        const auto& their = theirs[static_cast<size_t>(r)][static_cast<size_t>(a)];
        const TScASN1Attribute* attr = rdn->GetValue(a);
        EXPECT_EQ(attr->GetValueText(), their.Value);
        const std::string sn = x509_test::OpenSslShortName(attr->Type().Value());
        // Types outside the short-name table are compared by value only, as there is no name to
        // hold against openssl's.
        if (!sn.empty()) {
          EXPECT_EQ(sn, their.ShortName);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvelle
