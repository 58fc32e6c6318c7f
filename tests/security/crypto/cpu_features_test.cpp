/*
 * Compares the processor features the library detects with the flags Linux lists in /proc/cpuinfo,
 * and checks that TScopedPortableCrypto hides them while it is in scope and restores them
 * afterwards. Without a flags line the comparison is skipped.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "security/crypto/cpu_features.h"

namespace orvelle {
namespace {

// The flags the kernel reports for the first CPU.
std::string CpuFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    // Blank-framed, so that every flag can be found as " name ".
    std::string flags = " ";
    flags += std::string_view(line).substr(line.find(':') + 1);
    flags += ' ';
    return flags;
  }
  return {};
}

TEST(CpuFeatures, AgreesWithTheKernel) {
  const std::string flags = CpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
  // The blanks make a flag match only as a whole word, so "aes" is not found inside "vaes".
  auto has = [&](const char* f) {
    return flags.find(std::string(" ") + f + " ") != std::string::npos;
  };
  EXPECT_EQ(HasShaNi(), has("sha_ni"));
  EXPECT_EQ(HasAesNi(), has("aes"));
  EXPECT_EQ(HasPclmul(), has("pclmulqdq"));
  EXPECT_EQ(HasAvx2(), has("avx2"));
  EXPECT_EQ(HasSsse3(), has("ssse3"));
  EXPECT_EQ(HasSse41(), has("sse4_1"));
}

TEST(CpuFeatures, PortableSwitchHidesEverything) {
  // Read before the switch, since the right values after it depend on the CPU the test runs on.
  const bool sha = HasShaNi(), aes = HasAesNi();
  {
    TScopedPortableCrypto portable;
    EXPECT_TRUE(PortableCryptoOnly());
    EXPECT_FALSE(HasShaNi());
    EXPECT_FALSE(HasAesNi());
    EXPECT_FALSE(HasPclmul());
    EXPECT_FALSE(HasAvx2());
    EXPECT_FALSE(HasSsse3());
    EXPECT_FALSE(HasSse41());
  }
  EXPECT_FALSE(PortableCryptoOnly());
  EXPECT_EQ(HasShaNi(), sha);
  EXPECT_EQ(HasAesNi(), aes);
}

}  // namespace
}  // namespace orvelle
