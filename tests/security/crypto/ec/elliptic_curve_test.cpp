// Prime-field curves: the curve table, point arithmetic, encoding, ECDH and
// ECDSA. Expected values come from published data (RFC 6979) and from
// OpenSSL run once as an independent implementation (keys, shared secrets and
// signatures below).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/ec/ec_field_engine.h"
#include "security/crypto/ec/ec_prime_curve.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/random/random.h"
#include "security/crypto/support/big_integer_test_util.h"
#include "security/crypto/support/ec_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using bigint_test::ExpectScError;
using ec_test::AsBI;
using ec_test::Big;
using ec_test::Curve;
using ec_test::CurveName;
using ec_test::Hex;
using ec_test::Mul;

// Tests that loop over this list build a new curve object per name and put the name into the
// trace, so a failure says which curve broke. Orders can be wider than the field: secp160r1 has
// 20-byte coordinates but a 161-bit N, so scalars and hashes must be sized from N, not from the
// coordinate size.
const TScECName kPrimeCurves[] = {
    TScECName::secp160r1, TScECName::secp160r2, TScECName::secp160k1, TScECName::secp192r1,
    TScECName::secp192k1, TScECName::secp224r1, TScECName::secp224k1, TScECName::secp256r1,
    TScECName::secp256k1, TScECName::secp384r1, TScECName::secp521r1,
};

// The generic wNAF ladder over the reference point formulas of an Fp curve.
constexpr char kGenericLadderCurve[] = "TGenericLadderCurve";
using TGenericLadderCurve = ec_test::TLadderCurve<kGenericLadderCurve>;

TEST(CurveTable, RowsInOrder) {
  const auto& rows = ECCurveInfos();
  // A row's position must equal the numeric value of its enumerator. Inserting a curve in only one
  // of the two places shifts every later row and fails here with the index in the trace.
  for (int i = 0; i < kECNameCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<int>(rows[static_cast<size_t>(i)].Name), i);
  }
  struct RowCase {
    TScECName name;
    int size;
    const char* oid;
    const char* ssh;
    TScECCryptographyClass cls;
  };
  // Sample rows from each of the three arithmetic classes. Size is the field width rounded up to
  // whole bytes, so 521 bits give 66 and 571 bits give 72. Some rows have no separate SSH name and
  // repeat the OID there.
  const RowCase cases[] = {
      {TScECName::x25519, 32, "1.3.101.110", "ssh-ed25519", ECCryptographyX25519Class()},
      {TScECName::secp160r1, 20, "1.3.132.0.8", "1.3.132.0.8", ECCryptographyFpClass()},
      {TScECName::secp256r1, 32, "1.2.840.10045.3.1.7", "nistp256", ECCryptographyFpClass()},
      {TScECName::secp521r1, 66, "1.3.132.0.35", "nistp521", ECCryptographyFpClass()},
      {TScECName::sect163r1, 21, "1.3.132.0.2", "1.3.132.0.2", ECCryptographyF2mClass()},
      {TScECName::sect571k1, 72, "1.3.132.0.38", "nistt571", ECCryptographyF2mClass()},
  };
  for (const auto& c : cases) {
    const TScECCurveInfo& row = ECCurveInfo(c.name);
    SCOPED_TRACE(c.oid);
    EXPECT_EQ(row.Size, c.size);
    EXPECT_EQ(row.OId, c.oid);
    EXPECT_EQ(row.SSHName, c.ssh);
    EXPECT_EQ(row.CryptoClass, c.cls);
  }
  // The order takes 21 bytes although the row's Size is 20. The text has to keep that leading 01
  // byte, or the order would lose its 161st bit.
  EXPECT_EQ(ECCurveInfo(TScECName::secp160r1).N, "0100000000000000000001F4C8F927AED3CA752257");
}

// Every prime row: G is on the curve, N G is infinity, (N - 1) G = -G, and
// the coordinate size matches the prime.
TEST(PrimeCurve, EveryRowIsAGroupOfOrderN) {
  for (TScECName name : kPrimeCurves) {
    SCOPED_TRACE(CurveName(name));
    auto c = Curve(name);
    EXPECT_TRUE(c->NamedCurve());
    EXPECT_EQ(c->ClassName(), std::string("TScECCryptographyFp"));
    // Rounds the bit length up to bytes: for P-521, (521 + 7) / 8 = 66.
    EXPECT_EQ((c->GetBitCount() + 7) / 8, c->Size());
    EXPECT_TRUE(c->IsPointOnCurve(c->G));
    // A multiplication that ends at infinity is reported as an error, not returned as a point, so
    // N G is checked through the exception.
    ExpectScError([&] { Mul(*c, c->G, c->N); }, TScErrorCode::sePointInfinitive);
    // N - 1 is the largest scalar below the order, and its product has the x of G with the
    // opposite y. NegatePoint changes its argument in place, which is why G is copied first and
    // the curve's own G stays untouched.
    auto minusG = Mul(*c, c->G, c->N.AddInt64(-1));
    TScECPointBI negG = c->G;
    c->NegatePoint(negG);
    EXPECT_TRUE(minusG->IsEqual(negG));
    EXPECT_TRUE(Mul(*c, c->G, TBigInteger::CreateFromInt64(1))->IsEqual(c->G));
  }
  EXPECT_EQ(Curve(TScECName::secp256r1)->GetBitCount(), 256);
}

