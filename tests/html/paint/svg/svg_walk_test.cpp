/*
 * Draws small SVG bodies through a recording renderer and checks which elements the walk reaches,
 * in what order and inside which frames. The first tests compare the whole log, where saves,
 * transforms, masks, opacity groups, paths and paints stand in call order, joined by "|". The
 * budget tests build huge or deeply nested bodies, turn the log off and read the recorder's
 * counters instead. They pin down where the limits on drawn elements and on nested uses stop the
 * walk, and that legitimate depth is still drawn in full.
 */
#include <gtest/gtest.h>

#include <string>

#include "html/paint/svg/support/svg_hostile_pictures.h"
#include "html/paint/svg/support/svg_recording_renderer.h"

namespace orvelle {
namespace {

// What the recorder logs for a rect of width and height 1 at the origin. Transforms are logged on
// their own, so the path reads the same under any of them.
const char* kSquare = "M 0 0|L 1 0|L 1 1|L 0 1|Z";

// A hidden group leaves no trace, not even a save. When it is drawn, the first save is the group's
// and the second the rect's, whose default fill is opaque black.
TEST(SvgWalk, Display) {
  const std::string rect = "<rect width='1' height='1'/>";
  EXPECT_EQ(DrawSvgBody("<g display='none'>" + rect + "</g>"), "");
  EXPECT_EQ(DrawSvgBody("<g style='fill:red; display : none'>" + rect + "</g>"), "");
  // A style rule does not hide.
  EXPECT_EQ(DrawSvgBody("<style>.h{display:none}</style><g class='h'>" + rect + "</g>"),
            std::string("save|save|") + kSquare + "|paint fill=000000FF|restore|restore");
  // The attribute wins over the style attribute.
  EXPECT_NE(DrawSvgBody("<g display='inline' style='display:none'>" + rect + "</g>"), "");
}

TEST(SvgWalk, GroupsInOrderWithTheirFrames) {
  // The frame opens as save, transform, mask, opacity and closes in reverse. The rect inside
  // foreignObject is not drawn, and the mask element draws nothing where it stands.
  EXPECT_EQ(
      DrawSvgBody("<mask id='m'><image href='m.png'/></mask><a transform='translate(1 2)' "
                  "mask='url(#m)' opacity='0.5'><rect width='1' height='1'/></a><title>t</title>"
                  "<desc>d</desc><foreignObject><rect width='1' height='1'/></foreignObject>"),
      std::string("save|transform 1 0 0 1 1 2|mask m.png 0 0 1 1|opacity 0.5|save|") + kSquare +
          "|paint fill=000000FF|restore|end-opacity|end-mask|restore");
}

TEST(SvgWalk, UseShiftsInheritsAndStopsInLoops) {
  // x and y of the use become a translation in its own frame; the rect's scale follows in a nested
  // one. The rect has no fill, so it takes the red of the use.
  EXPECT_EQ(DrawSvgBody("<defs><rect id='r' width='1' height='1' transform='scale(2)'/></defs>"
                        "<use href='#r' x='10' y='20' fill='red'/>"),
            std::string("save|transform 1 0 0 1 10 20|save|transform 2 0 0 2 0 0|") + kSquare +
                "|paint fill=FF0000FF|restore|restore");
  TSvgRecordingRenderer r;
  DrawSvgBody(r, "<use id='u' href='#u'/>");
  // Each level of a use that refers to itself opens one frame, so the saves count the levels
  // reached before the depth limit.
  EXPECT_EQ(r.saves, kSvgMaxUseDepth);
  DrawSvgBody(r, "<g id='a'><use href='#a'/></g>");
  EXPECT_EQ(r.saves, 1 + 2 * kSvgMaxUseDepth);  // the group itself, then ten use + group levels
  // A use without a target in this document does not even open a frame.
  EXPECT_EQ(DrawSvgBody("<use href='#missing'/><use href='other.svg#a'/>"), "");
}

TEST(SvgWalk, UseOfSymbols) {
  const std::string symbol =
      "<symbol id='s' viewBox='5 5 10 10'><rect width='1' height='1'/></symbol>";
  // Each axis is scaled by itself, 100 / 10 = 10 and 50 / 10 = 5, with no aspect ratio kept; then
  // the viewBox origin (5, 5) is moved to 0. The symbol adds no save of its own.
  EXPECT_EQ(DrawSvgBody("<defs>" + symbol + "</defs><use href='#s' width='100' height='50'/>"),
            std::string("save|transform 10 0 0 5 0 0|transform 1 0 0 1 -5 -5|save|") + kSquare +
                "|paint fill=000000FF|restore|restore");
  // Without a width and height on the use, the viewBox is not applied.
  EXPECT_EQ(DrawSvgBody("<defs>" + symbol + "</defs><use href='#s'/>"),
            std::string("save|save|") + kSquare + "|paint fill=000000FF|restore|restore");
  // A symbol met in the tree draws in place like a group.
  EXPECT_EQ(DrawSvgBody(symbol),
            std::string("save|save|") + kSquare + "|paint fill=000000FF|restore|restore");
}

TEST(SvgWalk, Switch) {
  // Gives the fill of each painted shape. Every candidate has its own colour, so the result names
  // the child that was chosen and would show a second one.
  const auto chosen = [](const std::string& children) {
    TSvgRecordingRenderer r;
    DrawSvgBody(r, "<switch>" + children + "</switch>");
    std::string out;
    for (const TVellumSvgState& s : r.paint_states) out += s.Fill.ToHex().substr(0, 6) + " ";
    return out;
  };
  const std::string fr = "<rect systemLanguage='fr' fill='#000001' width='1' height='1'/>";
  const std::string en = "<rect systemLanguage='de, EN' fill='#000002' width='1' height='1'/>";
  const std::string any = "<rect fill='#000003' width='1' height='1'/>";
  EXPECT_EQ(chosen(fr + en + any), "000002 ");
  EXPECT_EQ(chosen(any + fr + en), "000002 ");  // a matching language beats an earlier fallback
  EXPECT_EQ(chosen(fr + any), "000003 ");
  EXPECT_EQ(chosen("<rect systemLanguage='en-US' fill='#000004' width='1' height='1'/>" + any),
            "000003 ");
  // A child that asks for a feature is passed over; if no other child is left, the switch draws
  // nothing.
  EXPECT_EQ(chosen("<rect requiredFeatures='x' fill='#000005' width='1' height='1'/>" + any),
            "000003 ");
  EXPECT_EQ(chosen("<rect requiredFeatures='x' fill='#000005' width='1' height='1'/>"), "");
  TSvgRecordingRenderer r;
  // Blanks and commas both separate the list and case is ignored, but a tag has to match as a
  // whole: neither "e" nor "en-GB" stands for "en".
  EXPECT_TRUE(r.MatchesLanguage("fr en"));
  EXPECT_TRUE(r.MatchesLanguage("e,EN"));
  EXPECT_FALSE(r.MatchesLanguage("e"));
  EXPECT_FALSE(r.MatchesLanguage("en-GB"));
}

TEST(SvgWalk, NestedSvg) {
  const std::string content = "<rect width='1' height='1'/>";
  // A nested svg clips to its own 50 by 50 area after the shift by x. Only overflow visible, from
  // the attribute or the style and in either case of letters, leaves the clip out.
  EXPECT_EQ(DrawSvgBody("<svg x='5' width='50' height='50'>" + content + "</svg>"),
            std::string("save|transform 1 0 0 1 5 0|M 0 0|L 50 0|L 50 50|L 0 50|Z|clip|save|") +
                kSquare + "|paint fill=000000FF|restore|restore");
  EXPECT_EQ(DrawSvgBody("<svg width='50' height='50' overflow='visible'>" + content + "</svg>"),
            std::string("save|save|") + kSquare + "|paint fill=000000FF|restore|restore");
  EXPECT_EQ(
      DrawSvgBody("<svg width='50' height='50' style='overflow: Visible'>" + content + "</svg>"),
      std::string("save|save|") + kSquare + "|paint fill=000000FF|restore|restore");
  // The scale is 50 / 10 = 5 across and 40 / 20 = 2 down. The "-0" is the negated y of the viewBox
  // as the recorder prints it.
  EXPECT_EQ(DrawSvgBody("<svg width='50' height='40' viewBox='10 0 10 20' overflow='visible'>" +
                        content + "</svg>"),
            std::string("save|transform 5 0 0 2 0 0|transform 1 0 0 1 -10 -0|save|") + kSquare +
                "|paint fill=000000FF|restore|restore");
  EXPECT_EQ(DrawSvgBody("<svg viewBox='0 0 10 10'>" + content + "</svg>"),
            std::string("save|save|") + kSquare + "|paint fill=000000FF|restore|restore");
}

TEST(SvgWalk, Images) {
  // An image with no width or with no href draws nothing and opens no frame.
  EXPECT_EQ(DrawSvgBody("<image href='a.png' width='0' height='5'/><image width='5' height='5'/>"),
            "");
  EXPECT_EQ(
      DrawSvgBody("<mask id='m' x='1' y='2' width='3' height='4'><image href='m.png'/></mask>"
                  "<image xlink:href='a.png' x='1' y='2' width='30' height='40' mask='url(#m)' "
                  "opacity='0.25'/>"),
      "save|mask m.png 1 2 3 4|opacity 0.25|image a.png 1 2 30 40|end-opacity|end-mask|"
      "restore");
  TSvgRecordingRenderer r;
  r.mask_result = false;  // no mask was begun: none is ended
  // The failed attempt is still logged and the image is drawn unmasked.
  EXPECT_EQ(DrawSvgBody(r,
                        "<mask id='m'><image href='m.png'/></mask>"
                        "<image href='a.png' width='3' height='4' mask='url(#m)'/>"),
            "save|mask m.png 0 0 1 1|image a.png 0 0 3 4|restore");
}

TEST(SvgWalkBudget, FanOutStopsAtTheBudget) {
  // The group holds ten uses of itself, so each level multiplies the work by ten and the depth
  // limit alone would not keep it small.
  std::string fan = "<g id='g'>";
  for (int i = 0; i < 10; ++i) fan += "<use href='#g'/><rect width='1' height='1'/>";
  fan += "</g>";
  TSvgRecordingRenderer r;
  r.record = false;
  DrawSvgBody(r, fan);
  EXPECT_EQ(r.ElementsDrawn(), kSvgMaxDrawnElements);
  EXPECT_GT(r.paths, 1000);
  // The next drawing starts a new budget.
  r.Reset();
  // Draws the body that is already loaded once more.
  r.DrawRoot();
  EXPECT_EQ(r.ElementsDrawn(), kSvgMaxDrawnElements);
  // Frames that were open when the budget ran out still have to be closed.
  EXPECT_EQ(r.saves, r.restores);
}

TEST(SvgWalkBudget, DeepGroupsUsedManyTimes) {
  std::string deep;
  for (int i = 0; i < 250; ++i) deep += i == 0 ? "<g id='deep'>" : "<g>";
  deep += "<rect width='1' height='1'/>";
  for (int i = 0; i < 250; ++i) deep += "</g>";
  std::string uses;
  for (int i = 0; i < 20; ++i) uses += "<use href='#deep'/>";
  TSvgRecordingRenderer r;
  r.record = false;
  DrawSvgBody(r, "<defs>" + deep + "</defs>" + uses);
  EXPECT_EQ(r.paths, 20);
  // Each use costs 252 elements: itself, 250 groups and the rect. Twenty of them make 5040, and
  // one more is counted outside the uses.
  EXPECT_EQ(r.ElementsDrawn(), 1 + 20 * 252);
  // A use inside the deepest group reaches past the walk's depth limit:
  // what lies beyond is not drawn, and the drawing stays balanced.
  std::string chain = deep;
  // Replacing zero characters inserts, so the use stands before the rect in the innermost group.
  chain.replace(chain.find("<rect"), 0, "<use href='#deep'/>");
  r.Reset();
  DrawSvgBody(r, chain);
  // The one path is the chain's own rect; the rect of the copy lies too deep. It also shows that
  // the walk goes on after the part it gave up.
  EXPECT_EQ(r.paths, 1);
}

TEST(SvgWalkBudget, SymbolFanOutCostsWhatAGroupFanOutCosts) {
  TSvgRecordingRenderer group;
  group.record = false;
  DrawSvgBody(group, SvgUseFanOut("g", 10, 10, "opacity='0.5'"));
  TSvgRecordingRenderer symbol;
  symbol.record = false;
  DrawSvgBody(symbol, SvgUseFanOut("symbol", 10, 10, "opacity='0.5'"));
  // Ten levels of ten uses each: a symbol instance is one draw, as its group
  // is, so both stop at the budget after the same shapes and opacity groups,
  // the symbols with no more saves.
  EXPECT_EQ(group.ElementsDrawn(), kSvgMaxDrawnElements);
  EXPECT_EQ(symbol.ElementsDrawn(), kSvgMaxDrawnElements);
  // Makes sure that the equal counts below do not come from two nearly empty drawings.
  EXPECT_GT(symbol.paths, 10000);
  EXPECT_EQ(symbol.paths, group.paths);
  EXPECT_EQ(symbol.opacity_groups, group.opacity_groups);
  EXPECT_LE(symbol.saves, group.saves);
}

TEST(SvgWalkBudget, DeepTextUnderDeepGroups) {
  // The deepest text the reader keeps, drawn from the bottom of the deepest
  // group chain: the two recursions stack on each other.
  std::string text = "<text id='t'>";
  for (int i = 0; i < 253; ++i) text += "<tspan dx='1'>a";
  for (int i = 0; i < 253; ++i) text += "</tspan>";
  text += "</text>";
  std::string groups;
  for (int i = 0; i < 250; ++i) groups += "<g>";
  groups += "<use href='#t'/>";
  for (int i = 0; i < 250; ++i) groups += "</g>";
  TSvgRecordingRenderer r;
  r.record = false;
  DrawSvgBody(r, "<defs>" + text + "</defs>" + groups);
  // One text for the letter of each nested tspan: none is lost below the 250 groups and the use.
  EXPECT_EQ(r.texts, 253);
}

TEST(SvgWalkBudget, TspanFlood) {
  std::string text = "<text font-size='10'>";
  for (int i = 0; i < 100000; ++i) text += "<tspan x='1 2 3'>ab</tspan>";
  text += "</text>";
  TSvgRecordingRenderer r;
  r.record = false;
  DrawSvgBody(r, text);
  // Each tspan places its two letters one by one, which makes two texts; the third x has no letter
  // and adds none. 100000 * 2 = 200000, so no tspan is cut off.
  EXPECT_EQ(r.texts, 200000);
}

}  // namespace
}  // namespace orvelle
