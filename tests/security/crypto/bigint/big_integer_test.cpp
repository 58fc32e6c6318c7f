/*
 * Checks the big integer class in three ways: against tables of expected results read from files,
 * against hand-picked edge cases, and against itself, where a fast path must equal plain
 * multiplication and division or the portable path. Most values enter through the hex and int64
 * helpers, and errors are checked by their code. Random operands come from generators with fixed
 * seeds, so a failure repeats. Several tests depend on cached data in a modulus: Barrett reduction
 * needs PrepareBarrett called on that very object first, and the last test shares such objects
 * between threads.
 */
#include "security/crypto/bigint/big_integer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/cpu_features.h"
#include "security/crypto/support/big_integer_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using bigint_test::ExpectScError;
using bigint_test::Hex;
using bigint_test::ReadTable;
using bigint_test::ToHex;

// Short form for small signed operands, which keeps the expectations below readable.
TBigInteger Int(int64_t v) {
  return TBigInteger::CreateFromInt64(v);
}

// Reads two digits per byte, so "0A1B" gives 0A, 1B. Empty text gives no bytes, and an odd last
// digit would be dropped.
TBytes HexBytes(const std::string& hex) {
  TBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Runs the body with the portable multiply-accumulate kernel and, where the
// CPU has ADX, with the MULX/ADCX/ADOX one.
void ForEachMulAddPath(const std::function<void()>& body) {
  bigint_test::ForEachKernel("adx", &bigint::MulAddAdxAvailable, &bigint::ForcePortableMulAdd,
                             body);
}

TEST(BigInteger, ArithmeticTable) {
  const auto rows = ReadTable("bigint_arith.txt");
  // The minimum row count makes a truncated table fail the test. Without it a loop over no rows
  // would pass.
  ASSERT_GT(rows.size(), 500u);
  ForEachMulAddPath([&] {
    for (const auto& r : rows) {
      SCOPED_TRACE(r[0] + " , " + r[1]);
      const TBigInteger a = Hex(r[0]);
      const TBigInteger b = Hex(r[1]);
      EXPECT_EQ(ToHex(a.Add(b)), r[2]);
      EXPECT_EQ(ToHex(a.Subtract(b)), r[3]);
      EXPECT_EQ(ToHex(a.Multiply(b)), r[4]);
      EXPECT_EQ(ToHex(a.Divide(b)), r[5]);
      EXPECT_EQ(ToHex(a.Mod(b)), r[6]);
      // Squaring takes its own kernel when both operands are one object.
      EXPECT_EQ(a.Multiply(a), a.Multiply(TBigInteger(a)));
      TBigInteger q;
      TBigInteger rem;
      a.DivMod(b, q, rem);
      EXPECT_EQ(ToHex(q), r[5]);
      // The remainder is checked through q * b + rem = a and not against the Mod column, because
      // the two differ for negative values: division rounds toward zero, so -7 by 5 leaves -2,
      // while Mod gives 3.
      EXPECT_EQ(q.Multiply(b).Add(rem), a);
    }
  });
}

TEST(BigInteger, KnuthDivisionAddBack) {
  // Each row makes the first quotient estimate one too large even after the
  // two-word test, so the divisor is added back.
  const auto rows = ReadTable("bigint_knuth.txt");
  ASSERT_GE(rows.size(), 10u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0] + " / " + r[1]);
    const TBigInteger a = Hex(r[0]);
    const TBigInteger b = Hex(r[1]);
    EXPECT_EQ(ToHex(a.Divide(b)), r[2]);
    EXPECT_EQ(ToHex(a.Mod(b)), r[3]);
    // Rounding toward zero makes -a / b the negated quotient of a / b. A quotient of 0 is the
    // exception in the text, as zero carries no sign.
    EXPECT_EQ(ToHex(a.Negate().Divide(b)), r[2] == "0" ? "0" : "-" + r[2]);
  }
}

TEST(BigInteger, ModPowTable) {
  const auto rows = ReadTable("bigint_modpow.txt");
  ASSERT_GT(rows.size(), 40u);
  ForEachMulAddPath([&] {
    for (const auto& r : rows) {
      SCOPED_TRACE(r[0] + " ^ " + r[1] + " mod " + r[2]);
      EXPECT_EQ(ToHex(Hex(r[0]).ModPow(Hex(r[1]), Hex(r[2]))), r[3]);
    }
  });
}

TEST(BigInteger, ModInverseTable) {
  const auto rows = ReadTable("bigint_modinv.txt");
  ASSERT_GT(rows.size(), 20u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0] + " mod " + r[1]);
    const TBigInteger a = Hex(r[0]);
    const TBigInteger m = Hex(r[1]);
    // A lone minus sign in the result column marks a pair that has no inverse.
    if (r[2] == "-") {
      ExpectScError([&] { a.ModInverse(m); }, TScErrorCode::seValueHasNoInverse);
    } else {
      EXPECT_EQ(ToHex(a.ModInverse(m)), r[2]);
    }
  }
}