// The fixed-width arithmetic, the generic ladder and plain double-and-add over
// the reference formulas agree.
TEST(PrimeCurve, FastArithmeticMatchesReferenceFormulas) {
  for (TScECName name : kPrimeCurves) {
    SCOPED_TRACE(CurveName(name));
    auto c = Curve(name);
    TGenericLadderCurve generic(name);
    // Compares multiples computed by the curve's own arithmetic with the ladder object, which is
    // built for the same curve name and so shares its parameters.
    ec_test::ExpectMultiplesMatchDoubleAndAdd(*c, generic);
    // Adding a point to its negation, and the double of a projective point.
    TScECPointBI twoG;
    c->DoublePoint(c->G, twoG);
    TScECPointBI neg = twoG;
    c->NegatePoint(neg);
    TScECPointBI sum;
    // Both inputs are projective here, and they have equal x and opposite y. The addition has to
    // recognise this case and give infinity; there is no ordinary sum to compute.
    c->AddPoints(twoG, neg, sum);
    EXPECT_TRUE(sum.IsInfinity());
    TScECPointBI fourG;
    c->DoublePoint(twoG, fourG);
    // DoublePoint leaves its result projective, while Mul returns a normalized point. IsEqual
    // compares stored coordinates, so without this step 4G would differ from itself.
    c->NormalizePoint(fourG);
    EXPECT_TRUE(Mul(*c, c->G, TBigInteger::CreateFromInt64(4))->IsEqual(fourG));
  }
}

// Checks the digit form and the value together: each digit is zero or odd with a magnitude below
// 16, and the digits weighted by powers of two must give back the scalar.
TEST(PrimeCurve, WNAFDigitsRebuildTheScalar) {
  const char* scalars[] = {"0",
                           "1",
                           "F",
                           "10",
                           "1F",
                           "FFFFFFFF",
                           "8000000000000001",
                           "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632550",
                           "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA5555555555555555555555555"};
  for (const char* hex : scalars) {
    SCOPED_TRACE(hex);
    const TBigInteger k = Big(hex);
    const std::vector<int8_t> digits = TScECCryptographyBI::ComputeWNAF(k);
    TBigInteger sum;
    // Horner's rule from the top digit down. For 1F the digits, lowest first, can be -1, 0, 0, 0,
    // 0, 1: the sum runs 1, 2, 4, 8, 16, then 32 - 1 = 31. Testing i before decrementing it lets
    // the unsigned index stop after digit 0, and an empty vector leaves the sum at zero.
    for (size_t i = digits.size(); i-- > 0;) {
      sum = sum.ShiftLeft(1).AddInt64(digits[i]);
      EXPECT_TRUE(digits[i] == 0 || (digits[i] % 2 != 0 && digits[i] > -16 && digits[i] < 16));
    }
    EXPECT_TRUE(sum.IsEqual(k));
  }
  // Negative scalars are refused outright, although the digits themselves are signed.
  ExpectScError([] { TScECCryptographyBI::ComputeWNAF(TBigInteger::CreateFromInt64(-5)); },
                TScErrorCode::seNegativeUnderflow);
}

// Unlike the non-adjacent form above, these digits may be even and may reach 16 in magnitude, and
// each one stands for a whole window of bits, not a single bit.
TEST(PrimeCurve, FixedWindowDigitsRebuildTheScalar) {
  const char* scalars[] = {"0",
                           "1",
                           "F",
                           "10",
                           "11",
                           "1F",
                           "20",
                           "FFFFFFFFFFFFFFFF",
                           "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632550",
                           "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"};
  for (const char* hex : scalars) {
    SCOPED_TRACE(hex);
    const TBigInteger k = Big(hex);
    // At least the words of a P-256 scalar, as the curves pad them.
    const size_t words = std::max<size_t>(k.Words().size(), 4);
    // The recoding works on a fixed number of words, so the scalar is extended with zero high
    // words. The scalar 1 becomes the words 1, 0, 0, 0; std::copy fills only the low ones.
    std::vector<uint64_t> padded(words, 0);
    std::copy(k.Words().begin(), k.Words().end(), padded.begin());
    // The buffer length follows from the word count alone, not from the scalar's value.
    // RecodeFixedWindow gets no length for this buffer, so it must be sized by
    // FixedWindowDigitCount for the same word count.
    std::vector<int8_t> digits(FixedWindowDigitCount(words));
    RecodeFixedWindow(padded.data(), words, digits.data());
    TBigInteger sum;
    for (size_t i = digits.size(); i-- > 0;) {
      EXPECT_GE(digits[i], -16);
      EXPECT_LE(digits[i], 16);
      // One step moves the sum up by a full window before adding the next signed digit. Scalars of
      // all ones push carries upward, and a carry dropped at the top would leave the sum too
      // small.
      sum = sum.ShiftLeft(kSecretWindowBits).AddInt64(digits[i]);
    }
    EXPECT_TRUE(sum.IsEqual(k)) << sum.ToStringRadix(16);
  }
}

TEST(PrimeCurve, SecretMultiplicationDoublesWhereTheSumMeetsTheTable) {
  // The helper returns true for a curve on which it could exercise the doubling case, and false
  // otherwise; the loop counts the true answers.
  int covered = 0;
  for (TScECName name : kPrimeCurves) {
    SCOPED_TRACE(CurveName(name));
    auto c = Curve(name);
    TGenericLadderCurve generic(name);
    covered += ec_test::ExpectSecretMultiplyDoublesInPlace(*c, generic) ? 1 : 0;
  }
  // Without this lower bound the test could pass although the special case was exercised on no
  // curve.
  EXPECT_GE(covered, 3);
}

