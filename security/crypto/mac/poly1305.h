#pragma once

#include <cstddef>
#include <cstdint>

namespace orvelle::chacha_detail {

// Poly1305 (RFC 8439) over whole 16-byte blocks, each with the 2^128 bit;
// the AEAD construction pads short pieces with zeros before they get here.
class TPoly1305 {
 public:
  TPoly1305() = default;
  ~TPoly1305() { Wipe(); }
  TPoly1305(const TPoly1305&) = delete;
  TPoly1305& operator=(const TPoly1305&) = delete;

  // key: r (clamped here) then s, 32 bytes.
  void Init(const uint8_t key[32]);
  void Blocks(const uint8_t* data, size_t blocks);
  // tag := (accumulator + s) mod 2^128, little-endian.
  void Finish(uint8_t tag[16]);
  void Wipe();

 private:
  // Accumulator and r in limbs of 44, 44 and 42 bits, so that limb
  // products and their sums fit in 128 bits.
  uint64_t h_[3] = {};
  uint64_t r_[3] = {};
  uint64_t s_[2] = {};
};

}  // namespace orvelle::chacha_detail
