// The certificate class: decoding, the fields the checker reads (compared
// with what `openssl x509` prints for the same files), display texts of
// names, policies and bad input.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/certificate_utils.h"
#include "security/x509/key.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using asn1_test::Cat;
using asn1_test::ErrorOf;
using asn1_test::Hex;
using asn1_test::Tlv;
using x509_test::Atv;
using x509_test::Chains;
using x509_test::Name;
using x509_test::Rdn;
using x509_test::RunCommand;
using E = TScErrorCode;

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself; in a
// helper it would leave only the helper and the test would go on.
#define REQUIRE_CHAINS() \
  if (!Chains::Available()) GTEST_SKIP() << "openssl cannot make the test chains"

// Gives a new object on each call, so a test may change it, and parts built on first use start out
// unbuilt.
std::unique_ptr<TScCertificate> Load(std::string_view name) {
  auto cert = std::make_unique<TScCertificate>();
  cert->SetRawData(Chains::Der(name));
  return cert;
}

// Octets put after the last field of parts of a handmade certificate.
struct TAfterFields {
  // All parts are empty by default and then add nothing, so Handmade without them gives a
  // well-formed certificate, and a test sets just the part it wants to spoil.
  TBytes Tbs;        // the TBSCertificate
  TBytes Algorithm;  // each signature algorithm
  TBytes Validity;
  TBytes KeyInfo;  // the subjectPublicKeyInfo
  TBytes Whole;    // the certificate
};

// A certificate around the given serial content and subject, with an
// unverifiable signature: enough for the decoding paths.
TBytes Handmade(const TBytes& serialContent, const TBytes& subject,
                const TAfterFields& after = {}) {
  // Used twice below, inside the signed part and beside the signature, so that the two algorithm
  // fields agree. Octets in after.Algorithm therefore reach both.
  const TBytes sha256Rsa =
      Tlv(0x30, Cat({x509_test::Oid("1.2.840.113549.1.1.11"), Hex("0500"), after.Algorithm}));
  // Tag 0x17 is UTCTime with a two-digit year, where values below 50 mean 20xx: valid from
  // 2020-01-01 to 2030-01-01.
  const TBytes validity =
      Tlv(0x30, Cat({Tlv(0x17, x509_test::Str("200101000000Z")),
                     Tlv(0x17, x509_test::Str("300101000000Z")), after.Validity}));
  // An RSA key in form only: modulus 00C3, whose leading 00 keeps the number positive, and
  // exponent 010001, which is 65537. The 00 that starts the BIT STRING is its count of unused
  // bits.
  const TBytes key =
      Tlv(0x30,
          Cat({Tlv(0x30, Cat({x509_test::Oid("1.2.840.113549.1.1.1"), Hex("0500")})),
               Tlv(0x03, Cat({Hex("00"),
                              Tlv(0x30, Cat({Tlv(0x02, Hex("00C3")), Tlv(0x02, Hex("010001"))}))})),
               after.KeyInfo}));
  const TBytes issuer = Name({Rdn({Atv("2.5.4.3", 0x0C, "Issuer")})});
  // The order is fixed by the standard: version, serial, algorithm, issuer, validity, subject,
  // key. The [0] element holds 2, which means version 3 and so allows extensions, which a test can
  // pass in after.Tbs.
  const TBytes tbs = Tlv(0x30, Cat({Tlv(0xA0, Tlv(0x02, Hex("02"))), Tlv(0x02, serialContent),
                                    sha256Rsa, issuer, validity, subject, key, after.Tbs}));
  // after.Whole is put behind the outer SEQUENCE and is not counted in its length, while the other
  // parts lie inside elements whose lengths include them.
  return Cat({Tlv(0x30, Cat({tbs, sha256Rsa, Tlv(0x03, Hex("0001020304"))})), after.Whole});
}

