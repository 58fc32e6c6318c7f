#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "security/runtime/bytes.h"  // SecureZero, for the hash states
#include "security/runtime/types.h"

namespace orvelle {

class THashAlgorithm;

// What a class reference to a hash class carries: its name, its digest size
// and a way to create a ready object. Compare class references by pointer.
struct THashAlgorithmClassInfo {
  const char* ClassName;
  int ClassHashSize;
  std::unique_ptr<THashAlgorithm> (*Create)();
};
using THashAlgorithmClass = const THashAlgorithmClassInfo*;

// Base of every message digest (and of HMAC, which is driven the same way).
//
// Streaming: TransformBlock any number of times, then TransformFinalBlock;
// the running state is then finished and the caller must call Initialize
// before the next message. One-shot: ComputeHash, which re-initialises
// itself. Derived classes implement HashCore, HashFinal, Initialize and
// GetHashSize; a new object must be ready to absorb.
//
// Ranges are checked: an Offset/Count outside the array raises "Invalid
// input arguments" instead of reading foreign memory.
class THashAlgorithm {
 public:
  // The last digest may be key material (HMAC in a key derivation).
  virtual ~THashAlgorithm() { SecureZero(hash_.data(), hash_.size()); }
  THashAlgorithm(const THashAlgorithm&) = delete;
  THashAlgorithm& operator=(const THashAlgorithm&) = delete;

  void TransformBlock(const TBytes& data, size_t offset, size_t count);
  void TransformBlock(const void* data, size_t count);
  // As TransformBlock, then copies the input bytes to Output at
  // OutputOffset (Output must be large enough). Returns Count.
  size_t TransformBlockTo(const TBytes& input, size_t input_offset, size_t count, TBytes& output,
                          size_t output_offset);
  // Absorbs the last bytes (Count may be 0) and finishes; returns Hash.
  const TBytes& TransformFinalBlock(const TBytes& data, size_t offset, size_t count);
  const TBytes& TransformFinalBuffer(const void* buffer, size_t count);
  // Absorbs the last bytes and writes the digest (GetHashSize bytes) to Out
  // without allocating: for per-record MACs. Hash() is not updated.
  void TransformFinalInto(const void* buffer, size_t count, uint8_t* out);

  TBytes ComputeHash(const TBytes& data);
  TBytes ComputeHash(const void* data, size_t count);
  void ComputeHashRange(const TBytes& data, size_t offset, size_t count, TBytes& digest);

  // Digest length in bytes.
  virtual int GetHashSize() const = 0;
  // Starts a new message.
  virtual void Initialize() = 0;

  // The digest of the last finishing call; empty before the first.
  const TBytes& Hash() const { return hash_; }
  // 1 while a streamed message is open, else 0.
  int State() const { return state_; }

 protected:
  THashAlgorithm() = default;

  // Absorbs Count bytes. Called with Count 0 by the finishing calls.
  virtual void HashCore(const uint8_t* data, size_t count) = 0;
  // Pads, finishes and returns the digest (GetHashSize bytes).
  virtual TBytes HashFinal() = 0;
  // The same into Out; classes that can do it without allocating override
  // it.
  virtual void HashFinalInto(uint8_t* out);
  // For classes whose Initialize also closes an open streamed message.
  void MarkIdle() { state_ = 0; }

 private:
  TBytes hash_;
  int state_ = 0;
};

// The class reference of T; T needs a default constructor, a static
// ClassHashSize() and a static kClassName.
template <class T>
THashAlgorithmClass HashClassOf() {
  static const THashAlgorithmClassInfo info{
      T::kClassName, T::ClassHashSize(),
      []() -> std::unique_ptr<THashAlgorithm> { return std::make_unique<T>(); }};
  return &info;
}

}  // namespace orvelle
