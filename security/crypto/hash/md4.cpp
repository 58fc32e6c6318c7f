/*
 * Computes MD4 and supplies the buffering, padding and digest output that derived hashes reuse.
 * HashCore passes whole 64-byte blocks to the virtual Compress, and HashFinal reaches the derived
 * padding through the virtual PadAndFinish. These steps share count_, buffer_ and state_, which
 * Initialize must reset before another message.
 */
#include "security/crypto/hash/md4.h"

#include <cstring>

#include "security/crypto/hash/hash_internal.h"

namespace orvelle {

using namespace hash_internal;

THash_MD4::THash_MD4() {
  THash_MD4::Initialize();
}

THash_MD4::~THash_MD4() {
  SecureZero(buffer_, sizeof buffer_);
  SecureZero(state_, sizeof state_);
}

void THash_MD4::Initialize() {
  count_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  // Clears words 4..7 too, which MD4 itself does not use.
  std::memset(state_, 0, sizeof state_);
  state_[0] = 0x67452301u;
  state_[1] = 0xefcdab89u;
  state_[2] = 0x98badcfeu;
  state_[3] = 0x10325476u;
}

void THash_MD4::HashCore(const uint8_t* data, size_t count) {
  AbsorbBlocks(buffer_, count_, data, count,
               [this](const uint8_t* blocks, size_t n) { Compress(blocks, n); });
}

TBytes THash_MD4::HashFinal() {
  TBytes digest(static_cast<size_t>(GetHashSize()));
  PadAndFinish(digest.data());
  return digest;
}

void THash_MD4::PadToLength() {
  // Stopping at 56 leaves eight bytes for the length: a 55-byte tail still fits with its 0x80, a
  // 56-byte tail costs an extra block.
  PadToLengthField<56>(buffer_, count_,
                       [this](const uint8_t* blocks, size_t n) { Compress(blocks, n); });
}

void THash_MD4::PadAndFinish(uint8_t* out) {
  PadToLength();
  // Padding does not advance count_, so this is the length of the message alone, in bits modulo
  // 2^64.
  const uint64_t bits = count_ << 3;
  StoreLE32(buffer_ + 56, static_cast<uint32_t>(bits));
  StoreLE32(buffer_ + 60, static_cast<uint32_t>(bits >> 32));
  Compress(buffer_, 1);
  const size_t size = static_cast<size_t>(GetHashSize());
  // Writes four bytes at a time, so the digest size must be a multiple of 4.
  for (size_t i = 0; i < size; i += 4) StoreLE32(out + i, state_[i / 4]);
}

void THash_MD4::Compress(const uint8_t* blocks, size_t count) {
  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  static constexpr int kR2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int kR3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static constexpr int kS1[4] = {3, 7, 11, 19};
  static constexpr int kS2[4] = {3, 5, 9, 13};
  static constexpr int kS3[4] = {3, 9, 11, 15};
  for (; count > 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(blocks + 4 * i);
    uint32_t v[4] = {state_[0], state_[1], state_[2], state_[3]};
    // v[(4 - i) % 4] plays "a" in step i; the others follow in order.
    for (int i = 0; i < 16; ++i) {
      // In step 1 the target is v[3], with v[0], v[1] and v[2] as inputs; after 16 steps each word
      // is back in its role.
      uint32_t& a = v[(16 - i) % 4];
      a = Rotl32(a + f(v[(17 - i) % 4], v[(18 - i) % 4], v[(19 - i) % 4]) + x[i], kS1[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
      uint32_t& a = v[(16 - i) % 4];
      a = Rotl32(a + g(v[(17 - i) % 4], v[(18 - i) % 4], v[(19 - i) % 4]) + x[kR2[i]] + 0x5a827999u,
                 kS2[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
      uint32_t& a = v[(16 - i) % 4];
      a = Rotl32(a + h(v[(17 - i) % 4], v[(18 - i) % 4], v[(19 - i) % 4]) + x[kR3[i]] + 0x6ed9eba1u,
                 kS3[i % 4]);
    }
    for (int i = 0; i < 4; ++i) state_[i] += v[i];
    SecureZero(x, sizeof x);
  }
}

}  // namespace orvelle
