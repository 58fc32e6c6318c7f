/*
 * Checks what the renderer makes of referenced definitions: gradients, patterns, colour matrix
 * filters and masks. LoadBody wraps a body in an svg root and loads it. Gradients and patterns are
 * then resolved by id, following href chains; filters are looked up in a table and reach an
 * element through the state ApplyStyle returns; masks go to the recording surface, which logs and
 * counts them.
 */
#include <gtest/gtest.h>

#include <string>

#include "html/paint/svg/support/svg_recording_renderer.h"

namespace orvelle {
namespace {

using Svg = TVellumSvgRendererBase;

// A failed assertion leaves only this helper, so the calling test goes on even when the load
// failed.
void LoadBody(TSvgRecordingRenderer& r, const std::string& body) {
  float w, h;
  ASSERT_TRUE(r.LoadFromString("<svg>" + body + "</svg>", w, h));
}

std::string StopsText(const TVellumSvgGradient* g) {
  if (!g) return "(none)";
  std::string out;
  for (const TVellumSvgGradientStop& s : g->Stops) {
    if (!out.empty()) out += " ";
    out += TSvgRecordingRenderer::Num(s.Offset) + ":" + s.Color.ToHex();
  }
  return out;
}

TEST(SvgGradients, DefinitionsStopsAndFirstIdWins) {
  TSvgRecordingRenderer r;
  // The first definition of g has to win here, although the id table keeps the later of two
  // elements. The offsets -20% and 150% become 0 and 1, an opacity of 2 counts as 1, and the
  // circle adds no stop.
  LoadBody(r,
           "<style>.s { stop-color: red }</style>"
           "<defs><linearGradient id='g' x1='10%' y2='1'>"
           "<stop offset='-20%' stop-color='#00f'/>"
           "<stop offset='0.5' style='stop-color: lime; stop-opacity: .5'/>"
           "<stop offset='150%' class='s' stop-opacity='2'/>"
           "<stop offset='1' stop-color='bogus' stop-opacity='0'/>"
           "<circle/></linearGradient></defs>"
           "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>");
  TVellumSvgGradient* g = r.ResolveGradient("g");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Kind, TVellumSvgGradientKind::sgLinear);
  // Offsets clamped; opacity in the alpha (0.5 rounds 127.5 to even); a
  // class rule does not reach a stop; a colour that does not parse is black.
  EXPECT_EQ(StopsText(g), "0:0000FFFF 0.5:00FF0080 1:000000FF 1:000000");
  EXPECT_FLOAT_EQ(g->X1, 0.1f);
  EXPECT_FLOAT_EQ(g->X2, 1);  // default
  EXPECT_FLOAT_EQ(g->Y2, 1);
  EXPECT_TRUE(g->HasGeometry);
  EXPECT_FALSE(g->HasUnits);
  EXPECT_EQ(r.ResolveGradient("missing"), nullptr);
}

TEST(SvgGradients, HrefChains) {
  TSvgRecordingRenderer r;
  LoadBody(r,
           "<linearGradient id='base' gradientUnits='userSpaceOnUse' x1='1' x2='2' "
           "gradientTransform='rotate(45)'><stop offset='0' stop-color='red'/>"
           "<stop offset='1' stop-color='blue'/></linearGradient>"
           "<linearGradient id='own' href='#base' x1='0.5'/>"
           "<radialGradient id='radial' xlink:href='#base' fx='0.2'/>"
           "<linearGradient id='far' href='#own'/>"
           "<linearGradient id='loop1' href='#loop2'/><linearGradient id='loop2' href='#loop1'/>"
           "<linearGradient id='empty'/>");
  TVellumSvgGradient* own = r.ResolveGradient("own");
  ASSERT_TRUE(own);
  EXPECT_EQ(StopsText(own), "0:FF0000FF 1:0000FFFF");
  EXPECT_FLOAT_EQ(own->X1, 0.5f);  // its own geometry stays
  // Geometry passes along the chain as one block: own writes x1 only, so its X2 is the default 1
  // and not the 2 of base.
  EXPECT_FLOAT_EQ(own->X2, 1);
  EXPECT_TRUE(own->UserSpaceOnUse);
  EXPECT_EQ(own->TransformText, "rotate(45)");
  // This one writes only fx, which does not count as geometry of its own, so the written 0.2 is
  // lost to the values of base.
  TVellumSvgGradient* radial = r.ResolveGradient("radial");
  ASSERT_TRUE(radial);
  EXPECT_EQ(radial->Kind, TVellumSvgGradientKind::sgRadial);  // never taken from the chain
  EXPECT_FLOAT_EQ(radial->X2, 2);                             // no geometry of its own: the chain's
  EXPECT_FLOAT_EQ(radial->FX, -1);  // the focus came with the chain's geometry
  TVellumSvgGradient* far = r.ResolveGradient("far");
  ASSERT_TRUE(far);
  EXPECT_FLOAT_EQ(far->X1, 0.5f);  // two steps: own's geometry, base's stops
  EXPECT_EQ(far->Stops.size(), 2u);
  // The loop has to end, and a chain that yields no stops gives null just like an unknown id.
  EXPECT_EQ(r.ResolveGradient("loop1"), nullptr);
  EXPECT_EQ(r.ResolveGradient("empty"), nullptr);
}

TEST(SvgPatterns, ChainsInReverseOrderAndCaching) {
  TSvgRecordingRenderer r;
  // Each href here points at an element that stands later in the text. The nearest written value
  // wins: x from p3, width and units from p2, height, view box and content from p1.
  LoadBody(r,
           "<pattern id='p3' href='#p2' x='5' patternTransform='scale(2)'/>"
           "<pattern id='p2' href='#p1' width='20' patternUnits='userSpaceOnUse'/>"
           "<pattern id='p1' width='10' height='10' viewBox='0 0 1 1' "
           "patternContentUnits='objectBoundingBox'><rect width='1' height='1'/></pattern>"
           "<pattern id='img'><g><use href='#pic'/></g></pattern>"
           "<image id='pic' href='data:x' x='1' y='2' width='3' height='4'/>"
           "<pattern id='bad' width='0' height='5'><rect/></pattern>"
           "<rect id='notpattern'/>");
  TVellumSvgPatternInfo info;
  ASSERT_TRUE(r.ResolvePattern("p3", info));
  EXPECT_FLOAT_EQ(info.X, 5);
  EXPECT_FLOAT_EQ(info.Width, 20);  // p2 overrides p1
  EXPECT_FLOAT_EQ(info.Height, 10);
  EXPECT_TRUE(info.UserSpaceOnUse);
  EXPECT_TRUE(info.ContentBoundingBox);
  EXPECT_TRUE(info.HasViewBox);
  EXPECT_TRUE(info.HasContent);
  ASSERT_TRUE(info.ContentNode);
  EXPECT_EQ(info.ContentNode, r.Ids().at("p1"));
  EXPECT_TRUE(info.HasTransform);
  EXPECT_FLOAT_EQ(info.Transform.A, 2);
  EXPECT_TRUE(r.IsPatternRef("p3"));
  EXPECT_FALSE(r.IsPatternRef("notpattern"));

  // The image is found through a group and a use.
  TVellumSvgPatternInfo img;
  EXPECT_FALSE(r.ResolvePattern("img", img));  // no tile size
  EXPECT_EQ(img.ImageHref, "data:x");
  EXPECT_FLOAT_EQ(img.ImageWidth, 3);

  // A failure is cached too.
  TVellumSvgPatternInfo bad;
  EXPECT_FALSE(r.ResolvePattern("bad", bad));
  EXPECT_TRUE(r.Patterns().count("bad"));
  // The second call has to repeat the failure with the entry already stored, while an id that is
  // not a pattern leaves no entry.
  EXPECT_FALSE(r.ResolvePattern("bad", bad));
  EXPECT_FALSE(r.ResolvePattern("notpattern", bad));
  EXPECT_FALSE(r.Patterns().count("notpattern"));
}

TEST(SvgPatterns, ImageSearchThroughFanningUsesEnds) {
  // Each level uses the next ten times: 10^10 paths within the chain limit.
  std::string doc = "<pattern id='p' width='1' height='1'><use href='#l0'/></pattern>";
  // Levels l0 to l9 exist and the last one points at l10, which does not, so no path ends in an
  // image. A search that walked each path would not finish in reasonable time.
  for (int i = 0; i < 10; ++i) {
    doc += "<g id='l" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; ++k) doc += "<use href='#l" + std::to_string(i + 1) + "'/>";
    doc += "</g>";
  }
  TSvgRecordingRenderer r;
  LoadBody(r, doc);
  TVellumSvgPatternInfo info;
  EXPECT_TRUE(r.ResolvePattern("p", info));
  EXPECT_TRUE(info.ImageHref.empty());
}

