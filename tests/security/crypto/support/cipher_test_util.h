#pragma once

// Helpers shared by the cipher and hash tests (header only, so the other test
// programs of this folder do not pick it up).

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/crypto/cpu_features.h"
#include "security/runtime/types.h"

namespace orvelle::cipher_test {

inline TBytes Hex(std::string_view text) {
  TBytes out;
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      ADD_FAILURE() << "bad hex digit " << c;
      return {};
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  EXPECT_LT(high, 0) << "odd number of hex digits";
  return out;
}

inline std::string ToHex(const TBytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A known answer in ECB: with Key set, Plain encrypts in place to Expected
// and decrypts back to Plain (all hex).
inline void ExpectEcbKnownAnswer(TSymmetricAlgorithm& cipher, std::string_view key,
                                 std::string_view plain, std::string_view expected) {
  cipher.SetMode(TCipherMode::cmECB);
  cipher.SetKey(Hex(key));
  TBytes data = Hex(plain);
  cipher.EncryptInPlace(data.data(), data.size());
  EXPECT_EQ(ToHex(data), expected);
  cipher.DecryptInPlace(data.data(), data.size());
  EXPECT_EQ(ToHex(data), plain);
}

// Which implementation a test runs: the portable tables or the CPU's
// AES / carry-less multiply instructions.
enum class TPath { Portable, Accelerated };

inline std::string PathName(const ::testing::TestParamInfo<TPath>& info) {
  return info.param == TPath::Portable ? "Portable" : "Accelerated";
}

// Fixture base: forces the chosen path for the test's lifetime and skips
// the accelerated run on a CPU without the instructions.
class PathTest : public ::testing::TestWithParam<TPath> {
 protected:
  void SetUp() override {
    previous_ = PortableCryptoOnly();
    SetPortableCryptoOnly(false);
    if (GetParam() == TPath::Accelerated && !(HasAesNi() && HasPclmul())) {
      GTEST_SKIP() << "CPU has no AES-NI / PCLMULQDQ";
    }
    SetPortableCryptoOnly(GetParam() == TPath::Portable);
  }
  void TearDown() override { SetPortableCryptoOnly(previous_); }

 private:
  bool previous_ = false;
};

}  // namespace orvelle::cipher_test
