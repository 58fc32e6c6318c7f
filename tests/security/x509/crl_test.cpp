// Revocation lists made with `openssl ca -gencrl` (see
// data/make_test_crls.sh): the CRL itself, its checks against issuers,
// distribution points and delta CRLs, the revocation walk of a certificate,
// and how a CRL is obtained (cache, storage, download, handler).

#include "security/x509/crl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/crl_extensions.h"
#include "security/x509/extension_items.h"
#include "security/x509/stores/file_storage.h"
#include "security/x509/stores/storage.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using asn1_test::ErrorOf;
using x509_test::RunCommand;
using x509_test::TempDir;
using S = TScCertificateStatus;
using E = TScErrorCode;

// The handler in these tests looks locations up by exact string, so these must equal the
// distribution point URLs written into the test certificates.
constexpr const char* kRootUrl = "http://crl.test/root.crl";
constexpr const char* kDeltaUrl = "http://crl.test/delta.crl";
constexpr const char* kNoSignUrl = "http://crl.test/nosign.crl";

// Turns a status set into text so that a failed comparison prints status names. Names come out in
// order of enum value, whatever the order of insertion, and an empty set gives "[]". Only values 0
// to 15 are looked at, so a status numbered 16 or above would vanish from both sides of a
// comparison; raise the bound if the enum grows past it.
std::string Flags(TScCertificateStatusSet set) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    if (set.contains(static_cast<S>(bit))) {
      out += std::string(out.empty() ? "" : ",") + CertificateStatusName(static_cast<S>(bit));
    }
  }
  return "[" + out + "]";
}

// Goes through a real set, so the order of the flags in a test's list, or a repeated one, makes no
// difference to the text compared.
std::string Flags(std::initializer_list<S> flags) {
  TScCertificateStatusSet set;
  for (S s : flags) set.insert(s);
  return Flags(set);
}

// Fixture that runs the script once per test suite and shares its output folder through statics.
// The suite derived from it calls the same static set-up again and gets a new folder. Tests should
// only read from the folder, since later tests of the suite use the same files.
class CrlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves made_ false and dir_ null: SetUp then skips each test, and deleting the null pointer
    // at the end does nothing.
    if (!x509_test::HaveOpenSsl()) return;
    dir_ = new TempDir();
    int status = 0;
    // The script's output is thrown away, so its exit status is the only sign that the files
    // exist.
    RunCommand("sh " + std::string(ORVELLE_SOURCE_DIR) +
                   "/tests/security/x509/data/make_test_crls.sh " + dir_->Path() +
                   " >/dev/null 2>&1",
               &status);
    made_ = status == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "openssl could not make the test CRLs";
  }

  static std::string File(const std::string& name) { return dir_->File(name); }
  // Parses the file anew on each call, so two calls give separate objects. A temporary such as
  // Cert("good").get() lives until the end of the full expression, long enough for the call it is
  // passed to but not for a pointer kept afterwards.
  static std::shared_ptr<TScCertificate> Cert(const std::string& name) {
    auto certificate = std::make_shared<TScCertificate>();
    std::ifstream in(File(name + ".pem"), std::ios::binary);
    certificate->ImportFrom(in);
    return certificate;
  }
  // Also a new object each time, which is why CRLs from two calls are compared with IsEqual and
  // not by pointer.
  static std::shared_ptr<TScCRL> Crl(const std::string& name) {
    auto crl = std::make_shared<TScCRL>();
    std::ifstream in(File(name + ".crl"), std::ios::binary);
    crl->ImportFrom(in);
    return crl;
  }

  static TempDir* dir_;
  static bool made_;
};

TempDir* CrlTest::dir_ = nullptr;
bool CrlTest::made_ = false;