// "notBefore=May  5 09:37:37 2011 GMT" and friends, by key.
std::map<std::string, std::string> OpenSslFields(const std::string& pemPath) {
  // Keys are openssl's own labels, such as "notBefore" and "sha256 Fingerprint". When openssl
  // prints nothing the map stays empty, which the caller checks before comparing.
  std::map<std::string, std::string> fields;
  std::istringstream in(
      RunCommand("openssl x509 -noout -serial -startdate -enddate "
                 "-fingerprint -sha256 -in '" +
                 pemPath + "'"));
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// Expects UTC, since the text always ends in GMT; a local time would be off by the zone's offset.
// The day is padded with a blank, as openssl does.
std::string OpenSslDate(TDateTime utc) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateTimeParts p = DecodeDateTime(utc);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d:%02d %d GMT", kMonths[p.Month - 1], p.Day,
                p.Hour, p.Minute, p.Second, p.Year);
  return buf;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, so each char goes through unsigned
  // char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Certificate, FieldsAgreeWithOpenSsl) {
  REQUIRE_CHAINS();
  // The list includes an Ed448 root, whose signature algorithm and key the class does not support:
  // serial, fingerprint and dates must be readable without either.
  for (const char* name : {"root", "inter", "leaf", "leaf_pss", "root_p256", "root_p384",
                           "root_ed25519", "root_dsa", "root_ed448", "name_c_o_ou", "name_c"}) {
    SCOPED_TRACE(name);
    auto cert = Load(name);
    auto theirs = OpenSslFields(Chains::PemPath(name));
    ASSERT_FALSE(theirs.empty());
    // openssl drops the sign octet that the serial text keeps.
    std::string serial = cert->GetSerialNumber();
    // "00A3" becomes "A3". The size check keeps a serial that is just "00" from turning into an
    // empty text.
    if (serial.size() > 2 && serial.compare(0, 2, "00") == 0) serial.erase(0, 2);
    EXPECT_EQ(serial, theirs["serial"]);
    EXPECT_EQ(Upper(cert->GetFingerprint(TScHashAlgorithm::haSHA2_256)),
              theirs["sha256 Fingerprint"]);
    EXPECT_EQ(OpenSslDate(cert->GetNotBeforeUtc()), theirs["notBefore"]);
    EXPECT_EQ(OpenSslDate(cert->GetNotAfterUtc()), theirs["notAfter"]);
  }
}

TEST(Certificate, SerialFingerprintAndValidity) {
  REQUIRE_CHAINS();
  // A3 has its top bit set, so DER needs a 00 before it to keep the INTEGER positive, and the
  // serial text shows that octet. 01 needs none.
  EXPECT_EQ(Load("name_c_o_ou")->GetSerialNumber(), "00A3");
  EXPECT_EQ(Load("name_c")->GetSerialNumber(), "01");

  auto leaf = Load("leaf");
  const std::string fp = leaf->GetFingerprint(TScHashAlgorithm::haSHA2_256);
  // 32 octets of two digits each and 31 colons between them: 64 + 31 = 95.
  ASSERT_EQ(fp.size(), 95u);
  for (size_t i = 0; i < fp.size(); ++i) {
    // Each octet takes three places, two digits and a colon, so the colons stand at 2, 5, 8 and so
    // on.
    if (i % 3 == 2) {
      EXPECT_EQ(fp[i], ':');
    } else {
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(fp[i])) && !std::isupper(fp[i]));
    }
  }
  EXPECT_EQ(leaf->GetCertHash(TScHashAlgorithm::haSHA1).size(), 20u);

  // The getters convert to local time; the UTC ones do not.
  ScopedTimeZone zone("Asia/Kolkata");
  // India is 5 hours 30 minutes ahead of UTC all year, and TDateTime counts in days, hence 5.5 /
  // 24. The tolerance of 1e-9 days is under a tenth of a millisecond.
  EXPECT_NEAR(leaf->GetNotAfter() - leaf->GetNotAfterUtc(), 5.5 / 24, 1e-9);
  EXPECT_NEAR(leaf->GetNotBefore(), UtcToLocal(leaf->GetNotBeforeUtc()), 1e-9);
}

// The version, 1 without its [0] element; a value that is none of the three
// versions is 0.
TEST(Certificate, Version) {
  TScCertificate certificate;
  certificate.SetRawData(asn1_test::SampleCertificate(false));
  EXPECT_EQ(certificate.GetVersion(), 1);
  const TBytes v3 = Handmade(Hex("01"), Name({Rdn({Atv("2.5.4.3", 0x0C, "Subject")})}));
  // The whole [0] element: tag and length, then the INTEGER's tag, length and value. Its last
  // octet, at offset 4, is the version number.
  const TBytes head = Hex("A0 03 02 01 02");
  const auto at = std::search(v3.begin(), v3.end(), head.begin(), head.end()) - v3.begin();
  // search gives the end when nothing matches, and writing at that offset would leave the buffer.
  ASSERT_LT(static_cast<size_t>(at), v3.size());
  // The encoded number is one less than the version, so 2 means version 3. 3 and 0xFF, which is -1
  // as an INTEGER, still load but report 0.
  for (const auto& [value, version] : {std::pair{2, 3}, {1, 2}, {0, 1}, {3, 0}, {0xFF, 0}}) {
    SCOPED_TRACE(value);
    TBytes der = v3;
    // Overwrites one octet in place, so the lengths around it stay right and only the version
    // differs.
    der[static_cast<size_t>(at) + 4] = static_cast<uint8_t>(value);
    certificate.SetRawData(der);
    EXPECT_EQ(certificate.GetVersion(), version);
  }
}

