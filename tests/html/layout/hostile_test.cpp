// Hostile pages across the whole layout: each case is parsed, styled, laid out
// at several widths, dumped, painted and hit-tested, and must end with finite
// geometry and with heap use within a small multiple of the page's size. The
// caps and near-linear walks that make this hold live in the layers; this
// table checks them end to end. Each case is its own test, so a case that
// hangs is stopped by the test time-out instead of stalling the others; how
// fast they run is the benchmarks' business, not this test's.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/html_tree_builder.h"
#include "tests/html/layout/support/layout_fixture.h"
#include "tests/html/support/layout_json.h"

// --- A counting allocator --------------------------------------------------
// Live and peak bytes of every operator new of the process, so a case can
// measure its heap growth exactly (the sanitizers' own overhead aside).

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* Counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  const size_t live = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Uncount(void* p) {
  if (p == nullptr) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

void* AlignedAlloc(size_t n, std::align_val_t a) {
  const size_t align = std::max(static_cast<size_t>(a), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, n == 0 ? 1 : n) != 0) return nullptr;
  return p;
}

}  // namespace

void* operator new(size_t n) {
  return Counted(std::malloc(n == 0 ? 1 : n));
}
void* operator new[](size_t n) {
  return Counted(std::malloc(n == 0 ? 1 : n));
}
void* operator new(size_t n, std::align_val_t a) {
  return Counted(AlignedAlloc(n, a));
}
void* operator new[](size_t n, std::align_val_t a) {
  return Counted(AlignedAlloc(n, a));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new[](n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  Uncount(p);
}
void operator delete[](void* p) noexcept {
  Uncount(p);
}
void operator delete(void* p, size_t) noexcept {
  Uncount(p);
}
void operator delete[](void* p, size_t) noexcept {
  Uncount(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Uncount(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Uncount(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  Uncount(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  Uncount(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Uncount(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Uncount(p);
}

namespace orvelle {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every length property of the engine, each at Value, on boxes of every kind
// of formatting context.
std::string EveryLength(const std::string& value) {
  const char* properties[] = {"width",
                              "height",
                              "min-width",
                              "min-height",
                              "max-width",
                              "max-height",
                              "margin-left",
                              "margin-right",
                              "margin-top",
                              "margin-bottom",
                              "padding-left",
                              "padding-right",
                              "padding-top",
                              "padding-bottom",
                              "border-left-width",
                              "border-right-width",
                              "border-top-width",
                              "border-bottom-width",
                              "left",
                              "right",
                              "top",
                              "bottom",
                              "text-indent",
                              "line-height",
                              "font-size",
                              "border-spacing",
                              "flex-basis",
                              "column-gap",
                              "row-gap",
                              "vertical-align",
                              "letter-spacing",
                              "word-spacing",
                              "border-radius",
                              "background-position",
                              "background-size",
                              "outline-width"};
  std::string style = "border-style:solid;";
  for (const char* p : properties) style += std::string(p) + ":" + value + ";";
  const auto s = [&style](const std::string& extra = {}) {
    return "style=\"" + extra + style + "\"";
  };
  return "<div " + s() + ">block <span " + s() + ">inline</span> <b " + s("display:inline-block;") +
         ">ib</b></div><div " + s("float:left;") +
         ">float</div><div style=\"position:relative\"><div " + s("position:absolute;") +
         ">abs</div><div " + s("position:fixed;") + ">fixed</div></div><table " + s() +
         "><caption " + s() + ">c</caption><tr " + s() + "><td " + s() +
         ">cell</td><td>x</td></tr></table><div " + s("display:flex;") + "><div " + s() +
         ">f1</div><div " + s() + ">f2</div></div><div " +
         s("display:grid;grid-template-columns:" + value + " 1fr " + value + ";") + "><div " + s() +
         ">g1</div><div " + s() + ">g2</div></div><img " + s() + "><ul " + s() + "><li " + s() +
         ">item</li></ul>";
}

struct HostileCase {
  const char* id;
  const char* name;
  std::string (*page)();
};

// Nested cases put their text at the innermost level: past the depth limit
// the tree builder leaves every further element in the innermost open one,
// so text on each level would turn them into wide pages laid out once per
// enclosing level (the inline and table tests cover text on every level).
const HostileCase kHostileCases[] = {
    // Render-tree depth.
    {"NestedDivs", "100,000 nested divs", [] { return Repeat("<div>", 100000) + "x"; }},
    {"NestedSpans", "100,000 nested spans",
     [] { return "<p>a " + Repeat("<span>", 100000) + "x"; }},
    // Unordered lists last and few: the default sheet's descendant rules for
    // lists in lists cost selector matching the square of the depth for each.
    {"NestedLists", "100,000 nested list elements, ordered then unordered",
     [] { return Repeat("<ol><li>", 49400) + Repeat("<ul><li>", 600) + "x"; }},
    {"NestedFloats", "20,000 nested floats",
     [] { return Repeat("<div style=\"float:left;padding:1px\">", 20000); }},
    {"NestedInlineBlocks", "20,000 nested inline-blocks",
     [] { return "a " + Repeat("<span style=\"display:inline-block\">", 20000) + "x"; }},
    {"NestedAbsoluteBoxes", "20,000 nested absolute boxes",
     [] { return Repeat("<div style=\"position:absolute;left:1px;top:2px\">", 20000) + "x"; }},
    {"NestedTables", "20,000 nested tables", [] { return Repeat("<table><tr><td>", 20000) + "x"; }},
    {"NestedFlex", "20,000 nested flex containers",
     [] { return Repeat("<div style=\"display:flex\">", 20000) + "x"; }},
    {"NestedGrids", "20,000 nested grids",
     [] {
       return Repeat("<div style=\"display:grid;grid-template-columns:1fr auto\">", 20000) + "x";
     }},
    // Re-layouts that would compound.
    {"ThirtyNestedTables", "30 nested tables",
     [] { return Repeat("<table><tr><td>a</td><td>", 30) + "x"; }},
    {"ThirtyNestedFlex", "30 nested flex containers",
     [] { return Repeat("<div style=\"display:flex;flex-wrap:wrap\"><span>a b</span><div>", 30); }},
    // Near-linear floats and lines.
    {"SiblingFloats", "20,000 sibling floats",
     [] {
       return Repeat(
           "<div style=\"float:left;width:37px;height:11px\"></div><div "
           "style=\"float:right;width:53px;height:7px\"></div><div "
           "style=\"float:left;width:120px;height:23px\"></div><div "
           "style=\"float:right;width:9px;height:41px\"></div>",
           5000);
     }},
    {"FloatsInAParagraph", "10,000 floats inside one paragraph",
     [] {
       return "<p style=\"text-align:center\">" +
              Repeat(
                  "word <span style=\"float:left;width:13px;height:9px\"></span>words "
                  "<i style=\"float:right;width:21px;height:5px\"></i>",
                  5000);
     }},
    // Table caps.
    {"HugeSpans", "colspan=100000 rowspan=100000",
     [] {
       return std::string(
           "<table><tr><td colspan=100000 rowspan=100000>a</td><td>b</td></tr><tr><td>c");
     }},
    {"LongTableWithWideRow", "20,000 rows with one colspan=1000 row",
     [] {
       return "<table>" + Repeat("<tr><td>a</td><td>b</td></tr>", 10000) +
              "<tr><td colspan=1000>wide</td></tr>" +
              Repeat("<tr><td>a</td><td>b</td></tr>", 10000);
     }},
    // Grid caps.
    {"GridCaps", "grid-column 1000000 / span 1000000 with 10,000 auto items",
     [] {
       return "<div style=\"display:grid;grid-template-columns:1fr 1fr 1fr\"><div "
              "style=\"grid-column:1000000 / span 1000000;grid-row:1000000 / span "
              "1000000\">x</div>" +
              Repeat("<div>a</div>", 10000);
     }},
    // Linear lines.
    {"TwoMegabyteWord", "a 2 MB word", [] { return "<p>" + std::string(2 << 20, 'w'); }},
    {"NowrapInlineBlocks", "100,000 inline-blocks on one nowrap line",
     [] {
       return "<p style=\"white-space:nowrap\">" +
              Repeat("<span style=\"display:inline-block;width:3px\">a</span>", 100000);
     }},
    // Positioned lists.
    {"PositionedSiblings", "20,000 positioned siblings with distinct z-indexes",
     [] {
       std::string html = "<div style=\"position:relative\">";
       for (int i = 0; i < 20000; ++i) {
         html += "<div style=\"position:absolute;z-index:" +
                 std::to_string((i * 7919) % 20000 - 10000) + ";left:" + std::to_string(i % 700) +
                 "px;top:" + std::to_string(i % 500) + "px;width:10px;height:10px\"></div>";
       }
       return html;
     }},
    // The length clamp.
    {"Lengths1e30", "every length at 1e30px", [] { return EveryLength("1e30px"); }},
    {"LengthsMinus1e30", "every length at -1e30px", [] { return EveryLength("-1e30px"); }},
    {"Lengths3e38", "every length at 3e38px", [] { return EveryLength("3e38px"); }},
    {"Lengths1e9Percent", "every length at 1e9%", [] { return EveryLength("1e9%"); }},
    {"LengthsCalcOverflow", "every length at calc() overflow",
     [] { return EveryLength("calc(3e38px + 3e38px - 1e9% * 1e30)"); }},
    {"HugeAndNegativeSizes", "huge and negative sizes together",
     [] {
       return std::string(
           "<div style=\"width:1e30px;height:-1e30px;margin:3e38px;padding:1e30px\">a</div>"
           "<div style=\"width:1e9%;margin-left:-3e38px;min-height:1e30px\">b</div>"
           "<div style=\"width:calc(3e38px + 3e38px);height:calc(100% * 1e30)\">c</div>"
           "<div style=\"float:left;width:-1e30px;height:3e38px\"></div><p "
           "style=\"text-indent:1e30px\">d</p>");
     }},
    {"ImageAttributesAndSpacing", "image attributes and border-spacing at the limits",
     [] {
       return std::string(
           "<img width=2147483647 height=-2147483648 hspace=2147483647 vspace=-2147483648>"
           "<img width=-2147483648 height=2147483647 style=\"float:left\">"
           "<img width=99999999999999999999 height=2147483648>"
           "<table style=\"border-spacing:1e38px\"><tr><td>a</td><td>b</td></tr></table>"
           "<table cellspacing=2147483647 cellpadding=2147483647 border=2147483647 "
           "width=2147483647><tr><td width=-2147483648 height=2147483647>a</td></tr></table>");
     }},
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

// The paths of every dumped box that is not finite. The paths keep their
// last steps only: whole paths at the depth limit would cost this check the
// square of the depth in string copies (HostileDump checks the capped form).
constexpr size_t kBadBoxPathSteps = 16;

std::string BadBoxes(const TVellumDocument& document) {
  std::string bad;
  for (const html_test::LayoutDumpEntry& e :
       html_test::CollectLayoutBoxes(document, kBadBoxPathSteps)) {
    if (!e.HasBox) continue;
    const TVellumPosition& b = e.Box;
    if (!std::isfinite(b.X) || !std::isfinite(b.Y) || !std::isfinite(b.Width) ||
        !std::isfinite(b.Height)) {
      bad += e.Path + " ";
      if (bad.size() > 500) break;
    }
  }
  return bad;
}

// The engine's heap peak for a page may not exceed this many bytes per byte
// of markup, plus kHeapAllowance. An element with its computed style, its
// box and its text runs takes 2 to 4 kB, and the densest cases spend 3 to 8
// bytes of markup on one ("<div>", "<span>a "): about 1 kB per byte. Anything
// quadratic in the page breaks the bound at these sizes.
constexpr size_t kHeapPerPageByte = 1500;
constexpr size_t kHeapAllowance = size_t{64} << 20;

TEST_P(Hostile, EndsWithFiniteOutput) {
  const HostileCase& c = GetParam();
  const std::string html = c.page();
  const size_t base = g_live.load();
  g_peak.store(base);
  auto page = html_test::LayOut(html, 800, 600, html_test::Dump::No);
  ASSERT_NE(page.Document, nullptr);
  // LayOut laid the page out at 800 px: that layout is checked first, and
  // then one at each other width, each after the one before.
  for (const float width : {800.0f, 0.0f, 320.0f, 100000.0f}) {
    SCOPED_TRACE(width);
    if (width != 800.0f) page.Document->Render(width);
    EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
    EXPECT_TRUE(std::isfinite(page.Document->ContentWidth()));
    EXPECT_TRUE(std::isfinite(page.Document->ContentHeight()));
  }
  const TVellumPosition clip{0, 0, 100000, 2000};
  page.Document->Draw(nullptr, &clip, 0, 0);
  int opened = 0, faded = 0;
  for (const auto& call : page.Container->calls) {
    if (call.Operation == "SetClip") ++opened;
    if (call.Operation == "DelClip") --opened;
    if (call.Operation == "PushOpacity") ++faded;
    if (call.Operation == "PopOpacity") --faded;
  }
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(faded, 0);
  page.Container->ClearCalls();
  for (float y = 5; y < 2000; y += 397) {
    for (float x = 5; x < 800; x += 197) page.Document->GetElementByPoint(x, y, x, y);
  }
  const size_t growth = g_peak.load() - base;
  std::printf("[ heap     ] %s: page %zu bytes, peak growth %zu bytes (%.0f per byte)\n", c.name,
              html.size(), growth, static_cast<double>(growth) / static_cast<double>(html.size()));
  EXPECT_LE(growth, html.size() * kHeapPerPageByte + kHeapAllowance);
  // The dump of every element's box ends too, with finite numbers.
  EXPECT_EQ(BadBoxes(*page.Document), "");
}

INSTANTIATE_TEST_SUITE_P(Layout, Hostile, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

// The parser stops nesting at its limit, but SetInnerHtml parses each
// fragment on its own: fragments set one inside another again and again must
// not build an element tree deeper than a parsed page can be.
TEST(HostileEdits, InnerHtmlNestedAgainAndAgain) {
  auto page = html_test::LayOut(R"(<body><div id="top"></div>)", 800, 600, html_test::Dump::No);
  ASSERT_NE(page.Document, nullptr);
  TVellumElement* deepest = page.Document->GetElementById("top");
  ASSERT_NE(deepest, nullptr);
  const std::string fragment = Repeat("<div>", 400) + "x";
  for (int i = 0; i < 6; ++i) {
    page.Document->SetInnerHtml(deepest, fragment);
    // Down the first element children to the innermost div.
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (TVellumElement* child : deepest->Children()) {
        if (child->GetTagName() == "div") {
          deepest = child;
          deeper = true;
          break;
        }
      }
    }
  }
  int depth = 0;
  for (const TVellumElement* e = deepest; e != nullptr; e = e->Parent()) ++depth;
  // The element the limit reaches, and one more that takes no children.
  EXPECT_LE(depth, static_cast<int>(kMaxOpenElements) + 1);
  page.Document->Render(800);
  EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
  EXPECT_EQ(BadBoxes(*page.Document), "");
  const TVellumPosition clip{0, 0, 800, 600};
  page.Document->Draw(nullptr, &clip, 0, 0);
  page.Document->GetElementByPoint(5, 5, 5, 5);
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

// A capped dump keeps each path's last steps behind "/...(N)", N the steps
// left out, so its size grows with the page, not with the square of its
// depth; paths within the cap stay whole.
TEST(HostileDump, CappedPathsKeepTheirLastSteps) {
  constexpr size_t kSteps = 8;
  auto page =
      html_test::LayOut(Repeat("<table><tr><td>", 300) + "x", 800, 600, html_test::Dump::No);
  ASSERT_NE(page.Document, nullptr);
  const auto full = html_test::CollectLayoutBoxes(*page.Document);
  const auto capped = html_test::CollectLayoutBoxes(*page.Document, kSteps);
  ASSERT_EQ(full.size(), capped.size());
  size_t deepest = 0, longest = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    const std::string& path = full[i].Path;
    SCOPED_TRACE(path.substr(0, 200));
    const auto steps = static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
    std::string expected = path;
    if (steps > kSteps) {
      size_t from = 0;
      for (size_t s = 0; s < steps - kSteps; ++s) from = path.find('/', from + 1);
      expected = "/...(" + std::to_string(steps - kSteps) + ")" + path.substr(from);
    }
    EXPECT_EQ(capped[i].Path, expected);
    EXPECT_EQ(capped[i].Element, full[i].Element);
    deepest = std::max(deepest, steps);
    longest = std::max(longest, capped[i].Path.size());
  }
  EXPECT_GT(deepest, 500u);
  EXPECT_LT(longest, 120u);
}

}  // namespace
}  // namespace orvelle
