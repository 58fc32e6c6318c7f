// Two exponentiations modulo two odd 1024-bit moduli side by side with the
// AVX-512 52-bit multiply-add instructions (VPMADD52LUQ/HUQ), as an RSA-2048
// private operation needs one modulo each prime.
//
// Numbers are 20 limbs of 52 bits (1040 bits, R = 2^1040) in three 512-bit
// registers, the last four lanes zero. The Montgomery product is the
// "almost" one: for inputs below 2m it gives a result below 2m (4m < R), so
// no final subtraction is taken inside the exponentiation; the result is
// brought below m once at the end. Each of the 20 steps adds a * b[i] and
// y * m into the lanes (low halves, then, one lane down, the high halves),
// with y chosen from lane 0 so that the value becomes divisible by 2^52.
// The two exponentiations interleave their steps, so that each fills the
// other's latency. The work depends on nothing but the sizes: table entries
// are read by scanning all of them and selecting by mask, and carries are
// resolved with mask arithmetic, not branches.

#include <cstring>
#include <memory>

#include "security/crypto/bigint/big_integer_internal.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/cpu_features.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"

#if defined(__x86_64__)
#include <immintrin.h>
// GCC 12's AVX-512 intrinsics fill "undefined" vectors from themselves and
// then warn about it where they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace orvelle::bigint {

bool ModPow1024PairAvailable() {
#if defined(__x86_64__)
  return HasAvx512Ifma();
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

#define ORVELLE_IFMA_TARGET __attribute__((target("avx512f,avx512ifma,avx512vl")))

constexpr size_t kWords = 16;
constexpr size_t kLimbs = 20;
constexpr size_t kLanes = 24;
constexpr uint64_t kMask52 = (uint64_t{1} << 52) - 1;
constexpr unsigned kWindow = 5;
constexpr size_t kEntries = size_t{1} << kWindow;

struct alignas(64) TNum52 {
  uint64_t v[kLanes];
};

// 16 words to 20 limbs of 52 bits (the lanes above them zero).
void ToLimbs(TNum52& out, const Limb* in) {
  for (size_t i = 0; i < kLanes; ++i) {
    const size_t bit = 52 * i;
    const size_t w = bit / 64;
    const unsigned s = bit % 64;
    uint64_t v = w < kWords ? in[w] >> s : 0;
    if (s > 12 && w + 1 < kWords) v |= in[w + 1] << (64 - s);
    out.v[i] = v & kMask52;
  }
}

// 20 normalised limbs to 16 words (the value is below 2^1024).
void FromLimbs(Limb* out, const TNum52& in) {
  std::memset(out, 0, kWords * sizeof(Limb));
  for (size_t i = 0; i < kLimbs; ++i) {
    const size_t bit = 52 * i;
    const size_t w = bit / 64;
    const unsigned s = bit % 64;
    if (w < kWords) out[w] |= in.v[i] << s;
    if (s > 12 && w + 1 < kWords) out[w + 1] |= in.v[i] >> (64 - s);
  }
}

struct TModulus52 {
  TNum52 m;
  uint64_t k0;  // -m^-1 mod 2^52
};

struct TRegs {
  __m512i r[3];
};

ORVELLE_IFMA_TARGET inline TRegs Load(const TNum52& x) {
  return {{_mm512_load_si512(x.v), _mm512_load_si512(x.v + 8), _mm512_load_si512(x.v + 16)}};
}
ORVELLE_IFMA_TARGET inline void Store(TNum52& x, const TRegs& r) {
  _mm512_store_si512(x.v, r.r[0]);
  _mm512_store_si512(x.v + 8, r.r[1]);
  _mm512_store_si512(x.v + 16, r.r[2]);
}

// Limbs below 2^60 to limbs below 2^52 (the value below 2^1040): one carry
// step, after which a lane is at most 2^52 + 2^8, then the ripple of single
// carries through lanes that are all ones, found by integer arithmetic on
// the lane masks: carries in = ((generate << 1) + propagate) ^ propagate.
ORVELLE_IFMA_TARGET inline void Normalize(TRegs& x) {
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kMask52));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi64(1);
  __m512i c0 = _mm512_srli_epi64(x.r[0], 52);
  __m512i c1 = _mm512_srli_epi64(x.r[1], 52);
  __m512i c2 = _mm512_srli_epi64(x.r[2], 52);
  c2 = _mm512_alignr_epi64(c2, c1, 7);
  c1 = _mm512_alignr_epi64(c1, c0, 7);
  c0 = _mm512_alignr_epi64(c0, zero, 7);
  x.r[0] = _mm512_add_epi64(_mm512_and_si512(x.r[0], mask), c0);
  x.r[1] = _mm512_add_epi64(_mm512_and_si512(x.r[1], mask), c1);
  x.r[2] = _mm512_add_epi64(_mm512_and_si512(x.r[2], mask), c2);
  const uint32_t g = static_cast<uint32_t>(_mm512_cmpgt_epu64_mask(x.r[0], mask)) |
                     static_cast<uint32_t>(_mm512_cmpgt_epu64_mask(x.r[1], mask)) << 8 |
                     static_cast<uint32_t>(_mm512_cmpgt_epu64_mask(x.r[2], mask)) << 16;
  const uint32_t p = static_cast<uint32_t>(_mm512_cmpeq_epu64_mask(x.r[0], mask)) |
                     static_cast<uint32_t>(_mm512_cmpeq_epu64_mask(x.r[1], mask)) << 8 |
                     static_cast<uint32_t>(_mm512_cmpeq_epu64_mask(x.r[2], mask)) << 16;
  const uint32_t c = ((g << 1) + p) ^ p;
  x.r[0] =
      _mm512_and_si512(_mm512_mask_add_epi64(x.r[0], static_cast<__mmask8>(c), x.r[0], one), mask);
  x.r[1] = _mm512_and_si512(
      _mm512_mask_add_epi64(x.r[1], static_cast<__mmask8>(c >> 8), x.r[1], one), mask);
  x.r[2] = _mm512_and_si512(
      _mm512_mask_add_epi64(x.r[2], static_cast<__mmask8>(c >> 16), x.r[2], one), mask);
}

