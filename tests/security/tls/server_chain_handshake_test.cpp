// The chain check inside real handshakes: openssl s_server serves
// certificates of the test PKI, the client trusts only the test bundle.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/tls/handshake_layer.h"
#include "security/tls/ssl_client.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "support/test_pki.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using S = TScCertificateStatus;
using tls_test::PkiClock;
using tls_test::PkiServer;
using tls_test::StatusNames;
using tls_test::TestPki;

struct Outcome {
  bool ok = false;
  std::string errorClass;
  std::optional<TScErrorCode> code;
  std::string error;
  TScCertificateStatusSet status;  // what the event saw
  size_t chain = 0;                // certificates the event saw
  std::string remoteSubject;
  TScChainProblem problem;  // the client's, after the connection
};

enum class Mode { Checker, Strict };

// Checker: the five switches and an event that keeps the verdict and
// empties it. Strict: no switches but the ones given, no event.
Outcome Connect(int port, const std::string& host, Mode mode,
                const std::function<void(TScSSLSecurityOptions&)>& tune = {},
                TScSSLProtocols protocols = {TScSSLProtocol::spTls12, TScSSLProtocol::spTls13}) {
  Outcome out;
  TScSSLClient client;
  client.SetHostName("127.0.0.1");
  client.SetPort(port);
  client.SetTimeout(10);
  client.SetProtocols(protocols);
  auto& security = client.SecurityOptions();
  security.ServerName = host;
  security.DisableCRLValidation = true;
  if (mode == Mode::Checker) {
    security.IgnoreServerCertificateValidity = true;
    security.IgnoreServerCertificateConstraints = true;
    security.IgnoreServerCertificateInsecurity = true;
    security.TrustSelfSignedCertificate = true;
    client.OnServerCertificateValidation = [&out](TScSSLClient&, TScCertificate*,
                                                  const std::vector<TScCertificate*>& chain,
                                                  TScCertificateStatusSet& errors) {
      out.status = errors;
      out.chain = chain.size();
      errors = {};
    };
  }
  if (tune) tune(security);
  try {
    client.Connect();
    client.SetIsSecure(true);
    const TScSSLSessionInfo* session = client.GetSessionInfo();
    if (session == nullptr || session->RemoteCertificate == nullptr) {
      throw Exception("no remote certificate");
    }
    out.remoteSubject = session->RemoteCertificate->GetSubject();
    client.Disconnect();
    out.ok = true;
  } catch (const EScError& e) {
    out.errorClass = e.ClassName();
    out.code = e.ErrorCode();
    out.error = e.what();
  } catch (const Exception& e) {
    out.errorClass = e.ClassName();
    out.error = e.what();
  }
  out.problem = client.ServerChainProblem();
  return out;
}

class ServerChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    InitializeGlobalRandom();
    clock_ = std::make_unique<PkiClock>();
    certFile_.emplace("SSL_CERT_FILE", TestPki::Bundle());
    caDir_.emplace("ORVELLE_CA_DIR", std::nullopt);
    CreateSystemCertStorages();
  }
  void TearDown() override { FreeSystemCertStorages(); }

  std::unique_ptr<PkiClock> clock_;
  std::optional<orvelle_test::ScopedEnv> certFile_, caDir_;
};

