// Client authentication against `openssl s_server` on loopback: the client
// component's certificate from its storage, the choice rule, the signature
// of every key kind and version, and a server that refuses an empty
// certificate list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/runtime/base64.h"
#include "security/tls/ssl_client.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/key.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;
using E = TScErrorCode;

// The PKI's certificate NAME, with its PKCS#8 key unless PublicOnly, under
// its own name.
std::shared_ptr<TScCertificate> PkiCertificate(const std::string& name, bool publicOnly = false) {
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(TestPki::Der(name));
  certificate->SetName(name);
  if (!publicOnly) {
    const TScPEMBlock block = ExtractPEMBlock(ReadTextFile(TestPki::Key(name)), "PRIVATE KEY");
    std::shared_ptr<TScKey> key = certificate->GetKey();
    key->LoadFromBytes(TBase64::Decode(block.Body), TScKeyImportFormat::kfPKCS8,
                       TScAsymmetricAlgorithm::aaRSA, false);
    key->SaveToStorage();
  }
  return certificate;
}

// The first Base64 line of a PEM certificate: s_server -www shows the
// client's certificate as PEM in its page.
std::string FirstPemLine(const std::string& name) {
  const std::string text = ReadTextFile(TestPki::Pem(name));
  const size_t start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

class ClientCertificateAuth : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    InitializeGlobalRandom();
  }

  // s_server that requires a client certificate issued by the test root
  // and answers HTTP with a page that shows it.
  void StartServer(std::vector<std::string> extra) {
    std::vector<std::string> args = {"-Verify", "1", "-CAfile", TestPki::Pem("root"), "-www"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<PkiServer>("good", "inter.pem", args);
    ASSERT_TRUE(server_->Ok()) << server_->Log();
  }

  void Configure(TScSSLClient& client, TScSSLProtocols protocols) {
    client.SetHostName("127.0.0.1");
    client.SetPort(server_->Port());
    client.SetTimeout(10);
    client.SetProtocols(protocols);
    // The server's certificate is not what these tests are about.
    client.SecurityOptions().TrustServerCertificate = true;
    client.SetStorage(&storage_);
  }

  // Sends a request and reads the page to its end.
  static std::string Fetch(TScSSLClient& client) {
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    client.WriteBuffer(reinterpret_cast<const uint8_t*>(request.data()),
                       static_cast<int>(request.size()));
    std::string page;
    uint8_t buffer[8192];
    for (int n; (n = client.ReadBuffer(buffer, sizeof buffer)) > 0;) {
      page.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return page;
  }

  TScMemoryStorage storage_;
  std::unique_ptr<PkiServer> server_;
};

TEST_F(ClientCertificateAuth, ServerSeesTheClientCertificate) {
  struct Case {
    const char* name;
    P protocol;
    std::vector<std::string> certificates;  // in the storage, in this order
    const char* certName;                   // '' chooses by the server's authorities
    const char* expected;
    std::vector<std::string> serverArgs;
  };
  const Case cases[] = {
      {"TLS 1.2 RSA", P::spTls12, {"client_rsa"}, "client_rsa", "client_rsa", {"-tls1_2"}},
      {"TLS 1.2 ECDSA", P::spTls12, {"client_p256"}, "client_p256", "client_p256", {"-tls1_2"}},
      {"TLS 1.2 Ed25519",
       P::spTls12,
       {"client_ed25519"},
       "client_ed25519",
       "client_ed25519",
       {"-tls1_2"}},
      {"TLS 1.3 RSA", P::spTls13, {"client_rsa"}, "client_rsa", "client_rsa", {"-tls1_3"}},
      {"TLS 1.3 ECDSA", P::spTls13, {"client_p256"}, "client_p256", "client_p256", {"-tls1_3"}},
      {"TLS 1.3 Ed25519",
       P::spTls13,
       {"client_ed25519"},
       "client_ed25519",
       "client_ed25519",
       {"-tls1_3"}},
      {"TLS 1.0 RSA",
       P::spTls1,
       {"client_rsa"},
       "client_rsa",
       "client_rsa",
       {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}},
      {"TLS 1.1 ECDSA",
       P::spTls11,
       {"client_p256"},
       "client_p256",
       "client_p256",
       {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}},
      // The server names the test root: the rogue root's certificate
      // before it in the storage does not answer.
      {"TLS 1.2 chosen by issuer",
       P::spTls12,
       {"client_rogue", "client_p256"},
       "",
       "client_p256",
       {"-tls1_2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(c.serverArgs);
    storage_.GetCertificates()->Clear();
    for (const std::string& name : c.certificates) {
      storage_.GetCertificates()->Add(PkiCertificate(name));
    }
    TScSSLClient client;
    Configure(client, {c.protocol});
    client.SetCertName(c.certName);
    std::string page;
    try {
      client.Connect();
      client.SetIsSecure(true);
      page = Fetch(client);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n" << server_->Log();
      continue;
    }
    ASSERT_NE(client.GetSessionInfo(), nullptr);
    EXPECT_EQ(client.GetSessionInfo()->Protocol, c.protocol);
    EXPECT_NE(page.find("HTTP/1.0 200 ok"), std::string::npos) << page;
    EXPECT_NE(page.find(FirstPemLine(c.expected)), std::string::npos) << page;
  }
}

TEST_F(ClientCertificateAuth, UnsatisfiedRequestSendsAnEmptyList) {
  struct Case {
    const char* name;
    P protocol;
    std::shared_ptr<TScCertificate> certificate;
    const char* alert;
    bool failsInHandshake;  // TLS 1.3 servers refuse after the client's Finished
  };
  const Case cases[] = {
      {"TLS 1.2, another issuer", P::spTls12, PkiCertificate("client_rogue"), "[40]", true},
      {"TLS 1.2, no private key", P::spTls12, PkiCertificate("client_p256", true), "[40]", true},
      {"TLS 1.3, another issuer", P::spTls13, PkiCertificate("client_rogue"), "[116]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer({});
    storage_.GetCertificates()->Clear();
    storage_.GetCertificates()->Add(c.certificate);
    TScSSLClient client;
    Configure(client, {c.protocol});
    client.Connect();
    bool secure = false;
    try {
      client.SetIsSecure(true);
      secure = true;
      Fetch(client);
      ADD_FAILURE() << "no failure";
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), E::seFailureAlert) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.alert), std::string::npos) << e.what();
    }
    EXPECT_EQ(secure, !c.failsInHandshake);
    // The server got a Certificate message, only an empty one.
    EXPECT_NE(server_->Log().find("peer did not return a certificate"), std::string::npos)
        << server_->Log();
  }
}

TEST(ClientCertificateChecks, NamesNeedAStorageAndAPrivateKey) {
  InitializeGlobalRandom();
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  TScMemoryStorage storage;
  storage.GetCertificates()->Add(PkiCertificate("client_p256", true));
  struct Case {
    const char* name;
    bool withStorage;
    const char* certName;
    const char* caCertName;
    E error;
  };
  const Case cases[] = {
      {"certificate without storage", false, "client_p256", "", E::seStorageNoSet},
      {"CA certificate without storage", false, "", "root", E::seStorageNoSet},
      {"certificate without its private key", true, "client_p256", "",
       E::seCertificateMustBePrivate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScSSLClient client;
    client.SetHostName("127.0.0.1");
    client.SetPort(1);  // never reached: the check comes first
    if (c.withStorage) client.SetStorage(&storage);
    client.SetCertName(c.certName);
    client.SetCACertName(c.caCertName);
    ExpectScError(c.error, [&] { client.Connect(); });
    EXPECT_FALSE(client.Connected());
  }
}

}  // namespace
}  // namespace orvelle
