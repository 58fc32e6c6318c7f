// Binary-field curves: the point arithmetic of the "sect" rows of the curve
// table in both coordinate systems, the fixed-width arithmetic against the
// reference formulas, ECDH and ECDSA. The key pairs, shared secrets and
// signatures below were made once with OpenSSL as an independent
// implementation.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/ec/ec_binary_curve.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/support/big_integer_test_util.h"
#include "security/crypto/support/ec_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using bigint_test::ExpectScError;
using ec_test::AsBI;
using ec_test::Big;
using ec_test::CurveName;
using ec_test::Hex;
using ec_test::Mul;

TBigInteger Int(int64_t v) {
  return TBigInteger::CreateFromInt64(v);
}

// Every binary row with the degree of its field and the coordinate system
// its coefficient a selects (ACategory: 0, 1, or more for the affine ones).
struct TBinaryRow {
  TScECName name;
  int32_t degree;
  // The value 2 stands for all categories above 1; the test folds them together before comparing.
  int32_t aCategory;
};
// The loops below run over this table, so a row added here is picked up by the group, arithmetic
// and signature tests. The ECDH and signature vectors have tables of their own.
const TBinaryRow kBinaryRows[] = {
    {TScECName::sect163r1, 163, 2}, {TScECName::sect163r2, 163, 1}, {TScECName::sect163k1, 163, 1},
    {TScECName::sect193r1, 193, 2}, {TScECName::sect193r2, 193, 2}, {TScECName::sect233r1, 233, 1},
    {TScECName::sect233k1, 233, 0}, {TScECName::sect239k1, 239, 0}, {TScECName::sect283r1, 283, 1},
    {TScECName::sect283k1, 283, 0}, {TScECName::sect409r1, 409, 1}, {TScECName::sect409k1, 409, 0},
    {TScECName::sect571r1, 571, 1}, {TScECName::sect571k1, 571, 0},
};

// Builds the curve through the ordinary factory and hands it over as its binary-field type. The
// result is null if the name belongs to another kind of curve; apart from the first test, callers
// dereference it unchecked, so they must pass binary names.
std::unique_ptr<TScECCryptographyF2m> BinaryCurve(TScECName name) {
  std::unique_ptr<TScCustomECCryptography> c = CreateECCryptography(name);
  auto* f2m = dynamic_cast<TScECCryptographyF2m*>(c.get());
  if (f2m == nullptr) return nullptr;
  // Ownership moves only after the cast has succeeded. On the null path above, c still owns the
  // object and frees it; without the release here, two smart pointers would delete the same curve.
  c.release();
  return std::unique_ptr<TScECCryptographyF2m>(f2m);
}

// Takes the point by value because NormalizePoint works in place, so the caller's projective point
// stays as it was for later steps. Infinity must not be passed: normalizing it raises
// sePointInfinitive.
TScECPointBI Normalized(const TScECCryptographyBI& c, TScECPointBI p) {
  c.NormalizePoint(p);
  return p;
}

// The generic wNAF ladder and signature check over the big-integer point
// formulas of a binary curve.
constexpr char kReferenceLadderCurve[] = "TReferenceLadderCurve";
using TReferenceLadderCurve = ec_test::TLadderCurve<kReferenceLadderCurve>;

// Runs the body with the portable carry-less product and, where the CPU has
// it, with the instruction; the choice is made when a curve is built, so the
// body builds its own.
void ForEachClmulPath(const std::function<void()>& body) {
  bigint_test::ForEachKernel("pclmulqdq", &bigint::ClmulHardwareAvailable,
                             &bigint::ForcePortableClmul, body);
}

// The point (0, sqrt(b)) of order two: sqrt(b) = b^(2^(m-1)).
TScECPointBI PointOfOrderTwo(const TScECCryptographyF2m& c) {
  // At x = 0 the curve equation y^2 + xy = x^3 + ax^2 + b shrinks to y^2 = b. The modulus has m +
  // 1 bits, so the loop squares m - 1 times: for m = 163 it has 164 bits and i runs from 1 to 162.
  // One more squaring would give b^(2^m), which is b again, so y is the root.
  TBigInteger y = c.B;
  for (int32_t i = 1; i < c.P.BitCount() - 1; ++i) y = y.FieldSquare(c.P);
  return TScECPointBI(TBigInteger(), y, Int(1));
}

