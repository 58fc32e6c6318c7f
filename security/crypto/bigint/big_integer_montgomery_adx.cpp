// The fixed-size Montgomery kernels with MULX: the products come from MULX
// (no fixed registers, flags untouched) and each is added to the column's
// accumulator by one ADD/ADC/ADC chain. Chosen where the CPU has BMI2 and
// ADX (HasAdx, the big-integer code's one dispatch point).

#include "security/crypto/bigint/big_integer_montgomery_kernels.h"

namespace orvelle::bigint {

#if defined(__x86_64__)

namespace {

#define ORVELLE_MULX_TARGET __attribute__((target("bmi2,adx")))

struct TMulxAcc {
  static inline __attribute__((always_inline)) void Add(Limb& t0, Limb& t1, Limb& t2, Limb x,
                                                        Limb y) {
    const DLimb p = static_cast<DLimb>(x) * y;
    const Limb lo = static_cast<Limb>(p);
    const Limb hi = static_cast<Limb>(p >> 64);
    __asm__(
        "addq %[lo], %[t0]\n\t"
        "adcq %[hi], %[t1]\n\t"
        "adcq $0, %[t2]"
        : [t0] "+r"(t0), [t1] "+r"(t1), [t2] "+r"(t2)
        : [lo] "r"(lo), [hi] "r"(hi)
        : "cc");
  }
  static inline __attribute__((always_inline)) void AddTwice(Limb& t0, Limb& t1, Limb& t2, Limb u0,
                                                             Limb u1, Limb u2) {
    __asm__(
        "addq %[u0], %[u0]\n\t"
        "adcq %[u1], %[u1]\n\t"
        "adcq %[u2], %[u2]\n\t"
        "addq %[u0], %[t0]\n\t"
        "adcq %[u1], %[t1]\n\t"
        "adcq %[u2], %[t2]"
        : [t0] "+r"(t0), [t1] "+r"(t1), [t2] "+r"(t2), [u0] "+r"(u0), [u1] "+r"(u1), [u2] "+r"(u2)
        :
        : "cc");
  }
};

template <size_t N>
ORVELLE_MULX_TARGET void MulMulx(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb minv,
                                 Limb* q) {
  MontColumns<N, false, TMulxAcc>(r, a, b, m, minv, q);
}
template <size_t N>
ORVELLE_MULX_TARGET void SqrMulx(Limb* r, const Limb* a, const Limb*, const Limb* m, Limb minv,
                                 Limb* q) {
  MontColumns<N, true, TMulxAcc>(r, a, a, m, minv, q);
}

}  // namespace

TMontKernels MontKernelsAdx(size_t n) {
  switch (n) {
#define ORVELLE_MONT_CASE(N) \
  case N:                    \
    return {&MulMulx<N>, &SqrMulx<N>};
    ORVELLE_MONT_FIXED_SIZES(ORVELLE_MONT_CASE)
#undef ORVELLE_MONT_CASE
    default:
      return {};
  }
}

#else

TMontKernels MontKernelsAdx(size_t n) {
  return MontKernelsPortable(n);
}

#endif

}  // namespace orvelle::bigint