// Values with long runs of zero low bits (whole zero words among them),
// whose factors 2 the inversion removes many at a time: a a^-1 = 1 mod m
// for the primes m (P-256 order and field prime, 197).
TEST(BigInteger, ModInverseOfValuesWithZeroLowWords) {
  const TBigInteger one = TBigInteger::CreateFromInt64(1);
  const TBigInteger moduli[] = {
      Hex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551"),
      Hex("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF"),
      Hex("C5"),
  };
  for (const TBigInteger& m : moduli) {
    // The shifts lie on and around the 64-bit word borders. For the two long moduli, 1 shifted by
    // 200 stays below the modulus and has three whole zero words and 8 more zero bits at the
    // bottom.
    for (int shift : {1, 5, 63, 64, 65, 127, 128, 200, 255}) {
      for (const TBigInteger& odd : {one, Hex("3"), Hex("ABCDEF12345")}) {
        const TBigInteger a = odd.ShiftLeft(shift).Mod(m);
        SCOPED_TRACE(a.ToStringRadix(16) + " mod " + m.ToStringRadix(16));
        // Zero has no inverse, so a product that reduces to it is left out.
        if (a.IsZero()) continue;
        EXPECT_EQ(a.Multiply(a.ModInverse(m)).Mod(m), one);
      }
    }
  }
}

TEST(BigInteger, ShiftTable) {
  const auto rows = ReadTable("bigint_shift.txt");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0] + " shift " + r[1]);
    const TBigInteger a = Hex(r[0]);
    const int32_t n = std::stoi(r[1]);
    EXPECT_EQ(ToHex(a.ShiftLeft(n)), r[2]);
    EXPECT_EQ(ToHex(a.ShiftRight(n)), r[3]);
    // A negative count shifts the other way.
    EXPECT_EQ(ToHex(a.ShiftRight(-n)), r[2]);
  }
}

TEST(BigInteger, RadixTable) {
  const auto rows = ReadTable("bigint_radix.txt");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0] + " radix " + r[1]);
    const TBigInteger v = Hex(r[0]);
    const int32_t radix = std::stoi(r[1]);
    EXPECT_EQ(v.ToStringRadix(radix), r[2]);
    // Parsing the printed text must give the value back, which checks both directions with one
    // table column.
    EXPECT_EQ(TBigInteger::CreateFromString(r[2], radix), v);
    std::string lower = r[2];
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower-case digits are accepted, as are blanks, tabs and line ends around the number.
    EXPECT_EQ(TBigInteger::CreateFromString(" \t" + lower + "\r\n", radix), v);
  }
}

TEST(BigInteger, ByteTable) {
  const auto rows = ReadTable("bigint_bytes.txt");
  ASSERT_GT(rows.size(), 20u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0]);
    const TBigInteger v = Hex(r[0]);
    const TBytes be = HexBytes(r[1]);
    const TBytes le = HexBytes(r[2]);
    EXPECT_EQ(v.GetBytes(), be);
    EXPECT_EQ(v.GetBytesLE(), le);
    EXPECT_EQ(TBigInteger::CreateFromBytes(be), v);
    // Reversing the little-endian bytes must give the big-endian form, so the two table columns
    // also check each other.
    EXPECT_EQ(TBigInteger::ReverseByteOrder(le, 0, static_cast<int32_t>(le.size())), be);
    // Three bytes more than needed: they must be leading zeros, which reading ignores and which
    // the last check skips.
    TBytes padded = v.GetBytesPadded(static_cast<int32_t>(be.size()) + 3);
    EXPECT_EQ(TBigInteger::CreateFromBytes(padded), v);
    EXPECT_EQ(TBytes(padded.begin() + 3, padded.end()), be);
  }
}

TEST(BigInteger, XorTable) {
  const auto rows = ReadTable("bigint_xor.txt");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0] + " xor " + r[1]);
    TBigInteger a = Hex(r[0]);
    EXPECT_EQ(ToHex(a.Xor(Hex(r[1]))), r[2]);
    // Runs after the Xor above on the same object, so it would also go wrong if that call had
    // changed its operand.
    a.XorInPlace(Hex(r[1]));
    EXPECT_EQ(ToHex(a), r[2]);
  }
}

