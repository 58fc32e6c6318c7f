// The dedicated P-256 arithmetic: the field operations of every kernel this
// machine runs (portable, MULX/ADX) against big-integer arithmetic, the
// width-W non-adjacent form, and the engine's two-scalar combination (with
// the base point's table and without) and secret multiplication against the
// generic ladder over the reference formulas, on random and edge inputs.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "security/crypto/cpu_features.h"
#include "security/crypto/ec/ec_field_engine.h"
#include "security/crypto/ec/ec_prime_curve.h"
#include "security/crypto/ec/ec_prime_field.h"
#include "security/crypto/ec/p256_engine.h"
#include "security/crypto/ec/p256_field.h"
#include "security/crypto/ec/p256_field_adx.h"
#include "security/crypto/support/ec_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using ec_test::Big;
using ec_test::Curve;
using p256::TFe;

constexpr char kP256LadderCurve[] = "TP256LadderCurve";
using TP256LadderCurve = ec_test::TLadderCurve<kP256LadderCurve>;

TFe ToFe(const TBigInteger& v) {
  TFe r{};
  for (size_t i = 0; i < v.Words().size() && i < 4; ++i) r[i] = v.Words()[i];
  return r;
}

TBigInteger FromFe(const TFe& a) {
  return TBigInteger::FromWords(TBigIntegerWords(a.begin(), a.end()), false);
}

// Runs Check once on the portable code and once more on the MULX/ADX code
// where the processor has it.
void OnEveryKernel(const std::function<void()>& check) {
  {
    SCOPED_TRACE("portable");
    TScopedPortableCrypto portable;
    check();
  }
  if (HasAdx()) {
    SCOPED_TRACE("mulx/adx");
    check();
  }
}

// Field elements that stress the carries and the final subtraction, and a
// spread of random ones (fixed seed).
std::vector<TBigInteger> FieldSamples(const TBigInteger& p) {
  std::vector<TBigInteger> v;
  const TBigInteger one = TBigInteger::CreateFromInt64(1);
  v.push_back(TBigInteger());
  v.push_back(one);
  v.push_back(TBigInteger::CreateFromInt64(2));
  v.push_back(p.AddInt64(-1));
  v.push_back(p.AddInt64(-2));
  v.push_back(p.ShiftRight(1));
  v.push_back(one.ShiftLeft(255));
  v.push_back(one.ShiftLeft(64).AddInt64(-1));
  v.push_back(one.ShiftLeft(192).AddInt64(-1));
  v.push_back(one.ShiftLeft(256).Mod(p));  // R mod p
  v.push_back(one.ShiftLeft(256).Subtract(one.ShiftLeft(224)).AddInt64(-1));
  std::mt19937_64 random(256);
  for (int i = 0; i < 60; ++i) {
    TBigIntegerWords w(4);
    for (auto& x : w) x = random();
    v.push_back(TBigInteger::FromWords(w, false).Mod(p));
  }
  return v;
}

template <class Field>
void ExpectFieldMatchesBigIntegers(const TBigInteger& p) {
  const std::vector<TBigInteger> samples = FieldSamples(p);
  const TBigInteger r = TBigInteger::CreateFromInt64(1).ShiftLeft(256).Mod(p);
  const auto mont = [&](const TBigInteger& v) { return v.Multiply(r).Mod(p); };
  for (const TBigInteger& a : samples) {
    SCOPED_TRACE(a.ToStringRadix(16));
    const TFe am = Field::ToMontWords(ToFe(a));
    ASSERT_TRUE(FromFe(am).IsEqual(mont(a)));
    EXPECT_TRUE(FromFe(Field::FromMontWords(am)).IsEqual(a));
    TFe t;
    Field::Sqr(t, am);
    EXPECT_TRUE(FromFe(t).IsEqual(mont(a.Multiply(a).Mod(p))));
    Field::Neg(t, am);
    EXPECT_TRUE(FromFe(t).IsEqual(mont(p.Subtract(a).Mod(p))));
    Field::Inverse(t, am);
    EXPECT_TRUE(FromFe(t).IsEqual(a.IsZero() ? TBigInteger() : mont(a.ModInverse(p))));
    for (const TBigInteger& b : samples) {
      const TFe bm = Field::ToMontWords(ToFe(b));
      Field::Mul(t, am, bm);
      EXPECT_TRUE(FromFe(t).IsEqual(mont(a.Multiply(b).Mod(p)))) << b.ToStringRadix(16);
      Field::Add(t, am, bm);
      EXPECT_TRUE(FromFe(t).IsEqual(mont(a.Add(b).Mod(p)))) << b.ToStringRadix(16);
      Field::Sub(t, am, bm);
      EXPECT_TRUE(FromFe(t).IsEqual(mont(a.Subtract(b).Add(p).Mod(p)))) << b.ToStringRadix(16);
    }
  }
}

