#include "security/crypto/cipher/aes_sliced.h"

#include <cstring>

#include "security/crypto/byte_order.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"

namespace orvelle::aes_detail {

namespace {

using byte_order::LoadLE32;
using byte_order::LoadLE64;
using byte_order::StoreLE32;
using byte_order::StoreLE64;

// ---- the S-box circuit

// The AES S-box on eight bit planes (q[i] holds bit i of every byte): the
// 113-gate circuit of Boyar and Peralta, "A depth-16 circuit for the AES
// S-box" (2011). Its inputs x0..x7 and outputs s0..s7 are numbered from the
// most significant bit.
void SubBytes(uint64_t q[8]) {
  const uint64_t x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4];
  const uint64_t x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];
  // Top linear layer.
  const uint64_t y14 = x3 ^ x5, y13 = x0 ^ x6, y9 = x0 ^ x3, y8 = x0 ^ x5;
  const uint64_t t0 = x1 ^ x2, y1 = t0 ^ x7, y4 = y1 ^ x3, y12 = y13 ^ y14;
  const uint64_t y2 = y1 ^ x0, y5 = y1 ^ x6, y3 = y5 ^ y8, t1 = x4 ^ y12;
  const uint64_t y15 = t1 ^ x5, y20 = t1 ^ x1, y6 = y15 ^ x7, y10 = y15 ^ t0;
  const uint64_t y11 = y20 ^ y9, y7 = x7 ^ y11, y17 = y10 ^ y11, y19 = y10 ^ y8;
  const uint64_t y16 = t0 ^ y11, y21 = y13 ^ y16, y18 = x0 ^ y16;
  // Non-linear middle: the inversion in GF(2^4)^2.
  const uint64_t t2 = y12 & y15, t3 = y3 & y6, t4 = t3 ^ t2, t5 = y4 & x7;
  const uint64_t t6 = t5 ^ t2, t7 = y13 & y16, t8 = y5 & y1, t9 = t8 ^ t7;
  const uint64_t t10 = y2 & y7, t11 = t10 ^ t7, t12 = y9 & y11, t13 = y14 & y17;
  const uint64_t t14 = t13 ^ t12, t15 = y8 & y10, t16 = t15 ^ t12, t17 = t4 ^ t14;
  const uint64_t t18 = t6 ^ t16, t19 = t9 ^ t14, t20 = t11 ^ t16, t21 = t17 ^ y20;
  const uint64_t t22 = t18 ^ y19, t23 = t19 ^ y21, t24 = t20 ^ y18, t25 = t21 ^ t22;
  const uint64_t t26 = t21 & t23, t27 = t24 ^ t26, t28 = t25 & t27, t29 = t28 ^ t22;
  const uint64_t t30 = t23 ^ t24, t31 = t22 ^ t26, t32 = t31 & t30, t33 = t32 ^ t24;
  const uint64_t t34 = t23 ^ t33, t35 = t27 ^ t33, t36 = t24 & t35, t37 = t36 ^ t34;
  const uint64_t t38 = t27 ^ t36, t39 = t29 & t38, t40 = t25 ^ t39, t41 = t40 ^ t37;
  const uint64_t t42 = t29 ^ t33, t43 = t29 ^ t40, t44 = t33 ^ t37, t45 = t42 ^ t41;
  const uint64_t z0 = t44 & y15, z1 = t37 & y6, z2 = t33 & x7, z3 = t43 & y16;
  const uint64_t z4 = t40 & y1, z5 = t29 & y7, z6 = t42 & y11, z7 = t45 & y17;
  const uint64_t z8 = t41 & y10, z9 = t44 & y12, z10 = t37 & y3, z11 = t33 & y4;
  const uint64_t z12 = t43 & y13, z13 = t40 & y5, z14 = t29 & y2, z15 = t42 & y9;
  const uint64_t z16 = t45 & y14, z17 = t41 & y8;
  // Bottom linear layer, with the affine constant 0x63 as complements.
  const uint64_t t46 = z15 ^ z16, t47 = z10 ^ z11, t48 = z5 ^ z13, t49 = z9 ^ z10;
  const uint64_t t50 = z2 ^ z12, t51 = z2 ^ z5, t52 = z7 ^ z8, t53 = z0 ^ z3;
  const uint64_t t54 = z6 ^ z7, t55 = z16 ^ z17, t56 = z12 ^ t48, t57 = t50 ^ t53;
  const uint64_t t58 = z4 ^ t46, t59 = z3 ^ t54, t60 = t46 ^ t57, t61 = z14 ^ t57;
  const uint64_t t62 = t52 ^ t58, t63 = t49 ^ t58, t64 = z4 ^ t59, t65 = t61 ^ t62;
  const uint64_t t66 = z1 ^ t63, t67 = t64 ^ t65;
  const uint64_t s0 = t59 ^ t63, s6 = t56 ^ ~t62, s7 = t48 ^ ~t60, s3 = t53 ^ t66;
  const uint64_t s4 = t51 ^ t66, s5 = t47 ^ t65, s1 = t64 ^ ~s3, s2 = t55 ^ ~t67;
  q[7] = s0;
  q[6] = s1;
  q[5] = s2;
  q[4] = s3;
  q[3] = s4;
  q[2] = s5;
  q[1] = s6;
  q[0] = s7;
}