TEST(BigInteger, TextEdgeCases) {
  // A minus sign with no non-zero digit after it raises the negative underflow code, even when
  // there are no digits at all. Malformed text, in the next loop, raises the invalid input code
  // instead.
  for (const char* text : {"-0", "-", "  -000  ", "-00"}) {
    SCOPED_TRACE(text);
    ExpectScError([&] { TBigInteger::CreateFromString(text, 10); },
                  TScErrorCode::seNegativeUnderflow);
  }
  // Covers a digit outside the radix, nothing to read, a blank between digits, a plus sign, a
  // doubled minus and a decimal point.
  for (const char* text : {"1G", "", "   ", "12 3", "+5", "--5", "1.5"}) {
    SCOPED_TRACE(text);
    ExpectScError([&] { TBigInteger::CreateFromString(text, 16); },
                  TScErrorCode::seInvalidInputArgs);
  }
  EXPECT_EQ(TBigInteger::CreateFromString("00012", 10), Int(12));
  EXPECT_EQ(TBigInteger::CreateFromString("ff", 16), Int(255));
  EXPECT_EQ(TBigInteger::CreateFromString("-0012", 10), Int(-12));
  EXPECT_EQ(TBigInteger().ToString(), "0");
  EXPECT_EQ(Int(-255).ToStringRadix(16), "-FF");
  // 1 and 37 lie just outside 2 to 36, the range that ten digits and 26 letters can write.
  for (int32_t radix : {1, 37, 0, -10}) {
    ExpectScError([&] { Int(5).ToStringRadix(radix); }, TScErrorCode::seInvalidBigIntegerRadix);
  }
}

TEST(BigInteger, ByteEdgeCases) {
  // Leading zero bytes do not count: the value is 256, held in one 64-bit word and written back as
  // two bytes.
  const TBigInteger v = TBigInteger::CreateFromBytes(TBytes{0, 0, 1, 0});
  EXPECT_EQ(v, Int(256));
  EXPECT_EQ(v.Words().size(), 1u);
  EXPECT_EQ(v.GetBytes(), (TBytes{1, 0}));
  EXPECT_EQ(v.GetBytesPadded(4), (TBytes{0, 0, 1, 0}));
  // 256 needs two bytes, so a shorter target length is refused and the value is not cut.
  ExpectScError([&] { v.GetBytesPadded(1); }, TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { v.GetBytesPadded(0); }, TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { v.GetBytesPadded(-2); }, TScErrorCode::seInvalidInputArgs);
  // Zero is the exception to the length check: a negative length still gives its single zero byte,
  // where a non-zero value raises.
  EXPECT_EQ(TBigInteger().GetBytesPadded(-1), (TBytes{0}));
  EXPECT_EQ(TBigInteger().GetBytesPadded(3), (TBytes{0, 0, 0}));
  EXPECT_EQ(v.GetBytesLE(), (TBytes{0, 1}));
  // In little-endian input the zeros at the end are the high bytes, so they vanish from the
  // result. Input of zeros alone keeps one byte.
  EXPECT_EQ(TBigInteger::ReverseByteOrder(TBytes{0x34, 0x12, 0, 0}, 0, 4), (TBytes{0x12, 0x34}));
  EXPECT_EQ(TBigInteger::ReverseByteOrder(TBytes{0, 0}, 0, 2), (TBytes{0}));
  // Starting at index 1 with a count of 3, the call reads 34 12 00, so the 9 and the 7 around them
  // must have no effect.
  EXPECT_EQ(TBigInteger::ReverseByteOrder(TBytes{9, 0x34, 0x12, 0, 7}, 1, 3), (TBytes{0x12, 0x34}));
  ExpectScError(
      [] {
        TBigInteger::ReverseByteOrder(TBytes{1, 2}, 1, 2);
      },
      TScErrorCode::seInvalidInputArgs);
  const TBytes data{1, 2, 3, 4, 5};
  EXPECT_EQ(TBigInteger::CreateFromBytesRange(data, 1, 3), Int(0x020304));
  // A start equal to the length is allowed with a count of 0 and gives zero. Below, 3 + 3 runs
  // past the 5 bytes and is refused.
  EXPECT_EQ(TBigInteger::CreateFromBytesRange(data, 5, 0), TBigInteger());
  ExpectScError([&] { TBigInteger::CreateFromBytesRange(data, 3, 3); },
                TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { TBigInteger::CreateFromBytesRange(data, -1, 2); },
                TScErrorCode::seInvalidInputArgs);
  ExpectScError([] { Int(-1).GetBytes(); }, TScErrorCode::seNegativeUnderflow);
}

TEST(BigInteger, ArithmeticEdgeCases) {
  // Mod gives a remainder from 0 up to the modulus's magnitude: -7 + 10 = 3. A negative modulus
  // acts like its magnitude, so 7 mod -5 is 2 and not -3.
  EXPECT_EQ(Int(-7).Mod(Int(5)), Int(3));
  EXPECT_EQ(Int(7).Mod(Int(-5)), Int(2));
  EXPECT_EQ(Int(-10).Mod(Int(5)), Int(0));
  // A zero result must drop the sign of its operand, as a negative zero would upset sign tests.
  EXPECT_FALSE(Int(-10).Mod(Int(5)).IsNegative());
  EXPECT_EQ(Int(-7).Divide(Int(2)), Int(-3));
  EXPECT_EQ(Int(0).Negate(), TBigInteger());
  EXPECT_FALSE(Int(0).Negate().IsNegative());
  EXPECT_EQ(Int(5).AddInt64(-8), Int(-3));
  EXPECT_EQ(Int(-5).MultiplyInt64(-3), Int(15));
  // The magnitude 2^63 does not fit in an int64, so negating it must not go through signed 64-bit
  // arithmetic.
  EXPECT_EQ(Int(INT64_MIN).Negate().ToString(), "9223372036854775808");
  // The flag selects how the 64 bits are read: true takes them as unsigned, false as signed, so
  // all ones become -1.
  EXPECT_EQ(TBigInteger::CreateFromInt64Ex(true, UINT64_MAX).ToString(), "18446744073709551615");
  EXPECT_EQ(TBigInteger::CreateFromInt64Ex(false, UINT64_MAX), Int(-1));
  ExpectScError([] { Int(5).Divide(TBigInteger()); }, TScErrorCode::seInvalidInputArgs);
  ExpectScError([] { Int(5).Mod(TBigInteger()); }, TScErrorCode::seInvalidInputArgs);
}

