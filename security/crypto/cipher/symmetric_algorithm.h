#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "security/crypto/byte_order.h"
#include "security/runtime/bytes.h"
#include "security/runtime/types.h"

namespace orvelle {

// The key lengths a cipher accepts, in bits: MinSize, MinSize + SkipSize, ...
// up to MaxSize (SkipSize 0 when there is only one).
class TKeySizes {
 public:
  TKeySizes() = default;
  TKeySizes(int min_size, int max_size, int skip_size)
      : min_size_(min_size), max_size_(max_size), skip_size_(skip_size) {}

  int MinSize() const { return min_size_; }
  int MaxSize() const { return max_size_; }
  int SkipSize() const { return skip_size_; }

  bool IsValidBits(long long bits) const;

 private:
  int min_size_ = 0;
  int max_size_ = 0;
  int skip_size_ = 0;
};

enum class TCipherMode : uint8_t { cmECB, cmCBC, cmCTR, cmGCM };

// What an authenticated decryption found: the tag met, or it did not.
enum class TAuthenticity : uint8_t { auAuthentic, auForged };

// What a cipher class reports about itself before any object exists.
struct TCipherInfo {
  int BlockSize = 0;
  int ContextSize = 0;
  TKeySizes KeySizes;
};

class TSymmetricAlgorithm;

// What a class reference to a cipher class carries: its name, its
// description and a way to create an object. Compare class references by
// pointer.
struct TSymmetricAlgorithmClassInfo {
  const char* ClassName;
  TCipherInfo (*GetCipherInfo)();
  std::unique_ptr<TSymmetricAlgorithm> (*Create)();
};
using TSymmetricAlgorithmClass = const TSymmetricAlgorithmClassInfo*;

// The one frame through which the security code encrypts: owns the key, the
// IV and the working blocks and runs the modes over the block transform that
// each cipher class supplies.
//
// Calling order for one authenticated record: SetMode(cmGCM) once, SetKey
// once, then per record SetIV (or IncrementNonce), SetAuthData, and
// EncryptBuffer + GetTag, or SetTag + DecryptBuffer.
class TSymmetricAlgorithm {
 public:
  virtual ~TSymmetricAlgorithm();
  TSymmetricAlgorithm(const TSymmetricAlgorithm&) = delete;
  TSymmetricAlgorithm& operator=(const TSymmetricAlgorithm&) = delete;

  virtual const char* ClassName() const = 0;

  const TKeySizes& KeySizes() const { return key_sizes_; }
  int KeySize() const { return key_size_; }
  int BlockSize() const { return block_size_; }
  int ContextSize() const { return context_size_; }
  // The block size callers see; a stream cipher answers 1.
  virtual int GetBlockSize() const { return block_size_; }
  bool KeySetFlag() const { return key_set_; }

  TCipherMode Mode() const { return mode_; }
  TCipherMode GetMode() const { return mode_; }
  void SetMode(TCipherMode mode);

  // Builds the key schedule. The IV block is left zero: set the IV after the
  // key.
  void SetKey(std::span<const uint8_t> key);
  void SetKey(const TBytes& key) { SetKey(std::span<const uint8_t>(key)); }
  // An empty IV changes nothing.
  void SetIV(const TBytes& iv);
  virtual void SetIVCore(std::span<const uint8_t> iv);
  void SetIVCore(const TBytes& buffer, size_t offset, size_t count);

  // Fresh random key of KeySize bytes / IV of BlockSize bytes from GlobalRandom.
  void GenerateKey();
  void GenerateIV();

  // Advances bytes 4 to 11 of the IV block as one big-endian 64-bit number:
  // the explicit part of a fixed-4-plus-counter-8 nonce. Raises "Invalid
  // Initialization Vector" unless the IV block is such a nonce (12 to 16
  // bytes), and when the counter is at its last value: wrapping round would
  // use a nonce a second time, so the key must be replaced first.
  void IncrementNonce();
  // Advances the counter block by one.
  virtual void IncrementCounter();

