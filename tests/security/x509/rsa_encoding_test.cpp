// The RSA message encodings on their own (the key's RSA numbers are tested
// with the key front doors and Wycheproof).

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/support/error_codes.h"
#include "security/x509/rsa_encoding.h"

namespace orvelle {
namespace {

using H = TScHashAlgorithm;
using Code = TScErrorCode;

TBytes Bytes(size_t n, uint8_t value) {
  return TBytes(n, value);
}

// Writes each byte high half first, in lowercase, so a result compares directly with the literals
// in the mask test.
std::string HexOf(const TSecureBytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t v : b) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

using security_test::CodeOf;
using security_test::MessageOf;

// MGF1 joins one digest after another and cuts the last to length. Three bytes are a cut first
// digest. Fifty bytes take three SHA-1 digests (20 + 20 + 10) but two SHA-256 digests (32 + 18),
// so the longer cases also cover the counter and the cut.
TEST(RsaEncoding, Mgf1) {
  const std::string foo = "foo";
  const std::string bar = "bar";
  auto mgf = [](const std::string& seed, size_t n, H alg) {
    return HexOf(MGF1(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(), n, alg));
  };
  EXPECT_EQ(mgf(foo, 3, H::haSHA1), "1ac907");
  EXPECT_EQ(mgf(bar, 50, H::haSHA1),
            "bc0c655e016bc2931d85a2e675181adcef7f581f76df2739da74faac41627be2f7f415c89e983fd0ce"
            "80ced9878641cb4876");
  EXPECT_EQ(mgf(bar, 50, H::haSHA2_256),
            "382576a7841021cc28fc4c0948753fb8312090cea942ea4c4e735d10dc724b155f9f6069f289d61dac"
            "a0cb814502ef04eae1");
}

TEST(RsaEncoding, Pkcs1SignatureBlocks) {
  // 20 bytes is the SHA-1 digest length. The value is arbitrary, since the encoder takes a
  // finished digest and not a message.
  const TBytes hash = Bytes(20, 0xAB);
  const TBytes prefix = GetDigestInfoPrefix(H::haSHA1);
  TBytes t = prefix;
  t.insert(t.end(), hash.begin(), hash.end());
  // Puts hand-made leading bytes before a tail, so a case can break the framing while the digest
  // part stays intact, or the reverse.
  auto block = [&](std::initializer_list<uint8_t> head, const TBytes& tail) {
    TBytes b(head);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  TBytes withExtra = t;
  withExtra.push_back(0);
  // A SHA-256 prefix before the same 20 bytes: only the named algorithm differs from what the
  // verifier expects.
  TBytes otherPrefix = GetDigestInfoPrefix(H::haSHA2_256);
  otherPrefix.insert(otherPrefix.end(), hash.begin(), hash.end());

  // Refusal comes in two forms, so each case states both: a block whose framing parses but whose
  // content differs returns false with seSuccess, while broken framing raises seIPCorruptData.
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    Code code;
  };
  const Case cases[] = {
      {"no FF at all", block({0, 1, 0}, t), true, Code::seSuccess},
      {"the encoding itself", EncodeEMSAPKCS1(hash, H::haSHA1, 128), true, Code::seSuccess},
      {"00 inside the padding", block({0, 1, 0xFF, 0, 0xFF}, t), false, Code::seSuccess},
      {"one byte after the hash", block({0, 1, 0xFF, 0}, withExtra), false, Code::seSuccess},
      {"another digest's prefix", block({0, 1, 0xFF, 0}, otherPrefix), false, Code::seSuccess},
      {"FE in the padding", block({0, 1, 0xFE, 0}, t), false, Code::seIPCorruptData},
      {"block type 2", block({0, 2, 0xFF, 0}, t), false, Code::seIPCorruptData},
      {"no separator", Bytes(40, 0xFF), false, Code::seIPCorruptData},
      {"11 bytes", TBytes{0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1}, false,
       Code::seIPCorruptData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as false because a call that raises never assigns it; those cases then still compare
    // with their expected false.
    bool result = false;
    EXPECT_EQ(CodeOf([&] { result = VerifyEMSAPKCS1(hash, c.block, H::haSHA1); }), c.code);
    EXPECT_EQ(result, c.result);
  }

  // haNone signs the bytes as they are: an MD5 and SHA-1 pair without a
  // DigestInfo.
  const TBytes pair = Bytes(36, 0x5A);
  const TBytes raw = EncodeEMSAPKCS1(pair, H::haNone, 128);
  // The last 37 bytes are the 00 separator and the 36 input bytes. With 00 01 in front, that
  // leaves 128 - 2 - 37 = 89 bytes of padding and no room for a prefix.
  EXPECT_EQ(TBytes(raw.end() - 37, raw.end()), block({0}, pair));
  EXPECT_TRUE(VerifyEMSAPKCS1(pair, raw, H::haNone));
  // The 64-byte digest alone would fill the 64-byte block, before any prefix, padding or
  // separator.
  EXPECT_EQ(MessageOf([&] { EncodeEMSAPKCS1(Bytes(64, 1), H::haSHA2_512, 64); }),
            "An error occurred when encrypting data: Message too long");
  EXPECT_EQ(CodeOf([&] { GetDigestInfoPrefix(static_cast<H>(42)); }), Code::seInvalidHashAlgorithm);
}

TEST(RsaEncoding, Pss) {
  const TBytes sha512 = Bytes(64, 0x42);
  // 128 >= 20 + 64 + 2 fits a 1024-bit key; a 512-bit key does not.
  const TBytes block = EncodeEMSAPSS(sha512, H::haSHA2_512, H::haSHA1, 20, 1024, 128);
  EXPECT_EQ(block.size(), 128u);
  EXPECT_EQ(block.back(), 0xBC);
  EXPECT_TRUE(VerifyEMSAPSS(sha512, block, H::haSHA2_512, H::haSHA1, 20, 1024));
  // The salt length must match exactly. With 20 bytes of salt the 01 marker follows 42 zero bytes;
  // a verifier told 19 expects 43 zeros and meets the marker instead.
  EXPECT_FALSE(VerifyEMSAPSS(sha512, block, H::haSHA2_512, H::haSHA1, 19, 1024));
  // The mask hash is a separate setting from the message hash: a wrong one unmasks to noise, which
  // gives false and not an error.
  EXPECT_FALSE(VerifyEMSAPSS(sha512, block, H::haSHA2_512, H::haSHA2_512, 20, 1024));
  EXPECT_EQ(MessageOf([&] { EncodeEMSAPSS(sha512, H::haSHA2_512, H::haSHA1, 20, 512, 64); }),
            "An error occurred when encrypting data: Invalid salt length");
  // A key too small for the digest and salt (64 < 86) raises on verifying too, unlike a mere
  // mismatch.
  EXPECT_EQ(CodeOf([&] { VerifyEMSAPSS(sha512, Bytes(64, 0), H::haSHA2_512, H::haSHA1, 20, 512); }),
            Code::seIPCorruptData);

  // A 2049-bit modulus: emLen 256, k 257, so the block starts with 00.
  const TBytes sha256 = Bytes(32, 7);
  const TBytes wide = EncodeEMSAPSS(sha256, H::haSHA2_256, H::haSHA2_256, 32, 2049, 257);
  EXPECT_EQ(wide.size(), 257u);
  EXPECT_EQ(wide[0], 0);
  EXPECT_TRUE(VerifyEMSAPSS(sha256, wide, H::haSHA2_256, H::haSHA2_256, 32, 2049));
  // The extra leading byte lies outside the 256-byte encoding, so no digest covers it and the
  // verifier has to check it by itself.
  TBytes lead = wide;
  lead[0] = 1;
  EXPECT_FALSE(VerifyEMSAPSS(sha256, lead, H::haSHA2_256, H::haSHA2_256, 32, 2049));
  // For 2047 bits the top bit of the first byte must stay clear.
  const TBytes narrow = EncodeEMSAPSS(sha256, H::haSHA2_256, H::haSHA2_256, 0, 2047, 256);
  EXPECT_EQ(narrow[0] & 0x80, 0);
  TBytes topBit = narrow;
  topBit[0] |= 0x80;
  EXPECT_TRUE(VerifyEMSAPSS(sha256, narrow, H::haSHA2_256, H::haSHA2_256, 0, 2047));
  EXPECT_FALSE(VerifyEMSAPSS(sha256, topBit, H::haSHA2_256, H::haSHA2_256, 0, 2047));
}

TEST(RsaEncoding, Pkcs1Encryption) {
  // 117 is the longest message for 128 bytes: 00, 02, eight padding bytes and the 00 separator
  // take 11.
  const TBytes message = Bytes(117, 0x33);
  const TBytes block = EncodeEMEPKCS1(message, 128);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 2);
  // A zero here would be read as the separator and the message would start too early. For this
  // length, indexes 2 to 9 are the whole padding.
  for (size_t i = 2; i < 10; ++i) EXPECT_NE(block[i], 0);
  const TSecureBytes secure(block.begin(), block.end());
  const TSecureBytes decoded = DecodeEMEPKCS1(secure);
  EXPECT_EQ(TBytes(decoded.begin(), decoded.end()), message);
  EXPECT_EQ(MessageOf([&] { EncodeEMEPKCS1(Bytes(118, 1), 128); }),
            "An error occurred when encrypting data: Message too long");

  // The filler 0x11 is nonzero, so the 00 written at 2 + padding is the first one a decoder meets
  // after the type byte. With padding 8 it sits at index 10 and 117 bytes follow.
  auto blockWith = [](size_t padding, uint8_t first, uint8_t second) {
    TSecureBytes b(128, 0x11);
    b[0] = first;
    b[1] = second;
    b[2 + padding] = 0;
    return b;
  };
  // Shows that the helper's block decodes when well formed, so the cases below that use it fail
  // through their one changed detail.
  EXPECT_EQ(DecodeEMEPKCS1(blockWith(8, 0, 2)).size(), 128u - 11);
  struct Case {
    const char* name;
    TSecureBytes block;
  };
  const Case bad[] = {
      {"first byte not zero", blockWith(8, 1, 2)},
      {"block type 1", blockWith(8, 0, 1)},
      {"seven padding bytes", blockWith(7, 0, 2)},
      {"no separator", TSecureBytes(128, 0x11)},
      {"eleven bytes", TSecureBytes{0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // One error, whatever went wrong.
    EXPECT_EQ(MessageOf([&] { DecodeEMEPKCS1(c.block); }),
              "Invalid PKCS1 padding, data is corrupt");
  }
}

TEST(RsaEncoding, Oaep) {
  // Encoder and decoder take the label's digest, not the label; its 20 bytes match the SHA-1
  // passed beside it.
  const TBytes emptyLabelSha1 = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                                 0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};
  // The longest message here: 128 - 2 * 20 - 2 = 86, after the seed, the label digest, the leading
  // 00 and the 01 marker.
  const TBytes message = Bytes(86, 0x44);
  const TBytes block = EncodeEMEOAEP(message, H::haSHA1, H::haSHA1, emptyLabelSha1, 128);
  EXPECT_EQ(block.size(), 128u);
  const TSecureBytes secure(block.begin(), block.end());
  const TSecureBytes decoded = DecodeEMEOAEP(secure, H::haSHA1, H::haSHA1, emptyLabelSha1);
  EXPECT_EQ(TBytes(decoded.begin(), decoded.end()), message);
  EXPECT_EQ(
      MessageOf([&] { EncodeEMEOAEP(Bytes(87, 1), H::haSHA1, H::haSHA1, emptyLabelSha1, 128); }),
      "An error occurred when encrypting data: Message too long");

  TSecureBytes firstByte = secure;
  firstByte[0] = 1;
  // One flipped bit is enough: the digest recovered from the block must equal the caller's in
  // full.
  TBytes otherLabel = emptyLabelSha1;
  otherLabel[0] ^= 1;
  EXPECT_EQ(CodeOf([&] { DecodeEMEOAEP(firstByte, H::haSHA1, H::haSHA1, emptyLabelSha1); }),
            Code::seIPCorruptData);
  EXPECT_EQ(CodeOf([&] { DecodeEMEOAEP(secure, H::haSHA1, H::haSHA1, otherLabel); }),
            Code::seIPCorruptData);
  // Only the mask hash differs, so seed and data unmask to noise. Unlike PSS verification,
  // decoding has no false to return and raises.
  EXPECT_EQ(CodeOf([&] { DecodeEMEOAEP(secure, H::haSHA1, H::haSHA2_256, emptyLabelSha1); }),
            Code::seIPCorruptData);
  // A block of exactly 2 hLen + 2 bytes is refused.
  EXPECT_EQ(
      CodeOf([&] { DecodeEMEOAEP(TSecureBytes(42, 0), H::haSHA1, H::haSHA1, emptyLabelSha1); }),
      Code::seIPCorruptData);
}

}  // namespace
}  // namespace orvelle
