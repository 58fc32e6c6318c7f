// X25519 and Ed25519: the default TLS key share and the Ed25519 certificate
// and handshake signatures. Items are operations.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "security/crypto/curve25519/ed25519.h"
#include "security/crypto/curve25519/x25519.h"

namespace {

using orvelle::TBytes;
using orvelle::TCurve25519Bytes;

TCurve25519Bytes Pattern(uint8_t start) {
  TCurve25519Bytes b;
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(start + 13 * i);
  return b;
}

// One shared secret from our scalar and the peer's public value.
void BM_X25519(benchmark::State& state) {
  const TCurve25519Bytes scalar = Pattern(1);
  const TCurve25519Bytes peer = orvelle::X25519BasePoint(Pattern(2));
  for (auto _ : state) {
    TCurve25519Bytes shared = orvelle::X25519(scalar, peer);
    benchmark::DoNotOptimize(shared.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_X25519);

// A TLS key share: our public value, then the shared secret.
void BM_X25519KeyShare(benchmark::State& state) {
  const TCurve25519Bytes scalar = Pattern(1);
  const TCurve25519Bytes peer = orvelle::X25519BasePoint(Pattern(2));
  for (auto _ : state) {
    TCurve25519Bytes pub = orvelle::X25519BasePoint(scalar);
    TCurve25519Bytes shared = orvelle::X25519(scalar, peer);
    benchmark::DoNotOptimize(pub.data());
    benchmark::DoNotOptimize(shared.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_X25519KeyShare);

// A 64-byte message, as in a TLS CertificateVerify-sized input.
void BM_Ed25519Verify(benchmark::State& state) {
  const TCurve25519Bytes seed = Pattern(3);
  const TCurve25519Bytes pub = orvelle::Ed25519PublicKey(seed);
  const TBytes message(64, 0x5a);
  const TBytes signature = orvelle::Ed25519Sign(message, seed, pub);
  for (auto _ : state) {
    bool ok = orvelle::Ed25519Verify(message, signature, pub);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Ed25519Verify);

void BM_Ed25519Sign(benchmark::State& state) {
  const TCurve25519Bytes seed = Pattern(3);
  const TCurve25519Bytes pub = orvelle::Ed25519PublicKey(seed);
  const TBytes message(64, 0x5a);
  for (auto _ : state) {
    TBytes signature = orvelle::Ed25519Sign(message, seed, pub);
    benchmark::DoNotOptimize(signature.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Ed25519Sign);

}  // namespace
