#pragma once

// Internal to security/crypto.
//
// Arithmetic modulo the order l = 2^252 + 27742317777372353535851937790883648493
// of the Ed25519 base point, on 32- and 64-byte little-endian strings.
// Constant time: the signing nonce and the secret scalar pass through here.

#include <cstdint>

namespace orvelle::ed25519 {

// The 512-bit number S modulo l, written into S[0..31] (S[32..63] zeroed).
void ScReduce(uint8_t s[64]);
// S := (A B + C) mod l.
void ScMulAdd(uint8_t s[32], const uint8_t a[32], const uint8_t b[32], const uint8_t c[32]);
// Whether S, read as a number, is below l (variable time; for public data).
bool ScIsCanonical(const uint8_t s[32]);

}  // namespace orvelle::ed25519
