// The client component's settings beyond the checker's sequence: options
// copied in and between clients, the guards that refuse changes while the
// connection is open or secure, and connecting after loading.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/tls/ssl_client.h"
#include "security/tls/ssl_client_options.h"
#include "security/x509/stores/storage.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using A = TScSSLCipherAlgorithm;
using E = TScErrorCode;
using P = TScSSLProtocol;

// The suites come back as a plain vector, so == on two results compares their order as well as
// their members.
std::vector<A> Suites(TScSSLClient& client) {
  return client.CipherSuites().GetCipherSuites();
}

TEST(SslClientSettings, AssignOptionsCopiesTheOptions) {
  TScMemoryStorage storage;
  TScSSLClientOptions options;
  // Cleared first because the check after the copy compares the whole list: a suite left over
  // beside the one added next would fail it.
  options.CipherSuites().Clear();
  options.CipherSuites().AddSuite(A::caECDHE_ECDSA_AES_128_GCM_SHA256);
  options.Protocols = {P::spTls13};
  // Only the address is handed over, and the test later compares that address. The storage is
  // declared before the client, so it is destroyed after it.
  options.Storage = &storage;
  options.ClientCertificateName = "me";
  options.CACertificateName = "my ca";
  options.AllowLoadCRLByHttp = false;
  options.DisableCRLValidation = true;
  options.IgnoreServerCertificateConstraints = true;
  options.IgnoreServerCertificateInsecurity = true;
  options.IgnoreServerCertificateValidity = true;
  options.TrustSelfSignedCertificate = true;
  options.TrustServerCertificate = true;
  options.TrustStorageCertificates = true;
  options.UseClientInitiatedRenegotiation = true;
  options.ServerName = "example.test";
  options.UseSecureSessionResumption = true;
  options.DisableInsertEmptyFragment = true;
  // Counts calls of the lambda below. A callback that is merely present in the client would not
  // show that it is this one; a count of 1 after calling it does.
  int validations = 0;
  options.OnServerCertificateValidation = [&](TScSSLClient&, TScCertificate*,
                                              const std::vector<TScCertificate*>&,
                                              TScCertificateStatusSet&) { ++validations; };
  options.OnObtainCRL = [](void*, const TScGeneralNames&, bool, std::shared_ptr<TScCRL>&) {};
  // One extension the client has (its content replaces the client's) and
  // one it has not (added).
  auto* signatures = static_cast<TTLSSignatureAlgorithmsExtension*>(
      options.Extensions().Add(std::make_unique<TTLSSignatureAlgorithmsExtension>()));
  // Add took the extension over through the unique_ptr, so this raw pointer is only borrowed from
  // the options' list.
  signatures->CreateDefault();
  options.Extensions().Add(std::make_unique<TTLSServerNameExtension>());
  options.Extensions().Find<TTLSServerNameExtension>()->HostNames = {"a.test"};

  TScSSLClient client;
  // Taken before the copy, so that the later check measures growth and does not depend on how many
  // extensions a new client happens to have.
  const int extensionsBefore = client.ClientExtensions().Count();
  client.AssignOptions(options);

  EXPECT_EQ(Suites(client), std::vector<A>{A::caECDHE_ECDSA_AES_128_GCM_SHA256});
  EXPECT_EQ(client.Protocols(), TScSSLProtocols{P::spTls13});
  EXPECT_EQ(client.Storage(), &storage);
  EXPECT_EQ(client.CertName(), "me");
  EXPECT_EQ(client.CACertName(), "my ca");
  const TScSSLSecurityOptions& s = client.SecurityOptions();
  EXPECT_FALSE(s.AllowLoadCRLByHttp);
  // Eight flags share one expectation: a failure says that at least one was not copied, but not
  // which.
  EXPECT_TRUE(s.DisableCRLValidation && s.IgnoreServerCertificateConstraints &&
              s.IgnoreServerCertificateInsecurity && s.IgnoreServerCertificateValidity &&
              s.TrustSelfSignedCertificate && s.TrustServerCertificate &&
              s.TrustStorageCertificates && s.UseClientInitiatedRenegotiation);
  EXPECT_EQ(s.ServerName, "example.test");
  EXPECT_TRUE(s.UseSecureSessionResumption());
  EXPECT_TRUE(client.DisableInsertEmptyFragment());
  // An ASSERT, because the callback is called just below and a missing one must end the test
  // first.
  ASSERT_TRUE(client.OnServerCertificateValidation);
  TScCertificateStatusSet status;
  // Called by hand, without a connection. The null certificate and the empty chain do no harm
  // because the lambda ignores its arguments and only counts.
  client.OnServerCertificateValidation(client, nullptr, {}, status);
  EXPECT_EQ(validations, 1);
  EXPECT_TRUE(client.OnObtainCRL);
  // The ticket extension (session resumption) and the server name are new;
  // the signature algorithms were there already.
  EXPECT_EQ(client.ClientExtensions().Count(), extensionsBefore + 2);
  // The next check dereferences the result of the same search, so a missing extension has to stop
  // the test here.
  ASSERT_NE(client.ClientExtensions().Find<TTLSServerNameExtension>(), nullptr);
  EXPECT_EQ(client.ClientExtensions().Find<TTLSServerNameExtension>()->HostNames,
            std::vector<std::string>{"a.test"});
}

