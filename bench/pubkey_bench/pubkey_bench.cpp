// Public-key operations through keys, as certificate chains and TLS
// handshakes use them: RSA PKCS#1 v1.5 verification (one per certificate
// and one for the server's signature), RSA CRT signing (client
// certificates; blinded, and checked before it is handed out) and ECDSA
// verification through a key. Compare with `openssl speed rsa2048` run at
// the same time.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "security/crypto/hash/sha2.h"
#include "security/runtime/base64.h"
#include "security/x509/key.h"
#include "security/x509/stores/pem_text.h"

namespace orvelle {
namespace {

std::unique_ptr<TScKey> Key(const std::string& file, TScAsymmetricAlgorithm algorithm) {
  std::ifstream in(std::string(ORVELLE_SOURCE_DIR) + "/tests/security/x509/data/keys/" + file);
  std::stringstream text;
  text << in.rdbuf();
  auto key = std::make_unique<TScKey>();
  key->LoadFromBytes(TBase64::Decode(ExtractPEMBlock(text.str(), "PRIVATE KEY").Body),
                     TScKeyImportFormat::kfPKCS8, algorithm, false);
  return key;
}

const TBytes& Digest() {
  static const TBytes digest = THash_SHA2_256().ComputeHash("benchmark", 9);
  return digest;
}

void Verify(benchmark::State& state, const char* file, TScAsymmetricAlgorithm algorithm,
            TScPaddingMode padding) {
  auto key = Key(file, algorithm);
  const TBytes signature = key->SignHash(Digest(), TScHashAlgorithm::haSHA2_256, padding);
  for (auto _ : state) {
    const bool ok = key->VerifyHashSign(Digest(), signature, TScHashAlgorithm::haSHA2_256, padding);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("signature did not verify");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RSA2048VerifyPKCS1(benchmark::State& state) {
  Verify(state, "rsa2048.pkcs8.pem", TScAsymmetricAlgorithm::aaRSA,
         TScPaddingMode::pmPKCS1Signature);
}
void BM_RSA4096VerifyPKCS1(benchmark::State& state) {
  Verify(state, "rsa4096.pkcs8.pem", TScAsymmetricAlgorithm::aaRSA,
         TScPaddingMode::pmPKCS1Signature);
}
void BM_ECDSAP256VerifyKey(benchmark::State& state) {
  Verify(state, "ec_prime256v1.pkcs8.pem", TScAsymmetricAlgorithm::aaEC, TScPaddingMode::pmNone);
}

void BM_RSA2048SignCRT(benchmark::State& state) {
  auto key = Key("rsa2048.pkcs8.pem", TScAsymmetricAlgorithm::aaRSA);
  for (auto _ : state) {
    TBytes signature =
        key->SignHash(Digest(), TScHashAlgorithm::haSHA2_256, TScPaddingMode::pmPKCS1Signature);
    benchmark::DoNotOptimize(signature);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RSA2048VerifyPKCS1);
BENCHMARK(BM_RSA4096VerifyPKCS1);
BENCHMARK(BM_RSA2048SignCRT);
BENCHMARK(BM_ECDSAP256VerifyKey);

}  // namespace
}  // namespace orvelle