TEST(BigInteger, ModularEdgeCases) {
  // 4^13 is 67108864, and 497 * 135027 = 67108419, which leaves 445.
  EXPECT_EQ(Int(4).ModPow(Int(13), Int(497)), Int(445));
  EXPECT_EQ(Int(12345).ModPow(Int(0), Int(497)), Int(1));
  EXPECT_EQ(Int(1).ModPow(Hex("FFFFFFFFFFFFFFFFFFFFFFFF"), Int(497)), Int(1));
  // Everything is 0 modulo 1, also x^0.
  EXPECT_EQ(Int(5).ModPow(Int(0), Int(1)), TBigInteger());
  // A modulus of -1 acts like 1, so the result is 0 again.
  EXPECT_EQ(Int(5).ModPow(Int(3), Int(-1)), TBigInteger());
  // A negative base is reduced modulo the modulus first: (-2)^3 = -8 = 6 (mod 7).
  EXPECT_EQ(Int(-2).ModPow(Int(3), Int(7)), Int(6));
  EXPECT_EQ(Int(-2).ModPow(Int(2), Int(7)), Int(4));
  EXPECT_EQ(Int(-14).ModPow(Int(5), Int(7)), TBigInteger());
  // Checked with Python's pow(); odd and even moduli take different paths.
  EXPECT_EQ(ToHex(Hex("-123456789ABCDEF0123456789").ModPow(Int(65537), Hex("F123456789ABCDEF1"))),
            ToHex(Hex("40964E57C75383478")));
  EXPECT_EQ(ToHex(Hex("-123456789ABCDEF0123456789").ModPow(Int(65537), Hex("F123456789ABCDEF2"))),
            ToHex(Hex("7C13C1ECF4BC716A1")));
  EXPECT_EQ(Int(-3).ModPow(Int(0), Int(10)), Int(1));
  ExpectScError([] { Int(2).ModPow(Int(-3), Int(7)); }, TScErrorCode::seNotPositiveExponents);
  ExpectScError([] { Int(2).ModPow(Int(3), TBigInteger()); }, TScErrorCode::seInvalidInputArgs);
  // The check above already requires the exception, so this block only has to look at the message
  // text.
  try {
    Int(2).ModPow(Int(3), TBigInteger());
  } catch (const EScError& e) {
    EXPECT_EQ(e.Message(), "Invalid input arguments: the modulus is zero");
  }

  // 3 * 4 = 12, which is 1 modulo 11.
  EXPECT_EQ(Int(3).ModInverse(Int(11)), Int(4));
  EXPECT_EQ(Int(1).ModInverse(Int(97)), Int(1));
  // The first two pairs share the factors 3 and 5, and 0 times anything stays 0, so none of the
  // three has an inverse.
  for (auto [a, m] : {std::pair{6, 9}, {5, 10}, {0, 7}}) {
    ExpectScError([&] { Int(a).ModInverse(Int(m)); }, TScErrorCode::seValueHasNoInverse);
  }

  const TBigInteger m = Hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  // Both Barrett operations refuse a modulus that has not been prepared, so PrepareBarrett has to
  // come before them.
  ExpectScError([&] { Int(3).MultiplyMod(Int(5), m); }, TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { Int(3).BarrettReduce(m); }, TScErrorCode::seInvalidInputArgs);
  m.PrepareBarrett();
  const TBigInteger a = Hex("123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
  const TBigInteger b = Hex("FEDCBA9876543210FEDCBA9876543210FEDCBA987654321");
  EXPECT_EQ(a.MultiplyMod(b, m), a.Multiply(b).Mod(m));
  EXPECT_EQ(a.Negate().MultiplyMod(b, m), a.Negate().Multiply(b).Mod(m));
  // Longer than Barrett's range: falls back to division.
  const TBigInteger big = a.Multiply(b).Multiply(a).Multiply(b);
  EXPECT_EQ(big.BarrettReduce(m), big.Mod(m));
  // A value equal to the modulus must come out as 0, so a reduction that stops at "not greater
  // than m" fails here.
  EXPECT_EQ(m.BarrettReduce(m), TBigInteger());
}

// The constant-time product and sum agree with the plain arithmetic,
// including operands at the edges of their ranges (a first factor above the
// modulus, as ECDSA's private key may be, and sums that wrap past 2^(64k)).
TEST(BigInteger, ConstantTimeModularProductAndSum) {
  const TBigInteger n = Hex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
  const TBigInteger small = Hex("F123456789ABCDEF1");
  std::mt19937_64 rng(7);
  for (const TBigInteger& m : {n, small}) {
    SCOPED_TRACE(ToHex(m));
    const size_t words = m.Words().size();
    // Fills as many words as the modulus has and reduces them, which gives a random value below
    // the bound.
    auto below = [&](const TBigInteger& bound) {
      TBigIntegerWords w(words);
      for (auto& x : w) x = rng();
      return TBigInteger::FromWords(std::move(w), false).Mod(bound);
    };
    const TBigInteger top = m.AddInt64(-1);
    // Zero, one, m - 1 and two random values, tried in all 25 ordered pairs. For the 256-bit
    // modulus, top + top is 2m - 2, which needs a 257th bit and so tests the carry out of the
    // highest word.
    std::vector<TBigInteger> values = {TBigInteger(), Int(1), top, below(m), below(m)};
    for (const TBigInteger& a : values) {
      for (const TBigInteger& b : values) {
        EXPECT_EQ(a.MultiplyModConstantTime(b, m), a.Multiply(b).Mod(m));
        EXPECT_EQ(a.AddModConstantTime(b, m), a.Add(b).Mod(m));
      }
    }
    // A first factor of the modulus's length but above it.
    TBigIntegerWords ones(words, ~uint64_t{0});
    const TBigInteger high = TBigInteger::FromWords(std::move(ones), false);
    // Only the first factor may exceed the modulus; the second is still m - 1.
    EXPECT_EQ(high.MultiplyModConstantTime(top, m), high.Multiply(top).Mod(m));
  }
  // Three preconditions are checked in turn: the modulus must be odd, operands must not be
  // negative, and the first factor must not have more words than the modulus. The square of n has
  // twice as many.
  ExpectScError([&] { Int(3).MultiplyModConstantTime(Int(5), Int(10)); },
                TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { Int(-3).AddModConstantTime(Int(5), Int(11)); },
                TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { n.Multiply(n).MultiplyModConstantTime(Int(5), n); },
                TScErrorCode::seInvalidInputArgs);
}

TEST(BigInteger, QueriesAndBits) {
  EXPECT_EQ(TBigInteger().BitCount(), 0);
  EXPECT_EQ(Int(1).BitCount(), 1);
  // 33 and 65 bits show that the count is right in the upper half of a word and across the border
  // to the next one.
  EXPECT_EQ(Int(1).ShiftLeft(32).BitCount(), 33);
  EXPECT_EQ(Int(1).ShiftLeft(64).BitCount(), 65);
  ExpectScError([] { Int(-1).BitCount(); }, TScErrorCode::seNegativeUnderflow);

  TBigInteger v;
  // Bit 100 lies in the second word of a value that starts as zero, so SetBit has to extend the
  // number first.
  v.SetBit(100);
  v.SetBit(0);
  EXPECT_EQ(v, Int(1).ShiftLeft(100).AddInt64(1));
  EXPECT_TRUE(v.TestBit(100));
  EXPECT_TRUE(v.TestBit(0));
  EXPECT_FALSE(v.TestBit(99));
  // A bit beyond the stored words of a non-negative value reads as 0 and is not an error.
  EXPECT_FALSE(v.TestBit(5000));
  EXPECT_TRUE(v.IsOdd());
  EXPECT_FALSE(TBigInteger().IsOdd());
  // Negative values read as two's complement.
  EXPECT_TRUE(Int(-2).TestBit(1));
  EXPECT_FALSE(Int(-2).TestBit(0));
  EXPECT_TRUE(Int(-2).TestBit(700));
  TBigInteger n = Int(-8);
  // -8 is ...11000. Setting bit 1 gives ...11010, which is -6, so the stored magnitude shrinks.
  n.SetBit(1);
  EXPECT_EQ(n, Int(-6));

  // LowWord returns the low 32 bits, not a whole 64-bit word, and reads negative values in two's
  // complement.
  EXPECT_EQ(Hex("123456789ABCDEF0").LowWord(), 0x9ABCDEF0u);
  EXPECT_EQ(Int(-1).LowWord(), 0xFFFFFFFFu);
  EXPECT_EQ(TBigInteger().LowWord(), 0u);

  TBigInteger z = Int(77);
  z.SetZero();
  EXPECT_TRUE(z.IsZero());

  EXPECT_FALSE(Int(5).IsEqual(nullptr));
  const TBigInteger five = Int(5);
  EXPECT_TRUE(five.IsEqual(&five));
  // Equality goes by value, so leading zero bytes in the source make no difference.
  EXPECT_TRUE(five.IsEqual(TBigInteger::CreateFromBytes(TBytes{0, 0, 0, 5})));
}

TEST(BigInteger, Comparisons) {
  struct Case {
    int64_t a;
    const char* b;
    int expected;
  };
  // The right-hand side is hex, so the 17-digit entries are 2^64 in magnitude and take two words.
  // Between negative numbers the longer one is the smaller: -1 is greater than -2^64.
  const Case kCases[] = {
      {5, "5", 0},
      {5, "6", -1},
      {-5, "5", -1},
      {-5, "-6", 1},
      {0, "-1", 1},
      {-1, "-10000000000000000", 1},
      {1, "10000000000000000", -1},
      {-3, "-3", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + c.b);
    const TBigInteger a = Int(c.a);
    const TBigInteger b = Hex(c.b);
    EXPECT_EQ(a.GreaterThan(b), c.expected > 0);
    EXPECT_EQ(a.LessThan(b), c.expected < 0);
    EXPECT_EQ(a.GreaterOrEqual(b), c.expected >= 0);
    EXPECT_EQ(a.IsEqual(b), c.expected == 0);
  }
}

TEST(BigInteger, ValueSemantics) {
  const TBigInteger m = Hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF61");
  m.PrepareBarrett();
  TBigInteger copy = m;
  EXPECT_EQ(copy, m);
  // A copy is a plain value without the modulus's cached data.
  ExpectScError([&] { Int(3).MultiplyMod(Int(5), copy); }, TScErrorCode::seInvalidInputArgs);
  // Copying takes nothing from the source: m itself is still prepared.
  EXPECT_EQ(Int(3).MultiplyMod(Int(5), m), Int(15));

  TBigInteger moved = std::move(copy);
  EXPECT_EQ(moved, m);
  EXPECT_TRUE(copy.IsZero());  // NOLINT(bugprone-use-after-move): documented state

  // Changing a prepared modulus drops its data rather than reducing by the
  // old value.
  TBigInteger changing = m;
  changing.PrepareBarrett();
  changing.SetBit(200);
  ExpectScError([&] { Int(3).MultiplyMod(Int(5), changing); }, TScErrorCode::seInvalidInputArgs);
  changing.PrepareBarrett();
  // The square of this value has about 300 bits, well above the changed modulus, so the product
  // really is reduced. Data left from the old modulus would give a different result.
  const TBigInteger x = Int(1).ShiftLeft(150).AddInt64(12345);
  EXPECT_EQ(x.MultiplyMod(x, changing), x.Multiply(x).Mod(changing));

  // Add returns a new value and must leave its operand alone.
  TBigInteger a = Int(10);
  const TBigInteger b = a.Add(Int(1));
  EXPECT_EQ(a, Int(10));
  EXPECT_EQ(b, Int(11));
}

TEST(BigInteger, MulAddKernelsAgree) {
  if (!bigint::MulAddAdxAvailable()) GTEST_SKIP() << "no ADX";
  std::mt19937_64 rng(7);
  // Every length from 0 to 39 is tried, so unrolled loops are tested with differing remainders,
  // and with no words at all.
  for (size_t n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint64_t> a(n);
    std::vector<uint64_t> r(n);
    for (size_t i = 0; i < n; ++i) {
      // Extreme words make every carry fire.
      a[i] = n % 3 == 0 ? ~uint64_t{0} : rng();
      r[i] = n % 3 == 0 ? ~uint64_t{0} : rng();
    }
    // With a, b, r and the incoming carry all 2^64 - 1, a * b + r + carry is 2^128 - 1, exactly
    // the most that two words can hold.
    for (uint64_t b : {uint64_t{0}, uint64_t{1}, ~uint64_t{0}, uint64_t{rng()}}) {
      // The kernels add into r in place, so each one gets its own copy to start from.
      std::vector<uint64_t> r1 = r;
      std::vector<uint64_t> r2 = r;
      const uint64_t c1 = bigint::MulAddWordPortable(r1.data(), a.data(), n, b);
      const uint64_t c2 = bigint::MulAddWordAdx(r2.data(), a.data(), n, b);
      EXPECT_EQ(c1, c2);
      EXPECT_EQ(r1, r2);
    }
  }
}

// The fused fixed-size Montgomery kernels (portable and MULX) against the
// definition r * 2^(64n) = a * b (mod m), r < m: random odd moduli and
// moduli with every word all ones, operands up to m - 1, and a first
// operand up to 2^(64n) - 1 (as the constant-time product passes it).
TEST(BigInteger, MontgomeryKernelsMatchDefinition) {
  std::mt19937_64 rng(11);
  auto value = [](const std::vector<uint64_t>& w) {
    return TBigInteger::FromWords(TBigIntegerWords(w.begin(), w.end()), false);
  };
  for (size_t n : {4, 6, 8, 12, 16}) {
    SCOPED_TRACE(n);
    std::vector<bigint::TMontKernels> kernels = {bigint::MontKernelsPortable(n)};
    if (bigint::MulAddAdxAvailable()) kernels.push_back(bigint::MontKernelsAdx(n));
    for (int round = 0; round < 12; ++round) {
      std::vector<uint64_t> m(n);
      for (auto& w : m) w = round % 4 == 0 ? ~uint64_t{0} : rng();
      // The modulus must be odd for its low word to have an inverse modulo 2^64. The top bit set
      // on the next line keeps it at its full length of n words.
      m[0] |= 1;
      m[n - 1] |= uint64_t{1} << 63;
      const TBigInteger mv = value(m);
      // This is 2^(64n) mod m. Multiplying a kernel's result by it undoes the Montgomery factor,
      // so the check needs plain arithmetic only and no inverse.
      const TBigInteger r_mod_m = TBigInteger::CreateFromInt64(1).ShiftLeft(64 * n).Mod(mv);
      std::vector<uint64_t> a(n);
      std::vector<uint64_t> b(n);
      for (size_t i = 0; i < n; ++i) {
        a[i] = round % 3 == 0 ? ~uint64_t{0} : rng();  // below 2^(64n), maybe not below m
        b[i] = rng();
      }
      const TBigInteger bv = value(b).Mod(mv);
      // Words() can be shorter than n when the reduced value is small, while the kernels read n
      // words, so it is copied into a buffer filled with zeros.
      std::vector<uint64_t> bw(n, 0);
      for (size_t i = 0; i < bv.Words().size(); ++i) bw[i] = bv.Words()[i];
      if (round % 5 == 1) {  // m - 1 in both
        bw = m;
        // The modulus is odd, so its low word is at least 1 and the subtraction cannot borrow from
        // the next word.
        bw[0] -= 1;
        a = bw;
      }
      const TBigInteger av = value(a);
      const TBigInteger expectMul = av.Multiply(value(bw)).Mod(mv);
      const TBigInteger expectSqr = value(bw).Multiply(value(bw)).Mod(mv);
      const uint64_t minv = bigint::MontgomeryInverse(m[0]);
      // All calls share this buffer and it is not cleared between them, so a kernel cannot count
      // on finding zeros in it.
      std::vector<uint64_t> q(n);
      for (const auto& k : kernels) {
        std::vector<uint64_t> r(n);
        k.mul(r.data(), a.data(), bw.data(), m.data(), minv, q.data());
        EXPECT_TRUE(value(r).LessThan(mv));
        EXPECT_EQ(value(r).Multiply(r_mod_m).Mod(mv), expectMul);
        // The squaring kernels have the same signature as the product, and the second operand is
        // passed as null.
        k.sqr(r.data(), bw.data(), nullptr, m.data(), minv, q.data());
        EXPECT_TRUE(value(r).LessThan(mv));
        EXPECT_EQ(value(r).Multiply(r_mod_m).Mod(mv), expectSqr);
        // In place, as the exponentiation calls them.
        std::vector<uint64_t> in_place = bw;
        k.sqr(in_place.data(), in_place.data(), nullptr, m.data(), minv, q.data());
        EXPECT_EQ(in_place, r);
      }
    }
  }
}

// Two exponentiations at once (the paired IFMA path where the CPU has it,
// and the plain one) agree with ModPow: 1024-bit odd moduli, exponents of
// 16 and fewer words, bases 0, 1, m - 1 and random; operands the paired
// path does not take (other sizes, short exponents, an even modulus) go
// through ModPow too.
TEST(BigInteger, ModPowPairMatchesModPow) {
  std::mt19937_64 rng(23);
  auto random = [&](size_t words) {
    TBigIntegerWords w(words);
    for (auto& x : w) x = rng();
    return TBigInteger::FromWords(std::move(w), false);
  };
  struct Case {
    TBigInteger base, exponent, modulus;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 8; ++i) {
    TBigInteger m = random(16);
    if (!m.IsOdd()) m = m.AddInt64(1);
    // Besides the all-ones modulus, 2^960 + 1 still fills 16 words, but the top one is just 1 and
    // the 14 words between the ends are zero.
    if (i == 0) m = TBigInteger::CreateFromInt64(1).ShiftLeft(1024).AddInt64(-1);  // all ones
    if (i == 1) m = TBigInteger::CreateFromInt64(1).ShiftLeft(960).AddInt64(1);    // small top word
    // Rounds 2, 3 and 4 take the bases 0, 1 and m - 1. Rounds 5 and 6 below take a 15-word
    // exponent and one of 1024 set bits; the other operands are random.
    const TBigInteger base = i == 2   ? TBigInteger()
                             : i == 3 ? Int(1)
                             : i == 4 ? m.AddInt64(-1)
                                      : random(16).Mod(m);
    const TBigInteger exponent = i == 5 ? random(15)
                                 : i == 6
                                     ? TBigInteger::CreateFromInt64(1).ShiftLeft(1024).AddInt64(-1)
                                     : random(16);
    cases.push_back({base, exponent, m});
  }
  // Not for the paired path: public exponent, 512-bit and 2048-bit moduli,
  // an even modulus.
  auto odd = [](const TBigInteger& v) { return v.IsOdd() ? v : v.AddInt64(1); };
  cases.push_back({random(8), Int(65537), odd(random(16))});
  cases.push_back({random(4), random(8), random(8).AddInt64(1)});
  cases.push_back({random(20), random(32), random(32).AddInt64(1)});
  cases.push_back({random(10), random(16), random(16).ShiftLeft(1)});
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable" : "native");
    // An optional lets the portable setting last to the end of the loop body. Declared inside the
    // if, it would end before the comparisons.
    std::optional<TScopedPortableCrypto> scoped;
    if (portable) scoped.emplace();
    // Neighbours are paired, so the 12 cases give 11 pairs: some fit the paired path on both
    // sides, one joins a fitting case with an unfitting one, and the rest fit on neither.
    for (size_t i = 0; i + 1 < cases.size(); ++i) {
      SCOPED_TRACE(i);
      const Case& x = cases[i];
      const Case& y = cases[i + 1];
      TBigInteger r1;
      TBigInteger r2;
      TBigInteger::ModPowPair(x.base, x.exponent, x.modulus, y.base, y.exponent, y.modulus, r1, r2);
      EXPECT_EQ(ToHex(r1), ToHex(x.base.ModPow(x.exponent, x.modulus)));
      EXPECT_EQ(ToHex(r2), ToHex(y.base.ModPow(y.exponent, y.modulus)));
    }
  }
}

