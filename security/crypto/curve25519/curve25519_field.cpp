#include "security/crypto/curve25519/curve25519_field.h"

#include <cstring>

#include "security/crypto/byte_order.h"

namespace orvelle::curve25519 {

void FeFromBytes(TFieldElement& h, const uint8_t s[32]) {
  const uint64_t w0 = byte_order::LoadLE64(s), w1 = byte_order::LoadLE64(s + 8),
                 w2 = byte_order::LoadLE64(s + 16), w3 = byte_order::LoadLE64(s + 24);
  h.v[0] = w0 & kLimbMask;
  h.v[1] = ((w0 >> 51) | (w1 << 13)) & kLimbMask;
  h.v[2] = ((w1 >> 38) | (w2 << 26)) & kLimbMask;
  h.v[3] = ((w2 >> 25) | (w3 << 39)) & kLimbMask;
  h.v[4] = (w3 >> 12) & kLimbMask;  // bit 255 dropped
}

void FeToBytes(uint8_t s[32], const TFieldElement& f) {
  TFieldElement h = f;
  FeCarry(h);
  FeCarry(h);
  // Now h < 2^255 + 2^18 < 2p, so it is at least p exactly when h + 19
  // reaches 2^255; q is that top carry.
  uint64_t q = (h.v[0] + 19) >> 51;
  q = (h.v[1] + q) >> 51;
  q = (h.v[2] + q) >> 51;
  q = (h.v[3] + q) >> 51;
  q = (h.v[4] + q) >> 51;
  // h - q p = h + 19 q - q 2^255: add 19 q, carry, and drop bit 255.
  h.v[0] += 19 * q;
  h.v[1] += h.v[0] >> 51;
  h.v[0] &= kLimbMask;
  h.v[2] += h.v[1] >> 51;
  h.v[1] &= kLimbMask;
  h.v[3] += h.v[2] >> 51;
  h.v[2] &= kLimbMask;
  h.v[4] += h.v[3] >> 51;
  h.v[3] &= kLimbMask;
  h.v[4] &= kLimbMask;
  byte_order::StoreLE64(s, h.v[0] | (h.v[1] << 51));
  byte_order::StoreLE64(s + 8, (h.v[1] >> 13) | (h.v[2] << 38));
  byte_order::StoreLE64(s + 16, (h.v[2] >> 26) | (h.v[3] << 25));
  byte_order::StoreLE64(s + 24, (h.v[3] >> 39) | (h.v[4] << 12));
}

bool FeIsNegative(const TFieldElement& f) {
  uint8_t s[32];
  FeToBytes(s, f);
  return (s[0] & 1) != 0;
}

bool FeIsNonZero(const TFieldElement& f) {
  uint8_t s[32];
  FeToBytes(s, f);
  uint8_t acc = 0;
  for (uint8_t b : s) acc |= b;
  return acc != 0;
}

bool FeEqual(const TFieldElement& f, const TFieldElement& g) {
  uint8_t a[32], b[32];
  FeToBytes(a, f);
  FeToBytes(b, g);
  uint8_t acc = 0;
  for (int i = 0; i < 32; ++i) acc |= static_cast<uint8_t>(a[i] ^ b[i]);
  return acc == 0;
}

namespace {

// z^(2^250 - 1) and z^11, the common prefix of the inversion and of the
// square-root power.
void Pow2250Minus1(TFieldElement& z2_250_0, TFieldElement& z11, const TFieldElement& z) {
  TFieldElement z2, z9, t, z2_5_0, z2_10_0, z2_20_0, z2_50_0, z2_100_0;
  FeSquare(z2, z);              // z^2
  FeSquareN(t, z2, 2);          // z^8
  FeMul(z9, t, z);              // z^9
  FeMul(z11, z9, z2);           // z^11
  FeSquare(t, z11);             // z^22
  FeMul(z2_5_0, t, z9);         // z^(2^5 - 1)
  FeSquareN(t, z2_5_0, 5);      //
  FeMul(z2_10_0, t, z2_5_0);    // z^(2^10 - 1)
  FeSquareN(t, z2_10_0, 10);    //
  FeMul(z2_20_0, t, z2_10_0);   // z^(2^20 - 1)
  FeSquareN(t, z2_20_0, 20);    //
  FeMul(t, t, z2_20_0);         // z^(2^40 - 1)
  FeSquareN(t, t, 10);          //
  FeMul(z2_50_0, t, z2_10_0);   // z^(2^50 - 1)
  FeSquareN(t, z2_50_0, 50);    //
  FeMul(z2_100_0, t, z2_50_0);  // z^(2^100 - 1)
  FeSquareN(t, z2_100_0, 100);  //
  FeMul(t, t, z2_100_0);        // z^(2^200 - 1)
  FeSquareN(t, t, 50);          //
  FeMul(z2_250_0, t, z2_50_0);  // z^(2^250 - 1)
}

}  // namespace

void FeInvert(TFieldElement& out, const TFieldElement& z) {
  TFieldElement t, z11;
  Pow2250Minus1(t, z11, z);
  FeSquareN(t, t, 5);  // z^(2^255 - 32)
  FeMul(out, t, z11);  // z^(2^255 - 21) = z^(p - 2)
}

void FePow22523(TFieldElement& out, const TFieldElement& z) {
  TFieldElement t, z11;
  Pow2250Minus1(t, z11, z);
  FeSquareN(t, t, 2);  // z^(2^252 - 4)
  FeMul(out, t, z);    // z^(2^252 - 3)
}

}  // namespace orvelle::curve25519
