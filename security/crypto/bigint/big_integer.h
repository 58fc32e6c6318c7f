#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/bytes.h"
#include "security/runtime/types.h"

namespace orvelle {

// Words of a value; zero-filled before their memory goes back to the heap
// (also the blocks a growing vector leaves behind), as they may be key
// material.
using TBigIntegerWords = std::vector<uint64_t, WipingAllocator<uint64_t>>;

// Data cached on a modulus by PrepareBarrett and on a reduction polynomial
// by PrepareFieldPolynomial. Immutable once published.
struct TBigIntegerModulusData;
struct TFieldPolynomialData;

// Arbitrary-precision signed integer, also read as a polynomial over GF(2)
// by the Field* operations (bit i is the coefficient of z^i).
//
// A plain value: every operation returns a new value and leaves its operands
// untouched; copies are independent; words are wiped when a value dies. The
// magnitude is kept in 64-bit words, least significant first, without zero
// top words; zero has no words and is never negative.
//
// A modulus or reduction polynomial caches its prepared data (PrepareBarrett,
// PrepareFieldPolynomial). Preparing is thread-safe and the cached data is
// immutable, so one prepared modulus (a Diffie-Hellman group prime, a curve's
// field prime) can serve several threads at once without serialising them.
// Copies do not carry the cache; changing a value in place drops it.
class TBigInteger {
 public:
  // Zero.
  TBigInteger() noexcept = default;
  TBigInteger(const TBigInteger& other);
  TBigInteger(TBigInteger&& other) noexcept;
  TBigInteger& operator=(const TBigInteger& other);
  TBigInteger& operator=(TBigInteger&& other) noexcept;
  ~TBigInteger();

  // Construction.
  static TBigInteger CreateFromInt64(int64_t value);
  // Value read as unsigned when AsUnsigned is set, else as signed.
  static TBigInteger CreateFromInt64Ex(bool AsUnsigned, uint64_t value);
  static TBigInteger CreateCopy(const TBigInteger& source) { return source; }
  // Text in Radix (2 to 36): upper- or lower-case digits, an optional leading
  // "-", characters below 33 trimmed at both ends.
  static TBigInteger CreateFromString(std::string_view text, int32_t radix);
  // Unsigned big-endian value of the bytes.
  static TBigInteger CreateFromBytes(const uint8_t* data, size_t count);
  // Data may be a TSecureBytes (a private value).
  static TBigInteger CreateFromBytes(std::span<const uint8_t> data) {
    return CreateFromBytes(data.data(), data.size());
  }
  static TBigInteger CreateFromBytesRange(const TBytes& data, int32_t offset, int32_t count);

  void Assign(const TBigInteger& source) { *this = source; }

  // Arithmetic. Divide truncates toward zero; Mod gives a result in
  // [0, abs(Modulus)); ShiftRight rounds toward minus infinity.
  TBigInteger Add(const TBigInteger& other) const;
  TBigInteger Subtract(const TBigInteger& other) const;
  TBigInteger AddInt64(int64_t value) const;
  TBigInteger MultiplyInt64(int64_t value) const;
  TBigInteger Negate() const;
  TBigInteger Multiply(const TBigInteger& other) const;
  TBigInteger Divide(const TBigInteger& divisor) const;
  TBigInteger Mod(const TBigInteger& modulus) const;
  // Quotient (truncated) and remainder (sign of Self) in one division.
  void DivMod(const TBigInteger& divisor, TBigInteger& quotient, TBigInteger& remainder) const;
  TBigInteger ShiftLeft(int32_t n) const;
  TBigInteger ShiftRight(int32_t n) const;
  // Two's-complement exclusive or (as for unbounded two's complement).
  TBigInteger Xor(const TBigInteger& other) const;

