// Montgomery exponentiation with the AVX-512 52-bit multiply-add
// instructions (VPMADD52LUQ/HUQ): two modulo two odd 1024-bit moduli side by
// side, as an RSA-2048 private operation needs one modulo each prime, and
// one modulo a 1024- or 2048-bit modulus (RSA-2048 verification).
//
// Numbers are 52-bit limbs in 512-bit registers: 20 limbs (R = 2^1040) in
// three registers, the last four lanes zero, or 40 (R = 2^2080) in five. The Montgomery product is
// the "almost" one: for inputs below 2m it gives a result below 2m (4m < R), so no final
// subtraction is taken inside the exponentiation; the result is brought below m once at the end.
// Each of the 20 steps adds a * b[i] and y * m into the lanes (low halves, then, one lane down, the
// high halves), with y chosen from lane 0 so that the value becomes divisible by 2^52. The two
// exponentiations interleave their steps, so that each fills the other's latency. The work depends
// on nothing but the sizes: table entries are read by scanning all of them and selecting by mask,
// and carries are resolved with mask arithmetic, not branches.

#include <cstring>
#include <memory>

#include "security/crypto/bigint/big_integer_internal.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/cpu_features.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"
#include "security/runtime/exceptions.h"

#if defined(__x86_64__)
#include <immintrin.h>
// GCC 12's AVX-512 intrinsics fill "undefined" vectors from themselves and
// then warn about it where they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace orvelle::bigint {

bool ModPowIfmaAvailable() {
#if defined(__x86_64__)
  return HasAvx512Ifma();
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

#define ORVELLE_IFMA_TARGET __attribute__((target("avx512f,avx512ifma,avx512vl")))

constexpr uint64_t kMask52 = (uint64_t{1} << 52) - 1;

// The shape of a W-word modulus in 52-bit limbs: kLimbs limbs in kRegs
// registers of eight lanes, R = 2^(52 kLimbs) with 4m < R.
template <size_t W>
struct TShape;
template <>
struct TShape<16> {
  static constexpr size_t kLimbs = 20;
  static constexpr size_t kRegs = 3;
};
template <>
struct TShape<32> {
  static constexpr size_t kLimbs = 40;
  static constexpr size_t kRegs = 5;
};

template <size_t W>
struct alignas(64) TNum52 {
  uint64_t v[8 * TShape<W>::kRegs];
};

// W words to 52-bit limbs (the lanes above them zero).
template <size_t W>
void ToLimbs(TNum52<W>& out, const Limb* in) {
  for (size_t i = 0; i < 8 * TShape<W>::kRegs; ++i) {
    const size_t bit = 52 * i;
    const size_t w = bit / 64;
    const unsigned s = bit % 64;
    uint64_t v = w < W ? in[w] >> s : 0;
    if (s > 12 && w + 1 < W) v |= in[w + 1] << (64 - s);
    out.v[i] = v & kMask52;
  }
}

// Normalised limbs to W words (the value is below 2^(64W)).
template <size_t W>
void FromLimbs(Limb* out, const TNum52<W>& in) {
  std::memset(out, 0, W * sizeof(Limb));
  for (size_t i = 0; i < TShape<W>::kLimbs; ++i) {
    const size_t bit = 52 * i;
    const size_t w = bit / 64;
    const unsigned s = bit % 64;
    if (w < W) out[w] |= in.v[i] << s;
    if (s > 12 && w + 1 < W) out[w + 1] |= in.v[i] >> (64 - s);
  }
}

template <size_t W>
struct TModulus52 {
  TNum52<W> m;
  uint64_t k0;  // -m^-1 mod 2^52
};

template <size_t W>
struct TRegs {
  __m512i r[TShape<W>::kRegs];
};

template <size_t W>
ORVELLE_IFMA_TARGET inline __attribute__((always_inline)) TRegs<W> Load(const TNum52<W>& x) {
  TRegs<W> out;
  for (size_t k = 0; k < TShape<W>::kRegs; ++k) out.r[k] = _mm512_load_si512(x.v + 8 * k);
  return out;
}
template <size_t W>
ORVELLE_IFMA_TARGET inline __attribute__((always_inline)) void Store(TNum52<W>& x,
                                                                     const TRegs<W>& r) {
  for (size_t k = 0; k < TShape<W>::kRegs; ++k) _mm512_store_si512(x.v + 8 * k, r.r[k]);
}

// Limbs below 2^60 to limbs below 2^52 (the value below R): one carry step,
// after which a lane is at most 2^52 + 2^8, then the ripple of single
// carries through lanes that are all ones, found by integer arithmetic on
// the lane masks: carries in = ((generate << 1) + propagate) ^ propagate.
template <size_t W>
ORVELLE_IFMA_TARGET inline __attribute__((always_inline)) void Normalize(TRegs<W>& x) {
  constexpr size_t kRegs = TShape<W>::kRegs;
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kMask52));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi64(1);
  __m512i c[kRegs];
  for (size_t k = 0; k < kRegs; ++k) c[k] = _mm512_srli_epi64(x.r[k], 52);
  for (size_t k = kRegs; k-- > 1;) c[k] = _mm512_alignr_epi64(c[k], c[k - 1], 7);
  c[0] = _mm512_alignr_epi64(c[0], zero, 7);
  uint64_t g = 0;
  uint64_t p = 0;
  for (size_t k = 0; k < kRegs; ++k) {
    x.r[k] = _mm512_add_epi64(_mm512_and_si512(x.r[k], mask), c[k]);
    g |= static_cast<uint64_t>(_mm512_cmpgt_epu64_mask(x.r[k], mask)) << (8 * k);
    p |= static_cast<uint64_t>(_mm512_cmpeq_epu64_mask(x.r[k], mask)) << (8 * k);
  }
  const uint64_t carries = ((g << 1) + p) ^ p;
  for (size_t k = 0; k < kRegs; ++k) {
    const auto lanes = static_cast<__mmask8>(carries >> (8 * k));
    x.r[k] = _mm512_and_si512(_mm512_mask_add_epi64(x.r[k], lanes, x.r[k], one), mask);
  }
}