TEST(BinaryCurve, EveryRowIsAGroupOfOrderN) {
  for (const auto& row : kBinaryRows) {
    SCOPED_TRACE(CurveName(row.name));
    auto c = BinaryCurve(row.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassName(), std::string("TScECCryptographyF2m"));
    EXPECT_TRUE(c->NamedCurve());
    EXPECT_TRUE(c->IsBinaryField());
    // The reduction polynomial includes the term z^m itself, so it is one bit longer than the
    // degree: 164 bits for degree 163.
    EXPECT_EQ(c->GetBitCount(), row.degree + 1);
    // Bytes needed for one field element, rounded up: degree 163 gives 170 / 8 = 21, degree 571
    // gives 578 / 8 = 72.
    EXPECT_EQ(c->Size(), (row.degree + 7) / 8);
    EXPECT_EQ(c->ACategory() > 1 ? 2 : c->ACategory(), row.aCategory);

    EXPECT_TRUE(c->IsPointOnCurve(c->G));
    // A product that comes out as infinity is reported as an error instead of being returned, so
    // the order of G is checked through the exception.
    ExpectScError([&] { Mul(*c, c->G, c->N); }, TScErrorCode::sePointInfinitive);
    EXPECT_TRUE(Mul(*c, c->G, Int(1))->IsEqual(c->G));

    TScECPointBI sum;
    // Adding a point to itself must switch to doubling, since the addition formula divides by x1 +
    // x2, which is zero here. The result is compared with DoublePoint and with the multiplication
    // by 2.
    c->AddPoints(c->G, c->G, sum);
    TScECPointBI twice;
    c->DoublePoint(c->G, twice);
    // Projective on the Lopez-Dahab curves, affine on the others.
    EXPECT_EQ(twice.Z.BitCount() == 1, row.aCategory > 1);
    // The sum and the double may carry a Z other than 1, so they are normalized before being
    // compared with the multiplication's result.
    const auto twoG = Mul(*c, c->G, Int(2));
    EXPECT_TRUE(twoG->IsEqual(Normalized(*c, sum)));
    EXPECT_TRUE(twoG->IsEqual(Normalized(*c, twice)));
    EXPECT_TRUE(c->IsPointOnCurve(*twoG));

    // P + (-P) with P projective: negation leaves it affine.
    TScECPointBI negTwice = twice;
    c->NegatePoint(negTwice);
    EXPECT_TRUE(negTwice.Z.IsEqual(Int(1)));
    // The negative of (x, y) on a binary curve is (x, x + y), so the affine x must match that of
    // 2G.
    EXPECT_TRUE(negTwice.X.IsEqual(twoG->X));
    TScECPointBI zero;
    // The operands are the same point up to sign but have different Z on the projective curves.
    // The addition has to recognize equal x across the two representations, or it would not arrive
    // at infinity.
    c->AddPoints(twice, negTwice, zero);
    EXPECT_TRUE(zero.IsInfinity());

    TScECPointBI negG = c->G;
    c->NegatePoint(negG);
    // Since N times G is infinity, (N - 1)G must equal -G. This also exercises the largest scalar
    // below the order.
    EXPECT_TRUE(Mul(*c, c->G, c->N.AddInt64(-1))->IsEqual(negG));
    c->AddPoints(c->G, negG, zero);
    EXPECT_TRUE(zero.IsInfinity());
  }
}

// The fixed-width arithmetic, the generic ladder and plain double-and-add over
// the big-integer formulas agree, with the hardware and the portable
// carry-less product.
TEST(BinaryCurve, FastArithmeticMatchesReferenceFormulas) {
  ForEachClmulPath([&] {
    for (const auto& row : kBinaryRows) {
      SCOPED_TRACE(CurveName(row.name));
      auto c = BinaryCurve(row.name);
      // The reference is built inside the body, like the curve under test, so both pick up the
      // carry-less product chosen for this pass.
      TReferenceLadderCurve reference(row.name);
      ec_test::ExpectMultiplesMatchDoubleAndAdd(*c, reference);
      // A scalar above the order.
      EXPECT_TRUE(Mul(*c, c->G, c->N.AddInt64(5))->IsEqual(*Mul(reference, c->G, Int(5))));
      // A random full-size scalar, and one from another point.
      const TBigInteger d = c->GeneratePrivateKey(nullptr);
      // The scalar is fresh on each run, so a failure here may not repeat with the next run.
      // Multiplying q by d again checks a base point other than G.
      const auto q = Mul(*c, c->G, d);
      EXPECT_TRUE(Mul(reference, c->G, d)->IsEqual(*q));
      EXPECT_TRUE(Mul(*c, *q, d)->IsEqual(*Mul(reference, *q, d)));
    }
  });
}

TEST(BinaryCurve, SecretMultiplicationDoublesWhereTheSumMeetsTheTable) {
  // The helper reports whether it could bring about the doubling case on a curve. Counting those
  // results keeps the test from passing when no curve reached the case.
  int covered = 0;
  for (const auto& row : kBinaryRows) {
    SCOPED_TRACE(CurveName(row.name));
    auto c = BinaryCurve(row.name);
    TReferenceLadderCurve reference(row.name);
    covered += ec_test::ExpectSecretMultiplyDoublesInPlace(*c, reference) ? 1 : 0;
  }
  // Not all rows have to reach the case, but at least three must. A change to the multiplication's
  // windows or tables can lower this count without any wrong result.
  EXPECT_GE(covered, 3);
}

