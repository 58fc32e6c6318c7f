// Inline formatting: layout goldens of paragraphs, spans, white-space modes,
// text around floats and inline-blocks.
#include <gtest/gtest.h>

#include "tests/html/layout/support/golden_cases.h"

namespace orvelle {
namespace {

TEST(InlineLayout, Goldens) {
  html_test::RunGoldenFile("tests/html/layout/goldens/inline.txt");
}

}  // namespace
}  // namespace orvelle
