#include "security/crypto/mac/poly1305.h"

#include "security/crypto/byte_order.h"
#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/runtime/constant_time.h"

namespace orvelle::chacha_detail {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kMask44 = (uint64_t(1) << 44) - 1;
constexpr uint64_t kMask42 = (uint64_t(1) << 42) - 1;

using byte_order::LoadLE64;
using byte_order::StoreLE64;

}  // namespace

void TPoly1305::Init(const uint8_t key[32]) {
  const uint64_t t0 = LoadLE64(key);
  const uint64_t t1 = LoadLE64(key + 8);
  // The limb masks include the clamping of r: the top four bits of each of
  // its 32-bit words and the low two bits of words 1 to 3 cleared.
  r_[0] = t0 & 0xFFC0FFFFFFFULL;
  r_[1] = ((t0 >> 44) | (t1 << 20)) & 0xFFFFFC0FFFFULL;
  r_[2] = (t1 >> 24) & 0x00FFFFFFC0FULL;
  s_[0] = LoadLE64(key + 16);
  s_[1] = LoadLE64(key + 24);
  h_[0] = h_[1] = h_[2] = 0;
}

void TPoly1305::Blocks(const uint8_t* data, size_t blocks) {
  const uint64_t r0 = r_[0], r1 = r_[1], r2 = r_[2];
  // Products that reach 2^130 wrap around with 2^130 = 5 (mod p); the
  // limb offsets add a factor 4.
  const uint64_t s1 = r1 * 20, s2 = r2 * 20;
  uint64_t h0 = h_[0], h1 = h_[1], h2 = h_[2];
  for (size_t b = 0; b < blocks; ++b, data += 16) {
    const uint64_t t0 = LoadLE64(data);
    const uint64_t t1 = LoadLE64(data + 8);
    h0 += t0 & kMask44;
    h1 += ((t0 >> 44) | (t1 << 20)) & kMask44;
    h2 += ((t1 >> 24) & kMask42) | (uint64_t(1) << 40);

    const u128 d0 = u128(h0) * r0 + u128(h1) * s2 + u128(h2) * s1;
    u128 d1 = u128(h0) * r1 + u128(h1) * r0 + u128(h2) * s2;
    u128 d2 = u128(h0) * r2 + u128(h1) * r1 + u128(h2) * r0;

    uint64_t c = uint64_t(d0 >> 44);
    h0 = uint64_t(d0) & kMask44;
    d1 += c;
    c = uint64_t(d1 >> 44);
    h1 = uint64_t(d1) & kMask44;
    d2 += c;
    c = uint64_t(d2 >> 42);
    h2 = uint64_t(d2) & kMask42;
    h0 += c * 5;
    c = h0 >> 44;
    h0 &= kMask44;
    h1 += c;
  }
  h_[0] = h0;
  h_[1] = h1;
  h_[2] = h2;
}

void TPoly1305::Finish(uint8_t tag[16]) {
  uint64_t h0 = h_[0], h1 = h_[1], h2 = h_[2];
  // Carry all the way round twice, so every limb is within its width.
  for (int pass = 0; pass < 2; ++pass) {
    uint64_t c = h1 >> 44;
    h1 &= kMask44;
    h2 += c;
    c = h2 >> 42;
    h2 &= kMask42;
    h0 += c * 5;
    c = h0 >> 44;
    h0 &= kMask44;
    h1 += c;
  }

  // g := h + 5 - 2^130; take g when it did not borrow (h >= p), without a
  // branch on the secret value.
  uint64_t g0 = h0 + 5;
  uint64_t c = g0 >> 44;
  g0 &= kMask44;
  uint64_t g1 = h1 + c;
  c = g1 >> 44;
  g1 &= kMask44;
  const uint64_t g2 = h2 + c - (uint64_t(1) << 42);
  const ct::TMask use_g = ~ct::MaskFromBit(g2 >> 63);  // g2 did not go negative
  h0 = ct::Select(use_g, g0, h0);
  h1 = ct::Select(use_g, g1, h1);
  h2 = ct::Select(use_g, g2, h2);

  // + s, modulo 2^128.
  const uint64_t t0 = s_[0];
  const uint64_t t1 = s_[1];
  h0 += t0 & kMask44;
  c = h0 >> 44;
  h0 &= kMask44;
  h1 += (((t0 >> 44) | (t1 << 20)) & kMask44) + c;
  c = h1 >> 44;
  h1 &= kMask44;
  h2 += ((t1 >> 24) & kMask42) + c;
  h2 &= kMask42;
  StoreLE64(tag, h0 | (h1 << 44));
  StoreLE64(tag + 8, (h1 >> 20) | (h2 << 24));
}

void TPoly1305::Wipe() {
  cipher_detail::Wipe(h_, sizeof h_);
  cipher_detail::Wipe(r_, sizeof r_);
  cipher_detail::Wipe(s_, sizeof s_);
}

}  // namespace orvelle::chacha_detail