// ModPow for 1024- and 2048-bit odd moduli (the vector path where the CPU
// has AVX-512 IFMA) agrees with the portable word loops: public exponents,
// secret-length exponents, bases at or above the modulus, zero and m - 1.
TEST(BigInteger, ModPowVectorPathMatchesPortable) {
  std::mt19937_64 rng(29);
  auto random = [&](size_t words) {
    TBigIntegerWords w(words);
    for (auto& x : w) x = rng();
    return TBigInteger::FromWords(std::move(w), false);
  };
  for (size_t k : {16, 32}) {
    SCOPED_TRACE(k);
    for (int i = 0; i < 6; ++i) {
      TBigInteger m = random(k);
      if (!m.IsOdd()) m = m.AddInt64(1);
      // Random bases are not reduced first, so some may exceed the modulus.
      const TBigInteger base = i == 0 ? TBigInteger() : i == 1 ? m.AddInt64(-1) : random(k);
      for (const TBigInteger& e : {Int(3), Int(65537), random(k), random(k / 2), random(1)}) {
        // The native result has to be computed before the scoped object below exists, since that
        // object switches to the portable loops until the end of the loop body.
        const TBigInteger native = base.ModPow(e, m);
        TScopedPortableCrypto portable;
        EXPECT_EQ(ToHex(native), ToHex(base.ModPow(e, m)));
      }
    }
  }
}

