/*
 * Builds and checks the padded blocks that RSA works on: PKCS #1 v1.5 and PSS for signatures, PKCS
 * #1 v1.5 and OAEP for encryption. The RSA computation itself is left to the caller, who passes
 * the modulus length k in bytes to the encoders and the recovered block to the checks. Encoders
 * raise when the input does not fit the block. The two Verify functions return false for a
 * signature that does not match and raise for certain malformed input, while the two decryption
 * decoders gather their checks into one mask and raise a single error. PSS and OAEP share MGF1 to
 * spread a short seed over the rest of the block.
 */
#include "security/x509/rsa_encoding.h"

#include <algorithm>
#include <memory>

#include "security/crypto/random/random.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

// Masks for code that must not branch on secret bytes: all ones or zero.
// Arguments stay below 2^31.
inline uint32_t CtIsZero(uint32_t x) {
  // The top bit of ~x & (x - 1) is set for 0 alone in the allowed range: 0 gives 0xFFFFFFFF and so
  // all ones, 1 gives 0 and so zero.
  return 0u - ((~x & (x - 1)) >> 31);
}
inline uint32_t CtEqual(uint32_t a, uint32_t b) {
  return CtIsZero(a ^ b);
}
inline uint32_t CtGreaterOrEqual(uint32_t a, uint32_t b) {
  // When a is smaller, the subtraction wraps and sets the top bit: 9 against 10 gives 0xFFFFFFFF,
  // hence a mask of zero. The argument limit above is what makes that bit reliable.
  return 0u - (((a - b) >> 31) ^ 1u);
}
inline uint32_t CtSelect(uint32_t mask, uint32_t a, uint32_t b) {
  return (a & mask) | (b & ~mask);
}

[[noreturn]] void RaiseEncrypting(const char* detail) {
  RaiseScError(TScErrorCode::seErrorEncryptingData, {std::string(detail)});
}

[[noreturn]] void RaiseCorrupt() {
  throw EScError(TScErrorCode::seIPCorruptData);
}

std::shared_ptr<IScRandom> RandomSource(IScRandom* random) {
  // Built on an empty owner, this pointer refers to the caller's generator without owning it, so
  // letting go of it does not delete the object.
  if (random != nullptr) return std::shared_ptr<IScRandom>(std::shared_ptr<IScRandom>(), random);
  std::shared_ptr<IScRandom> global = GlobalRandom();
  if (!global) throw Exception("Internal Error");
  return global;
}

TBytes Digest(TScHashAlgorithm alg, const uint8_t* data, size_t count) {
  return CipherFactory::CreateHash(alg)->ComputeHash(data, count);
}

// H = Hash(00 x 8 || mHash || salt).
TBytes PSSHash(TScHashAlgorithm alg, const TBytes& hash, const uint8_t* salt, size_t saltLength) {
  TBytes m(8 + hash.size() + saltLength, 0);
  std::copy(hash.begin(), hash.end(), m.begin() + 8);
  std::copy(salt, salt + saltLength, m.begin() + 8 + static_cast<ptrdiff_t>(hash.size()));
  return Digest(alg, m.data(), m.size());
}

}  // namespace

