// Prime-field curve operations of a TLS handshake: one to three ECDSA
// verifications (certificate chain and server signature) and one ECDH.
//
// BM_OpenSslSpeedEcdsaP256 runs `openssl speed ecdsap256` in the same run,
// counts our P-256 signature checks over a second of CPU time next to it,
// and reports both and their ratio (verify_vs_openssl; the bar is 0.8).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "bench/ec_bench/ecdh_loop.h"
#include "bench/support/openssl_speed.h"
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

// openssl's own P-256 signature checks per second, the last figure of its
// line " 256 bits ecdsa (nistp256)   0.0000s   0.0001s  40617.3  16779.2"
// (sign/s, then verify/s).
double OpenSslSpeedEcdsaP256Verify() {
  const std::string out =
      bench_support::CommandOutput("openssl speed -seconds 2 ecdsap256 2>/dev/null");
  const size_t at = out.rfind("(nistp256)");
  if (at == std::string::npos) return 0;
  std::istringstream line(out.substr(at + 10, out.find('\n', at) - at - 10));
  std::string field;
  std::string last;
  while (line >> field) last = field;
  return std::atof(last.c_str());
}

// Both figures in the same run, and their ratio: the bar is 0.8.
void BM_OpenSslSpeedEcdsaP256(benchmark::State& state) {
  const TSignedDigest s = MakeSignedDigest(TScECName::secp256r1, 32);
  double openssl = 0;
  double ours = 0;
  for (auto _ : state) {
    openssl = OpenSslSpeedEcdsaP256Verify();
    ours = bench_support::ItemsPerCpuSecond([&s] {
      int verified = 0;
      for (int i = 0; i < 64; ++i)
        verified += s.curve->VerifySignature(s.digest, s.signature, *s.key.PublicPoint) ? 1 : 0;
      return double(verified);
    });
  }
  if (openssl == 0) state.SkipWithError("openssl speed gave no figure");
  state.counters["openssl_verify_per_second"] = openssl;
  state.counters["verify_per_second"] = ours;
  state.counters["verify_vs_openssl"] = openssl == 0 ? 0 : ours / openssl;
}
BENCHMARK(BM_OpenSslSpeedEcdsaP256)->Iterations(1)->Unit(benchmark::kSecond);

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
