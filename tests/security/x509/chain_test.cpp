// Chain verification over chains made with openssl: every kind of broken
// link, every signature algorithm, and the edge cases of an empty chain or
// a lone certificate. Where openssl judges the same thing, its verdict is
// compared too.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_chain.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/storage.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using asn1_test::ErrorOf;
using x509_test::Chains;
using x509_test::RunCommand;
using S = TScCertificateStatus;
using E = TScErrorCode;

// Returns from the calling function when it skips, so it must stand in the test body. Checks
// placed before it run even without openssl.
#define REQUIRE_CHAINS() \
  if (!Chains::Available()) GTEST_SKIP() << "openssl cannot make the test chains"

std::shared_ptr<TScCertificate> LoadShared(std::string_view name) {
  // Shared by the tests of this file for the life of the process, so a cached certificate must not
  // be changed. Tests that set a name or load a private key make their own object instead.
  // std::less<> lets find take the string_view without building a string.
  static std::map<std::string, std::shared_ptr<TScCertificate>, std::less<>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  auto cert = std::make_shared<TScCertificate>();
  // Decoding comes before the insertion, so a certificate that raises here is not cached.
  cert->SetRawData(Chains::Der(name));
  cache.emplace(std::string(name), cert);
  return cert;
}

// The clock `days` after the test chains were made, for the life of the
// object.
class PinnedClock {
 public:
  // Counts from the root's NotBefore because the chains have no fixed date. TDateTime is in days,
  // so 5 means five days later and -2 two days before the root is valid.
  explicit PinnedClock(double days)
      : at_(LoadShared("root")->GetNotBeforeUtc() + days),
        scope_(std::make_shared<ManualClock>(at_)) {}
  // The moment as openssl's -attime wants it.
  int64_t UnixTime() const { return DateTimeToUnix(at_); }

 private:
  // Must stay before scope_: members are initialised in the order they are declared, and scope_
  // reads at_.
  TDateTime at_;
  ScopedClock scope_;
};

TScCertificateStatusSet Verify(const std::vector<std::string>& names) {
  std::vector<TScCertificate*> chain;
  // The chain holds raw pointers, so keep owns the certificates until the verification is done.
  std::vector<std::shared_ptr<TScCertificate>> keep;
  for (const auto& n : names) {
    keep.push_back(LoadShared(n));
    chain.push_back(keep.back().get());
  }
  TScCertificateStatusSet status{S::csInvalidSubjectName};  // assigned, not added to
  TScCertificateChain::VerifyChain(nullptr, chain, status);
  return status;
}

// Whether `openssl verify` accepts the chain, first entry the leaf, last the
// trust anchor, at the given time.
// At security level 1, OpenSSL's built-in default: no RSA or DSA key below
// 1024 bits.
bool OpenSslAccepts(const std::vector<std::string>& names, int64_t at) {
  // -attime gives openssl the pinned moment, because the clock set in this process does not reach
  // another one.
  std::string cmd = "openssl verify -attime " + std::to_string(at) + " -auth_level 1 -CAfile '" +
                    Chains::PemPath(names.back()) + "'";
  // Only the certificates between leaf and anchor: for leaf, inter and root just index 1, for two
  // names none. Writing i + 1 < size avoids subtracting from an unsigned size. names must not be
  // empty, since front and back are used.
  for (size_t i = 1; i + 1 < names.size(); ++i)
    cmd += " -untrusted '" + Chains::PemPath(names[i]) + "'";
  int status = -1;
  // The output is thrown away; the exit status alone carries the verdict.
  RunCommand(cmd + " '" + Chains::PemPath(names.front()) + "' >/dev/null 2>&1", &status);
  return status == 0;
}

struct ChainCase {
  const char* name;
  std::vector<std::string> chain;
  TScCertificateStatusSet expected;
  // openssl judges this chain by the same rules.
  bool compareWithOpenSsl;
};

