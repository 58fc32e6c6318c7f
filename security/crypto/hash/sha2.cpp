/*
 * Computes SHA-224 and SHA-256 on 64-byte blocks of 32-bit words, and SHA-384 and SHA-512 on
 * 128-byte blocks of 64-bit words. The first pair takes buffering, padding and output from its
 * base classes and adds initial values and a Compress that selects the ShaNi or portable routine.
 * The second pair has its own framing: HashCore absorbs, HashFinal calls HashFinalInto, and both
 * paths end in Compress. Within each pair the variants differ only in starting state and digest
 * length. Initialize must run before each further message, since finishing does not restore the
 * starting state.
 */
#include "security/crypto/hash/sha2.h"

#include <cstring>

#include "security/crypto/cpu_features.h"
#include "security/crypto/hash/hash_internal.h"

namespace orvelle {

using namespace hash_internal;

namespace {

// One constant per round, indexed by the round number 0..79.
constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

}  // namespace

namespace hash_internal {

// The extern declaration in hash_internal.h gives this table external linkage; a plain const at
// namespace scope would be private to this source file.
const uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u,
};

}  // namespace hash_internal

// ---- SHA-256 / SHA-224 ----

THash_SHA2_256::THash_SHA2_256() {
  THash_SHA2_256::Initialize();
}

