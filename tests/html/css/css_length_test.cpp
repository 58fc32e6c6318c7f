/*
 * Checks how a CSS length resolves to pixels, how its unit follows from the two parts of a calc,
 * and how it changes between a keyword and a plain value. The first two tests run tables of cases,
 * while the last takes one object through both states in turn, so the order of its steps matters.
 */
#include "html/css/css_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvelle {
namespace {

using U = TVellumCssUnits;

TEST(CssLength, ResolveTable) {
  struct Case {
    const char* name;
    TVellumCssLength length;
    float base;
    float px;
  };
  // Only a percentage uses the base: 10px + 50% of 300 is 10 + 150 = 160, while 12px stays 12
  // against a base of 999. Font-relative units keep their bare number, so they have to be
  // converted before Resolve is of use.
  const Case cases[] = {
      {"50% of 300", TVellumCssLength::Make(50, U::cssUnitsPercentage), 300, 150},
      {"calc 10px + 50%", TVellumCssLength::FromCalc(10, 50), 300, 160},
      {"12px", TVellumCssLength::Make(12, U::cssUnitsPx), 999, 12},
      {"2em is not converted", TVellumCssLength::Make(2, U::cssUnitsEm), 16, 2},
      {"auto", TVellumCssLength::Predefined(0), 300, 0},
      {"calc -20px + 100%", TVellumCssLength::FromCalc(-20, 100), 200, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(c.length.Resolve(c.base), c.px);
  }
}

TEST(CssLength, FromCalcPicksTheUnit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float px, percent;
    U units;
    float value;
  };
  // The parts that are not zero pick the unit, and px wins when both are zero. With both present,
  // Val holds the px part and CalcPercentPart the other.
  const Case cases[] = {
      {0, 0, U::cssUnitsPx, 0},
      {0, 25, U::cssUnitsPercentage, 25},
      {5, 25, U::cssUnitsCalc, 5},
      {7, 0, U::cssUnitsPx, 7},
      {nan, 25, U::cssUnitsCalc, nan},       // a NaN px part counts as present
      {0, nan, U::cssUnitsPercentage, nan},  // and so does a NaN percentage
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << " px + " << c.percent << "%");
    const auto length = TVellumCssLength::FromCalc(c.px, c.percent);
    EXPECT_EQ(length.Units(), c.units);
    EXPECT_FALSE(length.IsPredefined());
    // NaN is not equal to itself, so EXPECT_EQ would fail even on the right result.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(length.Val()));
    } else {
      EXPECT_EQ(length.Val(), c.value);
    }
  }
  EXPECT_EQ(TVellumCssLength::FromCalc(5, 25).CalcPercentPart(), 25);
}

TEST(CssLength, PredefinedThenValueKeepsTheIndex) {
  TVellumCssLength length = TVellumCssLength::Make(12, U::cssUnitsPx);
  length.SetPredefined(4);
  EXPECT_TRUE(length.IsPredefined());
  // Becoming a keyword wipes the 12 set above, so Val and Resolve both give 0.
  EXPECT_EQ(length.Val(), 0);
  EXPECT_EQ(length.PredefIndex(), 4);
  EXPECT_EQ(length.Resolve(100), 0);
  length.SetValue(3, U::cssUnitsEm);
  EXPECT_FALSE(length.IsPredefined());
  EXPECT_EQ(length.Val(), 3);
  EXPECT_EQ(length.Units(), U::cssUnitsEm);
  EXPECT_EQ(length.PredefIndex(), 0);  // reads 0 while not predefined
  EXPECT_EQ(length.Resolve(100), 3);
  const auto size = TVellumCssSize::Make(TVellumCssLength::Predefined(0), length);
  EXPECT_TRUE(size.Width.IsPredefined());
  EXPECT_EQ(size.Height, length);
}

}  // namespace
}  // namespace orvelle
