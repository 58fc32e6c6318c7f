#include "security/crypto/mac/hmac.h"

#include <algorithm>

#include "security/runtime/exceptions.h"

namespace orvelle {

TKeyedHashAlgorithm::~TKeyedHashAlgorithm() = default;  // key_ wipes itself

THMAC::THMAC(THashAlgorithmClass hash_class, std::span<const uint8_t> key) {
  if (hash_class == nullptr || hash_class->Create == nullptr) {
    throw Exception(ScErrorText(TScErrorCode::seInvalidInputArgs));
  }
  inner_ = hash_class->Create();
  block_size_ = inner_->GetHashSize() > 32 ? 128 : 64;
  key_ = SecureCopy(key);

  // The block-sized key, built in place so that no resize leaves a copy.
  TSecureBytes k(static_cast<size_t>(block_size_), 0);
  if (key.size() <= k.size()) {
    std::copy(key.begin(), key.end(), k.begin());
  } else {
    inner_->Initialize();
    TBytes digest = inner_->ComputeHash(key.data(), key.size());
    std::copy(digest.begin(), digest.end(), k.begin());
    WipeBytes(digest);
    inner_->Initialize();  // the digest of the key must not stay in the hash object
  }
  inner_pad_.resize(k.size());
  outer_pad_.resize(k.size());
  for (size_t i = 0; i < k.size(); ++i) {
    inner_pad_[i] = k[i] ^ 0x36;
    outer_pad_[i] = k[i] ^ 0x5c;
  }
  THMAC::Initialize();
}

THMAC::~THMAC() = default;  // the pads wipe themselves

int THMAC::GetHashSize() const {
  return inner_->GetHashSize();
}

void THMAC::Initialize() {
  inner_->Initialize();
  inner_pad_absorbed_ = false;
  MarkIdle();
}

void THMAC::HashCore(const uint8_t* data, size_t count) {
  if (!inner_pad_absorbed_) {
    inner_->TransformBlock(inner_pad_.data(), inner_pad_.size());
    inner_pad_absorbed_ = true;
  }
  inner_->TransformBlock(data, count);
}

TBytes THMAC::HashFinal() {
  TBytes mac(static_cast<size_t>(GetHashSize()));
  HashFinalInto(mac.data());
  return mac;
}

void THMAC::HashFinalInto(uint8_t* out) {
  // The finishing calls always pass through HashCore first, so the inner pad
  // is in even for an empty message.
  uint8_t inner_digest[64];
  const size_t size = static_cast<size_t>(inner_->GetHashSize());
  inner_->TransformFinalInto(nullptr, 0, inner_digest);
  inner_->Initialize();
  inner_->TransformBlock(outer_pad_.data(), outer_pad_.size());
  inner_->TransformFinalInto(inner_digest, size, out);
  SecureZero(inner_digest, sizeof inner_digest);
  inner_pad_absorbed_ = false;
}

}  // namespace orvelle