// Signatures go through the linear combination u1 G + u2 Q of the
// fixed-width arithmetic; the generic ladder checks them independently.
TEST(BinaryCurve, SignaturesVerifyThroughBothArithmetics) {
  for (const auto& row : kBinaryRows) {
    SCOPED_TRACE(CurveName(row.name));
    auto c = BinaryCurve(row.name);
    TReferenceLadderCurve reference(row.name);
    TScECParameters key;
    c->GenerateKeyPair(key, nullptr);
    EXPECT_TRUE(c->IsPointOnCurve(AsBI(*key.PublicPoint)));
    // The digest is as long as a field element. For degree 163 that is 21 bytes or 168 bits, more
    // than the order has, so ECDSA uses just the leading bits and the truncation is tested too.
    const TBytes digest(static_cast<size_t>(c->Size()), 0xC3);
    // The public point is passed here, while the reference signs with null in its place further
    // down; signatures made either way must verify.
    const TBytes sig = c->SignHash(digest, *key.PrivateKey, key.PublicPoint.get());
    EXPECT_TRUE(c->VerifySignature(digest, sig, *key.PublicPoint));
    EXPECT_TRUE(reference.VerifySignature(digest, sig, *key.PublicPoint));
    // G is a valid point but the wrong key, so the refusal has to come from the signature equation
    // and not from a malformed argument.
    EXPECT_FALSE(c->VerifySignature(digest, sig, c->G));
    TBytes other = digest;
    // The change must be in the first byte, C3 to D3. On the 163-bit curves the lowest bits of the
    // last byte are cut off before signing, so a flip there would leave the signature valid.
    other.front() ^= 0x10;
    EXPECT_FALSE(c->VerifySignature(other, sig, *key.PublicPoint));
    // The opposite direction: the reference signs and the fixed-width arithmetic verifies. An
    // error shared by signing and verifying within one implementation would otherwise go
    // unnoticed.
    const TBytes referenceSig = reference.SignHash(digest, *key.PrivateKey, nullptr);
    EXPECT_TRUE(c->VerifySignature(digest, referenceSig, *key.PublicPoint));
    ec_test::ExpectDiffieHellmanAgrees(*c, key);
  }
}

// One curve object serves several threads at once: operations only read it.
TEST(BinaryCurve, OneCurveObjectServesSeveralThreads) {
  // This row has category 0, so the threads run through the projective arithmetic.
  auto c = BinaryCurve(TScECName::sect283k1);
  ec_test::ExpectOneCurveServesSeveralThreads(*c, 32);
}

// (0, sqrt(b)) is its own negation: doubling it gives infinity in both
// coordinate systems, and every odd multiple is the point itself.
TEST(BinaryCurve, PointWithZeroXHasOrderTwo) {
  // The six names cover each category twice: 0 with sect233k1 and sect571k1, 1 with sect163k1 and
  // sect283r1, and the affine one with sect163r1 and sect193r1.
  for (TScECName name : {TScECName::sect163r1, TScECName::sect163k1, TScECName::sect193r1,
                         TScECName::sect233k1, TScECName::sect283r1, TScECName::sect571k1}) {
    SCOPED_TRACE(CurveName(name));
    auto c = BinaryCurve(name);
    TReferenceLadderCurve reference(name);
    const TScECPointBI t = PointOfOrderTwo(*c);
    ASSERT_TRUE(c->IsPointOnCurve(t));
    TScECPointBI r;
    // The affine doubling slope is x + y/x, which has no value at x = 0, so this point needs its
    // own branch there.
    c->DoublePoint(t, r);
    EXPECT_TRUE(r.IsInfinity());
    c->AddPoints(t, t, r);
    EXPECT_TRUE(r.IsInfinity());
    TScECPointBI neg = t;
    // Negation maps (x, y) to (x, x + y), which changes nothing when x is 0.
    c->NegatePoint(neg);
    EXPECT_TRUE(neg.IsEqual(t));
    // An even multiple is infinity, and both implementations must report that with the same error
    // code.
    ExpectScError([&] { Mul(*c, t, Int(2)); }, TScErrorCode::sePointInfinitive);
    ExpectScError([&] { Mul(reference, t, Int(2)); }, TScErrorCode::sePointInfinitive);
    // For example 1001 = 2 * 500 + 1, so the product is 500 times infinity plus the point itself.
    // Above k = 1, a ladder that doubles its running sum goes through infinity on the way and must
    // be able to continue from it.
    for (int64_t k : {1, 3, 5, 31, 1001}) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(Mul(*c, t, Int(k))->IsEqual(t));
      EXPECT_TRUE(Mul(reference, t, Int(k))->IsEqual(t));
    }
  }
}

