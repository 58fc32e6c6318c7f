/*
 * Runs ECB, CBC, CTR and GCM over the block transform that derived classes supply. The buffer
 * calls move data to its destination, then EncryptInPlace or DecryptAndVerifyInPlace splits it
 * into whole blocks and a tail and picks the path by mode. CBC state lives in the chaining block,
 * CTR and GCM count in the IV block, and the work block holds one block of keystream. CheckKeySize
 * burns the old state during key setup, so the IV, associated data and expected tag must be
 * supplied after the key.
 */
#include "security/crypto/cipher/symmetric_algorithm.h"

#include <algorithm>
#include <cstring>

#include "security/crypto/random/random.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/sc_error_codes.h"

namespace orvelle {

namespace cipher_detail {

void Wipe(void* data, size_t count) {
  if (data != nullptr && count != 0) SecureZero(data, count);
}

}  // namespace cipher_detail

using cipher_detail::Wipe;
using cipher_detail::XorBytes;

namespace {

// The largest block of any cipher class (ChaCha20's 64-byte state).
constexpr size_t kMaxBlock = 64;

}  // namespace

// Accepts lengths on a grid that starts at the minimum. With 40 to 2048 in steps of 8, 48 passes
// because (48 - 40) % 8 is 0, while 44 leaves 4 and fails. A step of 0 is handled apart, since it
// cannot be a divisor.
bool TKeySizes::IsValidBits(long long bits) const {
  if (bits < min_size_ || bits > max_size_) return false;
  if (skip_size_ == 0) return bits == min_size_ || bits == max_size_;
  return (bits - min_size_) % skip_size_ == 0;
}

TSymmetricAlgorithm::TSymmetricAlgorithm(const TCipherInfo& info)
    : key_sizes_(info.KeySizes),
      block_size_(info.BlockSize),
      context_size_(info.ContextSize),
      key_size_(info.KeySizes.MaxSize() / 8),
      iv_(new uint8_t[info.BlockSize]()),
      chain_(new uint8_t[info.BlockSize]()),
      work_(new uint8_t[info.BlockSize]()) {}

TSymmetricAlgorithm::~TSymmetricAlgorithm() {
  // Derived parts are gone by now; they wipe their own schedules.
  key_set_ = false;
  Wipe(iv_.get(), block_size_);
  Wipe(chain_.get(), block_size_);
  Wipe(work_.get(), block_size_);
  Wipe(tag_, sizeof tag_);
}

// Reaches the derived class's WipeKeySchedule through virtual dispatch, which the base destructor
// cannot do because the derived part is already gone there. The mode and the direction of
// Transform survive.
void TSymmetricAlgorithm::Burn() {
  key_set_ = false;
  Wipe(iv_.get(), block_size_);
  Wipe(chain_.get(), block_size_);
  Wipe(work_.get(), block_size_);
  Wipe(tag_, sizeof tag_);
  WipeBytes(auth_data_);
  WipeBytes(expected_tag_);
  WipeKeySchedule();
}

void TSymmetricAlgorithm::SetMode(TCipherMode mode) {
  if (mode == mode_) return;
  if (mode == TCipherMode::cmGCM) {
    // Raised before mode_ changes, so a refused switch leaves the old mode in force. An 8-byte
    // block fails here; 16 and 64 bytes pass.
    if (block_size_ % 16 != 0) throw Exception(sc_messages::kGCMCannotBeUsed);
    mode_ = mode;
    // Whichever of key and mode comes second triggers InitAEADKey: here if the key is already in
    // place, otherwise in FinishKeySetup.
    if (key_set_) InitAEADKey();
    return;
  }
  mode_ = mode;
}

void TSymmetricAlgorithm::SetKey(std::span<const uint8_t> key) {
  key_size_ = int(key.size());
  // Passing the object's own IV block makes FinishKeySetup neither encrypt nor replace it.
  SetKeyCore(key, iv_.get());
}

void TSymmetricAlgorithm::CheckKeySize(size_t bytes) {
  key_set_ = false;
  Burn();
  // The first test bounds the length so that the multiplication by 8 cannot overflow. The old key
  // is already burnt, so a rejected key leaves the object unkeyed.
  if (bytes > size_t(1) << 28 || !key_sizes_.IsValidBits(static_cast<long long>(bytes) * 8)) {
    throw Exception(FormatMessage(
        sc_messages::kInvalidKeySize,
        {std::string(ClassName()), key_sizes_.MinSize() / 8, key_sizes_.MaxSize() / 8}));
  }
}

void TSymmetricAlgorithm::FinishKeySetup(const uint8_t* iv) {
  if (iv == nullptr) {
    EncodeBlock(iv_.get(), 0);
  } else if (iv != iv_.get()) {
    std::memcpy(iv_.get(), iv, block_size_);
  }
  std::memcpy(chain_.get(), iv_.get(), block_size_);
  key_set_ = true;
  if (mode_ == TCipherMode::cmGCM) InitAEADKey();
}

void TSymmetricAlgorithm::CheckKeySet() const {
  if (!key_set_) {
    throw Exception(FormatMessage(sc_messages::kNotInitialized, {std::string(ClassName())}));
  }
}

void TSymmetricAlgorithm::RaiseInvalidIV() const {
  throw Exception(sc_messages::kInvalidIV);
}

void TSymmetricAlgorithm::SetIV(const TBytes& iv) {
  if (iv.empty()) return;
  SetIVCore(std::span<const uint8_t>(iv));
}

void TSymmetricAlgorithm::SetIVCore(const TBytes& buffer, size_t offset, size_t count) {
  RequireRange(buffer.size(), offset, count);
  SetIVCore(std::span<const uint8_t>(buffer.data() + offset, count));
}

void TSymmetricAlgorithm::SetIVCore(std::span<const uint8_t> iv) {
  if (GetBlockSize() == 1 && iv.empty()) return;
  if (iv.empty() || iv.size() > size_t(block_size_)) RaiseInvalidIV();
  // A shorter IV replaces only the leading bytes: 12 bytes in a 16-byte block leave bytes 12 to 15
  // as they were. The chaining block then takes the whole merged block, so CBC restarts from it.
  std::memcpy(iv_.get(), iv.data(), iv.size());
  std::memcpy(chain_.get(), iv_.get(), block_size_);
}

void TSymmetricAlgorithm::GenerateKey() {
  auto random = GlobalRandom();
  if (!random) throw Exception(ScErrorText(TScErrorCode::seInternalError));
  TSecureBytes key(static_cast<size_t>(key_size_));
  random->Random(key.data(), key.size());
  SetKey(std::span<const uint8_t>(key));
}

void TSymmetricAlgorithm::GenerateIV() {
  auto random = GlobalRandom();
  if (!random) throw Exception(ScErrorText(TScErrorCode::seInternalError));
  TBytes iv(static_cast<size_t>(block_size_));
  random->Random(iv, 0, iv.size());
  SetIV(iv);
}

void TSymmetricAlgorithm::IncrementNonce() {
  // Only a block cipher's IV block of 12 to 16 bytes holds such a nonce.
  // ChaCha20's IV block is its whole state, where bytes 4 to 11 are the
  // constant words: counting there would silently change the cipher.
  if (block_size_ < 12 || block_size_ > 16) RaiseInvalidIV();
  bool last = true;
  // Stays true only if all eight counter bytes are 0xFF. The test precedes the increment, so the
  // IV is unchanged when this raises.
  for (int i = 4; i < 12; ++i) last = last && iv_[i] == 0xFF;
  if (last) RaiseInvalidIV();
  // Carries from byte 11 towards byte 4: a counter ending in 00 FF becomes 01 00, and the loop
  // stops at the first byte that does not wrap to 0.
  for (int i = 11; i >= 4; --i) {
    if (++iv_[i] != 0) break;
  }
}

void TSymmetricAlgorithm::IncrementCounterBase() {
  for (int i = block_size_ - 1; i >= 1; --i) {
    if (++iv_[i] != 0) break;
  }
}

void TSymmetricAlgorithm::IncrementCounter() {
  IncrementCounterBase();
}

void TSymmetricAlgorithm::SetAuthData(const TBytes& data) {
  SetAuthData(std::span<const uint8_t>(data));
}

void TSymmetricAlgorithm::SetAuthDataRange(const TBytes& buffer, size_t offset, size_t count) {
  RequireRange(buffer.size(), offset, count);
  SetAuthData(std::span<const uint8_t>(buffer.data() + offset, count));
}

void TSymmetricAlgorithm::SetAuthData(std::span<const uint8_t> data) {
  // A copy: the record layer reuses its header buffer before the cipher runs.
  WipeBytes(auth_data_);
  auth_data_.assign(data.begin(), data.end());
}

void TSymmetricAlgorithm::SetTag(const TBytes& buffer, size_t offset, size_t count) {
  RequireRange(buffer.size(), offset, count);
  SetTag(std::span<const uint8_t>(buffer.data() + offset, count));
}

void TSymmetricAlgorithm::SetTag(std::span<const uint8_t> tag) {
  WipeBytes(expected_tag_);
  expected_tag_.assign(tag.begin(), tag.end());
}

TBytes TSymmetricAlgorithm::GetTag() const {
  if (mode_ != TCipherMode::cmGCM) throw Exception(sc_messages::kGCMModeMustBeUsed);
  return TBytes(tag_, tag_ + sizeof tag_);
}

void TSymmetricAlgorithm::RequireRange(size_t size, size_t offset, size_t count) const {
  // Subtracting after the offset test avoids the overflow that offset + count could have. With
  // size 10 and offset 8, a count of 3 exceeds the 2 bytes left and raises.
  if (offset > size || count > size - offset) {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
}

void TSymmetricAlgorithm::EncryptBuffer(const TBytes& source, size_t source_offset, size_t count,
                                        TBytes& dest, size_t dest_offset) {
  RequireRange(source.size(), source_offset, count);
  RequireRange(dest.size(), dest_offset, count);
  EncryptBuffer(source.data() + source_offset, dest.data() + dest_offset, count);
}

void TSymmetricAlgorithm::DecryptBuffer(const TBytes& source, size_t source_offset, size_t count,
                                        TBytes& dest, size_t dest_offset) {
  RequireRange(source.size(), source_offset, count);
  RequireRange(dest.size(), dest_offset, count);
  DecryptBuffer(source.data() + source_offset, dest.data() + dest_offset, count);
}

void TSymmetricAlgorithm::EncryptBuffer(const uint8_t* source, uint8_t* dest, size_t count) {
  if (count != 0 && source != dest) std::memmove(dest, source, count);
  EncryptInPlace(dest, count);
}

void TSymmetricAlgorithm::DecryptBuffer(const uint8_t* source, uint8_t* dest, size_t count) {
  if (count != 0 && source != dest) std::memmove(dest, source, count);
  DecryptInPlace(dest, count);
}

void TSymmetricAlgorithm::EncodeBlocks(uint8_t* data, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) EncodeBlock(data + i * block_size_, 0);
}

void TSymmetricAlgorithm::DecodeBlocks(uint8_t* data, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) DecodeBlock(data + i * block_size_, 0);
}

