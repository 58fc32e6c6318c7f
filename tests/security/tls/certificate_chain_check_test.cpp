#include "security/tls/certificate_chain_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "security/support/store_folders.h"
#include "security/tls/security_options.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "security/x509/stores/system_cert_storage.h"
#include "support/chain_cases.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"
#include "support/trust_stores.h"

namespace orvelle {
namespace {

using S = TScCertificateStatus;
using tls_test::Hex;
using tls_test::PkiClock;
using tls_test::ScopedEnv;
using tls_test::StatusNames;
using tls_test::TempDir;
using tls_test::TestPki;

// The chain check over certificates of the test PKI, with the test bundle
// as "Root" and an empty "CA" unless a test says otherwise.
class ChainCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    clock_ = std::make_unique<PkiClock>();
    UseStores(std::nullopt);
    options_.ChainChecked = true;
    options_.ExpectedHostName = "localhost";
  }
  void TearDown() override { FreeSystemCertStorages(); }

  // CA folder: the intermediate certificates of the "CA" store, or none.
  void UseStores(const std::optional<std::string>& caFolder) {
    tls_test::UseSystemStores(TestPki::Bundle(), caFolder);
  }

  // Only the roots named, as "Root".
  void UseStoresWithBundle(const std::vector<std::string>& roots) {
    std::string text;
    for (const std::string& root : roots) text += tls_test::ReadTextFile(TestPki::Pem(root));
    std::ofstream(bundle_.File("bundle.pem")) << text;
    tls_test::UseSystemStores(bundle_.File("bundle.pem"), std::nullopt);
  }

  TScCertificate* Cert(const std::string& name) {
    auto certificate = std::make_shared<TScCertificate>();
    certificate->SetRawData(TestPki::Der(name));
    held_.push_back(certificate);
    return certificate.get();
  }

  // The verdict for the named certificates in that order; Seen gets the
  // subjects of the chain the validation event saw.
  TScCertificateStatusSet Check(const std::vector<std::string>& names,
                                std::vector<std::string>* seen = nullptr) {
    std::vector<TScCertificate*> list;
    for (const std::string& name : names) list.push_back(Cert(name));
    options_.OnServerCertificateValidation = [&](TScCertificate* server,
                                                 const std::vector<TScCertificate*>& chain,
                                                 TScCertificateStatusSet&) {
      EXPECT_EQ(server, list.front());
      events_++;
      if (seen == nullptr) return;
      seen->clear();
      for (TScCertificate* c : chain) seen->push_back(c->GetSubject());
    };
    return TScTLSCertificateChain::Check(list, options_);
  }

  std::unique_ptr<PkiClock> clock_;
  TempDir bundle_;
  TScSecurityOptions options_;
  std::vector<std::shared_ptr<TScCertificate>> held_;
  int events_ = 0;
};

