// Certificates as the checker meets them: decoding every field it reads,
// verifying a three-certificate RSA-2048 chain (alone, and as the server
// chain check of a handshake builds and checks it), and the first use of the
// system trust store.
//
// The chain is made with openssl at start-up (tests/security/x509/data/
// make_chains.sh); compare BM_VerifyChain3 with `openssl speed rsa2048`.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "security/tls/certificate_chain_check.h"
#include "security/tls/security_options.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_chain.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/system_cert_storage.h"
#include "security/x509/stores/trust_bundle.h"

namespace orvelle {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The DER of root, inter and leaf from the test chain script, made once.
const std::vector<TBytes>& Chain3() {
  static const std::vector<TBytes> chain = [] {
    std::vector<TBytes> out;
    char dir[] = "/tmp/orvelle-x509-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return out;
    const std::string script =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
        "tests/security/x509/data/make_chains.sh";
    const std::string cmd = "sh '" + script + "' '" + dir + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      for (const char* name : {"leaf", "inter", "root"}) {
        TScTrustBundle b = ParseTrustBundle(ReadText(std::string(dir) + "/" + name + ".pem"));
        if (b.Certificates.size() == 1) out.push_back(b.Certificates[0]);
      }
    }
    std::filesystem::remove_all(dir);
    return out;
  }();
  return chain;
}

std::vector<TBytes> BundleCertificates() {
  return ReadTrustBundleFile(SystemTrustBundleFile()).Certificates;
}

// Everything the certificate checker reads of a server certificate.
void ReadAll(TScCertificate& cert) {
  benchmark::DoNotOptimize(cert.GetSubject());
  benchmark::DoNotOptimize(cert.GetIssuer());
  benchmark::DoNotOptimize(cert.GetSerialNumber());
  benchmark::DoNotOptimize(cert.GetNotBefore());
  benchmark::DoNotOptimize(cert.GetNotAfter());
  benchmark::DoNotOptimize(cert.GetFingerprint(TScHashAlgorithm::haSHA2_256));
  benchmark::DoNotOptimize(
      cert.GetExtensions()->FindExtensionByClass<TScCertSubjectAlternativeNameExtension>());
  try {
    benchmark::DoNotOptimize(cert.GetSignatureAlgorithm()->Algorithm().GetDisplayName());
    benchmark::DoNotOptimize(cert.GetKey()->GetBitCount());
  } catch (const std::exception&) {
  }
  benchmark::DoNotOptimize(cert.GetSelfSigned());
}

void BM_CertificateDecodeAll(benchmark::State& state) {
  const std::vector<TBytes> certs = BundleCertificates();
  if (certs.empty()) {
    state.SkipWithError("no system trust bundle");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    TScCertificate cert;
    cert.SetRawData(certs[i]);
    ReadAll(cert);
    i = (i + 1) % certs.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CertificateDecodeAll);

// What one TLS check pays for its chain: the server's leaf and intermediate
// are decoded from DER and verified (two RSA-2048 verifications); the root
// comes from the trust store, where it was decoded, and found self-signed,
// on first use.
void BM_VerifyChain3(benchmark::State& state) {
  const std::vector<TBytes>& der = Chain3();
  if (der.size() != 3) {
    state.SkipWithError("openssl could not make the chain");
    return;
  }
  TScCertificate root;
  root.SetRawData(der[2]);
  root.GetSelfSigned();
  for (auto _ : state) {
    TScCertificate leaf, inter;
    leaf.SetRawData(der[0]);
    inter.SetRawData(der[1]);
    TScCertificateStatusSet status;
    TScCertificateChain::VerifyChain(nullptr, {&leaf, &inter, &root}, status);
    if (!status.empty()) state.SkipWithError("the chain did not verify");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerifyChain3);

// What a handshake pays for the chain check of a server that sends its leaf
// and intermediate: the path built up to the root of the trust store,
// verified, and the host name and usages of the leaf checked.
void BM_ServerChainCheck(benchmark::State& state) {
  const std::vector<TBytes>& der = Chain3();
  if (der.size() != 3) {
    state.SkipWithError("openssl could not make the chain");
    return;
  }
  char dir[] = "/tmp/orvelle-x509-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string bundle = std::string(dir) + "/bundle.pem";
  {
    TScCertificate root;
    root.SetRawData(der[2]);
    std::ofstream out(bundle, std::ios::binary);
    root.ExportTo(out, TScExportFormat::efPEM);
  }
  ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  ::unsetenv("ORVELLE_CA_DIR");
  CreateSystemCertStorages();
  RootStore()->GetCertificates()->GetCount();
  CAStore()->GetCertificates()->GetCount();
  TScSecurityOptions options;
  options.ChainChecked = true;
  options.ExpectedHostName = "leaf.test";
  for (auto _ : state) {
    TScCertificate leaf, inter;
    leaf.SetRawData(der[0]);
    inter.SetRawData(der[1]);
    if (!TScTLSCertificateChain::Check({&leaf, &inter}, options).empty()) {
      state.SkipWithError("the chain did not verify");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  FreeSystemCertStorages();
  ::unsetenv("SSL_CERT_FILE");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ServerChainCheck);

void BM_TrustStoreFirstUse(benchmark::State& state) {
  const std::vector<TBytes> certs = BundleCertificates();
  if (certs.empty()) {
    state.SkipWithError("no system trust bundle");
    return;
  }
  // A name near the end of the bundle, so the search walks it all.
  TScCertificate last;
  last.SetRawData(certs.back());
  for (auto _ : state) {
    TScCryptoAPIStorage storage;
    storage.SetCertStoreName("Root");
    benchmark::DoNotOptimize(
        storage.GetCertificates()->FindCertificateBySubject(*last.GetSubjectName()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrustStoreFirstUse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