TEST(BinaryCurve, RefusesUnusableArguments) {
  // The Lopez-Dahab addition takes an affine second operand only.
  auto b163 = BinaryCurve(TScECName::sect163r2);
  TScECPointBI projective;
  b163->DoublePoint(b163->G, projective);
  // Guards the two checks that follow: with Z equal to 1 the point would be an acceptable operand
  // and no error would be due.
  ASSERT_FALSE(projective.Z.IsEqual(Int(1)));
  TScECPointBI r;
  ExpectScError([&] { b163->AddPoints(b163->G, projective, r); }, TScErrorCode::seInvalidInputArgs);
  // The multiplication has the same precondition for its base point, so a caller holding a doubled
  // or added point must normalize it first.
  ExpectScError([&] { Mul(*b163, projective, Int(3)); }, TScErrorCode::seInvalidInputArgs);
  // Infinity as the second operand is fine whatever its Z.
  b163->AddPoints(projective, TScECPointBI(), r);
  // Adding infinity must hand back the first operand, still projective.
  EXPECT_TRUE(r.IsEqual(projective));

  // On an affine curve no result is ever projective.
  auto r193 = BinaryCurve(TScECName::sect193r1);
  TScECPointBI twice;
  r193->DoublePoint(r193->G, twice);
  TScECPointBI thrice;
  // The doubled point goes straight in as an operand without normalizing, which is sound here
  // because this curve keeps Z at 1.
  r193->AddPoints(twice, r193->G, thrice);
  EXPECT_TRUE(twice.Z.IsEqual(Int(1)));
  EXPECT_TRUE(thrice.Z.IsEqual(Int(1)));
  EXPECT_TRUE(Mul(*r193, r193->G, Int(3))->IsEqual(thrice));

  // The inner assignment resets r to a default point, which is infinity, and passes r itself,
  // since NormalizePoint modifies its argument. Infinity has no affine form, hence the error.
  ExpectScError([&] { b163->NormalizePoint(r = TScECPointBI()); }, TScErrorCode::sePointInfinitive);
  // A zero scalar ends in infinity and gets the same code as a multiple of the order. A negative
  // one, in the next check, has a separate code and is not reduced into range.
  ExpectScError([&] { Mul(*b163, b163->G, TBigInteger()); }, TScErrorCode::sePointInfinitive);
  ExpectScError([&] { Mul(*b163, b163->G, Int(-3)); }, TScErrorCode::seNegativeUnderflow);
  // Coordinates are polynomials: a negative one is refused, not read by its
  // magnitude.
  const TScECPointBI negative(b163->G.X, b163->G.Y.Negate(), Int(1));
  ExpectScError([&] { Mul(*b163, negative, Int(3)); }, TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { Mul(TReferenceLadderCurve(TScECName::sect163r2), negative, Int(3)); },
                TScErrorCode::seInvalidInputArgs);

  TScECCryptographyF2m empty;
  // Nothing has been set yet, so this must fail as an uninitialized curve, with a different code
  // from that for a bad polynomial.
  ExpectScError([&] { empty.PrepareField(); }, TScErrorCode::seECCryptographyNotInitialized);
  // z^163 + z^7 + z^6 + 1: four terms.
  empty.P = Big("0800000000000000000000000000000000000000C1");
  // A is set so that the polynomial is the one thing left to object to. The final byte C1 holds
  // z^7, z^6 and 1; the sect163 curves end in C9, which adds z^3 and makes five terms. A
  // polynomial with an even number of terms is divisible by z + 1 and cannot define a field.
  empty.A = Int(1);
  ExpectScError([&] { empty.PrepareField(); }, TScErrorCode::seInvalidInputArgs);
}

// Coordinates of the field's degree or above name no point.
TEST(BinaryCurve, PointEncoding) {
  auto c = BinaryCurve(TScECName::sect163k1);
  const TBytes g = c->EncodePoint(c->G);
  // One format byte plus two coordinates of 21 bytes each.
  ASSERT_EQ(g.size(), 43u);
  EXPECT_TRUE(c->DecodePoint(g)->IsEqual(c->G));
  // Infinity is encoded as a single zero byte and must survive the round trip.
  EXPECT_EQ(c->EncodePoint(*c->DecodePoint(TBytes{0})), TBytes{0});
  // x + P satisfies the equation after reduction but is not a field element.
  TBytes outside = g;
  // Bytes 1 to 21 hold x, most significant first. Flipping bit 3 of byte 1 adds z^163, and C9 in
  // byte 21 adds z^7 + z^6 + z^3 + 1; together they add the whole modulus, because addition in
  // this field is XOR. The decoder therefore has to check the degree before it reduces.
  outside[1] ^= 0x08;
  outside[21] ^= 0xC9;
  ExpectScError([&] { c->DecodePoint(outside); }, TScErrorCode::seWrongECPointFormat);
  TBytes zeros(43, 0);
  // The prefix 4 marks an uncompressed point, so this encodes (0, 0). It cannot lie on the curve,
  // where x = 0 requires y^2 = b and b is not zero.
  zeros[0] = 4;
  ExpectScError([&] { c->DecodePoint(zeros); }, TScErrorCode::seWrongECPointFormat);
  // (0, sqrt(b)) is on the curve and decodes.
  const TScECPointBI t = PointOfOrderTwo(*c);
  EXPECT_TRUE(c->DecodePoint(c->EncodePoint(t))->IsEqual(t));
}

