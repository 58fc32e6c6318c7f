#pragma once

// Internal to security/crypto: the P-256 field kernel for x86-64 processors
// with MULX, ADCX and ADOX (BMI2 and ADX); the P-256 engine chooses it at
// its dispatch point (HasAdx). The instructions are written out in
// assembly, so the compiler needs no target option for them and nothing
// else in the program is built for these extensions.
//
// The Montgomery rounds are those of the portable kernel in p256_field.h:
// add a times one word of b (two carry chains at once, CF through ADCX for
// the low halves of the products and OF through ADOX for the high halves),
// then add m p for m the low word, which for this prime takes two shifts, a
// subtraction and an addition chain. The running value lives in five
// registers that rotate: the word each round clears becomes the next
// round's top word. Every result is brought below p by a subtraction kept
// or dropped with CMOV. No branch and no address depends on the operands.

#include "security/crypto/ec/p256_field.h"

#if defined(__x86_64__)
#define ORVELLE_P256_ADX 1
#endif

namespace orvelle::p256 {

#ifdef ORVELLE_P256_ADX

// Pieces of the assembly, as string literals; their arguments (T0, ...)
// are the names of the operands they work on.
// clang-format off

// One reduction round on the words T0..T4 (T0 = m): T1..T4 += m p / 2^64,
// the carry out becomes the new top word in T0.
#define ORVELLE_P256_REDUCE(t0, t1, t2, t3, t4) \
  "movq %[" t0 "], %[lo]\n\t"                   \
  "shlq $32, %[lo]\n\t"                         \
  "movq %[" t0 "], %[hi]\n\t"                   \
  "shrq $32, %[hi]\n\t"                         \
  "movq %[" t0 "], %[tmp]\n\t"                  \
  "subq %[lo], %[tmp]\n\t"                      \
  "sbbq %[hi], %[" t0 "]\n\t"                   \
  "addq %[lo], %[" t1 "]\n\t"                   \
  "adcq %[hi], %[" t2 "]\n\t"                   \
  "adcq %[tmp], %[" t3 "]\n\t"                  \
  "adcq %[" t0 "], %[" t4 "]\n\t"               \
  "movl $0, %k[" t0 "]\n\t"                     \
  "adcq $0, %[" t0 "]\n\t"

// T0..T4 += a b[i] (b[i] at byte offset OFF).
#define ORVELLE_P256_MULADD(off, t0, t1, t2, t3, t4) \
  "movq " off "(%[b]), %%rdx\n\t"                    \
  "xorl %k[lo], %k[lo]\n\t"                          \
  "mulxq 0(%[a]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" t0 "]\n\t"                       \
  "adoxq %[hi], %[" t1 "]\n\t"                       \
  "mulxq 8(%[a]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" t1 "]\n\t"                       \
  "adoxq %[hi], %[" t2 "]\n\t"                       \
  "mulxq 16(%[a]), %[lo], %[hi]\n\t"                 \
  "adcxq %[lo], %[" t2 "]\n\t"                       \
  "adoxq %[hi], %[" t3 "]\n\t"                       \
  "mulxq 24(%[a]), %[lo], %[hi]\n\t"                 \
  "adcxq %[lo], %[" t3 "]\n\t"                       \
  "adoxq %[hi], %[" t4 "]\n\t"                       \
  "adcq $0, %[" t4 "]\n\t"

// (T0..T3) := the value T0..T3 plus T4 2^256 (below 2p) reduced below p, by
// subtracting p into D0..D3 and keeping the difference unless it borrowed.
// T4, K1 and K3 are clobbered (K1 and K3 hold p's words 1 and 3, which no
// instruction takes as an immediate).
#define ORVELLE_P256_REDUCE_ONCE(t0, t1, t2, t3, t4, d0, d1, d2, d3, k1, k3) \
  "movl $0xFFFFFFFF, %k[" k1 "]\n\t"                                         \
  "movq %[" k1 "], %[" k3 "]\n\t"                                            \
  "negq %[" k3 "]\n\t"                                                       \
  "movq %[" t0 "], %[" d0 "]\n\t"                                            \
  "movq %[" t1 "], %[" d1 "]\n\t"                                            \
  "movq %[" t2 "], %[" d2 "]\n\t"                                            \
  "movq %[" t3 "], %[" d3 "]\n\t"                                            \
  "subq $-1, %[" d0 "]\n\t"                                                  \
  "sbbq %[" k1 "], %[" d1 "]\n\t"                                            \
  "sbbq $0, %[" d2 "]\n\t"                                                   \
  "sbbq %[" k3 "], %[" d3 "]\n\t"                                            \
  "sbbq $0, %[" t4 "]\n\t"                                                   \
  "cmovncq %[" d0 "], %[" t0 "]\n\t"                                         \
  "cmovncq %[" d1 "], %[" t1 "]\n\t"                                         \
  "cmovncq %[" d2 "], %[" t2 "]\n\t"                                         \
  "cmovncq %[" d3 "], %[" t3 "]\n\t"

// (S0..S3) := S0..S3 + (p & M) for the mask M (all ones or zero): p & M is
// (M, M >> 32, 0, -(M >> 32)). K1 and K3 are clobbered.
#define ORVELLE_P256_ADD_MASKED_PRIME(s0, s1, s2, s3, m, k1, k3) \
  "movq %[" m "], %[" k1 "]\n\t"                                 \
  "shrq $32, %[" k1 "]\n\t"                                      \
  "movq %[" k1 "], %[" k3 "]\n\t"                                \
  "negq %[" k3 "]\n\t"                                           \
  "addq %[" m "], %[" s0 "]\n\t"                                 \
  "adcq %[" k1 "], %[" s1 "]\n\t"                                \
  "adcq $0, %[" s2 "]\n\t"                                       \
  "adcq %[" k3 "], %[" s3 "]\n\t"

// clang-format on

struct TKernelAdx {
  static inline __attribute__((always_inline)) void Mul(TFe& r, const TFe& a, const TFe& b) {
    uint64_t w0, w1, w2, w3, w4, lo, hi, tmp, dx;
    const uint64_t* pa = a.data();
    const uint64_t* pb = b.data();
    __asm__(
        // Round 0: the words start as a b[0].
        "movq 0(%[b]), %%rdx\n\t"
        "mulxq 0(%[a]), %[w0], %[w1]\n\t"
        "mulxq 8(%[a]), %[lo], %[w2]\n\t"
        "addq %[lo], %[w1]\n\t"
        "mulxq 16(%[a]), %[lo], %[w3]\n\t"
        "adcq %[lo], %[w2]\n\t"
        "mulxq 24(%[a]), %[lo], %[w4]\n\t"
        "adcq %[lo], %[w3]\n\t"
        "adcq $0, %[w4]\n\t"                                     //
        ORVELLE_P256_REDUCE("w0", "w1", "w2", "w3", "w4")        //
        ORVELLE_P256_MULADD("8", "w1", "w2", "w3", "w4", "w0")   //
        ORVELLE_P256_REDUCE("w1", "w2", "w3", "w4", "w0")        //
        ORVELLE_P256_MULADD("16", "w2", "w3", "w4", "w0", "w1")  //
        ORVELLE_P256_REDUCE("w2", "w3", "w4", "w0", "w1")        //
        ORVELLE_P256_MULADD("24", "w3", "w4", "w0", "w1", "w2")  //
        ORVELLE_P256_REDUCE("w3", "w4", "w0", "w1", "w2")        //
        // The value is below 2p: words w4, w0, w1, w2 and the top bit in w3.
        ORVELLE_P256_REDUCE_ONCE("w4", "w0", "w1", "w2", "w3", "lo", "hi", "tmp", "a", "b", "dx")
        : [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2), [w3] "=&r"(w3), [w4] "=&r"(w4),
          [lo] "=&r"(lo), [hi] "=&r"(hi), [tmp] "=&r"(tmp), [a] "+&r"(pa), [b] "+&r"(pb),
          [dx] "=&d"(dx)
        : "m"(a), "m"(b)
        : "cc");
    r[0] = w4;
    r[1] = w0;
    r[2] = w1;
    r[3] = w2;
  }