  // The associated data of the next authenticated message; kept as a copy.
  void SetAuthData(const TBytes& data);
  void SetAuthDataRange(const TBytes& buffer, size_t offset, size_t count);
  void SetAuthData(std::span<const uint8_t> data);
  // The tag that the next authenticated decryption must meet.
  void SetTag(const TBytes& buffer, size_t offset, size_t count);
  void SetTag(std::span<const uint8_t> tag);
  // The 16-byte tag of the last authenticated operation (cmGCM only).
  TBytes GetTag() const;
  // The same without a copy; valid until the next operation.
  std::span<const uint8_t> Tag() const { return {tag_, sizeof tag_}; }

  // The source range is copied to the destination when they differ, then the
  // destination is transformed in place. Ranges outside the arrays raise.
  void EncryptBuffer(const TBytes& source, size_t source_offset, size_t count, TBytes& dest,
                     size_t dest_offset);
  void DecryptBuffer(const TBytes& source, size_t source_offset, size_t count, TBytes& dest,
                     size_t dest_offset);
  void EncryptBuffer(const uint8_t* source, uint8_t* dest, size_t count);
  void DecryptBuffer(const uint8_t* source, uint8_t* dest, size_t count);
  void EncryptInPlace(uint8_t* data, size_t count);
  // In the authenticated mode a tag mismatch zeroes the range and raises
  // "Encrypted data is corrupt"; the object stays keyed. A message longer
  // than the mode allows for one nonce (MaxAEADMessageSize) raises "Message
  // too long" before anything is touched.
  void DecryptInPlace(uint8_t* data, size_t count);
  // DecryptInPlace that answers a tag mismatch with auForged instead of
  // raising (the range and the tag are wiped all the same), so that a
  // caller tells a forged message from the other failures, which still
  // raise. Outside the authenticated mode the answer is auAuthentic.
  [[nodiscard]] TAuthenticity DecryptAndVerifyInPlace(uint8_t* data, size_t count);

  // The longest message one nonce may protect in the authenticated mode;
  // beyond it the block counter would wrap and reuse keystream.
  virtual uint64_t MaxAEADMessageSize() const { return UINT64_MAX; }

  // Authenticates a range without encrypting it.
  TBytes ComputeAuthTag(std::span<const uint8_t> data);

  // Encrypts in place, then returns the chaining to the IV, so every call
  // starts from the same IV.
  void EncryptAndReset(uint8_t* buffer, size_t count);

  // The chaining block := the IV block.
  virtual void Reset();
  // Forgets the key and zeroes every block, the key schedule, the associated
  // data and the expected tag.
  void Burn();

  // Sets the direction of Transform.
  TSymmetricAlgorithm& CreateEncryptor();
  TSymmetricAlgorithm& CreateDecryptor();
  // Encrypts or decrypts (as last chosen; encryption by default) count bytes
  // from source into dest.
  void Transform(const uint8_t* source, uint8_t* dest, size_t count);

  // The IV block: the IV in CBC, the counter block in CTR and GCM, the whole
  // cipher state in ChaCha20.
  std::span<const uint8_t> IVBlock() const { return {iv_.get(), size_t(block_size_)}; }
  std::span<const uint8_t> ChainingBlock() const { return {chain_.get(), size_t(block_size_)}; }

 protected:
  explicit TSymmetricAlgorithm(const TCipherInfo& info);

  // Authenticated-mode steps; empty in the base.
  virtual void InitAEADKey() {}
  virtual void BeginAEAD() {}
  virtual void UpdateAEAD(const uint8_t* /*data*/, size_t /*count*/) {}
  virtual void FinishAEAD(size_t /*count*/) {}

  // Transform one block of BlockSize bytes in place. Count matters only to
  // the stream cipher (0 means a whole step).
  virtual void EncodeBlock(uint8_t* block, size_t count) = 0;
  virtual void DecodeBlock(uint8_t* block, size_t count) = 0;

