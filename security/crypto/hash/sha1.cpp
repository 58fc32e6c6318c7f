/*
 * Computes SHA-1 and gives the SHA family its big-endian padding and digest output. PadAndFinish
 * closes the message through the virtual Compress, so SHA-224 and SHA-256 use it as well. For
 * SHA-1, Compress picks the ShaNi or the portable routine, and both update the same state words.
 */
#include "security/crypto/hash/sha1.h"

#include <cstring>

#include "security/crypto/cpu_features.h"
#include "security/crypto/hash/hash_internal.h"

namespace orvelle {

using namespace hash_internal;

void THash_SHA::PadAndFinish(uint8_t* out) {
  PadToLength();
  // PadToLength left bytes 56..63 free for this.
  StoreBE64(buffer_ + 56, count_ << 3);
  Compress(buffer_, 1);
  const size_t size = static_cast<size_t>(GetHashSize());
  for (size_t i = 0; i < size; i += 4) StoreBE32(out + i, state_[i / 4]);
}

THash_SHA1::THash_SHA1() {
  THash_SHA1::Initialize();
}

void THash_SHA1::Initialize() {
  // The base call zeroes state_ past word 3, so the fifth word must be set after it.
  THash_MD4::Initialize();
  state_[4] = 0xc3d2e1f0u;
}

void THash_SHA1::Compress(const uint8_t* blocks, size_t count) {
  if (HasShaNi()) {
    Sha1CompressShaNi(state_, blocks, count);
  } else {
    Sha1CompressPortable(state_, blocks, count);
  }
}

namespace hash_internal {

void Sha1CompressPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
  uint32_t w[80];
  for (; count > 0; --count, blocks += 64) {
    for (int t = 0; t < 16; ++t) w[t] = LoadBE32(blocks + 4 * t);
    // Expands 16 message words to 80; each new word needs only earlier ones, as in w[16] from
    // w[13], w[8], w[2] and w[0].
    for (int t = 16; t < 80; ++t) w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // One loop per round function keeps the loop bodies free of branches.
    auto step = [&](uint32_t f, uint32_t k, int t) {
      uint32_t tmp = Rotl32(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = Rotl32(b, 30);
      b = a;
      a = tmp;
    };
    for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5a827999u, t);
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ed9eba1u, t);
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8f1bbcdcu, t);
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xca62c1d6u, t);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
  SecureZero(w, sizeof w);
}

}  // namespace hash_internal

}  // namespace orvelle