TEST(Certificate, NameDisplayTexts) {
  REQUIRE_CHAINS();
  struct Case {
    const char* file;
    const char* subject;
  };
  const Case kCases[] = {
      {"name_c_o_ou", "Unit Only"},            // no CN: OU before O
      {"name_c", "DE"},                        // nothing known: the first attribute
      {"name_email_c", "admin@example.test"},  // e-mail address before the first
      {"name_cn_last", "Common Last"},         // CN wherever it stands
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    auto cert = Load(c.file);  // self-signed: issuer and subject alike
    EXPECT_EQ(cert->GetSubject(), c.subject);
    EXPECT_EQ(cert->GetIssuer(), c.subject);
  }
  auto leaf = Load("leaf");
  EXPECT_EQ(leaf->GetSubject(), "leaf.test");
  EXPECT_EQ(leaf->GetIssuer(), "Orvelle Test Inter");
  // GetText lists the attributes with their short names, joined by "; ", whereas GetSubject picks
  // a single value for display.
  EXPECT_EQ(leaf->GetSubjectName()->GetText(), "C=DE; O=Orvelle Test; CN=leaf.test");
}

TEST(Certificate, NameWithoutAttributesHasEmptyText) {
  // A SET OF with no member is valid DER for an RDN.
  TScCertificate cert;
  cert.SetRawData(Handmade(Hex("01"), Name({Rdn({})})));
  EXPECT_EQ(cert.GetSubject(), "");
  EXPECT_EQ(cert.GetIssuer(), "Issuer");
  // Here the name has no RDN at all, while the one above has an RDN without attributes. Both must
  // give an empty text and not an error.
  cert.SetRawData(Handmade(Hex("01"), Name({})));
  EXPECT_EQ(cert.GetSubject(), "");
}

