/*
 * Checks arithmetic on polynomials over GF(2), held in TBigInteger with bit i as the coefficient
 * of x^i. Products, squares, inverses and quotients are taken modulo a field polynomial f, which
 * has to be prepared before it can reduce anything. Results are compared with a table of known
 * answers and with the identity a * a^-1 = 1, on both the portable and the hardware carry-less
 * product. The last test prepares and uses one polynomial from several threads at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/support/big_integer_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using bigint_test::ExpectScError;
using bigint_test::Hex;
using bigint_test::ReadTable;
using bigint_test::ToHex;

// Each term is an exponent, so {5, 0} gives x^5 + 1, the integer 33.
TBigInteger Polynomial(std::initializer_list<uint32_t> terms) {
  TBigInteger f;
  for (uint32_t t : terms) f.SetBit(t);
  return f;
}

// The reduction polynomials of the binary curves.
std::vector<TBigInteger> CurvePolynomials() {
  return {Polynomial({163, 7, 6, 3, 0}), Polynomial({193, 15, 0}),       Polynomial({233, 74, 0}),
          Polynomial({239, 158, 0}),     Polynomial({283, 12, 7, 5, 0}), Polynomial({409, 87, 0}),
          Polynomial({571, 10, 5, 2, 0})};
}

// Runs the body with the portable carry-less product and, where the CPU has
// it, with the instruction.
void ForEachClmulPath(const std::function<void()>& body) {
  bigint_test::ForEachKernel("pclmulqdq", &bigint::ClmulHardwareAvailable,
                             &bigint::ForcePortableClmul, body);
}

TEST(Gf2Polynomial, OracleTable) {
  const auto rows = ReadTable("bigint_gf2.txt");
  // Without the row count, an empty or shortened table would let the loop below pass.
  ASSERT_EQ(rows.size(), 70u);
  ForEachClmulPath([&] {
    // Columns: f, a, b, then the expected a * b, a squared and the inverse of a.
    for (const auto& r : rows) {
      SCOPED_TRACE(r[0] + ": " + r[1] + " , " + r[2]);
      const TBigInteger f = Hex(r[0]);
      f.PrepareFieldPolynomial();
      const TBigInteger a = Hex(r[1]);
      const TBigInteger b = Hex(r[2]);
      EXPECT_EQ(ToHex(a.FieldMultiply(b, f)), r[3]);
      EXPECT_EQ(ToHex(b.FieldMultiply(a, f)), r[3]);
      EXPECT_EQ(ToHex(a.FieldSquare(f)), r[4]);
      EXPECT_EQ(ToHex(a.FieldMultiply(a, f)), r[4]);
      EXPECT_EQ(ToHex(a.FieldMultiply(TBigInteger(a), f)), r[4]);
      EXPECT_EQ(ToHex(a.FieldInverse(f)), r[5]);
      const TBigInteger product = Hex(r[3]);
      // A b that reduces to zero has no inverse to divide by. The quotient equals a only modulo f,
      // hence the reduction of a.
      if (!b.FieldReduce(f).IsZero()) {
        EXPECT_EQ(product.FieldDivide(b, f), a.FieldReduce(f));
      }
    }
  });
}

TEST(Gf2Polynomial, InverseIdentityUnderEveryCurvePolynomial) {
  std::mt19937_64 rng(163571);
  ForEachClmulPath([&] {
    for (const TBigInteger& f : CurvePolynomials()) {
      // This call also leaves f prepared: nothing else here prepares it, and FieldMultiply rejects
      // an unprepared f.
      const int32_t m = f.GetFieldPolynomialBits()[0];
      SCOPED_TRACE(m);
      const TBigInteger one = TBigInteger::CreateFromInt64(1);
      for (int i = 0; i < 40; ++i) {
        TBigInteger a;
        for (int32_t bit = 0; bit < m; ++bit) {
          if ((rng() & 1) != 0) a.SetBit(static_cast<uint32_t>(bit));
        }
        if (a.IsZero()) continue;
        const TBigInteger inv = a.FieldInverse(f);
        EXPECT_LT(inv.BitCount(), m + 1);
        EXPECT_EQ(a.FieldMultiply(inv, f), one) << ToHex(a);
      }
      ExpectScError([&] { TBigInteger().FieldInverse(f); }, TScErrorCode::seInvalidInputArgs);
      // F itself reduces to zero.
      ExpectScError([&] { f.FieldInverse(f); }, TScErrorCode::seInvalidInputArgs);
    }
  });
}

TEST(Gf2Polynomial, PreparationAndErrors) {
  EXPECT_EQ(Polynomial({163, 7, 6, 3, 0}).GetFieldPolynomialBits(),
            (std::vector<int32_t>{163, 7, 6, 3, 0}));
  EXPECT_EQ(Polynomial({233, 74, 0}).GetFieldPolynomialBits(), (std::vector<int32_t>{233, 74, 0}));
  // Three or five terms are accepted; these have four, two, six or none. The magnitude of -11 is
  // x^3 + x + 1, a valid shape, so there the sign alone is at fault.
  for (const TBigInteger& bad :
       {Polynomial({163, 7, 3, 0}), Polynomial({5, 0}), Polynomial({9, 6, 5, 4, 3, 1}),
        TBigInteger(), TBigInteger::CreateFromInt64(-11)}) {
    SCOPED_TRACE(bad.ToString());
    ExpectScError([&] { bad.PrepareFieldPolynomial(); }, TScErrorCode::seInvalidInputArgs);
  }
  const TBigInteger f = Polynomial({193, 15, 0});
  const TBigInteger a = Hex("123456789");
  ExpectScError([&] { a.FieldReduce(f); }, TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { a.FieldMultiply(a, f); }, TScErrorCode::seInvalidInputArgs);
  f.PrepareFieldPolynomial();
  EXPECT_EQ(a.FieldReduce(f), a);
  // Modulo f, x^193 equals x^15 + 1, because adding and subtracting are the same over GF(2).
  EXPECT_EQ(Polynomial({193}).FieldReduce(f), Polynomial({15, 0}));
}

TEST(Gf2Polynomial, CarrylessProductsAgree) {
  if (!bigint::ClmulHardwareAvailable()) GTEST_SKIP() << "no PCLMULQDQ";
  std::mt19937_64 rng(42);
  for (int i = 0; i < 2000; ++i) {
    uint64_t a = rng();
    // The first 16 rounds use runs of ones, such as 0xFFFFFFFFFFFFFFF8 for i = 3; later ones are
    // random.
    uint64_t b = i < 16 ? ~uint64_t{0} << i : rng();
    uint64_t h1, l1, h2, l2;
    bigint::ClmulPortable(a, b, h1, l1);
    bigint::ClmulHardware(a, b, h2, l2);
    ASSERT_EQ(h1, h2) << a << " " << b;
    ASSERT_EQ(l1, l2) << a << " " << b;
  }
}

TEST(Gf2Polynomial, SharedPolynomialAcrossThreads) {
  const TBigInteger f = Polynomial({283, 12, 7, 5, 0});
  const TBigInteger a = Hex("7A3F1E2D3C4B5A69788796A5B4C3D2E1F0123456789ABCDEF0FEDCBA9876543210");
  // The expected value comes from a prepared copy, so f gets its first prepare call inside the
  // threads.
  TBigInteger reference = f;
  reference.PrepareFieldPolynomial();
  const TBigInteger want = a.FieldInverse(reference);
  bigint_test::ExpectNoFailuresAcrossThreads(4, [&] {
    int failures = 0;
    for (int i = 0; i < 20; ++i) {
      f.PrepareFieldPolynomial();
      if (!a.FieldInverse(f).IsEqual(want)) ++failures;
    }
    return failures;
  });
}

}  // namespace
}  // namespace orvelle