  static inline __attribute__((always_inline)) void Sqr(TFe& r, const TFe& a) {
    // The square in eight words: the cross products once, doubled, plus the
    // squares on the diagonal.
    uint64_t w0, w1, w2, w3, w4, w5, w6, w7, lo, hi;
    __asm__(
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[w1], %[w2]\n\t"
        "mulxq 16(%[a]), %[lo], %[w3]\n\t"
        "addq %[lo], %[w2]\n\t"
        "mulxq 24(%[a]), %[lo], %[w4]\n\t"
        "adcq %[lo], %[w3]\n\t"
        "adcq $0, %[w4]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "xorl %k[w5], %k[w5]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[w3]\n\t"
        "adoxq %[hi], %[w4]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[w4]\n\t"
        "adoxq %[hi], %[w5]\n\t"
        "movl $0, %k[lo]\n\t"
        "adcxq %[lo], %[w5]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq 24(%[a]), %[lo], %[w6]\n\t"
        "addq %[lo], %[w5]\n\t"
        "adcq $0, %[w6]\n\t"
        // Doubled: w7 takes the bit shifted out.
        "xorl %k[w7], %k[w7]\n\t"
        "addq %[w1], %[w1]\n\t"
        "adcq %[w2], %[w2]\n\t"
        "adcq %[w3], %[w3]\n\t"
        "adcq %[w4], %[w4]\n\t"
        "adcq %[w5], %[w5]\n\t"
        "adcq %[w6], %[w6]\n\t"
        "adcq $0, %[w7]\n\t"
        // The diagonal.
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[w0], %[hi]\n\t"
        "addq %[hi], %[w1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[w2]\n\t"
        "adcq %[hi], %[w3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[w4]\n\t"
        "adcq %[hi], %[w5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[w6]\n\t"
        "adcq %[hi], %[w7]\n\t"
        : [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2), [w3] "=&r"(w3), [w4] "=&r"(w4),
          [w5] "=&r"(w5), [w6] "=&r"(w6), [w7] "=&r"(w7), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [a] "r"(a.data()), "m"(a)
        : "rdx", "cc");
    // Four rounds on the low half (its value stays at most p, so the words
    // w0..w3 and a fifth, zero at first, hold it), then the high half added
    // and the sum (below 2p) reduced once.
    uint64_t z = 0;
    uint64_t tmp;
    __asm__(
        ORVELLE_P256_REDUCE("w0", "w1", "w2", "w3", "z")  //
        ORVELLE_P256_REDUCE("w1", "w2", "w3", "z", "w0")  //
        ORVELLE_P256_REDUCE("w2", "w3", "z", "w0", "w1")  //
        ORVELLE_P256_REDUCE("w3", "z", "w0", "w1", "w2")  //
        "addq %[w4], %[z]\n\t"
        "adcq %[w5], %[w0]\n\t"
        "adcq %[w6], %[w1]\n\t"
        "adcq %[w7], %[w2]\n\t"
        "movl $0, %k[w3]\n\t"
        "adcq $0, %[w3]\n\t"  //
        ORVELLE_P256_REDUCE_ONCE("z", "w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "lo", "hi")
        : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4),
          [w5] "+&r"(w5), [w6] "+&r"(w6), [w7] "+&r"(w7), [z] "+&r"(z), [lo] "=&r"(lo),
          [hi] "=&r"(hi), [tmp] "=&r"(tmp)
        :
        : "cc");
    r[0] = z;
    r[1] = w0;
    r[2] = w1;
    r[3] = w2;
  }