TEST_F(CrlTest, DataFieldsAndFormats) {
  TScCRL crl;
  // Three ways not to be a CRL: no octets, a well-formed SEQUENCE that holds just the INTEGER 1,
  // and a complete certificate. Each must give the same error and leave the object not ready,
  // which the export below relies on.
  EXPECT_EQ(ErrorOf([&] { crl.SetRawData({}); }), E::seWrongCRLContext);
  EXPECT_EQ(ErrorOf([&] { crl.SetRawData({0x30, 0x03, 0x02, 0x01, 0x01}); }), E::seWrongCRLContext);
  EXPECT_EQ(ErrorOf([&] { crl.SetRawData(Cert("good")->GetRawData()); }), E::seWrongCRLContext);
  EXPECT_FALSE(crl.Ready());
  std::ostringstream none;
  EXPECT_EQ(ErrorOf([&] { crl.ExportTo(none, TScExportFormat::efPEM); }), E::seCRLNotReady);
  EXPECT_EQ(ErrorOf([&] { crl.AssignData(*Cert("good")); }), E::seInvalidObjectClass);

  auto root = Crl("root");
  EXPECT_EQ(TScCertificate::GetNameDisplayText(*root->GetIssuerName()), "CRL Test Root");
  // Thirty days after it was made, as the script asks.
  const TDateTime next = root->GetNextUpdate();
  // Dates are counted in days, so the tolerance of 0.1 allows about 2.4 hours between making the
  // CRL and reading it here.
  EXPECT_NEAR(next - Now(), 30, 0.1);
  // The object identifier of ECDSA with SHA-256.
  EXPECT_EQ(root->GetSignatureAlgorithm()->Algorithm().Value(), "1.2.840.10045.4.3.2");
  // The CRL's own extensions are read with and without revoked entries.
  for (const char* name : {"root", "empty"}) {
    SCOPED_TRACE(name);
    auto crl = Crl(name);
    EXPECT_NE(crl->GetExtensions()->FindExtensionByClass<TScCRLNumberExtension>(), nullptr);
    EXPECT_NE(crl->GetExtensions()->FindExtensionByClass<TScCertAuthorityKeyIdExtension>(),
              nullptr);
  }

  // PEM out, PEM in: the same CRL; DER out is the raw data.
  std::stringstream pem;
  root->ExportTo(pem, TScExportFormat::efPEM);
  // rfind with start position 0 can match only at the very beginning, so this tests the prefix.
  EXPECT_EQ(pem.str().rfind("-----BEGIN X509 CRL-----\n", 0), 0u);
  TScCRL again;
  again.ImportFrom(pem);
  EXPECT_TRUE(again.IsEqual(*root));
  // A different CRL must compare unequal, or the equality checks around it would prove nothing.
  EXPECT_FALSE(again.IsEqual(*Crl("delta")));
  std::stringstream der;
  root->ExportTo(der, TScExportFormat::efDER);
  const std::string bytes = der.str();
  EXPECT_EQ(TBytes(bytes.begin(), bytes.end()), root->GetRawData());
  std::istringstream derIn(bytes);
  TScCRL fromDer;
  fromDer.ImportFrom(derIn);
  EXPECT_TRUE(fromDer.IsEqual(*root));
  // The short label, as some servers write it.
  std::string text = pem.str();
  // Both labels have to change together, for example "BEGIN X509 CRL" to "BEGIN CRL". If a label
  // were not there, find would return npos and replace would throw.
  for (const char* edge : {"BEGIN", "END"}) {
    const std::string from = std::string(edge) + " X509 CRL";
    text.replace(text.find(from), from.size(), std::string(edge) + " CRL");
  }
  std::istringstream shortIn(text);
  TScCRL shortLabel;
  shortLabel.ImportFrom(shortIn);
  EXPECT_TRUE(shortLabel.IsEqual(*root));
}

TEST_F(CrlTest, SerialNumbersAreMatchedDigitForDigit) {
  struct Case {
    const char* crl;
    const char* certificate;
    bool revoked;
  };
  const Case kCases[] = {
      {"root", "revoked", true}, {"root", "good", false},     {"root", "lead00", true},
      {"delta", "delta", true},  {"delta", "revoked", false}, {"empty", "revoked", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.crl) + " / " + c.certificate);
    // Starts as a value none of the cases expects, so the check below shows that IsRevoked writes
    // the reason itself, also when it answers false.
    TScCRLReason reason = TScCRLReason::crKeyCompromise;
    EXPECT_EQ(Crl(c.crl)->IsRevoked(Cert(c.certificate).get(), reason), c.revoked);
    EXPECT_EQ(reason, TScCRLReason::crUnspecified);
  }
  // A DER INTEGER whose first octet is 80 or above needs a 00 in front to stay positive, so 128 is
  // stored as 00 80. The serial text keeps that octet, and the "lead00" case above shows that the
  // lookup matches with it in place.
  EXPECT_EQ(Cert("lead00")->GetSerialNumber(), "0080");
  TScCRLReason reason;
  EXPECT_EQ(ErrorOf([&] { Crl("root")->IsRevoked(nullptr, reason); }), E::seInvalidInputArgs);
}