TEST(Certificate, SignatureAlgorithmAndExtensions) {
  REQUIRE_CHAINS();
  struct Case {
    const char* file;
    TScHashAlgorithm hash;
    TScPaddingMode padding;
  };
  using H = TScHashAlgorithm;
  using P = TScPaddingMode;
  // Padding is an RSA matter, so the EC, Ed25519 and DSA rows expect pmNone. Ed25519 also has
  // haNone, because the scheme does its own hashing and names no separate digest.
  const Case kCases[] = {
      {"leaf", H::haSHA2_256, P::pmPKCS1Signature}, {"leaf_sha1", H::haSHA1, P::pmPKCS1Signature},
      {"leaf_md5", H::haMD5, P::pmPKCS1Signature},  {"leaf_pss", H::haSHA2_256, P::pmPSS},
      {"root_p384", H::haSHA2_384, P::pmNone},      {"root_ed25519", H::haNone, P::pmNone},
      {"root_dsa", H::haSHA2_256, P::pmNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    auto cert = Load(c.file);
    // Left unset on purpose of the call below: GetSignatureParams has to fill in both, also where
    // the answer is haNone or pmNone.
    H hash;
    P padding;
    TScCertificate::GetSignatureParams(*cert->GetSignatureAlgorithm(), hash, padding);
    EXPECT_EQ(hash, c.hash);
    EXPECT_EQ(padding, c.padding);
  }
  // An algorithm outside the table raises to every caller, not only the
  // first.
  auto ed448 = Load("root_ed448");
  EXPECT_EQ(ErrorOf([&] { ed448->GetSignatureAlgorithm(); }), E::seUnknownHashAlgorithm);
  EXPECT_EQ(ErrorOf([&] { ed448->GetSignatureAlgorithm(); }), E::seUnknownHashAlgorithm);
  // The key's OID can still be read although neither the signature algorithm nor the key is
  // supported.
  EXPECT_EQ(ed448->GetPublicKeyAlgorithmOId(), "1.3.101.113");

  auto leaf = Load("leaf");
  // The list belongs to the certificate and is the same object on each call, so the pointer must
  // not be used after leaf is gone.
  TScExtensions* ext = leaf->GetExtensions();
  EXPECT_EQ(ext, leaf->GetExtensions());
  ASSERT_NE(ext->FindExtensionByClass<TScCertSubjectAlternativeNameExtension>(), nullptr);
  EXPECT_EQ(ext->FindExtensionByClass<TScCertSubjectAlternativeNameExtension>()->Names().Count(),
            2);
  EXPECT_TRUE(ext->FindExtensionByClass<TScCertKeyUsageExtension>()->Critical());
  // A certificate without extensions gives an empty list and not null, so callers can search it
  // without a check.
  EXPECT_EQ(Load("name_c")->GetExtensions()->Count(), 0);
  EXPECT_EQ(leaf->GetPublicKeyAlgorithmOId(), "1.2.840.113549.1.1.1");
}

TEST(Certificate, PoliciesMatch) {
  REQUIRE_CHAINS();
  // The extension belongs to cert, which ends with this lambda, so a clone is handed out.
  // release() passes the clone's ownership on to the shared_ptr. The file must have a policies
  // extension, as p is used unchecked.
  auto policies = [](const char* file) {
    auto cert = Load(file);
    auto* p = cert->GetExtensions()->FindExtensionByClass<TScCertPoliciesExtension>();
    return std::shared_ptr<TScCertPoliciesExtension>(
        static_cast<TScCertPoliciesExtension*>(p->Clone().release()));
  };
  auto own = policies("leaf_policy");          // 1.2.3.4
  auto other = policies("leaf_policy_other");  // 1.2.3.9
  auto issuer = policies("inter_policy");      // 1.2.3.4, 1.2.3.5
  auto any = policies("inter_anypolicy");      // anyPolicy
  EXPECT_TRUE(TScCertificate::PoliciesMatch(own.get(), issuer.get()));
  EXPECT_FALSE(TScCertificate::PoliciesMatch(other.get(), issuer.get()));
  EXPECT_TRUE(TScCertificate::PoliciesMatch(other.get(), any.get()));
  EXPECT_FALSE(TScCertificate::PoliciesMatch(nullptr, any.get()));
  EXPECT_FALSE(TScCertificate::PoliciesMatch(own.get(), nullptr));
}

TEST(Certificate, BadDataAndNotReady) {
  TScCertificate cert;
  EXPECT_FALSE(cert.Ready());
  // A certificate in no storage has nowhere to load its data from.
  EXPECT_EQ(ErrorOf([&] { cert.GetSubject(); }), E::seObjNotReady);
  EXPECT_EQ(ErrorOf([&] { cert.GetFingerprint(TScHashAlgorithm::haSHA2_256); }), E::seObjNotReady);

  const TBytes good = Handmade(Hex("01"), Name({Rdn({Atv("2.5.4.3", 0x0C, "S")})}));
  // The outer length still promises the three octets that were cut off.
  TBytes truncated(good.begin(), good.end() - 3);
  TBytes longLength = good;
  longLength[1] = 0x89;  // nine length octets
  // In order: no data, a SEQUENCE with a stray octet, a cut certificate, an oversized length
  // field, and well-formed DER that is not a certificate. All of them end in the same error code.
  const TBytes kBad[] = {TBytes{}, Hex("300100"), truncated, longLength,
                         Tlv(0x30, Tlv(0x02, Hex("01")))};
  for (const auto& bad : kBad) {
    SCOPED_TRACE(bad.size());
    EXPECT_EQ(ErrorOf([&] { cert.SetRawData(bad); }), E::seWrongCertContext);
    EXPECT_FALSE(cert.Ready());
  }
  // The same object takes good data after the failures, so a failed load leaves nothing that
  // blocks the next one.
  cert.SetRawData(good);
  EXPECT_TRUE(cert.Ready());
  EXPECT_EQ(cert.GetSubject(), "S");
  EXPECT_EQ(cert.GetRawData(), good);
  // New data replaces the decoded parts; bad data leaves none behind.
  EXPECT_EQ(ErrorOf([&] { cert.SetRawData(Hex("0500")); }), E::seWrongCertContext);
  EXPECT_EQ(ErrorOf([&] { cert.GetSubject(); }), E::seObjNotReady);
}

// Octets the structure does not take, in any part of a certificate, make it
// no certificate: read leniently they were passed over, and what they hid
// (a field no check then saw) with them.
TEST(Certificate, ReadExactly) {
  const TBytes subject = Name({Rdn({Atv("2.5.4.3", 0x0C, "S")})});
  // One extension, basic constraints, with an empty SEQUENCE as its value. The outer 0x30 is the
  // list, the inner one the single extension.
  const TBytes extensions =
      Tlv(0x30, Tlv(0x30, Cat({x509_test::Oid("2.5.29.19"), Tlv(0x04, Hex("30 00"))})));
  struct Case {
    const char* name;
    // Points at the member of TAfterFields to fill, so that one loop can spoil a different part in
    // each case.
    TBytes TAfterFields::*part;
    TBytes octets;
  };
  const Case cases[] = {
      {"an octet after the certificate", &TAfterFields::Whole, Hex("00")},
      {"a NULL after the certificate", &TAfterFields::Whole, Hex("05 00")},
      {"a [4] after the extensions", &TAfterFields::Tbs,
       Cat({Tlv(0xA3, extensions), Hex("A4 00")})},
      {"a NULL beside the extensions in their [3]", &TAfterFields::Tbs,
       Tlv(0xA3, Cat({extensions, Hex("05 00")}))},
      {"a third time in the validity", &TAfterFields::Validity,
       Tlv(0x17, x509_test::Str("400101000000Z"))},
      {"a NULL after the public key", &TAfterFields::KeyInfo, Hex("05 00")},
      {"a NULL after the signature algorithm's parameters", &TAfterFields::Algorithm, Hex("05 00")},
  };
  TScCertificate cert;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAfterFields after;
    after.*c.part = c.octets;
    EXPECT_EQ(ErrorOf([&] { cert.SetRawData(Handmade(Hex("01"), subject, after)); }),
              E::seWrongCertContext);
  }
  // The counterpart of the cases above: the same extensions in their proper place do load, so the
  // refusals come from the added octets and not from the handmade certificate as such.
  TAfterFields withExtensions;
  withExtensions.Tbs = Tlv(0xA3, extensions);
  cert.SetRawData(Handmade(Hex("01"), subject, withExtensions));
  EXPECT_EQ(cert.GetExtensions()->Count(), 1);
}