// Nothing is connected here, so the host, proxy and tunnel names need not resolve; they only have
// to arrive in the second client.
TEST(SslClientSettings, AssignToCopiesTheSettings) {
  TScMemoryStorage storage;
  TScSSLClient source;
  source.SetBindAddress("127.0.0.1");
  source.SetHostName("host.test");
  source.SetPort(4433);
  source.SetTimeout(7);
  source.SetIPVersion(TIPVersion::ivIPBoth);
  source.CipherSuites().Clear();
  // Two suites rather than one, so that comparing the lists also shows whether their order
  // survives the copy.
  source.CipherSuites().AddSuite(A::caRSA_AES_128_CBC_SHA);
  source.CipherSuites().AddSuite(A::caECDHE_RSA_AES_256_GCM_SHA384);
  source.SetCompression(TScCompression::csAllowed);
  source.SetProtocols({P::spTls12, P::spTls13});
  source.SetDisableInsertEmptyFragment(true);
  source.SetDisableCloseSocketOnShutdownAlert(true);
  source.SetMinDHEKeyLength(2048);
  source.SetEventsCallMode(TScEventCallMode::ecDirectly);
  source.SetStorage(&storage);
  source.SetCertName("me");
  source.SetCACertName("my ca");
  source.ProxyOptions().SetHostname("proxy.test");
  source.ProxyOptions().SetPort(3128);
  source.HttpOptions().Url = "https://tunnel.test/";
  source.SecurityOptions().TrustServerCertificate = true;
  source.SecurityOptions().SetUseExtendedMasterSecret(false);

  TScSSLClient dest;
  source.AssignTo(dest);
  EXPECT_EQ(dest.BindAddress(), "127.0.0.1");
  EXPECT_EQ(dest.HostName(), "host.test");
  EXPECT_EQ(dest.Port(), 4433);
  EXPECT_EQ(dest.Timeout(), 7);
  EXPECT_EQ(dest.IPVersion(), TIPVersion::ivIPBoth);
  EXPECT_EQ(Suites(dest), Suites(source));
  EXPECT_EQ(dest.Compression(), TScCompression::csAllowed);
  EXPECT_EQ(dest.Protocols(), (TScSSLProtocols{P::spTls12, P::spTls13}));
  EXPECT_TRUE(dest.DisableInsertEmptyFragment());
  EXPECT_TRUE(dest.DisableCloseSocketOnShutdownAlert());
  EXPECT_EQ(dest.MinDHEKeyLength(), 2048);
  EXPECT_EQ(dest.EventsCallMode(), TScEventCallMode::ecDirectly);
  // Both clients are expected to refer to the same storage object, not to a copy of it.
  EXPECT_EQ(dest.Storage(), &storage);
  EXPECT_EQ(dest.CertName(), "me");
  EXPECT_EQ(dest.CACertName(), "my ca");
  EXPECT_EQ(dest.ProxyOptions().Hostname(), "proxy.test");
  EXPECT_EQ(dest.ProxyOptions().Port(), 3128);
  EXPECT_EQ(dest.HttpOptions().Url, "https://tunnel.test/");
  EXPECT_TRUE(dest.SecurityOptions().TrustServerCertificate);
  EXPECT_FALSE(dest.SecurityOptions().UseExtendedMasterSecret());
}

// Gives each test its own openssl server on loopback with a fresh certificate. The port test below
// never reaches that server, but it uses the fixture too and is therefore also skipped where
// openssl is not installed.
class SslClientGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    InitializeGlobalRandom();
    // Has to come before the server starts: the command line built in the lambda below uses both
    // cert_ and key_.
    ASSERT_TRUE(MakeTestCertificate(dir_, cert_, key_));
    port_ = StartPeerOnFreePort(
        peer_, [this](int port) { return OpensslServerArgv(port, cert_, key_); },
        dir_.File("server.log"));
    // A port of 0 or less means that no server came up; its log is then the failure message.
    ASSERT_GT(port_, 0) << ReadTextFile(dir_.File("server.log"));
  }

  // Only prepares the client; connecting and switching to TLS stay with the test, because the
  // guards differ between those steps. The server's certificate is made for the test, so it is
  // trusted outright.
  void Configure(TScSSLClient& client) {
    client.SetHostName("127.0.0.1");
    client.SetPort(port_);
    client.SetTimeout(5);
    client.SetProtocols({P::spTls12, P::spTls13});
    client.SecurityOptions().TrustServerCertificate = true;
  }

  // Members are destroyed in reverse order, so peer_ goes before the directory that holds its log.
  TempDir dir_;
  std::string cert_, key_;
  std::unique_ptr<PeerProcess> peer_;
  int port_ = -1;
};

