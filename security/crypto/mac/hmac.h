#pragma once

#include <memory>

#include "security/crypto/hash/hash_algorithm.h"

namespace orvelle {

// A hash keyed with a secret; the key is wiped when the object dies.
class TKeyedHashAlgorithm : public THashAlgorithm {
 public:
  ~TKeyedHashAlgorithm() override;

  // The key as the creator gave it.
  const TBytes& Key() const { return key_; }

 protected:
  TKeyedHashAlgorithm() = default;

  TBytes key_;
};

// HMAC (RFC 2104) over any hash class, driven like a plain hash: the same
// streaming and one-shot calls produce the MAC instead of a digest. After
// TransformFinalBlock call Initialize before the next message; ComputeHash
// does that itself.
class THMAC : public TKeyedHashAlgorithm {
 public:
  // Raises a plain Exception "Invalid input arguments" for a null class.
  THMAC(THashAlgorithmClass hash_class, const TBytes& key);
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
  TBytes inner_pad_;
  TBytes outer_pad_;
};

}  // namespace orvelle
