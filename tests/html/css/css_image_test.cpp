/*
 * Turns CSS text into gradient and image objects and compares their fields with what the text
 * says. The gradient tests go through a helper that tokenizes the text, hands the single resulting
 * function token to ParseGradient, and returns the filled object, or null on failure. The image
 * test makes one list of several values and passes its tokens to ParseImage one at a time. Both
 * use normalised components without white space, so a function and its arguments count as one
 * token.
 */
#include "html/css/css_image.h"

#include <gtest/gtest.h>

#include "html/css/css_parser.h"
#include "html/css/string_id.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;

std::unique_ptr<TVellumGradient> Gradient(std::string_view css) {
  const auto tokens = ParseCssTokens(css, kNormalizeComponents + kNormalizeRemoveWhitespace);
  auto g = std::make_unique<TVellumGradient>();
  // Text that gives no token or several is refused as well, so a null result does not always come
  // from ParseGradient.
  if (tokens.size() != 1 || !ParseGradient(tokens[0].get(), *g)) return nullptr;
  return g;
}

TEST(Gradients, Linear) {
  using enum TVellumGradientFlag;
  auto g = Gradient("linear-gradient(red, blue)");
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->IsLinear());
  // With no direction the line runs from top to bottom, which is 180 degrees, as angles go
  // clockwise from up; "to left" below is 270 for the same reason.
  EXPECT_EQ(g->Angle, 180);
  EXPECT_TRUE(g->Flags.empty());
  EXPECT_EQ(g->ColorStops.size(), 2u);
  EXPECT_EQ(g->ColorSpace, 8);
  // In CSS the angle towards a corner depends on the proportions of the box, so a corner is
  // checked through its two side flags.
  EXPECT_EQ(Gradient("linear-gradient(to top right, red, blue)")->Flags,
            (TVellumGradientFlags{gfRight, gfTop}));
  EXPECT_EQ(Gradient("linear-gradient(to left, red, blue)")->Angle, 270);
  auto hsl = Gradient("linear-gradient(45deg in hsl longer hue, red, blue)");
  ASSERT_TRUE(hsl);
  EXPECT_EQ(hsl->Angle, 45);
  EXPECT_EQ(hsl->ColorSpace, 12);
  EXPECT_EQ(hsl->HueMethod, 2);
  EXPECT_FALSE(Gradient("linear-gradient(red)"));
  // A bare position is a hint between two colours, and here no colour follows it.
  EXPECT_FALSE(Gradient("linear-gradient(red, 50%)"));
  EXPECT_FALSE(Gradient("linear-gradient()"));
  EXPECT_FALSE(Gradient("linear-gradient(to top top, red, blue)"));
  auto hint = Gradient("repeating-linear-gradient(red, 30%, blue)");
  ASSERT_TRUE(hint);
  // The hint takes a place of its own in the list: red, 30%, blue.
  ASSERT_EQ(hint->ColorStops.size(), 3u);
  EXPECT_EQ(hint->ColorStops[1].IsHint, 1);
  auto three = Gradient("linear-gradient(red 10% 20%, blue)");
  ASSERT_TRUE(three);
  // A colour with two positions becomes two stops, so the list is red 10%, red 20%, blue.
  ASSERT_EQ(three->ColorStops.size(), 3u);
  EXPECT_EQ(three->ColorStops[1].Position, Pct(20));
  EXPECT_FALSE(Gradient("linear-gradient(red, 10%, 20%, blue)"));  // two hints in a row
}

TEST(Gradients, RadialAndConic) {
  using enum TVellumGradientFlag;
  auto circle = Gradient("radial-gradient(circle 10px at left top, red, blue)");
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->Shape, TVellumCssRadialShape::Circle);
  EXPECT_FALSE(circle->Size.has_value());  // the radii given
  EXPECT_EQ(circle->RadiusX, Px(10));
  EXPECT_EQ(circle->Flags, (TVellumGradientFlags{gfLeft, gfTop}));
  // A circle takes one length and an ellipse two. Without a shape word the count decides: one
  // length gives a circle, two give an ellipse.
  EXPECT_FALSE(Gradient("radial-gradient(circle 10px 20px, red, blue)"));
  EXPECT_FALSE(Gradient("radial-gradient(ellipse 10px, red, blue)"));
  EXPECT_EQ(Gradient("radial-gradient(10px, red, blue)")->Shape, TVellumCssRadialShape::Circle);
  auto ellipse = Gradient("radial-gradient(10% 20%, red, blue)");
  ASSERT_TRUE(ellipse);
  EXPECT_EQ(ellipse->Shape, TVellumCssRadialShape::Ellipse);
  EXPECT_EQ(ellipse->RadiusY, Pct(20));
  auto plain = Gradient("radial-gradient(red, blue)");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Flags, (TVellumGradientFlags{gfCenterX, gfCenterY}));
  EXPECT_EQ(Gradient("radial-gradient(farthest-side at center, red, blue)")->Size,
            TVellumCssRadialExtent::FarthestSide);

  auto conic = Gradient("conic-gradient(from 90deg at 25% 50%, red, blue 50%)");
  ASSERT_TRUE(conic);
  EXPECT_TRUE(conic->IsConic());
  EXPECT_EQ(conic->FromAngle, 90);
  EXPECT_EQ(conic->Flags, (TVellumGradientFlags{gfLengthX, gfLengthY}));
  EXPECT_EQ(conic->PositionX, Pct(25));
  ASSERT_EQ(conic->ColorStops.size(), 2u);
  EXPECT_EQ(conic->ColorStops[1].HasAngle, 1);
  // Positions in a conic gradient are turned into angles: 50% of 360 is 180.
  EXPECT_FLOAT_EQ(conic->ColorStops[1].Angle, 180);
}

TEST(Gradients, Images) {
  const auto tokens = ParseCssTokens("none url(a.png) url() linear-gradient(red, blue) foo(1) 5px",
                                     kNormalizeComponents + kNormalizeRemoveWhitespace);
  ASSERT_EQ(tokens.size(), 6u);
  auto none = ParseImage(tokens[0].get());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Kind, TVellumImageKind::ikNone);
  EXPECT_TRUE(none->IsEmpty());
  auto url = ParseImage(tokens[1].get());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->Url, "a.png");
  EXPECT_FALSE(url->IsEmpty());
  // An empty url() still parses to an image object, unlike foo(1) and 5px below, which give none.
  EXPECT_TRUE(ParseImage(tokens[2].get())->IsEmpty());
  auto gradient = ParseImage(tokens[3].get());
  ASSERT_TRUE(gradient);
  EXPECT_EQ(gradient->Kind, TVellumImageKind::ikGradient);
  EXPECT_EQ(gradient->Gradient->Kind, vsid_linear_gradient);
  EXPECT_FALSE(ParseImage(tokens[4].get()));
  EXPECT_FALSE(ParseImage(tokens[5].get()));
}

}  // namespace
}  // namespace orvelle
