#pragma once

// The pseudo-random functions of TLS 1.0 to 1.2 and the 36-byte MD5 plus
// SHA-1 digest of TLS 1.0 and 1.1.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "security/crypto/hash/hash_algorithm.h"
#include "security/crypto/mac/hmac.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/bytes.h"

namespace orvelle {

// P_hash (RFC 5246 section 5) as a stream: blocks HMAC(A(i) | seed) with
// A(0) = seed, A(i) = HMAC(A(i-1)).
class TExpansionDeriveBytes {
 public:
  // A null hash class raises EScError seInvalidInputArgs.
  TExpansionDeriveBytes(THashAlgorithmClass hash, std::span<const uint8_t> secret,
                        std::span<const uint8_t> seed);
  ~TExpansionDeriveBytes();
  TExpansionDeriveBytes(const TExpansionDeriveBytes&) = delete;
  TExpansionDeriveBytes& operator=(const TExpansionDeriveBytes&) = delete;

  // A negative count raises EScError seInvalidInputArgs.
  TSecureBytes GetBytes(int count);
  void GetBytesInto(uint8_t* out, size_t count);

 private:
  void NextBlock();

  std::unique_ptr<THMAC> hmac_;
  TBytes seed_;
  TSecureBytes a_;
  TSecureBytes block_;
  size_t blockPos_ = 0;
};

// A TLS PRF: set up once with secret, label and seed, then read.
class TPseudoRandomDeriveBytes {
 public:
  virtual ~TPseudoRandomDeriveBytes() = default;
  // Hash is the suite's hash (read only by the TLS 1.2 PRF).
  virtual void Init(std::span<const uint8_t> secret, TScHashAlgorithm hash,
                    std::span<const uint8_t> seed, std::string_view label) = 0;
  virtual TSecureBytes GetBytes(int count) = 0;
};

// TLS 1.0 and 1.1 (RFC 2246 section 5): P_MD5 over the first half of the
// secret XOR P_SHA1 over the second; an odd secret's halves share its
// middle byte.
class TPseudoRandomDeriveBytes1 final : public TPseudoRandomDeriveBytes {
 public:
  void Init(std::span<const uint8_t> secret, TScHashAlgorithm hash, std::span<const uint8_t> seed,
            std::string_view label) override;
  TSecureBytes GetBytes(int count) override;

 private:
  std::unique_ptr<TExpansionDeriveBytes> md5_;
  std::unique_ptr<TExpansionDeriveBytes> sha1_;
};

// TLS 1.2: P_SHA384 for suites whose hash is SHA-384, else P_SHA256 (also
// for suites that MAC with SHA-1 or MD5).
class TPseudoRandomDeriveBytes12 final : public TPseudoRandomDeriveBytes {
 public:
  void Init(std::span<const uint8_t> secret, TScHashAlgorithm hash, std::span<const uint8_t> seed,
            std::string_view label) override;
  TSecureBytes GetBytes(int count) override;

  // The hash the PRF uses for a suite hash.
  static TScHashAlgorithm PrfHash(TScHashAlgorithm suiteHash);

 private:
  std::unique_ptr<TExpansionDeriveBytes> expansion_;
};

// MD5 followed by SHA-1 of the same data: the digest that TLS 1.0 and 1.1
// sign and hash their transcript with.
class TMD5SHA1CryptoServiceProvider final : public THashAlgorithm {
 public:
  static constexpr const char* kClassName = "TMD5SHA1CryptoServiceProvider";
  static constexpr int ClassHashSize() { return 36; }
  static THashAlgorithmClass Class() { return HashClassOf<TMD5SHA1CryptoServiceProvider>(); }

  TMD5SHA1CryptoServiceProvider();
  ~TMD5SHA1CryptoServiceProvider() override;

  int GetHashSize() const override { return ClassHashSize(); }
  void Initialize() override;

 protected:
  void HashCore(const uint8_t* data, size_t count) override;
  TBytes HashFinal() override;

 private:
  std::unique_ptr<THashAlgorithm> md5_;
  std::unique_ptr<THashAlgorithm> sha1_;
};

}  // namespace orvelle