// The inverse S-box's affine map y -> A^-1 (y + 0x63) on bit planes: bit i
// is y(i-1) + y(i-3) + y(i-6) + bit i of 0x05. The inverse S-box is then
// this map, the S-box, and this map again, since inversion = map o S-box.
void InverseAffine(uint64_t q[8]) {
  uint64_t r[8];
  for (int i = 0; i < 8; ++i) r[i] = q[(i + 7) % 8] ^ q[(i + 5) % 8] ^ q[(i + 2) % 8];
  r[0] = ~r[0];
  r[2] = ~r[2];
  std::memcpy(q, r, sizeof r);
}

void InvSubBytes(uint64_t q[8]) {
  InverseAffine(q);
  SubBytes(q);
  InverseAffine(q);
}

// ---- the layout
//
// Bit p of a plane is byte p of the four blocks: p = 16 block + 4 column +
// row, the order of the bytes in memory.

// An 8x8 bit matrix (byte k = row k) transposed in place.
constexpr uint64_t TransposeBits(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}
static_assert(TransposeBits(0x0000000000000002ull) == 0x0000000000000100ull);
static_assert(TransposeBits(0x8000000000000000ull) == 0x8000000000000000ull);

// The 8x8 byte matrix (word g = row g) transposed in place.
void TransposeBytes(uint64_t w[8]) {
  for (int g = 0; g < 4; ++g) {
    const uint64_t a = w[g], b = w[g + 4];
    w[g] = (a & 0x00000000FFFFFFFFull) | (b << 32);
    w[g + 4] = (a >> 32) | (b & 0xFFFFFFFF00000000ull);
  }
  for (int g : {0, 1, 4, 5}) {
    const uint64_t a = w[g], b = w[g + 2];
    w[g] = (a & 0x0000FFFF0000FFFFull) | ((b & 0x0000FFFF0000FFFFull) << 16);
    w[g + 2] = ((a >> 16) & 0x0000FFFF0000FFFFull) | (b & 0xFFFF0000FFFF0000ull);
  }
  for (int g = 0; g < 8; g += 2) {
    const uint64_t a = w[g], b = w[g + 1];
    w[g] = (a & 0x00FF00FF00FF00FFull) | ((b & 0x00FF00FF00FF00FFull) << 8);
    w[g + 1] = ((a >> 8) & 0x00FF00FF00FF00FFull) | (b & 0xFF00FF00FF00FF00ull);
  }
}

// 64 bytes into eight planes: bits within bytes, then bytes across words.
void Slice(const uint8_t in[64], uint64_t q[8]) {
  for (int g = 0; g < 8; ++g) q[g] = TransposeBits(LoadLE64(in + 8 * g));
  TransposeBytes(q);
}

void Unslice(uint64_t q[8], uint8_t out[64]) {
  TransposeBytes(q);
  for (int g = 0; g < 8; ++g) StoreLE64(out + 8 * g, TransposeBits(q[g]));
}

// ---- the linear layers

constexpr uint64_t kRow0 = 0x1111111111111111ull;

// Each 16-bit lane rotated towards bit 0 by S.
inline uint64_t RotateLanes(uint64_t x, int s) {
  const uint64_t low = 0x0001000100010001ull * ((uint64_t{1} << (16 - s)) - 1);
  return ((x >> s) & low) | ((x << (16 - s)) & ~low);
}

