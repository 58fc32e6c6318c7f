/*
 * Checks RC4 against known keystreams and shows how its stream position behaves. Encrypting zero
 * bytes yields the keystream itself, which is then compared at chosen offsets. The position
 * carries over from call to call until Reset takes it back to the start under the same key, so the
 * order of calls decides which keystream bytes are used.
 */
#include "security/crypto/cipher/rc4.h"

#include <gtest/gtest.h>

#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::Hex;
using cipher_test::ToHex;

// RFC 6229 keystreams at offsets 0, 16 and 240, 256.
struct StreamCase {
  const char* key;
  const char* at0;
  const char* at240;
};
const StreamCase kRc4Cases[] = {
    {"0102030405", "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919",
     "28cb1132c96ce286421dcaadb8b69eae1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405060708090a0b0c0d0e0f10",
     "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c",
     "065902e4b620f6cc36c8589f66432f2bd39d566bc6bce3010768151549f3873f"},
};

std::unique_ptr<TCipher_RC4> MakeRc4(const char* key) {
  auto rc4 = std::make_unique<TCipher_RC4>();
  rc4->SetMode(TCipherMode::cmECB);
  rc4->SetKey(Hex(key));
  return rc4;
}

TEST(Rc4, Rfc6229Keystreams) {
  for (const auto& c : kRc4Cases) {
    SCOPED_TRACE(c.key);
    auto rc4 = MakeRc4(c.key);
    // 272 bytes reach the end of the second expected piece, which covers offsets 240 to 271.
    TBytes stream(272, 0);
    rc4->EncryptInPlace(stream.data(), stream.size());
    EXPECT_EQ(ToHex(TBytes(stream.begin(), stream.begin() + 32)), c.at0);
    EXPECT_EQ(ToHex(TBytes(stream.begin() + 240, stream.end())), c.at240);
  }
}

TEST(Rc4, SplitCallsContinueTheKeystreamAndResetRestartsIt) {
  auto rc4 = MakeRc4("0102030405");
  // 10 + 22 bytes make up the 32 of at0, with the cut away from any 16-byte boundary.
  TBytes a(10, 0);
  TBytes b(22, 0);
  rc4->EncryptInPlace(a.data(), a.size());
  rc4->EncryptInPlace(b.data(), b.size());
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(ToHex(a), kRc4Cases[0].at0);

  rc4->Reset();
  TBytes again(32, 0);
  rc4->EncryptInPlace(again.data(), again.size());
  EXPECT_EQ(ToHex(again), kRc4Cases[0].at0);

  // Decryption is the same XOR.
  rc4->Reset();
  // again holds the keystream from offset 0, so after the reset it is XORed with itself and
  // becomes zero.
  rc4->DecryptInPlace(again.data(), again.size());
  EXPECT_EQ(again, TBytes(32, 0));
}

TEST(Rc4, NeedsNoIvAndChecksTheKeyLength) {
  TCipher_RC4 rc4;
  EXPECT_EQ(rc4.GetBlockSize(), 1);
  // Keyed without choosing a mode, after which an empty IV must still be accepted through both
  // entry points.
  rc4.SetKey(TBytes(5, 1));
  EXPECT_NO_THROW(rc4.SetIV(TBytes()));
  EXPECT_NO_THROW(rc4.SetIVCore(std::span<const uint8_t>()));
  try {
    rc4.SetKey(TBytes(4, 1));
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Length from Encryption key is invalid.\r\nKeysize for TCipher_RC4 must be 5-256 "
              "bytes");
  }
  // A refused key does not stop a later one of valid length; 256 bytes is the upper limit.
  EXPECT_NO_THROW(rc4.SetKey(TBytes(256, 1)));
}

}  // namespace
}  // namespace orvelle