TBytes GetDigestInfoPrefix(TScHashAlgorithm alg) {
  switch (alg) {
    case TScHashAlgorithm::haNone:
      // No prefix at all, so the signature functions then pad or compare the given bytes as they
      // are.
      return {};
    case TScHashAlgorithm::haSHA1:
      return {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
              0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    case TScHashAlgorithm::haSHA2_256:
      return {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
              0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    case TScHashAlgorithm::haSHA2_512:
      return {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
              0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};
    case TScHashAlgorithm::haSHA2_224:
      return {0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
              0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1c};
    case TScHashAlgorithm::haSHA2_384:
      return {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
              0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
    case TScHashAlgorithm::haMD5:
      return {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
              0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
    case TScHashAlgorithm::haMD4:
      return {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
              0x86, 0xf7, 0x0d, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10};
    case TScHashAlgorithm::haMD2:
      return {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
              0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
  }
  throw EScError(TScErrorCode::seInvalidHashAlgorithm);
}

TSecureBytes MGF1(const uint8_t* seed, size_t seedLength, size_t maskLength, TScHashAlgorithm alg) {
  std::unique_ptr<THashAlgorithm> hash = CipherFactory::CreateHash(alg);
  TSecureBytes input(seed, seed + seedLength);
  input.resize(seedLength + 4);
  TSecureBytes mask;
  // Whole digests are appended, so the mask may overshoot before it is trimmed; the extra room
  // avoids a reallocation. For 107 bytes under SHA-256 there are four rounds, 128 bytes, cut to
  // 107.
  mask.reserve(maskLength + static_cast<size_t>(hash->GetHashSize()));
  for (uint32_t counter = 0; mask.size() < maskLength; ++counter) {
    input[seedLength] = static_cast<uint8_t>(counter >> 24);
    input[seedLength + 1] = static_cast<uint8_t>(counter >> 16);
    input[seedLength + 2] = static_cast<uint8_t>(counter >> 8);
    input[seedLength + 3] = static_cast<uint8_t>(counter);
    TBytes block = hash->ComputeHash(input.data(), input.size());
    mask.insert(mask.end(), block.begin(), block.end());
    // The digest comes back in an ordinary buffer, and in OAEP it is part of a mask that hides the
    // message, so it is wiped by hand.
    WipeBytes(block);
  }
  mask.resize(maskLength);
  return mask;
}

TBytes EncodeEMSAPKCS1(const TBytes& hash, TScHashAlgorithm alg, size_t k) {
  TBytes t = GetDigestInfoPrefix(alg);
  t.insert(t.end(), hash.begin(), hash.end());
  // The 11 bytes are the three fixed ones and at least eight of FF. With SHA-256 the prefix and
  // hash take 19 + 32 = 51 bytes, so a 256-byte block gets 202 bytes of FF.
  if (k < t.size() + 11) RaiseEncrypting(sc_messages::kMessageTooLong);
  TBytes block(k, 0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  block[k - t.size() - 1] = 0x00;
  std::copy(t.begin(), t.end(), block.end() - static_cast<ptrdiff_t>(t.size()));
  return block;
}

bool VerifyEMSAPKCS1(const TBytes& hash, const TBytes& block, TScHashAlgorithm alg) {
  if (block.size() < 12 || block[0] != 0x00 || block[1] != 0x01) RaiseCorrupt();
  size_t pos = 2;
  while (pos < block.size() && block[pos] != 0x00) {
    if (block[pos] != 0xFF) RaiseCorrupt();
    ++pos;
  }
  if (pos == block.size()) RaiseCorrupt();
  ++pos;
  const TBytes prefix = GetDigestInfoPrefix(alg);
  // The prefix and hash have to fill the rest of the block exactly, so extra bytes after the hash
  // make the check fail.
  if (block.size() - pos != prefix.size() + hash.size()) return false;
  if (!std::equal(prefix.begin(), prefix.end(), block.begin() + static_cast<ptrdiff_t>(pos)))
    return false;
  return std::equal(hash.begin(), hash.end(),
                    block.begin() + static_cast<ptrdiff_t>(pos + prefix.size()));
}

TBytes EncodeEMSAPSS(const TBytes& hash, TScHashAlgorithm alg, TScHashAlgorithm mgfHash,
                     int32_t saltLength, int32_t modBits, size_t k, IScRandom* random) {
  const int32_t emBits = modBits - 1;
  // The encoded message is one bit shorter than the modulus. A 2048-bit key gives 2047 bits and
  // 256 bytes; a 1025-bit key gives 128 bytes in a 129-byte block, and the spare leading byte is
  // filled with zero below.
  const size_t emLength = static_cast<size_t>(std::max(emBits, 0) + 7) / 8;
  const size_t hLength = hash.size();
  // The sign is tested before the cast, which would turn a negative length into a huge one. The 2
  // stands for the 01 before the salt and the closing BC.
  if (saltLength < 0 || emLength < static_cast<size_t>(saltLength) + hLength + 2 || k < emLength)
    RaiseEncrypting(sc_messages::kInvalidSaltLength);
  const auto sLength = static_cast<size_t>(saltLength);
  TBytes salt(sLength);
  if (sLength > 0) RandomSource(random)->Random(salt.data(), sLength);
  const TBytes h = PSSHash(alg, hash, salt.data(), sLength);
  // The layout was computed from the size of the given hash, so a hash that does not belong to alg
  // is refused here.
  if (h.size() != hLength) throw EScError(TScErrorCode::seInvalidHashAlgorithm);

  const size_t dbLength = emLength - hLength - 1;
  TBytes db(dbLength, 0);
  // Zeros, 01, then the salt. For a 2048-bit key, SHA-256 and a 32-byte salt, dbLength is 223 and
  // the 01 lands at index 190.
  db[dbLength - sLength - 1] = 0x01;
  std::copy(salt.begin(), salt.end(), db.end() - static_cast<ptrdiff_t>(sLength));
  const TSecureBytes mask = MGF1(h.data(), h.size(), dbLength, mgfHash);
  for (size_t i = 0; i < dbLength; ++i) db[i] ^= mask[i];
  // Clears the bits above emBits, one bit for a 2048-bit key, which keeps the encoded number below
  // the modulus.
  db[0] &= static_cast<uint8_t>(0xFF >> (8 * emLength - static_cast<size_t>(emBits)));

  TBytes block(k - emLength, 0);
  block.insert(block.end(), db.begin(), db.end());
  block.insert(block.end(), h.begin(), h.end());
  block.push_back(0xBC);
  return block;
}

bool VerifyEMSAPSS(const TBytes& hash, const TBytes& block, TScHashAlgorithm alg,
                   TScHashAlgorithm mgfHash, int32_t saltLength, int32_t modBits) {
  const int32_t emBits = modBits - 1;
  const size_t emLength = static_cast<size_t>(std::max(emBits, 0) + 7) / 8;
  const size_t hLength = hash.size();
  if (block.size() < emLength) return false;
  const size_t lead = block.size() - emLength;
  for (size_t i = 0; i < lead; ++i) {
    if (block[i] != 0) return false;
  }
  // A salt length that cannot fit is an error in the request, not a failed match, so it raises
  // instead of returning false. It also keeps the subtractions below from wrapping.
  if (saltLength < 0 || emLength < static_cast<size_t>(saltLength) + hLength + 2) RaiseCorrupt();
  const auto sLength = static_cast<size_t>(saltLength);
  const uint8_t* em = block.data() + lead;
  if (em[emLength - 1] != 0xBC) return false;
  const size_t dbLength = emLength - hLength - 1;
  const uint8_t* maskedDb = em;
  const TBytes h(em + dbLength, em + dbLength + hLength);
  const auto topMask = static_cast<uint8_t>(0xFF >> (8 * emLength - static_cast<size_t>(emBits)));
  // The encoder cleared these bits after masking, so they have to arrive as zero. Unmasking sets
  // them again from the mask, which is why they are cleared once more before the zeros are
  // checked.
  if ((maskedDb[0] & ~topMask) != 0) return false;
  TSecureBytes db = MGF1(h.data(), h.size(), dbLength, mgfHash);
  for (size_t i = 0; i < dbLength; ++i) db[i] ^= maskedDb[i];
  db[0] &= topMask;
  // The 01 must stand exactly here, 256 - 32 - 32 - 2 = 190 in the encoder's example, so a
  // signature made with another salt length is rejected.
  const size_t zeros = emLength - hLength - sLength - 2;
  for (size_t i = 0; i < zeros; ++i) {
    if (db[i] != 0) return false;
  }
  if (db[zeros] != 0x01) return false;
  return PSSHash(alg, hash, db.data() + dbLength - sLength, sLength) == h;
}

TBytes EncodeEMEPKCS1(const TBytes& message, size_t k, IScRandom* random) {
  if (k < message.size() + 11) RaiseEncrypting(sc_messages::kMessageTooLong);
  const std::shared_ptr<IScRandom> source = RandomSource(random);
  TBytes block(k, 0);
  block[1] = 0x02;
  const size_t padLength = k - message.size() - 3;
  source->Random(block.data() + 2, padLength);
  // The first zero byte marks the end of the padding when decoding, so each zero drawn is replaced
  // until it is non-zero.
  for (size_t i = 2; i < 2 + padLength; ++i) {
    while (block[i] == 0) source->Random(block.data() + i, 1);
  }
  std::copy(message.begin(), message.end(), block.begin() + static_cast<ptrdiff_t>(3 + padLength));
  return block;
}

TSecureBytes DecodeEMEPKCS1(const TSecureBytes& block) {
  const size_t length = block.size();
  // The shortest block: 00 02, eight padding bytes, the separator.
  if (length < 12) RaiseCorrupt();
  uint32_t good = CtIsZero(block[0]) & CtEqual(block[1], 0x02);
  uint32_t looking = ~0u;
  uint32_t separator = 0;
  // Runs to the end of the block whatever it finds. Once the first zero is seen, looking drops to
  // zero, so zeros inside the message do not move separator.
  for (size_t i = 2; i < length; ++i) {
    const uint32_t isZero = CtIsZero(block[i]);
    separator = CtSelect(looking & isZero, static_cast<uint32_t>(i), separator);
    looking &= ~isZero;
  }
  good &= ~looking;
  // Padding starts at index 2, so at least eight bytes of it put the separator at 10 or later.
  good &= CtGreaterOrEqual(separator, 10);
  if (good != ~0u) RaiseCorrupt();
  return TSecureBytes(block.begin() + separator + 1, block.end());
}

TBytes EncodeEMEOAEP(const TBytes& message, TScHashAlgorithm hash, TScHashAlgorithm mgfHash,
                     const TBytes& labelHash, size_t k, IScRandom* random) {
  const auto hLength = static_cast<size_t>(CipherFactory::GetHashSize(hash));
  // The caller passes the hash of the label rather than the label, and it has to be as long as the
  // chosen digest.
  if (labelHash.size() != hLength) throw EScError(TScErrorCode::seInvalidInputArgs);
  if (k < message.size() + 2 * hLength + 2) RaiseEncrypting(sc_messages::kMessageTooLong);
  const size_t dbLength = k - hLength - 1;
  TSecureBytes db(dbLength, 0);
  std::copy(labelHash.begin(), labelHash.end(), db.begin());
  // The bytes between the label hash and this 01 stay zero. With k = 256, SHA-256 and a 32-byte
  // message, the 01 is at index 190 and the zeros run from 32 to 189.
  db[dbLength - message.size() - 1] = 0x01;
  std::copy(message.begin(), message.end(), db.end() - static_cast<ptrdiff_t>(message.size()));
  TSecureBytes seed(hLength);
  RandomSource(random)->Random(seed.data(), hLength);
  const TSecureBytes dbMask = MGF1(seed.data(), hLength, dbLength, mgfHash);
  for (size_t i = 0; i < dbLength; ++i) db[i] ^= dbMask[i];
  // The seed is masked with the already masked data, so the order matters: the decoder recovers
  // the seed first and needs it to unmask the data.
  const TSecureBytes seedMask = MGF1(db.data(), dbLength, hLength, mgfHash);
  for (size_t i = 0; i < hLength; ++i) seed[i] ^= seedMask[i];
  // EM = 0x00 || maskedSeed || maskedDB, k bytes in all.
  TBytes block(k, 0x00);
  const auto maskedDb = std::copy(seed.begin(), seed.end(), block.begin() + 1);
  std::copy(db.begin(), db.end(), maskedDb);
  return block;
}

TSecureBytes DecodeEMEOAEP(const TSecureBytes& block, TScHashAlgorithm hash,
                           TScHashAlgorithm mgfHash, const TBytes& labelHash) {
  const auto hLength = static_cast<size_t>(CipherFactory::GetHashSize(hash));
  const size_t length = block.size();
  // The block length is the key's, not a secret.
  if (length <= 2 * hLength + 2 || labelHash.size() != hLength) RaiseCorrupt();
  const size_t dbLength = length - hLength - 1;
  const uint8_t* maskedSeed = block.data() + 1;
  const uint8_t* maskedDb = block.data() + 1 + hLength;
  TSecureBytes seed = MGF1(maskedDb, dbLength, hLength, mgfHash);
  for (size_t i = 0; i < hLength; ++i) seed[i] ^= maskedSeed[i];
  TSecureBytes db = MGF1(seed.data(), hLength, dbLength, mgfHash);
  for (size_t i = 0; i < dbLength; ++i) db[i] ^= maskedDb[i];

  uint32_t good = CtIsZero(block[0]);
  for (size_t i = 0; i < hLength; ++i) good &= CtEqual(db[i], labelHash[i]);
  // After the label hash: zero bytes, then 01, then the message.
  uint32_t looking = ~0u;
  uint32_t separator = 0;
  for (size_t i = hLength; i < dbLength; ++i) {
    const uint32_t isZero = CtIsZero(db[i]);
    const uint32_t isOne = CtEqual(db[i], 0x01);
    separator = CtSelect(looking & isOne, static_cast<uint32_t>(i), separator);
    // While the 01 is still being looked for, any byte other than 00 or 01 spoils the result.
    // After it, looking is zero and the message may hold any value.
    good &= ~(looking & ~isZero & ~isOne);
    looking &= ~isOne;
  }
  good &= ~looking;
  if (good != ~0u) RaiseCorrupt();
  // When the separator is the last byte, the range is empty and so is the message.
  return TSecureBytes(db.begin() + separator + 1, db.end());
}

}  // namespace orvelle