// One step of the product for one operand pair: adds a * b_i and y * m,
// divides by 2^52.
ORVELLE_IFMA_TARGET inline __attribute__((always_inline)) void Step(TRegs& acc, const TRegs& a,
                                                                    const TRegs& m, uint64_t bi,
                                                                    uint64_t k0, uint64_t m0) {
  const __m512i b = _mm512_set1_epi64(static_cast<long long>(bi));
  acc.r[0] = _mm512_madd52lo_epu64(acc.r[0], a.r[0], b);
  acc.r[1] = _mm512_madd52lo_epu64(acc.r[1], a.r[1], b);
  acc.r[2] = _mm512_madd52lo_epu64(acc.r[2], a.r[2], b);
  const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(acc.r[0])));
  const uint64_t y = (low * k0) & kMask52;
  const __m512i yv = _mm512_set1_epi64(static_cast<long long>(y));
  acc.r[0] = _mm512_madd52lo_epu64(acc.r[0], m.r[0], yv);
  acc.r[1] = _mm512_madd52lo_epu64(acc.r[1], m.r[1], yv);
  acc.r[2] = _mm512_madd52lo_epu64(acc.r[2], m.r[2], yv);
  // Lane 0 is now a multiple of 2^52: its carry moves into the next lane as
  // every lane moves one down.
  const uint64_t carry = (low + ((m0 * y) & kMask52)) >> 52;
  const __m512i zero = _mm512_setzero_si512();
  acc.r[0] = _mm512_alignr_epi64(acc.r[1], acc.r[0], 1);
  acc.r[1] = _mm512_alignr_epi64(acc.r[2], acc.r[1], 1);
  acc.r[2] = _mm512_alignr_epi64(zero, acc.r[2], 1);
  acc.r[0] = _mm512_add_epi64(acc.r[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry)));
  acc.r[0] = _mm512_madd52hi_epu64(acc.r[0], a.r[0], b);
  acc.r[1] = _mm512_madd52hi_epu64(acc.r[1], a.r[1], b);
  acc.r[2] = _mm512_madd52hi_epu64(acc.r[2], a.r[2], b);
  acc.r[0] = _mm512_madd52hi_epu64(acc.r[0], m.r[0], yv);
  acc.r[1] = _mm512_madd52hi_epu64(acc.r[1], m.r[1], yv);
  acc.r[2] = _mm512_madd52hi_epu64(acc.r[2], m.r[2], yv);
}

// r_j = a_j * b_j / R mod m_j, almost (below 2m_j for inputs below 2m_j),
// for j = 0, 1 at once. r may alias a or b.
ORVELLE_IFMA_TARGET void AlmostMontMul2(TNum52* r, const TNum52* a, const TNum52* b,
                                        const TModulus52* mod) {
  const TRegs a0 = Load(a[0]);
  const TRegs a1 = Load(a[1]);
  const TRegs m0 = Load(mod[0].m);
  const TRegs m1 = Load(mod[1].m);
  const uint64_t k00 = mod[0].k0;
  const uint64_t k01 = mod[1].k0;
  const uint64_t m00 = mod[0].m.v[0];
  const uint64_t m01 = mod[1].m.v[0];
  TRegs acc0 = {{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()}};
  TRegs acc1 = acc0;
  const uint64_t* b0 = b[0].v;
  const uint64_t* b1 = b[1].v;
  for (size_t i = 0; i < kLimbs; ++i) {
    Step(acc0, a0, m0, b0[i], k00, m00);
    Step(acc1, a1, m1, b1[i], k01, m01);
  }
  Normalize(acc0);
  Normalize(acc1);
  Store(r[0], acc0);
  Store(r[1], acc1);
}

