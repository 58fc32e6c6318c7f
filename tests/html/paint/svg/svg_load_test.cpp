/*
 * Loads whole SVG texts into the recording renderer and checks what is left there: size, view box,
 * root, id table and root style, or nothing after a parse failure. Load joins the loader's result
 * with the two sizes it writes, and ById picks elements to inspect or to pass to ApplyStyle.
 * Extreme inputs sit in a table of builder functions with an expected result; a parameterised test
 * runs each row by its index on a fresh renderer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "html/paint/svg/support/svg_recording_renderer.h"
#include "html/paint/svg/svg_renderer_base.h"

namespace orvelle {
namespace {

using Svg = TVellumSvgRendererBase;

struct Loaded {
  bool ok;
  float w, h;
};

Loaded Load(TSvgRecordingRenderer& r, std::string_view text) {
  Loaded out{};
  out.ok = r.LoadFromString(text, out.w, out.h);
  return out;
}

// Gives null for an unknown id. Tests that dereference the result at once rely on the id being in
// the text they have just loaded.
const TDOMElement* ById(const TSvgRecordingRenderer& r, const std::string& id) {
  const auto it = r.Ids().find(id);
  return it == r.Ids().end() ? nullptr : it->second;
}

TEST(SvgLoad, IntrinsicSize) {
  struct Case {
    const char* attrs;
    float w, h;
    float vb[4];
  };
  // A missing side follows the view box ratio: 100 * 20 / 50 = 40, and 40 * 50 / 20 = 100. Without
  // a view box one length serves for both sides, and with nothing at all the size is 300 by 150. A
  // percentage becomes a fraction, an inch 96 units. In the last row auto, the negative height and
  // the view box width of -1 are passed over, which leaves the view box height 10 for both sides.
  const Case cases[] = {
      {"width='100' viewBox='0 0 50 20'", 100, 40, {0, 0, 50, 20}},
      {"height='40' viewBox='0,0,50,20'", 100, 40, {0, 0, 50, 20}},
      {"viewBox='5 6 50 20'", 50, 20, {5, 6, 50, 20}},
      {"", 300, 150, {0, 0, 300, 150}},
      {"width='30'", 30, 30, {0, 0, 30, 30}},
      {"width='50%'", 0.5f, 0.5f, {0, 0, 0.5f, 0.5f}},
      {"width='2in' height='1in'", 192, 96, {0, 0, 192, 96}},
      {"width='auto' height='-5' viewBox='0 0 -1 10'", 10, 10, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    TSvgRecordingRenderer r;
    const Loaded l = Load(r, std::string("<svg ") + c.attrs + "/>");
    ASSERT_TRUE(l.ok);
    EXPECT_FLOAT_EQ(l.w, c.w);
    EXPECT_FLOAT_EQ(l.h, c.h);
    EXPECT_FLOAT_EQ(r.ViewBoxX(), c.vb[0]);
    EXPECT_FLOAT_EQ(r.ViewBoxY(), c.vb[1]);
    EXPECT_FLOAT_EQ(r.ViewBoxWidth(), c.vb[2]);
    EXPECT_FLOAT_EQ(r.ViewBoxHeight(), c.vb[3]);
  }
}

TEST(SvgLoad, UnterminatedRootTagIsAPicture) {
  // The reader takes the tag with what it has; the picture keeps its own
  // size (an image made of it is held to the image limits).
  TSvgRecordingRenderer r;
  const Loaded l = Load(r, "<svg width=\"20355");
  ASSERT_TRUE(l.ok);
  EXPECT_FLOAT_EQ(l.w, 20355);
  EXPECT_FLOAT_EQ(l.h, 20355);
}

TEST(SvgLoad, FailuresLeaveTheRendererEmptyAndEmptyTextKeepsIt) {
  TSvgRecordingRenderer r;
  ASSERT_TRUE(Load(r, "<svg width='10' height='20'><rect id='a'/></svg>").ok);
  // The empty text has to come while the first picture is loaded: it must leave that picture
  // alone, whereas the text that does not parse clears it.
  Loaded l = Load(r, "");
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.w, 0);
  EXPECT_TRUE(r.Root());  // still loaded
  EXPECT_FLOAT_EQ(r.Width(), 10);
  l = Load(r, "not xml");
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.w, 0);
  EXPECT_EQ(l.h, 0);
  EXPECT_FALSE(r.Root());
  EXPECT_FALSE(r.Document());
  EXPECT_TRUE(r.Ids().empty());
  EXPECT_EQ(r.Width(), 0);
}

TEST(SvgLoad, RootOfAnyNameOverflowAndIds) {
  TSvgRecordingRenderer r;
  ASSERT_TRUE(Load(r,
                   "<picture overflow=' Hidden '><g id='x' class='first'/>"
                   "<g><rect id='x' class='second'/></g></picture>")
                  .ok);
  EXPECT_EQ(r.Root()->NodeName, "picture");
  EXPECT_FALSE(r.OverflowVisible());
  const TDOMElement* x = ById(r, "x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->GetAttribute("class"), "second");  // the later one wins
  // The same renderer loads again, so this also shows that the hidden of the first text does not
  // stick.
  ASSERT_TRUE(Load(r, "<svg overflow='scroll'/>").ok);
  EXPECT_TRUE(r.OverflowVisible());
}

TEST(SvgLoad, EntitiesExpandInAttributesAndText) {
  TSvgRecordingRenderer r;
  // The parameter entity and the external one must not disturb the reading of c; &ext; finds no
  // value and stays in the text as written.
  ASSERT_TRUE(Load(r,
                   "<?xml version='1.0'?>\n"
                   "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                   "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
                   "  <!ENTITY c \"red\">\n  <!ENTITY % param \"ignored\">\n"
                   "  <!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n"
                   "<svg><rect id='r' fill='&c;'/><text id='t'>&c; &ext;</text></svg>")
                  .ok);
  const TDOMElement* rect = ById(r, "r");
  ASSERT_TRUE(rect);
  const TVellumSvgState s = r.ApplyStyle(*rect, r.RootState());
  EXPECT_EQ(s.Fill.ToHex(), "FF0000FF");
  const TDOMElement* text = ById(r, "t");
  ASSERT_TRUE(text && text->FirstChild);
  EXPECT_EQ(text->FirstChild->NodeValue, "red &ext;");  // nothing external is read
}

TEST(SvgLoad, DoctypeIsCutBeforeExpansion) {
  // Expanding inside the subset first would shrink it and cut into <svg>.
  TSvgRecordingRenderer r;
  // The pass for a turns the text &b;|&a; into &b;|x, and the pass for b makes that &a;&a;|x.
  // Inside the subset the value of b would shrink from 6 characters to 2, so an end position
  // measured earlier would lie 4 characters too far.
  ASSERT_TRUE(Load(r,
                   "<!DOCTYPE svg [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;\">]>"
                   "<svg id='root'><text id='t'>&b;|&a;</text></svg>")
                  .ok);
  EXPECT_EQ(r.Root()->NodeName, "svg");
  EXPECT_TRUE(ById(r, "root"));
  const TDOMElement* t = ById(r, "t");
  ASSERT_TRUE(t && t->FirstChild);
  // Declarations expand one after another: b's value brings references to a
  // after a's pass, so they stay as written.
  EXPECT_EQ(t->FirstChild->NodeValue, "&a;&a;|x");
}

TEST(SvgLoad, StyleElementAfterItsTargetsApplies) {
  TSvgRecordingRenderer r;
  ASSERT_TRUE(Load(r, "<svg><rect id='a' class='c'/><style>.c { fill: blue }</style></svg>").ok);
  const TVellumSvgState s = r.ApplyStyle(*ById(r, "a"), r.RootState());
  EXPECT_EQ(s.Fill.ToHex(), "0000FFFF");
}

TEST(SvgLoad, RootStyleBecomesTheRootState) {
  TSvgRecordingRenderer r;
  ASSERT_TRUE(Load(r, "<svg fill='red' opacity='0.5' stroke='blue' font-size='20'/>").ok);
  EXPECT_EQ(r.RootState().Fill.ToHex(), "FF0000FF");
  EXPECT_TRUE(r.RootState().HasStroke);
  EXPECT_FLOAT_EQ(r.RootState().FontSize, 20);
  EXPECT_EQ(r.Language(), "en");
}

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Inputs built to exhaust memory, time or the stack. Each gives its stated
// result promptly. One test per case, so they run in parallel.
struct HostileCase {
  const char* name;
  // Builds the text only when its own test runs, so the table never holds the big inputs
  // themselves.
  std::function<std::string()> make;
  bool loads;
  // May be null. Runs only after a successful load, so it can rely on a loaded document.
  std::function<void(TSvgRecordingRenderer&)> check;
};

const HostileCase kHostileCases[] = {
    {"billion laughs in reverse order",
     [] {
       // The names run from l9 down to l0, so the pass for each declaration opens the references
       // the next one replaces. Nine passes of ten would give 10^9 uses of l0, about 3 GB of text,
       // which is why the load has to give up.
       std::string d = "<!DOCTYPE svg [";
       for (int i = 9; i >= 1; --i) {
         d += "<!ENTITY l" + std::to_string(i) + " \"" +
              Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
       }
       return d + "<!ENTITY l0 \"lol\">]><svg><text>&l9;</text></svg>";
     },
     false, nullptr},
    {"1e5 uses of a 100 kB entity",
     [] {
       // A text of about 600 kB would grow to 10^5 * 10^5 = 10^10 bytes.
       return "<!DOCTYPE svg [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><svg><text>" +
              Repeat("&big;", 100000) + "</text></svg>";
     },
     false, nullptr},
    {"1e5 declarations: the first 64 count",
     [] {
       // Names count from 0, so e63 is the 64th declaration and gets its value, while e64 stays as
       // written.
       std::string d = "<!DOCTYPE svg [";
       for (int i = 0; i < 100000; ++i) {
         d += "<!ENTITY e" + std::to_string(i) + " \"v" + std::to_string(i) + "\">";
       }
       return d + "]><svg><text id='t'>&e63;&e64;</text></svg>";
     },
     true,
     [](TSvgRecordingRenderer& r) { EXPECT_EQ(ById(r, "t")->FirstChild->NodeValue, "v63&e64;"); }},
    {"1e6 nested groups, closed",
     [] {
       // Work that recurses once per level could run out of stack here. The rect follows the last
       // end tag of the groups, so finding it shows that reading went on past the nesting.
       return "<svg>" + Repeat("<g>", 1000000) + Repeat("</g>", 1000000) +
              "<rect id='after'/></svg>";
     },
     true, [](TSvgRecordingRenderer& r) { EXPECT_TRUE(ById(r, "after")); }},
    {"1e6 nested groups, unclosed", [] { return "<svg>" + Repeat("<g>", 1000000); }, true, nullptr},
    {"50 MB attribute",
     [] { return "<svg><path d='M" + std::string(50 << 20, '1') + "' fill='red'/></svg>"; }, true,
     nullptr},
    {"1e6 attributes on one element",
     [] { return "<svg><rect " + Repeat("a='1' ", 1000000) + "id='r'/></svg>"; }, true,
     [](TSvgRecordingRenderer& r) { EXPECT_TRUE(ById(r, "r")); }},
    {"1e6 elements", [] { return "<svg>" + Repeat("<rect id='x'/>", 1000000) + "</svg>"; }, true,
     nullptr},
    {"unterminated comment", [] { return "<svg><!--" + std::string(10 << 20, 'c'); }, true,
     nullptr},
    {"unterminated attribute", [] { return "<svg a='" + std::string(10 << 20, 'a'); }, true,
     nullptr},
    {"unterminated CDATA", [] { return "<svg><![CDATA[" + std::string(10 << 20, 'd'); }, true,
     nullptr},
    {"unterminated DOCTYPE bracket",
     [] { return "<!DOCTYPE svg [" + std::string(10 << 20, 'e') + "<svg/>"; }, false, nullptr},
    {"4 MB of random bytes",
     [] {
       std::mt19937 rng(42);
       std::string s(4 << 20, '\0');
       for (char& c : s) c = static_cast<char>(rng());
       return s;
     },
     false, nullptr},
    {"a lone less-than sign", [] { return std::string("<"); }, false, nullptr},
    {"a lone byte-order mark", [] { return std::string("\xEF\xBB\xBF"); }, false, nullptr},
    {"500,000 rules for one class",
     [] {
       return "<svg><style>" + Repeat(".c{fill:red;stroke:blue;font-family:serif;x:y}", 500000) +
              "</style><rect id='r' class='c'/></svg>";
     },
     true,
     [](TSvgRecordingRenderer& r) {
       EXPECT_EQ(r.ApplyStyle(*ById(r, "r"), r.RootState()).Fill.ToHex(), "FF0000FF");
     }},
};

class SvgLoadHostile : public testing::TestWithParam<size_t> {};

TEST_P(SvgLoadHostile, GivesItsResult) {
  const HostileCase& c = kHostileCases[GetParam()];
  SCOPED_TRACE(c.name);
  TSvgRecordingRenderer r;
  // The text is a temporary that dies with this statement, so the checks below also need the
  // renderer to hold no view into it.
  const Loaded l = Load(r, c.make());
  EXPECT_EQ(l.ok, c.loads);
  if (!l.ok) {
    EXPECT_FALSE(r.Root());
    EXPECT_EQ(l.w, 0);
  }
  if (l.ok && c.check) c.check(r);
}

// The index range follows the array, so a new row gets its own test; moving rows renumbers the
// tests.
INSTANTIATE_TEST_SUITE_P(Table, SvgLoadHostile,
                         testing::Range<size_t>(0, std::size(kHostileCases)));

}  // namespace
}  // namespace orvelle