// Pins down which error belongs to which bad argument: a zero scalar is reported as an infinite
// result, a negative scalar as an underflow, and a point that is projective or infinite as an
// invalid input.
TEST(PrimeCurve, MultiplyPointRefusesUnusableArguments) {
  auto c = Curve(TScECName::secp256r1);
  ExpectScError([&] { Mul(*c, c->G, TBigInteger()); }, TScErrorCode::sePointInfinitive);
  ExpectScError([&] { Mul(*c, c->G, TBigInteger::CreateFromInt64(-3)); },
                TScErrorCode::seNegativeUnderflow);
  // Doubling gives a valid point of the curve, but not in normalized form. Callers have to run
  // NormalizePoint before they multiply such a point.
  TScECPointBI projective;
  c->DoublePoint(c->G, projective);
  ExpectScError([&] { Mul(*c, projective, TBigInteger::CreateFromInt64(2)); },
                TScErrorCode::seInvalidInputArgs);
  ExpectScError([&] { Mul(*c, TScECPointBI(), TBigInteger::CreateFromInt64(2)); },
                TScErrorCode::seInvalidInputArgs);
}

TEST(PrimeCurve, PointEncoding) {
  auto c = Curve(TScECName::secp256r1);
  const TBytes g = c->EncodePoint(c->G);
  // One tag byte 04 followed by two 32-byte coordinates: 1 + 32 + 32 = 65.
  ASSERT_EQ(g.size(), 65u);
  EXPECT_EQ(g[0], 4);
  EXPECT_EQ(c->EncodePoint(*c->DecodePoint(g)), g);
  // Infinity has its own encoding, a single zero byte, and it must survive in both directions.
  EXPECT_TRUE(AsBI(*c->DecodePoint(TBytes{0})).IsInfinity());
  EXPECT_EQ(c->EncodePoint(TScECPointBI()), TBytes{0});
  // Decoding from inside a larger buffer.
  TBytes framed(2 + g.size() + 1, 9);
  // The point sits at offset 2 between filler bytes of value 9. A decoder that ignored the offset
  // would read 9 as the tag, and one that ignored the count would see a byte too many.
  std::copy(g.begin(), g.end(), framed.begin() + 2);
  EXPECT_TRUE(c->DecodePoint(framed, 2, 65)->IsEqual(c->G));

  struct BadCase {
    const char* name;
    TBytes data;
  };
  // The tag and length are right, but x = y = 0 does not satisfy the curve equation because B is
  // not zero. Only the on-curve check can refuse it.
  TBytes zeros(65, 0);
  zeros[0] = 4;
  TBytes compressed(g.begin(), g.begin() + 33);
  // A well-formed compressed point: the tag is 2 for an even y and 3 for an odd one, taken from
  // the last byte of y. It is still refused, since the decoder takes only the uncompressed form.
  compressed[0] = static_cast<uint8_t>(2 + (g[64] & 1));
  TBytes offCurve = g;
  // Changing the lowest bit of y keeps the encoding well formed but moves the point off the curve.
  offCurve[64] ^= 1;
  TBytes hybrid = g;
  hybrid[0] = 6;
  const BadCase bad[] = {
      {"all-zero point", zeros},
      {"compressed", compressed},
      {"not on the curve", offCurve},
      {"hybrid form", hybrid},
      {"empty", TBytes{}},
      {"one byte 04", TBytes{4}},
      {"too long",
       [&] {
         TBytes t = g;
         t.push_back(0);
         return t;
       }()},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    ExpectScError([&] { c->DecodePoint(b.data); }, TScErrorCode::seWrongECPointFormat);
  }
  // Offset 1 plus 65 bytes reaches one past the end of the 65-byte buffer. That is a wrong
  // argument, not a badly encoded point, hence the different error code.
  ExpectScError([&] { c->DecodePoint(g, 1, 65); }, TScErrorCode::seInvalidInputArgs);

  // P-521 coordinates have room above p: x + p and y + p have the residues of
  // a point on the curve but are no field elements.
  auto big = Curve(TScECName::secp521r1);
  const TBytes x = big->G.X.GetBytesPadded(66);
  const TBytes y = big->G.Y.GetBytesPadded(66);
  // p has 521 bits and the field 66 bytes, or 528 bits, so the sum of a coordinate and p still
  // fits the padded width. The on-curve equation modulo p cannot tell x + p from x, so the decoder
  // needs a range check.
  const TBytes xp = big->G.X.Add(big->P).GetBytesPadded(66);
  const TBytes yp = big->G.Y.Add(big->P).GetBytesPadded(66);
  // Only one coordinate is out of range in each pair, so the checks on x and y are tested
  // separately.
  for (const auto& [px, py] : {std::pair{xp, y}, std::pair{x, yp}}) {
    // Filling with 4 sets the tag byte; both copies then overwrite all the rest.
    TBytes encoded(1 + px.size() + py.size(), 4);
    const auto yAt = std::copy(px.begin(), px.end(), encoded.begin() + 1);
    std::copy(py.begin(), py.end(), yAt);
    ExpectScError([&] { big->DecodePoint(encoded); }, TScErrorCode::seWrongECPointFormat);
  }
}