TEST_F(ChainCheckTest, VerdictsForTheTestPki) {
  struct Case {
    const char* name;
    std::vector<std::string> certificates;
    const char* host;
    TScCertificateStatusSet expected;
  };
  const Case cases[] = {
      {"good chain", {"good", "inter"}, "localhost", {}},
      {"expired leaf", {"expired", "inter"}, "localhost", {S::csExpired}},
      {"not yet valid", {"notyet", "inter"}, "localhost", {S::csExpired}},
      {"unknown root", {"untrusted"}, "localhost", {S::csUntrustedRoot}},
      {"intermediate missing", {"good"}, "localhost", {S::csUntrustedRoot}},
      {"wrong host", {"wronghost", "inter"}, "localhost", {S::csInvalidSubjectName}},
      {"wildcard for one label", {"wronghost", "inter"}, "www.other.test", {}},
      {"wildcard not for two labels",
       {"wronghost", "inter"},
       "a.www.other.test",
       {S::csInvalidSubjectName}},
      {"host by IP address entry", {"good", "inter"}, "127.0.0.1", {}},
      {"IPv6 address entry", {"good", "inter"}, "::1", {}},
      {"address not listed", {"good", "inter"}, "127.0.0.2", {S::csInvalidSubjectName}},
      {"common name without SAN", {"cnonly", "inter"}, "localhost", {}},
      {"IP host never by common name", {"cnonly", "inter"}, "127.0.0.1", {S::csInvalidSubjectName}},
      {"only an IP entry: the common name counts", {"ip", "inter"}, "ip-host", {}},
      {"only an IP entry, by address", {"ip", "inter"}, "127.0.0.1", {}},
      {"no usable name", {"nocn", "inter"}, "localhost", {S::csInvalidSubjectName}},
      {"no host expected", {"wronghost", "inter"}, "", {}},
      {"critical EKU without serverAuth",
       {"eku_client_crit", "inter"},
       "localhost",
       {S::csInvalidKeyUsage}},
      // Clients read the extended key usage whether critical or not.
      {"EKU not critical without serverAuth",
       {"eku_client", "inter"},
       "localhost",
       {S::csInvalidKeyUsage}},
      {"key usage without digitalSignature",
       {"ku_nosig", "inter"},
       "localhost",
       {S::csInvalidKeyUsage}},
      // The hash of the issuer's signature counts, whatever the keys.
      {"ECDSA with SHA-1", {"sha1", "inter"}, "localhost", {S::csInsecureSignature}},
      {"lone self-signed", {"self"}, "localhost", {S::csOtherError, S::csUntrustedRoot}},
      {"lone self-signed, other host",
       {"self"},
       "other.test",
       {S::csOtherError, S::csUntrustedRoot, S::csInvalidSubjectName}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options_.ExpectedHostName = c.host;
    const int before = events_;
    EXPECT_EQ(StatusNames(Check(c.certificates)), StatusNames(c.expected));
    EXPECT_EQ(events_, before + 1);
  }
}

// Whether `openssl verify -purpose sslserver` accepts Certificate with
// what a server sends after it, for Host, at the tests' pinned moment, at
// OpenSSL 3's default security level (as `openssl s_client` verifies: no
// signature over SHA-1 or MD5 below the trust anchor), with the case's
// further options.
bool OpenSslAccepts(const tls_test::ChainCase& c) {
  std::vector<std::string> argv = {
      "openssl",          "verify",
      "-attime",          std::to_string(DateTimeToUnix(TestPki::MadeAtUtc()) + 3600),
      "-purpose",         "sslserver",
      "-verify_hostname", c.Host,
      "-auth_level",      "1",
      "-CAfile",          TestPki::Bundle()};
  argv.insert(argv.end(), c.OpenSslOptions.begin(), c.OpenSslOptions.end());
  if (*c.Sent != 0) {
    argv.push_back("-untrusted");
    argv.push_back(TestPki::Dir() + "/" + c.Sent);
  }
  argv.push_back(TestPki::Pem(c.Certificate));
  return tls_test::RunProgram(argv) == 0;
}

// The chains of the shared table as the server sends them, checked as the
// certificate checker has them checked (a self-signed server certificate
// trusted as itself): the verdict, the fault the checker's reason is made
// from, and openssl's verdict beside it.
TEST_F(ChainCheckTest, ConstraintsAndPathsAsClientsJudgeThem) {
  options_.TrustSelfSignedCertificate = true;
  for (const tls_test::ChainCase& c : tls_test::ChainCases()) {
    SCOPED_TRACE(c.Name);
    std::vector<TScCertificate*> list{Cert(c.Certificate)};
    if (*c.Sent != 0) {
      for (const TBytes& der : security_test::LoadPemCertificates(TestPki::Dir() + "/" + c.Sent)) {
        auto certificate = std::make_shared<TScCertificate>();
        certificate->SetRawData(der);
        held_.push_back(certificate);
        list.push_back(certificate.get());
      }
    }
    options_.ExpectedHostName = c.Host;
    options_.OnServerCertificateValidation = nullptr;
    TScChainProblem problem;
    problem.Fault = TScChainFault::cfServerAuth;  // overwritten
    const TScCertificateStatusSet status = TScTLSCertificateChain::Check(list, options_, &problem);
    EXPECT_EQ(StatusNames(status), StatusNames(c.Flags));
    EXPECT_EQ(static_cast<int>(problem.Fault), static_cast<int>(c.Fault));
    if (*c.DateOf != 0) {
      TScCertificate dated;
      dated.SetRawData(TestPki::Der(c.DateOf));
      EXPECT_EQ(problem.Date, problem.Fault == TScChainFault::cfNotYetValid ? dated.GetNotBefore()
                                                                            : dated.GetNotAfter());
    }
    const bool accepted = c.Verdict == tls_test::ChainVerdict::Accepted;
    EXPECT_EQ(OpenSslAccepts(c), c.OpenSslAgrees ? accepted : !accepted);
  }
}

// What the problem names for a refused chain: the certificate, the
// authority whose rule it breaks, and the name or extension.
TEST_F(ChainCheckTest, ProblemsNameTheCertificatesConcerned) {
  struct Case {
    std::vector<std::string> certificates;
    TScChainFault fault;
    TScChainRole role;
    const char* subject;
    const char* authority;
    const char* detail;
  };
  using R = TScChainRole;
  const Case cases[] = {
      {{"under_expired", "inter_expired"},
       TScChainFault::cfExpired,
       R::crIntermediate,
       "Orvelle Test Expired Intermediate",
       "",
       ""},
      {{"under_subca0", "subca0", "inter"},
       TScChainFault::cfPathLength,
       R::crIntermediate,
       "Orvelle Test Sub CA",
       "Orvelle Test Intermediate CA",
       ""},
      {{"nc_exclude_leaf", "nc_exclude"},
       TScChainFault::cfNameExcluded,
       R::crServer,
       "localhost",
       "Orvelle Test No Localhost CA",
       "localhost"},
      {{"dup_san", "inter"},
       TScChainFault::cfDuplicateExtension,
       R::crServer,
       "localhost",
       "",
       "2.5.29.17"},
      {{"crit_leaf"},
       TScChainFault::cfUnknownCriticalExtension,
       R::crRoot,
       "Orvelle Test Critical Root",
       "",
       "1.2.3.4.5"},
      {{"crit_uuid", "inter"},
       TScChainFault::cfUnknownCriticalExtension,
       R::crServer,
       "localhost",
       "",
       "2.25.329800735698586629295641978511506172918"},
      {{"under_nc_unreadable", "nc_unreadable"},
       TScChainFault::cfUndecodableExtension,
       R::crIntermediate,
       "Orvelle Test Unreadable Constraints CA",
       "",
       "2.5.29.30"},
      {{"nc_empty_name", "nc_inside"},
       TScChainFault::cfNameUnsupported,
       R::crServer,
       "localhost",
       "Orvelle Test Localhost CA",
       "DNSName \"\""},
      {{"old_leaf"}, TScChainFault::cfExpired, R::crRoot, "Orvelle Test Old Root", "", ""},
      // A server certificate on a key clients refuse (the handshake refuses
      // it before the chain is checked; the path check names it all the
      // same).
      {{"rsa768", "inter"}, TScChainFault::cfWeakKey, R::crServer, "localhost", "", ""},
      // A subject left empty: the certificate is named by its subjectAltName.
      {{"anonymous_rsa768", "inter"}, TScChainFault::cfWeakKey, R::crServer, "localhost", "", ""},
      {{"untrusted"},
       TScChainFault::cfUntrustedRoot,
       R::crServer,
       "localhost",
       "Orvelle Rogue Root",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificates.front());
    std::vector<TScCertificate*> list;
    for (const std::string& name : c.certificates) list.push_back(Cert(name));
    TScChainProblem problem;
    TScTLSCertificateChain::Check(list, options_, &problem);
    EXPECT_EQ(static_cast<int>(problem.Fault), static_cast<int>(c.fault));
    EXPECT_EQ(static_cast<int>(problem.Role), static_cast<int>(c.role));
    EXPECT_EQ(problem.Subject, c.subject);
    EXPECT_EQ(problem.Authority, c.authority);
    EXPECT_EQ(problem.Detail, c.detail);
  }
}

TEST_F(ChainCheckTest, OtherPathsWhenThePathAsSentFails) {
  std::vector<std::string> seen;
  // The root cross-signed by an expired one: the trust store's copy of the
  // same name and key ends the path before the expired root.
  EXPECT_EQ(StatusNames(Check({"pain_leaf", "pain_inter", "pain_cross"}, &seen)), "[]");
  EXPECT_EQ(seen, (std::vector<std::string>{"localhost", "Orvelle Test Pain Intermediate",
                                            "Orvelle Test Pain Root"}));
  // A root renewed on a new key: the old root's namesake cannot have
  // signed the leaf; the self-issued certificate of the new key leads to it.
  EXPECT_EQ(StatusNames(Check({"roll_leaf", "roll_link"}, &seen)), "[]");
  EXPECT_EQ(seen, (std::vector<std::string>{"localhost", "Orvelle Test Rollover Root",
                                            "Orvelle Test Rollover Root"}));
  // When no path is valid, the first one tried gives the verdict: the
  // expired root through the cross-signed certificate, with no trusted copy
  // of the root it certifies.
  UseStoresWithBundle({"old_root"});
  EXPECT_EQ(StatusNames(Check({"pain_leaf", "pain_inter", "pain_cross"}, &seen)),
            StatusNames({S::csExpired}));
  EXPECT_EQ(seen.back(), "Orvelle Test Old Root");
}

TEST_F(ChainCheckTest, IssuerOrderAndCompletionFromTheRootStore) {
  std::vector<std::string> seen;
  // Received as [leaf, root, intermediate]: the root is left out and taken
  // from the store.
  EXPECT_EQ(StatusNames(Check({"good", "root", "inter"}, &seen)), "[]");
  EXPECT_EQ(seen, (std::vector<std::string>{"localhost", "Orvelle Test Intermediate CA",
                                            "Orvelle Test Root CA"}));
  EXPECT_NE(held_[1], nullptr);
  // Strangers in the message are skipped.
  EXPECT_EQ(StatusNames(Check({"good", "rogue_root", "inter"}, &seen)), "[]");
  EXPECT_EQ(seen.size(), 3u);
  // Without ChainChecked the message order stands.
  options_.ChainChecked = false;
  EXPECT_EQ(StatusNames(Check({"good", "inter"}, &seen)), "[]");
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ChainCheckTest, CrossSignedRootIsReplacedByTheStoreCopy) {
  options_.ExpectedHostName = "cross.test";
  std::vector<std::string> seen;
  EXPECT_EQ(StatusNames(Check({"cross_leaf", "r3", "isrg_cross"}, &seen)), "[]");
  ASSERT_EQ(seen, (std::vector<std::string>{"cross.test", "R3", "ISRG Root X1"}));
  // The chain ends at the store's self-signed copy, not the cross-signed one.
  TScCertificate* cross = held_.back().get();
  EXPECT_FALSE(cross->GetSelfSigned());
  // The older root itself is nowhere trusted: without the drop the chain
  // would end there (a CA certificate as server certificate also fails the
  // name and key-usage checks).
  EXPECT_EQ(StatusNames(Check({"isrg_cross"})),
            StatusNames({S::csUntrustedRoot, S::csInvalidSubjectName, S::csInvalidKeyUsage}));
}

TEST_F(ChainCheckTest, SelfSignedTrustedWhenAskedAndStillChecked) {
  options_.TrustSelfSignedCertificate = true;
  EXPECT_EQ(StatusNames(Check({"self"})), "[]");
  options_.ExpectedHostName = "other.test";
  EXPECT_EQ(StatusNames(Check({"self"})), StatusNames({S::csInvalidSubjectName}));
  EXPECT_EQ(events_, 2);
}

TEST_F(ChainCheckTest, CompletionFromTheCAStoreAndTheOptions) {
  // The intermediate in the "CA" store completes a chain the server sent
  // without it, and its root comes from "Root".
  TempDir ca;
  ASSERT_EQ(tls_test::RunProgram({"cp", TestPki::Pem("inter"), ca.File("inter.pem")}), 0);
  UseStores(ca.Path());
  std::vector<std::string> seen;
  EXPECT_EQ(StatusNames(Check({"good"}, &seen)), "[]");
  EXPECT_EQ(seen.size(), 3u);

  // A CA certificate in the options anchors the chain instead of the stores.
  SetSystemCertStorages(nullptr, nullptr);
  EXPECT_EQ(StatusNames(Check({"good", "inter"})), StatusNames({S::csUntrustedRoot}));
  options_.CACertificate = Cert("root");
  EXPECT_EQ(StatusNames(Check({"good", "inter"}, &seen)), "[]");
  EXPECT_EQ(seen.size(), 2u);  // taken out again before the event
  options_.CACertificate = nullptr;

  // A trusted storage: the issuer from there, its root from "Root".
  UseStores(std::nullopt);
  TScCryptoAPIStorage trusted;
  trusted.SetCertStoreName("CA");
  {
    ScopedEnv variable("ORVELLE_CA_DIR", ca.Path());
    trusted.GetCertificates()->GetCount();
  }
  options_.TrustedStorage = &trusted;
  EXPECT_EQ(StatusNames(Check({"good"}, &seen)), "[]");
  EXPECT_EQ(seen.size(), 3u);
}

// A root the user saved into the current user's "Root" store anchors the
// chains under it from the next start on (the stores are read once), and
// no longer once it is deleted.
TEST_F(ChainCheckTest, ARootInTheUsersRootStoreIsATrustAnchor) {
  security_test::StoreFolders folders;
  UseStores(std::nullopt);
  EXPECT_EQ(StatusNames(Check({"untrusted"})), StatusNames({S::csUntrustedRoot}));
  {
    TScCryptoAPIStorage userRoot;
    userRoot.SetCertStoreName("Root");
    userRoot.ImportCertificate("My own root", TestPki::Der("rogue_root"));
  }
  EXPECT_EQ(StatusNames(Check({"untrusted"})), StatusNames({S::csUntrustedRoot}));
  UseStores(std::nullopt);
  std::vector<std::string> seen;
  EXPECT_EQ(StatusNames(Check({"untrusted"}, &seen)), "[]");
  EXPECT_EQ(seen, (std::vector<std::string>{"localhost", "Orvelle Rogue Root"}));
  // The system's roots still count beside it.
  EXPECT_EQ(StatusNames(Check({"good", "inter"})), "[]");
  {
    TScCryptoAPIStorage userRoot;
    userRoot.SetCertStoreName("root");
    auto list = userRoot.GetCertificates();
    list->Remove(list->FindCertificate("My own root").get());
  }
  UseStores(std::nullopt);
  EXPECT_EQ(StatusNames(Check({"untrusted"})), StatusNames({S::csUntrustedRoot}));
}

TEST_F(ChainCheckTest, EventDecidesTheResult) {
  std::vector<TScCertificate*> list{Cert("untrusted")};
  options_.OnServerCertificateValidation = [](TScCertificate*, const std::vector<TScCertificate*>&,
                                              TScCertificateStatusSet& status) {
    EXPECT_TRUE(status.contains(S::csUntrustedRoot));
    status = {S::csCRLNotFound};
  };
  EXPECT_EQ(StatusNames(TScTLSCertificateChain::Check(list, options_)),
            StatusNames({S::csCRLNotFound}));
  try {
    TScTLSCertificateChain::Check({}, options_);
    FAIL() << "no exception";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seCertificateNotExists);
  }
}