TEST(SvgFilters, ColorMatrices) {
  TSvgRecordingRenderer r;
  LoadBody(r,
           "<filter id='grey'><feColorMatrix type='saturate' values='0'/></filter>"
           "<defs><filter id='hue'><feColorMatrix type='hueRotate' values='90'/></filter></defs>"
           "<filter id='blur'><feGaussianBlur/><feColorMatrix type='saturate' values='0'/></filter>"
           "<filter id='late'><feColorMatrix type='saturate'/><feFlood/></filter>"
           "<filter id='alpha'><feFuncA/><feColorMatrix in=' SourceAlpha ' values='1'/>"
           "<feColorMatrix values='0 0 0 0 1, 0 0 0 0 0, 0 0 0 0 0, 0 0 0 1 0'/></filter>"
           "<g filter='url(#grey)'><rect id='r'/></g>");
  ASSERT_TRUE(r.Filters().count("grey"));
  // Pure red through saturate 0: luminance 0.2126 in linear light, 127 in sRGB.
  EXPECT_EQ(
      Svg::ApplyColorMatrix(TVellumWebColor::Create(255, 0, 0), r.Filters().at("grey")).ToHex(),
      "7F7F7FFF");
  // The at call throws for a missing key, so hueRotate has an entry, yet each colour must come
  // back unchanged. The alpha runs from 0 to 255 because rounding losses would show first at low
  // alpha.
  for (uint8_t v : {0, 1, 10, 128, 200, 255}) {
    const TVellumWebColor c = TVellumWebColor::Create(v, static_cast<uint8_t>(255 - v), 7, v);
    EXPECT_EQ(Svg::ApplyColorMatrix(c, r.Filters().at("hue")).ToHex(), c.ToHex());
  }
  EXPECT_FALSE(r.Filters().count("blur"));  // a blur cancels the filter
  EXPECT_TRUE(r.Filters().count("late"));   // only the first usable matrix counts
  ASSERT_TRUE(r.Filters().count("alpha"));
  // The matrix that reads SourceAlpha is passed over. In the next one the red row is 0 0 0 0 1, a
  // constant 1, and the alpha row keeps the input, so opaque black becomes opaque red.
  EXPECT_EQ(
      Svg::ApplyColorMatrix(TVellumWebColor::Create(0, 0, 0, 255), r.Filters().at("alpha")).ToHex(),
      "FF0000FF");
  // The filter is inherited by the group's descendants.
  const TDOMElement* g = r.Root()->FirstChild.get()->AsElement();
  while (g && g->NodeName != "g") g = g->NextSibling ? g->NextSibling->AsElement() : nullptr;
  ASSERT_TRUE(g);
  const TVellumSvgState gs = r.ApplyStyle(*g, r.RootState());
  const TVellumSvgState rs = r.ApplyStyle(*r.Ids().at("r"), gs);
  EXPECT_TRUE(rs.HasFilter);
  EXPECT_FLOAT_EQ(rs.FilterMatrix.M[0], 0.2126f);
  // Styled straight from the root state the same rect has no filter, so the one above came through
  // gs.
  EXPECT_FALSE(r.ApplyStyle(*r.Ids().at("r"), r.RootState()).HasFilter);
}