TEST(CertificateChain, Table) {
  REQUIRE_CHAINS();
  const PinnedClock clock(5);  // the one-day certificates have expired
  // Chains run from leaf to anchor, and the last certificate is judged as the root: if it is not
  // self-signed the result is csUntrustedRoot. With the intermediate missing, the leaf fails
  // twice, as the root has neither the issuer's name nor its key. Ed448 also fails twice: the
  // leaf's signature cannot be checked, and for the same reason the root does not count as
  // self-signed.
  const ChainCase kCases[] = {
      {"good RSA chain", {"leaf", "inter", "root"}, {}, true},
      {"expired leaf", {"leaf_expired", "inter", "root"}, {S::csExpired}, true},
      {"expired intermediate",
       {"leaf_under_expired", "inter_expired", "root"},
       {S::csExpired},
       true},
      {"wrong issuer signature", {"leaf_bad_sig", "inter", "root"}, {S::csInvalidSignature}, true},
      {"intermediate with CA:false",
       {"leaf_under_noca", "inter_noca", "root"},
       {S::csInvalidBasicConstraints},
       true},
      {"intermediate without basic constraints",
       {"leaf_under_nobc", "inter_nobc", "root"},
       {S::csInvalidBasicConstraints},
       true},
      {"issuer without keyCertSign",
       {"leaf_under_noku", "inter_noku", "root"},
       {S::csInvalidKeyUsage},
       true},
      {"missing intermediate",
       {"leaf", "root"},
       {S::csIssuerNotEqualSubject, S::csInvalidSignature},
       false},
      {"no root", {"leaf", "inter"}, {S::csUntrustedRoot}, false},
      {"lone leaf: no issuer checks", {"leaf"}, {S::csUntrustedRoot}, false},
      {"lone self-signed leaf", {"self_leaf"}, {}, false},
      {"SHA-1 signed RSA leaf", {"leaf_sha1", "inter", "root"}, {S::csInsecureSignature}, false},
      {"MD5 signed RSA leaf", {"leaf_md5", "inter", "root"}, {S::csForbiddenSignature}, false},
      {"SHA-1 by an RSA CA over an EC key",
       {"leaf_ec_sha1", "inter", "root"},
       {S::csInsecureSignature},
       false},
      {"RSA-PSS with SHA-1", {"leaf_pss_sha1", "inter", "root"}, {S::csInsecureSignature}, false},
      {"DSA with SHA-1", {"leaf_dsa_sha1", "root_dsa"}, {S::csInsecureSignature}, false},
      {"768-bit RSA leaf", {"leaf_rsa768", "inter", "root"}, {S::csInsecureSignature}, true},
      {"CA on a 512-bit RSA key",
       {"leaf_under_rsa512", "inter_rsa512", "root"},
       {S::csInsecureSignature},
       true},
      {"1024-bit RSA leaf", {"leaf_rsa1024", "inter", "root"}, {}, true},
      {"RSA-PSS signed", {"leaf_pss", "inter", "root"}, {}, true},
      {"ECDSA P-256", {"leaf_p256", "root_p256"}, {}, true},
      // The hash of the issuer's signature counts, whatever the keys.
      {"ECDSA with SHA-1 over an EC key",
       {"leaf_p256_sha1", "root_p256"},
       {S::csInsecureSignature},
       false},
      {"ECDSA P-384", {"leaf_p384", "root_p384"}, {}, true},
      {"Ed25519", {"leaf_ed25519", "root_ed25519"}, {}, true},
      {"DSA", {"leaf_dsa", "root_dsa"}, {}, true},
      {"Ed448: a signature this system does not verify",
       {"leaf_ed448", "root_ed448"},
       {S::csInvalidSignature, S::csUntrustedRoot},
       false},
      {"critical unknown extension",
       {"leaf_crit_unknown", "inter", "root"},
       {S::csUnknownCriticalExtension},
       true},
      {"critical subject key identifier",
       {"leaf_crit_ski", "inter", "root"},
       {S::csUnknownCriticalExtension},
       false},
      {"critical subject alternative name", {"leaf_crit_san", "inter", "root"}, {}, false},
      {"critical policy, issuer without policies",
       {"leaf_policy", "inter", "root"},
       {S::csInvalidPolicies},
       false},
      {"critical policy covered", {"leaf_under_policy", "inter_policy", "root"}, {}, false},
      {"critical policy not covered",
       {"leaf_policy_other", "inter_policy", "root"},
       {S::csInvalidPolicies},
       false},
      {"critical policy under anyPolicy",
       {"leaf_under_anypolicy", "inter_anypolicy", "root"},
       {},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const TScCertificateStatusSet status = Verify(c.chain);
    // The whole set is compared, so a status too many fails just as a missing one does.
    EXPECT_EQ(status.bits(), c.expected.bits());
    if (c.compareWithOpenSsl) {
      // openssl gives only yes or no here, so its verdict is held against whether the set is
      // empty, not against the kind of fault.
      EXPECT_EQ(OpenSslAccepts(c.chain, clock.UnixTime()), status.empty());
    }
  }
}

// The problem VerifyChain finds in the path of the named certificates.
TScChainProblem ProblemOf(const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<TScCertificate>> keep;
  std::vector<TScCertificate*> chain;
  for (const auto& n : names) {
    keep.push_back(LoadShared(n));
    chain.push_back(keep.back().get());
  }
  TScCertificateStatusSet status;
  // A path without a fault must leave cfNone, crServer, an empty subject and 0 bits, as the
  // 1024-bit row of the weak key test expects.
  TScChainProblem problem;
  TScCertificateChain::VerifyChain(nullptr, chain, status, &problem);
  return problem;
}

// A signature over a hash clients refuse is the path's problem, laid on the
// certificate signed and named by its hash, whatever the keys and padding.
TEST(CertificateChain, WeakSignatureRefusesThePath) {
  REQUIRE_CHAINS();
  const PinnedClock clock(1);
  struct Case {
    std::vector<std::string> chain;
    const char* subject;
    const char* authority;
    const char* hash;
  };
  // The authority is the issuer that made the signature, even where issuer and leaf use different
  // kinds of key, as in the EC leaf signed by the RSA intermediate.
  const Case cases[] = {
      {{"leaf_sha1", "inter", "root"}, "sha1.leaf.test", "Orvelle Test Inter", "SHA-1"},
      {{"leaf_md5", "inter", "root"}, "md5.leaf.test", "Orvelle Test Inter", "MD5"},
      {{"leaf_ec_sha1", "inter", "root"}, "ecsha1.leaf.test", "Orvelle Test Inter", "SHA-1"},
      {{"leaf_pss_sha1", "inter", "root"}, "psssha1.leaf.test", "Orvelle Test Inter", "SHA-1"},
      {{"leaf_p256_sha1", "root_p256"}, "p256sha1.leaf.test", "Orvelle P-256 Root", "SHA-1"},
      {{"leaf_dsa_sha1", "root_dsa"}, "dsasha1.leaf.test", "Orvelle DSA Root", "SHA-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain.front());
    const TScChainProblem problem = ProblemOf(c.chain);
    EXPECT_EQ(problem.Fault, TScChainFault::cfWeakSignature);
    // In each of these chains the weak signature is on the leaf, hence the server's role.
    EXPECT_EQ(problem.Role, TScChainRole::crServer);
    EXPECT_EQ(problem.Subject, c.subject);
    EXPECT_EQ(problem.Authority, c.authority);
    EXPECT_EQ(problem.Detail, c.hash);
  }
}

// An RSA key below 1024 bits is the path's problem, laid on the certificate
// that holds it, with its size; 1024 bits pass.
TEST(CertificateChain, WeakKeyRefusesThePath) {
  REQUIRE_CHAINS();
  const PinnedClock clock(1);
  struct Case {
    std::vector<std::string> chain;
    TScChainFault fault;
    TScChainRole role;
    const char* subject;
    int32_t bits;
  };
  using F = TScChainFault;
  using R = TScChainRole;
  // In the 512-bit case the fault lies with the intermediate that holds the key, not with the leaf
  // it signed. A weak signature works the other way round and is laid on the certificate signed.
  const Case cases[] = {
      {{"leaf_rsa768", "inter", "root"}, F::cfWeakKey, R::crServer, "rsa768.leaf.test", 768},
      {{"leaf_under_rsa512", "inter_rsa512", "root"},
       F::cfWeakKey,
       R::crIntermediate,
       "Orvelle Test 512-bit Inter",
       512},
      {{"leaf_rsa1024", "inter", "root"}, F::cfNone, R::crServer, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain.front());
    const TScChainProblem problem = ProblemOf(c.chain);
    EXPECT_EQ(problem.Fault, c.fault);
    EXPECT_EQ(problem.Role, c.role);
    EXPECT_EQ(problem.Subject, c.subject);
    EXPECT_EQ(problem.KeyBits, c.bits);
  }
}

TEST(CertificateChain, EdgeCases) {
  // Stands before REQUIRE_CHAINS because an empty chain needs no files. Having no certificate at
  // all counts as having no trusted root.
  EXPECT_EQ(Verify({}), TScCertificateStatusSet{S::csUntrustedRoot});
  REQUIRE_CHAINS();
  {
    // Everything has expired: the root too, which still anchors the chain.
    const PinnedClock clock(4000);
    EXPECT_EQ(Verify({"leaf", "inter", "root"}), TScCertificateStatusSet{S::csExpired});
  }
  {
    // There is no separate status for a certificate whose time has not come: both sides of the
    // validity period give csExpired.
    const PinnedClock clock(-2);  // not valid yet
    EXPECT_EQ(Verify({"leaf", "inter", "root"}), TScCertificateStatusSet{S::csExpired});
  }
  // The bounds are inclusive, to the second.
  auto leaf = LoadShared("leaf");
  {
    ScopedClock at(std::make_shared<ManualClock>(leaf->GetNotAfterUtc()));
    TScCertificateStatusSet status;
    // Checks the one link directly, without the rest of the chain, and looks only at csExpired, so
    // other statuses cannot blur the result.
    leaf->VerifyAgainstIssuer(nullptr, LoadShared("inter").get(), status);
    EXPECT_FALSE(status.contains(S::csExpired));
  }
  {
    // TDateTime counts days, so 1.0 / 86400 is one second, the smallest step past the bound that a
    // certificate's time can express.
    ScopedClock at(std::make_shared<ManualClock>(leaf->GetNotAfterUtc() + 1.0 / 86400));
    TScCertificateStatusSet status;
    leaf->VerifyAgainstIssuer(nullptr, LoadShared("inter").get(), status);
    EXPECT_TRUE(status.contains(S::csExpired));
  }
}

TEST(CertificateChain, VerifyAgainstIssuerAddsOnly) {
  REQUIRE_CHAINS();
  // Without an issuer a self-signed certificate removes csUntrustedRoot; one
  // that is not self-signed keeps it and still gets the weak-hash and
  // critical-extension checks.
  const PinnedClock clock(1);
  // csOtherError stands for whatever earlier steps have found. The call may take away
  // csUntrustedRoot but has to leave this one alone.
  TScCertificateStatusSet status{S::csUntrustedRoot, S::csOtherError};
  LoadShared("root")->VerifyAgainstIssuer(nullptr, nullptr, status);
  EXPECT_EQ(status, TScCertificateStatusSet{S::csOtherError});
  // The call adds to the set it is given, so each case starts from a fresh one; otherwise findings
  // of the case before would carry over.
  status = TScCertificateStatusSet{S::csUntrustedRoot};
  LoadShared("leaf_sha1")->VerifyAgainstIssuer(nullptr, nullptr, status);
  EXPECT_EQ(status, (TScCertificateStatusSet{S::csUntrustedRoot, S::csInsecureSignature}));
  status = TScCertificateStatusSet{S::csUntrustedRoot};
  LoadShared("leaf_crit_unknown")->VerifyAgainstIssuer(nullptr, nullptr, status);
  EXPECT_EQ(status, (TScCertificateStatusSet{S::csUntrustedRoot, S::csUnknownCriticalExtension}));
}

TEST(CertificateChain, SelfSignedAndSignatures) {
  REQUIRE_CHAINS();
  // Self-signed is about the signature, not about being a CA: self_leaf and name_c count as well
  // as the roots, across RSA, EC, Ed25519 and DSA keys.
  for (const char* root :
       {"root", "root_p256", "root_p384", "root_ed25519", "root_dsa", "self_leaf", "name_c"}) {
    SCOPED_TRACE(root);
    EXPECT_TRUE(LoadShared(root)->GetSelfSigned());
  }
  EXPECT_FALSE(LoadShared("leaf")->GetSelfSigned());
  EXPECT_FALSE(LoadShared("inter")->GetSelfSigned());
  // An unsupported key type is not self-signed; the error stays inside.
  EXPECT_FALSE(LoadShared("root_ed448")->GetSelfSigned());
  EXPECT_EQ(ErrorOf([] { LoadShared("root_ed448")->GetKey(); }), E::seInvalidPublicKeyAlgorithm);

  EXPECT_TRUE(LoadShared("leaf")->VerifyIssuerSignature(*LoadShared("inter")));
  // The impostor has the intermediate's subject but another key, so a matching name is not enough.
  // The two lines below show the reverse: leaf_bad_sig was signed with the impostor's key.
  EXPECT_FALSE(LoadShared("leaf")->VerifyIssuerSignature(*LoadShared("inter_impostor")));
  EXPECT_FALSE(LoadShared("leaf_bad_sig")->VerifyIssuerSignature(*LoadShared("inter")));
  EXPECT_TRUE(LoadShared("leaf_bad_sig")->VerifyIssuerSignature(*LoadShared("inter_impostor")));

  // Key facts the checker shows.
  EXPECT_EQ(LoadShared("leaf")->GetKey()->GetAlgorithm(), TScAsymmetricAlgorithm::aaRSA);
  EXPECT_EQ(LoadShared("leaf")->GetKey()->GetBitCount(), 2048);
  // For an EC key the bit count is the size of the curve, for RSA that of the modulus.
  EXPECT_EQ(LoadShared("root_p384")->GetKey()->GetBitCount(), 384);
  EXPECT_EQ(LoadShared("root_dsa")->GetKey()->GetAlgorithm(), TScAsymmetricAlgorithm::aaDSA);
  EXPECT_FALSE(LoadShared("leaf")->GetKey()->GetIsPrivate());
}

TEST(CertificateChain, EqualityNeverRaises) {
  REQUIRE_CHAINS();
  // Two separate objects with the same data, so equality has to come from the content and not from
  // the address.
  auto a = std::make_shared<TScCertificate>();
  a->SetRawData(Chains::Der("root_ed448"));
  auto b = std::make_shared<TScCertificate>();
  b->SetRawData(Chains::Der("root_ed448"));
  EXPECT_TRUE(a->IsEqual(*b));  // the Ed448 key does not decode
  EXPECT_FALSE(a->IsEqual(*LoadShared("root")));
  EXPECT_TRUE(LoadShared("root")->IsEqual(*LoadShared("root")));
}

TEST(CertificateChain, FindCertificateBySubject) {
  REQUIRE_CHAINS();
  TScMemoryStorage storage;
  auto list = storage.GetCertificates();
  ASSERT_NE(list, nullptr);
  // The impostor shares the intermediate's subject on another key, and comes
  // first.
  for (const char* name : {"root", "inter_impostor", "inter"}) {
    // New objects, because SetName would otherwise rename the cached ones that other tests share.
    auto cert = std::make_shared<TScCertificate>();
    cert->SetRawData(Chains::Der(name));
    cert->SetName(name);
    list->Add(cert);
  }
  auto leaf = LoadShared("leaf");
  // With the name alone the first match in list order wins, which here is the impostor, not the
  // real issuer.
  auto first = list->FindCertificateBySubject(*leaf->GetIssuerName());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), "inter_impostor");
  // The second argument is the certificate to be issued: among the namesakes, the one whose key
  // verifies its signature is preferred, wherever it stands in the list.
  auto verified = list->FindCertificateBySubject(*leaf->GetIssuerName(), leaf.get());
  ASSERT_NE(verified, nullptr);
  EXPECT_EQ(verified->Name(), "inter");
  // No namesake verifies (the signature is damaged): the first by name.
  TBytes damaged = Chains::Der("leaf");
  // The signature value comes last in a certificate, so flipping one bit of the final octet spoils
  // the signature but leaves lengths and structure intact, and the data still loads.
  damaged.back() ^= 1;
  TScCertificate tampered;
  tampered.SetRawData(damaged);
  auto fallback = list->FindCertificateBySubject(*leaf->GetIssuerName(), &tampered);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->Name(), "inter_impostor");
  EXPECT_EQ(list->FindCertificateBySubject(*LoadShared("name_c")->GetSubjectName()), nullptr);
  // Here the search is by the name given with SetName, and case does not matter: "ROOT" finds
  // "root".
  EXPECT_EQ(list->FindCertificate("ROOT")->GetSubject(), "Orvelle Test Root");
  EXPECT_EQ(list->GetCertificate(0)->Name(), "root");
}

