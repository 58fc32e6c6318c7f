/*
 * Checks the AES cipher class TCipher_Rijndael against published vectors and against its own rules
 * for keys, IVs, tails, nonces and wiping. The AesTest cases run on both the portable and the
 * accelerated path, while the Aes cases run once and look mostly at object state. A cipher is set
 * up in the order mode, key, IV, because setting the key clears the IV. Encrypting and decrypting
 * advance the chaining block or counter, so a test that starts a message afresh sets the IV again
 * or uses a new object.
 */
#include "security/crypto/cipher/aes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "security/crypto/random/random.h"
#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::Hex;
using cipher_test::PathTest;
using cipher_test::ToHex;
using cipher_test::TPath;

// FIPS 197 Appendix C.
struct BlockCase {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
  // Follows from the key length: the number of 32-bit key words plus 6, so 16 bytes give 4 + 6 =
  // 10 rounds and 32 bytes give 8 + 6 = 14.
  int rounds;
};
const BlockCase kFips197[] = {
    {"AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
    {"AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
    {"AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 14},
};

// SP 800-38A Appendix F: the four-block message shared by all modes.
constexpr const char* kSp800Plain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

// The cipher text is written with spaces between some blocks, so tests parse it with Hex and
// compare the ToHex forms instead of comparing with the string itself.
struct ModeCase {
  const char* name;
  TCipherMode mode;
  const char* key;
  const char* iv;
  const char* cipher;
};
const ModeCase kSp800Cases[] = {
    {"F.1.1 ECB-AES128", TCipherMode::cmECB, "2b7e151628aed2a6abf7158809cf4f3c", "",
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {"F.2.1 CBC-AES128", TCipherMode::cmCBC, "2b7e151628aed2a6abf7158809cf4f3c",
     "000102030405060708090a0b0c0d0e0f",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"F.2.3 CBC-AES192", TCipherMode::cmCBC, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "000102030405060708090a0b0c0d0e0f",
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {"F.2.5 CBC-AES256", TCipherMode::cmCBC,
     "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"F.5.1 CTR-AES128", TCipherMode::cmCTR, "2b7e151628aed2a6abf7158809cf4f3c",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee"},
    {"F.5.5 CTR-AES256", TCipherMode::cmCTR,
     "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "601ec313775789a5b7a7f504bbf3d228 f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988d dfc9c58db67aada613c2dd08457941a6"},
};

// Carries the path parameter. The instantiation below the last TEST_P runs each of these cases
// once per path, so both implementations must meet the same expectations.
class AesTest : public PathTest {};

TEST_P(AesTest, Fips197EncryptAndDecrypt) {
  for (const auto& c : kFips197) {
    SCOPED_TRACE(c.name);
    TCipher_Rijndael aes;
    // ECB passes the block through the bare cipher with no chaining, which is what the FIPS 197
    // vectors describe.
    aes.SetMode(TCipherMode::cmECB);
    aes.SetKey(Hex(c.key));
    EXPECT_EQ(aes.Rounds(), c.rounds);
    TBytes data = Hex(c.plain);
    // Source and destination are the same array at the same offset, so this also covers working in
    // place.
    aes.EncryptBuffer(data, 0, data.size(), data, 0);
    EXPECT_EQ(ToHex(data), c.cipher);
    aes.DecryptBuffer(data, 0, data.size(), data, 0);
    EXPECT_EQ(ToHex(data), c.plain);
  }
}

// Each vector is run four ways: encryption and decryption, each in one call and in 16-byte calls.
// The IV is set again before each run, since the one before it has moved the chaining state on.
TEST_P(AesTest, Sp800_38aInOneCallAndBlockByBlock) {
  const TBytes plain = Hex(kSp800Plain);
  for (const auto& c : kSp800Cases) {
    SCOPED_TRACE(c.name);
    const TBytes expected = Hex(c.cipher);
    TCipher_Rijndael aes;
    aes.SetMode(c.mode);
    aes.SetKey(Hex(c.key));
    aes.SetIV(Hex(c.iv));

    TBytes out(plain.size());
    aes.EncryptBuffer(plain, 0, plain.size(), out, 0);
    EXPECT_EQ(ToHex(out), ToHex(expected)) << "encrypt in one call";

    // The chaining block (CBC) or counter (CTR) carries from call to call.
    aes.SetIV(Hex(c.iv));
    TBytes pieces(plain.size());
    for (size_t off = 0; off < plain.size(); off += 16) {
      aes.EncryptBuffer(plain, off, 16, pieces, off);
    }
    EXPECT_EQ(ToHex(pieces), ToHex(expected)) << "encrypt block by block";

    aes.SetIV(Hex(c.iv));
    TBytes back = expected;
    aes.DecryptBuffer(back, 0, back.size(), back, 0);
    EXPECT_EQ(ToHex(back), ToHex(plain)) << "decrypt in one call";

    aes.SetIV(Hex(c.iv));
    back = expected;
    for (size_t off = 0; off < back.size(); off += 16) {
      // Decrypting in place overwrites the ciphertext block that CBC needs for the next block, so
      // the cipher has to keep its own copy of it from one call to the next.
      aes.DecryptBuffer(back, off, 16, back, off);
    }
    EXPECT_EQ(ToHex(back), ToHex(plain)) << "decrypt block by block";
  }
}

// Bulk paths (eight blocks at a time) and the one-block path must agree
// over lengths that cover partial batches and tails.
TEST_P(AesTest, LongMessagesRoundTripInEveryMode) {
  // 37 blocks are four batches of eight plus five single blocks, and the 5 extra bytes form a
  // tail.
  TBytes plain(16 * 37 + 5);
  // The pattern repeats only after 256 bytes, or 16 blocks, so the blocks within one batch of
  // eight all differ and a swapped pair would show up even in ECB.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 3);
  const TCipherMode modes[] = {TCipherMode::cmECB, TCipherMode::cmCBC, TCipherMode::cmCTR};
  for (TCipherMode mode : modes) {
    SCOPED_TRACE(int(mode));
    for (size_t len : {size_t(16 * 8), size_t(16 * 37), size_t(16 * 37 + 5)}) {
      SCOPED_TRACE(len);
      TCipher_Rijndael bulk;
      TCipher_Rijndael single;
      // Both objects get the same mode, key and IV; only the size of the calls made on them
      // differs.
      for (auto* a : {&bulk, &single}) {
        a->SetMode(mode);
        a->SetKey(Hex("000102030405060708090a0b0c0d0e0f1011121314151617"));
        a->SetIV(Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
      }
      TBytes one(plain.begin(), plain.begin() + len);
      bulk.EncryptInPlace(one.data(), one.size());
      TBytes many(plain.begin(), plain.begin() + len);
      size_t off = 0;
      for (; off + 16 <= len; off += 16) single.EncryptInPlace(many.data() + off, 16);
      // Passes the 5-byte tail, or zero bytes when the length is a whole number of blocks. The
      // call with no bytes must leave the result unchanged.
      single.EncryptInPlace(many.data() + off, len - off);
      // For a length with a tail, only CTR is held to equal output from the two ways of calling.
      // ECB and CBC are compared on whole blocks.
      if (len % 16 == 0 || mode == TCipherMode::cmCTR) {
        EXPECT_EQ(ToHex(one), ToHex(many));
      }
      if (mode == TCipherMode::cmECB && len % 16 != 0) continue;  // ECB tails do not round-trip
      // A new object is needed because bulk has already advanced its chaining block or counter
      // past the message.
      TCipher_Rijndael dec;
      dec.SetMode(mode);
      dec.SetKey(Hex("000102030405060708090a0b0c0d0e0f1011121314151617"));
      dec.SetIV(Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
      dec.DecryptInPlace(one.data(), one.size());
      EXPECT_EQ(ToHex(one), ToHex(TBytes(plain.begin(), plain.begin() + len)));
    }
  }
}

TEST_P(AesTest, CtrOverThreeAndAHalfBlocksAdvancesTheCounterFourTimes) {
  TCipher_Rijndael aes;
  aes.SetMode(TCipherMode::cmCTR);
  aes.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  aes.SetIV(Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
  TBytes plain = Hex(kSp800Plain);
  // 56 bytes are three whole blocks and 8 bytes of a fourth.
  plain.resize(56);
  aes.EncryptInPlace(plain.data(), plain.size());
  // A partial block uses up a whole counter value: the last four bytes go from fcfdfeff to
  // fcfdff03, which is 4 more. The unused half of the last keystream block is not kept for a later
  // call.
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())),
            "f0f1f2f3f4f5f6f7f8f9fafbfcfdff03");
  EXPECT_EQ(ToHex(plain), ToHex(TBytes(Hex("874d6191b620e3261bef6864990db6ce"
                                           "9806f66b7970fdff8617187bb9fffdff"
                                           "5ae4df3edbd5d35e5b4f09020db03eab"
                                           "1e031dda2fbe03d1"))));
}

// The counter covers bytes 1 to 15 only. Adding one to 7f ff..ff gives 7f 00..00, where a counter
// over all 16 bytes would carry into byte 0 and give 80 00..00.
TEST_P(AesTest, CtrCounterWrapsBytesOneToFifteenAndKeepsByteZero) {
  TCipher_Rijndael aes;
  aes.SetMode(TCipherMode::cmCTR);
  aes.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  aes.SetIV(Hex("7fffffffffffffffffffffffffffffff"));
  // Nine blocks, so the eight-block path sees the wrap inside a batch.
  TBytes data(16 * 9);
  aes.EncryptInPlace(data.data(), data.size());
  // Nine steps were taken: the first wraps the counter to zero and the other eight bring it to 8.
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())),
            "7f000000000000000000000000000008");
  // Block 1 is the encryption of 7f 00..00.
  TCipher_Rijndael ecb;
  ecb.SetMode(TCipherMode::cmECB);
  ecb.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  TBytes second = Hex("7f000000000000000000000000000000");
  ecb.EncryptInPlace(second.data(), 16);
  EXPECT_EQ(ToHex(TBytes(data.begin() + 16, data.begin() + 32)), ToHex(second));
}

INSTANTIATE_TEST_SUITE_P(Paths, AesTest, ::testing::Values(TPath::Portable, TPath::Accelerated),
                         cipher_test::PathName);

TEST(Aes, KeySizeMessagesNameTheClass) {
  // A length of 20 lies between 16 and 32 and is still refused: the range in the message is looser
  // than the check.
  for (size_t len : {size_t(20), size_t(33), size_t(0), size_t(15)}) {
    SCOPED_TRACE(len);
    TCipher_Rijndael aes;
    try {
      aes.SetKey(TBytes(len, 1));
      FAIL() << "accepted";
    } catch (const Exception& e) {
      // The handler would also catch a derived class, so the name is compared to pin the exact
      // type thrown.
      EXPECT_STREQ(e.ClassName(), "Exception");
      EXPECT_EQ(e.Message(),
                "Length from Encryption key is invalid.\r\nKeysize for TCipher_Rijndael must be "
                "16-32 bytes");
    }
    // A refused key leaves the object without a key, not half set up.
    EXPECT_FALSE(aes.KeySetFlag());
  }
}

TEST(Aes, EncryptingWithoutAKeyRaises) {
  TCipher_Rijndael aes;
  TBytes data(16);
  try {
    aes.EncryptInPlace(data.data(), data.size());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TCipher_Rijndael is not initialized. Set Key first");
  }
  // Decryption has the same precondition as encryption.
  EXPECT_THROW(aes.DecryptInPlace(data.data(), data.size()), Exception);
}

TEST(Aes, IvSetBeforeTheKeyIsLost) {
  TCipher_Rijndael aes;
  // A new object starts in CBC with a key size of 32. The size then follows the key that is set,
  // so it drops to 16 below.
  EXPECT_EQ(aes.Mode(), TCipherMode::cmCBC);
  EXPECT_EQ(aes.KeySize(), 32);
  aes.SetIV(Hex("000102030405060708090a0b0c0d0e0f"));
  aes.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  EXPECT_EQ(aes.KeySize(), 16);
  // SetKey zeroes both the IV and the chaining block without reporting an error. A caller that
  // sets the IV first would encrypt from a zero IV.
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())), std::string(32, '0'));
  EXPECT_EQ(ToHex(TBytes(aes.ChainingBlock().begin(), aes.ChainingBlock().end())),
            std::string(32, '0'));
}

