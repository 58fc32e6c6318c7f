#include "security/crypto/curve25519/x25519.h"

#include <initializer_list>

#include "security/crypto/curve25519/curve25519_field.h"
#include "security/crypto/curve25519/ed25519_group.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"

namespace orvelle {

using namespace curve25519;

TCurve25519Bytes X25519(const TCurve25519Bytes& scalar, const TCurve25519Bytes& u) {
  TCurve25519Bytes e = scalar;
  e[0] &= 248;
  e[31] = static_cast<uint8_t>((e[31] & 127) | 64);

  TFieldElement x1, x2, z2, x3, z3;
  FeFromBytes(x1, u.data());
  FeOne(x2);
  FeZero(z2);
  x3 = x1;
  FeOne(z3);

  // Montgomery ladder: (x2:z2) = k P and (x3:z3) = (k + 1) P for the bits
  // seen so far. The swap is deferred to the next step so that each bit
  // costs one conditional swap instead of two.
  uint64_t swap = 0;
  TFieldElement a, aa, b, bb, c, d, e2, da, cb, t;
  for (int pos = 254; pos >= 0; --pos) {
    const uint64_t bit = (e[static_cast<size_t>(pos >> 3)] >> (pos & 7)) & 1;
    swap ^= bit;
    FeCSwap(x2, x3, swap);
    FeCSwap(z2, z3, swap);
    swap = bit;

    FeAdd(a, x2, z2);
    FeSub(b, x2, z2);
    FeAdd(c, x3, z3);
    FeSub(d, x3, z3);
    FeMul(da, d, a);
    FeMul(cb, c, b);
    FeAdd(t, da, cb);
    FeSquare(x3, t);
    FeSub(t, da, cb);
    FeSquare(t, t);
    FeMul(z3, x1, t);
    FeSquare(aa, a);
    FeSquare(bb, b);
    FeMul(x2, aa, bb);
    FeSub(e2, aa, bb);
    // z2 = E (AA + 121665 E) = E (BB + 121666 E), as AA = BB + E.
    FeMul121666(t, e2);
    FeAdd(t, t, bb);
    FeMul(z2, e2, t);
  }
  FeCSwap(x2, x3, swap);
  FeCSwap(z2, z3, swap);

  FeInvert(z2, z2);
  FeMul(x2, x2, z2);
  TCurve25519Bytes out;
  FeToBytes(out.data(), x2);
  SecureZero(e.data(), e.size());
  // The ladder state follows the scalar's bits and ends on the shared secret.
  for (TFieldElement* fe : {&x2, &z2, &x3, &z3, &a, &aa, &b, &bb, &c, &d, &e2, &da, &cb, &t})
    SecureZero(fe, sizeof *fe);
  return out;
}

bool X25519IsAllZero(const TCurve25519Bytes& secret) {
  uint64_t acc = 0;
  for (uint8_t b : secret) acc |= b;
  // The verdict is public: the caller refuses the exchange on it.
  return ct::Declassify(ct::IsZero(acc)) != 0;
}

// The base point u = 9 is the image of the Ed25519 base point B under the
// map u = (1 + y) / (1 - y), so k x 9 can use the constant-time fixed-base
// table of Ed25519 instead of the ladder: about four times faster for the
// key share of every handshake. k x B is the identity only for a multiple of
// the group order; then Z - Y = 0 and the result is 0, as from the ladder.
TCurve25519Bytes X25519BasePoint(const TCurve25519Bytes& scalar) {
  TCurve25519Bytes e = scalar;
  e[0] &= 248;
  e[31] = static_cast<uint8_t>((e[31] & 127) | 64);
  ed25519::TGeP3 p;
  ed25519::GeScalarMultBase(p, e.data());
  TFieldElement num, den;
  FeAdd(num, p.Z, p.Y);
  FeSub(den, p.Z, p.Y);
  FeInvert(den, den);
  FeMul(num, num, den);
  TCurve25519Bytes out;
  FeToBytes(out.data(), num);
  SecureZero(e.data(), e.size());
  SecureZero(&p, sizeof p);
  return out;
}

}  // namespace orvelle
