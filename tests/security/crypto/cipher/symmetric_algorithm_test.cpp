/*
 * Holds every cipher class in its table to one set of rules, working through class references and
 * the common base type. Each class's static information is checked first, then a newly created
 * object, and finally the key lengths it accepts and refuses. A separate test covers the key size
 * rule on its own, without a cipher.
 */
#include "security/crypto/cipher/symmetric_algorithm.h"

#include <gtest/gtest.h>

#include "security/crypto/cipher/aes.h"
#include "security/crypto/cipher/blowfish.h"
#include "security/crypto/cipher/cast128.h"
#include "security/crypto/cipher/chacha20.h"
#include "security/crypto/cipher/des.h"
#include "security/crypto/cipher/rc2.h"
#include "security/crypto/cipher/rc4.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

// The class table: what each class reports before and after creation.
struct ClassCase {
  TSymmetricAlgorithmClass cls;
  const char* name;
  int block_size;
  // What an object returns from GetBlockSize. It differs from block_size for RC4, whose class
  // information says 32 while the object reports 1.
  int reported_block_size;
  int context_size;
  // Key limits are in bits here, whereas SetKey takes bytes, hence the divisions by 8 below.
  int min_bits;
  int max_bits;
  int skip_bits;
};
const ClassCase kClasses[] = {
    {TCipher_Rijndael::Class(), "TCipher_Rijndael", 16, 16, 480, 128, 256, 64},
    {TCipher_1DES::Class(), "TCipher_1DES", 8, 8, 256, 64, 64, 0},
    {TCipher_3DES::Class(), "TCipher_3DES", 8, 8, 768, 128, 192, 64},
    {TCipher_Blowfish::Class(), "TCipher_Blowfish", 8, 8, 4168, 32, 448, 8},
    {TCipher_BlowfishLE::Class(), "TCipher_BlowfishLE", 8, 8, 4168, 32, 448, 8},
    {TCipher_Cast128::Class(), "TCipher_Cast128", 8, 8, 128, 40, 128, 8},
    {TCipher_RC2::Class(), "TCipher_RC2", 8, 8, 128, 8, 1024, 8},
    {TCipher_RC4::Class(), "TCipher_RC4", 32, 1, 512, 40, 2048, 8},
    {TCipher_Chacha20Poly1305::Class(), "TCipher_Chacha20Poly1305", 64, 64, 64, 256, 256, 0},
};

TEST(SymmetricAlgorithm, ClassTable) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.cls->ClassName, c.name);
    const TCipherInfo info = c.cls->GetCipherInfo();
    EXPECT_EQ(info.BlockSize, c.block_size);
    EXPECT_EQ(info.ContextSize, c.context_size);
    EXPECT_EQ(info.KeySizes.MinSize(), c.min_bits);
    EXPECT_EQ(info.KeySizes.MaxSize(), c.max_bits);
    EXPECT_EQ(info.KeySizes.SkipSize(), c.skip_bits);

    auto cipher = c.cls->Create();
    EXPECT_STREQ(cipher->ClassName(), c.name);
    EXPECT_EQ(cipher->GetBlockSize(), c.reported_block_size);
    EXPECT_EQ(cipher->KeySize(), c.max_bits / 8);
    EXPECT_EQ(cipher->Mode(), TCipherMode::cmCBC);
    EXPECT_FALSE(cipher->KeySetFlag());
    // Every accepted length works; one byte more or less than the ends
    // does not.
    const int step = c.skip_bits == 0 ? c.max_bits - c.min_bits : c.skip_bits;
    // Walks the accepted lengths: AES gives 128, 192 and 256 bits. When the minimum equals the
    // maximum, as for single DES, step is 0 and the break ends the loop after one pass.
    for (int bits = c.min_bits; bits <= c.max_bits; bits += (step == 0 ? 1 : step)) {
      EXPECT_NO_THROW(cipher->SetKey(TBytes(size_t(bits / 8), 0x5A))) << bits;
      EXPECT_TRUE(cipher->KeySetFlag());
      if (step == 0) break;
    }
    // One byte below the minimum; for RC2, with its 8-bit minimum, this is an empty key.
    EXPECT_THROW(cipher->SetKey(TBytes(size_t(c.min_bits / 8 - 1), 1)), Exception);
    // The loop above left a valid key set, so a refused key must also clear the flag.
    EXPECT_FALSE(cipher->KeySetFlag());
    EXPECT_THROW(cipher->SetKey(TBytes(size_t(c.max_bits / 8 + 1), 1)), Exception);
  }
}

TEST(SymmetricAlgorithm, KeySizeSteps) {
  const TKeySizes aes(128, 256, 64);
  // 192 is 128 plus one step of 64, 160 falls between two steps, and 320 would fit the steps but
  // exceeds the maximum.
  EXPECT_TRUE(aes.IsValidBits(192));
  EXPECT_FALSE(aes.IsValidBits(160));
  EXPECT_FALSE(aes.IsValidBits(320));
  const TKeySizes one(256, 256, 0);
  EXPECT_TRUE(one.IsValidBits(256));
  EXPECT_FALSE(one.IsValidBits(248));
}

}  // namespace
}  // namespace orvelle