// dst = table[index] for each of the pair, reading every entry.
ORVELLE_IFMA_TARGET void Select2(TNum52* dst, const TNum52 (*table)[2], unsigned index0,
                                 unsigned index1) {
  TRegs s0 = {{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()}};
  TRegs s1 = s0;
  const __m512i want0 = _mm512_set1_epi64(index0);
  const __m512i want1 = _mm512_set1_epi64(index1);
  for (size_t e = 0; e < kEntries; ++e) {
    const __m512i here = _mm512_set1_epi64(static_cast<long long>(e));
    const __mmask8 hit0 = _mm512_cmpeq_epi64_mask(here, want0);
    const __mmask8 hit1 = _mm512_cmpeq_epi64_mask(here, want1);
    const TRegs t0 = Load(table[e][0]);
    const TRegs t1 = Load(table[e][1]);
    for (int k = 0; k < 3; ++k) {
      s0.r[k] = _mm512_mask_mov_epi64(s0.r[k], hit0, t0.r[k]);
      s1.r[k] = _mm512_mask_mov_epi64(s1.r[k], hit1, t1.r[k]);
    }
  }
  Store(dst[0], s0);
  Store(dst[1], s1);
}

// Bits [pos, pos + kWindow) of a 16-word exponent.
unsigned Digit(const Limb* e, size_t pos) {
  const size_t w = pos / 64;
  const unsigned b = pos % 64;
  DLimb chunk = w < kWords ? e[w] : 0;
  if (w + 1 < kWords) chunk |= static_cast<DLimb>(e[w + 1]) << 64;
  return static_cast<unsigned>(chunk >> b) & ((1u << kWindow) - 1);
}

// The scratch of one exponentiation pair, wiped when it goes.
struct TPairScratch {
  TNum52 table[kEntries][2];
  TNum52 x[2];
  TNum52 acc[2];
  TNum52 sel[2];
  TModulus52 mod[2];
  ~TPairScratch() { SecureZero(this, sizeof *this); }
};

}  // namespace

ORVELLE_IFMA_TARGET void ModPow1024PairIfma(const TModPow1024Operand& first,
                                            const TModPow1024Operand& second) {
  const TModPow1024Operand* ops[2] = {&first, &second};
  auto s = std::make_unique<TPairScratch>();
  TNum52 rr[2];
  TNum52 unit[2] = {};
  for (int j = 0; j < 2; ++j) {
    ToLimbs(s->mod[j].m, ops[j]->m);
    s->mod[j].k0 = ops[j]->minv & kMask52;
    ToLimbs(rr[j], ops[j]->rr);
    ToLimbs(s->x[j], ops[j]->base);
    unit[j].v[0] = 1;
  }
  // Montgomery form: x R, and R mod m for entry 0.
  AlmostMontMul2(s->x, s->x, rr, s->mod);
  AlmostMontMul2(s->table[0], rr, unit, s->mod);
  std::memcpy(s->table[1], s->x, sizeof s->x);
  for (size_t e = 2; e < kEntries; ++e) {
    if (e % 2 == 0) {
      AlmostMontMul2(s->table[e], s->table[e / 2], s->table[e / 2], s->mod);
    } else {
      AlmostMontMul2(s->table[e], s->table[e - 1], s->x, s->mod);
    }
  }
  constexpr size_t kBits = 64 * kWords;
  constexpr size_t kWindows = (kBits + kWindow - 1) / kWindow;
  Select2(s->acc, s->table, Digit(first.exp, (kWindows - 1) * kWindow),
          Digit(second.exp, (kWindows - 1) * kWindow));
  for (size_t i = kWindows - 1; i-- > 0;) {
    for (unsigned k = 0; k < kWindow; ++k) AlmostMontMul2(s->acc, s->acc, s->acc, s->mod);
    Select2(s->sel, s->table, Digit(first.exp, i * kWindow), Digit(second.exp, i * kWindow));
    AlmostMontMul2(s->acc, s->acc, s->sel, s->mod);
  }
  // Out of Montgomery form: times 1 gives at most m; m itself becomes 0.
  AlmostMontMul2(s->acc, s->acc, unit, s->mod);
  TLimbBuffer d(kWords);
  for (int j = 0; j < 2; ++j) {
    Limb* out = ops[j]->result;
    FromLimbs(out, s->acc[j]);
    const Limb borrow = SubN(d.data(), out, ops[j]->m, kWords);
    const ct::TMask keep = ct::MaskFromBit(borrow);
    for (size_t i = 0; i < kWords; ++i) out[i] = ct::Select(keep, out[i], d[i]);
  }
  SecureZero(rr, sizeof rr);
}

#else

void ModPow1024PairIfma(const TModPow1024Operand&, const TModPow1024Operand&) {
  Raise(TScErrorCode::seInvalidInputArgs);
}

#endif

}  // namespace orvelle::bigint