TEST(ChainCheckVerdict, StatusToAlertCodeAndExcuses) {
  struct Case {
    S status;
    TScErrorCode code;
    const char* excusedBy;  // '' when nothing excuses it
  };
  using E = TScErrorCode;
  const Case cases[] = {
      {S::csOtherError, E::seCertificateNotValid, "validity"},
      {S::csExpired, E::seCertNotValidityPeriod, "validity"},
      {S::csInsecureSignature, E::seInsecureSignature, "insecurity"},
      {S::csForbiddenSignature, E::seForbiddenSignature, ""},
      {S::csInvalidPolicies, E::seInvalidPolicies, ""},
      {S::csUnknownCriticalExtension, E::seUnknownCriticalExtension, ""},
      {S::csCRLNotFound, E::seCRLNotFound, ""},
      {S::csCRLIsNotValid, E::seCRLIsNotValid, ""},
      {S::csCertificateIsRevoked, E::seCertificateIsRevoked, ""},
      {S::csInvalidBasicConstraints, E::seCertCANotValid, "constraints"},
      {S::csInvalidKeyUsage, E::seCertKeyUsageNotValid, "constraints"},
      {S::csIssuerNotEqualSubject, E::seIssuerNotEqualSubject, ""},
      {S::csInvalidSubjectName, E::seInvalidSubjectName, ""},
      {S::csUntrustedRoot, E::seCertNotTrusted, ""},
      {S::csInvalidSignature, E::seCertSignatureNotValid, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CertificateStatusName(c.status));
    EXPECT_EQ(TScTLSCertificateChain::StatusErrorCode(c.status), c.code);
    for (const std::string which : {"validity", "constraints", "insecurity"}) {
      TScSecurityOptions options;
      options.IgnoreServerCertificateValidity = which == "validity";
      options.IgnoreServerCertificateConstraints = which == "constraints";
      options.IgnoreServerCertificateInsecurity = which == "insecurity";
      EXPECT_EQ(TScTLSCertificateChain::StatusExcused(c.status, options), which == c.excusedBy)
          << which;
    }
  }
}

