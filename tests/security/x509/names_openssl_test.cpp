// Names and signature algorithms of certificates made by the openssl tool at
// test time, compared with what the tool itself reads from them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "security/runtime/exceptions.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/asn_utils.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/support/openssl_names.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using asn1_test::LoadPemCertificates;
using x509_test::DecodedCertificate;
using x509_test::RunCommand;
using x509_test::TempDir;

// Makes certificates with the openssl tool and reads each one twice. MakeCertificate returns a
// path; Load decodes that file with our parser, while OpenSslSubject asks the tool about the same
// file. The folder, the two configs and the EC key are made once and shared by the tests.
class OpenSslNames : public ::testing::Test {
 protected:
  // Runs once before the first test. Without openssl it returns early and dir_ stays null, which
  // is harmless only because SetUp then skips each test before a helper can use it.
  static void SetUpTestSuite() {
    if (!x509_test::HaveOpenSsl()) return;
    dir_ = std::make_unique<TempDir>();
    // The [dn] section can stay empty because the subject comes from -subj. The two configs differ
    // in string_mask: utf8only writes UTF8String even for plain ASCII, while default picks
    // PrintableString when the text fits.
    x509_test::WriteFileText(dir_->File("utf8.cnf"),
                             "[req]\ndistinguished_name=dn\nstring_mask=utf8only\n[dn]\n");
    x509_test::WriteFileText(dir_->File("default.cnf"),
                             "[req]\ndistinguished_name=dn\nstring_mask=default\n[dn]\n");
    RunCommand("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" +
               dir_->File("ec.pem") + "' 2>/dev/null");
  }
  // Lets go of the folder at the end of the suite instead of at program exit. Resetting a null
  // pointer does nothing, so this also holds after an early return.
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    // A skip in SetUp keeps the test body from running.
    if (!x509_test::HaveOpenSsl()) GTEST_SKIP() << "no openssl tool";
  }

  // A self-signed certificate with that subject; `options` go to `openssl req`.
  static std::string MakeCertificate(const std::string& file, const std::string& subject,
                                     const std::string& options,
                                     const std::string& config = "utf8.cnf",
                                     const std::string& key = "ec.pem") {
    const std::string path = dir_->File(file);
    int status = 0;
    // The -utf8 option makes openssl read the subject as UTF-8 and not Latin-1. The subject stands
    // in single quotes, so backslashes reach openssl untouched, but it must not contain a single
    // quote itself.
    RunCommand("openssl req -new -x509 -days 2 -utf8 -key '" + dir_->File(key) + "' -config '" +
                   dir_->File(config) + "' " + options + " -subj '" + subject + "' -out '" + path +
                   "' 2>&1",
               &status);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(status, 0) << "openssl req for " << subject;
    return path;
  }

  static std::unique_ptr<DecodedCertificate> Load(const std::string& path) {
    auto certs = LoadPemCertificates(path);
    EXPECT_EQ(certs.size(), 1u);
    // With no certificate in the file, empty bytes are decoded instead of indexing an empty
    // vector, so the test reports failures and does not read out of bounds.
    auto cert = std::make_unique<DecodedCertificate>(certs.empty() ? TBytes() : certs[0]);
    EXPECT_TRUE(cert->Ok());
    return cert;
  }

  // The RFC2253 option prints the last RDN first, so /O=Org/CN=host comes out as CN=host,O=Org.
  // The prefix of 8 characters and the line end are cut off to leave the bare name.
  static std::string OpenSslSubject(const std::string& path) {
    std::string out =
        RunCommand("openssl x509 -noout -subject -nameopt RFC2253 -in '" + path + "'");
    if (out.rfind("subject=", 0) == 0) out.erase(0, 8);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> OpenSslNames::dir_;

TEST_F(OpenSslNames, SubjectsAgreeWithOpenSsl) {
  struct Case {
    const char* name;
    const char* subject;
    const char* options;
    const char* text;  // our display text
  };
  // The display text keeps the encoded order, with "; " between RDNs and ", " inside one, and does
  // not escape: the backslash in Smith\, Jones is consumed by openssl and never becomes part of
  // the value. The non-ASCII literals are split because a hex escape takes in every hex digit
  // after it, so \x9F followed directly by e would be read as one number.
  const Case cases[] = {
      {"plain", "/C=DE/O=Org/CN=host.example", "", "C=DE; O=Org; CN=host.example"},
      {"multi-valued RDN", "/C=DE/CN=a+O=b/OU=u", "-multivalue-rdn", "C=DE; CN=a, O=b; OU=u"},
      {"no CN", "/O=Org/OU=Unit", "", "O=Org; OU=Unit"},
      {"non-ASCII",
       "/CN=Gr\xC3\xBC\xC3\x9F"
       "e/O=\xC3\x9Cn\xC3\xAF"
       "code",
       "",
       "CN=Gr\xC3\xBC\xC3\x9F"
       "e; O=\xC3\x9Cn\xC3\xAF"
       "code"},
      {"characters that need escapes", "/O=Smith\\, Jones/CN=a;b <c>/emailAddress=x@y.example", "",
       "O=Smith, Jones; CN=a;b <c>; E=x@y.example"},
      {"domain components", "/DC=org/DC=example/CN=leaf", "", "DC=org; DC=example; CN=leaf"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        MakeCertificate("subject" + std::to_string(n++) + ".pem", c.subject, c.options);
    auto cert = Load(path);
    TScDistinguishedName subject;
    TScASNUtils::DecodeDistinguishedName(subject, cert->Element("Subject"));
    EXPECT_EQ(x509_test::ToOpenSslRfc2253(subject), OpenSslSubject(path));
    EXPECT_EQ(subject.GetText(), c.text);
    // Encoding the decoded name again must give the same bytes, which also covers the string types
    // that the text comparisons cannot see.
    EXPECT_EQ(subject.Encode(), cert->Element("Subject")->GetEncodedData());
  }
}

TEST_F(OpenSslNames, CommonNameLookup) {
  auto withCn = Load(MakeCertificate("cn.pem", "/O=Org/CN=Host.Example", ""));
  TScDistinguishedName name;
  name.DecodeFromLexem(withCn->Element("Subject"));
  EXPECT_EQ(name.GetValueByOId("2.5.4.3"), "Host.Example");
  EXPECT_EQ(name.GetValueByOId("cn"), "Host.Example");

  auto withoutCn = Load(MakeCertificate("nocn.pem", "/O=Org/OU=Unit", ""));
  // Decodes into the same object on purpose. Had the first name's CN survived, the lookups below
  // would find Host.Example and not throw.
  name.DecodeFromLexem(withoutCn->Element("Subject"));
  for (const char* type : {"2.5.4.3", "cn"}) {
    try {
      (void)name.GetValueByOId(type);
      // Reached only if the lookup returns. ADD_FAILURE records the failure without throwing, so
      // the other spelling is still tried.
      ADD_FAILURE() << "no exception for " << type;
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), TScErrorCode::seDistinguishedNameNotFound);
      // The message repeats the type as the caller wrote it: "cn" is not turned into its OID.
      EXPECT_EQ(e.Message(), std::string("Distinguished name ") + type + " not found");
    }
  }
}