TEST_F(ServerChainTest, VerdictsAndAlerts) {
  struct Case {
    const char* name;
    const char* certificate;
    const char* chainFile;
    const char* host;
    TScCertificateStatusSet status;           // the verdict the checker sees
    size_t chain;                             // the chain it sees
    std::optional<TScErrorCode> strictError;  // without switches; none: it connects
  };
  using E = TScErrorCode;
  const Case cases[] = {
      {"good", "good", "inter.pem", "localhost", {}, 3, std::nullopt},
      {"expired",
       "expired",
       "inter.pem",
       "localhost",
       {S::csExpired},
       3,
       E::seCertNotValidityPeriod},
      // The checker trusts self-signed certificates (it grades them itself).
      {"self-signed", "self", "", "localhost", {}, 1, E::seCertNotTrusted},
      {"wrong host",
       "wronghost",
       "inter.pem",
       "localhost",
       {S::csInvalidSubjectName},
       3,
       E::seInvalidSubjectName},
      {"untrusted root",
       "untrusted",
       "",
       "localhost",
       {S::csUntrustedRoot},
       1,
       E::seCertNotTrusted},
      {"incomplete chain", "good", "", "localhost", {S::csUntrustedRoot}, 1, E::seCertNotTrusted},
      {"cross-signed root", "cross_leaf", "cross_extra.pem", "cross.test", {}, 3, std::nullopt},
      {"intermediate expired",
       "under_expired",
       "inter_expired.pem",
       "localhost",
       {S::csExpired},
       3,
       E::seCertNotValidityPeriod},
      {"CA below a pathlen:0 CA",
       "under_subca0",
       "under_subca0_extra.pem",
       "localhost",
       {S::csInvalidBasicConstraints},
       4,
       E::seCertCANotValid},
      {"name excluded by a CA",
       "nc_exclude_leaf",
       "nc_exclude.pem",
       "localhost",
       {S::csInvalidBasicConstraints},
       3,
       E::seCertCANotValid},
      {"client authentication only",
       "eku_client",
       "inter.pem",
       "localhost",
       {S::csInvalidKeyUsage},
       3,
       E::seCertKeyUsageNotValid},
      {"unknown critical extension",
       "crit_unknown",
       "inter.pem",
       "localhost",
       {S::csUnknownCriticalExtension},
       3,
       E::seUnknownCriticalExtension},
      {"chain of pain", "pain_leaf", "pain_leaf_extra.pem", "localhost", {}, 3, std::nullopt},
      {"root renewed on a new key", "roll_leaf", "roll_link.pem", "localhost", {}, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PkiServer server(c.certificate, c.chainFile);
    ASSERT_TRUE(server.Ok()) << server.Log();
    const Outcome checker = Connect(server.Port(), c.host, Mode::Checker);
    EXPECT_TRUE(checker.ok) << checker.errorClass << ": " << checker.error;
    EXPECT_EQ(StatusNames(checker.status), StatusNames(c.status));
    EXPECT_EQ(checker.chain, c.chain);
    TScCertificate served;
    served.SetRawData(TestPki::Der(c.certificate));
    EXPECT_EQ(checker.remoteSubject, served.GetSubject());

    const Outcome strict = Connect(server.Port(), c.host, Mode::Strict);
    if (!c.strictError) {
      EXPECT_TRUE(strict.ok) << strict.errorClass << ": " << strict.error;
    } else {
      EXPECT_FALSE(strict.ok);
      EXPECT_EQ(strict.errorClass, "EScAlertError");
      EXPECT_EQ(strict.code, c.strictError) << strict.error;
      EXPECT_EQ(strict.error, EScError(*c.strictError).what());
    }
  }
}

// A certificate the server sends that cannot be read ends the handshake
// whatever the switches say, and the client knows which one it was and why
// (an issuerUniqueID in a form DER does not allow stands where no field of
// a certificate takes it).
TEST_F(ServerChainTest, UnreadableCertificateIsNamed) {
  struct Case {
    const char* name;
    const char* certificate;
    const char* chainFile;
    TScSSLProtocols protocols;
    int32_t position;
    TScChainRole role;
  };
  const TScSSLProtocols tls12{TScSSLProtocol::spTls12};
  const TScSSLProtocols tls13{TScSSLProtocol::spTls13};
  const Case cases[] = {
      {"server certificate, TLS 1.3", "unreadable_leaf", "inter.pem", tls13, 1,
       TScChainRole::crServer},
      {"server certificate, TLS 1.2", "unreadable_leaf", "inter.pem", tls12, 1,
       TScChainRole::crServer},
      {"intermediate, TLS 1.3", "under_unreadable_ca", "unreadable_ca.pem", tls13, 2,
       TScChainRole::crIntermediate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PkiServer server(c.certificate, c.chainFile);
    ASSERT_TRUE(server.Ok()) << server.Log();
    const Outcome out = Connect(server.Port(), "localhost", Mode::Checker, {}, c.protocols);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errorClass, "EScAlertError");
    EXPECT_EQ(out.code, TScErrorCode::seInvalidMessage) << out.error;
    EXPECT_EQ(out.problem.Fault, TScChainFault::cfUntakenOctets);
    EXPECT_EQ(out.problem.Detail, "TBSCertificate");
    EXPECT_EQ(out.problem.Position, c.position);
    EXPECT_EQ(out.problem.Role, c.role);
    EXPECT_TRUE(out.problem.Unreadable());
    // The server hears why the handshake ended.
    EXPECT_TRUE(server.LogShows("alert number 50")) << server.Log();
  }
  // A certificate that reads leaves no such problem behind.
  PkiServer good("good", "inter.pem");
  ASSERT_TRUE(good.Ok()) << good.Log();
  const Outcome out = Connect(good.Port(), "localhost", Mode::Checker);
  EXPECT_TRUE(out.ok) << out.error;
  EXPECT_FALSE(out.problem.Found());
}

TEST_F(ServerChainTest, SwitchesExcuseTheirKindsOnly) {
  PkiServer expired("expired", "inter.pem");
  ASSERT_TRUE(expired.Ok()) << expired.Log();
  // Validity excused: an expired certificate from a trusted chain connects
  // at TLS 1.2 and 1.3 alike.
  for (TScSSLProtocol version : {TScSSLProtocol::spTls12, TScSSLProtocol::spTls13}) {
    const Outcome o = Connect(
        expired.Port(), "localhost", Mode::Strict,
        [](TScSSLSecurityOptions& s) { s.IgnoreServerCertificateValidity = true; }, {version});
    EXPECT_TRUE(o.ok) << o.error;
  }
  PkiServer self("self", "");
  ASSERT_TRUE(self.Ok()) << self.Log();
  // Validity does not excuse an untrusted root; trusting self-signed does.
  Outcome o = Connect(self.Port(), "localhost", Mode::Strict,
                      [](TScSSLSecurityOptions& s) { s.IgnoreServerCertificateValidity = true; });
  EXPECT_EQ(o.code, TScErrorCode::seCertNotTrusted);
  o = Connect(self.Port(), "localhost", Mode::Strict,
              [](TScSSLSecurityOptions& s) { s.TrustSelfSignedCertificate = true; });
  EXPECT_TRUE(o.ok) << o.error;
  // The constraints of the CAs and the purpose of the server certificate
  // are excused by the constraints switch, an intermediate out of date by
  // the validity switch; an extension nothing understands by none.
  struct Excuse {
    const char* certificate;
    const char* chainFile;
    bool TScSSLSecurityOptions::*option;
    bool connects;
  };
  using O = TScSSLSecurityOptions;
  const Excuse excuses[] = {
      {"under_subca0", "under_subca0_extra.pem", &O::IgnoreServerCertificateConstraints, true},
      {"nc_permit_leaf", "nc_permit.pem", &O::IgnoreServerCertificateConstraints, true},
      {"eku_client", "inter.pem", &O::IgnoreServerCertificateConstraints, true},
      {"eku_client", "inter.pem", &O::IgnoreServerCertificateValidity, false},
      {"under_expired", "inter_expired.pem", &O::IgnoreServerCertificateValidity, true},
      {"under_expired", "inter_expired.pem", &O::IgnoreServerCertificateConstraints, false},
      {"crit_unknown", "inter.pem", &O::IgnoreServerCertificateConstraints, false},
  };
  for (const Excuse& e : excuses) {
    SCOPED_TRACE(e.certificate);
    PkiServer server(e.certificate, e.chainFile);
    ASSERT_TRUE(server.Ok()) << server.Log();
    const Outcome excused = Connect(server.Port(), "localhost", Mode::Strict,
                                    [&](TScSSLSecurityOptions& s) { s.*e.option = true; });
    EXPECT_EQ(excused.ok, e.connects) << excused.error;
  }
  // Trusting the server certificate skips the check altogether.
  PkiServer wrong("wronghost", "inter.pem");
  ASSERT_TRUE(wrong.Ok()) << wrong.Log();
  o = Connect(wrong.Port(), "localhost", Mode::Strict,
              [](TScSSLSecurityOptions& s) { s.TrustServerCertificate = true; });
  EXPECT_TRUE(o.ok) << o.error;
}

}  // namespace
}  // namespace orvelle
