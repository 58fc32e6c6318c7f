/*
 * Expands the key into a permutation of 256 byte values and XORs bytes drawn from it into the
 * data, so encoding and decoding are one operation. Key setup also saves the fresh permutation and
 * indices, which lets Reset restart the keystream without the key.
 */
#include "security/crypto/cipher/rc4.h"

#include <cstring>
#include <utility>

namespace orvelle {

TCipherInfo TCipher_RC4::GetCipherInfo() {
  return {32, 512, TKeySizes(40, 2048, 8)};
}

TCipher_RC4::TCipher_RC4() : TSymmetricAlgorithm(GetCipherInfo()) {}

TCipher_RC4::~TCipher_RC4() {
  WipeKeySchedule();
}

void TCipher_RC4::WipeKeySchedule() {
  cipher_detail::Wipe(state_, sizeof state_);
  cipher_detail::Wipe(initial_state_, sizeof initial_state_);
  i_ = j_ = initial_i_ = initial_j_ = 0;
}

void TCipher_RC4::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  for (int n = 0; n < 256; ++n) state_[n] = uint8_t(n);
  uint8_t j = 0;
  for (size_t n = 0; n < 256; ++n) {
    // The key repeats over the 256 steps: with a 5-byte key, n = 7 uses key[2]. CheckKeySize has
    // already refused an empty key, so the divisor is not zero.
    j = uint8_t(j + state_[n] + key[n % key.size()]);
    std::swap(state_[n], state_[j]);
  }
  i_ = j_ = 0;
  std::memcpy(initial_state_, state_, sizeof state_);
  initial_i_ = i_;
  initial_j_ = j_;
  FinishKeySetup(iv);
}

void TCipher_RC4::EncodeBlock(uint8_t* block, size_t count) {
  const size_t n = count == 0 ? size_t(BlockSize()) : count;
  uint8_t i = i_;
  uint8_t j = j_;
  for (size_t k = 0; k < n; ++k) {
    i = uint8_t(i + 1);
    j = uint8_t(j + state_[i]);
    std::swap(state_[i], state_[j]);
    block[k] ^= state_[uint8_t(state_[i] + state_[j])];
  }
  i_ = i;
  j_ = j;
}

void TCipher_RC4::DecodeBlock(uint8_t* block, size_t count) {
  EncodeBlock(block, count);
}

void TCipher_RC4::Reset() {
  std::memcpy(state_, initial_state_, sizeof state_);
  i_ = initial_i_;
  j_ = initial_j_;
  TSymmetricAlgorithm::Reset();
}

}  // namespace orvelle
