// Speed of the public-key arithmetic that a TLS check runs on TBigInteger:
// RSA verification (e = 65537) and finite-field Diffie-Hellman shares.

#include <benchmark/benchmark.h>

#include <random>

#include "security/crypto/bigint/big_integer.h"

namespace orvelle {
namespace {

// A random odd number of exactly the given size. The speed of ModPow depends
// on the size of the modulus, not on its being an RSA modulus or a prime.
TBigInteger RandomOdd(int bits, std::mt19937_64& rng) {
  TBytes bytes(static_cast<size_t>(bits) / 8);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  bytes.front() |= 0x80;
  bytes.back() |= 1;
  return TBigInteger::CreateFromBytes(bytes);
}

TBigInteger RandomBelow(const TBigInteger& m, std::mt19937_64& rng) {
  TBytes bytes(static_cast<size_t>(m.BitCount() + 7) / 8);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return TBigInteger::CreateFromBytes(bytes).Mod(m);
}

void RsaPublic(benchmark::State& state, int bits) {
  std::mt19937_64 rng(static_cast<uint64_t>(bits));
  const TBigInteger n = RandomOdd(bits, rng);
  const TBigInteger e = TBigInteger::CreateFromInt64(65537);
  const TBigInteger signature = RandomBelow(n, rng);
  n.PrepareBarrett();  // a key's modulus is prepared once and reused
  for (auto _ : state) {
    benchmark::DoNotOptimize(signature.ModPow(e, n));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RSA2048Public(benchmark::State& state) {
  RsaPublic(state, 2048);
}
void BM_RSA4096Public(benchmark::State& state) {
  RsaPublic(state, 4096);
}

// The same with a modulus object made for each operation, as when a key is
// read from a certificate and used once.
void BM_RSA2048PublicFreshModulus(benchmark::State& state) {
  std::mt19937_64 rng(2048);
  const TBytes modulus = RandomOdd(2048, rng).GetBytes();
  const TBigInteger e = TBigInteger::CreateFromInt64(65537);
  const TBigInteger signature = RandomBelow(TBigInteger::CreateFromBytes(modulus), rng);
  for (auto _ : state) {
    const TBigInteger n = TBigInteger::CreateFromBytes(modulus);
    benchmark::DoNotOptimize(signature.ModPow(e, n));
  }
  state.SetItemsProcessed(state.iterations());
}

// A Diffie-Hellman share g^x mod p with g = 2 and a 256-bit secret x, as for
// the ffdhe groups.
void DhShare(benchmark::State& state, int bits) {
  std::mt19937_64 rng(static_cast<uint64_t>(bits) + 1);
  const TBigInteger p = RandomOdd(bits, rng);
  const TBigInteger g = TBigInteger::CreateFromInt64(2);
  TBytes secret(32);
  for (auto& b : secret) b = static_cast<uint8_t>(rng());
  secret.front() |= 0x80;
  const TBigInteger x = TBigInteger::CreateFromBytes(secret);
  p.PrepareBarrett();
  for (auto _ : state) {
    benchmark::DoNotOptimize(g.ModPow(x, p));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ModPow2048Exp256(benchmark::State& state) {
  DhShare(state, 2048);
}
void BM_ModPow8192Exp256(benchmark::State& state) {
  DhShare(state, 8192);
}

BENCHMARK(BM_RSA2048Public);
BENCHMARK(BM_RSA4096Public);
BENCHMARK(BM_RSA2048PublicFreshModulus);
BENCHMARK(BM_ModPow2048Exp256);
BENCHMARK(BM_ModPow8192Exp256);

}  // namespace
}  // namespace orvelle
