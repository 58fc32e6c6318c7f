/*
 * Checks X25519 and X25519BasePoint against fixed hex vectors, against a 1000-step chain and
 * against each other. B32 turns the table's hex strings into 32-byte arrays, and Hex turns results
 * back into text, so a mismatch prints as two readable strings. The tests share nothing but the
 * constant table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/crypto/curve25519/x25519.h"
#include "security/crypto/support/ec_test_util.h"
#include "security/runtime/hex.h"

namespace orvelle {
namespace {

using ec_test::B32;

std::string Hex(const TCurve25519Bytes& b) {
  return BytesToHex(b);
}

// Strings are 32 bytes of hex in array order, least significant byte first, so u = 9 is written as
// 09 followed by 31 zero bytes.
struct Case {
  const char* name;
  const char* scalar;
  const char* u;
  const char* out;
};
const Case kCases[] = {
    {"RFC 7748 5.2 first", "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
     "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
     "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
    {"RFC 7748 5.2 second", "4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
     "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
     "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    {"RFC 7748 6.1 Alice public",
     "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
     "0900000000000000000000000000000000000000000000000000000000000000",
     "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
    {"RFC 7748 6.1 Bob public", "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
     "0900000000000000000000000000000000000000000000000000000000000000",
     "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
    {"RFC 7748 6.1 shared (Alice)",
     "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
     "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
     "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
    {"RFC 7748 6.1 shared (Bob)",
     "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
     "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
     "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
    // The first vector with bit 255 of u set: the bit must not matter.
    {"bit 255 of u ignored", "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
     "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1ccc",
     "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
    // A low-order point: the zero result comes back without an error.
    {"u = 0", "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "0000000000000000000000000000000000000000000000000000000000000000"},
};

TEST(X25519, Vectors) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(X25519(B32(c.scalar), B32(c.u))), c.out);
  }
  // Row 2 has u = 9, so the fixed-base function must give the same public key. The index is tied
  // to the table order: a row inserted above it would break this check.
  EXPECT_EQ(Hex(X25519BasePoint(B32(kCases[2].scalar))), kCases[2].out);
}

// RFC 7748 5.2: k = u = 9, then repeatedly (k, u) := (X25519(k, u), k).
TEST(X25519, IteratedVector) {
  TCurve25519Bytes k{}, u{};
  k[0] = u[0] = 9;
  for (int i = 1; i <= 1000; ++i) {
    // The result needs its own variable, because the old k is an input here and then becomes the
    // next u.
    const TCurve25519Bytes next = X25519(k, u);
    u = k;
    k = next;
    if (i == 1) {
      EXPECT_EQ(Hex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    }
  }
  EXPECT_EQ(Hex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// The fixed-base shortcut must agree with the ladder on u = 9, also for
// scalars whose clamping changes many bits.
TEST(X25519, BasePointAgreesWithTheLadder) {
  TCurve25519Bytes nine{};
  nine[0] = 9;
  TCurve25519Bytes k{};
  for (int i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    // For i = 2, j = 8 the sum is 194 + 232 + 2 = 428, which the cast cuts to 172.
    for (size_t j = 0; j < k.size(); ++j)
      k[j] = static_cast<uint8_t>(i * 97 + j * 29 + (j * i >> 3));
    // Rounds 0 and 1 replace the pattern with the two extreme scalars. Clamping turns the all-zero
    // one into 2^254, so it still has a nonzero product.
    if (i == 0) k.fill(0xff);
    if (i == 1) k.fill(0);
    EXPECT_EQ(Hex(X25519BasePoint(k)), Hex(X25519(k, nine)));
  }
}

TEST(X25519, ScalarArgumentIsNotClampedInPlace) {
  const TCurve25519Bytes scalar =
      B32("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
  // With all bits set, clamping changes byte 0 to f8 and byte 31 to 7f, so a write through the
  // argument would show up in the comparison.
  const TCurve25519Bytes copy = scalar;
  (void)X25519BasePoint(scalar);
  EXPECT_EQ(scalar, copy);
}

}  // namespace
}  // namespace orvelle