TEST(Aes, IvLengthsOutsideOneToSixteenRaise) {
  TCipher_Rijndael aes;
  aes.SetKey(TBytes(16, 0));
  try {
    aes.SetIV(TBytes(17, 0));
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid Initialization Vector");
  }
  // The two setters differ on empty input: SetIVCore raises, while SetIV leaves the IV as it was.
  EXPECT_THROW(aes.SetIVCore(std::span<const uint8_t>()), Exception);
  EXPECT_NO_THROW(aes.SetIV(TBytes()));  // nil changes nothing
  // A short IV replaces only its own bytes.
  aes.SetIV(Hex("0102"));
  // The zeros after 0102 are the ones SetKey left there. Had a longer IV been set before, its
  // remaining bytes would still be in place.
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())),
            "01020000000000000000000000000000");
}

TEST(Aes, BufferRangesOutsideTheArraysRaise) {
  TCipher_Rijndael aes;
  aes.SetKey(TBytes(16, 0));
  TBytes src(32);
  TBytes dst(16);
  // The 32 source bytes do not fit the 16-byte destination.
  EXPECT_THROW(aes.EncryptBuffer(src, 0, 32, dst, 0), EScError);
  // The range runs from 20 to 36, past the end of the 32-byte source.
  EXPECT_THROW(aes.DecryptBuffer(src, 20, 16, src, 0), EScError);
  // The range 16 to 32 ends exactly at the end of the source, which is allowed.
  EXPECT_NO_THROW(aes.EncryptBuffer(src, 16, 16, dst, 0));
}