// Row r of each column moves r columns to the left.
inline uint64_t ShiftRowsPlane(uint64_t x) {
  return (x & kRow0) | RotateLanes(x & (kRow0 << 1), 4) | RotateLanes(x & (kRow0 << 2), 8) |
         RotateLanes(x & (kRow0 << 3), 12);
}
inline uint64_t InvShiftRowsPlane(uint64_t x) {
  return (x & kRow0) | RotateLanes(x & (kRow0 << 1), 12) | RotateLanes(x & (kRow0 << 2), 8) |
         RotateLanes(x & (kRow0 << 3), 4);
}

void ShiftRows(uint64_t q[8]) {
  for (int i = 0; i < 8; ++i) q[i] = ShiftRowsPlane(q[i]);
}
void InvShiftRows(uint64_t q[8]) {
  for (int i = 0; i < 8; ++i) q[i] = InvShiftRowsPlane(q[i]);
}

// Row r + 1 (r + 2, r + 3) of the same column, at row r.
inline uint64_t NextRow(uint64_t x) {
  return ((x >> 1) & 0x7777777777777777ull) | ((x << 3) & 0x8888888888888888ull);
}
inline uint64_t RowPlusTwo(uint64_t x) {
  return ((x >> 2) & 0x3333333333333333ull) | ((x << 2) & 0xCCCCCCCCCCCCCCCCull);
}
inline uint64_t RowPlusThree(uint64_t x) {
  return ((x >> 3) & 0x1111111111111111ull) | ((x << 1) & 0xEEEEEEEEEEEEEEEEull);
}

// x * 2 in GF(2^8) on planes: a shift of the planes with the reduction
// x^8 = x^4 + x^3 + x + 1.
void Times2(const uint64_t a[8], uint64_t r[8]) {
  r[0] = a[7];
  r[1] = a[0] ^ a[7];
  r[2] = a[1];
  r[3] = a[2] ^ a[7];
  r[4] = a[3] ^ a[7];
  r[5] = a[4];
  r[6] = a[5];
  r[7] = a[6];
}

// b_r = 2 a_r + 3 a_(r+1) + a_(r+2) + a_(r+3) = 2 (a_r + a_(r+1)) + a_(r+1)
// + a_(r+2) + a_(r+3).
void MixColumns(uint64_t q[8]) {
  uint64_t t[8];
  uint64_t u[8];
  uint64_t rest[8];
  for (int i = 0; i < 8; ++i) {
    const uint64_t n1 = NextRow(q[i]);
    t[i] = q[i] ^ n1;
    rest[i] = n1 ^ RowPlusTwo(q[i]) ^ RowPlusThree(q[i]);
  }
  Times2(t, u);
  for (int i = 0; i < 8; ++i) q[i] = u[i] ^ rest[i];
}

// InvMixColumns = MixColumns after a_r += 4 (a_r + a_(r+2)): the inverse
// matrix (14, 11, 13, 9) is (2, 3, 1, 1) times (5, 0, 4, 0).
void InvMixColumns(uint64_t q[8]) {
  uint64_t t[8];
  uint64_t u[8];
  for (int i = 0; i < 8; ++i) t[i] = q[i] ^ RowPlusTwo(q[i]);
  Times2(t, u);
  Times2(u, t);
  for (int i = 0; i < 8; ++i) q[i] ^= t[i];
  MixColumns(q);
}

inline void AddRoundKey(uint64_t q[8], const uint64_t k[8]) {
  for (int i = 0; i < 8; ++i) q[i] ^= k[i];
}

void EncryptSliced(const TAesSlicedKeys& keys, int rounds, uint64_t q[8]) {
  AddRoundKey(q, keys.q[0]);
  for (int r = 1; r < rounds; ++r) {
    SubBytes(q);
    ShiftRows(q);
    MixColumns(q);
    AddRoundKey(q, keys.q[r]);
  }
  SubBytes(q);
  ShiftRows(q);
  AddRoundKey(q, keys.q[rounds]);
}

void DecryptSliced(const TAesSlicedKeys& keys, int rounds, uint64_t q[8]) {
  AddRoundKey(q, keys.q[rounds]);
  for (int r = rounds - 1; r > 0; --r) {
    InvShiftRows(q);
    InvSubBytes(q);
    AddRoundKey(q, keys.q[r]);
    InvMixColumns(q);
  }
  InvShiftRows(q);
  InvSubBytes(q);
  AddRoundKey(q, keys.q[0]);
}

