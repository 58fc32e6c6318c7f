/*
 * Stretches a secret into key bytes with HMAC and computes the joined MD5 and SHA-1 digest.
 * TExpansionDeriveBytes produces the stream; the two PRF classes build theirs in Init from label
 * and seed, and GetBytes reads on from where the last read stopped. Init must therefore come
 * first, and splitting a read into smaller ones gives the same bytes. The digest class passes its
 * input to two inner hashes and joins their results.
 */
#include "security/tls/tls_prf.h"

#include <algorithm>

#include "security/crypto/hash/md5.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/mac/hkdf.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

// Label followed by seed.
TBytes LabelSeed(std::string_view label, std::span<const uint8_t> seed) {
  TBytes out(label.begin(), label.end());
  out.insert(out.end(), seed.begin(), seed.end());
  return out;
}

}  // namespace

TExpansionDeriveBytes::TExpansionDeriveBytes(THashAlgorithmClass hash,
                                             std::span<const uint8_t> secret,
                                             std::span<const uint8_t> seed) {
  if (hash == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  hmac_ = MakeHMAC(hash, secret);
  seed_.assign(seed.begin(), seed.end());
  // A(1) = HMAC(seed).
  a_.resize(static_cast<size_t>(hmac_->GetHashSize()));
  // This finishes the HMAC, which is why NextBlock begins with Initialize.
  hmac_->TransformFinalInto(seed_.data(), seed_.size(), a_.data());
}

TExpansionDeriveBytes::~TExpansionDeriveBytes() = default;

// The output block is computed from the present A(i) before a_ is overwritten with A(i+1). In the
// other order the stream would start from A(2) and no longer match the peer's.
void TExpansionDeriveBytes::NextBlock() {
  block_.resize(a_.size());
  hmac_->Initialize();
  hmac_->TransformBlock(a_.data(), a_.size());
  hmac_->TransformFinalInto(seed_.data(), seed_.size(), block_.data());
  hmac_->Initialize();
  hmac_->TransformFinalInto(a_.data(), a_.size(), a_.data());
  blockPos_ = 0;
}

void TExpansionDeriveBytes::GetBytesInto(uint8_t* out, size_t count) {
  while (count > 0) {
    // Position and size both start at 0, so the first read makes a block. With SHA-256, a read of
    // 48 bytes takes 32 from the first block and 16 from the second; blockPos_ stays at 16 and the
    // next read goes on there.
    if (blockPos_ >= block_.size()) NextBlock();
    const size_t n = std::min(count, block_.size() - blockPos_);
    std::copy_n(block_.data() + blockPos_, n, out);
    blockPos_ += n;
    out += n;
    count -= n;
  }
}

TSecureBytes TExpansionDeriveBytes::GetBytes(int count) {
  if (count < 0) throw EScError(TScErrorCode::seInvalidInputArgs);
  TSecureBytes out(static_cast<size_t>(count));
  GetBytesInto(out.data(), out.size());
  return out;
}

void TPseudoRandomDeriveBytes1::Init(std::span<const uint8_t> secret, TScHashAlgorithm,
                                     std::span<const uint8_t> seed, std::string_view label) {
  const TBytes labelSeed = LabelSeed(label, seed);
  // Rounds up: a 48-byte secret gives halves of 24, and a 5-byte secret gives halves of 3, bytes 0
  // to 2 and bytes 2 to 4.
  const size_t half = (secret.size() + 1) / 2;
  TSecureBytes s1(secret.begin(), secret.begin() + static_cast<std::ptrdiff_t>(half));
  TSecureBytes s2(secret.end() - static_cast<std::ptrdiff_t>(half), secret.end());
  md5_ = std::make_unique<TExpansionDeriveBytes>(THash_MD5::Class(), s1, labelSeed);
  sha1_ = std::make_unique<TExpansionDeriveBytes>(THash_SHA1::Class(), s2, labelSeed);
}

TSecureBytes TPseudoRandomDeriveBytes1::GetBytes(int count) {
  if (!md5_) throw EScError(TScErrorCode::seInvalidInputArgs);
  TSecureBytes out = md5_->GetBytes(count);
  const TSecureBytes other = sha1_->GetBytes(count);
  // The block sizes differ (16 and 20), but each stream keeps its own position, so the bytes stay
  // paired across calls. A first read of 48 uses three full MD5 blocks and leaves 12 bytes of the
  // third SHA-1 block for the next read.
  for (size_t i = 0; i < out.size(); ++i) out[i] ^= other[i];
  return out;
}

TScHashAlgorithm TPseudoRandomDeriveBytes12::PrfHash(TScHashAlgorithm suiteHash) {
  return suiteHash == TScHashAlgorithm::haSHA2_384 ? TScHashAlgorithm::haSHA2_384
                                                   : TScHashAlgorithm::haSHA2_256;
}

void TPseudoRandomDeriveBytes12::Init(std::span<const uint8_t> secret, TScHashAlgorithm hash,
                                      std::span<const uint8_t> seed, std::string_view label) {
  // The joined label and seed is a temporary; the constructor copies it into seed_, so it need not
  // outlive this statement.
  expansion_ = std::make_unique<TExpansionDeriveBytes>(CipherFactory::GetHashClass(PrfHash(hash)),
                                                       secret, LabelSeed(label, seed));
}

TSecureBytes TPseudoRandomDeriveBytes12::GetBytes(int count) {
  if (!expansion_) throw EScError(TScErrorCode::seInvalidInputArgs);
  return expansion_->GetBytes(count);
}

TMD5SHA1CryptoServiceProvider::TMD5SHA1CryptoServiceProvider()
    : md5_(THash_MD5::Class()->Create()), sha1_(THash_SHA1::Class()->Create()) {}

TMD5SHA1CryptoServiceProvider::~TMD5SHA1CryptoServiceProvider() = default;

void TMD5SHA1CryptoServiceProvider::Initialize() {
  md5_->Initialize();
  sha1_->Initialize();
  MarkIdle();
}

void TMD5SHA1CryptoServiceProvider::HashCore(const uint8_t* data, size_t count) {
  md5_->TransformBlock(data, count);
  sha1_->TransformBlock(data, count);
}

TBytes TMD5SHA1CryptoServiceProvider::HashFinal() {
  TBytes out(36);
  // HashCore has already passed on the data, so the final calls add no bytes. MD5 fills bytes 0 to
  // 15 and SHA-1 bytes 16 to 35, and both are then reset for the next message.
  md5_->TransformFinalInto(nullptr, 0, out.data());
  sha1_->TransformFinalInto(nullptr, 0, out.data() + 16);
  md5_->Initialize();
  sha1_->Initialize();
  return out;
}

}  // namespace orvelle
