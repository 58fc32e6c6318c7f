// Prime-field curve operations of a TLS handshake: one to three ECDSA
// verifications (certificate chain and server signature) and one ECDH.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ec_bench/ecdh_loop.h"
#include "security/crypto/ec/elliptic_curve.h"

namespace orvelle {
namespace {

struct TSignedDigest {
  std::unique_ptr<TScCustomECCryptography> curve;
  TScECParameters key;
  TBytes digest;
  TBytes signature;
};

TSignedDigest MakeSignedDigest(TScECName name, size_t digestSize) {
  TSignedDigest s;
  s.curve = CreateECCryptography(name);
  s.curve->GenerateKeyPair(s.key, nullptr);
  s.digest.assign(digestSize, 0xA5);
  s.signature = s.curve->SignHash(s.digest, *s.key.PrivateKey, s.key.PublicPoint.get());
  return s;
}

void VerifyLoop(benchmark::State& state, TScECName name, size_t digestSize) {
  const TSignedDigest s = MakeSignedDigest(name, digestSize);
  for (auto _ : state) {
    bool ok = s.curve->VerifySignature(s.digest, s.signature, *s.key.PublicPoint);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("signature did not verify");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ECDSAP256Verify(benchmark::State& state) {
  VerifyLoop(state, TScECName::secp256r1, 32);
}
BENCHMARK(BM_ECDSAP256Verify);

void BM_ECDSAP384Verify(benchmark::State& state) {
  VerifyLoop(state, TScECName::secp384r1, 48);
}
BENCHMARK(BM_ECDSAP384Verify);

void BM_ECDSAP256Sign(benchmark::State& state) {
  const TSignedDigest s = MakeSignedDigest(TScECName::secp256r1, 32);
  for (auto _ : state) {
    TBytes sig = s.curve->SignHash(s.digest, *s.key.PrivateKey, nullptr);
    benchmark::DoNotOptimize(sig.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ECDSAP256Sign);

// The client's half of an ECDHE exchange on P-256.
void BM_ECDHP256(benchmark::State& state) {
  ec_bench::ECDHLoop(state, TScECName::secp256r1);
}
BENCHMARK(BM_ECDHP256);

}  // namespace
}  // namespace orvelle