template <void (*Transform)(const TAesSlicedKeys&, int, uint64_t*)>
void RunBlocks(const TAesSlicedKeys& keys, int rounds, uint8_t* data, size_t blocks) {
  alignas(16) uint8_t buffer[64];
  uint64_t q[8];
  while (blocks != 0) {
    const size_t n = blocks < 4 ? blocks : 4;
    uint8_t* io = data;
    if (n < 4) {
      std::memset(buffer, 0, sizeof buffer);
      std::memcpy(buffer, data, 16 * n);
      io = buffer;
    }
    Slice(io, q);
    Transform(keys, rounds, q);
    Unslice(q, io);
    if (n < 4) std::memcpy(data, buffer, 16 * n);
    data += 16 * n;
    blocks -= n;
  }
  SecureZero(buffer, sizeof buffer);
  SecureZero(q, sizeof q);
}

// GF(2^8) x 2 on one byte, with the reduction chosen by mask.
inline uint8_t XTime(uint8_t a) {
  return static_cast<uint8_t>((a << 1) ^ (0x1B & ct::MaskFromBit(a >> 7)));
}

}  // namespace

uint32_t SlicedSubWord(uint32_t word) {
  uint64_t q[8];
  for (int i = 0; i < 8; ++i) {
    uint64_t plane = 0;
    for (int k = 0; k < 4; ++k) plane |= uint64_t((word >> (8 * k + i)) & 1) << k;
    q[i] = plane;
  }
  SubBytes(q);
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 4; ++k) out |= uint32_t((q[i] >> k) & 1) << (8 * k + i);
  }
  SecureZero(q, sizeof q);
  return out;
}

void ExpandKey(const uint8_t* key, size_t keyBytes, TSubWord subWord, uint8_t* encKeys) {
  const int nk = static_cast<int>(keyBytes / 4);
  const int total = 4 * (nk + 7);  // 4 (rounds + 1), rounds = nk + 6
  uint32_t w[60];
  for (int i = 0; i < nk; ++i) w[i] = LoadLE32(key + 4 * i);
  uint32_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      // RotWord moves the first byte last: with the bytes in little-endian
      // order that is a right rotation by 8.
      const uint32_t s = subWord(temp);
      temp = ((s >> 8) | (s << 24)) ^ rcon;
      rcon = XTime(static_cast<uint8_t>(rcon));
    } else if (nk > 6 && i % nk == 4) {
      temp = subWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (int i = 0; i < total; ++i) StoreLE32(encKeys + 4 * i, w[i]);
  SecureZero(w, sizeof w);
}

void InverseRoundKeys(const uint8_t* encKeys, int rounds, uint8_t* decKeys) {
  for (int r = 0; r <= rounds; ++r) {
    const uint8_t* src = encKeys + 16 * (rounds - r);
    uint8_t* dst = decKeys + 16 * r;
    if (r == 0 || r == rounds) {
      std::memcpy(dst, src, 16);
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      const uint8_t* a = src + 4 * c;
      // a * 14, 9, 13, 11 from the doublings a2, a4, a8.
      uint8_t a2[4], a4[4], a8[4];
      for (int i = 0; i < 4; ++i) {
        a2[i] = XTime(a[i]);
        a4[i] = XTime(a2[i]);
        a8[i] = XTime(a4[i]);
      }
      for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4, k = (i + 2) % 4, l = (i + 3) % 4;
        const uint8_t m14 = a8[i] ^ a4[i] ^ a2[i];
        const uint8_t m11 = a8[j] ^ a2[j] ^ a[j];
        const uint8_t m13 = a8[k] ^ a4[k] ^ a[k];
        const uint8_t m9 = a8[l] ^ a[l];
        dst[4 * c + i] = m14 ^ m11 ^ m13 ^ m9;
      }
      SecureZero(a2, 4);
      SecureZero(a4, 4);
      SecureZero(a8, 4);
    }
  }
}

void SliceRoundKeys(const uint8_t* encKeys, int rounds, TAesSlicedKeys& out) {
  alignas(16) uint8_t four[64];
  for (int r = 0; r <= rounds; ++r) {
    for (int b = 0; b < 4; ++b) std::memcpy(four + 16 * b, encKeys + 16 * r, 16);
    Slice(four, out.q[r]);
  }
  SecureZero(four, sizeof four);
}

void SlicedEncryptBlocks(const TAesSlicedKeys& keys, int rounds, uint8_t* data, size_t blocks) {
  RunBlocks<&EncryptSliced>(keys, rounds, data, blocks);
}

void SlicedDecryptBlocks(const TAesSlicedKeys& keys, int rounds, uint8_t* data, size_t blocks) {
  RunBlocks<&DecryptSliced>(keys, rounds, data, blocks);
}

}  // namespace orvelle::aes_detail
