/*
 * Checks HKDF key derivation (RFC 5869) in its two steps, where the key from HkdfExtract is the
 * input to HkdfExpand. The same expansion is then read piecemeal through THMACDeriveKeyBytes and
 * must match the one-call result. The last checks fix the output limit and the rejected arguments.
 */
#include "security/crypto/mac/hkdf.h"

#include <gtest/gtest.h>

#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::Hex;
using cipher_test::ToHex;

std::string ToText(const TSecureBytes& b) {
  return ToHex(TBytes(b.begin(), b.end()));
}

// RFC 5869, Appendix A.
struct HkdfCase {
  const char* name;
  // Holds the function, not its result, so the class reference is fetched when the test calls
  // c.hash().
  THashAlgorithmClass (*hash)();
  const char* ikm;
  const char* salt;
  const char* info;
  // Output length in bytes. The value 42 in each row is no multiple of a digest: it takes two
  // SHA-256 blocks (64 bytes) or three SHA-1 blocks (60), with the last one cut.
  size_t length;
  const char* prk;
  const char* okm;
};

const HkdfCase kRfc5869[] = {
    {"A.1", THash_SHA2_256::Class, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
     "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
     "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
     "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
    {"A.3", THash_SHA2_256::Class, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
     "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
     "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    {"A.4", THash_SHA1::Class, "0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c",
     "f0f1f2f3f4f5f6f7f8f9", 42, "9b6c18c432a7bf8f0e71c8eb88f4b30baa2ba243",
     "085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896"},
    {"A.7", THash_SHA1::Class, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c", "", "", 42,
     "2adccada18779e7c2077ad2eb19d3f3e731385dd",
     "2c91117204d745f3500d636a62f64f0ab3bae548aa53d423b0d1f27ebba6f5e5673a081d70cce7acfc48"},
};

TEST(Hkdf, Rfc5869) {
  for (const auto& c : kRfc5869) {
    SCOPED_TRACE(c.name);
    const TSecureBytes prk = HkdfExtract(c.hash(), Hex(c.salt), Hex(c.ikm));
    EXPECT_EQ(ToText(prk), c.prk);
    EXPECT_EQ(ToText(HkdfExpand(c.hash(), prk, Hex(c.info), c.length)), c.okm);
  }
}

TEST(Hkdf, StreamContinuesAcrossCallsAndStopsAt255Blocks) {
  const TBytes prk(32, 7);
  const TBytes info = Hex("0102");
  const TSecureBytes whole = HkdfExpand(THash_SHA2_256::Class(), prk, info, 100);
  THMACDeriveKeyBytes stream(THash_SHA2_256::Class(), prk, info);
  TSecureBytes pieces = stream.GetBytes(5);
  // With the first 5 bytes these add up to 100. The reads end at 5, 32, 33, 73 and 100, so one
  // stops exactly on a 32-byte block and others start or end inside one; unused bytes must carry
  // over.
  for (int n : {27, 1, 40, 27}) {
    const TSecureBytes p = stream.GetBytes(n);
    pieces.insert(pieces.end(), p.begin(), p.end());
  }
  EXPECT_EQ(pieces, whole);

  // The block counter is a single byte starting at 1, so 255 blocks of 32 bytes, 8160 in all, is
  // the most that can be produced. One byte more is refused.
  EXPECT_EQ(HkdfExpand(THash_SHA2_256::Class(), prk, info, 255 * 32).size(), 255u * 32);
  EXPECT_THROW(HkdfExpand(THash_SHA2_256::Class(), prk, info, 255 * 32 + 1), EScError);
  EXPECT_THROW(stream.GetBytes(-1), EScError);
  EXPECT_THROW(THMACDeriveKeyBytes(nullptr, prk, info), EScError);
  EXPECT_THROW(THMACDeriveKeyBytes(THash_SHA2_256::Class(), TBytes{}, info), EScError);
}

}  // namespace
}  // namespace orvelle
