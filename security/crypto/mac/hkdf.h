#pragma once

// HKDF (RFC 5869): Extract and Expand over HMAC of any hash class. The TLS
// 1.3 key schedule is built on it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "security/crypto/mac/hmac.h"
#include "security/runtime/bytes.h"

namespace orvelle {

// HKDF-Expand as a stream: T(1), T(2), ... handed out in order, where
// T(i) = HMAC(PRK, T(i-1) | info | i). At most 255 blocks exist.
class THMACDeriveKeyBytes {
 public:
  static constexpr int kMaxBlocks = 255;

  // A null hash class or an empty key raises EScError seInvalidInputArgs.
  THMACDeriveKeyBytes(THashAlgorithmClass hash, std::span<const uint8_t> prk,
                      std::span<const uint8_t> info);
  ~THMACDeriveKeyBytes();
  THMACDeriveKeyBytes(const THMACDeriveKeyBytes&) = delete;
  THMACDeriveKeyBytes& operator=(const THMACDeriveKeyBytes&) = delete;

  // The next Count bytes. A negative count, or one that would run past the
  // 255th block, raises EScError seInvalidInputArgs.
  TSecureBytes GetBytes(int count);
  void GetBytesInto(uint8_t* out, size_t count);

 private:
  void NextBlock();

  std::unique_ptr<THMAC> hmac_;
  TBytes info_;
  TSecureBytes block_;
  size_t block_pos_ = 0;
  int counter_ = 0;
};

// HMAC(Salt, KeyMaterial); an empty salt stands for HashLen zero bytes.
TSecureBytes HkdfExtract(THashAlgorithmClass hash, std::span<const uint8_t> salt,
                         std::span<const uint8_t> keyMaterial);
// The first Length bytes of the expansion.
TSecureBytes HkdfExpand(THashAlgorithmClass hash, std::span<const uint8_t> prk,
                        std::span<const uint8_t> info, size_t length);

// An HMAC keyed with a secret held in any container: the temporary key copy
// is wiped at once.
std::unique_ptr<THMAC> MakeHMAC(THashAlgorithmClass hash, std::span<const uint8_t> key);

}  // namespace orvelle
