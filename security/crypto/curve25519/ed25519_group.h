#pragma once

// Internal to security/crypto.
//
// Points of the twisted Edwards curve -x^2 + y^2 = 1 + d x^2 y^2 behind
// Ed25519, in the usual representations:
//   TGeP2      projective (X : Y : Z), x = X/Z, y = Y/Z;
//   TGeP3      extended (X : Y : Z : T) with XY = ZT;
//   TGeP1P1    completed ((X : Z), (Y : T)), the output of additions;
//   TGePrecomp an affine point as (y + x, y - x, 2 d x y), for tables;
//   TGeCached  (Y + X, Y - X, Z, 2 d T), for repeated additions.

#include <cstdint>

#include "security/crypto/curve25519/curve25519_field.h"

namespace orvelle::ed25519 {

using curve25519::TFieldElement;

struct TGeP2 {
  TFieldElement X, Y, Z;
};
struct TGeP3 {
  TFieldElement X, Y, Z, T;
};
struct TGeP1P1 {
  TFieldElement X, Y, Z, T;
};
struct TGePrecomp {
  TFieldElement yplusx, yminusx, xy2d;
};
struct TGeCached {
  TFieldElement YplusX, YminusX, Z, T2d;
};

// The constants d, 2d and sqrt(-1).
const TFieldElement& CurveD();
const TFieldElement& CurveD2();
const TFieldElement& SqrtM1();

void GeP3Zero(TGeP3& h);
void GeP3ToP2(TGeP2& r, const TGeP3& p);
void GeP3ToCached(TGeCached& r, const TGeP3& p);
void GeP1P1ToP2(TGeP2& r, const TGeP1P1& p);
void GeP1P1ToP3(TGeP3& r, const TGeP1P1& p);
void GeP2Double(TGeP1P1& r, const TGeP2& p);
void GeP3Double(TGeP1P1& r, const TGeP3& p);
void GeAdd(TGeP1P1& r, const TGeP3& p, const TGeCached& q);
void GeSub(TGeP1P1& r, const TGeP3& p, const TGeCached& q);
void GeMixedAdd(TGeP1P1& r, const TGeP3& p, const TGePrecomp& q);
void GeMixedSub(TGeP1P1& r, const TGeP3& p, const TGePrecomp& q);

// The 32-byte encoding: y with the sign of x in bit 255.
void GeP2ToBytes(uint8_t s[32], const TGeP2& p);
void GeP3ToBytes(uint8_t s[32], const TGeP3& p);

// Decodes S and negates the point (verification needs -A). Fails (false) for
// a y without a matching x, and also, unlike a lenient decoder, for
// non-canonical encodings: y of p or more, or x = 0 with the sign bit set.
bool GeFromBytesNegate(TGeP3& h, const uint8_t s[32]);

// A x B for the base point B; A[31] must be at most 127. Constant time in A.
void GeScalarMultBase(TGeP3& h, const uint8_t a[32]);

// A x P + B x (base point), variable time (verification only).
void GeDoubleScalarMultVartime(TGeP2& r, const uint8_t a[32], const TGeP3& p, const uint8_t b[32]);

}  // namespace orvelle::ed25519
