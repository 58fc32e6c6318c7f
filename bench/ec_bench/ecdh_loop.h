#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "security/crypto/ec/elliptic_curve.h"

namespace orvelle::ec_bench {

// The client's half of an ECDHE exchange, as a TLS client does it: its own
// key pair and the shared point from the server's share. Items are
// exchanges.
inline void ECDHLoop(benchmark::State& state, TScECName name) {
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

}  // namespace orvelle::ec_bench