TEST(P256Field, PortableKernelMatchesBigIntegers) {
  ExpectFieldMatchesBigIntegers<p256::TField<p256::TKernelPortable>>(
      Curve(TScECName::secp256r1)->P);
}

TEST(P256Field, AdxKernelMatchesBigIntegers) {
#ifdef ORVELLE_P256_ADX
  if (!HasAdx()) GTEST_SKIP() << "the processor has no MULX/ADX";
  ExpectFieldMatchesBigIntegers<p256::TField<p256::TKernelAdx>>(Curve(TScECName::secp256r1)->P);
#else
  GTEST_SKIP() << "no MULX/ADX kernel on this architecture";
#endif
}

TEST(P256Field, EngineServesOnlyThePrime) {
  const auto p256 = Curve(TScECName::secp256r1);
  EXPECT_TRUE(IsP256Prime(p256->P));
  EXPECT_FALSE(IsP256Prime(p256->P.Add(TBigInteger::CreateFromInt64(2))));
  EXPECT_FALSE(IsP256Prime(p256->P.Negate()));
  EXPECT_FALSE(IsP256Prime(Curve(TScECName::secp256k1)->P));
}

TEST(P256Field, WNAFDigitsRebuildTheScalar) {
  const auto c = Curve(TScECName::secp256r1);
  std::vector<TBigInteger> scalars = {
      TBigInteger(),
      TBigInteger::CreateFromInt64(1),
      TBigInteger::CreateFromInt64(0x7F),
      TBigInteger::CreateFromInt64(0xFF),
      c->N.AddInt64(-1),
      c->N,
      TBigInteger::CreateFromInt64(1).ShiftLeft(256).AddInt64(-1),
      Big("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA55555555555555555555555555555555")};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20; ++i) {
    TBigIntegerWords w(4);
    for (auto& x : w) x = random();
    scalars.push_back(TBigInteger::FromWords(w, false));
  }
  for (int width = 2; width <= 8; ++width) {
    for (const TBigInteger& k : scalars) {
      SCOPED_TRACE(k.ToStringRadix(16));
      SCOPED_TRACE(width);
      const std::vector<int8_t> digits = RecodeWNAF(k.Words(), width);
      EXPECT_LE(digits.size(), 64 * k.Words().size() + 1);
      EXPECT_TRUE(digits.empty() || digits.back() != 0);
      TBigInteger sum;
      size_t lastNonZero = 0;
      bool seen = false;
      for (size_t i = digits.size(); i-- > 0;) {
        sum = sum.ShiftLeft(1).AddInt64(digits[i]);
        const int d = digits[i];
        if (d == 0) continue;
        EXPECT_NE(d % 2, 0);
        EXPECT_LT(d < 0 ? -d : d, 1 << (width - 1));
        if (seen) {
          EXPECT_GE(lastNonZero - i, static_cast<size_t>(width));
        }
        lastNonZero = i;
        seen = true;
      }
      EXPECT_TRUE(sum.IsEqual(k));
    }
  }
}

// U1 G1 + U2 Q on the reference formulas, infinity as Z = 0.
TScECPointBI ReferenceCombination(const TScECCryptographyBI& ladder, const TBigInteger& u1,
                                  const TScECPointBI& g1, const TBigInteger& u2,
                                  const TScECPointBI& q) {
  const auto times = [&ladder](const TBigInteger& k, const TScECPointBI& p) {
    if (k.Mod(ladder.N).IsZero()) return TScECPointBI();
    return *ec_test::Mul(ladder, p, k);
  };
  TScECPointBI sum;
  ladder.AddPoints(times(u1, g1), times(u2, q), sum);
  if (!sum.IsInfinity()) ladder.NormalizePoint(sum);
  return sum;
}