TEST(Certificate, ImportAndExport) {
  REQUIRE_CHAINS();
  const std::string rootPem = x509_test::ReadTextFile(Chains::PemPath("root"));
  const std::string leafPem = x509_test::ReadTextFile(Chains::PemPath("leaf"));
  // -trustout writes openssl's own block type, in which trust settings follow the certificate
  // inside the same block; the import has to drop them.
  const std::string trusted = RunCommand("openssl x509 -in '" + Chains::PemPath("root") +
                                         "' -trustout -addtrust serverAuth");
  ASSERT_NE(trusted.find("-----BEGIN TRUSTED CERTIFICATE-----"), std::string::npos);

  // Blocks are read in the order they stand, whatever their labels; each
  // read leaves the stream behind its block.
  std::istringstream in("leading text\n" + trusted + leafPem + "trailing text");
  TScCertificate cert;
  cert.ImportFrom(in);
  EXPECT_EQ(cert.GetRawData(), Chains::Der("root"));  // trust settings cut off
  cert.ImportFrom(in);
  EXPECT_EQ(cert.GetRawData(), Chains::Der("leaf"));
  EXPECT_EQ(ErrorOf([&] { cert.ImportFrom(in); }), E::seWrongCertContext);  // "trailing text"

  // PEM export is what openssl wrote; DER export is the raw data; DER import
  // takes the whole stream.
  cert.SetRawData(Chains::Der("leaf"));
  std::ostringstream pem;
  cert.ExportTo(pem, TScExportFormat::efPEM);
  EXPECT_EQ(pem.str(), leafPem);
  std::ostringstream der;
  cert.ExportTo(der, TScExportFormat::efDER);
  const TBytes leafDer = Chains::Der("leaf");
  EXPECT_EQ(der.str(), std::string(leafDer.begin(), leafDer.end()));
  std::istringstream derIn(der.str());
  TScCertificate fromDer;
  fromDer.ImportFrom(derIn);
  EXPECT_TRUE(fromDer.IsEqual(cert));

  // Half of the PEM text has a BEGIN line but no END line, which gets its own error code, apart
  // from the one for text that holds no certificate.
  std::istringstream cut(rootPem.substr(0, rootPem.size() / 2));
  EXPECT_EQ(ErrorOf([&] { fromDer.ImportFrom(cut); }), E::seUnexpectedEndStorageContent);
  TScCertificate empty;
  std::ostringstream out;
  EXPECT_EQ(ErrorOf([&] { empty.ExportTo(out, TScExportFormat::efPEM); }),
            E::seCertificateNotReady);
}