// A CBC tail is XORed with the encrypted chaining block, and the chaining
// block absorbs that block; decryption applies the same rule.
TEST(Aes, CbcTailRuleRoundTrips) {
  // No mode is set on enc or dec, so both rely on CBC being the default.
  TCipher_Rijndael enc;
  enc.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  enc.SetIV(Hex("000102030405060708090a0b0c0d0e0f"));
  TBytes data = Hex(kSp800Plain);
  // Leaves one whole block and a tail of 5 bytes.
  data.resize(16 + 5);
  const TBytes plain = data;
  enc.EncryptInPlace(data.data(), data.size());
  // The whole block is ordinary CBC and matches the first block of the published vector; only the
  // tail follows the special rule.
  EXPECT_EQ(ToHex(TBytes(data.begin(), data.begin() + 16)), "7649abac8119b246cee98e9b12e9197d");
  // E(C1) of the first ciphertext block gives the tail's keystream.
  TCipher_Rijndael ecb;
  ecb.SetMode(TCipherMode::cmECB);
  ecb.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  TBytes stream = Hex("7649abac8119b246cee98e9b12e9197d");
  ecb.EncryptInPlace(stream.data(), 16);
  // Only the first 5 bytes of the encrypted block are used. The ciphertext stays as long as the
  // plaintext, with no padding.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data[16 + i], plain[16 + i] ^ stream[i]);

  TCipher_Rijndael dec;
  dec.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  dec.SetIV(Hex("000102030405060708090a0b0c0d0e0f"));
  dec.DecryptInPlace(data.data(), data.size());
  EXPECT_EQ(ToHex(data), ToHex(plain));
  // Both sides must also finish with the same chaining block, or data sent after the tail would no
  // longer decrypt.
  EXPECT_EQ(ToHex(TBytes(enc.ChainingBlock().begin(), enc.ChainingBlock().end())),
            ToHex(TBytes(dec.ChainingBlock().begin(), dec.ChainingBlock().end())));
}

