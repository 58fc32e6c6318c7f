// What a CA puts on the path below it, as RFC 5280 6.1 validates it: every
// certificate in date, path lengths, name constraints, extensions nobody
// handles, and the first fault of a path as the problem a user is told.
// The chains come from the TLS tests' PKI; openssl judges the same paths.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/support/test_pki_files.h"
#include "security/support/test_programs.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_chain.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/name_constraints.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using asn1_test::Tlv;
using security_test::TestPki;
using x509_test::Str;
using S = TScCertificateStatus;
using F = TScChainFault;
using V = TScNameConstraintVerdict;

#define REQUIRE_PKI() \
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI"

// The clock an hour after the PKI was made, for the life of the object.
class PkiMoment {
 public:
  PkiMoment() : at_(TestPki::MadeAtUtc() + 1.0 / 24), scope_(std::make_shared<ManualClock>(at_)) {}
  int64_t UnixTime() const { return DateTimeToUnix(at_); }

 private:
  TDateTime at_;
  ScopedClock scope_;
};

std::shared_ptr<TScCertificate> LoadFromPki(const std::string& name) {
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(TestPki::Der(name));
  return certificate;
}

// ---- Name constraints, from hand-made extension values ----

// GeneralName tags of a subtree's base.
constexpr uint8_t kMail = 0x81;
constexpr uint8_t kDNS = 0x82;
constexpr uint8_t kURI = 0x86;
constexpr uint8_t kIP = 0x87;

TBytes Subtree(uint8_t tag, const TBytes& base, int minimum = 0) {
  TBytes content = Tlv(tag, base);
  if (minimum != 0) {
    const TBytes distance = Tlv(0x80, {static_cast<uint8_t>(minimum)});
    content.insert(content.end(), distance.begin(), distance.end());
  }
  return Tlv(0x30, content);
}

std::unique_ptr<TScCertNameConstraintsExtension> Constraints(const std::vector<TBytes>& permitted,
                                                             const std::vector<TBytes>& excluded) {
  TBytes body;
  for (const auto* list : {&permitted, &excluded}) {
    if (list->empty()) continue;
    TBytes subtrees;
    for (const TBytes& s : *list) subtrees.insert(subtrees.end(), s.begin(), s.end());
    const TBytes tagged = Tlv(list == &permitted ? 0xA0 : 0xA1, subtrees);
    body.insert(body.end(), tagged.begin(), tagged.end());
  }
  return std::make_unique<TScCertNameConstraintsExtension>("2.5.29.30", Tlv(0x30, body), true);
}

