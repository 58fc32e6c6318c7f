#include <gtest/gtest.h>

#include <string>

#include "html/paint/svg/support/svg_recording_renderer.h"

namespace orvelle {
namespace {

using Svg = TVellumSvgRendererBase;

// The text primitives of a drawing (the recorder measures 0.6 × the font
// size per code point).
std::string Texts(const std::string& body) {
  TSvgRecordingRenderer r;
  float w, h;
  EXPECT_TRUE(r.LoadFromString("<svg font-size='10'>" + body + "</svg>", w, h));
  r.Reset();
  r.DrawRoot();
  EXPECT_EQ(r.saves, r.restores);
  std::string out;
  for (const std::string& line : r.log) {
    if (line.rfind("text ", 0) != 0) continue;
    if (!out.empty()) out += "|";
    out += line.substr(5);
  }
  return out;
}

TEST(SvgText, NormalizeSpace) {
  EXPECT_EQ(Svg::NormalizeSpace("  a \n\t b  ", false), "a b");
  EXPECT_EQ(Svg::NormalizeSpace("a\r\nb", false), "ab");
  EXPECT_EQ(Svg::NormalizeSpace("  a \n\t b  ", true), "  a    b  ");
  EXPECT_EQ(Svg::NormalizeSpace(" \n ", false), "");
}

TEST(SvgText, Anchors) {
  EXPECT_EQ(Texts("<text x='100' y='5'>abcd</text>"), "'abcd' 100 5");
  EXPECT_EQ(Texts("<text x='100' text-anchor='middle'>abcd</text>"), "'abcd' 88 0");
  EXPECT_EQ(Texts("<text x='100' text-anchor='end'>ab<tspan>cd</tspan></text>"),
            "'ab' 76 0|'cd' 88 0");
  EXPECT_EQ(Texts("<text x='1em' y='50%' dx='2' dy='0.5em'>a</text>"), "'a' 12 10");
}

TEST(SvgText, TspanWithXStartsAChunk) {
  EXPECT_EQ(Texts("<text text-anchor='middle'>ab<tspan x='100' dy='3'>cd</tspan>e</text>"),
            "'ab' -9 0|'cd' 94 3|'e' 106 3");  // e belongs to the text's own chunk
  // dx and dy of a tspan without x continue the chunk.
  EXPECT_EQ(Texts("<text x='0' y='10'>a<tspan dx='4' dy='-2'>b</tspan>c</text>"),
            "'a' 0 10|'b' 10 8|'c' 16 8");
}

TEST(SvgText, PositionedCharacters) {
  EXPECT_EQ(Texts("<text y='7'><tspan x='10 20 30'>abcdef</tspan></text>"),
            "'a' 10 7|'b' 20 7|'c' 30 7|'def' 36 7");
  // Code points, not bytes; y lists and dx shift each character.
  EXPECT_EQ(
      Texts("<text><tspan x='0 10 20 30' y='1 2' dx='1'>\xC3\xA9\xE2\x82\xAC</tspan>z</text>"),
      "'\xC3\xA9' 1 1|'\xE2\x82\xAC' 11 2|'z' 17 2");
}

TEST(SvgText, SpaceHandling) {
  EXPECT_EQ(Texts("<text>  a \n b  </text>"), "'a b' 0 0");
  EXPECT_EQ(Texts("<text xml:space='preserve'> a \n b</text>"), "' a   b' 0 0");
  EXPECT_EQ(Texts("<text> \n </text>"), "");
}

TEST(SvgText, BaselineShiftAppliesToItsTspanOnly) {
  EXPECT_EQ(Texts("<text y='50'>a<tspan baseline-shift='super' font-size='20'>b</tspan>c"
                  "<tspan baseline-shift='-5'>d</tspan></text>"),
            "'a' 0 50|'b' 6 42|'c' 18 50|'d' 24 55");
}

TEST(SvgText, DescriptionsAreNotText) {
  EXPECT_EQ(Texts("<text><title>T</title><desc>D</desc>hi<metadata>M</metadata></text>"),
            "'hi' 0 0");
  EXPECT_EQ(Texts("<text><desc>only</desc></text>"), "");
  // A tspan outside text is never drawn.
  EXPECT_EQ(Texts("<tspan>x</tspan><g><tspan>y</tspan></g>"), "");
}

}  // namespace
}  // namespace orvelle