// One row of expected values, all as hex text. Public keys are uncompressed points with the
// leading 04.
struct OpenSSLVector {
  TScECName curve;
  // Only a label for the failure trace; no hash is computed from it.
  const char* hash;
  const char* privateKey;
  const char* publicKey;
  const char* peerPublicKey;
  const char* shared;
  // The finished hash, passed on at full length. It may be longer than N, and the curve then cuts
  // it.
  const char* digest;
  // A DER sequence of the integers r and s. The P-521 row needs the long length form 81 87: 0x87 =
  // 135 = 2 + 66 + 2 + 65, which no longer fits the short form's limit of 127.
  const char* signature;
};

// The rows cover each relation between hash and order. P-256 with SHA-512 and secp160r1 with
// SHA-256 have hashes longer than N, P-384 with SHA-384 has an equal length, and P-521 with
// SHA-512 has a hash shorter than N.
const OpenSSLVector kOpenSSLVectors[] = {
    {TScECName::secp160r1, "sha256", "00061363e5b723c276d4d94f4f1f38677f45cbca2e",
     "04a9cf51bbb2bfd77190c80befd32c968d2693465538a5f5e51e839fac0b84e7d44b3a270d0d3dc02e",
     "0429b585d664c27186f153b3ebb6869c2ec6dadab531c4e6e48daac143962e9aa7ec9e2c8fb1dca423",
     "4dd0dc04a326332022ca78e7d1dbe3d18cbcf878",
     "0daf2ba644c6685d1ec46422bb21923e62c6dec93d4c86ec530e871d19a1712d",
     "302e021500bcd6251c4d9a9f1ef458b9ffb4ed8869962fc37302150092288fad52eae66020f93e58796e6255e22d8"
     "12e"},
    {TScECName::secp192r1, "sha256", "725579774a77e1c323d0cfbf334115e679a0fc6a8f8b292b",
     "04e4e4ed5e43b1251f5527d7aa1647064d58b1f92dd7d1286c8f694f31d7c6fcd1739f6180469d64b8a561d5e4f2e"
     "4fad6",
     "04261afd7ce453e58329edc717e8e881e733d2394ba450a1125fac03b7737b593128cc6e0083c8efe3ba9fb421129"
     "ad55b",
     "18a68139cf2d663be44bf54191ee470fe063981cfea846b6",
     "0daf2ba644c6685d1ec46422bb21923e62c6dec93d4c86ec530e871d19a1712d",
     "3036021900a766d494a85e8ab85e739c8ef0a46279469cc31ef059942d021900862a1de2aef0623a07ea33708b5c6"
     "6c9e58996ba8c387db6"},
    {TScECName::secp224r1, "sha224", "e0beae74dd766ab5c138d04f0004722c87cda488f918a01fbd7893a4",
     "04e49c42a91358f83417a849c8d846ac3485f5f7cc3010c4e20e54907dc3af017fdee9412c0b49d887616a6afcaa0"
     "0cc1c0b7b0a8f27e46b54",
     "04ebff18ffe1156c61ba84d4d37e699ba640ae73683e9128f93e16bfc1f4783a752ee77ffebf2eb58129b44b6dece"
     "5837a84e86207f90f5293",
     "566f397681163c833c1b943450f9270ea47ceb6e33632bd7c3f1414d",
     "3bafede758127461f42ccf5648f0505c034eda3e0b7cc504511f80c6",
     "303d021c614dce76c3fadee94181fa8e78996cc74d4f00f368f12be5d8b487f0021d00fc6e075b6181d3e4bc9316b"
     "292f16013f0eea00306ebb3a788f4b2e6"},
    {TScECName::secp256k1, "sha256",
     "100501f1604c327a244d8f9ad8c4efffab3ed83f1f7ce673a21e61c8ebd210c9",
     "048d0d3195b67824b48f93123b174b8485619ff92a94e2407c4b9d46ede5e85cbab4ccb78164e3dfb6e90f60247ff"
     "7fff0858a68693bf5ddc4946ddf66492d90dc",
     "0470ea3dbc8188584e51e4f7f27d65ae95a46329ad3b853d84ae8d0c64c72bf939eb828e5ac6d9986b1ff1d7f4df1"
     "6e83ccec56604b4d5c029b78497df536f12ee",
     "dd554889281e5088bf996ba502b9b9a4660634620152e13ddf31684249626f37",
     "0daf2ba644c6685d1ec46422bb21923e62c6dec93d4c86ec530e871d19a1712d",
     "3045022100c08a81d4734ce1d068ea997f64fb15a095a0b6dfb9d09ba89a84716f5923f97f022035fe6599971461e"
     "261a24c1250a0bceeb7cbc03a8b12b6bae86980f3398d645c"},
    {TScECName::secp256r1, "sha256",
     "6c9038f3ba68e517c52341c877fdbd90004b53cd2eaac4cedfb7b43eb51639d0",
     "04ce62d362986665f7c2a2e6e4b15150cc59b9c4c447998e39d05775271640b329252917654511663a3b6e0f771da"
     "4bd9780ae560e4e900b71f21357f6ffc397fe",
     "04e3569dfb1fc029f6bf9a1cd02bc55651461f5b9d0aac28ea13dace1d17534f0caad0a321bf9633c86b51c615f6a"
     "ba50ac853b62a0bedd62b8232f2a59d7587fe",
     "870fa350942d6b497562b93d52f0f4472be6fd2be851446fe4dccea79765de89",
     "0daf2ba644c6685d1ec46422bb21923e62c6dec93d4c86ec530e871d19a1712d",
     "3045022004cfa9c78c53dbfd928a90b414837ff4808295d643ea3c4febd6aecc23d9cabf022100aa918d86733449b"
     "f7c47f07dfdfd912cde423b5d1a7baae6476b2631ebc2a96c"},
    {TScECName::secp256r1, "sha512",
     "39c68e4361712e0a966c6716e71196fbe44b5399443c4f965041ebe5bba62afc",
     "04c77e1aab0f74e1e2262cdfacc1b89026e63eb1aa862d443a14acf9bb8193e140e448cf10e17b2b5ad9aa06ad227"
     "c4ee65efd1ad1477249ef6e13a11f71410490",
     "048f5ea294178535540673750cb28632919030298e52070895dba7ae199c9642ab498ce975f892e11154f580cd089"
     "6dd2d8b3d55cf94170c6d0d1ac925963ebd6c",
     "50ed900ab4067b3481d4ae01228f478f73999f94577f7c0865b034c495aceace",
     "0a6ee4472e5565ac07e98488f3d35b6d4879dc664ff214b4d972f3dca42a39d6d510db79c83535bd29d511f6e5ddc"
     "e2cf6afdca617fc446d086331a60f86cb87",
     "3045022100d35ee6ddc3e8873cb89a142a72d894c4c83d531a21ed605ebfe9bb30888a236602200ddbb6b0f291135"
     "4aff86e5f1db1944292d469fa567c847473683eb78a22c5a7"},
    {TScECName::secp384r1, "sha384",
     "6f8b21224c97cef0dad53d5e2c8289bb6050e3f6f5e99a43df3fdab66f3d513a16797c1f8122bdfcf4716ed0f9cdf"
     "8f3",
     "04ac85b48b1820af51052551752e67fe93d07aa74e7a57a61cc3b1c152fd12d07f6f6345531c65f0bff7721ce9eb4"
     "f89e9daf59d7fc54ffe69cb05d69a124817438aa18ed3a479ff3b002bc523c93ea01723be6ce58ba42e55988e80c2"
     "e9495981",
     "047b086ac3847b9dc38ee0d8f3574f222f7c19d8a0c92f6c28a6c47d86bc5d14f072d44a2aea68db00de47ebc4e3f"
     "dd59124fabe770840cfdcf80f9088a076d1149cf95f30330394545403c6acd7d675335172598bc57235400fff1d64"
     "11627da0",
     "438d7abc26fd88d1c17dca5e1e50106b763ae1315d6c7f4904f868d530a5ec70c8440e5f74684d926a8ca3d33b839"
     "94a",
     "f9ba7f2eff68b4d930b820c7238ae665ee39c5c4ec7c299b0ce7dc7c1f5c86df972664c91fa7d6f1351bc00d45f7d"
     "4df",
     "30640230776dfad0bcb4bcd31afb5761c11edd1b9be0bebc0dc245ab85ce9554d2d4fb2ee0d86cbdb3e7dca408c2c"
     "2d4558ea0700230146ab06de8dca6f0ab9703f0687702a452752b2ba4176c7f6ee7f8663af9c251699048d5babce7"
     "c456c8a0d2ad73df79"},
    {TScECName::secp521r1, "sha512",
     "019cd0b07b894997e67cfef162323a2a11f0739d72164cab129b85ae541cf6ddb513b62b6f27ef4982fbbfae04d35"
     "01121c2abf88dfb79ee53b6b7e6c7d065655240",
     "0400cf3e35562af80bae5d7dc21012f13d9419fa7cddb2465a4b6c53dd147efd860518b6ba39ea2efaae7211b7ec2"
     "a5d511b9db35dd93b20bff1b3b1d4f71e3abe1f4501bb1654aac7506ba5cd2105daecd96c977e20c447e175fc6f3b"
     "490691fb5cd8d1fb037ab9453c07c35b92f85b2cd66f141a478fb8e35572cfd307bc918fde96080d",
     "0400d98710bd289efd7c3ef4e5d7d990abd95e57a1845a63e35cd10b06b97a5b330052c0b484f701500c81169aa4a"
     "c074007043fddd4f2d44d835c0496ac9567073c120125ba3b07c4fc02a7f52813a0d4b71227b19d91110b621f2579"
     "759910cb43c0c010eda03c65fe1edfe393d18a34120fb0842eaf298ae6b9bd73472f308b1f3c4efe",
     "00f5b1a6bf10b70b0f9899bc41d8e46fbbb618fd40a98402ac9b949ce1e707ad20a03414e19b2530b6750389b3927"
     "5c50127a266ae740829cd299c285e113926d69d",
     "0a6ee4472e5565ac07e98488f3d35b6d4879dc664ff214b4d972f3dca42a39d6d510db79c83535bd29d511f6e5ddc"
     "e2cf6afdca617fc446d086331a60f86cb87",
     "30818702420092fa2d14ba0d54cb4ec8e9c6f76ec24270fad2283ad3ca4d54b71cdc8d1584efa9dc4cc7e0f7b60f1"
     "44dfea82571e20e5836e7bb7f2f863b08f8ed326d887d5ac30241435cb4588497481f701a64f92d7ce0f6ced98483"
     "b58dfea960a83c84775a13d515d368f8e725cbaca90066e1a585c0e94ef123eb90e7d5f230a166b0923f266b5e"},
};

