/*
 * Loads small SVG documents and checks the style state that results for one element: how values
 * are read, which source wins and what is inherited. Most tests go through StateOf, which finds
 * the element with id "e" and applies styles from the root down to it, so their documents must
 * contain that id. Rect is the short way in when only the attributes of a single rectangle matter.
 * Tests that also need the renderer's own tables pass one in, as its rules and ids are read after
 * the load. The transform test skips the state and reads the recorded calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "html/paint/svg/support/svg_recording_renderer.h"

namespace orvelle {
namespace {

// Loads Doc and returns the state of the element with id "e", computed down
// the tree from the root state.
TVellumSvgState StateOf(TSvgRecordingRenderer& r, const std::string& doc) {
  float w, h;
  EXPECT_TRUE(r.LoadFromString(doc, w, h));
  const auto it = r.Ids().find("e");
  // A document without the id is reported as a failure and gives a default state, so the caller's
  // checks go on without following a bad iterator.
  if (it == r.Ids().end()) {
    ADD_FAILURE() << "no element e";
    return {};
  }
  std::vector<const TDOMElement*> chain;
  // Climbs from the element to the root and stops before it. The root's own style is already in
  // RootState, and applying it again could, for example, scale a relative font size twice.
  for (const TDOMElement* e = it->second; e && e != r.Root();) {
    // Inserting at the front puts the outermost ancestor first, the order in which the styles must
    // be applied.
    chain.insert(chain.begin(), e);
    // Find the parent by searching from the root (the tree is small).
    std::function<const TDOMElement*(const TDOMElement*)> parent_of =
        [&](const TDOMElement* p) -> const TDOMElement* {
      // Depth-first search for the node whose child is e. The lambda reads e by reference, which
      // works because e changes only after the search has returned.
      for (const TDOMNode* c = p->FirstChild.get(); c; c = c->NextSibling.get()) {
        if (c == e) return p;
        if (const TDOMElement* ce = c->AsElement()) {
          if (const TDOMElement* found = parent_of(ce)) return found;
        }
      }
      return nullptr;
    };
    e = parent_of(r.Root());
  }
  TVellumSvgState s = r.RootState();
  // Each result is the parent state for the next element, so the last one is the state of "e".
  for (const TDOMElement* e : chain) s = r.ApplyStyle(*e, s);
  return s;
}

TVellumSvgState StateOf(const std::string& doc) {
  TSvgRecordingRenderer r;
  return StateOf(r, doc);
}

TVellumSvgState Rect(const std::string& attrs) {
  return StateOf("<svg><rect id='e' " + attrs + "/></svg>");
}

TEST(SvgCascade, PropertyTable) {
  struct Case {
    const char* attrs;
    std::function<bool(const TVellumSvgState&)> check;
  };
  using S = TVellumSvgState;
  // Values that cannot be used leave the default: a bogus fill stays black and "wide" leaves the
  // stroke width at 1. Numbers are fitted where needed: a weight of 1e30 is cut to 1000 and 649.6
  // rounds to 650. Baseline shifts are negative upwards: at font size 20, "super" is -8, "sub" is
  // 4 and 50% is -10.
  const Case cases[] = {
      {"fill='none'", [](const S& s) { return !s.HasFill && s.FillUrl.empty(); }},
      {"fill='url(#g) red'",
       [](const S& s) { return s.HasFill && s.FillUrl == "g" && s.Fill.ToHex() == "000000FF"; }},
      {"fill='URL(#g)'", [](const S& s) { return s.FillUrl == "g"; }},
      {"fill='var(--c, #00ff00)'", [](const S& s) { return s.Fill.ToHex() == "00FF00FF"; }},
      {"fill='var(--c)'", [](const S& s) { return s.Fill.ToHex() == "000000FF" && s.HasFill; }},
      {"color='red' fill='currentColor'", [](const S& s) { return s.Fill.ToHex() == "FF0000FF"; }},
      {"color='red' fill='currentcolor'",
       [](const S& s) { return s.Fill.ToHex() == "000000FF" && s.Fill.IsCurrentColor; }},
      {"fill='context-stroke'", [](const S& s) { return s.Fill.ToHex() == "000000FF"; }},
      {"fill='bogus'", [](const S& s) { return s.HasFill && s.Fill.ToHex() == "000000FF"; }},
      {"stroke='blue' stroke-width='2px'",
       [](const S& s) {
         return s.HasStroke && s.Stroke.ToHex() == "0000FFFF" && s.StrokeWidth == 2;
       }},
      {"stroke-width='50%'", [](const S& s) { return s.StrokeWidth == 0.5f; }},
      {"stroke-width='wide'", [](const S& s) { return s.StrokeWidth == 1; }},
      {"stroke-linecap='round' stroke-linejoin='bevel'",
       [](const S& s) {
         return s.LineCap == TVellumLineCap::lcRound && s.LineJoin == TVellumLineJoin::ljBevel;
       }},
      {"stroke-linecap='ROUND'", [](const S& s) { return s.LineCap == TVellumLineCap::lcButt; }},
      {"stroke-dasharray='4' stroke-dashoffset='1'",
       [](const S& s) {
         // An odd dash list is repeated to make its length even, so dashes and gaps alternate: 4
         // becomes 4, 4.
         return s.DashArray == TVellumSingleArray{4, 4} && s.DashOffset == 1;
       }},
      {"opacity='0.5' fill-opacity='2' stroke-opacity='-1'",
       [](const S& s) { return s.Opacity == 0.5f && s.FillOpacity == 2 && s.StrokeOpacity == -1; }},
      {"font-weight='bold' font-style='oblique'",
       [](const S& s) { return s.FontWeight == 700 && s.Italic; }},
      {"font-weight='bolder'", [](const S& s) { return s.FontWeight == 400; }},
      {"font-weight='1e30'", [](const S& s) { return s.FontWeight == 1000; }},
      {"font-weight='649.6'", [](const S& s) { return s.FontWeight == 650; }},
      {"font-family=\"'Noto Sans', serif\"",
       [](const S& s) { return s.FontFamily == "Noto Sans"; }},
      {"letter-spacing='normal'", [](const S& s) { return s.LetterSpacing == 0; }},
      {"letter-spacing='2'", [](const S& s) { return s.LetterSpacing == 2; }},
      {"font-size='20' baseline-shift='super'", [](const S& s) { return s.BaselineShift == -8; }},
      {"font-size='20' baseline-shift='Sub'", [](const S& s) { return s.BaselineShift == 4; }},
      {"font-size='20' baseline-shift='50%'", [](const S& s) { return s.BaselineShift == -10; }},
      {"baseline-shift='3px'", [](const S& s) { return s.BaselineShift == -3; }},
      {"text-anchor='middle'",
       [](const S& s) { return s.TextAnchor == TVellumSvgTextAnchor::taMiddle; }},
      {"text-decoration='Underline Line-Through'",
       [](const S& s) {
         // These keywords match in any case, unlike stroke-linecap above, where "ROUND" is not
         // recognised and the default stays.
         return s.Decoration == TVellumSvgDecorations{TVellumSvgDecoration::sdUnderline,
                                                      TVellumSvgDecoration::sdLineThrough};
       }},
      {"fill-rule='evenodd'", [](const S& s) { return s.EvenOdd; }},
      {"paint-order='stroke'", [](const S& s) { return s.StrokeFirst; }},
      {"paint-order='fill stroke'", [](const S& s) { return !s.StrokeFirst; }},
      {"paint-order='markers stroke fill'", [](const S& s) { return s.StrokeFirst; }},
      {"marker='url(#m)' marker-end='none'",
       [](const S& s) {
         // The shorthand sets all three markers, and marker-end then overrides its own one. The
         // "none" is stored as an empty string.
         return s.MarkerStart == "url(#m)" && s.MarkerMid == "url(#m)" && s.MarkerEnd.empty();
       }},
      {"xml:space='preserve'", [](const S& s) { return s.PreserveSpace; }},
      {"style='space: preserve'", [](const S& s) { return !s.PreserveSpace; }},  // attribute only
      {"mix-blend-mode='luminosity'",
       [](const S& s) { return s.BlendMode == TVellumBlendMode::bmLuminosity; }},
      {"mix-blend-mode='multiply'",
       [](const S& s) { return s.BlendMode == TVellumBlendMode::bmMultiply; }},
      {"filter='url(#missing)'", [](const S& s) { return !s.HasFilter; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    // Rect loads a new document into a new renderer for each row, so no row depends on the one
    // before.
    EXPECT_TRUE(c.check(Rect(c.attrs)));
  }
}

TEST(SvgCascade, ClassOrderStyleAndAttributes) {
  const std::string sheet = "<style>.a{fill:red} .b{fill:blue}</style>";
  // Both classes set the fill, and the one named last in the class attribute wins, whatever the
  // order in the sheet. Swapping the names therefore swaps the colour.
  EXPECT_EQ(StateOf("<svg>" + sheet + "<rect id='e' class='a b'/></svg>").Fill.ToHex(), "0000FFFF");
  EXPECT_EQ(StateOf("<svg>" + sheet + "<rect id='e' class='b a'/></svg>").Fill.ToHex(), "FF0000FF");
  EXPECT_EQ(
      StateOf("<svg>" + sheet + "<rect id='e' class='a b' style='fill:lime'/></svg>").Fill.ToHex(),
      "00FF00FF");
  // A class rule beats the fill attribute, while the style attribute in the check above beats the
  // classes.
  EXPECT_EQ(StateOf("<svg>" + sheet + "<rect id='e' class='a' fill='lime'/></svg>").Fill.ToHex(),
            "FF0000FF");
  // An empty value in the style attribute falls back to the attribute.
  EXPECT_EQ(Rect("style='fill:' fill='lime'").Fill.ToHex(), "00FF00FF");
}

TEST(SvgCascade, SelectorKeys) {
  const std::string sheet =
      "<style>/* comment { fill: red } */ g rect{stroke:red} rect.k{fill:lime}"
      " #e{fill:red} *{fill:red} [x]{fill:red} :root{fill:red} .K, \"q,r\" {stroke-width:3}"
      " @media screen { rect { opacity: 0.5 } } rect {}</style>";
  // The lime fill comes from rect.k; the rules for the id, the star, [x] and :root would each have
  // made it red. The stroke can come only from "g rect", and the width of 3 from ".K", which
  // matches class k despite its case. The element name RECT matches in the same way.
  const TVellumSvgState s = StateOf("<svg>" + sheet + "<g><RECT id='e' class='k'/></g></svg>");
  EXPECT_TRUE(s.HasStroke);
  EXPECT_EQ(s.Fill.ToHex(), "00FF00FF");
  EXPECT_EQ(s.StrokeWidth, 3);
  // The only opacity is inside the @media block, so 1 shows that the block is skipped as a whole.
  EXPECT_EQ(s.Opacity, 1);
  TSvgRecordingRenderer r;
  StateOf(r, "<svg>" + sheet + "<rect id='e'/></svg>");
  // Only what the renderer reads is kept, under the keys it looks up.
  std::vector<std::string> keys;
  for (const auto& [key, decls] : r.StyleRules()) keys.push_back(key);
  // Sorting makes the comparison independent of the order in which the rules are stored.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"@rect", "@rect.k", "k"}));
}

