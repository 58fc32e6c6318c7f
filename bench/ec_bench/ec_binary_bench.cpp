// Binary-field curves: the client's half of an ECDHE exchange on a Koblitz
// curve (a = 0) and on the largest random curve (a = 1). Items are
// exchanges.

#include <benchmark/benchmark.h>

#include <memory>

#include "security/crypto/elliptic_curve.h"

namespace orvelle {
namespace {

// Our own key pair and the shared point from the server's share, as a TLS
// client does it.
void ECDHLoop(benchmark::State& state, TScECName name) {
  std::unique_ptr<TScCustomECCryptography> curve = CreateECCryptography(name);
  TScECParameters server;
  curve->GenerateKeyPair(server, nullptr);
  const TBytes share = curve->EncodePoint(*server.PublicPoint);
  for (auto _ : state) {
    TScECParameters client;
    curve->GenerateKeyPair(client, nullptr);
    std::unique_ptr<TScCustomECPoint> peer = curve->DecodePoint(share);
    std::unique_ptr<TScCustomECPoint> shared = curve->MultiplyPoint(*peer, *client.PrivateKey);
    benchmark::DoNotOptimize(shared.get());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ECDHSect283k1(benchmark::State& state) {
  ECDHLoop(state, TScECName::sect283k1);
}
BENCHMARK(BM_ECDHSect283k1);

void BM_ECDHSect571r1(benchmark::State& state) {
  ECDHLoop(state, TScECName::sect571r1);
}
BENCHMARK(BM_ECDHSect571r1);

}  // namespace
}  // namespace orvelle