TEST(MatchHostName, Rfc6125Table) {
  struct Case {
    const char* host;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"a.site.lan", "*.site.lan", true},
      {"site.lan", "*.site.lan", false},      // the wildcard needs its own label
      {"a.b.site.lan", "*.site.lan", false},  // and stands for one label only
      {"A.SITE.LAN", "a.site.lan", true},
      {"a.site.lan", "A.Site.Lan", true},
      {"a.site.lan.", "a.site.lan", true},  // a final dot of the host changes nothing
      // A name with an empty label is no name of the preferred syntax.
      {"a.site.lan", "a.site.lan.", false},
      {"a.site.lan", "a..site.lan", false},
      {"a.site.lan", ".a.site.lan", false},
      {"foo.site.lan", "f*.site.lan", false},
      {"a.b.lan", "*.*.lan", false},
      {"a.site.lan", "a.*.lan", false},
      {"a.site.lan", "?.site.lan", false},  // no mask characters
      {"?.site.lan", "?.site.lan", true},
      {"[a].site.lan", "[a].site.lan", true},
      {"a.site.lan", "[a].site.lan", false},
      {"a.site.lan", "", false},
      {"a.lan", "*.lan", false},  // a wildcard over a single label names nothing
      {"a.lan.", "*.lan.", false},
      {"", "*.site.lan", false},
      {"192.168.1.1", "192.168.1.1", false},  // IP literals match iPAddress entries only
      {"192.168.1.1", "*.168.1.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.name);
    EXPECT_EQ(TScTLSCertificateChain::MatchHostName(c.host, c.name), c.match);
  }
}

TEST(MatchHostName, IPAddressEntriesComparedAsAddresses) {
  EXPECT_TRUE(TScTLSCertificateChain::MatchIPAddress("192.168.1.1", Hex("c0a80101")));
  EXPECT_FALSE(TScTLSCertificateChain::MatchIPAddress("192.168.1.2", Hex("c0a80101")));
  EXPECT_TRUE(
      TScTLSCertificateChain::MatchIPAddress("::1", Hex("00000000000000000000000000000001")));
  EXPECT_TRUE(
      TScTLSCertificateChain::MatchIPAddress("[0:0::1]", Hex("00000000000000000000000000000001")));
  EXPECT_FALSE(TScTLSCertificateChain::MatchIPAddress("::1", Hex("7f000001")));
  EXPECT_FALSE(TScTLSCertificateChain::MatchIPAddress("localhost", Hex("7f000001")));
}

}  // namespace
}  // namespace orvelle
