// The portable fixed-size Montgomery kernels and the choice between them and
// the MULX kernels.

#include "security/crypto/bigint/big_integer_montgomery_kernels.h"

namespace orvelle::bigint {

namespace {

template <size_t N>
void MulPortable(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb minv, Limb* q) {
  MontColumns<N, false, TPortableMulAcc>(r, a, b, m, minv, q);
}
// The second operand is ignored; it is there so that both kernels have one signature and fit the
// same pair type.
template <size_t N>
void SqrPortable(Limb* r, const Limb* a, const Limb*, const Limb* m, Limb minv, Limb* q) {
  MontColumns<N, true, TPortableMulAcc>(r, a, a, m, minv, q);
}

}  // namespace

TMontKernels MontKernelsPortable(size_t n) {
  switch (n) {
#define ORVELLE_MONT_CASE(N) \
  case N:                    \
    return {&MulPortable<N>, &SqrPortable<N>};
    ORVELLE_MONT_FIXED_SIZES(ORVELLE_MONT_CASE)
#undef ORVELLE_MONT_CASE
    default:
      // A word count outside the fixed list gets an empty pair, so a caller must check the result
      // before calling through it.
      return {};
  }
}

TMontKernels MontKernelsFor(size_t n) {
  return UseAdxMulAdd() ? MontKernelsAdx(n) : MontKernelsPortable(n);
}

}  // namespace orvelle::bigint
