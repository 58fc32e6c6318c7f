/*
 * Implements DES and two- or three-key triple DES on 8-byte blocks, with the bit permutations and
 * S-boxes turned into lookup tables at compile time. MakeSubkeys turns 8 key bytes into sixteen
 * round keys, stored in reverse for decryption, so that Crypt runs the same code in both
 * directions and merely gets other schedules. Single DES passes it one schedule and triple DES
 * three. SetKeyCore prepares the schedules for both directions, so it must come before the first
 * block.
 */
#include "security/crypto/cipher/des.h"

#include <array>
#include <bit>
#include <cstring>

namespace orvelle {

namespace {

using cipher_detail::LoadBE32;
using cipher_detail::StoreBE32;
using cipher_detail::Wipe;

// FIPS 46-3 tables; bit positions count from 1 at the most significant bit.
constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// No multiple of 8 appears here, so the lowest bit of each key byte, its parity bit, has no effect
// on the subkeys.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries select from the C half (positions 1 to 28) and the last 24 from D (29 to
// 56), so eight of the 56 bits sit out in each round.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the width of C and D, so both halves are back at their starting value
// after round 16.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kDesSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Compile-time check on the typed-in table: each row must hold 0 to 15 once. A duplicate leaves a
// bit of seen unset and stops the build, though two swapped entries in a row would still pass.
constexpr bool SBoxRowsArePermutations() {
  for (const auto& box : kDesSBox) {
    for (int row = 0; row < 4; ++row) {
      unsigned seen = 0;
      for (int col = 0; col < 16; ++col) seen |= 1u << box[row * 16 + col];
      if (seen != 0xFFFF) return false;
    }
  }
  return true;
}
static_assert(SBoxRowsArePermutations());

// out bit j := in bit perm[j], over widths given in bits.
constexpr uint64_t Permute(uint64_t in, int in_bits, const uint8_t* perm, int out_bits) {
  uint64_t out = 0;
  // Positions count from 1 at the top, hence the shift by in_bits - perm[j]: the first entry of
  // kIP, 58, shifts a 64-bit input right by 6. The first bit picked ends up as the highest bit of
  // the result.
  for (int j = 0; j < out_bits; ++j) out = (out << 1) | ((in >> (in_bits - perm[j])) & 1);
  return out;
}

// The tables take 34 KiB: two of 8 x 256 eight-byte entries and one of 8 x 64 four-byte entries.
struct TDesTables {
  uint64_t ip[8][256];  // initial permutation, per input byte
  uint64_t fp[8][256];  // final permutation
  uint32_t sp[8][64];   // S-box i followed by P, indexed by the six input bits
};

constexpr TDesTables MakeTables() {
  TDesTables t{};
  uint8_t inverse[64] = {};
  // If output bit i + 1 of the initial permutation comes from position kIP[i], the inverse must
  // fetch position kIP[i] from i + 1. With kIP[0] = 58, inverse[57] becomes 1.
  for (int i = 0; i < 64; ++i) inverse[kIP[i] - 1] = uint8_t(i + 1);
  for (int byte = 0; byte < 8; ++byte) {
    for (int v = 0; v < 256; ++v) {
      const uint64_t in = uint64_t(v) << (56 - 8 * byte);
      t.ip[byte][v] = Permute(in, 64, kIP, 64);
      t.fp[byte][v] = Permute(in, 64, inverse, 64);
    }
  }
  for (int box = 0; box < 8; ++box) {
    for (int x = 0; x < 64; ++x) {
      // The outer two of the six bits give the row and the inner four the column. For box 0 and x
      // = 27 (011011) that is row 1, column 13, which holds 5; shifted to the top nibble it is
      // 0x50000000, and P spreads it to 0x00008002.
      const int row = ((x >> 4) & 2) | (x & 1);
      const int col = (x >> 1) & 15;
      const uint64_t s = uint64_t(kDesSBox[box][row * 16 + col]) << (28 - 4 * box);
      t.sp[box][x] = uint32_t(Permute(s, 32, kP, 32));
    }
  }
  return t;
}

constexpr TDesTables kTables = MakeTables();

// A bit permutation can be done byte by byte, since each input bit lands on its own output bit:
// eight lookups ORed together replace 64 single-bit steps.
uint64_t ByteTablePermute(uint64_t in, const uint64_t (&table)[8][256]) {
  uint64_t out = 0;
  for (int byte = 0; byte < 8; ++byte) out |= table[byte][(in >> (56 - 8 * byte)) & 0xFF];
  return out;
}

inline uint32_t F(uint32_t r, const uint8_t k[8]) {
  uint32_t out = 0;
  // Expansion group i is the six bits from position 4i (cyclically, 32
  // before 1) onwards.
  for (int i = 0; i < 8; ++i) {
    // Group 0 rotates right by 27, bringing bit 32 and bits 1 to 5 into the low six places. Group
    // 7 would need -1, which the mask turns into 31, giving bits 28 to 32 and then bit 1.
    const uint32_t group = std::rotr(r, (27 - 4 * i) & 31) & 0x3F;
    // Table entries of different boxes share no bits after P, so XOR simply merges them.
    out ^= kTables.sp[i][group ^ k[i]];
  }
  return out;
}

}  // namespace

TCipherInfo TCipher_1DES::GetCipherInfo() {
  // 256 is the size in bytes of the two schedules, each 16 rounds of 8 six-bit groups kept one to
  // a byte.
  return {8, 256, TKeySizes(64, 64, 0)};
}

TCipher_1DES::TCipher_1DES() : TSymmetricAlgorithm(GetCipherInfo()) {}
// Lets a derived cipher hand its own block and key sizes to the base class.
TCipher_1DES::TCipher_1DES(const TCipherInfo& info) : TSymmetricAlgorithm(info) {}

TCipher_1DES::~TCipher_1DES() {
  WipeKeySchedule();
}

void TCipher_1DES::WipeKeySchedule() {
  Wipe(encrypt_, sizeof encrypt_);
  Wipe(decrypt_, sizeof decrypt_);
}

void TCipher_1DES::MakeSubkeys(const uint8_t key[8], bool decrypt, TSubkeys& out) {
  const uint64_t k = (uint64_t(LoadBE32(key)) << 32) | LoadBE32(key + 4);
  const uint64_t cd = Permute(k, 64, kPC1, 56);
  uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF;
  uint32_t d = uint32_t(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    const int s = kShifts[round];
    // C and D are 28-bit registers held in 32-bit words, so the rotation wraps at 28 and the mask
    // drops the bits pushed above it.
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    const uint64_t sub = Permute((uint64_t(c) << 28) | d, 56, kPC2, 48);
    // Decryption is the same network with the round keys reversed, so round 0 goes to slot 15 and
    // Crypt needs no direction flag.
    const int slot = decrypt ? 15 - round : round;
    // The 48 bits are split from the top into the eight six-bit groups that F XORs with its
    // expansion groups.
    for (int g = 0; g < 8; ++g) out[slot][g] = uint8_t((sub >> (42 - 6 * g)) & 0x3F);
  }
}

// Runs count DES passes over the block in place, one per schedule in the order given; whether a
// pass encrypts or decrypts depends only on how its schedule was built.
void TCipher_1DES::Crypt(uint8_t block[8], const TSubkeys* const* schedules, int count) {
  const uint64_t in = (uint64_t(LoadBE32(block)) << 32) | LoadBE32(block + 4);
  const uint64_t permuted = ByteTablePermute(in, kTables.ip);
  uint32_t l = uint32_t(permuted >> 32);
  uint32_t r = uint32_t(permuted);
  for (int pass = 0; pass < count; ++pass) {
    const TSubkeys& keys = *schedules[pass];
    for (int round = 0; round < 16; ++round) {
      const uint32_t t = l ^ F(r, keys[round]);
      l = r;
      r = t;
    }
    // The swap after the last round; the next pass's initial permutation
    // would undo the final one, so both are left out between passes.
    const uint32_t t = l;
    l = r;
    r = t;
  }
  const uint64_t out = ByteTablePermute((uint64_t(l) << 32) | r, kTables.fp);
  StoreBE32(block, uint32_t(out >> 32));
  StoreBE32(block + 4, uint32_t(out));
}

void TCipher_1DES::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  MakeSubkeys(key.data(), false, encrypt_);
  MakeSubkeys(key.data(), true, decrypt_);
  FinishKeySetup(iv);
}