TEST(BinaryCurve, AssignCloneAndExplicitParameters) {
  auto c = BinaryCurve(TScECName::sect233k1);
  auto copy = c->Clone();
  EXPECT_TRUE(copy->IsEqual(*c));
  // The class object creates a curve that has no name yet, which shows that Assign brings over the
  // parameters and not merely a comparison flag.
  auto blank = ECCryptographyF2mClass()->Create();
  EXPECT_FALSE(blank->NamedCurve());
  blank->Assign(c.get());
  EXPECT_TRUE(blank->IsEqual(*c));
  const TScECPrivateKeyBI d(Int(0x1234567));
  // Equality alone would not prove the copy usable. Multiplying without calling PrepareField on it
  // shows that Assign leaves the curve ready for arithmetic.
  EXPECT_TRUE(blank->MultiplyPoint(c->G, d)->IsEqual(*c->MultiplyPoint(c->G, d)));
  EXPECT_FALSE(c->IsEqual(*BinaryCurve(TScECName::sect233r1)));
  auto fp = CreateECCryptography(TScECName::secp256r1);
  try {
    blank->Assign(fp.get());
    // Without this line the test would pass if Assign accepted a prime-field curve. The message
    // check then ties the text to both class names, so renaming either class changes the expected
    // string.
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TScECCryptographyFp to a TScECCryptographyF2m");
  }

  // A key with explicit domain parameters builds its curve field by field.
  const TScECCurveInfo& row = ECCurveInfo(TScECName::sect283k1);
  // The order of the steps matters: the polynomial and coefficients come first, then PrepareField,
  // and G last, because the curve decodes G with its own arithmetic.
  TScECCryptographyF2m explicitCurve;
  explicitCurve.P = Big(row.P);
  explicitCurve.SetSize(row.Size);
  explicitCurve.A = Big(row.A);
  explicitCurve.B = Big(row.B);
  explicitCurve.N = Big(row.N);
  explicitCurve.Cofactor = 4;
  explicitCurve.PrepareField();
  auto named = BinaryCurve(TScECName::sect283k1);
  auto g = explicitCurve.DecodePoint(named->EncodePoint(named->G));
  explicitCurve.G = AsBI(*g);
  // No step here sets the category directly, so it must follow from the coefficient a, which is 0
  // on this curve.
  EXPECT_EQ(explicitCurve.ACategory(), 0);
  EXPECT_TRUE(
      explicitCurve.MultiplyPoint(explicitCurve.G, d)->IsEqual(*named->MultiplyPoint(named->G, d)));
}