TEST_F(CrlTest, IssuerDistributionPointAndBase) {
  // The set is emptied before each check whose flags are compared, so that flags from an earlier
  // one cannot show up in the result.
  TScCertificateStatusSet status;
  EXPECT_TRUE(Crl("root")->CheckIssuer(Cert("root").get(), status));
  EXPECT_EQ(Flags(status), "[]");

  status = {};
  EXPECT_FALSE(Crl("root")->CheckIssuer(Cert("other").get(), status));
  // Both flags are expected together: a name that does not match must not stop the signature from
  // being checked as well.
  EXPECT_EQ(Flags(status), Flags({S::csIssuerNotEqualSubject, S::csInvalidSignature}));

  status = {};
  // The result is true although a flag is set. A caller that looks only at the return value would
  // miss that the issuer's key usage does not allow signing CRLs.
  EXPECT_TRUE(Crl("nosign")->CheckIssuer(Cert("nosign").get(), status));
  EXPECT_EQ(Flags(status), Flags({S::csInvalidKeyUsage}));

  // A DSA signature comes as DER {r, s} and is taken apart first.
  status = {};
  EXPECT_TRUE(Crl("dsa")->CheckIssuer(Cert("dsa").get(), status));
  EXPECT_EQ(Flags(status), "[]");
  // A key of another kind than the signature's makes the check answer false, not raise.
  EXPECT_FALSE(Crl("dsa")->VerifySignature(Cert("root").get()));
  EXPECT_EQ(ErrorOf([&] { Crl("root")->CheckIssuer(nullptr, status); }), E::seInvalidInputArgs);

  auto good = Cert("good");
  // The extension and the points in it belong to the certificate, so it is held in a variable for
  // as long as they are used.
  const auto* points =
      good->GetExtensions()->FindExtensionByClass<TScCertCRLDistributionPointsExtension>();
  ASSERT_NE(points, nullptr);
  const TScCRLDistributionPoint* point = points->Points().Items(0);
  EXPECT_TRUE(Crl("root")->MatchesDistributionPoint(good.get(), point));
  EXPECT_FALSE(Crl("other")->MatchesDistributionPoint(good.get(), point));
  EXPECT_EQ(ErrorOf([&] { Crl("root")->MatchesDistributionPoint(good.get(), nullptr); }),
            E::seInvalidInputArgs);

  // The ordinary CRL is the object and the delta CRL the argument.
  EXPECT_TRUE(Crl("root")->MatchesBaseCRL(Crl("delta").get()));
  EXPECT_FALSE(Crl("root")->MatchesBaseCRL(Crl("other").get()));
  EXPECT_EQ(ErrorOf([&] { Crl("root")->MatchesBaseCRL(nullptr); }), E::seInvalidInputArgs);
}

