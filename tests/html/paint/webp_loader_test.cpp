// The WebP library is looked for once per process; this test installs a
// loader of its own before anything asks, so it is a program of its own
// (tests/CMakeLists.txt), apart from the paint tests that decode WebP.

#include <gtest/gtest.h>

#include "html/base/webp_decoder.h"
#include "html/paint/support/recording_canvas.h"

namespace orvelle {
namespace {

TEST(WebPLoader, MissingStaysMissing) {
  int calls = 0;
  // Fails the first time, would succeed after: it must not be asked again.
  SetWebPLoader([&calls](TVellumWebPLibrary& library) {
    ++calls;
    if (calls == 1) return false;
    return LoadSystemWebPLibrary(library);
  });
  EXPECT_FALSE(IsWebPAvailable());
  EXPECT_FALSE(IsWebPAvailable());
  const uint8_t data[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  int32_t w = 1, h = 1;
  uint8_t* pixels = reinterpret_cast<uint8_t*>(&w);
  EXPECT_FALSE(DecodeWebP(data, sizeof(data), w, h, pixels));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(pixels, nullptr);
  FreeWebP(nullptr);
  EXPECT_EQ(calls, 1);

  test::TRecordingCanvas canvas;
  EXPECT_EQ(canvas.LoadWebPFile("/dev/null"), 0u);
  EXPECT_EQ(canvas.Count("CreateImageFromPixels"), 0u);
}

}  // namespace
}  // namespace orvelle