void TSymmetricAlgorithm::CBCEncryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) {
  const size_t b = block_size_;
  // Points at the latest ciphertext block inside data, so nothing is copied until the end, when
  // the final block is stored in chain for the next call.
  const uint8_t* previous = chain;
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* x = data + i * b;
    XorBytes(x, previous, b);
    EncodeBlock(x, 0);
    previous = x;
  }
  if (blocks != 0) std::memcpy(chain, previous, b);
}

void TSymmetricAlgorithm::CBCDecryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) {
  const size_t b = block_size_;
  uint8_t saved[kMaxBlock];
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* x = data + i * b;
    // Decoding in place destroys the ciphertext that the next block must be XORed with, so it is
    // kept first and moved into chain after use.
    std::memcpy(saved, x, b);
    DecodeBlock(x, 0);
    XorBytes(x, chain, b);
    std::memcpy(chain, saved, b);
  }
  Wipe(saved, sizeof saved);
}

void TSymmetricAlgorithm::CTRBlocks(uint8_t* data, size_t blocks) {
  const size_t b = block_size_;
  for (size_t i = 0; i < blocks; ++i) {
    // The current counter value is used first and advanced afterwards, the reverse of the GCM
    // loops below. The counter is the IV block itself, so a later call continues where this one
    // stopped unless the IV is set again.
    XorKeystream(data + i * b, b);
    IncrementCounter();
  }
}