TEST_F(OpenSslNames, PrintableAgainstUtf8String) {
  // The same subject once as PrintableString, once as UTF8String: the same
  // text, but not the same name.
  auto printable = Load(MakeCertificate("printable.pem", "/O=Org/CN=host", "", "default.cnf"));
  auto utf8 = Load(MakeCertificate("utf8.pem", "/O=Org/CN=host", "", "utf8.cnf"));
  TScDistinguishedName a;
  TScDistinguishedName b;
  a.DecodeFromLexem(printable->Element("Subject"));
  b.DecodeFromLexem(utf8->Element("Subject"));
  // RDNs count from 0 in encoded order, so Items(1) is the CN and Items(0) the O.
  EXPECT_EQ(a.RDNs().Items(1)->GetValue(0)->DataType(), TScASN1DataType::dtPrintableString);
  EXPECT_EQ(b.RDNs().Items(1)->GetValue(0)->DataType(), TScASN1DataType::dtUTF8String);
  EXPECT_EQ(a.GetText(), b.GetText());
  EXPECT_FALSE(a.IsEqual(&b));
  // Shows that IsEqual can succeed on this name, so the refusal above comes from the string types.
  EXPECT_TRUE(a.IsEqual(&a));
}

TEST_F(OpenSslNames, PssSignatureParameters) {
  // Only this test needs an RSA key, as PSS is an RSA padding and the shared EC key cannot be used
  // with it.
  RunCommand("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" +
             dir_->File("rsa.pem") + "' 2>/dev/null");
  auto cert = Load(MakeCertificate(
      "pss.pem", "/CN=pss", "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32",
      "utf8.cnf", "rsa.pem"));
  // A certificate states its signature algorithm twice, once inside the signed part and once
  // beside the signature. Both must decode alike.
  for (const char* element : {"Signature", "SignatureAlgorithm"}) {
    SCOPED_TRACE(element);
    TScSignatureAlgorithmIdentifier id;
    TScASNUtils::DecodeAlgorithmIdentifier(id, cert->Element(element));
    EXPECT_EQ(id.Algorithm().Value(), "1.2.840.113549.1.1.10");
    EXPECT_EQ(id.PaddingMode(), TScPaddingMode::pmPSS);
    // The PSS identifier names no digest of its own, so HashAlgorithm() does not reflect the
    // -sha256 option. The digest actually used is found in PSSParams.
    EXPECT_EQ(id.HashAlgorithm(), TScHashAlgorithm::haSHA1);  // the parameters decide
    EXPECT_EQ(id.PSSParams().HashAlgorithm, TScHashAlgorithm::haSHA2_256);
    // The command sets no MGF1 digest, so openssl takes the signature digest and writes SHA-256
    // here too.
    EXPECT_EQ(id.PSSParams().MaskGenHashAlgorithm, TScHashAlgorithm::haSHA2_256);
    EXPECT_EQ(id.PSSParams().SaltLength, 32);
  }
}

}  // namespace
}  // namespace orvelle