// CRLs read exactly: an element no field takes, or octets after the last
// field, make the CRL (or its entry, or its extension) unreadable rather
// than leave out what they hide. The CRLs are built here (their signature
// is not what these checks look at) with the issuer of the test PKI.
TEST_F(CrlTest, ReadExactly) {
  using asn1_test::Cat;
  using asn1_test::Hex;
  using asn1_test::Tlv;
  // An AlgorithmIdentifier for ECDSA with SHA-256 without parameters. It is used twice, inside the
  // signed part and outside it, as the two must agree in a CRL.
  const TBytes algorithm = Hex("30 0A 06 08 2A 86 48 CE 3D 04 03 02");
  const TBytes issuer = Cert("root")->GetSubjectName()->Encode();
  // One UTCTime stands for this update, next update and the revocation dates, since no check in
  // this test depends on the time.
  const TBytes time = Tlv(0x17, x509_test::Str("250101000000Z"));
  // One revoked entry: serial, date, then whatever octets the test wants where the optional entry
  // extensions would stand.
  auto entry = [&](const TBytes& serial, const TBytes& more) {
    return Tlv(0x30, Cat({Tlv(0x02, serial), time, more}));
  };
  // Builds a version 2 CRL around the parts under test. Empty entries or extensions leave the
  // whole field out, as both are optional. "inside" lands behind the last field of the signed
  // part, "after" behind the outer SEQUENCE, so a stray element can be put at either level. The
  // signature is a BIT STRING with a single zero octet.
  auto crl = [&](const TBytes& entries, const TBytes& extensions, const TBytes& inside,
                 const TBytes& after) {
    const TBytes revoked = entries.empty() ? TBytes() : Tlv(0x30, entries);
    const TBytes crlExtensions = extensions.empty() ? TBytes() : Tlv(0xA0, Tlv(0x30, extensions));
    const TBytes tbs =
        Tlv(0x30,
            Cat({Hex("02 01 01"), algorithm, issuer, time, time, revoked, crlExtensions, inside}));
    return Cat({Tlv(0x30, Cat({tbs, algorithm, Hex("03 02 00 00")})), after});
  };
  auto idp = [](const TBytes& value) {
    return Tlv(0x30, Cat({Tlv(0x06, Hex("55 1D 1C")), Hex("01 01 FF"), Tlv(0x04, value)}));
  };
  auto load = [](const TBytes& der) {
    auto made = std::make_shared<TScCRL>();
    made->SetRawData(der);
    return made;
  };
  auto revoked = Cert("revoked");
  // The serial text is hexadecimal, so it turns straight back into the content octets of the
  // INTEGER.
  const TBytes revokedSerial = Hex(revoked->GetSerialNumber());

  // The whole CRL, and its list of entries.
  EXPECT_EQ(ErrorOf([&] { load(crl({}, {}, {}, {})); }), std::nullopt);
  EXPECT_EQ(ErrorOf([&] { load(crl({}, {}, {}, Hex("05 00"))); }), E::seWrongCRLContext);
  // Tried without and with a list of entries, because the stray NULL then stands in a different
  // place: right after the dates, where the optional list could begin, or behind the list.
  EXPECT_EQ(ErrorOf([&] { load(crl({}, {}, Hex("05 00"), {})); }), E::seWrongCRLContext);
  EXPECT_EQ(ErrorOf([&] { load(crl(entry(revokedSerial, {}), {}, Hex("05 00"), {})); }),
            E::seWrongCRLContext);
  TScCRLReason reason;
  EXPECT_TRUE(load(crl(entry(revokedSerial, {}), {}, {}, {}))->IsRevoked(revoked.get(), reason));
  // An empty SEQUENCE is accepted as the entry's extensions, so in the loop below it is the NULL
  // that causes the error.
  EXPECT_TRUE(
      load(crl(entry(revokedSerial, Hex("30 00")), {}, {}, {}))->IsRevoked(revoked.get(), reason));
  for (const TBytes& more : {Hex("05 00"), Cat({Hex("30 00"), Hex("05 00")})}) {
    // Loading is outside ErrorOf and must succeed: a malformed entry shows up only when the
    // entries are searched. Code that loads a CRL therefore has to expect this error from
    // IsRevoked too.
    auto listed = load(crl(entry(revokedSerial, more), {}, {}, {}));
    EXPECT_EQ(ErrorOf([&] { listed->IsRevoked(revoked.get(), reason); }), E::seWrongCRLContext);
  }

  // A scope that cannot be read is no scope at all: a CRL of the CA
  // certificates alone ([2] onlyContainsCACerts) whose flag stands behind a
  // NULL would read as covering the leaf.
  auto good = Cert("good");
  const TScCRLDistributionPoint* point =
      good->GetExtensions()
          ->FindExtensionByClass<TScCertCRLDistributionPointsExtension>()
          ->Points()
          .Items(0);
  // Without the extension the CRL has no limit on its scope and matches the leaf's point. This is
  // the answer the two cases below must not give.
  EXPECT_TRUE(load(crl({}, {}, {}, {}))->MatchesDistributionPoint(good.get(), point));
  auto caOnly = load(crl({}, idp(Hex("30 03 82 01 FF")), {}, {}));
  EXPECT_FALSE(caOnly->MatchesDistributionPoint(good.get(), point));
  // The same flag with a NULL in front, so the SEQUENCE length grows from 3 to 5. The CRL itself
  // still loads; the damage stays with the extension, which is kept in the list and marked
  // undecodable.
  auto hidden = load(crl({}, idp(Hex("30 05 05 00 82 01 FF")), {}, {}));
  ASSERT_EQ(hidden->GetExtensions()->Count(), 1);
  EXPECT_TRUE(hidden->GetExtensions()->GetExtension(0)->Undecodable());
  EXPECT_FALSE(hidden->MatchesDistributionPoint(good.get(), point));
  // Nor are two such scopes the same.
  EXPECT_TRUE(caOnly->MatchesBaseCRL(caOnly.get()));
  // Even compared with itself, an unreadable scope gives no match, while the readable one above
  // does.
  EXPECT_FALSE(hidden->MatchesBaseCRL(hidden.get()));
}