void TSymmetricAlgorithm::XorKeystream(uint8_t* data, size_t count) {
  uint8_t* work = work_.get();
  // Encrypts a copy, so the counter itself survives. Only the first count bytes of the keystream
  // are used, and count must not exceed the block size.
  std::memcpy(work, iv_.get(), block_size_);
  EncodeBlock(work, 0);
  XorBytes(data, work, count);
}

void TSymmetricAlgorithm::CipherTail(uint8_t* tail, size_t count) {
  if (count == 0) return;
  const size_t b = block_size_;
  uint8_t* work = work_.get();
  switch (mode_) {
    case TCipherMode::cmECB:
      // Decryption encrypts the tail too: ECB tails do not round-trip.
      std::memcpy(work, tail, count);
      EncodeBlock(work, count);
      std::memcpy(tail, work, count);
      break;
    case TCipherMode::cmCBC:
      std::memcpy(work, chain_.get(), b);
      EncodeBlock(work, 0);
      XorBytes(tail, work, count);
      // The new chaining block depends on the old one and the key but not on the tail bytes, so
      // encryption and decryption reach the same value.
      XorBytes(chain_.get(), work, b);
      break;
    case TCipherMode::cmCTR:
      XorKeystream(tail, count);
      IncrementCounter();
      break;
    case TCipherMode::cmGCM:
      break;
  }
}

