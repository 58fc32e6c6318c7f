/*
 * Checks ChaCha20-Poly1305 as an authenticated cipher, plain ChaCha20 through the counter mode,
 * and the 64-byte state that the class exposes. The authenticated tests get their objects from
 * MakeChacha, one per message and direction. Encryption produces a tag to read afterwards, while
 * decryption needs the expected tag set beforehand, because the decrypting call itself does the
 * check and throws on a mismatch. The remaining tests set up the object directly, since they look
 * at the counter or at single state bytes.
 */
#include "security/crypto/cipher/chacha20.h"

#include <gtest/gtest.h>

#include <string>

#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::Hex;
using cipher_test::ToHex;

constexpr const char* kKey = "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f";
constexpr const char* kNonce = "070000004041424344454647";
constexpr const char* kSunscreen =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
    "sunscreen would be it.";
constexpr const char* kSunscreenCipher =
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92"
    "728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b"
    "4831d7bc3ff4def08e4b7a9de576d26586cec64b6116";

// Leaves out the closing zero, so kSunscreen gives 114 bytes.
TBytes Text(const char* s) {
  return TBytes(s, s + std::char_traits<char>::length(s));
}

struct AeadCase {
  const char* name;
  const char* aad;
  size_t length;       // of the Sunscreen text
  const char* cipher;  // nullptr: not checked
  const char* tag;
};
const AeadCase kAeadCases[] = {
    // RFC 8439 section 2.8.2.
    {"RFC 8439 2.8.2", "50515253c0c1c2c3c4c5c6c7", 114, kSunscreenCipher,
     "1ae10b594f09e26a7e902ecbd0600691"},
    // Without associated data the length block still counts (values from an
    // independent implementation).
    {"no associated data", "", 114, kSunscreenCipher, "6a23a4681fd59456aea1d29f82477216"},
    {"empty message", "", 0, "", "a0784d7a4716f3feb4f64e7f4b39bf04"},
    {"one whole block", "50515253c0c1c2c3c4c5c6c7", 64, nullptr,
     "57728d89811f44e3449f0d1c25a3e95e"},
};

// Returns an object ready for one message. cmGCM selects the authenticated mode here, although the
// tag is Poly1305's and not GCM's. Two objects built with the same aad start from the same key and
// nonce, which is what lets one decrypt what the other encrypted.
std::unique_ptr<TCipher_Chacha20Poly1305> MakeChacha(const char* aad) {
  auto c = std::make_unique<TCipher_Chacha20Poly1305>();
  c->SetMode(TCipherMode::cmGCM);
  c->SetKey(Hex(kKey));
  c->SetIV(Hex(kNonce));
  c->SetAuthData(Hex(aad));
  return c;
}

TEST(ChaCha20Poly1305, AeadVectors) {
  for (const auto& c : kAeadCases) {
    SCOPED_TRACE(c.name);
    const TBytes text = Text(kSunscreen);
    // Takes a prefix of the text, so length must not exceed its 114 bytes.
    const TBytes plain(text.begin(), text.begin() + c.length);
    auto enc = MakeChacha(c.aad);
    TBytes data = plain;
    // Source and destination are the same buffer, so this also covers working in place.
    enc->EncryptBuffer(data, 0, data.size(), data, 0);
    if (c.cipher != nullptr) {
      // Two hex digits stand for one byte, so a shorter message is compared with the matching
      // front part of the full ciphertext.
      EXPECT_EQ(ToHex(data), std::string(c.cipher).substr(0, 2 * c.length));
    }
    EXPECT_EQ(ToHex(enc->GetTag()), c.tag);

    auto dec = MakeChacha(c.aad);
    // The tag has to be in place before DecryptBuffer, which compares it with the one it computes.
    dec->SetTag(Hex(c.tag));
    dec->DecryptBuffer(data, 0, data.size(), data, 0);
    EXPECT_EQ(data, plain);
  }
}

TEST(ChaCha20Poly1305, PiecewiseEqualsOneCall) {
  // The frame's whole-block loop and the tail path meet at 64 bytes.
  for (size_t len : {size_t(63), size_t(64), size_t(65), size_t(128), size_t(200)}) {
    SCOPED_TRACE(len);
    TBytes plain(len);
    for (size_t i = 0; i < len; ++i) plain[i] = uint8_t(i);
    auto a = MakeChacha("0102");
    TBytes x = plain;
    a->EncryptInPlace(x.data(), x.size());
    auto b = MakeChacha("0102");
    // b accepts the data if it computes the same tag as a did, so the round trip covers the tag as
    // well as the keystream.
    b->SetTag(a->GetTag());
    b->DecryptInPlace(x.data(), x.size());
    EXPECT_EQ(x, plain);
  }
}