TEST(Certificate, AssignAndClone) {
  REQUIRE_CHAINS();
  auto leaf = Load("leaf");
  auto copy = std::make_shared<TScCertificate>();
  copy->Assign(*leaf);
  EXPECT_TRUE(copy->IsEqual(*leaf));
  EXPECT_EQ(copy->GetSubject(), "leaf.test");
  auto clone = std::static_pointer_cast<TScCertificate>(leaf->CloneItem());
  EXPECT_EQ(clone->GetRawData(), leaf->GetRawData());
  TScKey key;
  // Assigning from an object of another class raises, while comparing with one simply answers
  // false.
  EXPECT_EQ(ErrorOf([&] { copy->AssignData(key); }), E::seInvalidObjectClass);
  EXPECT_FALSE(copy->IsEqual(key));
}

TEST(Certificate, StoreHandleReleasedOnce) {
  const TBytes good = Handmade(Hex("01"), Name({}));
  // Each release adds 7, the value behind the handle, so the sum also counts the calls: 7 after
  // one release, 14 after two. A handle released twice would show at once.
  int released = 0;
  int handle = 7;
  {
    TScCertificate cert;
    cert.SetRawData(
        &handle, [&](void* h) { released += *static_cast<int*>(h); }, good);
    EXPECT_EQ(cert.StoreHandle(), &handle);
    cert.SetRawData(good);  // replacing the data releases the handle
    EXPECT_EQ(released, 7);
    EXPECT_EQ(cert.StoreHandle(), nullptr);
    cert.SetRawData(
        &handle, [&](void* h) { released += *static_cast<int*>(h); }, good);
  }
  EXPECT_EQ(released, 14);  // and so does destruction
}

TEST(Certificate, SetCertContextReleasesTheHandleItReplaces) {
  int a = 1, b = 2;
  std::vector<int> released;
  // Records the value behind each handle, so the vector shows which handles were released, how
  // often and in what order.
  const TScStoreHandleRelease release = [&](void* h) { released.push_back(*static_cast<int*>(h)); };
  TScCertificate cert;
  const struct {
    const char* name;
    void* handle;
    bool withRelease;
    std::vector<int> released;  // all releases so far
  } steps[] = {
      {"first handle", &a, true, {}},
      {"another handle releases the first", &b, true, {1}},
      {"the same handle again is kept", &b, true, {1}},
      {"no handle releases the last", nullptr, true, {1, 2}},
      {"a handle without release procedure", &a, false, {1, 2}},
      {"replacing it releases nothing", &b, true, {1, 2}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    TScCertificateUtils::SetCertContext(cert, s.handle, s.withRelease ? release : nullptr);
    EXPECT_EQ(cert.StoreHandle(), s.handle);
    EXPECT_EQ(released, s.released);
  }
  // An attached handle goes with the data, as one given with SetRawData.
  cert.SetRawData(Handmade(Hex("01"), Name({})));
  // The last step left b attached with its release procedure, so new data adds another 2.
  EXPECT_EQ(released, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(cert.StoreHandle(), nullptr);
  TScCertificateUtils::SetCertContext(cert, &a, release);
  // Marking the certificate as not ready drops its handle as well, which adds the final 1 for a.
  cert.SetReady(false);
  EXPECT_EQ(released, (std::vector<int>{1, 2, 2, 1}));
}

TEST(Certificate, PartsAreBuiltOnceAcrossThreads) {
  REQUIRE_CHAINS();
  // A new certificate, not one used before, so that the threads compete for the first
  // GetExtensions call.
  auto cert = Load("leaf");
  std::vector<TScExtensions*> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes only its own
    // element of seen, so the vector needs no lock, and join comes before the reading.
    threads.emplace_back([&, i] { seen[i] = cert->GetExtensions(); });
  }
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
}  // namespace orvelle