TEST(PrimeCurve, ECDHAndPublicKeysMatchOpenSSL) {
  for (const auto& v : kOpenSSLVectors) {
    SCOPED_TRACE(CurveName(v.curve));
    auto c = Curve(v.curve);
    const TScECPrivateKeyBI d(Big(v.privateKey));
    // The private key goes in with both its own public key and the peer's, so key derivation and
    // the shared secret are checked against the same row.
    ec_test::ExpectECDHVector(*c, d, v.publicKey, v.peerPublicKey, v.shared);
  }
}

TEST(PrimeCurve, ECDSAVerifiesOpenSSLSignatures) {
  for (const auto& v : kOpenSSLVectors) {
    SCOPED_TRACE(CurveName(v.curve) + " " + v.hash);
    auto c = Curve(v.curve);
    auto q = c->DecodePoint(Hex(v.publicKey));
    const TBytes digest = Hex(v.digest);
    ec_test::ExpectVerifiesOnlyItsDigest(*c, digest, Hex(v.signature), *q);
    // Our own signature of the same digest verifies too.
    const TScECPrivateKeyBI d(Big(v.privateKey));
    // The new signature cannot be compared byte for byte with the stored one, because ECDSA uses a
    // fresh nonce each time. Verifying it is the check that works.
    EXPECT_TRUE(c->VerifySignature(digest, c->SignHash(digest, d, q.get()), *q));
  }
}

