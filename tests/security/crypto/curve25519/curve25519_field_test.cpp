/*
 * Checks the field arithmetic modulo p = 2^255 - 19 against precomputed products and inverses, and
 * against identities that tie one operation to another. Values enter as little-endian hex through
 * Fe and leave through Hex. Hex writes the reduced encoding, so comparing two strings compares
 * residues, however the limbs that hold them differ.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "security/crypto/curve25519/curve25519_field.h"
#include "security/runtime/hex.h"

namespace orvelle::curve25519 {
namespace {

// The string must hold 32 bytes, lowest first: FeFromBytes gets a pointer without a length.
TFieldElement Fe(const std::string& hex) {
  const TBytes b = HexToBytes(hex);
  TFieldElement f;
  FeFromBytes(f, b.data());
  return f;
}

std::string Hex(const TFieldElement& f) {
  std::array<uint8_t, 32> s;
  FeToBytes(s.data(), f);
  return BytesToHex(s);
}

// a, b, a*b mod p and 1/a, computed with Python's integers.
struct ProductCase {
  const char* a;
  const char* b;
  const char* product;
  const char* inverse;
};
// Edge values come first. In row one a = p - 1 = -1 and b = p - 2 = -2, so the product is 2 and a
// is its own inverse. In row two a = -2 and b = 2^51 - 1, so the product is p - 2^52 + 2, and the
// inverse is 2^254 - 10, because twice that is p - 1 = -1.
const ProductCase kProducts[] = {
    {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "0200000000000000000000000000000000000000000000000000000000000000",
     "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
    {"ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "ffffffffffff0700000000000000000000000000000000000000000000000000",
     "efffffffffffefffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "f6ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff3f"},
    {"3930000000000000000000000000000000000000000000000000000000000040",
     "232cae48c88fff9b500f0b4cca8e9f33a72971aa44125c7294d11bb5c82df818",
     "ecb985892767d870b097bed3ce85b8d39cab347ecb9e57f880c6054398860d45",
     "20a0390e072bdb46f54ebf13b612ca9095eca9e3a21e97ce6c32198024591444"},
    {"0100000000000000000000000000000000000000000000000000000000000000",
     "ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "0100000000000000000000000000000000000000000000000000000000000000"},
    {"ffffffffffff0700000000000000000000000000000000000000000000000000",
     "ffffffffffff0700000000000000000000000000000000000000000000000000",
     "010000000000f0ffffffffff3f00000000000000000000000000000000000000",
     "89e3388ee338721cc7711cc791e3388ee3388e1cc7711cc771e4388ee3388e23"},
    {"1300000000000000000000000000000000000000000000000000000000000000",
     "232cae48c88fff9b500f0b4cca8e9f33a72971aa44125c7294d11bb5c82df818",
     "d246ed64ddabf793fb22d2a40399d7d4681766a6185bd57c048e1071e5656b5a",
     "14ca6b28afa1bc86f21aca6b28afa1bc86f21aca6b28afa1bc86f21aca6b282f"},
    {"6aad39f4c2aaed1a8a27e534ce4aa7426078fe43c27a88b4ada9dd74482b8410",
     "ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "19a58c177aaa24caebb03596636ab17a3f0f03787b0aef96a4ac44166fa9f75e",
     "3eb7b9b06dbd9f24df520e8f63ba87954dd94f0fa3a043496e36afc2a4d8b36e"},
    {"232cae48c88fff9b500f0b4cca8e9f33a72971aa44125c7294d11bb5c82df818",
     "ffffffffffff0700000000000000000000000000000000000000000000000000",
     "d1e4a815ee1636c5203637323251e546b136e1cbb78adddaf48109dd1765ab73",
     "71a148e3f88fbe94c21c654cf74ae09f4e9b01fea6b5698578dce05f592e0469"},
    {"52c00060c28921553a62c526134241b82b54e7a6e2d5c69174e5e75e2a082b6e",
     "232cae48c88fff9b500f0b4cca8e9f33a72971aa44125c7294d11bb5c82df818",
     "03fbaed02c132c2ad9315be76e2c1ec0aa7c235803efa00b61994022f7b17d32",
     "d7e89a389ad79bcce2ee3f2cb85d0b7e9f2c70623f1b3ae4e18603352cea085b"},
};

TEST(Curve25519Field, ProductsAndInverses) {
  for (const auto& c : kProducts) {
    SCOPED_TRACE(c.a);
    const TFieldElement a = Fe(c.a), b = Fe(c.b);
    TFieldElement r;
    FeMul(r, a, b);
    EXPECT_EQ(Hex(r), c.product);
    // The table has no squares, so FeMul, checked just above, is the reference for both squaring
    // functions.
    FeSquare(r, a);
    TFieldElement aa;
    FeMul(aa, a, a);
    EXPECT_EQ(Hex(r), Hex(aa));
    FeSquareTimesTwo(r, a);
    // Doubles a^2 in place to match FeSquareTimesTwo; FeAdd must therefore allow its output to be
    // both of its inputs.
    FeAdd(aa, aa, aa);
    EXPECT_EQ(Hex(r), Hex(aa));
    FeInvert(r, a);
    EXPECT_EQ(Hex(r), c.inverse);
  }
}

// Operands whose limbs sit at the top of the accepted range (sums of tight
// elements) give the same residues as tight ones.
TEST(Curve25519Field, LooseLimbsGiveTheSameResults) {
  for (const auto& c : kProducts) {
    SCOPED_TRACE(c.a);
    const TFieldElement a = Fe(c.a), b = Fe(c.b);
    TFieldElement a4, b4, t;
    // 4a and 4b as uncarried sums of tight elements: limbs near 2^53.
    FeAdd(t, a, a);
    FeAdd(a4, t, t);
    FeAdd(t, b, b);
    FeAdd(b4, t, t);
    TFieldElement r, expected;
    // (4a)(4b) = 16ab, so the product of the tight operands is scaled by 16 before comparing. With
    // a = -1 and b = -2 both sides are 32.
    FeMul(r, a4, b4);
    FeMul(expected, a, b);
    TFieldElement sixteen{{16, 0, 0, 0, 0}};
    FeMul(expected, expected, sixteen);
    EXPECT_EQ(Hex(r), Hex(expected));
    // FeSub's second operand may be a sum of up to three tight elements.
    TFieldElement b3;
    FeAdd(t, b, b);
    FeAdd(b3, t, b);
    FeSub(r, a4, b3);  // 4a - 3b
    TFieldElement three{{3, 0, 0, 0, 0}}, four{{4, 0, 0, 0, 0}};
    // Builds 4a - 3b again from products instead of uncarried sums. For a = -1 and b = -2 both
    // ways give -4 + 6 = 2.
    FeMul(t, a, four);
    FeMul(b3, b, three);
    FeSub(t, t, b3);
    EXPECT_EQ(Hex(r), Hex(t));
  }
}

// Decoding accepts values from p up to 2^255 - 1 and drops bit 255, while encoding must give the
// one residue below p. If it did not, equal elements could encode differently and the string
// comparisons in these tests would mean nothing.
TEST(Curve25519Field, EncodingIsCanonical) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0100000000000000000000000000000000000000000000000000000000000000"},
      {"p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"p - 1 stays", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"2^255 - 1 is p + 18", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "1200000000000000000000000000000000000000000000000000000000000000"},
      {"bit 255 ignored", "0900000000000000000000000000000000000000000000000000000000000080",
       "0900000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Fe(c.in)), c.out);
  }
}

TEST(Curve25519Field, SignZeroAndConditionalMoves) {
  // Here p is a second way to write zero: the predicates below must judge the residue, not the
  // bytes it was read from.
  TFieldElement one, zero, minus_one,
      p = Fe("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  FeOne(one);
  FeZero(zero);
  FeNeg(minus_one, one);
  // An element counts as negative when the lowest bit of its reduced encoding is set, so the sign
  // is a parity and not an order.
  EXPECT_TRUE(FeIsNegative(one));         // 1 is odd
  EXPECT_FALSE(FeIsNegative(minus_one));  // p - 1 is even
  EXPECT_FALSE(FeIsNonZero(zero));
  EXPECT_FALSE(FeIsNonZero(p));  // p encodes as zero
  EXPECT_TRUE(FeIsNonZero(one));
  EXPECT_TRUE(FeEqual(p, zero));
  EXPECT_FALSE(FeEqual(one, minus_one));

  // A flag of 0 must leave the target alone and a flag of 1 must replace it, so both values are
  // tried.
  TFieldElement f = one, g = minus_one;
  FeCMove(f, g, 0);
  EXPECT_EQ(Hex(f), Hex(one));
  FeCMove(f, g, 1);
  EXPECT_EQ(Hex(f), Hex(minus_one));
  // The move left f and g equal, and a swap of equal values would show nothing, so f is set back
  // to one.
  f = one;
  FeCSwap(f, g, 0);
  EXPECT_EQ(Hex(f), Hex(one));
  FeCSwap(f, g, 1);
  EXPECT_EQ(Hex(f), Hex(minus_one));
  EXPECT_EQ(Hex(g), Hex(one));
}

TEST(Curve25519Field, SquareRootPower) {
  // For a square z, z^((p+3)/8) = z * z^((p-5)/8) is a root up to sqrt(-1).
  const TFieldElement z = Fe("232cae48c88fff9b500f0b4cca8e9f33a72971aa44125c7294d11bb5c82df818");
  TFieldElement z2, pw, x, xx, minus;
  FeSquare(z2, z);
  // Raises to (p - 5)/8 = 2^252 - 3.
  FePow22523(pw, z2);
  FeMul(x, pw, z2);
  FeSquare(xx, x);
  FeNeg(minus, z2);
  // x^2 = z2^((p+3)/4) = z2 * z2^((p-1)/4). As z2 = z^2, the last factor is z^((p-1)/2), which is
  // 1 or -1 for a nonzero z; both signs are therefore correct results.
  EXPECT_TRUE(FeEqual(xx, z2) || FeEqual(xx, minus));
  TFieldElement r;
  FeMul121666(r, z);
  // The constant fits in the lowest limb, so the general multiplication can confirm the special
  // one.
  TFieldElement k{{121666, 0, 0, 0, 0}}, expected;
  FeMul(expected, z, k);
  EXPECT_EQ(Hex(r), Hex(expected));
}

}  // namespace
}  // namespace orvelle::curve25519
