/*
 * Checks word-sized helpers whose truth values are masks, all ones for true and zero for false, so
 * that a comparison can feed straight into a select, swap or copy. One test pins the comparisons
 * at the ends of the 64-bit range, and the other passes masks to the calls that move data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "security/runtime/constant_time.h"

namespace orvelle {
namespace {

constexpr uint64_t kAll = ~uint64_t{0};
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(ConstantTime, Masks) {
  EXPECT_EQ(ct::MaskFromBit(1), kAll);
  EXPECT_EQ(ct::MaskFromBit(0), 0u);
  EXPECT_EQ(ct::IsZero(0), kAll);
  EXPECT_EQ(ct::IsZero(1), 0u);
  EXPECT_EQ(ct::IsZero(uint64_t{1} << 63), 0u);
  EXPECT_EQ(ct::IsNonZero(kMax), kAll);
  EXPECT_EQ(ct::Equal(7, 7), kAll);
  EXPECT_EQ(ct::Equal(7, 8), 0u);
  struct Case {
    uint64_t a, b;
    bool less;
  };
  // The sign of a plain a - b misleads in some of these rows: 0 - kMax wraps to 1, whose top bit
  // is clear, although 0 is the smaller.
  const Case cases[] = {{0, 0, false},
                        {0, 1, true},
                        {1, 0, false},
                        {kMax, 0, false},
                        {0, kMax, true},
                        {kMax - 1, kMax, true},
                        {uint64_t{1} << 63, (uint64_t{1} << 63) - 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " < " << c.b);
    EXPECT_EQ(ct::LessThan(c.a, c.b), c.less ? kAll : 0u);
  }
}

TEST(ConstantTime, SelectSwapCopyAndLookup) {
  EXPECT_EQ(ct::Select<uint64_t>(kAll, 5, 9), 5u);
  EXPECT_EQ(ct::Select<uint64_t>(0, 5, 9), 9u);
  EXPECT_EQ(ct::Select<uint8_t>(kAll, 0xA5, 0x5A), 0xA5);

  uint64_t a[2] = {1, 2}, b[2] = {3, 4};
  ct::CondSwap(0, a, b, 2);
  EXPECT_EQ(a[0], 1u);
  ct::CondSwap(kAll, a, b, 2);
  EXPECT_EQ(a[0], 3u);
  EXPECT_EQ(b[1], 2u);
  ct::CondCopy(kAll, a, b, 2);
  EXPECT_EQ(a[1], 2u);

  const uint64_t table[3][2] = {{10, 11}, {20, 21}, {30, 31}};
  uint64_t out[2];
  for (uint64_t i = 0; i < 3; ++i) {
    ct::TableLookup(out, &table[0][0], 3, 2, i);
    EXPECT_EQ(out[0], table[i][0]);
    EXPECT_EQ(out[1], table[i][1]);
  }
  // Index 3 is one past the last row, so the output becomes zero and does not keep {30, 31} from
  // the pass before.
  ct::TableLookup(out, &table[0][0], 3, 2, 3);
  EXPECT_EQ(out[0] | out[1], 0u);
  EXPECT_EQ(ct::IsZeroWords(out, 2), kAll);
}

}  // namespace
}  // namespace orvelle
