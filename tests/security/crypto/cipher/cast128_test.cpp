// CAST-128 against the published vectors, read at run time from the shared
// test data (RFC 2144 Appendix B plus checked random rows).

#include "security/crypto/cipher/cast128.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"
#include "support/test_data.h"

namespace orvelle {
namespace {

using cipher_test::ExpectEcbKnownAnswer;
using cipher_test::Hex;
using cipher_test::ToHex;

struct BlockRow {
  std::string key, plain, cipher;
};
struct MaintenanceRow {
  long iterations;
  std::string a, b, finalA, finalB;
};
struct Vectors {
  std::vector<BlockRow> blocks;
  std::vector<MaintenanceRow> maintenance;
};

Vectors ReadVectors(const std::filesystem::path& file) {
  Vectors v;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "block") {
      BlockRow r;
      fields >> r.key >> r.plain >> r.cipher;
      v.blocks.push_back(r);
    } else if (kind == "maintenance") {
      MaintenanceRow r;
      fields >> r.iterations >> r.a >> r.b >> r.finalA >> r.finalB;
      v.maintenance.push_back(r);
    }
  }
  return v;
}

// RFC 2144 B.2: a and b each encrypt the other's halves, Iterations times.
// The cipher objects are reused, so only the key schedule and the block
// transform are timed, not the frame's allocations.
void RunMaintenance(const MaintenanceRow& row) {
  TBytes a = Hex(row.a), b = Hex(row.b);
  TCipher_Cast128 withB, withA;
  withB.SetMode(TCipherMode::cmECB);
  withA.SetMode(TCipherMode::cmECB);
  for (long i = 0; i < row.iterations; ++i) {
    withB.SetKey(b);
    withB.EncryptInPlace(a.data(), 16);
    withA.SetKey(a);
    withA.EncryptInPlace(b.data(), 16);
  }
  EXPECT_EQ(ToHex(a), row.finalA);
  EXPECT_EQ(ToHex(b), row.finalB);
}

class Cast128 : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVELLE_TEST_DATA_OR_SKIP(folder, testing::kCast128);
    vectors_ = ReadVectors(folder / "vectors.txt");
    ASSERT_GE(vectors_.blocks.size(), 20u) << "vectors.txt has too few block rows";
    ASSERT_EQ(vectors_.maintenance.size(), 2u);
  }

  Vectors vectors_;
};

// Appendix B.1 (128-, 80- and 40-bit keys) and the random rows with 5- to
// 16-byte keys; keys of 10 bytes or less run 12 rounds.
TEST_F(Cast128, KnownAnswers) {
  for (const auto& r : vectors_.blocks) {
    SCOPED_TRACE(r.key);
    TCipher_Cast128 cipher;
    ExpectEcbKnownAnswer(cipher, r.key, r.plain, r.cipher);
    EXPECT_EQ(cipher.Rounds(), r.key.size() / 2 > 10 ? 16 : 12);
  }
}

// The maintenance rule of Appendix B.2 over 1,000 iterations.
TEST_F(Cast128, ShortMaintenanceTest) {
  for (const auto& r : vectors_.maintenance) {
    if (r.iterations <= 1000) RunMaintenance(r);
  }
}

// The full 1,000,000-iteration maintenance test of Appendix B.2: two million
// key schedules. About a second when optimised, but some 15 s in the
// unoptimised sanitizer build, so that build leaves it to the optimised ones
// (and to BM_Cast128Maintenance in bench/crypto_bench).
TEST_F(Cast128, FullMaintenanceTest) {
#ifndef NDEBUG
  GTEST_SKIP() << "the 1,000,000-iteration maintenance test runs in optimised builds only";
#else
  for (const auto& r : vectors_.maintenance) {
    if (r.iterations > 1000) RunMaintenance(r);
  }
#endif
}

// The frame's chaining modes: a message encrypted in several calls equals
// the one-call result, and decrypts back in other pieces.
TEST(Cast128Modes, SplitCallsEqualOneCall) {
  const TBytes key = Hex("0123456712345678234567893456789a");
  const TBytes iv = Hex("0011223344556677");
  TBytes plain(64);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37 + 1);
  for (TCipherMode mode : {TCipherMode::cmCBC, TCipherMode::cmCTR}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TCipher_Cast128 whole;
    whole.SetMode(mode);
    whole.SetKey(key);
    whole.SetIV(iv);
    TBytes once = plain;
    whole.EncryptInPlace(once.data(), once.size());
    EXPECT_NE(once, plain);

    TCipher_Cast128 split;
    split.SetMode(mode);
    split.SetKey(key);
    split.SetIV(iv);
    TBytes pieces = plain;
    split.EncryptInPlace(pieces.data(), 8);
    split.EncryptInPlace(pieces.data() + 8, 24);
    split.EncryptInPlace(pieces.data() + 32, 32);
    EXPECT_EQ(pieces, once);

    TCipher_Cast128 back;
    back.SetMode(mode);
    back.SetKey(key);
    back.SetIV(iv);
    back.DecryptInPlace(pieces.data(), 40);
    back.DecryptInPlace(pieces.data() + 40, 24);
    EXPECT_EQ(pieces, plain);
  }
}

TEST(Cast128Modes, KeySizes) {
  TCipher_Cast128 cipher;
  EXPECT_EQ(cipher.KeySize(), 16);
  EXPECT_NO_THROW(cipher.SetKey(TBytes(5, 1)));
  EXPECT_EQ(cipher.Rounds(), 12);
  EXPECT_NO_THROW(cipher.SetKey(TBytes(11, 1)));
  EXPECT_EQ(cipher.Rounds(), 16);
  try {
    cipher.SetKey(TBytes(4, 1));
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Length from Encryption key is invalid.\r\nKeysize for TCipher_Cast128 must be "
              "5-16 bytes");
  }
  EXPECT_THROW(cipher.SetKey(TBytes(17, 1)), Exception);
}

}  // namespace
}  // namespace orvelle
