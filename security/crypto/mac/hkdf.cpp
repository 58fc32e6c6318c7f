/*
 * Derives keys with HMAC in two steps: HkdfExtract condenses keying material into a pseudorandom
 * key, and HkdfExpand stretches such a key to the wanted length through a THMACDeriveKeyBytes.
 * That stream keeps its latest block and a read position, so successive reads continue where the
 * last one stopped.
 */
#include "security/crypto/mac/hkdf.h"

#include <algorithm>

#include "security/runtime/exceptions.h"

namespace orvelle {

std::unique_ptr<THMAC> MakeHMAC(THashAlgorithmClass hash, std::span<const uint8_t> key) {
  TBytes copy(key.begin(), key.end());
  std::unique_ptr<THMAC> hmac;
  try {
    hmac = std::make_unique<THMAC>(hash, copy);
  } catch (...) {
    // A throwing THMAC constructor must not leave the key copy behind in freed memory.
    WipeBytes(copy);
    throw;
  }
  WipeBytes(copy);
  return hmac;
}

THMACDeriveKeyBytes::THMACDeriveKeyBytes(THashAlgorithmClass hash, std::span<const uint8_t> prk,
                                         std::span<const uint8_t> info) {
  if (hash == nullptr || prk.empty()) throw EScError(TScErrorCode::seInvalidInputArgs);
  hmac_ = MakeHMAC(hash, prk);
  info_.assign(info.begin(), info.end());
}

THMACDeriveKeyBytes::~THMACDeriveKeyBytes() = default;

void THMACDeriveKeyBytes::NextBlock() {
  if (counter_ >= kMaxBlocks) throw EScError(TScErrorCode::seInvalidInputArgs);
  ++counter_;
  const uint8_t counter = static_cast<uint8_t>(counter_);
  hmac_->Initialize();
  // The previous block has to be absorbed before the finishing call overwrites it in place. On the
  // first call block_ is empty, which gives the empty T(0).
  if (!block_.empty()) hmac_->TransformBlock(block_.data(), block_.size());
  if (!info_.empty()) hmac_->TransformBlock(info_.data(), info_.size());
  block_.resize(static_cast<size_t>(hmac_->GetHashSize()));
  hmac_->TransformFinalInto(&counter, 1, block_.data());
  block_pos_ = 0;
}

void THMACDeriveKeyBytes::GetBytesInto(uint8_t* out, size_t count) {
  // Refuse a request the 255 blocks cannot serve before handing out any of
  // it.
  const size_t hashSize = static_cast<size_t>(hmac_->GetHashSize());
  // With a 32-byte hash a fresh stream has 255 * 32 = 8160 bytes left; after 40 are read it has 32
  // - 8 + 253 * 32 = 8120.
  const size_t left = block_.size() - block_pos_ + (kMaxBlocks - counter_) * hashSize;
  if (count > left) throw EScError(TScErrorCode::seInvalidInputArgs);
  while (count > 0) {
    if (block_pos_ >= block_.size()) NextBlock();
    const size_t n = std::min(count, block_.size() - block_pos_);
    std::copy_n(block_.data() + block_pos_, n, out);
    block_pos_ += n;
    out += n;
    count -= n;
  }
}

TSecureBytes THMACDeriveKeyBytes::GetBytes(int count) {
  // Checked before the cast, which would turn -1 into a huge size.
  if (count < 0) throw EScError(TScErrorCode::seInvalidInputArgs);
  TSecureBytes out(static_cast<size_t>(count));
  GetBytesInto(out.data(), out.size());
  return out;
}

TSecureBytes HkdfExtract(THashAlgorithmClass hash, std::span<const uint8_t> salt,
                         std::span<const uint8_t> keyMaterial) {
  if (hash == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  // The salt is the HMAC key, and THMAC pads it with zeros to a full block, so an empty salt needs
  // no special case.
  auto hmac = MakeHMAC(hash, salt);
  TSecureBytes prk(static_cast<size_t>(hmac->GetHashSize()));
  hmac->TransformFinalInto(keyMaterial.data(), keyMaterial.size(), prk.data());
  return prk;
}

TSecureBytes HkdfExpand(THashAlgorithmClass hash, std::span<const uint8_t> prk,
                        std::span<const uint8_t> info, size_t length) {
  THMACDeriveKeyBytes expand(hash, prk, info);
  TSecureBytes out(length);
  expand.GetBytesInto(out.data(), out.size());
  return out;
}

}  // namespace orvelle
