/*
 * Declares the MD2 hash as a THashAlgorithm with a 16-byte digest, fed through HashCore and closed
 * by HashFinal.
 */
#pragma once

#include <cstdint>

#include "security/crypto/hash/hash_algorithm.h"

namespace orvelle {

// MD2 (RFC 1319 with its errata). Kept for old certificates only.
class THash_MD2 : public THashAlgorithm {
 public:
  static constexpr const char* kClassName = "THash_MD2";
  static constexpr int ClassHashSize() { return 16; }
  static THashAlgorithmClass Class() { return HashClassOf<THash_MD2>(); }

  THash_MD2();
  ~THash_MD2() override;

  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;

 protected:
  void HashCore(const uint8_t* data, size_t count) override;
  TBytes HashFinal() override;

 private:
  void Transform(const uint8_t block[16]);
  void UpdateChecksum(const uint8_t block[16]);

  // Bytes absorbed; the value modulo 16 is the fill of buffer_.
  uint64_t count_ = 0;
  uint8_t buffer_[16] = {};
  // Chaining value, current block and their XOR, 16 bytes each.
  uint8_t state_[48] = {};
  uint8_t checksum_[16] = {};
};

}  // namespace orvelle