TEST(NameConstraints, FormsAndSubtrees) {
  REQUIRE_PKI();
  struct Case {
    const char* name;
    std::vector<TBytes> permitted;
    std::vector<TBytes> excluded;
    const char* certificate;
    TScChainRole role;
    V verdict;
    const char* decisive;
  };
  const TScChainRole server = TScChainRole::crServer;
  const TBytes net127 = {127, 0, 0, 0, 255, 0, 0, 0};
  const TBytes net10 = {10, 0, 0, 0, 255, 0, 0, 0};
  TBytes loopback6(16, 0);
  loopback6[15] = 1;
  TBytes host6 = loopback6;
  host6.insert(host6.end(), 16, 0xFF);
  const Case cases[] = {
      // good: DNS:localhost, IP:127.0.0.1, IP:::1, subject CN=localhost.
      {"DNS name equal to the base",
       {Subtree(kDNS, Str("localhost"))},
       {},
       "good",
       server,
       V::ncWithin,
       ""},
      {"case does not count",
       {Subtree(kDNS, Str("LOCALHOST"))},
       {},
       "good",
       server,
       V::ncWithin,
       ""},
      // A base with an empty label is no DNS name; clients read it each
      // their own way, so it cannot be checked.
      {"a final dot",
       {Subtree(kDNS, Str("localhost."))},
       {},
       "good",
       server,
       V::ncUnsupported,
       "localhost"},
      {"a lone dot", {}, {Subtree(kDNS, Str("."))}, "good", server, V::ncUnsupported, "localhost"},
      {"two dots",
       {Subtree(kDNS, Str("..localhost"))},
       {},
       "good",
       server,
       V::ncUnsupported,
       "localhost"},
      {"a base matches whole labels only",
       {Subtree(kDNS, Str("host"))},
       {},
       "good",
       server,
       V::ncNotPermitted,
       "localhost"},
      {"a base with a leading dot is for names below it",
       {Subtree(kDNS, Str(".localhost"))},
       {},
       "good",
       server,
       V::ncNotPermitted,
       "localhost"},
      {"an empty base permits every name",
       {Subtree(kDNS, {})},
       {},
       "good",
       server,
       V::ncWithin,
       ""},
      // wronghost: DNS:other.test, DNS:*.other.test.
      {"names below the base",
       {Subtree(kDNS, Str("other.test"))},
       {},
       "wronghost",
       server,
       V::ncWithin,
       ""},
      {"excluded base",
       {},
       {Subtree(kDNS, Str("other.test"))},
       "wronghost",
       server,
       V::ncExcluded,
       "other.test"},
      // The wildcard stands for www.other.test, among others.
      {"an excluded name the wildcard stands for",
       {},
       {Subtree(kDNS, Str("WWW.other.test"))},
       "wronghost",
       server,
       V::ncExcluded,
       "*.other.test"},
      {"the wildcard stands for one label only",
       {},
       {Subtree(kDNS, Str("a.www.other.test")), Subtree(kDNS, Str(".www.other.test"))},
       "wronghost",
       server,
       V::ncWithin,
       ""},
      {"excluded wins over permitted",
       {Subtree(kDNS, Str("test"))},
       {Subtree(kDNS, Str("*.other.test"))},
       "wronghost",
       server,
       V::ncExcluded,
       "*.other.test"},
      // cnonly: CN=localhost and no subjectAltName.
      {"the server certificate's common name",
       {Subtree(kDNS, Str("example.com"))},
       {},
       "cnonly",
       server,
       V::ncNotPermitted,
       "localhost"},
      {"a CA's common name is no host name",
       {Subtree(kDNS, Str("example.com"))},
       {},
       "cnonly",
       TScChainRole::crIntermediate,
       V::ncWithin,
       ""},
      // nocn: O=Orvelle Test, OU=No Common Name; no DNS name at all.
      {"a common name that is no host name",
       {Subtree(kDNS, Str("example.com"))},
       {},
       "nocn",
       server,
       V::ncWithin,
       ""},
      // ip: CN=ip-host, IP:127.0.0.1.
      {"address inside the range", {Subtree(kIP, net127)}, {}, "ip", server, V::ncWithin, ""},
      {"address outside the range",
       {Subtree(kIP, net10)},
       {},
       "ip",
       server,
       V::ncNotPermitted,
       "127.0.0.1"},
      {"excluded IPv6 address", {}, {Subtree(kIP, host6)}, "good", server, V::ncExcluded, "::1"},
      {"an IPv4 range permits no IPv6 address",
       {Subtree(kIP, net127)},
       {},
       "good",
       server,
       V::ncNotPermitted,
       "::1"},
      {"both families permitted",
       {Subtree(kIP, net127), Subtree(kIP, host6)},
       {},
       "good",
       server,
       V::ncWithin,
       ""},
      // RFC 5280 asks for CIDR ranges: ones, then zeros.
      {"a mask that is no CIDR mask",
       {Subtree(kIP, {127, 0, 0, 0, 255, 0, 255, 0})},
       {},
       "ip",
       server,
       V::ncUnsupported,
       "127.0.0.1"},
      {"a range that is no range",
       {Subtree(kIP, {127, 0, 0, 1, 255})},
       {},
       "ip",
       server,
       V::ncUnsupported,
       "127.0.0.1"},
      // mail_leaf: email:admin@Example.COM, DNS:localhost.
      {"mailbox host",
       {Subtree(kMail, Str("example.com"))},
       {},
       "mail_leaf",
       server,
       V::ncWithin,
       ""},
      {"mailbox domain below",
       {Subtree(kMail, Str(".com"))},
       {},
       "mail_leaf",
       server,
       V::ncWithin,
       ""},
      {"mailbox host is no domain below it",
       {Subtree(kMail, Str(".example.com"))},
       {},
       "mail_leaf",
       server,
       V::ncNotPermitted,
       "admin@Example.COM"},
      {"one mailbox",
       {Subtree(kMail, Str("admin@example.com"))},
       {},
       "mail_leaf",
       server,
       V::ncWithin,
       ""},
      {"the local part to the letter",
       {Subtree(kMail, Str("Admin@example.com"))},
       {},
       "mail_leaf",
       server,
       V::ncNotPermitted,
       "admin@Example.COM"},
      {"excluded mail host",
       {},
       {Subtree(kMail, Str("example.com"))},
       "mail_leaf",
       server,
       V::ncExcluded,
       "admin@Example.COM"},
      // Forms and distances that cannot be checked refuse only a
      // certificate with a name of that form.
      {"URI constraint, no URI",
       {Subtree(kURI, Str(".example.com"))},
       {},
       "good",
       server,
       V::ncWithin,
       ""},
      {"URI constraint and a URI",
       {Subtree(kURI, Str(".example.com"))},
       {},
       "nc_uri_leaf",
       server,
       V::ncUnsupported,
       "https://localhost/"},
      {"a minimum distance",
       {Subtree(kDNS, Str("localhost"), 1)},
       {},
       "good",
       server,
       V::ncUnsupported,
       "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto constraints = Constraints(c.permitted, c.excluded);
    const TScNameConstraintResult result =
        CheckNameConstraints(*constraints, *LoadFromPki(c.certificate), c.role);
    EXPECT_EQ(static_cast<int>(result.Verdict), static_cast<int>(c.verdict));
    EXPECT_EQ(result.Name, c.decisive);
  }
}

TEST(NameConstraints, DirectoryNames) {
  REQUIRE_PKI();
  // nc_dir permits O=Orvelle Test only.
  const auto ca = LoadFromPki("nc_dir");
  const auto* constraints =
      ca->GetExtensions()->FindExtensionByClass<TScCertNameConstraintsExtension>();
  ASSERT_NE(constraints, nullptr);
  EXPECT_EQ(constraints->GetValueAsText(), "Permitted: Directory Address: O=Orvelle Test");
  const TScChainRole server = TScChainRole::crServer;
  // O=Orvelle Test, OU=No Common Name lies below it ...
  EXPECT_EQ(CheckNameConstraints(*constraints, *LoadFromPki("nocn"), server).Verdict, V::ncWithin);
  // ... C=DE, O=Orvelle Test, CN=... does not (the RDNs must begin alike).
  const TScNameConstraintResult inter =
      CheckNameConstraints(*constraints, *LoadFromPki("inter"), server);
  EXPECT_EQ(inter.Verdict, V::ncNotPermitted);
  EXPECT_EQ(inter.Name, "C=DE; O=Orvelle Test; CN=Orvelle Test Intermediate CA");

  // nocn's O=Orvelle Test is a UTF8String. RFC 5280 7.1 compares directory
  // strings of any type after preparation: case and runs of blanks do not
  // count, neither for permitted nor for excluded subtrees.
  auto organization = [](uint8_t stringTag, const char* value) {
    const TBytes attribute =
        Tlv(0x30, asn1_test::Cat({Tlv(0x06, {0x55, 0x04, 0x0A}), Tlv(stringTag, Str(value))}));
    return Subtree(0xA4, Tlv(0x30, Tlv(0x31, attribute)));
  };
  constexpr uint8_t kPrintableString = 0x13;
  constexpr uint8_t kUtf8String = 0x0C;
  const auto nocn = LoadFromPki("nocn");
  struct Case {
    const char* name;
    TBytes subtree;
    bool excluded;
    V verdict;
  };
  const Case cases[] = {
      {"another string type", organization(kPrintableString, "Orvelle Test"), false, V::ncWithin},
      {"another case", organization(kUtf8String, "orvelle TEST"), false, V::ncWithin},
      {"blanks around and inside", organization(kPrintableString, "  Orvelle   Test "), false,
       V::ncWithin},
      {"another name", organization(kPrintableString, "Orvelle Tests"), false, V::ncNotPermitted},
      {"excluded in another type and case", organization(kPrintableString, "ORVELLE TEST"), true,
       V::ncExcluded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = c.excluded ? Constraints({}, {c.subtree}) : Constraints({c.subtree}, {});
    EXPECT_EQ(CheckNameConstraints(*made, *nocn, server).Verdict, c.verdict);
  }
}

// A certificate of 1024 names against 1024 subtrees is checked; one subtree
// more would cost more than the check may.
TEST(NameConstraints, CostIsBounded) {
  REQUIRE_PKI();
  const auto many = LoadFromPki("many_names");  // CN=many.test and a0.test ... a1022.test
  std::vector<TBytes> subtrees(1023, Subtree(kDNS, Str("zz.example")));
  subtrees.push_back(Subtree(kDNS, Str("test")));
  const TScChainRole role = TScChainRole::crIntermediate;
  EXPECT_EQ(CheckNameConstraints(*Constraints(subtrees, {}), *many, role).Verdict, V::ncWithin);
  subtrees.push_back(Subtree(kDNS, Str("test")));
  EXPECT_EQ(CheckNameConstraints(*Constraints(subtrees, {}), *many, role).Verdict,
            V::ncUnsupported);
}

// Few subtrees of long names cost as much as many short ones: the work,
// counted in the characters of the subtrees' bases, is bounded too, for
// one certificate and for what a path spends together.
TEST(NameConstraints, WorkIsBounded) {
  REQUIRE_PKI();
  const auto many = LoadFromPki("many_names");                         // 1023 DNS names
  const TBytes longBase = Str(std::string(990, 'x') + ".zz.example");  // 1001 characters
  const TScChainRole role = TScChainRole::crIntermediate;
  std::vector<TBytes> subtrees(15, Subtree(kDNS, longBase));
  subtrees.push_back(Subtree(kDNS, Str("test")));
  const auto within = Constraints(subtrees, {});  // 1023 * (15 * 1002 + 5): under 2^24
  EXPECT_EQ(CheckNameConstraints(*within, *many, role).Verdict, V::ncWithin);
  subtrees.insert(subtrees.begin(), 2, Subtree(kDNS, longBase));  // 17 long: over
  EXPECT_EQ(CheckNameConstraints(*Constraints(subtrees, {}), *many, role).Verdict,
            V::ncUnsupported);
  // A path's budget: the first check takes its share, the second finds too
  // little left.
  int64_t budget = kMaxNameConstraintWork;
  EXPECT_EQ(CheckNameConstraints(*within, *many, role, &budget).Verdict, V::ncWithin);
  EXPECT_LT(budget, kMaxNameConstraintWork / 2);
  EXPECT_EQ(CheckNameConstraints(*within, *many, role, &budget).Verdict, V::ncUnsupported);
}

// Names meet only the subtrees of their form, but every name and subtree
// taken up costs the path's budget: a path of many names under many
// subtrees of other forms is bounded as well.
TEST(NameConstraints, OtherFormsCostThePathsBudget) {
  REQUIRE_PKI();
  const auto many = LoadFromPki("many_names");  // 1024 names: DNS names and a subject
  const auto mailboxes = Constraints(std::vector<TBytes>(1024, Subtree(kMail, Str("a"))), {});
  const TScChainRole role = TScChainRole::crIntermediate;
  int64_t budget = kMaxNameConstraintWork;
  EXPECT_EQ(CheckNameConstraints(*mailboxes, *many, role, &budget).Verdict, V::ncWithin);
  EXPECT_LT(budget, kMaxNameConstraintWork - 2048);
  budget = 2048;
  EXPECT_EQ(CheckNameConstraints(*mailboxes, *many, role, &budget).Verdict, V::ncUnsupported);
}

TEST(NameConstraints, MalformedValueDoesNotDecode) {
  // Such an extension stays a plain one in its certificate's list, which no
  // check handles: a critical one refuses the certificate.
  try {
    TScCertNameConstraintsExtension("2.5.29.30", {0x30, 0x03, 0xA0, 0x01}, true);
    FAIL() << "decoded";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seWrongExtensionData);
  }
}

// ---- Paths ----

// Whether `openssl verify` accepts the path (leaf first, the trust anchor
// last) at the PKI's moment, at OpenSSL 3's default security level (no
// signature over SHA-1 below the trust anchor).
bool OpenSslAcceptsPath(const std::vector<std::string>& names, int64_t at) {
  std::vector<std::string> argv = {"openssl",     "verify", "-attime", std::to_string(at),
                                   "-auth_level", "1",      "-CAfile", TestPki::Pem(names.back())};
  for (size_t i = 1; i + 1 < names.size(); ++i) {
    argv.push_back("-untrusted");
    argv.push_back(TestPki::Pem(names[i]));
  }
  argv.push_back(TestPki::Pem(names.front()));
  return security_test::RunProgram(argv) == 0;
}

TEST(PathConstraints, Table) {
  REQUIRE_PKI();
  const PkiMoment moment;
  struct Case {
    const char* name;
    std::vector<std::string> path;
    TScCertificateStatusSet status;
    F fault;
    const char* subject;  // of the problem
    bool compareWithOpenSsl;
  };
  const Case cases[] = {
      {"good", {"good", "inter", "root"}, {}, F::cfNone, "", true},
      {"intermediate expired",
       {"under_expired", "inter_expired", "root"},
       {S::csExpired},
       F::cfExpired,
       "Orvelle Test Expired Intermediate",
       true},
      {"intermediate not yet valid",
       {"under_notyet", "inter_notyet", "root"},
       {S::csExpired},
       F::cfNotYetValid,
       "Orvelle Test Future Intermediate",
       true},
      // The trust anchor is checked for its dates as well.
      {"root expired",
       {"old_leaf", "old_root"},
       {S::csExpired},
       F::cfExpired,
       "Orvelle Test Old Root",
       true},
      {"CA below a pathlen:0 CA",
       {"under_subca0", "subca0", "inter", "root"},
       {S::csInvalidBasicConstraints},
       F::cfPathLength,
       "Orvelle Test Sub CA",
       true},
      {"CA below a pathlen:1 CA",
       {"under_subca1", "subca1", "inter_pl1", "root"},
       {},
       F::cfNone,
       "",
       true},
      // roll_old has pathlen:0; the self-issued certificate of its new key
      // does not count.
      {"self-issued CA below a pathlen:0 root",
       {"roll_leaf", "roll_link", "roll_old"},
       {},
       F::cfNone,
       "",
       true},
      {"the old root's namesake did not sign the leaf",
       {"roll_leaf", "roll_old"},
       {S::csInvalidSignature},
       F::cfInvalidSignature,
       "localhost",
       true},
      {"name not permitted",
       {"nc_permit_leaf", "nc_permit", "root"},
       {S::csInvalidBasicConstraints},
       F::cfNameNotPermitted,
       "localhost",
       true},
      {"name excluded",
       {"nc_exclude_leaf", "nc_exclude", "root"},
       {S::csInvalidBasicConstraints},
       F::cfNameExcluded,
       "localhost",
       true},
      {"names inside", {"nc_inside_leaf", "nc_inside", "root"}, {}, F::cfNone, "", true},
      {"directory name not permitted",
       {"nc_dir_leaf", "nc_dir", "root"},
       {S::csInvalidBasicConstraints},
       F::cfNameNotPermitted,
       "localhost",
       true},
      {"unknown critical extension",
       {"crit_unknown", "inter", "root"},
       {S::csUnknownCriticalExtension},
       F::cfUnknownCriticalExtension,
       "localhost",
       true},
      {"two extensions of one kind",
       {"dup_san", "inter", "root"},
       {S::csUnknownCriticalExtension},
       F::cfDuplicateExtension,
       "localhost",
       true},
      {"trust anchor with an unknown critical extension",
       {"crit_leaf", "crit_root"},
       {S::csUnknownCriticalExtension},
       F::cfUnknownCriticalExtension,
       "Orvelle Test Critical Root",
       true},
      // The chain of pain as the server sends it, up to the expired root.
      {"through the cross-signed root",
       {"pain_leaf", "pain_inter", "pain_cross", "old_root"},
       {S::csExpired},
       F::cfExpired,
       "Orvelle Test Old Root",
       true},
      {"to the root's own certificate",
       {"pain_leaf", "pain_inter", "pain_root"},
       {},
       F::cfNone,
       "",
       true},
      {"intermediate signed with SHA-1",
       {"under_weak_inter", "weak_inter", "sha1_root"},
       {S::csInsecureSignature},
       F::cfWeakSignature,
       "Orvelle Test Weak Intermediate",
       true},
      {"leaf signed with ecdsa-with-SHA1",
       {"sha1", "inter", "root"},
       {S::csInsecureSignature},
       F::cfWeakSignature,
       "localhost",
       true},
      {"intermediate on a 768-bit RSA key",
       {"under_weak_key_inter", "weak_key_inter", "root"},
       {S::csInsecureSignature},
       F::cfWeakKey,
       "Orvelle Test 768-bit Intermediate",
       true},
      {"leaf on a 768-bit RSA key",
       {"rsa768", "inter", "root"},
       {S::csInsecureSignature},
       F::cfWeakKey,
       "localhost",
       true},
      {"leaf on a 1024-bit RSA key", {"rsa1024", "inter", "root"}, {}, F::cfNone, "", true},
      // The trust anchor's own signature is not judged.
      {"below a root signed by itself with SHA-1",
       {"under_sha1_root", "sha1_root_inter", "sha1_root"},
       {},
       F::cfNone,
       "",
       true},
      {"no trust anchor",
       {"good", "inter"},
       {S::csUntrustedRoot},
       F::cfUntrustedRoot,
       "Orvelle Test Intermediate CA",
       false},
      // What cannot be read refuses, critical or not.
      {"critical extension of a 128-bit arc",
       {"crit_uuid", "inter", "root"},
       {S::csUnknownCriticalExtension},
       F::cfUnknownCriticalExtension,
       "localhost",
       true},
      {"name constraints that cannot be read",
       {"under_nc_unreadable", "nc_unreadable", "root"},
       {S::csUnknownCriticalExtension},
       F::cfUndecodableExtension,
       "Orvelle Test Unreadable Constraints CA",
       true},
      {"extended key usage that cannot be read",
       {"eku_unreadable", "inter", "root"},
       {S::csUnknownCriticalExtension},
       F::cfUndecodableExtension,
       "localhost",
       true},
      {"empty DNS name under name constraints",
       {"nc_empty_name", "nc_inside", "root"},
       {S::csInvalidBasicConstraints},
       F::cfNameUnsupported,
       "localhost",
       true},
      {"more names and name constraints than a check may compare",
       {"under_nc_many", "nc_many", "root"},
       {S::csInvalidBasicConstraints},
       F::cfNameUnsupported,
       "many.test",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<TScCertificate>> held;
    std::vector<TScCertificate*> path;
    for (const std::string& name : c.path) {
      held.push_back(LoadFromPki(name));
      path.push_back(held.back().get());
    }
    TScCertificateStatusSet status;
    TScChainProblem problem;
    TScCertificateChain::VerifyChain(nullptr, path, status, &problem);
    EXPECT_EQ(status.bits(), c.status.bits());
    EXPECT_EQ(static_cast<int>(problem.Fault), static_cast<int>(c.fault));
    EXPECT_EQ(problem.Subject, c.subject);
    if (c.compareWithOpenSsl) {
      EXPECT_EQ(OpenSslAcceptsPath(c.path, moment.UnixTime()), status.empty());
    }
  }
}

TEST(PathConstraints, ProblemOfTheTopmostFault) {
  REQUIRE_PKI();
  // A year on, the leaf has expired as well as its issuer. The path is told
  // from its anchor down, so the intermediate comes first.
  const ScopedClock later(std::make_shared<ManualClock>(TestPki::MadeAtUtc() + 400));
  const auto leaf = LoadFromPki("under_expired");
  const auto inter = LoadFromPki("inter_expired");
  const auto root = LoadFromPki("root");
  TScCertificateStatusSet status;
  TScChainProblem problem;
  TScCertificateChain::VerifyChain(nullptr, {leaf.get(), inter.get(), root.get()}, status,
                                   &problem);
  EXPECT_EQ(status, TScCertificateStatusSet{S::csExpired});
  EXPECT_EQ(problem.Fault, F::cfExpired);
  EXPECT_EQ(problem.Role, TScChainRole::crIntermediate);
  EXPECT_EQ(problem.Subject, "Orvelle Test Expired Intermediate");
  EXPECT_EQ(problem.Date, inter->GetNotAfter());
}

}  // namespace
}  // namespace orvelle