struct TCombinationCase {
  const char* name;
  TBigInteger u1;
  TBigInteger u2;
  TBigInteger q;  // Q = q G
};

std::vector<TCombinationCase> CombinationCases(const TBigInteger& n) {
  const auto big = [](int64_t v) { return TBigInteger::CreateFromInt64(v); };
  const TBigInteger one = big(1);
  const TBigInteger half = n.AddInt64(1).ShiftRight(1);        // 2 half = 1 mod n
  const TBigInteger minusHalf = n.AddInt64(-1).ShiftRight(1);  // 2 minusHalf = -1 mod n
  std::vector<TCombinationCase> cases = {
      {"u1 = 0", TBigInteger(), Big("1234567890ABCDEF1234567890ABCDEF"), big(7)},
      {"u2 = 0", Big("FEDCBA0987654321FEDCBA0987654321"), TBigInteger(), big(7)},
      {"u1 = u2 = 0: infinity", TBigInteger(), TBigInteger(), big(7)},
      {"u1 = n - 1, u2 = n - 1", n.AddInt64(-1), n.AddInt64(-1), big(3)},
      {"Q = G: the sum doubles", one, one, one},
      {"Q = G, u2 = n - u1: infinity", big(12345), n.AddInt64(-12345), one},
      {"Q = -G: the sum is infinity", one, one, n.AddInt64(-1)},
      {"Q = 2G: the point's addition doubles", big(2), one, big(2)},
      // Q = G/2: u2 Q leaves 2 Q = G before the base point's digit 1 adds
      // G, so the addition with the table entry doubles.
      {"the base table's addition doubles", one, big(2), half},
      // Q = -G/2: the sum meets infinity at bit 7, then grows again.
      {"infinity on the way, then G", one.ShiftLeft(7).AddInt64(1), one.ShiftLeft(8), minusHalf},
      {"infinity at the end", one.ShiftLeft(7), one.ShiftLeft(8), minusHalf},
      {"scalars of 256 bits", one.ShiftLeft(256).AddInt64(-1), one.ShiftLeft(255), big(5)},
  };
  std::mt19937_64 random(12);
  const auto randomScalar = [&random, &n] {
    TBigIntegerWords w(4);
    for (auto& x : w) x = random();
    return TBigInteger::FromWords(w, false).Mod(n);
  };
  for (int i = 0; i < 12; ++i)
    cases.push_back({"random", randomScalar(), randomScalar(), randomScalar()});
  return cases;
}

// The engine's combination with the base point (its precomputed table) and
// with another first point (tables built per call) against the reference.
TEST(P256Engine, LinearCombinationMatchesReferenceFormulas) {
  const auto c = Curve(TScECName::secp256r1);
  const TP256LadderCurve ladder(TScECName::secp256r1);
  const std::unique_ptr<TECFieldEngine> engine = CreatePrimeFieldEngine(c->P, c->A);
  ASSERT_NE(engine, nullptr);
  const TScECPointBI fiveG = *ec_test::Mul(ladder, c->G, TBigInteger::CreateFromInt64(5));
  OnEveryKernel([&] {
    for (const TCombinationCase& k : CombinationCases(c->N)) {
      for (const TScECPointBI* first : {&static_cast<const TScECPointBI&>(c->G), &fiveG}) {
        SCOPED_TRACE(std::string(k.name) + (first == &c->G ? ", base point" : ", 5G"));
        const TScECPointBI q = k.q.IsZero() ? TScECPointBI() : *ec_test::Mul(ladder, c->G, k.q);
        const TScECPointBI expected = ReferenceCombination(ladder, k.u1, *first, k.u2, q);
        TBigInteger x;
        TBigInteger y;
        const bool finite =
            engine->LinearCombination(k.u1, first->X, first->Y, k.u2, q.X, q.Y, x, y);
        ASSERT_EQ(finite, !expected.IsInfinity());
        if (!finite) continue;
        EXPECT_TRUE(x.IsEqual(expected.X));
        EXPECT_TRUE(y.IsEqual(expected.Y));
      }
    }
  });
}

