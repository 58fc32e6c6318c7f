#pragma once

#include "security/crypto/hash/md4.h"

namespace orvelle {

// MD5 (RFC 1321): the MD4 framing with its own compression.
class THash_MD5 : public THash_MD4 {
 public:
  static constexpr const char* kClassName = "THash_MD5";
  static constexpr int ClassHashSize() { return 16; }
  static THashAlgorithmClass Class() { return HashClassOf<THash_MD5>(); }

  THash_MD5();

 protected:
  void Compress(const uint8_t* blocks, size_t count) override;
};

}  // namespace orvelle
