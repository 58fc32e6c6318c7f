#include "core/check/cert_checker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/check/grading.h"
#include "core/display.h"
#include "core/host.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/support/store_folders.h"
#include "security/tls/support/chain_cases.h"
#include "security/tls/system_cert_storages.h"
#include "security/tls/transport/socket_exception.h"
#include "security/x509/certificate.h"
#include "security/x509/stores/system_cert_storage.h"
#include "support/check_support.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using check_test::CheckEnvironment;
using check_test::PkiServer;
using check_test::SilentPeer;
using check_test::TestPki;
using S = TCertStatus;

std::string FlagNames(TScCertificateStatusSet set) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    const auto status = static_cast<TScCertificateStatus>(bit);
    if (set.contains(status))
      out += std::string(out.empty() ? "" : ",") + CertificateStatusName(status);
  }
  return out;
}

TEST(MatchHostPattern, Table) {
  struct Case {
    const char* pattern;
    const char* host;
    bool match;
  };
  const Case cases[] = {
      {"*.b.c", "a.b.c", true},
      {"*.b.c", "b.c", false},
      {"*.b.c", "x.a.b.c", false},
      {"*.B.C", " A.b.c ", true},
      {" www.site.lan\t", "WWW.SITE.LAN", true},
      {"www.site.lan", "site.lan", false},
      {"*.", "a.", false},  // too short to be a wildcard
      {"*", "anything", false},
      {"a*.b.c", "ab.b.c", false},
      {"*.b.c", "a", false},      // a host without a dot
      {"*.lan", "a.lan", false},  // a wildcard over a single label names nothing
      {"*.LAN", "a.lan", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.host);
    EXPECT_EQ(TCertChecker::MatchHostPattern(c.pattern, c.host), c.match);
  }
}

// As the chain check matches the host (RFC 6125): the common name only
// without DNS names, an address only against the SANs' addresses.
TEST(MatchesHostName, SansThenCommonName) {
  struct Case {
    const char* sans;
    const char* commonName;
    const char* address;
    bool match;
  };
  const Case cases[] = {
      {"*.site.lan,other.lan", "legacy.lan", "a.site.lan", true},
      {"*.site.lan,other.lan", "legacy.lan", "OTHER.lan", true},
      {"*.site.lan,other.lan", "legacy.lan", "site.lan", false},
      // DNS names that do not match: the common name does not count.
      {"*.site.lan,other.lan", "legacy.lan", "legacy.lan", false},
      {"", "legacy.lan", "legacy.lan", true},
      {"", "", "legacy.lan", false},
      // Names of other kinds leave the common name counting.
      {"127.0.0.1,::1", "localhost", "localhost", true},
      {"admin@site.lan,https://site.lan/,\"CN=x; O=y\"", "site.lan", "site.lan", true},
      {"\"a b\",plain", "a b", "plain", true},
      {"\"a b\",plain", "a b", "a b", false},
      // An address against addresses, in any of its forms, never against
      // a DNS name or the common name.
      {"127.0.0.1,::1", "localhost", "127.0.0.1", true},
      {"127.0.0.1,::1", "localhost", "0:0:0:0:0:0:0:1", true},
      {"127.0.0.1,::1", "localhost", "[::1]", true},
      {"127.0.0.1,::1", "localhost", "127.0.0.2", false},
      {"localhost", "127.0.0.1", "127.0.0.1", false},
      {"", "127.0.0.1", "127.0.0.1", false},
      // A host written with its final dot, blanks around either side.
      {"localhost", "", "localhost.", true},
      {" localhost\t", "", " LOCALHOST ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sans) + " / " + c.commonName + " / " + c.address);
    TCertificateInfo info;
    info.SANs = c.sans;
    info.SubjectCN = c.commonName;
    EXPECT_EQ(TCertChecker::MatchesHostName(info, c.address), c.match);
  }
}

TEST(CommaText, JoinQuotesAndSplitRestores) {
  const std::vector<std::string> items = {"a.lan",      "",      "with blank", "x,y",
                                          "say \"hi\"", "\tctl", "127.0.0.1",  "::1"};
  const std::string text = TCertChecker::JoinCommaText(items);
  EXPECT_EQ(text, "a.lan,\"\",\"with blank\",\"x,y\",\"say \"\"hi\"\"\",\"\tctl\",127.0.0.1,::1");
  EXPECT_EQ(TCertChecker::SplitCommaText(text), items);
  EXPECT_EQ(TCertChecker::SplitCommaText(""), std::vector<std::string>{});
  // Unquoted blanks separate too; a trailing comma adds an empty item.
  EXPECT_EQ(TCertChecker::SplitCommaText("a b,c,"), (std::vector<std::string>{"a", "b", "c", ""}));
}

TEST(ClassifyFailure, Table) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    S status;
  };
  const Case cases[] = {
      {"connect timed out",
       [] { throw SocketException("Cannot connect to server on host 'x': Connection timed out"); },
       S::csUnreachable},
      {"refused", [] { throw SocketException("Cannot connect ...\r\nConnection refused."); },
       S::csUnreachable},
      {"read time-out",
       [] {
         throw SocketException(
             "Error on data reading from the connection:\r\nConnection timed out.");
       },
       S::csUnreachable},
      {"network unreachable", [] { throw Exception("Network is unreachable"); }, S::csUnreachable},
      {"TIMEOUT in capitals", [] { throw Exception("TIMEOUT"); }, S::csUnreachable},
      {"unknown host",
       [] {
         throw SocketException(
             "Unknown host 'nowhere.invalid'.\r\nSocket Error Code: -2($FFFFFFFE)");
       },
       S::csUnreachable},
      {"reset", [] { throw SocketException("Connection reset by peer"); }, S::csUnreachable},
      {"other socket failure", [] { throw SocketException("Broken pipe"); }, S::csTLSError},
      {"security error mentioning connect",
       [] { throw EScError(TScErrorCode::seConnectionClosed); }, S::csTLSError},
      {"alert", [] { throw EScError(TScErrorCode::seCertNotTrusted); }, S::csTLSError},
      {"not an Exception", [] { throw std::runtime_error("connect"); }, S::csTLSError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      FAIL();
    } catch (const std::exception& e) {
      EXPECT_EQ(TCertChecker::ClassifyFailure(e), c.status) << e.what();
    }
  }
}