TEST(ChaCha20Poly1305, TamperingIsRejectedAndZeroesTheOutput) {
  const TBytes cipher = Hex(kSunscreenCipher);
  const TBytes tag = Hex("1ae10b594f09e26a7e902ecbd0600691");
  // Positions run over the ciphertext followed by the tag: 0 and 113 are the first and last
  // ciphertext bytes, 114 and 129 the first and last tag bytes (129 - 114 = 15).
  for (size_t flip : {size_t(0), size_t(113), size_t(114), size_t(129)}) {
    SCOPED_TRACE(flip);
    auto dec = MakeChacha("50515253c0c1c2c3c4c5c6c7");
    TBytes data = cipher;
    TBytes t = tag;
    if (flip < data.size()) {
      data[flip] ^= 0x40;
    } else {
      t[flip - data.size()] ^= 0x40;
    }
    dec->SetTag(t);
    try {
      dec->DecryptInPlace(data.data(), data.size());
      FAIL() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Encrypted data is corrupt");
    }
    // The buffer was decrypted in place, so it must be wiped on failure; otherwise the caller
    // would be left holding unauthenticated plaintext.
    EXPECT_EQ(data, TBytes(data.size(), 0));
    EXPECT_EQ(dec->GetTag(), TBytes(16, 0));
  }
}

// The 32-bit block counter covers 2^38 - 64 bytes per nonce; a longer
// message is refused before any byte is touched.
TEST(ChaCha20Poly1305, MessagesBeyondTheCounterLimitAreRefused) {
  auto enc = MakeChacha("50515253c0c1c2c3c4c5c6c7");
  // 2^32 blocks of 64 bytes make 2^38 bytes; one block is taken off because block 0 supplies the
  // Poly1305 key.
  EXPECT_EQ(enc->MaxAEADMessageSize(), (uint64_t{1} << 38) - 64);
  TBytes data(64, 0x55);
  try {
    // One byte over the limit. The buffer really holds 64 bytes, so the length check has to come
    // before any access to the data.
    enc->EncryptInPlace(data.data(), (size_t{1} << 38) - 63);
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Message too long");
  }
  EXPECT_EQ(data, TBytes(64, 0x55));
}

// RFC 8439 section 2.4.2: plain ChaCha20 with block counter 1, through the
// counter mode.
TEST(ChaCha20, CounterModeKeystream) {
  TCipher_Chacha20Poly1305 c;
  c.SetMode(TCipherMode::cmCTR);
  c.SetKey(Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
  c.SetIV(Hex("000000000000004a00000000"));
  // Setting the IV leaves the block counter at 0, while the expected keystream starts at block 1.
  c.IncrementCounter();
  TBytes data = Text(kSunscreen);
  c.EncryptInPlace(data.data(), data.size());
  EXPECT_EQ(ToHex(data),
            "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593d"
            "abcd62b3571639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16cc"
            "f806818ce91ab77937365af90bbf74a35be6b40b8eedf2785e42874d");
  // Word 12 advanced once per started block: 1 + 2.
  EXPECT_EQ(ToHex(TBytes(c.IVBlock().begin() + 48, c.IVBlock().begin() + 52)), "03000000");
}

TEST(ChaCha20, StateLayoutAndIvRules) {
  TCipher_Chacha20Poly1305 c;
  EXPECT_EQ(c.BlockSize(), 64);
  c.SetKey(TBytes(32, 0x11));
  EXPECT_THROW(c.SetIV(TBytes(11, 0)), Exception);
  c.SetIV(Hex("000102030405060708090a0b0c0d"));  // only the first 12 bytes count
  // Kept to show further down that the refused IncrementNonce changed nothing.
  const TBytes state(c.IVBlock().begin(), c.IVBlock().end());
  // Bytes 0 to 15 are the ChaCha constant "expand 32-byte k", followed by the 32 key bytes.
  EXPECT_EQ(ToHex(TBytes(state.begin(), state.begin() + 16)), "657870616e642033322d62797465206b");
  EXPECT_EQ(TBytes(state.begin() + 16, state.begin() + 48), TBytes(32, 0x11));
  // The counter in bytes 48 to 51 starts at zero and the 12 nonce bytes fill the rest; the two
  // surplus IV bytes 0c and 0d do not appear.
  EXPECT_EQ(ToHex(TBytes(state.begin() + 48, state.end())), "00000000000102030405060708090a0b");
  // The 4+8-byte nonce counter of the block ciphers has no place in this
  // state; it is refused instead of counting in the constant words.
  try {
    c.IncrementNonce();
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid Initialization Vector");
  }
  EXPECT_EQ(TBytes(c.IVBlock().begin(), c.IVBlock().end()), state);
  try {
    c.SetKey(TBytes(16, 0));
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Length from Encryption key is invalid.\r\nKeysize for TCipher_Chacha20Poly1305 "
              "must be 32-32 bytes");
  }
}

}  // namespace
}  // namespace orvelle