  static inline __attribute__((always_inline)) void Add(TFe& r, const TFe& a, const TFe& b) {
    // a + b - p, and p added back where that borrowed past the carry of the
    // sum.
    uint64_t s0, s1, s2, s3, c, k1, k3;
    __asm__(
        "movq 0(%[a]), %[s0]\n\t"
        "movq 8(%[a]), %[s1]\n\t"
        "movq 16(%[a]), %[s2]\n\t"
        "movq 24(%[a]), %[s3]\n\t"
        "movl $0xFFFFFFFF, %k[k1]\n\t"
        "movq %[k1], %[k3]\n\t"
        "negq %[k3]\n\t"
        "xorl %k[c], %k[c]\n\t"
        "addq 0(%[b]), %[s0]\n\t"
        "adcq 8(%[b]), %[s1]\n\t"
        "adcq 16(%[b]), %[s2]\n\t"
        "adcq 24(%[b]), %[s3]\n\t"
        "adcq $0, %[c]\n\t"
        "subq $-1, %[s0]\n\t"
        "sbbq %[k1], %[s1]\n\t"
        "sbbq $0, %[s2]\n\t"
        "sbbq %[k3], %[s3]\n\t"
        "sbbq $0, %[c]\n\t"  //
        ORVELLE_P256_ADD_MASKED_PRIME("s0", "s1", "s2", "s3", "c", "k1", "k3")
        : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [c] "=&r"(c),
          [k1] "=&r"(k1), [k3] "=&r"(k3)
        : [a] "r"(a.data()), [b] "r"(b.data()), "m"(a), "m"(b)
        : "cc");
    r[0] = s0;
    r[1] = s1;
    r[2] = s2;
    r[3] = s3;
  }

  static inline __attribute__((always_inline)) void Sub(TFe& r, const TFe& a, const TFe& b) {
    // a - b, and p added back where that borrowed.
    uint64_t s0, s1, s2, s3, m, m1, m3;
    __asm__(
        "movq 0(%[a]), %[s0]\n\t"
        "movq 8(%[a]), %[s1]\n\t"
        "movq 16(%[a]), %[s2]\n\t"
        "movq 24(%[a]), %[s3]\n\t"
        "subq 0(%[b]), %[s0]\n\t"
        "sbbq 8(%[b]), %[s1]\n\t"
        "sbbq 16(%[b]), %[s2]\n\t"
        "sbbq 24(%[b]), %[s3]\n\t"
        "sbbq %[m], %[m]\n\t"  //
        ORVELLE_P256_ADD_MASKED_PRIME("s0", "s1", "s2", "s3", "m", "m1", "m3")
        : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [m] "=&r"(m),
          [m1] "=&r"(m1), [m3] "=&r"(m3)
        : [a] "r"(a.data()), [b] "r"(b.data()), "m"(a), "m"(b)
        : "cc");
    r[0] = s0;
    r[1] = s1;
    r[2] = s2;
    r[3] = s3;
  }
};

#undef ORVELLE_P256_REDUCE
#undef ORVELLE_P256_MULADD
#undef ORVELLE_P256_REDUCE_ONCE
#undef ORVELLE_P256_ADD_MASKED_PRIME

#endif

}  // namespace orvelle::p256