// One key pair per curve: our private scalar d, our public point d G, the
// peer's public point and the shared secret (x of d times the peer's point).
struct TBinaryCdhCase {
  TScECName curve;
  // Read as an integer, so its width is free: the sect233k1 key has 29 bytes although a field
  // element there takes 30.
  const char* privateKey;
  // Both points are uncompressed: 04, then x and y padded to the field size, which makes 43 bytes
  // for degree 163.
  const char* publicKey;
  const char* peerPublicKey;
  // Kept at full field width. The sect283r1 secret starts with a zero byte and still has 36 bytes,
  // so a result stripped of leading zeros would not match.
  const char* shared;
};
// Has one entry for each curve in kBinaryRows. A curve added there needs an entry here as well to
// be checked against outside values.
const TBinaryCdhCase kBinaryCdhCases[] = {
    {TScECName::sect163r1, "03ecc62d3d42998eee5097d6a2a95afbb0c36cd06d",
     "04061c6a99ace7ea35934701384096257a83b69c452107060f7348b53b52d2039f8cc0cd7663b4595e9c0f",
     "04038b7b67b70d765d7237c9d60601ec800ed3533f69056bf744006bfc0db13067535f74e5e19cbb935dde",
     "01ee8a0af43392128a62e1b099d6497ff8d5bada8c"},
    {TScECName::sect163r2, "00d7a1f195b0f8dfeca66456967037697dd92b68c7",
     "0406f47a517ebb9f227e012a19525cda93e69e339a5e0167c0000f318d931ecbb5c382f968e8ee6cbbde72",
     "040316309da23987ca6073ea78824951dd40ed67507f04f54e538284cb28a6bfb57e2dac31c65ac3cab1eb",
     "06a5f2e2e2291248fb6eb1fa7d6bd53f266fdd60e4"},
    {TScECName::sect163k1, "03cd308d35a2168d5e312caacde6f01d2cbb482dfe",
     "0406d339adaa1ed5464e88d4e974209c44d3c92d86bd0433106aff12d4b5fea14d87b9ce44cba568122c06",
     "0405ee55153425c78d3fc7abc62a05d4f70da96b169204609657087d6b1d6099e3b4bc0ffc719505de439f",
     "0275cd8266b23fc8d33e33e2e3267eb9ff5602d5dc"},
    {TScECName::sect193r1, "00787c492636cd1893fce6712bb178adc14942f1204299cee4",
     "0401902dbbd19ee0e70465d87f7e28894f7eb20205155d23b2cb007d1e3f1987ecf4fcbd9a055a44e71857d762"
     "1c67e8493040",
     "0400f8190544eef9c653ee344f58253ef7fb84b1c3cf63bdb05d01291df286ad173ace9298b1127748f37f2fab"
     "deaabf94ae9a",
     "0071ee6c0c694e3e6d061b570beab0237b12e9762947045627"},
    {TScECName::sect193r2, "009d5e56f66b8b6a30b6590865623a4f53c3fca62dac741d9b",
     "040112d382d115ff10c1a3715022a34f07e8c25af4a3fc080c350028bb97e25efbcb6137be38b55ec12d7b9249"
     "32a709beeecd",
     "0401d5336e3723ec63f5296c6554072209eb3023db611aea100b007c803d520ee88d9fbad9d0a708554b744c55"
     "2bfc140b923e",
     "0094766d6ed77cf9d867303964bbc84bf4c203e3f632c1bd35"},
    {TScECName::sect233r1, "00073e18dae08c488569b3794b14a794eccb42ffabd20da4efbd4efb32ce",
     "04000804a9a54e24a70092f1cd352ee8c597dcc8b8d8ba717b80f89281097e000fe5a9a2537d318089473aaf88"
     "7f3a0bbc105a73feaaa84509f74dfc0e",
     "04006e5cb4cc26053e495c4f5fe9626dbac2f37884de91301acde2a6626a85018e6316c90c03bf570db658f72e"
     "d4ca9d36066c493c5f3d4c5cc4ceb7d3",
     "00eb1006248cb6ce68013d4587203a21b99a62969baf39c15f0886b140d5"},
    {TScECName::sect233k1, "65eeeb9e3f59ae726b6111abe16333859535aeb0ff5c3efe6cf0eca9b7",
     "0400e978b31abd011a658423c1f58d2487fc11f89b7f60bafe517667cc76c80053fa9521d8d4224e10409d260b"
     "f8d6cc4054e2f267ade8cb214561016a",
     "0400eeb52c5469747d7dd9ca50ce065706fb2aacf2eccc46b96569b0c5f125016081f4ec242a6e93d079324ca4"
     "dedfdb22d8c0d35610111111df691c18",
     "012088030d2de5fa4bc138ef48851102ee45b11a2f6c9e5884db57b62c56"},
    {TScECName::sect239k1, "19d9937e35085c0f3746e2affb700aab5d2102132506ce24364fba094bef",
     "041de0062e689e30bc89ec4cace2236e9d02d2bda4167cd36721d0b277477b1748f66163b9b6272082298197b9"
     "cbb7b8e59c5b61dc9733b8e59eb00fa1",
     "042ff018d51d886153ee84d47b9e8f00bc8e4982352c6773b0d36963bf86391cf7b882f90333ff46324dc48cf2"
     "a77e172fd63dea423ab13ffbf05308a8",
     "45b003a0e0c282cec28cf6e71eca71005f59b2bd274d98b7272725c9e79b"},
    {TScECName::sect283r1,
     "0095923aa1c95f32e02327bf4dece1a06fa156d0e4fb4355d4c22652c4494be60484c068",
     "0403f6273c51edc1fd9d9a06bc4ea34e91b797abc33e8a3cf3b7285c224c5a51e621289a71048d270fa9e4f162"
     "e5353e9abab36c4eef5600a4d914b363a5dd6d7a60c6e77b28ef5b31",
     "04054ab6bd86907a2f5a5fd9a1bfafda28775807f8c643aa64da823f29b80289bee0edd88e0391762a2841c03c"
     "e4c6605920a96b61a717b0a7b597726ad96a6e386fc7dab3fe75c437",
     "00f28957689614678f0a19702e54dfef005c4bbd1c41695dad2b7482d3f45578c5620818"},
    {TScECName::sect283k1,
     "017e4be196b3bbbe31577367c9565456b62d434a6f87143ca446f1bb5ec6451d35428f2d",
     "04051cbb55a38fb0f4a2ebe6469917830352cf05887b0040904efe4d50a4c84a437f317e2d054b7da862b49d7f"
     "ecdab6b46995d469aca761cdb96fe99242ba9fb42be24942e7a448ee",
     "0407ff372a675544ea5ceeae28b1872446cb123ccd82ea5581a0c8f114a963cafc46bef9cc05490f64ff8b9676"
     "ac23d48154be7e9de5caadc2ed09feacb417ec3aad3cccf59fb05706",
     "0758085613fe7880443c013e7bb5f9f05604b2cea575d46a2d5d28493714d18d73859488"},
    {TScECName::sect409r1,
     "00b6b76dfb01f39ddc776edb29417a4e1a39ac0d7697ec87e256c3a0a5dbe16ad9af91ac33fa096f286d407b94"
     "1289661dc3d759",
     "0401fed98aeca6523aa56a1d02a5aa21edaade47434b437bba4df411430c76858fa7387adb4fb2d8357912b548"
     "0c5f53f07ddfd34500660048f39d1abab7170365914abeb2792d3e8e3987ae8df359609f7f0939813e3cf4f652"
     "74c026d60d8287ff1967e5d28bcb40",
     "04008b41c2293e034de6bb4c6223ecfdc328d4eb05c6543e27997066d8a014fcd5605f4466146b68fbfb40519e"
     "e047aec89f8ee93b00b27af1eea916f8f05233099188324877408d21191009dc976cc432906f95dedd2352209d"
     "5291383543e95504e052f6400b4574",
     "01d8dbf4727f3a3ff8675ac5911319447d82404d9a9ada862163b3b02b409b5c2f046e197b9d94a5eb89a33225"
     "7c2d693f37c9ed"},
    {TScECName::sect409k1,
     "0b6fd8ac47b6b895089da9f16cf81a00725ab0d1f8d22f778d1f913c33c75819957908aaf4402dcad4f0014db8"
     "9293a66d9c19",
     "0400a351f78df9d45bf47629ea4f305268c4f4a26cb56d35b2b5ca6f331e9bc559d04b28fec8a91d57975bbaaf"
     "76407d0fd0739f0200d26f6c522b29c50ca9fd4ab99a1f9701500dc82b13934007891487ed364f76595ba052b3"
     "57fa9bfd09f1f0d069d91bddea6c6e",
     "0400415f4fd46aa1616afc1cef420e2dec8a17b8ab389cfe31c928676245042af924cf094d59a6730c85801682"
     "18aeed307e84df68005e1c45d6288356e3708ef9c824ab941d44522aa45dd3419576b7486984c48f0152943a56"
     "0bbd705750bee8485c477ddf4ef955",
     "00c8109630bf163446d49a64f31aaad19b623b2654fbac2d97f9d9d6dbcb12e694286efa35cfde7a280b9a2672"
     "d1b2502b43d800"},
    {TScECName::sect571r1,
     "03967091da0a87c0854a2b0a28531185122698083c7597a60f60e030ff1a7b45516d351d704d633eb250c085d1"
     "858681d110d5dabadadbfe056099bb3d3b3da037efb8f297954a09",
     "04028f2adea0b9f8011a00f2f3de54184bf29af17ec17cca928999350ee14cc37d25ab99892d6456fbcce94170"
     "f8fcbbb1cf88e62bb2c642f7f3a8d89b99b1cf48d239e5e055aa68e506d3019b8151d8598e06e66460213b7dc7"
     "0593c0207b9aeaab804eef97ef10a760202742d0b7255f4876f81ab6d0d9928cd435a733a7ed78d7dc41483ada"
     "263ba357064d588b237c",
     "0407ce29edec3d299ae90a84b5f7534bfd971b979c8860cd1dfe1bb04a08a7fbd5f50329b5217a7c7e187c8fef"
     "b522d5c1ba6ec03e829321851398f85dcb1d21c6ecd8e98c5426a85903b152332466402b1d8e840507b4953e2c"
     "e58e2ca533871d792b71604623f40ea1cc5e6e8df4e82a741328dc3e8b4e2c280299f27fe19341572719247783"
     "4474f930ee1382e36170",
     "032518e6b33110ecca1615b7914e110acf0d709fb4a77c83d87a72c4369c4d7410803262266fbe14197d924b29"
     "3ff330e8439dbbf069838758da51e537553677f83fdd83d21fd1b6"},
    {TScECName::sect571k1,
     "013dd8494fee93688650197230681b840ebc96224800e99b48b30322398bb574f2742028e3e06ffed22b473e4a"
     "827028a52eedd3c11c87ebf93211aa885b9275566ae646279cc903",
     "04071a974aae468e4905126c2284abeed318db0d40ab652cc9bb86361c5f045f5deed68945262052eef203faf1"
     "aa4af4ecba8b60ad98e95122f66fde1b5b893672de7ce67a463ef49e008a524006ccd190dac600995827486664"
     "07bfdb363cd4247a279de058a31fdc71e2c5aff2e9638cec7dcf70b97dc7cfc9336ee22ba29a8239c96f1ac636"
     "279c24346de41b31cd57",
     "0403d8c99133363fdcb2e887ff08b76e91ce545b6644c429c87a7878b2949e318684d8ac945b812f7141ae67d0"
     "007ab8e3b6a9e8df92df4036d562cea4eafb9ccb5ce32409f8ece30906420d06c669b31ba62169f5f311c33f2c"
     "7340773e64679c8426bc5c5cbe963686dcb7677f656233c4c37533149651504aaf050ff1e35f0f73bb31147015"
     "9bac035e1b6012c29b80",
     "03b752935906f1b63140c7ac04f12c832604abe1527f85dcb5544de107e42ea1b9fc85d33cf27b34c643f341de"
     "b864a5b406e5fccc13d448886e1858845ce2cd1e485ee2b85cc9a6"},
};

