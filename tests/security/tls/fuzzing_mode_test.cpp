// The lenient mode of the fuzzing build (security/tls/fuzzing_mode.h), in
// which records go in plaintext and the server's signatures and Finished
// pass unchecked, exists in the fuzz targets' build alone: in this build
// its switch is the constant false, and the TLS library the tests and the
// program link holds none of its functions.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "security/tls/fuzzing_mode.h"
#include "support/peer_process.h"

namespace orvelle {
namespace {

using namespace tls_test;

#if !defined(ORVELLE_FUZZING_BUILD)
static_assert(!FuzzingLenient(), "the lenient mode is off outside the fuzzing build");
#endif

TEST(FuzzingMode, NoneOfItInTheLibrary) {
  if (kFuzzingBuild) GTEST_SKIP() << "a fuzzing build: the mode is there by design";
  if (!HaveProgram("nm")) GTEST_SKIP() << "nm (binutils) is not installed";
  EXPECT_FALSE(PeerProofHolds(false));
  TempDir dir;
  const std::string listing = dir.File("symbols.txt");
  ASSERT_EQ(RunProgram({"nm", "-C", ORVELLE_SECURITY_TLS_LIBRARY}, listing), 0);
  const std::string symbols = ReadTextFile(listing);
  // The listing is real: it names the record layer's own functions.
  ASSERT_NE(symbols.find("orvelle::TRecordLayer::ProcessData"), std::string::npos)
      << ORVELLE_SECURITY_TLS_LIBRARY;
  // The switch and everything behind it are missing; FuzzingLenient() may
  // stay, as the constant false that an unoptimised build keeps.
  for (std::string_view name : {"SetFuzzingLenient", "SetFuzzingRecordObserver",
                                "ObserveRecordForFuzzing", "TFuzzingRecordView", "DecodedView"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(symbols.find(name), std::string::npos);
  }
}

}  // namespace
}  // namespace orvelle