void TSymmetricAlgorithm::EncryptInPlace(uint8_t* data, size_t count) {
  CheckKeySet();
  const size_t b = block_size_;
  // With 16-byte blocks, 37 bytes give 2 blocks and r = 5, and the tail starts at offset 32.
  const size_t blocks = count / b;
  const size_t r = count % b;
  uint8_t* tail = data + blocks * b;
  switch (mode_) {
    case TCipherMode::cmECB:
      EncodeBlocks(data, blocks);
      CipherTail(tail, r);
      break;
    case TCipherMode::cmCBC:
      CBCEncryptBlocks(data, blocks, chain_.get());
      CipherTail(tail, r);
      break;
    case TCipherMode::cmCTR:
      CTRBlocks(data, blocks);
      CipherTail(tail, r);
      break;
    case TCipherMode::cmGCM: {
      CheckAEADMessageSize(count);
      BeginAEAD();
      // An override may process leading blocks in bulk and returns how many it did; this loop
      // takes over from there. It advances the counter before each block, so with no bulk path the
      // value BeginAEAD leaves is not spent on data.
      for (size_t i = AEADEncryptBlocks(data, blocks); i < blocks; ++i) {
        uint8_t* x = data + i * b;
        IncrementCounter();
        XorKeystream(x, b);
        // The tag covers ciphertext, so it is updated after the XOR here and before the XOR when
        // decrypting.
        UpdateAEAD(x, b);
      }
      if (r != 0) {
        IncrementCounter();
        XorKeystream(tail, r);
        UpdateAEAD(tail, r);
      }
      FinishAEAD(count);
      break;
    }
  }
}

void TSymmetricAlgorithm::DecryptInPlace(uint8_t* data, size_t count) {
  if (DecryptAndVerifyInPlace(data, count) == TAuthenticity::auForged) {
    throw Exception(sc_messages::kEncryptedDataIsCorrupt);
  }
}

