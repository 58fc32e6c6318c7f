#pragma once

// Keys derived from passwords: PBKDF2 (RFC 8018 5.2) and the derivation of
// PKCS #12 files (RFC 7292 Appendix B.2). Each costs its iteration count in
// hash work for every block of output: callers bound the count when it comes
// from outside.

#include <cstddef>
#include <cstdint>
#include <span>

#include "security/crypto/hash/hash_algorithm.h"
#include "security/runtime/bytes.h"

namespace orvelle {

// PBKDF2 with HMAC over `prf`: Length octets from the password's octets and
// the salt. Iterations below 1 or a null class raise EScError
// seInvalidInputArgs.
TSecureBytes Pbkdf2(THashAlgorithmClass prf, std::span<const uint8_t> password,
                    std::span<const uint8_t> salt, int64_t iterations, size_t length);

// What a PKCS #12 derivation is for (the diversifier ID of RFC 7292 B.3).
enum class TPKCS12KeyPurpose : uint8_t { kpKey = 1, kpIV = 2, kpMAC = 3 };

// The PKCS #12 derivation over `hash` (SHA-1, SHA-2 or MD5: a block of 64
// octets, 128 for digests longer than 32): Length octets for Purpose.
// Password is already in the file's form: a BMPString with its two zero
// octets at the end, or nothing at all for no password. Iterations below 1
// or a null class raise EScError seInvalidInputArgs.
TSecureBytes PKCS12DeriveKey(THashAlgorithmClass hash, std::span<const uint8_t> password,
                             std::span<const uint8_t> salt, int64_t iterations,
                             TPKCS12KeyPurpose purpose, size_t length);

}  // namespace orvelle