TEST(SvgCascade, UnterminatedSheetsStop) {
  // The second rule never closes and is dropped. Had it been kept, the fill would be blue, since d
  // is the last class.
  EXPECT_EQ(StateOf("<svg><style>.c{fill:red} .d{fill:blue</style><rect id='e' class='c d'/></svg>")
                .Fill.ToHex(),
            "FF0000FF");
  // The comment never closes, so it takes the rule with it and the fill keeps its default, black.
  EXPECT_EQ(
      StateOf("<svg><style>/* .c{fill:red}</style><rect id='e' class='c'/></svg>").Fill.ToHex(),
      "000000FF");
}

TEST(SvgCascade, InheritanceAndResets) {
  const TVellumSvgState s = StateOf(
      "<svg><g fill='red' opacity='0.5' mix-blend-mode='screen' font-size='10' stroke='blue'>"
      "<g font-size='2em'><rect id='e' font-size='150%'/></g></g></svg>");
  EXPECT_EQ(s.Fill.ToHex(), "FF0000FF");
  EXPECT_TRUE(s.HasStroke);
  // If the child took over the group's 0.5, the fade would count twice: once for the group and
  // once for the rectangle in it.
  EXPECT_EQ(s.Opacity, 1);                             // not inherited
  EXPECT_EQ(s.BlendMode, TVellumBlendMode::bmNormal);  // not inherited
  EXPECT_FLOAT_EQ(s.FontSize, 30);                     // 10 → 2em = 20 → 150% = 30
  // The shorthand sets weight, size and family in one go, and only the first family is kept. The
  // 2em that follows gives 12 × 2 = 24.
  const TVellumSvgState f = StateOf(
      "<svg><g style='font: bold 12px/1.5 Arial, sans-serif; font-size: 2em'>"
      "<rect id='e'/></g></svg>");
  EXPECT_EQ(f.FontWeight, 700);
  EXPECT_EQ(f.FontFamily, "Arial");
  EXPECT_FLOAT_EQ(f.FontSize, 24);                            // relative to the shorthand's size
  EXPECT_EQ(Rect("font='bold 30px serif'").FontWeight, 400);  // the shorthand is no attribute
}

TEST(SvgCascade, TransformComesFromTheAttributeOnly) {
  TSvgRecordingRenderer r;
  float w, h;
  ASSERT_TRUE(
      r.LoadFromString("<svg><rect id='a' style='transform: scale(2)'/>"
                       "<rect id='b' transform='translate(3 4)'/>"
                       "<rect id='c' transform='rotate(0)'/></svg>",
                       w, h));
  for (const char* id : {"a", "b", "c"}) r.ApplyTransformAttribute(*r.Ids().at(id));
  // Only b leaves a record: the transform in a's style is not read, and c's rotation by 0 changes
  // nothing, so no call is made for it.
  EXPECT_EQ(r.Joined(), "transform 1 0 0 1 3 4");
}

}  // namespace
}  // namespace orvelle
