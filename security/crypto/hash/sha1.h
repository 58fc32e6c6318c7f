#pragma once

#include "security/crypto/hash/md4.h"

namespace orvelle {

// The big-endian framing of the SHA family on 64-byte blocks: big-endian
// length in the padding, big-endian digest. Not a hash of its own.
class THash_SHA : public THash_MD4 {
 protected:
  THash_SHA() = default;
  void PadAndFinish(uint8_t* out) override;
};

// SHA-1 (FIPS 180-4). Uses the CPU's SHA extensions when present.
class THash_SHA1 : public THash_SHA {
 public:
  static constexpr const char* kClassName = "THash_SHA1";
  static constexpr int ClassHashSize() { return 20; }
  static THashAlgorithmClass Class() { return HashClassOf<THash_SHA1>(); }

  THash_SHA1();

  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;

 protected:
  void Compress(const uint8_t* blocks, size_t count) override;
};

}  // namespace orvelle