  // Modular arithmetic.
  // Self^Exponent mod abs(Modulus). Odd moduli use Montgomery arithmetic with
  // a fixed window and table reads that do not depend on the exponent bits;
  // a base no longer (in words) than the modulus goes in without any
  // comparison, so neither a secret base nor a secret exponent steers a
  // branch (exponents of up to 32 bits, which are public, take a plain
  // square-and-multiply).
  TBigInteger ModPow(const TBigInteger& exponent, const TBigInteger& modulus) const;
  // Two independent ModPow calls at once: Result1 = Base1^Exponent1 mod
  // Modulus1 and Result2 = Base2^Exponent2 mod Modulus2, as an RSA private
  // operation takes one modulo each prime. Same results and rules as
  // ModPow; where the CPU has AVX-512 IFMA and both moduli are odd and of
  // 1024 bits, the two run side by side in the vector registers.
  static void ModPowPair(const TBigInteger& base1, const TBigInteger& exponent1,
                         const TBigInteger& modulus1, const TBigInteger& base2,
                         const TBigInteger& exponent2, const TBigInteger& modulus2,
                         TBigInteger& result1, TBigInteger& result2);
  // Self * Other mod Modulus and Self + Other mod Modulus for secret
  // operands (ECDSA's d r + e and the product with k^-1): Montgomery
  // arithmetic whose time depends on the word count of Modulus only. The
  // modulus must be odd and positive; the operands non-negative and no
  // longer in words than it, Other (for the sum: both) below Modulus.
  // Anything else raises seInvalidInputArgs.
  TBigInteger MultiplyModConstantTime(const TBigInteger& other, const TBigInteger& modulus) const;
  TBigInteger AddModConstantTime(const TBigInteger& other, const TBigInteger& modulus) const;
  // x with Self * x = 1 mod Modulus, in [0, Modulus).
  TBigInteger ModInverse(const TBigInteger& modulus) const;
  // BarrettReduce(Self * Other, Modulus); the modulus must have been prepared.
  TBigInteger MultiplyMod(const TBigInteger& other, const TBigInteger& modulus) const;
  // Self mod Modulus using the modulus's prepared data.
  TBigInteger BarrettReduce(const TBigInteger& modulus) const;
  // Builds this modulus's cached reduction data once (thread-safe).
  void PrepareBarrett() const;

  // In place.
  void SetBit(uint32_t bitIndex);
  void XorInPlace(const TBigInteger& other);
  void SetZero();

  // Queries.
  bool TestBit(uint32_t bitIndex) const;
  bool IsOdd() const { return !words_.empty() && (words_[0] & 1) != 0; }
  bool IsZero() const { return words_.empty(); }
  // The low 32 bits (of the two's complement for a negative value).
  uint32_t LowWord() const;
  bool IsNegative() const { return negative_; }
  bool IsEqual(const TBigInteger& other) const;
  bool IsEqual(const TBigInteger* other) const { return other != nullptr && IsEqual(*other); }
  bool GreaterThan(const TBigInteger& other) const { return Compare(other) > 0; }
  bool LessThan(const TBigInteger& other) const { return Compare(other) < 0; }
  bool GreaterOrEqual(const TBigInteger& other) const { return Compare(other) >= 0; }
  // Number of significant bits; raises for a negative value.
  int32_t BitCount() const;

  friend bool operator==(const TBigInteger& a, const TBigInteger& b) { return a.IsEqual(b); }
  friend std::strong_ordering operator<=>(const TBigInteger& a, const TBigInteger& b) {
    return a.Compare(b) <=> 0;
  }

  // Bytes and text.
  // Unsigned big-endian bytes of minimal length (one byte 0 for zero).
  TBytes GetBytes() const { return GetBytesPadded(-1); }
  // Left-padded with zeros to exactly Length bytes; -1 means minimal.
  TBytes GetBytesPadded(int32_t length) const;
  TBytes GetBytesLE() const;
  // The Count bytes of Src from Offset in reverse order without the high
  // zero bytes (at least one byte kept): little-endian magnitude to a
  // minimal big-endian one.
  static TBytes ReverseByteOrder(const TBytes& src, int32_t offset, int32_t count);
  std::string ToString() const { return ToStringRadix(10); }
  std::string ToStringRadix(int32_t radix) const;

  // Polynomials over GF(2). F is the reduction polynomial (3 or 5 terms).
  void PrepareFieldPolynomial() const;
  // Set-bit positions of this polynomial, highest first.
  std::vector<int32_t> GetFieldPolynomialBits() const;
  TBigInteger FieldReduce(const TBigInteger& f) const;
  TBigInteger FieldSquare(const TBigInteger& f) const;
  TBigInteger FieldMultiply(const TBigInteger& other, const TBigInteger& f) const;
  TBigInteger FieldInverse(const TBigInteger& f) const;
  TBigInteger FieldDivide(const TBigInteger& other, const TBigInteger& f) const;

  // The magnitude's words, least significant first (no zero top words), for
  // field code that works on fixed word arrays.
  const TBigIntegerWords& Words() const { return words_; }
  // The value of a magnitude (zero top words allowed) and a sign.
  static TBigInteger FromWords(TBigIntegerWords words, bool negative);

 private:
  int Compare(const TBigInteger& other) const;
  const TBigIntegerModulusData& ModulusData() const;
  const TFieldPolynomialData& FieldData() const;
  void DropCaches() noexcept;
  void Trim() noexcept;

  TBigIntegerWords words_;
  bool negative_ = false;
  mutable std::atomic<const TBigIntegerModulusData*> modulus_data_{nullptr};
  mutable std::atomic<const TFieldPolynomialData*> field_data_{nullptr};
};

}  // namespace orvelle