// A handler that serves CRLs by location and records what it was asked.
struct TServedCRLs {
  std::map<std::string, std::string> Files;  // location → CRL file name
  std::vector<std::string> Asked;            // "location" or "location!" for an update

  // The handler keeps a pointer to this object, so the object must stay in place and outlive each
  // use of the handler. Only the first name of the request is looked at.
  TScObtainCRLEvent Handler() {
    return [this](void*, const TScGeneralNames& names, bool update, std::shared_ptr<TScCRL>& crl) {
      const std::string location = names.GetName(0)->Value();
      Asked.push_back(location + (update ? "!" : ""));
      auto it = Files.find(location);
      // Leaving crl untouched is how the handler says it has nothing for this location.
      if (it == Files.end()) return;
      // The file name "throw" is a marker that makes the handler raise instead of answering.
      if (it->second == "throw") throw EScError(TScErrorCode::seCRLNotFound);
      auto made = std::make_shared<TScCRL>();
      std::ifstream in(it->second, std::ios::binary);
      made->ImportFrom(in);
      crl = made;
    };
  }
};

TEST_F(CrlTest, RevocationWalk) {
  struct Case {
    const char* name;
    const char* certificate;
    const char* issuer;
    std::map<std::string, std::string> served;  // location → CRL name
    std::vector<S> flags;
  };
  // A base CRL that cannot be had gives csCRLNotFound, whether the handler stays silent or raises.
  // A missing delta CRL adds no flag: the certificate "delta" is revoked only in the delta CRL, so
  // with the base alone its result is empty. A certificate without a distribution point gets no
  // flag either.
  const Case kCases[] = {
      {"no distribution point", "nocdp", "root", {{kRootUrl, "root"}}, {}},
      {"the handler gives nothing", "good", "root", {}, {S::csCRLNotFound}},
      {"the handler raises", "good", "root", {{kRootUrl, "throw"}}, {S::csCRLNotFound}},
      {"not listed", "good", "root", {{kRootUrl, "root"}}, {}},
      {"listed", "revoked", "root", {{kRootUrl, "root"}}, {S::csCertificateIsRevoked}},
      {"listed with a leading 00",
       "lead00",
       "root",
       {{kRootUrl, "root"}},
       {S::csCertificateIsRevoked}},
      {"another issuer's CRL",
       "good",
       "root",
       {{kRootUrl, "other"}},
       {S::csInvalidSignature, S::csCRLIsNotValid, S::csIssuerNotEqualSubject}},
      {"listed in the delta CRL",
       "delta",
       "root",
       {{kRootUrl, "root"}, {kDeltaUrl, "delta"}},
       {S::csCertificateIsRevoked}},
      {"no delta CRL to be had", "delta", "root", {{kRootUrl, "root"}}, {}},
      {"an issuer without cRLSign",
       "nosignleaf",
       "nosign",
       {{kNoSignUrl, "nosign"}},
       {S::csInvalidKeyUsage}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TServedCRLs served;
    for (const auto& [location, name] : c.served) {
      // The marker is passed on as it is; turned into a path it would no longer be recognised by
      // the handler.
      served.Files[location] = name == "throw" ? name : File(name + ".crl");
    }
    TScCertificateStatusSet status;
    auto issuer = Cert(c.issuer);
    Cert(c.certificate)->VerifyAgainstIssuer(served.Handler(), issuer.get(), status);
    TScCertificateStatusSet expected;
    for (S s : c.flags) expected.insert(s);
    // The whole set is compared, so an unexpected extra flag fails the case just as a missing one
    // does.
    EXPECT_EQ(Flags(status), Flags(expected));
  }
}

TEST_F(CrlTest, AStaleCRLIsAskedForAgain) {
  TServedCRLs served;
  served.Files[kRootUrl] = File("root.crl");
  TScCertificateStatusSet status;
  Cert("good")->VerifyAgainstIssuer(served.Handler(), Cert("root").get(), status);
  EXPECT_EQ(served.Asked, (std::vector<std::string>{kRootUrl}));

  // After its next update: asked once more, for a newer one.
  served.Asked.clear();
  auto good = Cert("good");
  auto root = Cert("root");
  // The CRL's next update lies 30 days after it was made, so a clock 40 days ahead puts it about
  // 10 days past.
  ScopedClock later(std::make_shared<ManualClock>(NowUtc() + 40));
  status = {};
  good->VerifyAgainstIssuer(served.Handler(), root.get(), status);
  // The first request is an ordinary one and the second, marked "!", asks for an update. The
  // handler returns the same old file both times, so this also shows that the walk asks again once
  // and then stops, here without a flag.
  EXPECT_EQ(served.Asked, (std::vector<std::string>{kRootUrl, std::string(kRootUrl) + "!"}));
  EXPECT_EQ(Flags(status), "[]");
}

// ---- Obtaining a CRL ----

class ObtainTest : public CrlTest {
 protected:
  void SetUp() override {
    CrlTest::SetUp();
    // GTEST_SKIP returns only from the base class's SetUp, so the skip has to be checked for here.
    if (IsSkipped()) return;
    SetGlobalCRLStorage(std::make_unique<TScMemoryStorage>());
  }
  // Also removes the file storage that a test may have put in place of the memory one.
  void TearDown() override { SetGlobalCRLStorage(nullptr); }

  // A download that serves root.crl for every location and counts.
  TScCRLDownloadFunction Download() {
    return [this](const std::string& url) {
      // Recorded before the possible failure, so attempts that fail are counted as well.
      downloads_.push_back(url);
      if (failDownloads_) throw Exception("no network");
      std::ifstream in(File("root.crl"), std::ios::binary);
      return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
  }
  // The list takes ownership of each name, and the order of the values is kept because the tests
  // depend on which location comes first.
  static std::unique_ptr<TScGeneralNames> Names(std::initializer_list<const char*> values) {
    auto names = std::make_unique<TScGeneralNames>();
    for (const char* value : values) {
      auto name = std::make_unique<TScGeneralName>();
      name->SetNameType("URL");
      name->SetValue(value);
      names->Add(std::move(name));
    }
    return names;
  }
  std::shared_ptr<TScCRL> Obtain(const TScGeneralNames& names, bool update,
                                 TScStorage* storage = nullptr) {
    // Starts out null, so a null result means that neither storage, download nor handler supplied
    // a CRL.
    std::shared_ptr<TScCRL> crl;
    TScCRLList::ObtainCRL(nullptr, storage, crl, update, names, served_.Handler(), Download(),
                          true);
    return crl;
  }

  std::vector<std::string> downloads_;
  bool failDownloads_ = false;
  TServedCRLs served_;
};

TEST_F(ObtainTest, CacheNameIsTheLocationsSha1) {
  // printf %s adds no newline, so only the location is hashed. The first 40 characters of the
  // output are the SHA-1 in hexadecimal; cut ends them with a newline, which is why one is added
  // to the name below.
  const std::string expected =
      RunCommand("printf %s 'http://crl.test/root.crl' | openssl sha1 -r | cut -c1-40");
  EXPECT_EQ(TScCRLList::GetCRLCacheName(kRootUrl) + "\n", expected);
}

TEST_F(ObtainTest, DownloadedOnceThenTakenFromTheCache) {
  const auto namesOwned = Names({"ldap://crl.test/cn=root", "https://crl.test/root.crl"});
  const TScGeneralNames& names = *namesOwned;
  std::shared_ptr<TScCRL> first = Obtain(names, false);
  ASSERT_NE(first, nullptr);
  // ldap locations are passed over; https ones count.
  EXPECT_EQ(downloads_, (std::vector<std::string>{"https://crl.test/root.crl"}));
  // The CRL is named after the location it was downloaded from, not after the ldap one that came
  // first in the list.
  EXPECT_EQ(first->Name(), TScCRLList::GetCRLCacheName("https://crl.test/root.crl"));
  EXPECT_TRUE(served_.Asked.empty());

  std::shared_ptr<TScCRL> second = Obtain(names, false);
  // The same pointer, not merely equal contents: the cache hands out the object it holds.
  EXPECT_EQ(second, first);
  EXPECT_EQ(downloads_.size(), 1u);

  // An update replaces the cached copy; whoever holds the old one keeps it.
  std::shared_ptr<TScCRL> third = Obtain(names, true);
  ASSERT_NE(third, nullptr);
  // The download serves the same file again, so only the pointers can show that the object was
  // replaced; the contents stay equal.
  EXPECT_NE(third, first);
  EXPECT_EQ(downloads_.size(), 2u);
  EXPECT_TRUE(first->Ready());
  EXPECT_TRUE(first->IsEqual(*third));
  EXPECT_EQ(Obtain(names, false), third);
}

TEST_F(ObtainTest, WithoutADownloadTheHandlerAnswers) {
  // The handler is given a CRL for the ldap location only. In the second half it therefore has
  // nothing for kRootUrl, and the result there is null although it was asked.
  served_.Files["ldap://crl.test/cn=root"] = File("root.crl");
  // Only an ldap location: never downloaded.
  EXPECT_NE(Obtain(*Names({"ldap://crl.test/cn=root"}), false), nullptr);
  EXPECT_TRUE(downloads_.empty());
  EXPECT_EQ(served_.Asked, (std::vector<std::string>{"ldap://crl.test/cn=root"}));

  // A failed download falls back to the handler and caches nothing.
  failDownloads_ = true;
  served_.Asked.clear();
  EXPECT_EQ(Obtain(*Names({kRootUrl}), false), nullptr);
  EXPECT_EQ(downloads_.size(), 1u);
  EXPECT_EQ(served_.Asked, (std::vector<std::string>{kRootUrl}));
  EXPECT_EQ(GlobalCRLStorage()->GetCRLs()->GetCount(), 0);
}

TEST_F(ObtainTest, TheNewerOfStorageAndCache) {
  auto storage = std::make_unique<TScMemoryStorage>();
  const std::string key = TScCRLList::GetCRLCacheName(kRootUrl);
  // The delta CRL is filed under the root location's name on purpose: the download serves
  // root.crl, so the contents tell the stored copy from a downloaded one.
  auto local = Crl("delta");
  // The name is the key FindCRL searches by, so it must be set to the cache name for the CRL to be
  // found.
  local->SetName(key);
  storage->GetCRLs()->Add(local);
  // Only the storage has one.
  EXPECT_EQ(Obtain(*Names({kRootUrl}), false, storage.get()), local);
  EXPECT_TRUE(downloads_.empty());
  // An update downloads and replaces the storage's copy too.
  std::shared_ptr<TScCRL> fresh = Obtain(*Names({kRootUrl}), true, storage.get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->IsEqual(*Crl("root")));
  auto kept = std::dynamic_pointer_cast<TScCRLList>(storage->GetCRLs())->FindCRL(key);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->IsEqual(*fresh));
  // The replaced CRL lives on through this pointer and must still be usable.
  EXPECT_TRUE(local->Ready());
}

TEST_F(ObtainTest, TheFileCacheIsMadeOnTheFirstDownload) {
  TempDir home;
  const std::string folder = home.File("cache/orvelle/CRL");
  SetGlobalCRLStorage(std::make_unique<TScFileStorage>(folder));
  // Nothing can be downloaded for an ldap location and the handler has no file for it, so nothing
  // is there to store and the folder must not appear.
  EXPECT_EQ(Obtain(*Names({"ldap://crl.test/cn=root"}), false), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder));

  ASSERT_NE(Obtain(*Names({kRootUrl}), false), nullptr);
  const std::string key = TScCRLList::GetCRLCacheName(kRootUrl);
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + key + ".crl"));

  // Another process finds it there.
  TScFileStorage reader(folder);
  auto found = std::dynamic_pointer_cast<TScCRLList>(reader.GetCRLs())->FindCRL(key);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->IsEqual(*Crl("root")));
  // A new global storage drops the CRLs held in memory. With the download record cleared too, the
  // last request can succeed without a download only by reading the file.
  SetGlobalCRLStorage(std::make_unique<TScFileStorage>(folder));
  downloads_.clear();
  EXPECT_NE(Obtain(*Names({kRootUrl}), false), nullptr);
  EXPECT_TRUE(downloads_.empty());
}

}  // namespace
}  // namespace orvelle
