#include "security/crypto/curve25519/ed25519.h"

#include <algorithm>
#include <initializer_list>

#include "security/crypto/curve25519/ed25519_group.h"
#include "security/crypto/curve25519/ed25519_scalar.h"
#include "security/crypto/hash/sha2.h"
#include "security/runtime/bytes.h"

namespace orvelle {

using namespace ed25519;

namespace {

// SHA-512 straight into a caller's buffer: the digests here are secrets
// (the expanded key, the nonce), and the hash object's own digest copy would
// be freed unwiped.
class TSha512 final : public THash_SHA2_512 {
 public:
  void Absorb(std::span<const uint8_t> part) {
    if (!part.empty()) HashCore(part.data(), part.size());
  }
  void Finish(uint8_t out[64]) { HashFinalInto(out); }
};

// SHA-512 of the concatenated parts into Out (64 bytes).
void Sha512(uint8_t out[64], std::initializer_list<std::span<const uint8_t>> parts) {
  TSha512 hash;
  for (const auto& part : parts) hash.Absorb(part);
  hash.Finish(out);
}

// The secret scalar (clamped first half) and the nonce prefix (second half)
// of a seed.
void ExpandSeed(uint8_t az[64], const TCurve25519Bytes& seed) {
  Sha512(az, {seed});
  az[0] &= 248;
  az[31] = static_cast<uint8_t>((az[31] & 63) | 64);
}

}  // namespace

TCurve25519Bytes Ed25519PublicKey(const TCurve25519Bytes& seed) {
  uint8_t az[64];
  ExpandSeed(az, seed);
  TGeP3 a;
  GeScalarMultBase(a, az);
  TCurve25519Bytes out;
  GeP3ToBytes(out.data(), a);
  SecureZero(az, sizeof az);
  SecureZero(&a, sizeof a);
  return out;
}

TBytes Ed25519Sign(std::span<const uint8_t> message, const TCurve25519Bytes& seed,
                   const TCurve25519Bytes& a) {
  uint8_t az[64], nonce[64], hram[64];
  ExpandSeed(az, seed);
  Sha512(nonce, {std::span<const uint8_t>(az + 32, 32), message});
  ScReduce(nonce);

  TGeP3 r;
  GeScalarMultBase(r, nonce);
  TBytes signature(64);
  GeP3ToBytes(signature.data(), r);

  Sha512(hram, {std::span<const uint8_t>(signature.data(), 32), a, message});
  ScReduce(hram);
  ScMulAdd(signature.data() + 32, hram, az, nonce);

  SecureZero(az, sizeof az);
  SecureZero(nonce, sizeof nonce);
  SecureZero(&r, sizeof r);
  return signature;
}

bool Ed25519Verify(std::span<const uint8_t> message, std::span<const uint8_t> signature,
                   const TCurve25519Bytes& a) {
  if (signature.size() != 64) return false;
  const uint8_t* s = signature.data() + 32;
  // S must be the reduced scalar: S + l would verify the same equation and
  // give a second valid signature for the same message.
  if (!ScIsCanonical(s)) return false;
  TGeP3 minus_a;
  if (!GeFromBytesNegate(minus_a, a.data())) return false;

  uint8_t h[64];
  Sha512(h, {signature.first(32), a, message});
  ScReduce(h);

  // R' = h (-A) + S B equals R for a valid signature. A non-canonical R can
  // never match, as the encoding of R' is canonical.
  TGeP2 check;
  GeDoubleScalarMultVartime(check, h, minus_a, s);
  uint8_t encoded[32];
  GeP2ToBytes(encoded, check);
  return CompareBytesConstantTime(std::span<const uint8_t>(encoded, 32), signature.first(32), 32) ==
         0;
}

}  // namespace orvelle
