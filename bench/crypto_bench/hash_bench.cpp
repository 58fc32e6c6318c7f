// Hash throughput on 16 KiB inputs (a large TLS record, a certificate chain).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "security/crypto/hash/hash_algorithm.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"

namespace {

// The hash type is fixed at compile time and one object serves all iterations, so its construction
// stays outside the timing, while the digest returned by each call is made inside it.
template <class Hash>
void HashBench(benchmark::State& state) {
  const orvelle::TBytes data(static_cast<size_t>(state.range(0)), 0x5a);
  Hash hash;
  for (auto _ : state) {
    orvelle::TBytes digest = hash.ComputeHash(data);
    benchmark::DoNotOptimize(digest.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_SHA1(benchmark::State& state) {
  HashBench<orvelle::THash_SHA1>(state);
}
void BM_SHA256(benchmark::State& state) {
  HashBench<orvelle::THash_SHA2_256>(state);
}
void BM_SHA512(benchmark::State& state) {
  HashBench<orvelle::THash_SHA2_512>(state);
}

}  // namespace

// The argument arrives as state.range(0), which sets both the input length and the byte count
// behind the throughput.
BENCHMARK(BM_SHA1)->Arg(16384);
BENCHMARK(BM_SHA256)->Arg(16384);
BENCHMARK(BM_SHA512)->Arg(16384);
