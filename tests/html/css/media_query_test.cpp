/*
 * Checks how media query text is parsed and how the result is evaluated against a set of screen
 * features. Most cases run through Matches, which parses a list and evaluates it at once, with
 * features made by Screen. The structure test looks into the parsed queries instead, and the list
 * of lists test follows a result that is remembered between calls. Malformed input must give a
 * query that does not match, and must not crash or stop the parser.
 */
#include "html/css/media_query.h"

#include <gtest/gtest.h>

#include "html/css/string_id.h"

namespace orvelle {
namespace {

TVellumMediaFeatures Screen(float width, float height) {
  TVellumMediaFeatures f;
  f.MediaType = TVellumMediaType::Screen;
  // View and device sizes are kept equal, so a case holds for the width and the device-width
  // features alike. A colour depth of 8 makes (color) true, while monochrome is not set here.
  f.Width = f.DeviceWidth = width;
  f.Height = f.DeviceHeight = height;
  f.Color = 8;
  f.Resolution = 96;
  return f;
}

bool Matches(const char* text, const TVellumMediaFeatures& f) {
  return ParseMediaQueryList(text)->Evaluate(f);
}

TEST(MediaQuery, EdgeTable) {
  const auto screen = Screen(800, 600);
  struct Case {
    const char* text;
    float width, height;
    bool matches;
  };
  // An em counts as 16 pixels, so 30em is 480: width 480 passes max-width and 481 fails. The ratio
  // 16/9 is exact, as 1600 by 900 passes and 901 fails. An unknown feature stays unknown under
  // "not", which is why both min-orientation rows expect false.
  const Case cases[] = {
      {"", 800, 600, true},
      {"   ", 800, 600, true},
      {"screen", 800, 600, true},
      {"all", 800, 600, true},
      {"SCREEN", 800, 600, true},
      {"print", 800, 600, false},
      {"tv", 800, 600, false},
      {"nonsense", 800, 600, false},
      {"not print", 800, 600, true},
      {"only screen", 800, 600, true},
      {"(min-width: 500px)", 500, 600, true},
      {"(min-width: 500px)", 499, 600, false},
      {"(max-width: 30em)", 480, 600, true},
      {"(max-width: 30em)", 481, 600, false},
      {"(width >= 600px)", 600, 600, true},
      {"(600px <= width)", 600, 600, true},
      {"(width >= 600px)", 599, 600, false},
      {"(600px <= width)", 599, 600, false},
      {"(400px < width < 700px)", 500, 600, true},
      {"(400px < width < 700px)", 400, 600, false},
      {"(400px < width < 700px)", 700, 600, false},
      {"(700px > width > 400px)", 500, 600, true},
      {"(400px < width > 700px)", 500, 600, false},
      {"(width < = 600px)", 500, 600, false},  // "< =" is no operator
      {"(min-orientation: portrait)", 500, 600, false},
      {"not (min-orientation: portrait)", 500, 600, false},
      {"(orientation: landscape)", 800, 600, true},
      {"(orientation: landscape)", 600, 600, false},  // a square view is portrait
      {"(orientation: portrait)", 600, 600, true},
      {"(orientation)", 600, 600, true},
      {"(color)", 800, 600, true},
      {"(monochrome)", 800, 600, false},
      {"(aspect-ratio: 16/9)", 1600, 900, true},
      {"(aspect-ratio: 16/9)", 1600, 901, false},
      {"(min-aspect-ratio: 1/1)", 1600, 900, true},
      {"screen and (color), print", 800, 600, true},
      {"print, screen and (max-width: 100px)", 800, 600, false},
      {"(a) and (b) or (c)", 800, 600, false},
      {"not (unknown-thing: 1)", 800, 600, false},
      {"(width: 50vw)", 50, 600, true},
      {"(min-resolution: 1dppx)", 800, 600, true},
      {"(max-resolution: infinite)", 800, 600, true},
      {"screen and (min-width: 100px) and (max-width: 900px)", 800, 600, true},
      {"(min-width: 100px) or (max-width: 10px)", 800, 600, true},
      {"not ((min-width: 100px) and (max-width: 10px))", 800, 600, true},
      {"screen and (min-width: 100px) or (color)", 800, 600, false},  // no "or" after a type
      {"and", 800, 600, false},
      {"only", 800, 600, false},
      {"screen (color)", 800, 600, false},
      {"(width: 10px) garbage", 800, 600, false},
      {"f(x)", 800, 600, false},  // general-enclosed: unknown
      {"(min-width: 1foo)", 800, 600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " at " << c.width << "x" << c.height);
    // A fresh copy is changed for each row, so no size leaks into the next case.
    auto f = screen;
    f.Width = f.DeviceWidth = c.width;
    f.Height = f.DeviceHeight = c.height;
    EXPECT_EQ(Matches(c.text, f), c.matches);
  }
}

TEST(MediaQuery, StructureAndDefaults) {
  // The malformed first query is replaced by one that cannot match, while the comma still
  // separates it from the valid second one. One bad entry therefore does not spoil its neighbours.
  auto list = ParseMediaQueryList("nonsense-only-thing !, screen");
  ASSERT_EQ(list->Queries.size(), 2u);
  EXPECT_EQ(list->Queries[0].Negated, 1);  // "not all"
  EXPECT_EQ(list->Queries[0].MediaType, TVellumMediaType::All);
  EXPECT_EQ(list->Queries[1].MediaType, TVellumMediaType::Screen);
  TVellumMediaQuery fresh;
  EXPECT_EQ(fresh.Evaluate(Screen(1, 1)), TVellumMediaResult::mrFalse);
  EXPECT_TRUE(ParseMediaQueryList(",")->Queries.size() == 2);

  list = ParseMediaQueryList("(400px < width <= 700px)");
  ASSERT_EQ(list->Queries.size(), 1u);
  // This reference points into the list, so the list must not be parsed anew while it is in use.
  const auto& item = list->Queries[0].Condition->Items[0];
  ASSERT_EQ(item.Kind, TVellumMediaInParensKind::mpFeature);
  EXPECT_EQ(item.Feature->Name, "width");
  // The operators are stored as written from left to right: the one before the name comes first,
  // and the one after it goes with Value2.
  EXPECT_EQ(item.Feature->Op1, TVellumMediaComparison::mcLess);
  EXPECT_EQ(item.Feature->Op2, TVellumMediaComparison::mcLessEqual);
  EXPECT_EQ(item.Feature->Value2, 700);

  // Values are compared with a tolerance. A gap of 0.000001 counts as equal, so "less" must be
  // false for the same pair, while a gap of 0.1 is a real difference.
  EXPECT_TRUE(CompareMediaValues(1.0, TVellumMediaComparison::mcEqual, 1.000001));
  EXPECT_FALSE(CompareMediaValues(1.0, TVellumMediaComparison::mcLess, 1.000001));
  EXPECT_TRUE(CompareMediaValues(1.0, TVellumMediaComparison::mcLess, 1.1));
  // The table knows bare feature names, so a min- or max- prefix has to be taken off before the
  // lookup.
  EXPECT_FALSE(MediaFeatureInfo("min-width").Valid);
  EXPECT_TRUE(MediaFeatureInfo("device-aspect-ratio").Valid);
}

TEST(MediaQuery, ListListNeedsEveryList) {
  TVellumMediaQueryListList lists;
  EXPECT_FALSE(lists.IsUsed());
  EXPECT_TRUE(lists.Evaluate(Screen(800, 600)));  // no list: holds, and it changed
  EXPECT_TRUE(lists.IsUsed());
  lists.Add(ParseMediaQueryList("screen"));
  lists.Add(ParseMediaQueryList("(min-width: 500px)"));
  // Evaluate reports whether the outcome changed, and IsUsed gives the outcome itself. At 800 both
  // lists hold as before, so nothing changed; at 400 the second list fails and the outcome flips.
  EXPECT_FALSE(lists.Evaluate(Screen(800, 600)));  // still true: unchanged
  EXPECT_TRUE(lists.Evaluate(Screen(400, 600)));
  EXPECT_FALSE(lists.IsUsed());
  // Releasing the ownership returns two entries but leaves Lists() with two as well. The result
  // has to be kept for as long as those lists are used.
  auto owned = lists.ReleaseOwned();
  EXPECT_EQ(owned.size(), 2u);
  EXPECT_EQ(lists.Lists().size(), 2u);
}

TEST(MediaQuery, DeepNestingEndsQuickly) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "(";
  EXPECT_FALSE(Matches(text.c_str(), Screen(800, 600)));
  // A thousand negations cancel out, and (color) holds on this screen, so a full evaluation would
  // give true. The expected false shows that nesting this deep is cut off.
  std::string nots;
  for (int i = 0; i < 1000; ++i) nots += "not (";
  nots += "color";
  for (int i = 0; i < 1000; ++i) nots += ")";
  EXPECT_FALSE(Matches(nots.c_str(), Screen(800, 600)));
}

}  // namespace
}  // namespace orvelle