TEST(DecideStatus, Table) {
  const TDateTime now = 46000.5;  // a fixed local time
  auto info = [&](double notBefore, double notAfter, const char* sans) {
    TCertificateInfo i;
    i.NotBefore = notBefore == 0 ? 0 : now + notBefore;
    i.NotAfter = notAfter == 0 ? 0 : now + notAfter;
    i.SANs = sans;
    i.SubjectCN = "cn.lan";
    return i;
  };
  const TScCertificateStatusSet none;
  const TScCertificateStatusSet untrusted{TScCertificateStatus::csUntrustedRoot};
  struct Case {
    const char* name;
    TCertificateInfo info;
    TScCertificateStatusSet flags;
    S status;
  };
  const Case cases[] = {
      {"fresh", info(-1, 200, "a.lan"), none, S::csOK},
      {"31 days", info(-1, 31.5, "a.lan"), none, S::csOK},
      {"30 days", info(-1, 30.5, "a.lan"), none, S::csExpiring},
      {"no end date", info(0, 0, "a.lan"), none, S::csOK},
      {"ended an hour ago", info(-10, -1.0 / 24, "a.lan"), none, S::csExpired},
      {"expired beats a chain error", info(-10, -1, "a.lan"), untrusted, S::csExpired},
      {"not valid yet", info(2, 200, "a.lan"), none, S::csExpired},
      {"untrusted root", info(-1, 200, "a.lan"), untrusted, S::csChainError},
      {"bad signature",
       info(-1, 200, "a.lan"),
       {TScCertificateStatus::csInvalidSignature},
       S::csChainError},
      {"bad constraints",
       info(-1, 200, "a.lan"),
       {TScCertificateStatus::csInvalidBasicConstraints},
       S::csChainError},
      {"other flags do not count",
       info(-1, 200, "a.lan"),
       {TScCertificateStatus::csInvalidKeyUsage, TScCertificateStatus::csInsecureSignature,
        TScCertificateStatus::csOtherError},
       S::csOK},
      // The chain check matched the host as clients do: a common name that
      // the SANs' DNS names shut out does not count.
      {"the chain check found no name for the host",
       info(-1, 200, "a.lan"),
       {TScCertificateStatus::csInvalidSubjectName},
       S::csMismatch},
      {"chain error beats mismatch", info(-1, 200, "b.lan"), untrusted, S::csChainError},
      {"mismatch", info(-1, 200, "b.lan"), none, S::csMismatch},
      {"mismatch beats expiring", info(-1, 3, "b.lan"), none, S::csMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCertChecker::DecideStatus(c.info, c.flags, TScChainProblem{}, "a.lan", now),
              c.status);
  }
}