TAuthenticity TSymmetricAlgorithm::DecryptAndVerifyInPlace(uint8_t* data, size_t count) {
  CheckKeySet();
  const size_t b = block_size_;
  const size_t blocks = count / b;
  const size_t r = count % b;
  uint8_t* tail = data + blocks * b;
  switch (mode_) {
    case TCipherMode::cmECB:
      DecodeBlocks(data, blocks);
      CipherTail(tail, r);
      break;
    case TCipherMode::cmCBC:
      CBCDecryptBlocks(data, blocks, chain_.get());
      CipherTail(tail, r);
      break;
    case TCipherMode::cmCTR:
      CTRBlocks(data, blocks);
      CipherTail(tail, r);
      break;
    case TCipherMode::cmGCM: {
      CheckAEADMessageSize(count);
      BeginAEAD();
      for (size_t i = AEADDecryptBlocks(data, blocks); i < blocks; ++i) {
        uint8_t* x = data + i * b;
        UpdateAEAD(x, b);
        IncrementCounter();
        XorKeystream(x, b);
      }
      if (r != 0) {
        UpdateAEAD(tail, r);
        IncrementCounter();
        XorKeystream(tail, r);
      }
      // The message is already decrypted in place by now, and the comparison below decides whether
      // the plaintext may stay. An expected tag that is not exactly 16 bytes long counts as a
      // forgery.
      FinishAEAD(count);
      // The verdict is public; the tag bytes are not compared one by one.
      const bool ok = expected_tag_.size() == sizeof tag_ &&
                      ct::Declassify(CompareBytesConstantTime(
                          expected_tag_, std::span<const uint8_t>(tag_), sizeof tag_)) == 0;
      if (!ok) {
        // Nobody may act on plaintext that failed authentication, and the
        // tag computed for a forged message must not be readable afterwards.
        Wipe(data, count);
        Wipe(tag_, sizeof tag_);
        return TAuthenticity::auForged;
      }
      break;
    }
  }
  return TAuthenticity::auAuthentic;
}

void TSymmetricAlgorithm::CheckAEADMessageSize(size_t count) const {
  if (static_cast<uint64_t>(count) > MaxAEADMessageSize()) {
    throw Exception(sc_messages::kMessageTooLong);
  }
}

TBytes TSymmetricAlgorithm::ComputeAuthTag(std::span<const uint8_t> data) {
  CheckKeySet();
  CheckAEADMessageSize(data.size());
  BeginAEAD();
  IncrementCounter();
  const size_t b = block_size_;
  size_t offset = 0;
  while (offset < data.size()) {
    // Feeds at most one block at a time: with 16-byte blocks, 37 bytes go in as 16, 16 and 5.
    const size_t n = std::min(b, data.size() - offset);
    UpdateAEAD(data.data() + offset, n);
    offset += n;
  }
  FinishAEAD(data.size());
  return TBytes(tag_, tag_ + sizeof tag_);
}

void TSymmetricAlgorithm::EncryptAndReset(uint8_t* buffer, size_t count) {
  EncryptInPlace(buffer, count);
  Reset();
}

void TSymmetricAlgorithm::Reset() {
  std::memcpy(chain_.get(), iv_.get(), block_size_);
}

// Returns this same object, not a copy: both directions share the key, IV and chaining, and the
// latest call decides what Transform does.
TSymmetricAlgorithm& TSymmetricAlgorithm::CreateEncryptor() {
  transform_decrypts_ = false;
  return *this;
}

TSymmetricAlgorithm& TSymmetricAlgorithm::CreateDecryptor() {
  transform_decrypts_ = true;
  return *this;
}

void TSymmetricAlgorithm::Transform(const uint8_t* source, uint8_t* dest, size_t count) {
  if (transform_decrypts_) {
    DecryptBuffer(source, dest, count);
  } else {
    EncryptBuffer(source, dest, count);
  }
}

}  // namespace orvelle
