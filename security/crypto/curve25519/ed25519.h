#pragma once

#include <cstdint>
#include <span>

#include "security/crypto/curve25519/x25519.h"
#include "security/runtime/types.h"

namespace orvelle {

// Ed25519 (RFC 8032, the pure variant: no context, no pre-hash).

// The public key A of a 32-byte seed.
TCurve25519Bytes Ed25519PublicKey(const TCurve25519Bytes& seed);

// The 64-byte signature R || S of Message under Seed. A is the public key of
// Seed as the caller holds it; it goes into the hash as given, so a wrong A
// gives a signature that does not verify. Constant time in the seed and the
// nonce, both of which are wiped before returning.
TBytes Ed25519Sign(std::span<const uint8_t> message, const TCurve25519Bytes& seed,
                   const TCurve25519Bytes& a);

// True when Signature is a valid signature of Message under A. False for a
// signature that is not 64 bytes, an S that is not below the group order,
// an A or R that is not the canonical encoding of a curve point, and any
// mismatch. Never raises.
bool Ed25519Verify(std::span<const uint8_t> message, std::span<const uint8_t> signature,
                   const TCurve25519Bytes& a);

}  // namespace orvelle