// A chain the check refused is a chain error whatever flags tell it, after
// the certificate's own dates and before the host name.
TEST(DecideStatus, RefusedChain) {
  const TDateTime now = 46000.5;
  TCertificateInfo info;
  info.NotBefore = now - 1;
  info.NotAfter = now + 200;
  info.SANs = "a.lan";
  TScChainProblem problem;
  problem.Fault = TScChainFault::cfPathLength;
  const TScCertificateStatusSet constraints{TScCertificateStatus::csInvalidBasicConstraints};
  EXPECT_EQ(TCertChecker::DecideStatus(info, constraints, problem, "a.lan", now), S::csChainError);
  problem.Fault = TScChainFault::cfServerAuth;
  const TScCertificateStatusSet usage{TScCertificateStatus::csInvalidKeyUsage};
  EXPECT_EQ(TCertChecker::DecideStatus(info, usage, problem, "b.lan", now), S::csChainError);
  // The same flag without a refusal (a key usage without digitalSignature)
  // leaves the host OK.
  EXPECT_EQ(TCertChecker::DecideStatus(info, usage, TScChainProblem{}, "a.lan", now), S::csOK);
  problem.Fault = TScChainFault::cfExpired;
  const TScCertificateStatusSet expired{TScCertificateStatus::csExpired};
  EXPECT_EQ(TCertChecker::DecideStatus(info, expired, problem, "a.lan", now), S::csChainError);
  info.NotAfter = now - 1;
  EXPECT_EQ(TCertChecker::DecideStatus(info, expired, problem, "a.lan", now), S::csExpired);
}

TEST(CertChecker, NamesAndTrustStore) {
  EXPECT_EQ(TCertChecker::KeyAlgorithmName(TScAsymmetricAlgorithm::aaDSA), "DSA");
  EXPECT_EQ(TCertChecker::KeyAlgorithmName(TScAsymmetricAlgorithm::aaRSA), "RSA");
  EXPECT_EQ(TCertChecker::KeyAlgorithmName(TScAsymmetricAlgorithm::aaEC), "EC");
  // Unlike CipherFactory::PublicKeyAlgorithmToName, no value raises here.
  EXPECT_EQ(TCertChecker::KeyAlgorithmName(static_cast<TScAsymmetricAlgorithm>(3)), "");
  EXPECT_EQ(TCertChecker::TLSVersionName(TScSSLProtocol::spSsl3), "SSL 3.0");
  EXPECT_EQ(TCertChecker::TLSVersionName(TScSSLProtocol::spTls1), "TLS 1.0");
  EXPECT_EQ(TCertChecker::TLSVersionName(TScSSLProtocol::spTls13), "TLS 1.3");
  std::unique_ptr<TScStorage> store = CreateTrustStore();
  EXPECT_TRUE(store->ReadOnly());
}

// ---- Against loopback servers ----

class CheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CheckEnvironment::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    env_ = std::make_unique<CheckEnvironment>();
    GetLanguage().SetLanguage("English");
  }
  void TearDown() override { env_.reset(); }

  TCertCheckResult Check(const std::string& host, int port, int timeoutMs = 5000) {
    TCertCheckResult result;
    checker_.Check(host, port, result, timeoutMs);
    return result;
  }

  static char Grade(const TCertCheckResult& r) {
    return ComputeGrade(r.Certificate, r.Status, DaysLeftAt(r.Certificate.NotAfter, Now()),
                        r.Chain);
  }

  std::unique_ptr<CheckEnvironment> env_;
  TCertChecker checker_{nullptr};
};

