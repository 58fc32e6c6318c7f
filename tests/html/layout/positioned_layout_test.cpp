// Positioned boxes: layout goldens of absolute, relative and fixed boxes, and
// hit tests over overlapping boxes.
#include <gtest/gtest.h>

#include <string>

#include "html/dom/element.h"
#include "tests/html/layout/support/golden_cases.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

TEST(PositionedLayout, Goldens) {
  html_test::RunGoldenFile("tests/html/layout/goldens/positioned.txt");
}

TEST(PositionedLayout, Hits) {
  const auto page = html_test::LayOut(
      R"(<body style="margin:0">
         <div id="one" style="position:absolute;z-index:1;left:0;top:0;width:100px;height:100px"></div>
         <div id="two" style="position:absolute;z-index:2;left:50px;top:50px;width:100px;height:100px"></div>
         <div id="under" style="position:absolute;z-index:-1;left:300px;top:0;width:100px;height:100px"></div>
         <div id="block" style="margin-left:300px;width:50px;height:50px"></div>
         <div id="float" style="float:left;width:30px;height:30px;margin-top:-300px"></div>
         <div id="clip" style="overflow:hidden;width:20px;height:20px;margin-top:300px"><div id="wide" style="width:200px;height:10px"></div></div>)");
  struct Case {
    float x, y;
    const char* id;
  };
  // Negative z-indexes lie below the blocks in flow (the body here); the
  // clipped child is hit only inside its clip; below everything is nothing.
  const Case cases[] = {
      {10, 10, "one"},   {60, 60, "two"},  {120, 120, "two"},  {310, 10, "block"},
      {360, 10, "body"}, {5, 355, "wide"}, {100, 355, "body"}, {10, 410, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    TVellumElement* e = page.Document->GetElementByPoint(c.x, c.y, c.x, c.y);
    const std::string id = e == nullptr ? "null" : e->GetAttr("id", "");
    EXPECT_EQ(id.empty() ? e->GetTagName() : id, c.id);
  }
}

}  // namespace
}  // namespace orvelle