// RFC 6979 A.2.5, P-256 with SHA-256, message "sample", with its k.
TEST(PrimeCurve, ECDSASignatureWithKnownNonce) {
  auto c = Curve(TScECName::secp256r1);
  const TBytes digest = Hex("AF2BDBE1AA9B6EC1E2ADE1D694F41FC71A831D0268E9891562113D8A62ADD1BF");
  const TBigInteger x = Big("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
  // Replaces the global random source until the end of the test, so it has to stand before
  // SignHashRS. The 32 bytes are exactly one draw for a 256-bit order, and as they are below N the
  // signer uses them as k.
  TScopedGlobalRandom fixed(std::make_shared<TScFixedRandom>(
      Hex("A6E3C57DD01ABE90086538398355DD4C3B17AA873382B0F24D6129493D8AAD60")));
  TBigInteger r, s;
  c->SignHashRS(digest, x, r, s);
  EXPECT_TRUE(r.IsEqual(Big("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716")));
  EXPECT_TRUE(s.IsEqual(Big("F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8")));
}

TEST(PrimeCurve, ECDSARejectsOutOfRangeAndNonDERSignatures) {
  auto c = Curve(TScECName::secp256r1);
  TScECParameters key;
  c->GenerateKeyPair(key, nullptr);
  const TBytes digest(32, 0x5A);
  const TBytes sig = c->SignHash(digest, *key.PrivateKey, nullptr);
  // The untouched signature must pass first; otherwise the rejections below would prove nothing.
  ASSERT_TRUE(c->VerifySignature(digest, sig, *key.PublicPoint));
  TBigInteger r, s;
  // Signs again to get r and s as integers. These belong to a second signature and need not match
  // the bytes in sig.
  c->SignHashRS(digest, static_cast<TScECPrivateKeyBI&>(*key.PrivateKey).Value, r, s);
  ASSERT_TRUE(c->VerifySignatureRS(digest, r, s, *key.PublicPoint));

  struct RangeCase {
    const char* name;
    TBigInteger r, s;
  };
  // s + N is the telling case: it equals s modulo N, so the equation would hold after reduction
  // and only the check for values from 1 to N - 1 refuses it. The other rows break the same range
  // at zero, at N and below zero.
  const RangeCase ranges[] = {
      {"r = 0", TBigInteger(), s}, {"s = 0", r, TBigInteger()}, {"r = N", c->N, s},
      {"s = N", r, c->N},          {"s + N", r, s.Add(c->N)},   {"r negative", r.Negate(), s},
  };
  for (const auto& k : ranges) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(c->VerifySignatureRS(digest, k.r, k.s, *key.PublicPoint));
  }

  // Length 0x45 written in long form; an extra zero byte before r; a byte
  // after the sequence; a truncated sequence; not a sequence at all.
  TBytes longForm = sig;
  // Turns the header 30 len into 30 81 len. A P-256 signature body has at most 70 bytes, so DER
  // requires the one-byte length and this longer spelling of the same value is invalid.
  longForm.insert(longForm.begin() + 1, 0x81);
  TBytes trailing = sig;
  trailing.push_back(0);
  TBytes truncated(sig.begin(), sig.end() - 1);
  // Byte 4 stays zero and becomes the extra leading byte of r; the old content follows from byte
  // 5. Both lengths grow by one, so the structure is consistent and r keeps its value. Only the
  // rule that DER integers use the fewest bytes refuses it.
  TBytes padded(sig.size() + 1, 0);
  padded[0] = 0x30;
  padded[1] = static_cast<uint8_t>(sig[1] + 1);
  padded[2] = 0x02;
  padded[3] = static_cast<uint8_t>(sig[3] + 1);
  std::copy(sig.begin() + 4, sig.end(), padded.begin() + 5);
  const TBytes garbage = {0x04, 0x02, 0x01, 0x01};
  const TBytes empty;
  const TBytes* malformed[] = {&longForm, &trailing, &truncated, &padded, &garbage, &empty};
  // Malformed input gives False, not an exception, so callers need no separate handling for bad
  // encodings.
  for (const TBytes* b : malformed) EXPECT_FALSE(c->VerifySignature(digest, *b, *key.PublicPoint));
}