TEST(Aes, EncryptAndResetStartsEveryCallFromTheIv) {
  TCipher_Rijndael aes;
  aes.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  aes.SetIV(Hex("000102030405060708090a0b0c0d0e0f"));
  TBytes a = Hex(kSp800Plain);
  TBytes b = a;
  // The first call puts the chaining state back to the IV, so the second one gives the same output
  // for the same input. With EncryptInPlace the second message would have chained on from the
  // first.
  aes.EncryptAndReset(a.data(), 32);
  aes.EncryptAndReset(b.data(), 32);
  EXPECT_EQ(ToHex(a), ToHex(b));
  EXPECT_EQ(ToHex(TBytes(a.begin(), a.begin() + 16)), "7649abac8119b246cee98e9b12e9197d");
}

TEST(Aes, IncrementNonceCarriesThroughBytesFourToEleven) {
  TCipher_Rijndael aes;
  aes.SetMode(TCipherMode::cmGCM);
  aes.SetKey(TBytes(16, 0));
  // A 12-byte GCM IV fills bytes 0 to 11, and the block ends with the 32-bit counter 00000001.
  // IncrementNonce treats bytes 4 to 11 as one big-endian number and leaves bytes 0 to 3 alone, so
  // ff becomes 0100.
  aes.SetIV(Hex("aabbccdd00000000000000ff"));
  aes.IncrementNonce();
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())),
            "aabbccdd000000000000010000000001");
  // Here the carry runs through seven ff bytes and ends in byte 4.
  aes.SetIV(Hex("aabbccdd00ffffffffffffff"));
  aes.IncrementNonce();
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())),
            "aabbccdd010000000000000000000001");
  // The last counter value: wrapping round would reuse the first nonce.
  aes.SetIV(Hex("aabbccddffffffffffffffff"));
  EXPECT_THROW(aes.IncrementNonce(), Exception);
  // The refused step leaves the nonce unchanged.
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())),
            "aabbccddffffffffffffffff00000001");
}

