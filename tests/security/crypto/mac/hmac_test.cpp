/*
 * Checks THMAC over each hash class against published MACs and against itself. A key is bound at
 * construction, after which the object is used like a plain hash: in one call through ComputeHash,
 * or by TransformBlock calls and a finish. The tests cover how the key is prepared for its length,
 * when Initialize is needed between messages, and finishing into a caller's buffer. Expected
 * values come either from tables or from a separate object that has processed nothing else.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/crypto/cpu_features.h"
#include "security/crypto/hash/md2.h"
#include "security/crypto/hash/md4.h"
#include "security/crypto/hash/md5.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/mac/hmac.h"
#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::ToHex;

TBytes Text(const std::string& s) {
  return TBytes(s.begin(), s.end());
}
TBytes Fill(uint8_t v, size_t n) {
  return TBytes(n, v);
}
// Starts at 1, not 0: Counting1(25) is the RFC key 0x01 to 0x19. Values would wrap to 0 from the
// 256th byte on; the longest use here is 200.
TBytes Counting1(size_t n) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

// One published case. Key and data are held as raw bytes, while the expected MAC is lower-case hex
// to match ToHex.
struct MacCase {
  const char* name;
  THashAlgorithmClass hash;
  TBytes key;
  TBytes data;
  // Truncated cases give only the leading bytes; the MAC is compared on them.
  const char* mac;
};

// RFC 2202 (HMAC-MD5, HMAC-SHA-1) and RFC 4231 (HMAC-SHA-224/256/384/512),
// including keys longer than the block, which are hashed first.
const MacCase kRfcCases[] = {
    {"RFC 2202 md5 1", THash_MD5::Class(), Fill(0x0b, 16), Text("Hi There"),
     "9294727a3638bb1c13f48ef8158bfc9d"},
    {"RFC 2202 md5 2", THash_MD5::Class(), Text("Jefe"), Text("what do ya want for nothing?"),
     "750c783e6ab0b503eaa86e310a5db738"},
    {"RFC 2202 md5 3", THash_MD5::Class(), Fill(0xaa, 16), Fill(0xdd, 50),
     "56be34521d144c88dbb8c733f0e8b3f6"},
    {"RFC 2202 md5 4", THash_MD5::Class(), Counting1(25), Fill(0xcd, 50),
     "697eaf0aca3a3aea3a75164746ffaa79"},
    {"RFC 2202 md5 5", THash_MD5::Class(), Fill(0x0c, 16), Text("Test With Truncation"),
     "56461ef2342edc00f9bab995"},
    {"RFC 2202 md5 6", THash_MD5::Class(), Fill(0xaa, 80),
     Text("Test Using Larger Than Block-Size Key - Hash Key First"),
     "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    {"RFC 2202 md5 7", THash_MD5::Class(), Fill(0xaa, 80),
     Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
     "6f630fad67cda0ee1fb1f562db3aa53e"},
    {"RFC 2202 sha1 1", THash_SHA1::Class(), Fill(0x0b, 20), Text("Hi There"),
     "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"RFC 2202 sha1 2", THash_SHA1::Class(), Text("Jefe"), Text("what do ya want for nothing?"),
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"RFC 2202 sha1 3", THash_SHA1::Class(), Fill(0xaa, 20), Fill(0xdd, 50),
     "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"RFC 2202 sha1 4", THash_SHA1::Class(), Counting1(25), Fill(0xcd, 50),
     "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {"RFC 2202 sha1 5", THash_SHA1::Class(), Fill(0x0c, 20), Text("Test With Truncation"),
     "4c1a03424b55e07fe7f27be1"},
    {"RFC 2202 sha1 6", THash_SHA1::Class(), Fill(0xaa, 80),
     Text("Test Using Larger Than Block-Size Key - Hash Key First"),
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {"RFC 2202 sha1 7", THash_SHA1::Class(), Fill(0xaa, 80),
     Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
     "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    {"RFC 4231 sha224 1", THash_SHA2_224::Class(), Fill(0x0b, 20), Text("Hi There"),
     "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
    {"RFC 4231 sha224 2", THash_SHA2_224::Class(), Text("Jefe"),
     Text("what do ya want for nothing?"),
     "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
    {"RFC 4231 sha224 3", THash_SHA2_224::Class(), Fill(0xaa, 20), Fill(0xdd, 50),
     "7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea"},
    {"RFC 4231 sha224 4", THash_SHA2_224::Class(), Counting1(25), Fill(0xcd, 50),
     "6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a"},
    {"RFC 4231 sha224 5", THash_SHA2_224::Class(), Fill(0x0c, 20), Text("Test With Truncation"),
     "0e2aea68a90c8d37c988bcdb9fca6fa8"},
    {"RFC 4231 sha224 6", THash_SHA2_224::Class(), Fill(0xaa, 131),
     Text("Test Using Larger Than Block-Size Key - Hash Key First"),
     "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e"},
    {"RFC 4231 sha224 7", THash_SHA2_224::Class(), Fill(0xaa, 131),
     Text("This is a test using a larger than block-size key and a larger than block-size data. "
          "The key needs to be hashed before being used by the HMAC algorithm."),
     "3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1"},
    {"RFC 4231 sha256 1", THash_SHA2_256::Class(), Fill(0x0b, 20), Text("Hi There"),
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"RFC 4231 sha256 2", THash_SHA2_256::Class(), Text("Jefe"),
     Text("what do ya want for nothing?"),
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"RFC 4231 sha256 3", THash_SHA2_256::Class(), Fill(0xaa, 20), Fill(0xdd, 50),
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {"RFC 4231 sha256 4", THash_SHA2_256::Class(), Counting1(25), Fill(0xcd, 50),
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {"RFC 4231 sha256 5", THash_SHA2_256::Class(), Fill(0x0c, 20), Text("Test With Truncation"),
     "a3b6167473100ee06e0c796c2955552b"},
    {"RFC 4231 sha256 6", THash_SHA2_256::Class(), Fill(0xaa, 131),
     Text("Test Using Larger Than Block-Size Key - Hash Key First"),
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"RFC 4231 sha256 7", THash_SHA2_256::Class(), Fill(0xaa, 131),
     Text("This is a test using a larger than block-size key and a larger than block-size data. "
          "The key needs to be hashed before being used by the HMAC algorithm."),
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    {"RFC 4231 sha384 1", THash_SHA2_384::Class(), Fill(0x0b, 20), Text("Hi There"),
     "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9"
     "cb6"},
    {"RFC 4231 sha384 2", THash_SHA2_384::Class(), Text("Jefe"),
     Text("what do ya want for nothing?"),
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21"
     "649"},
    {"RFC 4231 sha384 3", THash_SHA2_384::Class(), Fill(0xaa, 20), Fill(0xdd, 50),
     "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34"
     "f27"},
    {"RFC 4231 sha384 4", THash_SHA2_384::Class(), Counting1(25), Fill(0xcd, 50),
     "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674c"
     "ffb"},
    {"RFC 4231 sha384 5", THash_SHA2_384::Class(), Fill(0x0c, 20), Text("Test With Truncation"),
     "3abf34c3503b2a23a46efc619baef897"},
    {"RFC 4231 sha384 6", THash_SHA2_384::Class(), Fill(0xaa, 131),
     Text("Test Using Larger Than Block-Size Key - Hash Key First"),
     "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44"
     "952"},
    {"RFC 4231 sha384 7", THash_SHA2_384::Class(), Fill(0xaa, 131),
     Text("This is a test using a larger than block-size key and a larger than block-size data. "
          "The key needs to be hashed before being used by the HMAC algorithm."),
     "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c465"
     "23e"},
    {"RFC 4231 sha512 1", THash_SHA2_512::Class(), Fill(0x0b, 20), Text("Hi There"),
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f"
     "4e4be9d914eeb61f1702e696c203a126854"},
    {"RFC 4231 sha512 2", THash_SHA2_512::Class(), Text("Jefe"),
     Text("what do ya want for nothing?"),
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e"
     "6fdcaeab1a34d4a6b4b636e070a38bce737"},
    {"RFC 4231 sha512 3", THash_SHA2_512::Class(), Fill(0xaa, 20), Fill(0xdd, 50),
     "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c"
     "807b946a337bee8942674278859e13292fb"},
    {"RFC 4231 sha512 4", THash_SHA2_512::Class(), Counting1(25), Fill(0xcd, 50),
     "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788"
     "063a5f19741120c4f2de2adebeb10a298dd"},
    {"RFC 4231 sha512 5", THash_SHA2_512::Class(), Fill(0x0c, 20), Text("Test With Truncation"),
     "415fad6271580a531d4179bc891d87a6"},
    {"RFC 4231 sha512 6", THash_SHA2_512::Class(), Fill(0xaa, 131),
     Text("Test Using Larger Than Block-Size Key - Hash Key First"),
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1"
     "e5295e64f73f63f0aec8b915a985d786598"},
    {"RFC 4231 sha512 7", THash_SHA2_512::Class(), Fill(0xaa, 131),
     Text("This is a test using a larger than block-size key and a larger than block-size data. "
          "The key needs to be hashed before being used by the HMAC algorithm."),
     "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4d"
     "e15134676fb6de0446065c97440fa8c6a58"},
};

// Runs the whole table under both dispatch settings, and every case in three ways: in one call,
// with the key in another container, and streamed.
TEST(Hmac, RfcVectors) {
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable" : "native dispatch");
    TScopedPortableCrypto scope;
    // Has to follow the scope object, which itself switches to the portable code. In the opposite
    // order the pass labelled native would run portable too.
    SetPortableCryptoOnly(portable);
    for (const auto& c : kRfcCases) {
      SCOPED_TRACE(c.name);
      THMAC mac(c.hash, c.key);
      const std::string expected = c.mac;
      // Cutting the result to the expected length lets full and truncated cases share one check.
      // The MD5 truncation case lists 24 hex digits, so only the first 12 of 16 bytes are
      // compared.
      EXPECT_EQ(ToHex(mac.ComputeHash(c.data)).substr(0, expected.size()), expected);
      // Key returns what the caller supplied, even for the 80- and 131-byte keys that are hashed
      // before use, and not the shortened or padded form.
      EXPECT_EQ(TBytes(mac.Key().begin(), mac.Key().end()), c.key);
      // A key held in a wiping container gives the same MAC.
      THMAC secure(c.hash, SecureCopy(c.key));
      EXPECT_EQ(ToHex(secure.ComputeHash(c.data)).substr(0, expected.size()), expected);
      // The MAC is as long as the digest of the underlying hash, whatever the length of the key.
      EXPECT_EQ(mac.GetHashSize(), c.hash->ClassHashSize);
      // Streamed in two pieces, the same MAC.
      mac.Initialize();
      mac.TransformBlock(c.data, 0, c.data.size() / 2);
      // The remainder is computed by subtraction so that odd lengths lose no byte: 73 bytes split
      // into 36 and 37.
      mac.TransformFinalBlock(c.data, c.data.size() / 2, c.data.size() - c.data.size() / 2);
      EXPECT_EQ(ToHex(mac.Hash()).substr(0, expected.size()), expected);
    }
  }
}

// The block size decides how the key is prepared: shorter keys are padded to it and longer ones
// hashed first. It is 128 for SHA-384 and SHA-512 and 64 for the others, including MD2, although
// MD2 itself works on 16-byte blocks.
TEST(Hmac, BlockSizes) {
  struct Case {
    THashAlgorithmClass hash;
    int block;
  };
  const Case cases[] = {{THash_MD2::Class(), 64},       {THash_MD4::Class(), 64},
                        {THash_MD5::Class(), 64},       {THash_SHA1::Class(), 64},
                        {THash_SHA2_224::Class(), 64},  {THash_SHA2_256::Class(), 64},
                        {THash_SHA2_384::Class(), 128}, {THash_SHA2_512::Class(), 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash->ClassName);
    EXPECT_EQ(THMAC(c.hash, Text("k")).BlockSize(), c.block);
  }
}

// A key of exactly the block size is used as it is, not hashed first.
TEST(Hmac, BlockSizedKeyIsNotHashed) {
  struct Case {
    THashAlgorithmClass hash;
    // Used as the key length, so each case sits exactly on the limit for its hash.
    size_t block;
    const char* mac;
  };
  const Case cases[] = {
      {THash_SHA2_256::Class(), 64,
       "c778b31e07b7ed445b7518ca555e0479e655ab70c89afbd255a28579056fbd0c"},
      {THash_SHA2_384::Class(), 128,
       "bb3d0290eda34b0424bec7cc6496132a70d4969921ac6695a090230cf4d0badd06f5d2c1b74da17f03416e6ee19"
       "e4c58"},
      {THash_MD5::Class(), 64, "7105de662276fb360a709a5bb74878c3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash->ClassName);
    TBytes key(c.block);
    // Every key byte is different, and the largest index, 127, fits a byte. A key that was cut
    // short or shifted would therefore alter the MAC.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
    THMAC mac(c.hash, key);
    // Only a key longer than the block may be hashed. If the comparison also took in equal length,
    // the key would be replaced by its digest and these values would not come out.
    EXPECT_EQ(ToHex(mac.ComputeHash(Text("block-sized key"))), c.mac);
  }
}

TEST(Hmac, EmptyMessage) {
  const char* expected = "5d5d139563c95b5967b9bd9a8c9b233a9dedb45072794cd232dc1b74832607d0";
  THMAC one_shot(THash_SHA2_256::Class(), Text("key"));
  // Each route gets its own object, so the streamed result cannot profit from state that the
  // one-shot call set up.
  EXPECT_EQ(ToHex(one_shot.ComputeHash(TBytes())), expected);
  // Streaming with no bytes at all still absorbs the inner pad.
  THMAC streamed(THash_SHA2_256::Class(), Text("key"));
  EXPECT_EQ(ToHex(streamed.TransformFinalBuffer(nullptr, 0)), expected);
}

// Shows which calls let one keyed object serve several messages. The key stays in place
// throughout; only the message state has to be renewed.
TEST(Hmac, ReuseOfOneObject) {
  const TBytes key = Text("Jefe");
  const TBytes m1 = Text("what do ya want "), m2 = Text("for nothing?");
  // Reference MACs come from one object per message, so they hold whatever the reuse rules are.
  THMAC fresh1(THash_SHA1::Class(), key), fresh2(THash_SHA1::Class(), key);
  const TBytes mac1 = fresh1.ComputeHash(m1), mac2 = fresh2.ComputeHash(m2);

  THMAC reused(THash_SHA1::Class(), key);
  EXPECT_EQ(reused.ComputeHash(m1), mac1);
  // ComputeHash can be repeated with no Initialize between calls.
  EXPECT_EQ(reused.ComputeHash(m2), mac2);

  THMAC streamed(THash_SHA1::Class(), key);
  streamed.TransformFinalBlock(m1, 0, m1.size());
  EXPECT_EQ(streamed.Hash(), mac1);
  // A streamed finish does not restart the MAC. This second message continues from the finished
  // state, so its result must differ from mac2 until Initialize has run and the message is sent
  // again.
  streamed.TransformFinalBlock(m2, 0, m2.size());
  EXPECT_NE(streamed.Hash(), mac2);
  streamed.Initialize();
  streamed.TransformFinalBlock(m2, 0, m2.size());
  EXPECT_EQ(streamed.Hash(), mac2);

  // Initialize abandons an open message: the next one starts clean.
  streamed.Initialize();
  // Opens a message and leaves it unfinished. If Initialize kept any of these bytes, the MAC of m1
  // at the end would not match the reference.
  streamed.TransformBlock(m2, 0, m2.size());
  EXPECT_EQ(streamed.State(), 1);
  streamed.Initialize();
  EXPECT_EQ(streamed.State(), 0);
  // The finish also returns the MAC directly, the same kind of value that Hash gives afterwards.
  EXPECT_EQ(streamed.TransformFinalBlock(m1, 0, m1.size()), mac1);
}

// The allocation-free finish gives the same digest as the ordinary one, for
// every hash and for HMAC over each, and leaves the object reusable.
TEST(Hmac, FinishIntoACallersBuffer) {
  const THashAlgorithmClass classes[] = {THash_MD2::Class(),      THash_MD4::Class(),
                                         THash_MD5::Class(),      THash_SHA1::Class(),
                                         THash_SHA2_224::Class(), THash_SHA2_256::Class(),
                                         THash_SHA2_384::Class(), THash_SHA2_512::Class()};
  // At 200 bytes the message is longer than the largest block, 128, so whole blocks and a partial
  // one occur for each hash.
  const TBytes message = Counting1(200);
  for (THashAlgorithmClass c : classes) {
    SCOPED_TRACE(c->ClassName);
    auto hash = c->Create();
    THMAC mac(c, Fill(0x0b, 20));
    // The cast gives both list elements one pointer type, which the braced list needs. Plain hash
    // and HMAC then go through the same code by way of the base class.
    for (THashAlgorithm* h : {hash.get(), static_cast<THashAlgorithm*>(&mac)}) {
      const TBytes expected = h->ComputeHash(message);
      // The second round shows that finishing into the buffer leaves nothing behind that
      // Initialize does not clear.
      for (int round = 0; round < 2; ++round) {
        h->Initialize();
        // Stops in the middle of a block for every size: 77 is 64 + 13, 4 * 16 + 13 for MD2, and
        // less than one 128-byte block. The finish has to join the buffered bytes with the
        // remaining 123.
        h->TransformBlock(message.data(), 77);
        // Large enough for the longest digest, the 64 bytes of SHA-512. The call is given no
        // length, so the caller must provide at least GetHashSize bytes.
        uint8_t out[64] = {};
        h->TransformFinalInto(message.data() + 77, message.size() - 77, out);
        // Shorter digests fill only the front of the buffer, 16 bytes for MD5 for example, so just
        // that part is compared.
        EXPECT_EQ(TBytes(out, out + h->GetHashSize()), expected);
      }
    }
  }
}

// For a keyed object a fresh start means more than clearing the hash: the padded key has to go in
// again before the message. Both a finished and an open message are tried beforehand.
TEST(Hmac, ComputeHashAfterStreamingStartsFresh) {
  const TBytes key = Text("Jefe"), m1 = Text("what do ya want "), m2 = Text("for nothing?");
  THMAC fresh(THash_SHA2_256::Class(), key);
  const TBytes expected = fresh.ComputeHash(m2);
  THMAC reused(THash_SHA2_256::Class(), key);
  // Leaves a finished message with no Initialize after it, the state in which a further streamed
  // message would give a different MAC.
  reused.TransformFinalBuffer(m1.data(), m1.size());
  EXPECT_EQ(reused.ComputeHash(m2), expected);
  // Leaves m1 open. The one-shot MAC must cover m2 alone, not m1 followed by m2, and must close
  // the message so that State reads 0.
  reused.TransformBlock(m1, 0, m1.size());
  EXPECT_EQ(reused.ComputeHash(m2), expected);
  EXPECT_EQ(reused.State(), 0);
}

// A missing hash class is reported as a plain Exception here, unlike the EScError that
// THMACDeriveKeyBytes raises for the same mistake. Code that catches only EScError would let this
// one through.
TEST(Hmac, NullHashClassRaises) {
  try {
    THMAC mac(nullptr, Text("key"));
    // Reached only if the constructor accepts the null class. FAIL records the failure and returns
    // from the test.
    FAIL() << "no exception";
  } catch (const EScError&) {
    // Handlers are tried in order, so this one has to come before the general one. Placed second,
    // it would never see an EScError that the Exception handler also accepts.
    FAIL() << "expected a plain Exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid input arguments");
    // Checks the exact class, since the handler would accept derived exceptions as well.
    EXPECT_STREQ(e.ClassName(), "Exception");
  }
}

}  // namespace
}  // namespace orvelle