  // Builds the key schedule and finishes the key setup with iv (see
  // FinishKeySetup).
  virtual void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) = 0;
  // Zeroes the class's own key material; called by Burn.
  virtual void WipeKeySchedule() {}

  // Bulk paths for whole blocks; the defaults run the block transform one
  // block at a time. Overrides must give exactly the same result.
  virtual void EncodeBlocks(uint8_t* data, size_t blocks);
  virtual void DecodeBlocks(uint8_t* data, size_t blocks);
  virtual void CBCEncryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain);
  virtual void CBCDecryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain);
  // Counter mode over whole blocks: keystream from the IV block, which is
  // advanced once per block.
  virtual void CTRBlocks(uint8_t* data, size_t blocks);
  // Authenticated mode over whole blocks between BeginAEAD and FinishAEAD;
  // returns how many leading blocks were done, the frame does the rest.
  virtual size_t AEADEncryptBlocks(uint8_t* /*data*/, size_t /*blocks*/) { return 0; }
  virtual size_t AEADDecryptBlocks(uint8_t* /*data*/, size_t /*blocks*/) { return 0; }

  // Clears the key and raises the key-size message when 8 * bytes is not an
  // accepted length.
  void CheckKeySize(size_t bytes);
  // iv nullptr: the IV block is encrypted with the new key; another array
  // than the IV block: its first BlockSize bytes become the IV.
  void FinishKeySetup(const uint8_t* iv);

  // Raises "%s is not initialized. Set Key first" without a key.
  void CheckKeySet() const;
  [[noreturn]] void RaiseInvalidIV() const;

  uint8_t* iv_block() { return iv_.get(); }
  uint8_t* chaining_block() { return chain_.get(); }
  uint8_t* work_block() { return work_.get(); }
  uint8_t* tag_block() { return tag_; }
  const TSecureBytes& auth_data() const { return auth_data_; }
  const TSecureBytes& expected_tag() const { return expected_tag_; }

  // Base counter increment: bytes BlockSize-1 down to 1, byte 0 never changes.
  void IncrementCounterBase();

 private:
  void RequireRange(size_t size, size_t offset, size_t count) const;
  // Raises "Message too long" above MaxAEADMessageSize.
  void CheckAEADMessageSize(size_t count) const;
  // XORs Count bytes of data with the encrypted IV block (the counter's
  // keystream); the counter is not advanced.
  void XorKeystream(uint8_t* data, size_t count);
  // The last Count < BlockSize bytes in ECB, CBC and CTR, done alike in both
  // directions: ECB encrypts them in place, CBC and CTR XOR them with a
  // keystream block (CBC's from the chaining block, which then absorbs it).
  void CipherTail(uint8_t* tail, size_t count);

  TKeySizes key_sizes_;
  int block_size_;
  int context_size_;
  int key_size_;
  bool key_set_ = false;
  bool transform_decrypts_ = false;
  TCipherMode mode_ = TCipherMode::cmCBC;
  std::unique_ptr<uint8_t[]> iv_;
  std::unique_ptr<uint8_t[]> chain_;
  std::unique_ptr<uint8_t[]> work_;
  uint8_t tag_[16] = {};
  TSecureBytes auth_data_;
  TSecureBytes expected_tag_;
};

// The class reference of T; T needs a default constructor, a static
// GetCipherInfo() and a static kClassName.
template <class T>
TSymmetricAlgorithmClass CipherClassOf() {
  static const TSymmetricAlgorithmClassInfo info{
      T::kClassName, &T::GetCipherInfo,
      []() -> std::unique_ptr<TSymmetricAlgorithm> { return std::make_unique<T>(); }};
  return &info;
}

namespace cipher_detail {

// Zeroes memory in a way the optimiser keeps.
void Wipe(void* data, size_t count);

// Loads and stores in either byte order (byte_order.h), also named through
// this namespace by the cipher code.
using namespace byte_order;

inline void XorBytes(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) dst[i] ^= src[i];
}

}  // namespace cipher_detail

}  // namespace orvelle
