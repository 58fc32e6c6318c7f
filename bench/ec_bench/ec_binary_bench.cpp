// Binary-field curves: the client's half of an ECDHE exchange on a Koblitz
// curve (a = 0) and on the largest random curve (a = 1). Items are
// exchanges.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ec_bench/ecdh_loop.h"
#include "security/crypto/ec/elliptic_curve.h"

namespace orvelle {
namespace {

using ec_bench::ECDHLoop;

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