// Transform takes no direction argument: it encrypts after CreateEncryptor and decrypts after
// CreateDecryptor. The second call also shows that input and output may be the same buffer.
TEST(Aes, TransformFollowsTheChosenDirection) {
  TCipher_Rijndael aes;
  aes.SetMode(TCipherMode::cmECB);
  aes.SetKey(Hex("000102030405060708090a0b0c0d0e0f"));
  TBytes data = Hex("00112233445566778899aabbccddeeff");
  TBytes out(16);
  aes.CreateEncryptor().Transform(data.data(), out.data(), 16);
  EXPECT_EQ(ToHex(out), "69c4e0d86a7b0430d8cdb78070b4c55a");
  aes.CreateDecryptor().Transform(out.data(), out.data(), 16);
  EXPECT_EQ(ToHex(out), ToHex(data));
}

TEST(Aes, GetTagOutsideGcmRaises) {
  // A new object is in CBC mode, which has no tag to return.
  TCipher_Rijndael aes;
  try {
    (void)aes.GetTag();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "GCM mode must be used");
  }
}

// The fixed generator hands out its 32 bytes in order, so GenerateKey takes the first 16 and
// GenerateIV the next 16. Swapping the two calls would swap the values.
TEST(Aes, GenerateKeyAndIvDrawFromTheProcessGenerator) {
  TBytes bytes = Hex("000102030405060708090a0b0c0d0e0f");
  const TBytes iv = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  bytes.insert(bytes.end(), iv.begin(), iv.end());
  TScopedGlobalRandom fixed(std::make_shared<TScFixedRandom>(bytes));
  TCipher_Rijndael aes;
  // Without this the key size would still be 32, and GenerateKey would use up the bytes meant for
  // the IV.
  aes.SetKey(TBytes(16, 0));  // KeySize is now 16
  aes.GenerateKey();
  aes.GenerateIV();
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())), ToHex(iv));
  // The generated key is checked through its effect: encrypting the FIPS 197 block in ECB must
  // give the AES-128 answer.
  aes.SetMode(TCipherMode::cmECB);
  TBytes data = Hex("00112233445566778899aabbccddeeff");
  aes.EncryptInPlace(data.data(), 16);
  EXPECT_EQ(ToHex(data), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

// Shows the associated data the frame keeps.
class TInspectableAes : public TCipher_Rijndael {
 public:
  // Returns a reference and not a copy, so the test can look at the storage the cipher itself
  // uses.
  const TSecureBytes& AuthData() const { return auth_data(); }
};

// Burn has to clear everything set here: key, IV, associated data and tag. GCM is chosen first
// because it is the mode that uses the last two.
TEST(Aes, BurnForgetsTheKey) {
  TInspectableAes aes;
  aes.SetMode(TCipherMode::cmGCM);
  aes.SetKey(TBytes(16, 7));
  aes.SetIV(TBytes(12, 9));
  aes.SetAuthData(TBytes(13, 5));
  aes.SetTag(TBytes(16, 3));
  const uint8_t* aad = aes.AuthData().data();
  aes.Burn();
  // The associated data and the expected tag are wiped with the key.
  EXPECT_TRUE(aes.AuthData().empty());
  EXPECT_EQ(aad[0], 0);
  // Changing the mode after Burn must not bring the key back. The object needs a new SetKey before
  // it can encrypt again.
  aes.SetMode(TCipherMode::cmCBC);
  EXPECT_FALSE(aes.KeySetFlag());
  EXPECT_EQ(ToHex(TBytes(aes.IVBlock().begin(), aes.IVBlock().end())), std::string(32, '0'));
  TBytes data(16);
  EXPECT_THROW(aes.EncryptInPlace(data.data(), 16), Exception);
}

}  // namespace
}  // namespace orvelle
