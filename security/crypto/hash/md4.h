#pragma once

#include <cstdint>

#include "security/crypto/hash/hash_algorithm.h"

namespace orvelle {

// MD4 (RFC 1320), and the 64-byte-block framing shared by MD5, SHA-1 and
// SHA-224/256: block buffering, padding with a 64-bit length, digest from the
// state words. Descendants replace Compress, PadAndFinish and Initialize.
class THash_MD4 : public THashAlgorithm {
 public:
  static constexpr const char* kClassName = "THash_MD4";
  static constexpr int ClassHashSize() { return 16; }
  static THashAlgorithmClass Class() { return HashClassOf<THash_MD4>(); }

  THash_MD4();
  ~THash_MD4() override;

  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;

 protected:
  void HashCore(const uint8_t* data, size_t count) override;
  TBytes HashFinal() override;
  void HashFinalInto(uint8_t* out) override { PadAndFinish(out); }

  // Processes Count whole 64-byte blocks into the state.
  virtual void Compress(const uint8_t* blocks, size_t count);
  // Pads (little-endian length), compresses the last block or blocks and
  // writes the digest (GetHashSize bytes) to Out.
  virtual void PadAndFinish(uint8_t* out);

  // Fills the buffer's tail after the 0x80 byte up to byte 56, compressing an
  // extra block when the length does not fit.
  void PadToLength();

  // Bytes absorbed so far. 64 bits wide, so messages above 4 GiB keep a
  // correct length in their padding.
  uint64_t count_ = 0;
  uint8_t buffer_[64] = {};
  uint32_t state_[8] = {};
};

}  // namespace orvelle