// A curve over the P-256 field that is not P-256 (A = 5, B chosen so that
// P-256's G lies on it) gets the same engine without the base table: its
// combination and its secret multiplication still match the reference
// formulas of that curve.
TEST(P256Engine, OtherCurveOverTheSameField) {
  const auto p256 = Curve(TScECName::secp256r1);
  const TBigInteger& p = p256->P;
  const TBigInteger& gx = p256->G.X;
  TScECCryptographyFp other;
  other.SetSize(32);
  other.P = p;
  other.A = TBigInteger::CreateFromInt64(5);
  other.B = p256->G.Y.Multiply(p256->G.Y)
                .Subtract(gx.Multiply(gx).Multiply(gx))
                .Subtract(other.A.Multiply(gx))
                .Mod(p);
  other.N = p256->N;
  other.G = p256->G;
  other.PrepareField();
  ASSERT_TRUE(other.IsPointOnCurve(other.G));
  const std::unique_ptr<TECFieldEngine> engine = CreatePrimeFieldEngine(p, other.A);
  const auto times = [&other](int64_t k) {
    return ec_test::DoubleAndAdd(other, TBigInteger::CreateFromInt64(k));
  };
  const TScECPointBI q = times(9);
  OnEveryKernel([&] {
    TBigInteger x;
    TBigInteger y;
    ASSERT_TRUE(engine->LinearCombination(TBigInteger::CreateFromInt64(3), other.G.X, other.G.Y,
                                          TBigInteger::CreateFromInt64(4), q.X, q.Y, x, y));
    const TScECPointBI expected = times(3 + 36);
    EXPECT_TRUE(x.IsEqual(expected.X));
    EXPECT_TRUE(y.IsEqual(expected.Y));
    EXPECT_TRUE(
        ec_test::Mul(other, other.G, TBigInteger::CreateFromInt64(1000))->IsEqual(times(1000)));
  });
}

// The secret-scalar multiplication of every kernel against double-and-add
// over the reference formulas, including the step where the sum meets the
// table entry it adds.
TEST(P256Engine, SecretMultiplicationMatchesReferenceFormulas) {
  const auto c = Curve(TScECName::secp256r1);
  const TP256LadderCurve ladder(TScECName::secp256r1);
  OnEveryKernel([&] {
    ec_test::ExpectMultiplesMatchDoubleAndAdd(*c, ladder);
    EXPECT_TRUE(ec_test::ExpectSecretMultiplyDoublesInPlace(*c, ladder));
    bigint_test::ExpectScError([&] { ec_test::Mul(*c, c->G, c->N); },
                               TScErrorCode::sePointInfinitive);
    const TBigInteger k = Big("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
    const TScECPointBI q = *ec_test::Mul(ladder, c->G, TBigInteger::CreateFromInt64(77));
    EXPECT_TRUE(ec_test::Mul(*c, q, k)->IsEqual(*ec_test::Mul(ladder, q, k)));
  });
}

// Signatures made on one kernel verify on the other, and only for their own
// digest; the degenerate checks (u1 = 0, u1 G + u2 Q at infinity) answer
// False.
TEST(P256Engine, SignaturesCrossBetweenKernels) {
  const auto c = Curve(TScECName::secp256r1);
  TScECParameters key;
  c->GenerateKeyPair(key, nullptr);
  const TBytes digest(32, 0x3C);
  TBytes portableSig;
  {
    TScopedPortableCrypto portable;
    portableSig = c->SignHash(digest, *key.PrivateKey, nullptr);
  }
  const TBytes defaultSig = c->SignHash(digest, *key.PrivateKey, nullptr);
  const TBigInteger r = Big("123456789ABCDEF");
  const TBigInteger s = Big("FEDCBA987654321");
  OnEveryKernel([&] {
    for (const TBytes* sig : {static_cast<const TBytes*>(&portableSig), &defaultSig})
      ec_test::ExpectVerifiesOnlyItsDigest(*c, digest, *sig, *key.PublicPoint);
    EXPECT_FALSE(c->VerifySignatureRS(TBytes(32, 0), r, s, c->G));
    EXPECT_FALSE(c->VerifySignatureRS(c->N.Subtract(r).GetBytesPadded(32), r, s, c->G));
  });
}

}  // namespace
}  // namespace orvelle
