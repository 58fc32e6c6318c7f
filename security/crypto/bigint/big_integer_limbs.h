#pragma once

// Internal to security/crypto.
//
// Word-array kernels behind TBigInteger (and the carry-less products of the
// binary fields and GHASH): magnitudes are arrays of 64-bit words, least
// significant first; lengths are explicit and callers size the outputs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "security/crypto/bigint/big_integer.h"
#include "security/runtime/bytes.h"

namespace orvelle::bigint {

using Limb = uint64_t;
using DLimb = unsigned __int128;

// Scratch words on the stack for the common sizes, on the heap beyond them;
// wiped when released, since they may hold secret intermediate values.
class TLimbBuffer {
 public:
  explicit TLimbBuffer(size_t n) : size_(n) {
    if (n > kInline) {
      heap_ = std::make_unique<Limb[]>(n);
      data_ = heap_.get();
    } else {
      data_ = inline_;
    }
    std::memset(data_, 0, n * sizeof(Limb));
  }
  TLimbBuffer(const TLimbBuffer&) = delete;
  TLimbBuffer& operator=(const TLimbBuffer&) = delete;
  ~TLimbBuffer() { SecureZero(data_, size_ * sizeof(Limb)); }

  Limb* data() { return data_; }
  const Limb* data() const { return data_; }
  size_t size() const { return size_; }
  Limb& operator[](size_t i) { return data_[i]; }