TEST(BinaryCurve, ECDHAndPublicKeysMatchOpenSSL) {
  ForEachClmulPath([&] {
    for (const auto& v : kBinaryCdhCases) {
      SCOPED_TRACE(CurveName(v.curve));
      auto c = BinaryCurve(v.curve);
      TReferenceLadderCurve reference(v.curve);
      const TScECPrivateKeyBI d(Big(v.privateKey));
      // The helper checks the public key and the shared secret and returns the decoded peer point,
      // which the reference ladder then multiplies by the same scalar.
      const auto peer = ec_test::ExpectECDHVector(*c, d, v.publicKey, v.peerPublicKey, v.shared);
      EXPECT_EQ(AsBI(*reference.MultiplyPoint(*peer, d)).X.GetBytesPadded(c->Size()),
                Hex(v.shared));
    }
  });
}

// SHA-256 of "binary field curves".
constexpr const char* kSignedDigest =
    "b2359c59cf5a33ea682e566a6bb79a313064ad9294a93b2024394d357ecd93b1";

// A public point and its DER signature of kSignedDigest.
struct TSignatureCase {
  TScECName curve;
  const char* publicKey;
  // A DER sequence of the integers r and s. The sect163r2 value starts 30 2e, and 46 is twice 2 +
  // 21 bytes; sect571r1 needs the long length form 81 94, for 148 = 2 * (2 + 72).
  const char* signature;
};
// The selection covers the affine and both projective categories. The 256-bit digest is longer
// than the orders of the first two curves, where it is truncated, and shorter than those of the
// last two.
const TSignatureCase kSignatureCases[] = {
    {TScECName::sect163r2,
     "0401be5aa4f5332ee2d65268f66a9f28e3e4bc31b208052e39215bd8a3f755f9d45eb418de315a6401e0ee",
     "302e021503006a662a9bf5345d28b8cbc1afd9fd593899f498021503cefedfd9dcba4b106ceed49267384cc0dc"
     "32afdd"},
    {TScECName::sect193r1,
     "04018db97dd103e57fbc54f5c923963d9b6cd1b7c2862ec7d63b01b07e6ad2e1595d043eb46c4fad9b3366968d"
     "dfc37c004c10",
     "3034021819c04296a2c9d7ec3f3a105e3df0da464f01d539ef84018e02181b51e5f5de43263f95c75a910da142"
     "cbcc19e74e5d3beb91"},
    {TScECName::sect283k1,
     "04057b094773b3c5728a3ee514e2fe32c6a2c1564283d63adae15b488e2110da7bb5affd7c05c39d71f56b1aa8"
     "a3d837b2d64c3d7d2971b3f9f8f57bf92d8851a77d7f906d99951114",
     "304c022401caa4428880f4c4041b42b83814f16cfe64bf3f6e16b1ca031c9bee769420785c216528022401aa89"
     "2942ec80672880bf4ea5b88540952fdc03ebf7f776fdc0eb8f130f20e9233bf7d7"},
    {TScECName::sect571r1,
     "0406a9a37c99117a8695f5ceda15b97f2760afeaf5646854a8a827e3ee9a6dcb9f47e36d8e2ac029c74a70705f"
     "b02c2cd9a3711822b0c42c960ff904c72a3c09c8e9af5ef81e910114061dfe5e2e284108d0ee340e6e884f56a9"
     "0d8eacf2e5801859c7e74b6db91fb9f8dd9cceb2437fb08bd1fb6b5758b2f36c36862c3c2fe6d68a4eaf5d37f8"
     "fa3739777b08af6b8326",
     "308194024803af1409d9acf51304a6a8638dd52aa61eaa23a9fb7ade6bb43a3a26ef6be38f75a1aa355f9585b4"
     "dc3c10cbf7cd810ea135683fdd356f2dbff8ac82f81d7293e0ecc9b80ad001e10248014b7ad088e27da72cdb28"
     "5455c04996740da59b483a999c0bb19c99733b36f4d3b5490c019910ad1db9b2f27446838b9d288a67ac8e729a"
     "4af7ef6d1211d2bdbbf1b31a88df2cd1"},
};

TEST(BinaryCurve, ECDSAVerifiesOpenSSLSignatures) {
  for (const auto& v : kSignatureCases) {
    SCOPED_TRACE(CurveName(v.curve));
    auto c = BinaryCurve(v.curve);
    const auto q = c->DecodePoint(Hex(v.publicKey));
    const TBytes digest = Hex(kSignedDigest);
    const TBytes sig = Hex(v.signature);
    // Checks the genuine pair and that the signature does not verify for another digest.
    ec_test::ExpectVerifiesOnlyItsDigest(*c, digest, sig, *q);
    TBytes otherSig = sig;
    // The last byte belongs to the value of s, not to a tag or length. The encoding therefore
    // stays well formed, and the refusal must come from the signature equation.
    otherSig.back() ^= 1;
    EXPECT_FALSE(c->VerifySignature(digest, otherSig, *q));
  }
}

}  // namespace
}  // namespace orvelle
