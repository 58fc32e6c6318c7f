#include "security/crypto/mac/hmac.h"

#include "security/runtime/exceptions.h"

namespace orvelle {

TKeyedHashAlgorithm::~TKeyedHashAlgorithm() {
  SecureZero(key_.data(), key_.size());
}

THMAC::THMAC(THashAlgorithmClass hash_class, const TBytes& key) {
  if (hash_class == nullptr || hash_class->Create == nullptr) {
    throw Exception(ScErrorText(TScErrorCode::seInvalidInputArgs));
  }
  inner_ = hash_class->Create();
  block_size_ = inner_->GetHashSize() > 32 ? 128 : 64;
  key_ = key;

  TBytes k;
  if (key.size() <= static_cast<size_t>(block_size_)) {
    k = key;
  } else {
    inner_->Initialize();
    k = inner_->ComputeHash(key);
  }
  k.resize(static_cast<size_t>(block_size_), 0);
  inner_pad_.resize(k.size());
  outer_pad_.resize(k.size());
  for (size_t i = 0; i < k.size(); ++i) {
    inner_pad_[i] = k[i] ^ 0x36;
    outer_pad_[i] = k[i] ^ 0x5c;
  }
  SecureZero(k.data(), k.size());
  THMAC::Initialize();
}

THMAC::~THMAC() {
  SecureZero(inner_pad_.data(), inner_pad_.size());
  SecureZero(outer_pad_.data(), outer_pad_.size());
}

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
