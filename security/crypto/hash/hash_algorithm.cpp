/*
 * Drives a message digest through the virtual HashCore, HashFinal and Initialize that derived
 * classes supply. Streamed calls feed HashCore and set state_ to 1. The finishing calls absorb the
 * last bytes, take the digest and set state_ to 0, but leave re-initialising to the caller,
 * whereas ComputeHash initialises before and after its own message.
 */
#include "security/crypto/hash/hash_algorithm.h"

#include <cstring>

#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

const uint8_t* CheckedRange(const TBytes& data, size_t offset, size_t count) {
  // Comparing count with the space left avoids a sum that could wrap. With size 10 and offset 8, a
  // count of 3 exceeds 2 and throws; offset 10 with count 0 passes.
  if (offset > data.size() || count > data.size() - offset) {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
  return count == 0 ? nullptr : data.data() + offset;
}

}  // namespace

void THashAlgorithm::TransformBlock(const TBytes& data, size_t offset, size_t count) {
  const uint8_t* p = CheckedRange(data, offset, count);
  state_ = 1;
  HashCore(p, count);
}

void THashAlgorithm::TransformBlock(const void* data, size_t count) {
  state_ = 1;
  // A null pointer counts as an empty message whatever count says.
  HashCore(static_cast<const uint8_t*>(data), data == nullptr ? 0 : count);
}

size_t THashAlgorithm::TransformBlockTo(const TBytes& input, size_t input_offset, size_t count,
                                        TBytes& output, size_t output_offset) {
  const uint8_t* p = CheckedRange(input, input_offset, count);
  // Hashing in place needs no output check, as the input check covered the same range.
  if (&input != &output || input_offset != output_offset) {
    CheckedRange(output, output_offset, count);
  }
  state_ = 1;
  HashCore(p, count);
  if (count > 0 && (&input != &output || input_offset != output_offset)) {
    // Runs after HashCore, so an overlapping output cannot alter the bytes being hashed; memmove
    // allows that overlap.
    std::memmove(output.data() + output_offset, p, count);
  }
  return count;
}

const TBytes& THashAlgorithm::TransformFinalBlock(const TBytes& data, size_t offset, size_t count) {
  const uint8_t* p = CheckedRange(data, offset, count);
  HashCore(p, count);
  hash_ = HashFinal();
  state_ = 0;
  return hash_;
}

const TBytes& THashAlgorithm::TransformFinalBuffer(const void* buffer, size_t count) {
  HashCore(static_cast<const uint8_t*>(buffer), buffer == nullptr ? 0 : count);
  hash_ = HashFinal();
  state_ = 0;
  return hash_;
}

void THashAlgorithm::TransformFinalInto(const void* buffer, size_t count, uint8_t* out) {
  HashCore(static_cast<const uint8_t*>(buffer), buffer == nullptr ? 0 : count);
  HashFinalInto(out);
  state_ = 0;
}

void THashAlgorithm::HashFinalInto(uint8_t* out) {
  TBytes digest = HashFinal();
  std::memcpy(out, digest.data(), digest.size());
  // The temporary digest may be key material, so it is wiped before its memory is released.
  SecureZero(digest.data(), digest.size());
}

TBytes THashAlgorithm::ComputeHash(const TBytes& data) {
  return ComputeHash(data.data(), data.size());
}

TBytes THashAlgorithm::ComputeHash(const void* data, size_t count) {
  // A one-shot digest never continues what a streamed message left behind
  // (a finished state, or an open one).
  Initialize();
  state_ = 0;
  HashCore(static_cast<const uint8_t*>(data), data == nullptr ? 0 : count);
  hash_ = HashFinal();
  Initialize();
  return hash_;
}

void THashAlgorithm::ComputeHashRange(const TBytes& data, size_t offset, size_t count,
                                      TBytes& digest) {
  const uint8_t* p = CheckedRange(data, offset, count);
  digest = ComputeHash(p, count);
}

}  // namespace orvelle