// A zero hash makes u1 = 0: the check is then u2 Q alone, and a genuine
// signature still verifies, on the fast path and on the generic one.
TEST(PrimeCurve, ECDSAWithZeroHash) {
  auto fast = Curve(TScECName::secp224r1);
  TGenericLadderCurve generic(TScECName::secp224r1);
  const TScECCryptographyBI* curves[] = {fast.get(), &generic};
  for (const TScECCryptographyBI* c : curves) {
    SCOPED_TRACE(c->ClassName());
    TScECParameters key;
    c->GenerateKeyPair(key, nullptr);
    const TBytes zero(28, 0);
    // With e = 0 the signature has s = r d / k, so u2 = r / s = k / d and u2 Q = k G. The right
    // point comes back without any share from G.
    const TBytes sig = c->SignHash(zero, *key.PrivateKey, nullptr);
    EXPECT_TRUE(c->VerifySignature(zero, sig, *key.PublicPoint));
    EXPECT_FALSE(c->VerifySignature(TBytes(28, 1), sig, *key.PublicPoint));
    // Signatures cross between the two arithmetics.
    EXPECT_TRUE(fast->VerifySignature(zero, sig, *key.PublicPoint));
  }
}

// Where the check degenerates, a signature that does not verify still gives
// False instead of an error: u1 = 0 (a zero hash), and u1 G + u2 Q at
// infinity (Q = G and e = -r, so u1 + u2 = (e + r) / s = 0 mod N). Both fixed-
// width arithmetics (prime, binary with Lopez-Dahab and affine curves) and
// the generic ladder.
TEST(PrimeCurve, DegenerateSignatureChecksAnswerFalse) {
  auto p224 = Curve(TScECName::secp224r1);
  TGenericLadderCurve generic(TScECName::secp224r1);
  auto k283 = Curve(TScECName::sect283k1);
  auto r163 = Curve(TScECName::sect163r1);
  const TScECCryptographyBI* curves[] = {p224.get(), &generic, k283.get(), r163.get()};
  for (const TScECCryptographyBI* c : curves) {
    SCOPED_TRACE(std::string(c->ClassName()) + " " + std::to_string(c->GetBitCount()));
    // The hash whose leftmost bit-length-of-N bits are V.
    const auto hashOf = [c](const TBigInteger& v) {
      const int32_t bits = c->N.BitCount();
      const int32_t bytes = (bits + 7) / 8;
      return v.ShiftLeft(8 * bytes - bits).GetBytesPadded(bytes);
    };
    const TBigInteger r = Big("123456789ABCDEF");
    const TBigInteger s = Big("FEDCBA987654321");
    // Confirms the helper above on this curve; if it were off, the next two checks would miss the
    // degenerate cases and still pass.
    ASSERT_TRUE(c->HashToInteger(hashOf(r)).IsEqual(r));
    EXPECT_FALSE(c->VerifySignatureRS(hashOf(TBigInteger()), r, s, c->G));
    // The hash stands for e = N - r, so both multiples of G cancel. Infinity has no x to compare
    // with r, and the answer must be False.
    EXPECT_FALSE(c->VerifySignatureRS(hashOf(c->N.Subtract(r)), r, s, c->G));
  }
}

TEST(PrimeCurve, HashIsCutToTheBitLengthOfN) {
  auto c = Curve(TScECName::secp256r1);
  TBytes hash48(48);
  for (size_t i = 0; i < hash48.size(); ++i) hash48[i] = static_cast<uint8_t>(i + 1);
  // N has 256 bits, so only the first 32 of the 48 bytes count. Keeping the last 32 instead would
  // give a different number, as all bytes differ.
  EXPECT_TRUE(c->HashToInteger(hash48).IsEqual(
      TBigInteger::CreateFromBytes(TBytes(hash48.begin(), hash48.begin() + 32))));
  // secp160r1 has a 161-bit order: a 32-byte hash keeps its top 161 bits.
  auto small = Curve(TScECName::secp160r1);
  const TBytes ones(32, 0xFF);
  // The cut works on bits: 256 - 161 = 95 low bits are dropped. Keeping 21 whole bytes would leave
  // 168 bits.
  EXPECT_EQ(small->HashToInteger(ones).BitCount(), 161);
  const TBytes shortHash = {0x12, 0x34};
  // A hash shorter than N is taken as it stands and is not moved up to the width of N.
  EXPECT_TRUE(small->HashToInteger(shortHash).IsEqual(Big("1234")));
}