TEST(CertificateChain, SystemBundleSelfSignedRootsVerify) {
  const auto certs = asn1_test::LoadPemCertificates(x509_test::BundlePath());
  if (certs.empty()) GTEST_SKIP() << "no trust bundle";
  int selfIssued = 0;
  for (const auto& der : certs) {
    TScCertificate cert;
    ASSERT_NO_THROW(cert.SetRawData(der));
    // A certificate issued under another name cannot be self-signed, so it is left out and not
    // counted.
    if (!cert.GetIssuerName()->IsEqual(cert.GetSubjectName())) continue;
    ++selfIssued;
    SCOPED_TRACE(cert.GetSubject());
    EXPECT_TRUE(cert.GetSelfSigned());
    TScCertificateStatusSet status;
    TScCertificateChain::VerifyChain(nullptr, {&cert}, status);
    // Only the trust status is checked. The clock is not pinned here, and a root in the system's
    // bundle may be expired or carry an old signature without this test failing.
    EXPECT_FALSE(status.contains(S::csUntrustedRoot));
  }
  // Guards against a loop that skipped every certificate and so checked nothing.
  EXPECT_GT(selfIssued, 0);
}

// The DER of a private key file of the test chains.
TBytes PrivateKeyDer(const std::string& file) {
  x509_test::TempDir dir;
  // Converts the key to unencrypted PKCS#8 in DER, the form in which the test below imports it.
  // The bytes are read back before the temporary folder goes out of scope.
  RunCommand("openssl pkcs8 -topk8 -nocrypt -in '" + Chains::Dir() + "/" + file +
             "' -outform DER -out '" + dir.File("key.der") + "'");
  return x509_test::ReadFileBytes(dir.File("key.der"));
}