TEST_F(CheckerTest, StatusAndGradePerCertificate) {
  struct Case {
    const char* name;
    const char* certificate;
    const char* chain;  // what the server sends after it
    const char* host;
    S status;
    char grade;
    std::vector<std::string> extra = {};
  };
  const Case cases[] = {
      {"good", "good", "inter.pem", "localhost", S::csOK, 'A'},
      {"30 days left", "expiring30", "inter.pem", "localhost", S::csExpiring, 'A'},
      {"31 days left", "expiring31", "inter.pem", "localhost", S::csOK, 'A'},
      {"expired", "expired", "inter.pem", "localhost", S::csExpired, 'F'},
      {"not yet valid", "notyet", "inter.pem", "localhost", S::csExpired, 'F'},
      {"wrong host", "wronghost", "inter.pem", "localhost", S::csMismatch, 'F'},
      {"untrusted root", "untrusted", "", "localhost", S::csChainError, 'F'},
      {"missing intermediate", "good", "", "localhost", S::csChainError, 'F'},
      {"self-signed", "self", "", "localhost", S::csOK, 'B'},
      {"RSA 2048", "rsa2048", "inter.pem", "localhost", S::csOK, 'A'},
      // The system's openssl refuses weak certificates unless told.
      {"RSA 1024",
       "rsa1024",
       "inter.pem",
       "localhost",
       S::csOK,
       'C',
       {"-cipher", "DEFAULT:@SECLEVEL=0"}},
      // Clients refuse it (the chain cases below check the reason).
      {"SHA-1 signature",
       "sha1",
       "inter.pem",
       "localhost",
       S::csChainError,
       'F',
       {"-cipher", "DEFAULT:@SECLEVEL=0"}},
      {"Ed25519", "ed25519", "inter.pem", "localhost", S::csOK, 'A'},
      {"common name only", "cnonly", "inter.pem", "localhost", S::csOK, 'A'},
      {"IP host against an IP SAN", "ip", "inter.pem", "127.0.0.1", S::csOK, 'A'},
      {"TLS 1.2", "good", "inter.pem", "localhost", S::csOK, 'B', {"-tls1_2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PkiServer server(c.certificate, c.chain, c.extra);
    ASSERT_TRUE(server.Ok()) << server.Log();
    const TCertCheckResult r = Check(c.host, server.Port());
    EXPECT_EQ(StatusText(r.Status), StatusText(c.status))
        << r.ErrorMessage << " flags " << FlagNames(r.ValidationStatus);
    EXPECT_TRUE(r.Success) << r.ErrorMessage;
    EXPECT_EQ(Grade(r), c.grade);
    // Only a refused chain says why (the chain cases below check the texts).
    EXPECT_EQ(r.ErrorMessage.empty(), r.Status != S::csChainError) << r.ErrorMessage;
    // Every field of the server certificate as openssl made it.
    TScCertificate served;
    served.SetRawData(TestPki::Der(c.certificate));
    EXPECT_EQ(r.Certificate.Fingerprint, served.GetFingerprint(TScHashAlgorithm::haSHA2_256));
    EXPECT_EQ(r.Certificate.NotAfter, served.GetNotAfter());
    EXPECT_EQ(r.Certificate.Issuer, served.GetIssuer());
    EXPECT_FALSE(r.Certificate.CipherSuite.empty());
    EXPECT_FALSE(r.Chain.empty());
    if (!r.Chain.empty()) {
      EXPECT_EQ(r.Chain.front().Subject, served.GetSubject());
    }
  }
}

// The chains of the shared table, served by openssl: a refused chain is a
// chain error, graded F, that says why; an accepted one stays OK.
TEST_F(CheckerTest, ChainsAsClientsJudgeThem) {
  for (const tls_test::ChainCase& c : tls_test::ChainCases()) {
    SCOPED_TRACE(c.Name);
    PkiServer server(c.Certificate, c.Sent, c.ServerOptions);
    ASSERT_TRUE(server.Ok()) << server.Log();
    const TCertCheckResult r = Check(c.Host, server.Port());
    EXPECT_TRUE(r.Success) << r.ErrorMessage;
    switch (c.Verdict) {
      case tls_test::ChainVerdict::Refused:
        EXPECT_EQ(r.Status, S::csChainError) << FlagNames(r.ValidationStatus);
        EXPECT_EQ(Grade(r), 'F');
        EXPECT_EQ(r.ErrorMessage, tls_test::ExpectedReason(c, FormatDateTimeMinutes));
        break;
      case tls_test::ChainVerdict::Mismatch:
        EXPECT_EQ(r.Status, S::csMismatch) << r.ErrorMessage;
        EXPECT_EQ(Grade(r), 'F');
        EXPECT_EQ(r.ErrorMessage, "");
        break;
      case tls_test::ChainVerdict::Accepted:
        EXPECT_EQ(r.Status, S::csOK)
            << r.ErrorMessage << " flags " << FlagNames(r.ValidationStatus);
        EXPECT_EQ(Grade(r), c.Grade);
        EXPECT_EQ(r.ErrorMessage, "");
        break;
    }
  }
}

// A root the user saved into the current user's "Root" store anchors the
// server's chain at the next start, as the system's roots do.
TEST_F(CheckerTest, ARootTheUserSavedAnchorsTheChain) {
  security_test::StoreFolders folders;
  orvelle_test::ScopedEnv bundle("SSL_CERT_FILE", TestPki::Bundle());
  CreateSystemCertStorages();
  PkiServer server("untrusted", "");
  ASSERT_TRUE(server.Ok()) << server.Log();
  TCertCheckResult r = Check("localhost", server.Port());
  EXPECT_EQ(StatusText(r.Status), StatusText(S::csChainError)) << r.ErrorMessage;
  {
    TScCryptoAPIStorage userRoot;
    userRoot.SetCertStoreName("Root");
    userRoot.ImportCertificate("My own root", TestPki::Der("rogue_root"));
  }
  CreateSystemCertStorages();
  r = Check("localhost", server.Port());
  EXPECT_EQ(StatusText(r.Status), StatusText(S::csOK))
      << r.ErrorMessage << " flags " << FlagNames(r.ValidationStatus);
  EXPECT_EQ(Grade(r), 'A');
  ASSERT_EQ(r.Chain.size(), 2u);
  EXPECT_EQ(r.Chain[1].Subject, "Orvelle Rogue Root");
}

TEST_F(CheckerTest, FieldsOfAGoodCertificate) {
  PkiServer server("good", "inter.pem");
  ASSERT_TRUE(server.Ok()) << server.Log();
  const TCertCheckResult r = Check("localhost", server.Port());
  ASSERT_TRUE(r.Success) << r.ErrorMessage;
  const TCertificateInfo& c = r.Certificate;
  EXPECT_EQ(c.SubjectCN, "localhost");
  EXPECT_EQ(c.Issuer, "Orvelle Test Intermediate CA");
  EXPECT_EQ(c.SANs, "localhost,127.0.0.1,::1");
  EXPECT_EQ(c.KeyAlgorithm, "EC");
  EXPECT_EQ(c.KeySize, 256);
  EXPECT_EQ(c.SignatureAlgorithm, "sha256ECDSA");
  EXPECT_FALSE(c.IsSelfSigned);
  EXPECT_EQ(c.TLSVersion, "TLS 1.3");
  EXPECT_EQ(c.SerialNumber.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_EQ(c.Fingerprint.size(), 95u);
  EXPECT_TRUE(r.ValidationStatus.empty()) << FlagNames(r.ValidationStatus);
  // The chain in issuer order, anchored by the trust store's root.
  ASSERT_EQ(r.Chain.size(), 3u);
  EXPECT_EQ(r.Chain[1].Subject, "Orvelle Test Intermediate CA");
  EXPECT_EQ(r.Chain[2].Subject, "Orvelle Test Root CA");
  EXPECT_TRUE(r.Chain[2].IsSelfSigned);

  // A certificate without SANs: the subject's display text stands in for a
  // missing common name, and the check goes on.
  PkiServer nocn("nocn", "inter.pem");
  ASSERT_TRUE(nocn.Ok()) << nocn.Log();
  const TCertCheckResult n = Check("localhost", nocn.Port());
  EXPECT_TRUE(n.Success) << n.ErrorMessage;
  EXPECT_EQ(n.Certificate.SubjectCN, "No Common Name");
  EXPECT_EQ(n.Certificate.SANs, "");
  EXPECT_EQ(n.Status, S::csMismatch);
  EXPECT_EQ(FlagNames(n.ValidationStatus), "csInvalidSubjectName");
}

TEST_F(CheckerTest, FailuresBecomeStatuses) {
  // Nothing listens on the port (on either address of "localhost").
  const int refusedPort = tls_test::FreeLoopbackPort();
  TCertCheckResult r = Check("localhost", refusedPort);
  EXPECT_EQ(r.Status, S::csUnreachable) << r.ErrorMessage;
  EXPECT_FALSE(r.Success);
  EXPECT_NE(r.ErrorMessage.find("Cannot connect to server on host 'localhost'"), std::string::npos)
      << r.ErrorMessage;
  EXPECT_EQ(Grade(r), NoGrade);
  EXPECT_TRUE(r.Chain.empty());

  // A server that accepts and says nothing: the read time-out, after the
  // one-second minimum although the setting asks for less.
  SilentPeer silent;
  const auto start = std::chrono::steady_clock::now();
  r = Check("127.0.0.1", silent.Port(), 200);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.Status, S::csUnreachable) << r.ErrorMessage;
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 4.0);

  // A web server without TLS.
  SilentPeer http(SilentPeer::Kind::Http);
  r = Check("127.0.0.1", http.Port());
  EXPECT_EQ(r.Status, S::csTLSError) << r.ErrorMessage;
  EXPECT_FALSE(r.ErrorMessage.empty());

  // A name nobody knows.
  r = Check("nowhere.invalid", 443);
  EXPECT_EQ(r.Status, S::csUnreachable) << r.ErrorMessage;
  EXPECT_EQ(r.ErrorMessage.rfind("Unknown host 'nowhere.invalid'", 0), 0u) << r.ErrorMessage;

  // A TLS 1.3 server that refuses every client with an alert.
  PkiServer picky("good", "inter.pem", {"-tls1_3", "-ciphersuites", "TLS_AES_128_CCM_8_SHA256"});
  ASSERT_TRUE(picky.Ok()) << picky.Log();
  r = Check("localhost", picky.Port());
  EXPECT_EQ(r.Status, S::csTLSError) << r.ErrorMessage;
}

// A certificate the server sends that cannot be read ends the handshake: a
// TLS error that says which certificate it was and why (an issuerUniqueID
// in a form DER does not allow, where no field of a certificate takes it).
TEST_F(CheckerTest, UnreadableCertificateSaysWhichAndWhy) {
  struct Case {
    const char* certificate;
    const char* chain;
    const char* message;
  };
  const Case cases[] = {
      {"unreadable_leaf", "inter.pem",
       "The server certificate cannot be read: its TBSCertificate holds octets that no field "
       "takes"},
      {"under_unreadable_ca", "unreadable_ca.pem",
       "Certificate 2 of the chain the server sent cannot be read: its TBSCertificate holds "
       "octets that no field takes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificate);
    PkiServer server(c.certificate, c.chain);
    ASSERT_TRUE(server.Ok()) << server.Log();
    const TCertCheckResult r = Check("localhost", server.Port());
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Status, S::csTLSError);
    EXPECT_EQ(r.ErrorMessage, c.message);
    EXPECT_EQ(Grade(r), NoGrade);
  }
  // The next check of the same checker starts without it.
  PkiServer good("good", "inter.pem");
  ASSERT_TRUE(good.Ok()) << good.Log();
  const TCertCheckResult r = Check("localhost", good.Port());
  EXPECT_TRUE(r.Success) << r.ErrorMessage;
  EXPECT_EQ(r.ErrorMessage, "");
}

TEST_F(CheckerTest, SecondCheckStartsAfresh) {
  PkiServer server("good", "inter.pem");
  ASSERT_TRUE(server.Ok()) << server.Log();
  TCertCheckResult r = Check("localhost", server.Port());
  ASSERT_TRUE(r.Success);
  const int port = tls_test::FreeLoopbackPort();
  checker_.Check("localhost", port, r, 2000);
  EXPECT_FALSE(r.Success);
  EXPECT_TRUE(r.Chain.empty());
  EXPECT_TRUE(r.Certificate.Fingerprint.empty());
  EXPECT_TRUE(r.ValidationStatus.empty());
}

TEST_F(CheckerTest, AbortEndsACheckAtOnce) {
  SilentPeer silent;
  TCertCheckResult r;
  std::thread aborter([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    checker_.Abort();
  });
  const auto start = std::chrono::steady_clock::now();
  checker_.Check("127.0.0.1", silent.Port(), r, 30000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  aborter.join();
  EXPECT_LT(seconds, 3.0);
  EXPECT_FALSE(r.Success);
  // Later checks end at once as well.
  checker_.Check("127.0.0.1", silent.Port(), r, 30000);
  EXPECT_FALSE(r.Success);
  EXPECT_TRUE(checker_.Aborted());
}

TEST_F(CheckerTest, AnAbortAtAnyMomentOfTheSetUpEndsTheCheckAtOnce) {
  // The abort lands at staggered moments from the check's start on: while
  // the client is made, the connection opened, the handshake begun. None
  // may be lost, or the check would run until its time-out.
  SilentPeer silent;
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 160; ++i) {
    SCOPED_TRACE(i);
    TCertChecker checker(nullptr);
    TCertCheckResult r;
    const auto start = Clock::now();
    const auto abortAt = start + std::chrono::microseconds(25 * i);
    std::thread aborter([&] {
      while (Clock::now() < abortAt) {
      }
      checker.Abort();
    });
    checker.Check("127.0.0.1", silent.Port(), r, 20000);
    aborter.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(r.Success);
    ASSERT_LT(seconds, 5.0) << r.ErrorMessage;
  }
}

}  // namespace
}  // namespace orvelle