TEST(PrimeCurve, PrivateScalarsAreDrawnByRejection) {
  auto c = Curve(TScECName::secp256r1);
  // All-ones (>= N) and zero are refused; the third draw is taken as it is.
  TBytes draws(32, 0xFF);
  draws.insert(draws.end(), 32, 0x00);
  TBytes third(32, 0x00);
  third[31] = 7;
  draws.insert(draws.end(), third.begin(), third.end());
  TScFixedRandom fixed(draws);
  EXPECT_TRUE(c->GeneratePrivateKey(&fixed).IsEqual(TBigInteger::CreateFromInt64(7)));
  // Three draws of 32 bytes use up all 96, which shows that a refused draw is discarded whole and
  // replaced by a new one.
  EXPECT_EQ(fixed.Remaining(), 0u);
  // The top byte is masked to the bit length of N (161 bits for secp160r1).
  auto small = Curve(TScECName::secp160r1);
  TScFixedRandom top(TBytes(21, 0x00));
  // A 161-bit order needs 21 bytes per draw, so the source holds just one. Zero is refused, and
  // the retry finds no bytes left.
  EXPECT_THROW(small->GeneratePrivateKey(&top), Exception);  // zero, then runs out
  for (TScECName name : kPrimeCurves) {
    SCOPED_TRACE(CurveName(name));
    auto curve = Curve(name);
    for (int i = 0; i < 20; ++i) {
      const TBigInteger d = curve->GeneratePrivateKey(nullptr);
      EXPECT_FALSE(d.IsZero());
      EXPECT_TRUE(d.LessThan(curve->N));
    }
  }
}

TEST(PrimeCurve, KeyPairsSignAndVerifyOnEveryCurve) {
  for (TScECName name : kPrimeCurves) {
    SCOPED_TRACE(CurveName(name));
    auto c = Curve(name);
    TScECParameters key;
    c->GenerateKeyPair(key, nullptr);
    // Stops this test before the pointers are dereferenced below.
    ASSERT_TRUE(key.PrivateKey && key.PublicPoint);
    EXPECT_TRUE(c->IsPointOnCurve(AsBI(*key.PublicPoint)));
    const TBytes digest(c->Size(), 0xC3);
    const TBytes sig = c->SignHash(digest, *key.PrivateKey, key.PublicPoint.get());
    EXPECT_TRUE(c->VerifySignature(digest, sig, *key.PublicPoint));
    // The same signature must fail for another valid point of the curve, here G, so the result
    // really depends on the public key.
    EXPECT_FALSE(c->VerifySignature(digest, sig, c->G));
    ec_test::ExpectDiffieHellmanAgrees(*c, key);
  }
}

// One curve object serves several threads at once: operations only read it.
TEST(PrimeCurve, OneCurveObjectServesSeveralThreads) {
  auto c = Curve(TScECName::secp384r1);
  ec_test::ExpectOneCurveServesSeveralThreads(*c, 48);
}

// Covers copying between curve objects: Clone and Assign carry the parameters over, assigning
// nullptr leaves the target as it was, and a source of another class is refused even when it
// describes the same curve.
TEST(PrimeCurve, AssignCloneAndEquality) {
  auto c = Curve(TScECName::secp384r1);
  auto copy = c->Clone();
  EXPECT_TRUE(copy->IsEqual(*c));
  EXPECT_TRUE(copy->NamedCurve());
  EXPECT_FALSE(c->IsEqual(*Curve(TScECName::secp256r1)));
  auto blank = ECCryptographyFpClass()->Create();
  EXPECT_FALSE(blank->NamedCurve());
  blank->Assign(c.get());
  EXPECT_TRUE(blank->IsEqual(*c));
  blank->Assign(nullptr);
  EXPECT_TRUE(blank->IsEqual(*c));
  TGenericLadderCurve other(TScECName::secp384r1);
  try {
    blank->Assign(&other);
    // Reached only when Assign accepts the foreign class; without it a missing exception would go
    // unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TGenericLadderCurve to a TScECCryptographyFp");
  }
  // No parameters have been set on this object, so preparing the field has nothing to work with
  // and must report that.
  TScECCryptographyFp empty;
  ExpectScError([&] { empty.PrepareField(); }, TScErrorCode::seECCryptographyNotInitialized);
  // Field bytes are big-endian and padded on the left to the coordinate size, 48 for P-384, so
  // 0x1234 ends up in bytes 46 and 47.
  EXPECT_EQ(c->BigIntegerToFieldBytes(TBigInteger::CreateFromInt64(0x1234)), [] {
    TBytes b(48, 0);
    b[46] = 0x12;
    b[47] = 0x34;
    return b;
  }());
}

TEST(PrimeCurve, PointAssignAndEquality) {
  auto c = Curve(TScECName::secp256r1);
  TScECPointBI p;
  p.Assign(&c->G);
  EXPECT_TRUE(p.IsEqual(c->G));
  p.Assign(nullptr);
  EXPECT_TRUE(p.IsEqual(c->G));
  // The same point in another projective form is a different value.
  TScECPointBI twice;
  c->DoublePoint(c->G, twice);
  TScECPointBI normalized = twice;
  c->NormalizePoint(normalized);
  // IsEqual compares the stored coordinates, not the points they stand for. Code that wants to
  // compare points must normalize both sides first.
  EXPECT_FALSE(twice.IsEqual(normalized));
  // A default point is infinity, which has no affine form. The heap object is there because
  // NormalizePoint writes to its argument and so cannot take a temporary.
  ExpectScError([&] { c->NormalizePoint(*std::make_unique<TScECPointBI>()); },
                TScErrorCode::sePointInfinitive);
}

}  // namespace
}  // namespace orvelle