TEST(CertificateChain, KeyPairCheck) {
  REQUIRE_CHAINS();
  // Not taken from LoadShared, since saving a private key changes the certificate for whoever else
  // holds it.
  auto cert = std::make_shared<TScCertificate>();
  cert->SetRawData(Chains::Der("leaf"));
  std::shared_ptr<TScKey> key = cert->GetKey();
  ASSERT_FALSE(key->GetIsPrivate());

  // The certificate's own private key completes its key.
  key->LoadFromBytes(PrivateKeyDer("leaf.key"), TScKeyImportFormat::kfPKCS8,
                     TScAsymmetricAlgorithm::aaRSA, false);
  // Loading alone does not settle anything; the check that the private key belongs to the
  // certificate is made on saving, as the refusal further down shows.
  key->SaveToStorage();
  EXPECT_TRUE(cert->GetKey()->GetIsPrivate());
  const TBytes data = {1, 2, 3};
  const TBytes signature =
      cert->Sign(data, TScHashAlgorithm::haSHA2_256, TScPaddingMode::pmPKCS1Signature);
  // Signing uses the private key just added, and verifying goes through the certificate's public
  // key, so success proves that the two belong together.
  EXPECT_TRUE(cert->VerifySign(data, signature, TScHashAlgorithm::haSHA2_256,
                               TScPaddingMode::pmPKCS1Signature));

  // Another key is refused and the certificate's key put back.
  key->LoadFromBytes(PrivateKeyDer("other.key"), TScKeyImportFormat::kfPKCS8,
                     TScAsymmetricAlgorithm::aaRSA, false);
  EXPECT_EQ(ErrorOf([&] { key->SaveToStorage(); }), E::seCertKeyCannotBeChanged);
  // The signature made before the refused key still verifies, so the public key is the original
  // one. The check below shows that the private part was kept too, and the failed save did not
  // reduce the certificate to its public key.
  EXPECT_TRUE(cert->VerifySign(data, signature, TScHashAlgorithm::haSHA2_256,
                               TScPaddingMode::pmPKCS1Signature));
  EXPECT_TRUE(cert->GetKey()->GetIsPrivate());
}

}  // namespace
}  // namespace orvelle
