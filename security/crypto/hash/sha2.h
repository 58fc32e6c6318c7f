/*
 * Declares four hashes in two pairs, each with a longer variant and a shorter one derived from it.
 * SHA-256 and SHA-224 build on the 64-byte framing of THash_SHA, while SHA-512 and SHA-384 carry
 * their own 128-byte framing. The shorter variant replaces only the starting values and the
 * reported name and size, and its digest is cut to that size when written.
 */
#pragma once

#include <cstdint>

#include "security/crypto/hash/hash_algorithm.h"
#include "security/crypto/hash/sha1.h"

namespace orvelle {

// SHA-256 (FIPS 180-4). Uses the CPU's SHA extensions when present.
class THash_SHA2_256 : public THash_SHA {
 public:
  static constexpr const char* kClassName = "THash_SHA2_256";
  static constexpr int ClassHashSize() { return 32; }
  // HashClassOf is given the class itself, so each descendant declares its own Class, name and
  // size.
  static THashAlgorithmClass Class() { return HashClassOf<THash_SHA2_256>(); }

  THash_SHA2_256();

  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;

 protected:
  void Compress(const uint8_t* blocks, size_t count) override;
};

// SHA-224: SHA-256 with its own initial values, digest cut to 28 bytes.
class THash_SHA2_224 : public THash_SHA2_256 {
 public:
  static constexpr const char* kClassName = "THash_SHA2_224";
  static constexpr int ClassHashSize() { return 28; }
  static THashAlgorithmClass Class() { return HashClassOf<THash_SHA2_224>(); }

  THash_SHA2_224();

  // The output code asks this virtual for the length, so the override is what cuts the digest.
  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;
};

// SHA-512 (FIPS 180-4) on 128-byte blocks.
class THash_SHA2_512 : public THashAlgorithm {
 public:
  static constexpr const char* kClassName = "THash_SHA2_512";
  static constexpr int ClassHashSize() { return 64; }
  static THashAlgorithmClass Class() { return HashClassOf<THash_SHA2_512>(); }

  THash_SHA2_512();
  ~THash_SHA2_512() override;

  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;

 protected:
  void HashCore(const uint8_t* data, size_t count) override;
  TBytes HashFinal() override;
  void HashFinalInto(uint8_t* out) override;

  void Compress(const uint8_t* blocks, size_t count);

  // Bytes absorbed; modulo 128 it gives the fill of buffer_.
  uint64_t count_ = 0;
  uint8_t buffer_[128] = {};
  // Eight words even for SHA-384, which outputs six of them.
  uint64_t state_[8] = {};
};

// SHA-384: SHA-512 with its own initial values, digest cut to 48 bytes.
class THash_SHA2_384 : public THash_SHA2_512 {
 public:
  static constexpr const char* kClassName = "THash_SHA2_384";
  static constexpr int ClassHashSize() { return 48; }
  static THashAlgorithmClass Class() { return HashClassOf<THash_SHA2_384>(); }

  THash_SHA2_384();

  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;
};

}  // namespace orvelle