// One step of the product: adds a * b_i and y * m, divides by 2^52.
template <size_t W>
ORVELLE_IFMA_TARGET inline __attribute__((always_inline)) void Step(TRegs<W>& acc,
                                                                    const TRegs<W>& a,
                                                                    const TRegs<W>& m, uint64_t bi,
                                                                    uint64_t k0, uint64_t m0) {
  constexpr size_t kRegs = TShape<W>::kRegs;
  const __m512i b = _mm512_set1_epi64(static_cast<long long>(bi));
  for (size_t k = 0; k < kRegs; ++k) acc.r[k] = _mm512_madd52lo_epu64(acc.r[k], a.r[k], b);
  const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(acc.r[0])));
  const uint64_t y = (low * k0) & kMask52;
  const __m512i yv = _mm512_set1_epi64(static_cast<long long>(y));
  for (size_t k = 0; k < kRegs; ++k) acc.r[k] = _mm512_madd52lo_epu64(acc.r[k], m.r[k], yv);
  // Lane 0 is now a multiple of 2^52: its carry moves into the next lane as
  // every lane moves one down.
  const uint64_t carry = (low + ((m0 * y) & kMask52)) >> 52;
  for (size_t k = 0; k + 1 < kRegs; ++k) acc.r[k] = _mm512_alignr_epi64(acc.r[k + 1], acc.r[k], 1);
  acc.r[kRegs - 1] = _mm512_alignr_epi64(_mm512_setzero_si512(), acc.r[kRegs - 1], 1);
  acc.r[0] = _mm512_add_epi64(acc.r[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry)));
  for (size_t k = 0; k < kRegs; ++k) acc.r[k] = _mm512_madd52hi_epu64(acc.r[k], a.r[k], b);
  for (size_t k = 0; k < kRegs; ++k) acc.r[k] = _mm512_madd52hi_epu64(acc.r[k], m.r[k], yv);
}