void TCipher_1DES::EncodeBlock(uint8_t* block, size_t /*count*/) {
  const TSubkeys* s[1] = {&encrypt_};
  Crypt(block, s, 1);
}

void TCipher_1DES::DecodeBlock(uint8_t* block, size_t /*count*/) {
  const TSubkeys* s[1] = {&decrypt_};
  Crypt(block, s, 1);
}

TCipherInfo TCipher_3DES::GetCipherInfo() {
  // 768 is the size in bytes of six schedules of 128 each, three per direction.
  return {8, 768, TKeySizes(128, 192, 64)};
}

TCipher_3DES::TCipher_3DES() : TCipher_1DES(GetCipherInfo()) {}

TCipher_3DES::~TCipher_3DES() {
  // The base destructor wipes only the schedules declared there, and by then this class's override
  // can no longer be reached, so its own are wiped here.
  Wipe(schedules_, sizeof schedules_);
}

void TCipher_3DES::WipeKeySchedule() {
  TCipher_1DES::WipeKeySchedule();
  Wipe(schedules_, sizeof schedules_);
}

void TCipher_3DES::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  const uint8_t* k1 = key.data();
  const uint8_t* k2 = key.data() + 8;
  // A 16-byte key is the two-key form, in which the first key serves again as the third.
  const uint8_t* k3 = key.size() == 24 ? key.data() + 16 : k1;
  // Entries 0 to 2 encrypt with k1, decrypt with k2 and encrypt with k3. Entries 3 to 5 undo that,
  // so both the order of the keys and the direction of each pass are reversed.
  MakeSubkeys(k1, false, schedules_[0]);
  MakeSubkeys(k2, true, schedules_[1]);
  MakeSubkeys(k3, false, schedules_[2]);
  MakeSubkeys(k3, true, schedules_[3]);
  MakeSubkeys(k2, false, schedules_[4]);
  MakeSubkeys(k1, true, schedules_[5]);
  FinishKeySetup(iv);
}

void TCipher_3DES::EncodeBlock(uint8_t* block, size_t /*count*/) {
  const TSubkeys* s[3] = {&schedules_[0], &schedules_[1], &schedules_[2]};
  Crypt(block, s, 3);
}

void TCipher_3DES::DecodeBlock(uint8_t* block, size_t /*count*/) {
  const TSubkeys* s[3] = {&schedules_[3], &schedules_[4], &schedules_[5]};
  Crypt(block, s, 3);
}

}  // namespace orvelle
