// Record protection throughput: one TLS-sized record (16 KiB) per
// iteration, through the same calls the record layer makes.

#include <benchmark/benchmark.h>

#include <memory>

#include "security/crypto/cipher/aes.h"
#include "security/crypto/cipher/cast128.h"
#include "security/crypto/cipher/chacha20.h"
#include "security/runtime/hex.h"
#include "security/runtime/types.h"

namespace orvelle {
namespace {

void RunAead(benchmark::State& state, TSymmetricAlgorithm& cipher, size_t key_length) {
  const size_t length = size_t(state.range(0));
  cipher.SetMode(TCipherMode::cmGCM);
  cipher.SetKey(TBytes(key_length, 0x42));
  TBytes nonce(12, 0x24);
  const TBytes aad(13, 0x17);
  TBytes data(length, 0x5A);
  for (auto _ : state) {
    cipher.SetIV(nonce);
    cipher.SetAuthData(aad);
    cipher.EncryptInPlace(data.data(), data.size());
    TBytes tag = cipher.GetTag();
    benchmark::DoNotOptimize(tag.data());
    benchmark::ClobberMemory();
    ++nonce[11];
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

void BM_AES128GCM(benchmark::State& state) {
  TCipher_Rijndael aes;
  RunAead(state, aes, 16);
}
BENCHMARK(BM_AES128GCM)->Arg(16384);

void BM_ChaCha20Poly1305(benchmark::State& state) {
  TCipher_Chacha20Poly1305 chacha;
  RunAead(state, chacha, 32);
}
BENCHMARK(BM_ChaCha20Poly1305)->Arg(16384);

void BM_AES256CBC(benchmark::State& state) {
  const size_t length = size_t(state.range(0));
  TCipher_Rijndael aes;
  aes.SetMode(TCipherMode::cmCBC);
  aes.SetKey(TBytes(32, 0x42));
  aes.SetIV(TBytes(16, 0x24));
  TBytes data(length, 0x5A);
  for (auto _ : state) {
    // The chaining block carries on from record to record, as in TLS 1.0.
    aes.EncryptInPlace(data.data(), data.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}
BENCHMARK(BM_AES256CBC)->Arg(16384);

// The full maintenance test of RFC 2144, Appendix B.2 (1,000,000 iterations,
// two key schedules and four block encryptions each): too slow for the
// unoptimised test build, so it is checked here as well as timed.
void BM_Cast128Maintenance(benchmark::State& state) {
  const TBytes start = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78,
                        0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A};
  for (auto _ : state) {
    TBytes a = start, b = start;
    TCipher_Cast128 withB, withA;
    withB.SetMode(TCipherMode::cmECB);
    withA.SetMode(TCipherMode::cmECB);
    for (int i = 0; i < 1000000; ++i) {
      withB.SetKey(b);
      withB.EncryptInPlace(a.data(), 16);
      withA.SetKey(a);
      withA.EncryptInPlace(b.data(), 16);
    }
    if (BytesToHex(a) != "eea9d0a249fd3ba6b3436fb89d6dca92" ||
        BytesToHex(b) != "b2c95eb00c31ad7180ac05b8e83d696e") {
      state.SkipWithError("CAST-128 maintenance test gave a wrong result");
      break;
    }
  }
}
BENCHMARK(BM_Cast128Maintenance)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orvelle