// r_j = a_j * b_j / R mod m_j, almost (below 2m_j for inputs below 2m_j),
// for the P operand sets at once (their steps interleave). r may alias a
// or b.
template <size_t W, size_t P>
ORVELLE_IFMA_TARGET void AlmostMontMul(TNum52<W>* r, const TNum52<W>* a, const TNum52<W>* b,
                                       const TModulus52<W>* mod) {
  TRegs<W> av[P];
  TRegs<W> mv[P];
  TRegs<W> acc[P];
  for (size_t j = 0; j < P; ++j) {
    av[j] = Load(a[j]);
    mv[j] = Load(mod[j].m);
    for (size_t k = 0; k < TShape<W>::kRegs; ++k) acc[j].r[k] = _mm512_setzero_si512();
  }
  for (size_t i = 0; i < TShape<W>::kLimbs; ++i) {
    for (size_t j = 0; j < P; ++j) Step(acc[j], av[j], mv[j], b[j].v[i], mod[j].k0, mod[j].m.v[0]);
  }
  for (size_t j = 0; j < P; ++j) {
    Normalize(acc[j]);
    Store(r[j], acc[j]);
  }
}

constexpr unsigned kWindow = 5;
constexpr size_t kEntries = size_t{1} << kWindow;

// dst_j = table[index_j][j], reading every entry.
template <size_t W, size_t P>
ORVELLE_IFMA_TARGET void Select(TNum52<W>* dst, const TNum52<W> (*table)[P],
                                const unsigned* index) {
  TRegs<W> s[P];
  __m512i want[P];
  for (size_t j = 0; j < P; ++j) {
    want[j] = _mm512_set1_epi64(index[j]);
    for (size_t k = 0; k < TShape<W>::kRegs; ++k) s[j].r[k] = _mm512_setzero_si512();
  }
  for (size_t e = 0; e < kEntries; ++e) {
    const __m512i here = _mm512_set1_epi64(static_cast<long long>(e));
    for (size_t j = 0; j < P; ++j) {
      const __mmask8 hit = _mm512_cmpeq_epi64_mask(here, want[j]);
      const TRegs<W> t = Load(table[e][j]);
      for (size_t k = 0; k < TShape<W>::kRegs; ++k) {
        s[j].r[k] = _mm512_mask_mov_epi64(s[j].r[k], hit, t.r[k]);
      }
    }
  }
  for (size_t j = 0; j < P; ++j) Store(dst[j], s[j]);
}

// Bits [pos, pos + kWindow) of a W-word exponent.
template <size_t W>
unsigned Digit(const Limb* e, size_t pos) {
  const size_t w = pos / 64;
  const unsigned b = pos % 64;
  DLimb chunk = w < W ? e[w] : 0;
  if (w + 1 < W) chunk |= static_cast<DLimb>(e[w + 1]) << 64;
  return static_cast<unsigned>(chunk >> b) & ((1u << kWindow) - 1);
}

// The scratch of one exponentiation, wiped when it goes.
template <size_t W, size_t P>
struct TPowScratch {
  TNum52<W> table[kEntries][P];
  TNum52<W> x[P];
  TNum52<W> acc[P];
  TNum52<W> sel[P];
  TNum52<W> rr[P];
  TNum52<W> unit[P];
  TModulus52<W> mod[P];
  ~TPowScratch() { SecureZero(this, sizeof *this); }
};

