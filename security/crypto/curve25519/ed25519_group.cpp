#include "security/crypto/curve25519/ed25519_group.h"

#include <mutex>

#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"

namespace orvelle::ed25519 {

using namespace curve25519;

namespace {

// Odd multiples (2j + 1) B up to (2^(kBaseWindow-1) - 1) B serve the base-point
// half of verification; that table is built once, so it may be wider than the
// per-call table of the public key.
constexpr int kBaseWindow = 7;
constexpr int kBaseOddCount = 1 << (kBaseWindow - 2);
constexpr int kPointWindow = 5;
constexpr int kPointOddCount = 1 << (kPointWindow - 2);

TFieldElement FeFromHex(const char* hex) {
  uint8_t s[32];
  for (int i = 0; i < 32; ++i) {
    auto nibble = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    s[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  TFieldElement f;
  FeFromBytes(f, s);
  return f;
}

struct TConstants {
  TFieldElement d, d2, sqrtm1;
};

// d = -121665/121666 and sqrt(-1) = 2^((p-1)/4), little-endian.
const TConstants& Constants() {
  static const TConstants c{
      FeFromHex("a3785913ca4deb75abd841414d0a700098e879777940c78c73fe6f2bee6c0352"),
      FeFromHex("59f1b226949bd6eb56b183829a14e00030d1f3eef2808e19e7fcdf56dcd90624"),
      FeFromHex("b0a00e4a271beec478e42fad0618432fa7d7fb3d99004d2b0bdfc14f8024832b"),
  };
  return c;
}

struct TTables {
  // base[i][j] = (j + 1) 256^i B.
  TGePrecomp base[32][8];
  // baseOdd[j] = (2j + 1) B.
  TGePrecomp baseOdd[kBaseOddCount];
};

void ToPrecomp(TGePrecomp& r, const TGeP3& p) {
  TFieldElement recip, x, y, xy;
  FeInvert(recip, p.Z);
  FeMul(x, p.X, recip);
  FeMul(y, p.Y, recip);
  FeAdd(r.yplusx, y, x);
  FeCarry(r.yplusx);
  FeSub(r.yminusx, y, x);
  FeMul(xy, x, y);
  FeMul(r.xy2d, xy, Constants().d2);
}

void AddP3(TGeP3& r, const TGeP3& p, const TGeP3& q) {
  TGeCached c;
  TGeP1P1 t;
  GeP3ToCached(c, q);
  GeAdd(t, p, c);
  GeP1P1ToP3(r, t);
}

void BuildTables(TTables& t) {
  // The base point: y = 4/5 with x even.
  uint8_t encoded[32];
  encoded[0] = 0x58;
  for (int i = 1; i < 32; ++i) encoded[i] = 0x66;
  TGeP3 b;
  GeFromBytesNegate(b, encoded);
  FeNeg(b.X, b.X);
  FeNeg(b.T, b.T);

  TGeP3 row = b;
  for (auto& entries : t.base) {
    TGeP3 multiple = row;
    ToPrecomp(entries[0], multiple);
    for (int j = 1; j < 8; ++j) {
      AddP3(multiple, multiple, row);
      ToPrecomp(entries[j], multiple);
    }
    for (int k = 0; k < 8; ++k) {
      TGeP1P1 d;
      GeP3Double(d, row);
      GeP1P1ToP3(row, d);
    }
  }

  TGeP3 b2, odd = b;
  TGeP1P1 d;
  GeP3Double(d, b);
  GeP1P1ToP3(b2, d);
  ToPrecomp(t.baseOdd[0], odd);
  for (int j = 1; j < kBaseOddCount; ++j) {
    AddP3(odd, odd, b2);
    ToPrecomp(t.baseOdd[j], odd);
  }
}

const TTables& Tables() {
  static TTables tables;
  static std::once_flag once;
  std::call_once(once, [] { BuildTables(tables); });
  return tables;
}

void PrecompZero(TGePrecomp& h) {
  FeOne(h.yplusx);
  FeOne(h.yminusx);
  FeZero(h.xy2d);
}

void PrecompCMove(TGePrecomp& t, const TGePrecomp& u, uint64_t b) {
  FeCMove(t.yplusx, u.yplusx, b);
  FeCMove(t.yminusx, u.yminusx, b);
  FeCMove(t.xy2d, u.xy2d, b);
}

// t := b x 256^pos x B for a digit b in -8..8, reading the whole row.
void Select(TGePrecomp& t, int pos, int8_t b) {
  const uint64_t negative = static_cast<uint64_t>(static_cast<int64_t>(b)) >> 63;
  const int64_t sign = static_cast<int64_t>(ct::MaskFromBit(negative));
  const auto babs = static_cast<uint64_t>((b ^ sign) - sign);
  PrecompZero(t);
  const auto& row = Tables().base[pos];
  for (int j = 0; j < 8; ++j) {
    PrecompCMove(t, row[j], ct::Equal(babs, static_cast<uint64_t>(j + 1)) & 1);
  }
  TGePrecomp minus;
  minus.yplusx = t.yminusx;
  minus.yminusx = t.yplusx;
  FeNeg(minus.xy2d, t.xy2d);
  PrecompCMove(t, minus, negative);
}

// Width-W non-adjacent form of a 256-bit little-endian scalar: r[i] is 0 or
// odd with |r[i]| < 2^(W-1), and non-zero digits are at least W apart.
void ComputeNaf(int8_t r[257], const uint8_t a[32], int width) {
  for (int i = 0; i < 257; ++i) r[i] = 0;
  auto bit = [a](int i) -> int { return i < 256 ? (a[i >> 3] >> (i & 7)) & 1 : 0; };
  int carry = 0;
  int i = 0;
  while (i < 256) {
    if (bit(i) == carry) {
      ++i;
      continue;
    }
    int window = carry;
    for (int k = 0; k < width; ++k) window += bit(i + k) << k;
    if (window & (1 << (width - 1))) {
      r[i] = static_cast<int8_t>(window - (1 << width));
      carry = 1;
    } else {
      r[i] = static_cast<int8_t>(window);
      carry = 0;
    }
    i += width;
  }
  r[256] = static_cast<int8_t>(carry);
}

}  // namespace

const TFieldElement& CurveD() {
  return Constants().d;
}
const TFieldElement& CurveD2() {
  return Constants().d2;
}
const TFieldElement& SqrtM1() {
  return Constants().sqrtm1;
}

void GeP3Zero(TGeP3& h) {
  FeZero(h.X);
  FeOne(h.Y);
  FeOne(h.Z);
  FeZero(h.T);
}

void GeP3ToP2(TGeP2& r, const TGeP3& p) {
  r.X = p.X;
  r.Y = p.Y;
  r.Z = p.Z;
}

void GeP3ToCached(TGeCached& r, const TGeP3& p) {
  FeAdd(r.YplusX, p.Y, p.X);
  FeSub(r.YminusX, p.Y, p.X);
  r.Z = p.Z;
  FeMul(r.T2d, p.T, CurveD2());
}

void GeP1P1ToP2(TGeP2& r, const TGeP1P1& p) {
  FeMul(r.X, p.X, p.T);
  FeMul(r.Y, p.Y, p.Z);
  FeMul(r.Z, p.Z, p.T);
}

void GeP1P1ToP3(TGeP3& r, const TGeP1P1& p) {
  FeMul(r.X, p.X, p.T);
  FeMul(r.Y, p.Y, p.Z);
  FeMul(r.Z, p.Z, p.T);
  FeMul(r.T, p.X, p.Y);
}

void GeP2Double(TGeP1P1& r, const TGeP2& p) {
  TFieldElement xx, yy, b, a, t;
  FeSquare(xx, p.X);
  FeSquare(yy, p.Y);
  FeSquareTimesTwo(b, p.Z);
  FeAdd(t, p.X, p.Y);
  FeSquare(a, t);
  FeAdd(r.Y, yy, xx);
  FeSub(r.Z, yy, xx);
  FeSub(r.X, a, r.Y);
  FeSub(r.T, b, r.Z);
}

void GeP3Double(TGeP1P1& r, const TGeP3& p) {
  TGeP2 q;
  GeP3ToP2(q, p);
  GeP2Double(r, q);
}

// The unified addition for a = -1 with precomputed Y +- X; its outputs are
// X = 2(X1 Y2 + Y1 X2), Y = 2(Y1 Y2 + X1 X2) over Z = 2(Z1 Z2 + d T1 T2),
// T = 2(Z1 Z2 - d T1 T2).
void GeAdd(TGeP1P1& r, const TGeP3& p, const TGeCached& q) {
  TFieldElement a, b, c, d, t;
  FeAdd(t, p.Y, p.X);
  FeMul(a, t, q.YplusX);
  FeSub(t, p.Y, p.X);
  FeMul(b, t, q.YminusX);
  FeMul(c, q.T2d, p.T);
  FeMul(d, p.Z, q.Z);
  FeAdd(t, d, d);
  FeSub(r.X, a, b);
  FeAdd(r.Y, a, b);
  FeAdd(r.Z, t, c);
  FeSub(r.T, t, c);
}

// Adding -Q: its Y + X and Y - X change places and T changes sign.
void GeSub(TGeP1P1& r, const TGeP3& p, const TGeCached& q) {
  TFieldElement a, b, c, d, t;
  FeAdd(t, p.Y, p.X);
  FeMul(a, t, q.YminusX);
  FeSub(t, p.Y, p.X);
  FeMul(b, t, q.YplusX);
  FeMul(c, q.T2d, p.T);
  FeMul(d, p.Z, q.Z);
  FeAdd(t, d, d);
  FeSub(r.X, a, b);
  FeAdd(r.Y, a, b);
  FeSub(r.Z, t, c);
  FeAdd(r.T, t, c);
}

void GeMixedAdd(TGeP1P1& r, const TGeP3& p, const TGePrecomp& q) {
  TFieldElement a, b, c, t;
  FeAdd(t, p.Y, p.X);
  FeMul(a, t, q.yplusx);
  FeSub(t, p.Y, p.X);
  FeMul(b, t, q.yminusx);
  FeMul(c, q.xy2d, p.T);
  FeAdd(t, p.Z, p.Z);
  FeSub(r.X, a, b);
  FeAdd(r.Y, a, b);
  FeAdd(r.Z, t, c);
  FeSub(r.T, t, c);
}

void GeMixedSub(TGeP1P1& r, const TGeP3& p, const TGePrecomp& q) {
  TFieldElement a, b, c, t;
  FeAdd(t, p.Y, p.X);
  FeMul(a, t, q.yminusx);
  FeSub(t, p.Y, p.X);
  FeMul(b, t, q.yplusx);
  FeMul(c, q.xy2d, p.T);
  FeAdd(t, p.Z, p.Z);
  FeSub(r.X, a, b);
  FeAdd(r.Y, a, b);
  FeSub(r.Z, t, c);
  FeAdd(r.T, t, c);
}

void GeP2ToBytes(uint8_t s[32], const TGeP2& p) {
  TFieldElement recip, x, y;
  FeInvert(recip, p.Z);
  FeMul(x, p.X, recip);
  FeMul(y, p.Y, recip);
  FeToBytes(s, y);
  s[31] = static_cast<uint8_t>(s[31] ^ (FeIsNegative(x) ? 0x80 : 0));
}

void GeP3ToBytes(uint8_t s[32], const TGeP3& p) {
  TGeP2 q;
  GeP3ToP2(q, p);
  GeP2ToBytes(s, q);
}

bool GeFromBytesNegate(TGeP3& h, const uint8_t s[32]) {
  FeFromBytes(h.Y, s);
  uint8_t canonical[32];
  FeToBytes(canonical, h.Y);
  uint8_t diff = static_cast<uint8_t>((canonical[31] ^ s[31]) & 0x7f);
  for (int i = 0; i < 31; ++i) diff |= static_cast<uint8_t>(canonical[i] ^ s[i]);
  if (diff != 0) return false;  // y >= p

  TFieldElement u, v, v3, vxx, check, one;
  FeOne(one);
  FeOne(h.Z);
  FeSquare(u, h.Y);
  FeMul(v, u, CurveD());
  FeSub(u, u, one);  // y^2 - 1
  FeAdd(v, v, one);  // d y^2 + 1

  // x = u v^3 (u v^7)^((p - 5)/8) is a square root of u/v up to a factor
  // sqrt(-1).
  FeSquare(v3, v);
  FeMul(v3, v3, v);
  FeSquare(h.X, v3);
  FeMul(h.X, h.X, v);
  FeMul(h.X, h.X, u);
  FePow22523(h.X, h.X);
  FeMul(h.X, h.X, v3);
  FeMul(h.X, h.X, u);

  FeSquare(vxx, h.X);
  FeMul(vxx, vxx, v);
  FeSub(check, vxx, u);
  if (FeIsNonZero(check)) {
    FeAdd(check, vxx, u);
    if (FeIsNonZero(check)) return false;  // u/v is not a square
    FeMul(h.X, h.X, SqrtM1());
  }

  const bool sign = (s[31] >> 7) != 0;
  if (!FeIsNonZero(h.X) && sign) return false;  // -0 is not a canonical x
  if (FeIsNegative(h.X) == sign) FeNeg(h.X, h.X);
  FeMul(h.T, h.X, h.Y);
  return true;
}

void GeScalarMultBase(TGeP3& h, const uint8_t a[32]) {
  // Signed radix-16 digits in -8..8, so that each row of the table needs
  // only the multiples 1..8.
  int8_t e[64];
  for (int i = 0; i < 32; ++i) {
    e[2 * i] = static_cast<int8_t>(a[i] & 15);
    e[2 * i + 1] = static_cast<int8_t>((a[i] >> 4) & 15);
  }
  int8_t carry = 0;
  for (int i = 0; i < 63; ++i) {
    e[i] = static_cast<int8_t>(e[i] + carry);
    carry = static_cast<int8_t>((e[i] + 8) >> 4);
    e[i] = static_cast<int8_t>(e[i] - carry * 16);
  }
  e[63] = static_cast<int8_t>(e[63] + carry);

  TGeP1P1 r;
  TGeP2 s;
  TGePrecomp t;
  GeP3Zero(h);
  for (int i = 1; i < 64; i += 2) {
    Select(t, i / 2, e[i]);
    GeMixedAdd(r, h, t);
    GeP1P1ToP3(h, r);
  }
  GeP3Double(r, h);
  GeP1P1ToP2(s, r);
  GeP2Double(r, s);
  GeP1P1ToP2(s, r);
  GeP2Double(r, s);
  GeP1P1ToP2(s, r);
  GeP2Double(r, s);
  GeP1P1ToP3(h, r);
  for (int i = 0; i < 64; i += 2) {
    Select(t, i / 2, e[i]);
    GeMixedAdd(r, h, t);
    GeP1P1ToP3(h, r);
  }
  // The digits are the secret scalar: a plain loop of stores to a dying
  // array may be dropped by the optimiser.
  SecureZero(e, sizeof e);
}

void GeDoubleScalarMultVartime(TGeP2& r, const uint8_t a[32], const TGeP3& p, const uint8_t b[32]) {
  int8_t aslide[257], bslide[257];
  ComputeNaf(aslide, a, kPointWindow);
  ComputeNaf(bslide, b, kBaseWindow);

  TGeCached ai[kPointOddCount];  // (2j + 1) P
  TGeP1P1 t;
  TGeP3 u, p2;
  GeP3ToCached(ai[0], p);
  GeP3Double(t, p);
  GeP1P1ToP3(p2, t);
  for (int j = 1; j < kPointOddCount; ++j) {
    GeAdd(t, p2, ai[j - 1]);
    GeP1P1ToP3(u, t);
    GeP3ToCached(ai[j], u);
  }
  const auto& bi = Tables().baseOdd;

  FeZero(r.X);
  FeOne(r.Y);
  FeOne(r.Z);
  int i = 256;
  while (i >= 0 && aslide[i] == 0 && bslide[i] == 0) --i;
  for (; i >= 0; --i) {
    GeP2Double(t, r);
    if (aslide[i] > 0) {
      GeP1P1ToP3(u, t);
      GeAdd(t, u, ai[aslide[i] / 2]);
    } else if (aslide[i] < 0) {
      GeP1P1ToP3(u, t);
      GeSub(t, u, ai[(-aslide[i]) / 2]);
    }
    if (bslide[i] > 0) {
      GeP1P1ToP3(u, t);
      GeMixedAdd(t, u, bi[bslide[i] / 2]);
    } else if (bslide[i] < 0) {
      GeP1P1ToP3(u, t);
      GeMixedSub(t, u, bi[(-bslide[i]) / 2]);
    }
    GeP1P1ToP2(r, t);
  }
}

}  // namespace orvelle::ed25519