TEST(SvgMasks, TheMaskIsItsFirstImage) {
  TSvgRecordingRenderer r;
  LoadBody(
      r,
      "<mask id='m' x='2' width='50%'><rect/><image href='a.png'/><image href='b.png'/></mask>"
      "<mask id='none'><rect/></mask><clipPath id='notmask'><image href='c.png'/></clipPath>"
      "<g id='a' mask='url(#m)'/><g id='b' style='mask: url(#m)'/><g id='c' mask='url(#none)'/>"
      "<g id='d' mask='url(#notmask)'/>");
  EXPECT_TRUE(r.ApplyMask(*r.Ids().at("a")));
  // x is the written 2 and 50% is 0.5; the unwritten y and height show as 0 and 1.
  EXPECT_EQ(r.Joined(), "mask a.png 2 0 0.5 1");
  EXPECT_TRUE(r.ApplyMask(*r.Ids().at("b")));
  EXPECT_FALSE(r.ApplyMask(*r.Ids().at("c")));
  EXPECT_FALSE(r.ApplyMask(*r.Ids().at("d")));
  // Two, not four: an element without a usable mask is refused before the surface is asked.
  EXPECT_EQ(r.masks, 2);
  r.mask_result = false;  // the surface could not begin it
  // The surface's refusal is passed on to the caller.
  EXPECT_FALSE(r.ApplyMask(*r.Ids().at("a")));
}

}  // namespace
}  // namespace orvelle