 private:
  static constexpr size_t kInline = 72;
  Limb inline_[kInline];
  std::unique_ptr<Limb[]> heap_;
  Limb* data_;
  size_t size_;
};

// Length without zero top words.
inline size_t Significant(const Limb* a, size_t n) {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

// Compares magnitudes given with their significant lengths.
int Compare(const Limb* a, size_t an, const Limb* b, size_t bn);

// r = a + b over n words; returns the carry. r may alias a or b.
Limb AddN(Limb* r, const Limb* a, const Limb* b, size_t n);
// r = a - b over n words; returns the borrow. r may alias a or b.
Limb SubN(Limb* r, const Limb* a, const Limb* b, size_t n);

// r[0..an] = a + b with an >= bn; returns the significant length.
size_t AddMag(Limb* r, const Limb* a, size_t an, const Limb* b, size_t bn);
// r[0..an) = a - b with a >= b; returns the significant length.
size_t SubMag(Limb* r, const Limb* a, size_t an, const Limb* b, size_t bn);

// r[0..an+bn) = a * b (r must not alias a or b).
void Mul(Limb* r, const Limb* a, size_t an, const Limb* b, size_t bn);
// r[0..2n) = a * a (r must not alias a).
void Sqr(Limb* r, const Limb* a, size_t n);
// r[0..rn) = the lowest rn words of a * b.
void MulLow(Limb* r, size_t rn, const Limb* a, size_t an, const Limb* b, size_t bn);
// r[0..n) += a * b; returns the carry word. Uses MulAddWordAdx where the CPU
// has the instructions, else MulAddWordPortable.
Limb MulAddWord(Limb* r, const Limb* a, size_t n, Limb b);
Limb MulAddWordPortable(Limb* r, const Limb* a, size_t n, Limb b);
Limb MulAddWordAdx(Limb* r, const Limb* a, size_t n, Limb b);
bool MulAddAdxAvailable();
bool UseAdxMulAdd();
// Chooses the portable kernel even where ADX exists (for tests that cover
// both). Returns the previous setting.
bool ForcePortableMulAdd(bool portable);

// q[0..n) = u / d; returns u mod d. q may alias u.
Limb DivModWord(Limb* q, const Limb* u, size_t n, Limb d);
// Long division (Knuth's algorithm D) for un >= vn >= 2 and v[vn-1] != 0:
// q[0..un-vn+1) = u / v, r[0..vn) = u mod v. Either output may be null.
void DivMod(Limb* q, Limb* r, const Limb* u, size_t un, const Limb* v, size_t vn);

// -m^-1 mod 2^64 for odd m0.
Limb MontgomeryInverse(Limb m0);
// r = a * b / 2^(64n) mod m for a, b < m (r may alias a or b).
void MontMul(Limb* r, const Limb* a, const Limb* b, const Limb* m, size_t n, Limb minv);
// r = a * a / 2^(64n) mod m (r may alias a).
void MontSqr(Limb* r, const Limb* a, const Limb* m, size_t n, Limb minv);
// r = t / 2^(64n) mod m for t of 2n words (t is destroyed).
void MontReduce(Limb* r, Limb* t, const Limb* m, size_t n, Limb minv);

// Fused Montgomery kernels for the word counts of the common moduli
// (256 to 1024 bits): r = a * b / 2^(64n) mod m, or a * a / 2^(64n) mod m
// (b unused), with a and b below m (or one below 2^(64n), the other below m);
// q is n words of scratch, which the caller wipes; r may alias a or b.
// Their time depends on n only. MontMul and MontSqr use them where they
// exist.
#define ORVELLE_MONT_FIXED_SIZES(X) X(4) X(6) X(8) X(12) X(16)
using TMontKernel = void (*)(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb minv,
                             Limb* q);
struct TMontKernels {
  TMontKernel mul = nullptr;
  TMontKernel sqr = nullptr;
};
// Null members when n has no fixed kernel. MontKernelsFor takes the MULX
// kernels where UseAdxMulAdd() holds, else the portable ones.
TMontKernels MontKernelsFor(size_t n);
TMontKernels MontKernelsPortable(size_t n);
TMontKernels MontKernelsAdx(size_t n);

// Montgomery exponentiation with AVX-512 IFMA, only where
// ModPowIfmaAvailable(): result = base^exp mod m, all of the modulus's word
// count, any base; rr is R^2 mod m for R = 2^1040 (16 words) or 2^2080 (32
// words), minv is -m^-1 mod 2^64.
struct TModPowIfmaOperand {
  const Limb* base;
  const Limb* exp;
  const Limb* m;
  const Limb* rr;
  Limb minv;
  Limb* result;
};
bool ModPowIfmaAvailable();
// Two at once modulo two odd 16-word moduli, every exponent bit processed
// in fixed windows; time depends on nothing but the sizes.
void ModPow1024PairIfma(const TModPowIfmaOperand& first, const TModPowIfmaOperand& second);
// One modulo a 16- or 32-word modulus: with publicBits > 0 the exponent is a
// public one of that many bits (square and multiply), else all its words'
// bits in fixed windows, as above.
void ModPowIfmaSingle(size_t words, const TModPowIfmaOperand& op, size_t publicBits);

}  // namespace orvelle::bigint

namespace orvelle::bigint {

// Carry-less product of two 64-bit polynomials: hi:lo = a * b over GF(2).
void ClmulPortable(Limb a, Limb b, Limb& hi, Limb& lo);
// The same with the PCLMULQDQ instruction; only when ClmulHardwareAvailable.
void ClmulHardware(Limb a, Limb b, Limb& hi, Limb& lo);
bool ClmulHardwareAvailable();
// Chooses the portable product even where the instruction exists (for tests
// that cover both paths). Returns the previous setting.
bool ForcePortableClmul(bool portable);
bool PortableClmulForced();

// The low 32 bits of V spread to the even bit positions (bit i to bit 2i):
// the square of a polynomial over GF(2) word by word.
inline Limb Spread32(Limb v) {
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v << 2)) & 0x3333333333333333ull;
  v = (v | (v << 1)) & 0x5555555555555555ull;
  return v;
}

// x ^= w * z^offset on a polynomial over GF(2) held in words.
inline void XorShifted(Limb* x, Limb w, size_t offset) {
  const size_t i = offset / 64;
  const unsigned b = offset % 64;
  x[i] ^= w << b;
  if (b != 0) x[i + 1] ^= w >> (64 - b);
}

}  // namespace orvelle::bigint
