/*
 * Checks Ed25519 key derivation, signing and verification against published vectors, and checks
 * that altered or malformed signatures and keys are refused. Further tests cover what lies
 * beneath: the curve constants and the scalar arithmetic modulo the group order l. The vectors
 * pass through ExpectSignCase, which derives the key, signs and verifies. The long message comes
 * from a shared data file, and its test is skipped when that data is not available. Scalars and
 * points are written as little-endian hex.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "security/crypto/curve25519/ed25519.h"
#include "security/crypto/curve25519/ed25519_group.h"
#include "security/crypto/curve25519/ed25519_scalar.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/support/ec_test_util.h"
#include "security/runtime/hex.h"
#include "support/test_data.h"

namespace orvelle {
namespace {

using ec_test::B32;

// The message is held as bytes and not as hex, so that computed or loaded messages fit beside the
// literal ones.
struct SignCase {
  const char* name;
  const char* seed;
  const char* pub;
  TBytes message;
  const char* signature;
};

// The 64-byte digest is itself the message to sign; Ed25519 hashes it again like any other input.
TBytes ShaAbc() {
  THash_SHA2_512 hash;
  return hash.ComputeHash(TBytes{'a', 'b', 'c'});
}

// The 1023-byte message of RFC 8032 TEST 1024, taken from the shared
// Wycheproof file, which carries the RFC vectors as case 83.
TBytes Test1024Message(const std::filesystem::path& wycheproof) {
  std::ifstream in(wycheproof / "ed25519_test.json");
  // A file that cannot be opened and a missing case both give an empty message, which the caller
  // detects by its length.
  if (!in) return {};
  const auto file = nlohmann::json::parse(in);
  for (const auto& group : file.at("testGroups")) {
    for (const auto& test : group.at("tests")) {
      if (test.at("tcId").get<int>() == 83) return HexToBytes(test.at("msg").get<std::string>());
    }
  }
  return {};
}

// RFC 8032 section 7.1.
std::vector<SignCase> Rfc8032Cases() {
  return {
      {"TEST 1",
       "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
       {},
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf"
       "9b"
       "46bd25bf5f0595bbe24655141438e7a100b"},
      {"TEST 2",
       "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
       {0x72},
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f"
       "1"
       "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"TEST 3",
       "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
       {0xaf, 0x82},
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984"
       "d"
       "c6594a7c15e9716ed28dc027beceea1ec40a"},
      {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
       "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf", ShaAbc(),
       "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c6643"
       "1"
       "e0303dca179c138ac17ad9bef1177331a704"},
  };
}

// Signing is deterministic in Ed25519, with no random nonce, so the signature can be compared byte
// for byte.
void ExpectSignCase(const SignCase& c) {
  SCOPED_TRACE(c.name);
  const auto seed = B32(c.seed);
  const auto pub = B32(c.pub);
  EXPECT_EQ(BytesToHex(Ed25519PublicKey(seed)), c.pub);
  const TBytes sig = Ed25519Sign(c.message, seed, pub);
  EXPECT_EQ(BytesToHex(sig), c.signature);
  EXPECT_TRUE(Ed25519Verify(c.message, sig, pub));
}

TEST(Ed25519, Rfc8032Vectors) {
  for (const auto& c : Rfc8032Cases()) ExpectSignCase(c);
}

// TEST 1024 signs a 1023-byte message, read from the shared Wycheproof data.
TEST(Ed25519, Rfc8032Test1024) {
  ORVELLE_TEST_DATA_OR_SKIP(wycheproof, testing::kWycheproof);
  const TBytes message = Test1024Message(wycheproof);
  // Stops here if the message was not found; otherwise the failure would look like a wrong
  // signature.
  ASSERT_EQ(message.size(), 1023u) << "case 83 missing from " << wycheproof / "ed25519_test.json";
  ExpectSignCase({"TEST 1024", "f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
                  "278b04d64998a850d87650d3e3bef467af618038f934999435e7a3f98cf562e6", message,
                  "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f"
                  "4528ecea23c436d94b5e8fcd4f681e30a6ac00a9704a188a03"});
}

TEST(Ed25519, EveryBitFlipFails) {
  // Case 2 has a two-byte message, which gives 64 * 8 = 512 signature bits and 16 message bits to
  // flip.
  const auto c = Rfc8032Cases()[2];
  const auto pub = B32(c.pub);
  const TBytes sig = HexToBytes(c.signature);
  for (size_t bit = 0; bit < sig.size() * 8; ++bit) {
    TBytes bad = sig;
    // The quotient picks the byte and the remainder the bit within it: bit 511 is mask 0x80 in
    // byte 63.
    bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    EXPECT_FALSE(Ed25519Verify(c.message, bad, pub)) << "signature bit " << bit;
  }
  for (size_t bit = 0; bit < c.message.size() * 8; ++bit) {
    TBytes bad = c.message;
    bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    EXPECT_FALSE(Ed25519Verify(bad, sig, pub)) << "message bit " << bit;
  }
}

TEST(Ed25519, MalformedSignaturesAndKeys) {
  const auto c = Rfc8032Cases()[0];
  const auto pub = B32(c.pub);
  const TBytes sig = HexToBytes(c.signature);
  // The unchanged signature must pass first, or the refusals below would prove nothing.
  ASSERT_TRUE(Ed25519Verify(c.message, sig, pub));

  // Only 64 bytes make a signature, so 63, 65 and none at all are tried. The longer one starts
  // with the valid signature, which shows that extra bytes are not ignored.
  TBytes shorter(sig.begin(), sig.end() - 1);
  TBytes longer = sig;
  longer.push_back(0);
  EXPECT_FALSE(Ed25519Verify(c.message, shorter, pub));
  EXPECT_FALSE(Ed25519Verify(c.message, longer, pub));
  EXPECT_FALSE(Ed25519Verify(c.message, TBytes{}, pub));

  // S + l satisfies the verification equation too; only S < l is accepted.
  const TBytes l = HexToBytes("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  TBytes malleable = sig;
  unsigned carry = 0;
  // Adds l to S, the second half of the signature, from the lowest byte up. The first step is 0x5f
  // + 0xed = 0x14c: 4c is stored and 1 carried, then 0xb8 + 0xd3 + 1 = 0x18c. The top bytes are
  // 0x0b and 0x10, so the sum still fits in 32 bytes.
  for (size_t i = 0; i < 32; ++i) {
    carry += malleable[32 + i] + l[i];
    malleable[32 + i] = static_cast<uint8_t>(carry);
    carry >>= 8;
  }
  EXPECT_FALSE(Ed25519Verify(c.message, malleable, pub));
  // S = l is the smallest value that must be refused.
  TBytes s_is_l = sig;
  std::copy(l.begin(), l.end(), s_is_l.begin() + 32);
  EXPECT_FALSE(Ed25519Verify(c.message, s_is_l, pub));

  struct KeyCase {
    const char* name;
    const char* key;
  };
  // The low 255 bits of a key hold y, and the top bit holds the sign of x. In the last row y = 1,
  // which gives x^2 = 0; zero has no negative counterpart, so a set sign bit matches no x.
  const KeyCase keys[] = {
      // y = 2 gives x^2 = 3/(4d + 1), which is not a square.
      {"no x for this y", "0200000000000000000000000000000000000000000000000000000000000000"},
      {"y = p (non-canonical 0)",
       "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"y = p + 1 (non-canonical 1)",
       "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"x = 0 with the sign bit set",
       "0100000000000000000000000000000000000000000000000000000000000080"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(Ed25519Verify(c.message, sig, B32(k.key)));
  }
}

TEST(Ed25519, SignAndVerifyRoundTrip) {
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    TCurve25519Bytes seed;
    // The cast keeps the sum modulo 256: for i = 7 and j = 31, 217 + 217 = 434 becomes 178.
    for (size_t j = 0; j < seed.size(); ++j) seed[j] = static_cast<uint8_t>(31 * i + 7 * j);
    const auto pub = Ed25519PublicKey(seed);
    // The lengths run from 0 to 7 * 37 = 259 bytes, from the empty message to ones longer than two
    // 128-byte SHA-512 blocks.
    const TBytes message(static_cast<size_t>(i * 37), static_cast<uint8_t>(i));
    const TBytes sig = Ed25519Sign(message, seed, pub);
    EXPECT_TRUE(Ed25519Verify(message, sig, pub));
    TCurve25519Bytes other = pub;
    // The changed key may decode to another point or to none; verification must return false
    // either way.
    other[0] ^= 1;
    EXPECT_FALSE(Ed25519Verify(message, sig, other));
  }
}

// The stored constants are what they claim to be.
TEST(Ed25519, CurveConstants) {
  using namespace curve25519;
  TFieldElement t, expected, k;
  k = TFieldElement{{121666, 0, 0, 0, 0}};
  // Since d = -121665/121666, multiplying by the denominator checks it without an inversion.
  FeMul(t, ed25519::CurveD(), k);  // d 121666 = -121665
  expected = TFieldElement{{121665, 0, 0, 0, 0}};
  FeNeg(expected, expected);
  EXPECT_TRUE(FeEqual(t, expected));
  FeAdd(t, ed25519::CurveD(), ed25519::CurveD());
  EXPECT_TRUE(FeEqual(t, ed25519::CurveD2()));
  FeSquare(t, ed25519::SqrtM1());
  FeOne(expected);
  FeNeg(expected, expected);
  EXPECT_TRUE(FeEqual(t, expected));
}

// Values computed with Python's integers.
TEST(Ed25519Scalar, ReduceAndMulAdd) {
  struct ReduceCase {
    const char* in;
    const char* out;
  };
  // The first row is 2^512 - 1, the largest input. Then come l, which gives 0, and l - 1, which is
  // already reduced and stays. The fourth row is 3l + 5, which gives 5, and the fifth is l^2,
  // which gives 0.
  const ReduceCase reduce[] = {
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
       "ffffffffffffffffffffffffffffffffffffff",
       "000f9c44e31106a447938568a71b0ed065bef517d273ecce3d9a307c1b419903"},
      {"edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010000000000000000000000000000"
       "0000000000000000000000000000000000000",
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010000000000000000000000000000"
       "0000000000000000000000000000000000000",
       "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"},
      {"cc7be1164f29370883d6e6e89bed9c3e00000000000000000000000000000030000000000000000000000000000"
       "0000000000000000000000000000000000000",
       "0500000000000000000000000000000000000000000000000000000000000000"},
      {"698912ab85f6ede21da3982276920368bef517d273ecce3d9a307c1b4199b3a17dba9e4b634c02cb9af35ed43b"
       "df9b0200000000000000000000000000000001",
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"490b1f2afcecee04549fa0850bdacb3c8aece0676d94ec6259e3ee974a0e83f48e6fc699fbbee260be0cfbaf81"
       "fe2c08f5cea89ee2a64860e58a5a6df15e323f",
       "36b85026a9c3210b4bb50ea2ab07b2e6b4744b07c575aecdc71a878f81b25205"},
  };
  for (const auto& c : reduce) {
    SCOPED_TRACE(c.in);
    TBytes s = HexToBytes(c.in);
    ASSERT_EQ(s.size(), 64u);
    // Works in place on all 64 bytes: the result goes to the low 32, and the high 32 must be
    // cleared.
    ed25519::ScReduce(s.data());
    EXPECT_EQ(BytesToHex(std::span<const uint8_t>(s.data(), 32)), c.out);
    EXPECT_EQ(TBytes(s.begin() + 32, s.end()), TBytes(32, 0));
  }

  struct MulAddCase {
    const char* a;
    const char* b;
    const char* c;
    const char* out;
  };
  // Each result is a * b + c modulo l. In the first row all three are l - 1, that is -1, so the
  // result is 1 - 1 = 0. The second row uses 2^256 - 1 throughout: the inputs need not be below l.
  const MulAddCase muladd[] = {
      {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
       "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
       "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "d14df91389432c25ad60ff9791b9fd1d67bef517d273ecce3d9a307c1b419903"},
      {"4aab755e987ff2baca108aede7c7c389d4f30b583f2b62ee4ef921042bbb4e10",
       "8b220508b74eba5135f1c5e42c9e8910feb256f3ec566ef5f4429f758b72351d",
       "d2b1ecb443bf3c69cb6c7d3efb77b88449f4a95506186e6dd23bfe48d8daa916",
       "31656d19fda625cf89dffce93dafba75af0baaa007b23b872d5dd8ee55a3ff03"},
  };
  for (const auto& c : muladd) {
    SCOPED_TRACE(c.a);
    uint8_t out[32];
    // The temporary byte vectors live until the end of this statement, so the pointers stay valid
    // during the call.
    ed25519::ScMulAdd(out, HexToBytes(c.a).data(), HexToBytes(c.b).data(), HexToBytes(c.c).data());
    EXPECT_EQ(BytesToHex(std::span<const uint8_t>(out, 32)), c.out);
  }

  // The two checks sit on either side of the limit: l - 1 is the largest canonical scalar, and l
  // is the first that is not.
  EXPECT_TRUE(ed25519::ScIsCanonical(HexToBytes(muladd[0].a).data()));  // l - 1
  EXPECT_FALSE(ed25519::ScIsCanonical(
      HexToBytes("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010").data()));
}

}  // namespace
}  // namespace orvelle
