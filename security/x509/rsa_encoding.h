#pragma once

// The RSA message encodings of RFC 8017: EMSA-PKCS1-v1_5 and EMSA-PSS for
// signatures, EME-PKCS1-v1_5 and EME-OAEP for encryption, with MGF1. Pure
// functions on byte strings; TScKey applies them around its RSA numbers.

#include <cstddef>
#include <cstdint>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/bytes.h"
#include "security/runtime/types.h"

namespace orvelle {

class IScRandom;

// The DER DigestInfo in front of a digest of Alg (empty for haNone);
// seInvalidHashAlgorithm for a value outside the table.
TBytes GetDigestInfoPrefix(TScHashAlgorithm alg);

// MGF1 (RFC 8017 B.2.1): MaskLength bytes from Seed with the hash Alg.
TSecureBytes MGF1(const uint8_t* seed, size_t seedLength, size_t maskLength, TScHashAlgorithm alg);

// EMSA-PKCS1-v1_5 block of K bytes: 00 01 FF.. 00 DigestInfo Hash.
// seErrorEncryptingData "Message too long" when it does not fit.
TBytes EncodeEMSAPKCS1(const TBytes& hash, TScHashAlgorithm alg, size_t k);
// False when Block does not carry exactly Hash; a block that is not of
// the 00 01 FF.. 00 form at all raises seIPCorruptData.
bool VerifyEMSAPKCS1(const TBytes& hash, const TBytes& block, TScHashAlgorithm alg);

// EMSA-PSS block for a modulus of ModBits bits, left-padded to K bytes.
// Salt from Random (GlobalRandom when null). seErrorEncryptingData
// "Invalid salt length" when the salt does not fit.
TBytes EncodeEMSAPSS(const TBytes& hash, TScHashAlgorithm alg, TScHashAlgorithm mgfHash,
                     int32_t saltLength, int32_t modBits, size_t k, IScRandom* random = nullptr);
// The salt length is the one given, never guessed from the block. A salt
// that cannot fit raises seIPCorruptData.
bool VerifyEMSAPSS(const TBytes& hash, const TBytes& block, TScHashAlgorithm alg,
                   TScHashAlgorithm mgfHash, int32_t saltLength, int32_t modBits);

// EME-PKCS1-v1_5 block of K bytes with nonzero random padding;
// seErrorEncryptingData "Message too long" when fewer than 11 bytes are
// left for it.
TBytes EncodeEMEPKCS1(const TBytes& message, size_t k, IScRandom* random = nullptr);
// The message of a decrypted block. Every malformed block (first bytes not
// 00 02, fewer than eight padding bytes, no separator) raises the same
// seIPCorruptData, and the checks run over the whole block whatever its
// bytes, so the failure says nothing about where the block went wrong.
TSecureBytes DecodeEMEPKCS1(const TSecureBytes& block);

// EME-OAEP block of K bytes; LabelHash is the digest of the label with
// Hash. seErrorEncryptingData "Message too long" when it does not fit.
TBytes EncodeEMEOAEP(const TBytes& message, TScHashAlgorithm hash, TScHashAlgorithm mgfHash,
                     const TBytes& labelHash, size_t k, IScRandom* random = nullptr);
// The message of a decrypted block; every malformed block raises the same
// seIPCorruptData after checks that do not depend on where it went wrong.
TSecureBytes DecodeEMEOAEP(const TSecureBytes& block, TScHashAlgorithm hash,
                           TScHashAlgorithm mgfHash, const TBytes& labelHash);

}  // namespace orvelle