// ops[j].result = ops[j].base ^ ops[j].exp mod ops[j].m for j < P. With
// publicBits > 0 (P = 1 only) the exponent is a public one of that many
// bits, taken bit by bit; else all 64W bits in fixed windows.
template <size_t W, size_t P>
ORVELLE_IFMA_TARGET void ModPowIfma(const TModPowIfmaOperand* ops, size_t publicBits) {
  auto s = std::make_unique<TPowScratch<W, P>>();
  for (size_t j = 0; j < P; ++j) {
    ToLimbs(s->mod[j].m, ops[j].m);
    s->mod[j].k0 = ops[j].minv & kMask52;
    ToLimbs(s->rr[j], ops[j].rr);
    ToLimbs(s->x[j], ops[j].base);
    std::memset(&s->unit[j], 0, sizeof s->unit[j]);
    s->unit[j].v[0] = 1;
  }
  // Montgomery form.
  AlmostMontMul<W, P>(s->x, s->x, s->rr, s->mod);
  if (publicBits > 0) {
    std::memcpy(s->acc, s->x, sizeof s->x);
    const Limb* e = ops[0].exp;
    for (size_t i = publicBits - 1; i-- > 0;) {
      AlmostMontMul<W, P>(s->acc, s->acc, s->acc, s->mod);
      if (((e[i / 64] >> (i % 64)) & 1) != 0) AlmostMontMul<W, P>(s->acc, s->acc, s->x, s->mod);
    }
  } else {
    // R mod m for entry 0.
    AlmostMontMul<W, P>(s->table[0], s->rr, s->unit, s->mod);
    std::memcpy(s->table[1], s->x, sizeof s->x);
    for (size_t e = 2; e < kEntries; ++e) {
      if (e % 2 == 0) {
        AlmostMontMul<W, P>(s->table[e], s->table[e / 2], s->table[e / 2], s->mod);
      } else {
        AlmostMontMul<W, P>(s->table[e], s->table[e - 1], s->x, s->mod);
      }
    }
    constexpr size_t kBits = 64 * W;
    constexpr size_t kWindows = (kBits + kWindow - 1) / kWindow;
    unsigned digits[P];
    for (size_t j = 0; j < P; ++j) digits[j] = Digit<W>(ops[j].exp, (kWindows - 1) * kWindow);
    Select<W, P>(s->acc, s->table, digits);
    for (size_t i = kWindows - 1; i-- > 0;) {
      for (unsigned k = 0; k < kWindow; ++k) AlmostMontMul<W, P>(s->acc, s->acc, s->acc, s->mod);
      for (size_t j = 0; j < P; ++j) digits[j] = Digit<W>(ops[j].exp, i * kWindow);
      Select<W, P>(s->sel, s->table, digits);
      AlmostMontMul<W, P>(s->acc, s->acc, s->sel, s->mod);
    }
  }
  // Out of Montgomery form: times 1 gives at most m; m itself becomes 0.
  AlmostMontMul<W, P>(s->acc, s->acc, s->unit, s->mod);
  TLimbBuffer d(W);
  for (size_t j = 0; j < P; ++j) {
    Limb* out = ops[j].result;
    FromLimbs<W>(out, s->acc[j]);
    const Limb borrow = SubN(d.data(), out, ops[j].m, W);
    const ct::TMask keep = ct::MaskFromBit(borrow);
    for (size_t i = 0; i < W; ++i) out[i] = ct::Select(keep, out[i], d[i]);
  }
}

}  // namespace

void ModPow1024PairIfma(const TModPowIfmaOperand& first, const TModPowIfmaOperand& second) {
  const TModPowIfmaOperand ops[2] = {first, second};
  ModPowIfma<16, 2>(ops, 0);
}

void ModPowIfmaSingle(size_t words, const TModPowIfmaOperand& op, size_t publicBits) {
  if (words == 16) {
    ModPowIfma<16, 1>(&op, publicBits);
  } else if (words == 32) {
    ModPowIfma<32, 1>(&op, publicBits);
  } else {
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  }
}

#else

void ModPow1024PairIfma(const TModPowIfmaOperand&, const TModPowIfmaOperand&) {
  RaiseScError(TScErrorCode::seInvalidInputArgs);
}
void ModPowIfmaSingle(size_t, const TModPowIfmaOperand&, size_t) {
  RaiseScError(TScErrorCode::seInvalidInputArgs);
}

#endif

}  // namespace orvelle::bigint