// Takes one client through three states, open, secure and closed again, and checks in each which
// changes are taken. The order matters: the refusals in the table hold only after SetIsSecure.
TEST_F(SslClientGuards, ChangesRefusedWhileOpenOrSecure) {
  TScSSLClient client;
  Configure(client);
  TScSSLClient other;
  TScSSLClientOptions options;
  client.Connect();

  // Open, not yet secure: only the connection's own settings are fixed.
  ExpectScError(E::seClientOpened, [&] { client.SetProxyOptions(other.ProxyOptions()); });
  ExpectScError(E::seClientOpened, [&] { client.SetHttpOptions(other.HttpOptions()); });
  // These calls must pass while the connection is merely open; an exception would fail the test.
  // Both names are put back before the handshake, so neither "a" nor "b" is in force when it runs.
  client.SetCertName("a");
  client.SetCACertName("b");
  client.SetCertName("");
  client.SetCACertName("");
  client.CipherSuites().AddSuite(A::caRSA_AES_128_CBC_SHA);
  // Count() - 1 is the index of the last entry. Adding and deleting are both taken here, while the
  // same kinds of change are refused once the connection is secure.
  client.CipherSuites().Delete(client.CipherSuites().Count() - 1);
  client.SetIsSecure(true);
  ASSERT_TRUE(client.IsSecure());

  // Secure: every change of the handshake's settings is refused and
  // leaves them as they were.
  const std::vector<A> suites = Suites(client);
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // The lambdas capture by reference and run only in the loop below, against the secure client.
  // Some go through the client's own setters and others straight to its suite list or to one item
  // in it, so the list and its items have to refuse as well.
  const Case cases[] = {
      {"CertName", [&] { client.SetCertName("a"); }},
      {"CACertName", [&] { client.SetCACertName("b"); }},
      {"SetCipherSuites", [&] { client.SetCipherSuites(other.CipherSuites()); }},
      {"a suite added", [&] { client.CipherSuites().AddSuite(A::caRSA_AES_128_CBC_SHA); }},
      {"a suite changed",
       [&] { client.CipherSuites().Items(0)->SetCipherAlgorithm(A::caRSA_AES_128_CBC_SHA); }},
      {"a suite deleted", [&] { client.CipherSuites().Delete(0); }},
      {"suites cleared", [&] { client.CipherSuites().Clear(); }},
      {"SecurityOptions", [&] { client.SetSecurityOptions(other.SecurityOptions()); }},
      {"AssignOptions", [&] { client.AssignOptions(options); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectScError(E::seClientOpened, c.change,
                  "Changing an option is not allowed when the client is open");
    // Compared after each case, so that a change which raises the error but still alters the list
    // is reported under its own name.
    EXPECT_EQ(Suites(client), suites);
  }
  EXPECT_EQ(client.CertName(), "");
  EXPECT_EQ(client.CACertName(), "");
  client.Disconnect();
  // Closed again: changes are taken.
  client.CipherSuites().Delete(0);
  // The saved list dates from before the refused changes: if it held n suites, n - 1 must be left
  // after this one deletion.
  EXPECT_EQ(Suites(client).size(), suites.size() - 1);
}

TEST_F(SslClientGuards, LoadedConnectsWhatWasMarked) {
  TScSSLClient client;
  client.BeginLoading();
  Configure(client);
  // While loading, this only marks the client to be connected, as the next check shows; Loaded
  // does the connecting.
  client.SetConnected(true);
  EXPECT_FALSE(client.Connected());
  client.Loaded();
  EXPECT_TRUE(client.Connected());
  client.Disconnect();

  // A failed connect is raised by Loaded; the mark is gone afterwards.
  TScSSLClient failing;
  failing.BeginLoading();
  failing.SetHostName("127.0.0.1");
  // No port has been set, yet this call must not raise anything: during loading Connect only
  // leaves the mark, and the error comes out of Loaded.
  failing.Connect();
  ExpectScError(E::seWrongPort, [&] { failing.Loaded(); });
  // A second call must do nothing. Had the failed attempt left the mark in place, the same error
  // would be raised again here, outside ExpectScError, and fail the test.
  failing.Loaded();
  EXPECT_FALSE(failing.Connected());
}

// Only ports 1 to 65535 name a server: any other is refused before a
// connection is tried, never cut to the 16 bits the system takes.
TEST_F(SslClientGuards, APortOutsideOneTo65535IsRefused) {
  // Several of these would become usable ports if cut to 16 bits: 65536 + 443 would turn into 443,
  // -1 into 65535 and -443 into 65093. The values 0 and 65536 would both give 0.
  for (const int port : {0, -1, -443, 65536, 65536 + 443, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(port);
    // A new client for each port, so that no refusal can be left over from the port before.
    TScSSLClient client;
    client.SetHostName("127.0.0.1");
    client.SetPort(port);
    ExpectScError(E::seWrongPort, [&] { client.Connect(); });
    EXPECT_FALSE(client.Connected());
  }
}

}  // namespace
}  // namespace orvelle