TEST(BigInteger, SharedModulusAcrossThreads) {
  // An ffdhe-sized odd modulus and an even one; neither prepared beforehand,
  // so the threads also race to prepare them.
  const TBigInteger odd = Int(1).ShiftLeft(1024).Subtract(Int(1093337));
  const TBigInteger even = Int(1).ShiftLeft(700).Subtract(Int(9876));
  const TBigInteger e = Hex("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789");
  std::vector<TBigInteger> bases;
  // The bases have from 301 to 560 bits, so the squares used below lie on both sides of the
  // 700-bit modulus.
  for (int i = 0; i < 8; ++i) bases.push_back(Int(1).ShiftLeft(300 + 37 * i).AddInt64(i));
  // Expected values from a private copy of each modulus.
  std::vector<TBigInteger> want_pow;
  std::vector<TBigInteger> want_mul;
  for (const auto& base : bases) {
    // The copy is what gets used here, so the shared modulus reaches the threads still unprepared.
    want_pow.push_back(base.ModPow(e, TBigInteger(odd)));
    want_mul.push_back(base.Multiply(base).Mod(even));
  }
  // The body runs on four threads and returns a count of mismatches, which keeps test assertions
  // out of the racing code.
  bigint_test::ExpectNoFailuresAcrossThreads(4, [&] {
    int failures = 0;
    for (int round = 0; round < 6; ++round) {
      for (size_t i = 0; i < bases.size(); ++i) {
        if (!bases[i].ModPow(e, odd).IsEqual(want_pow[i])) ++failures;
        // Each thread prepares the shared modulus again in every pass, so repeating the call must
        // do no harm while others are reading the data. It has to come before MultiplyMod, which
        // refuses an unprepared modulus.
        even.PrepareBarrett();
        if (!bases[i].MultiplyMod(bases[i], even).IsEqual(want_mul[i])) ++failures;
      }
    }
    return failures;
  });
}

}  // namespace
}  // namespace orvelle