void THash_SHA2_256::Initialize() {
  // Resets count_ and buffer_; the four MD4 words it also loads are overwritten by the copy of all
  // eight words below.
  THash_MD4::Initialize();
  static constexpr uint32_t kInit[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                        0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  std::memcpy(state_, kInit, sizeof kInit);
}

void THash_SHA2_256::Compress(const uint8_t* blocks, size_t count) {
  if (HasShaNi()) {
    Sha256CompressShaNi(state_, blocks, count);
  } else {
    Sha256CompressPortable(state_, blocks, count);
  }
}

THash_SHA2_224::THash_SHA2_224() {
  THash_SHA2_224::Initialize();
}

void THash_SHA2_224::Initialize() {
  // Goes straight to the THash_MD4 reset, since the SHA-256 values would be overwritten anyway.
  THash_MD4::Initialize();
  static constexpr uint32_t kInit[8] = {0xc1059ed8u, 0x367cd507u, 0x3070dd17u, 0xf70e5939u,
                                        0xffc00b31u, 0x68581511u, 0x64f98fa7u, 0xbefa4fa4u};
  std::memcpy(state_, kInit, sizeof kInit);
}

namespace hash_internal {

// Expands each block into w, runs 64 rounds on a copy of the state and adds the copy back. With a
// count of 0 the state is unchanged.
void Sha256CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t count) {
  uint32_t w[64];
  for (; count > 0; --count, blocks += 64) {
    for (int t = 0; t < 16; ++t) w[t] = LoadBE32(blocks + 4 * t);
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = Rotr32(w[t - 15], 7) ^ Rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = Rotr32(w[t - 2], 17) ^ Rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
      // Sums wrap modulo 2^32, as the algorithm requires. w[16] draws on w[0], w[1], w[9] and
      // w[14], so t must ascend.
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Eight rounds per pass; the roles of the working variables rotate by
    // argument order instead of by moving values around.
    auto round = [&w](uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f,
                      uint32_t g, uint32_t& h, int t) {
      uint32_t t1 = h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + ((e & f) ^ (~e & g)) +
                    kSha256K[t] + w[t];
      // Only d and h change: d becomes the next round's e and h its a, so the caller passes the
      // letters shifted by one place next time.
      d += t1;
      h = t1 + (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    };
    for (int t = 0; t < 64; t += 8) {
      round(a, b, c, d, e, f, g, h, t);
      round(h, a, b, c, d, e, f, g, t + 1);
      round(g, h, a, b, c, d, e, f, t + 2);
      round(f, g, h, a, b, c, d, e, t + 3);
      round(e, f, g, h, a, b, c, d, t + 4);
      round(d, e, f, g, h, a, b, c, t + 5);
      round(c, d, e, f, g, h, a, b, t + 6);
      round(b, c, d, e, f, g, h, a, t + 7);
    }
    // Eight shifts bring every letter back to its own role, so a..h line up with state[0..7]
    // again.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
  // w holds words derived from the message; each block overwrites it, so it is wiped once, after
  // the last.
  SecureZero(w, sizeof w);
}

}  // namespace hash_internal

// ---- SHA-512 / SHA-384 ----

THash_SHA2_512::THash_SHA2_512() {
  THash_SHA2_512::Initialize();
}

// Needed here because this class does not descend from THash_MD4, whose destructor wipes the
// fields of the 32-bit hashes.
THash_SHA2_512::~THash_SHA2_512() {
  SecureZero(buffer_, sizeof buffer_);
  SecureZero(state_, sizeof state_);
}

void THash_SHA2_512::Initialize() {
  count_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  static constexpr uint64_t kInit[8] = {
      0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
      0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};
  std::memcpy(state_, kInit, sizeof kInit);
}

void THash_SHA2_512::HashCore(const uint8_t* data, size_t count) {
  // The lambda lets AbsorbBlocks reach the protected Compress; the block size 128 is deduced from
  // the type of buffer_.
  AbsorbBlocks(buffer_, count_, data, count,
               [this](const uint8_t* blocks, size_t n) { Compress(blocks, n); });
}

TBytes THash_SHA2_512::HashFinal() {
  // GetHashSize is virtual, so a SHA-384 object gets a 48-byte buffer here.
  TBytes digest(static_cast<size_t>(GetHashSize()));
  HashFinalInto(digest.data());
  return digest;
}

void THash_SHA2_512::HashFinalInto(uint8_t* out) {
  // Leaves 16 bytes for the length: a tail of 111 bytes fits with its 0x80, one of 112 forces an
  // extra block.
  PadToLengthField<112>(buffer_, count_,
                        [this](const uint8_t* blocks, size_t n) { Compress(blocks, n); });
  // 128-bit bit count; the byte count is 64 bits, so the top word holds only
  // its three highest bits.
  StoreBE64(buffer_ + 112, count_ >> 61);
  // The shift drops the three bits stored above: 2^61 bytes give a high word of 1 and a low word
  // of 0.
  StoreBE64(buffer_ + 120, count_ << 3);
  Compress(buffer_, 1);
  // All eight words go through a 64-byte local because out need only hold GetHashSize bytes; for
  // SHA-384 the last 16 bytes are left out of the digest, and the wipe clears them from the local.
  uint8_t full[64];
  for (int k = 0; k < 8; ++k) StoreBE64(full + 8 * k, state_[k]);
  std::memcpy(out, full, static_cast<size_t>(GetHashSize()));
  SecureZero(full, sizeof full);
}

// Same shape as the portable SHA-256 routine, with 128-byte blocks, 80 rounds and other rotation
// counts. It is not virtual: SHA-384 runs it unchanged.
void THash_SHA2_512::Compress(const uint8_t* blocks, size_t count) {
  uint64_t w[80];
  for (; count > 0; --count, blocks += 128) {
    for (int t = 0; t < 16; ++t) w[t] = LoadBE64(blocks + 8 * t);
    for (int t = 16; t < 80; ++t) {
      uint64_t s0 = Rotr64(w[t - 15], 1) ^ Rotr64(w[t - 15], 8) ^ (w[t - 15] >> 7);
      uint64_t s1 = Rotr64(w[t - 2], 19) ^ Rotr64(w[t - 2], 61) ^ (w[t - 2] >> 6);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint64_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint64_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    // Eight rounds per pass; the roles of the working variables rotate by
    // argument order instead of by moving values around.
    auto round = [&w](uint64_t a, uint64_t b, uint64_t c, uint64_t& d, uint64_t e, uint64_t f,
                      uint64_t g, uint64_t& h, int t) {
      uint64_t t1 = h + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) + ((e & f) ^ (~e & g)) +
                    kK512[t] + w[t];
      d += t1;
      h = t1 + (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    };
    // Ten passes of eight rounds; the round count must stay a multiple of 8 for the letters to
    // return to their places.
    for (int t = 0; t < 80; t += 8) {
      round(a, b, c, d, e, f, g, h, t);
      round(h, a, b, c, d, e, f, g, t + 1);
      round(g, h, a, b, c, d, e, f, t + 2);
      round(f, g, h, a, b, c, d, e, t + 3);
      round(e, f, g, h, a, b, c, d, t + 4);
      round(d, e, f, g, h, a, b, c, t + 5);
      round(c, d, e, f, g, h, a, b, t + 6);
      round(b, c, d, e, f, g, h, a, t + 7);
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }
  SecureZero(w, sizeof w);
}

THash_SHA2_384::THash_SHA2_384() {
  THash_SHA2_384::Initialize();
}

void THash_SHA2_384::Initialize() {
  // Resets count_ and buffer_; its SHA-512 starting words are then replaced in full.
  THash_SHA2_512::Initialize();
  static constexpr uint64_t kInit[8] = {
      0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
      0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull};
  std::memcpy(state_, kInit, sizeof kInit);
}

}  // namespace orvelle
