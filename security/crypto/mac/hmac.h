#pragma once

#include <memory>
#include <span>

#include "security/crypto/hash/hash_algorithm.h"

namespace orvelle {

// A hash keyed with a secret; the key is wiped when the object dies.
class TKeyedHashAlgorithm : public THashAlgorithm {
 public:
  ~TKeyedHashAlgorithm() override;

  // The key as the creator gave it.
  std::span<const uint8_t> Key() const { return key_; }

 protected:
  TKeyedHashAlgorithm() = default;

  TSecureBytes key_;
};

// HMAC (RFC 2104) over any hash class, driven like a plain hash: the same
// streaming and one-shot calls produce the MAC instead of a digest. After
// TransformFinalBlock call Initialize before the next message; ComputeHash
// does that itself.
class THMAC : public TKeyedHashAlgorithm {
 public:
  // Raises a plain Exception "Invalid input arguments" for a null class.
  // The key may be a TSecureBytes (or any byte range); the object keeps its
  // own wiped copies.
  THMAC(THashAlgorithmClass hash_class, std::span<const uint8_t> key);
  THMAC(THashAlgorithmClass hash_class, const TBytes& key)
      : THMAC(hash_class, std::span<const uint8_t>(key)) {}
  ~THMAC() override;

  int GetHashSize() const override;
  void Initialize() override;

  // 128 for digests longer than 32 bytes (SHA-384/512), else 64.
  int BlockSize() const { return block_size_; }

 protected:
  void HashCore(const uint8_t* data, size_t count) override;
  TBytes HashFinal() override;
  void HashFinalInto(uint8_t* out) override;

 private:
  std::unique_ptr<THashAlgorithm> inner_;
  // The inner pad is fed lazily, on the first bytes of each message.
  bool inner_pad_absorbed_ = false;
  int block_size_ = 64;
  TSecureBytes inner_pad_;
  TSecureBytes outer_pad_;
};

}  // namespace orvelle
