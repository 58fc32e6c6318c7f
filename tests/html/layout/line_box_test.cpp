// Line boxes on their own (which items a line holds, which white space it
// drops, how it aligns and sizes itself when finished) and the inline
// formatting context's own cases: empty blocks, white space, last lines,
// first-line offsets, cells aligned in the middle, text reflowed around a
// float met half-way through a centred paragraph. Fonts are the test
// container's box font: every letter of a 10 px font is 10 px wide.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/layout/line_box.h"
#include "html/layout/render_box.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

constexpr TVellumCssTextAlign kLeft = TVellumCssTextAlign::Left;
constexpr TVellumCssTextAlign kRight = TVellumCssTextAlign::Right;
constexpr TVellumCssTextAlign kCenter = TVellumCssTextAlign::Center;
constexpr TVellumCssTextAlign kJustify = TVellumCssTextAlign::Justify;
constexpr TVellumCssWhiteSpace kNormal = TVellumCssWhiteSpace::Normal;
constexpr TVellumCssWhiteSpace kNowrap = TVellumCssWhiteSpace::Nowrap;
constexpr TVellumCssWhiteSpace kPre = TVellumCssWhiteSpace::Pre;
constexpr TVellumCssWhiteSpace kPreLine = TVellumCssWhiteSpace::PreLine;
constexpr TVellumCssWhiteSpace kPreWrap = TVellumCssWhiteSpace::PreWrap;

// The leaves of a laid-out block in order (text runs, spaces, breaks,
// atomic boxes; inline boxes are entered), named by their text or tag.
struct Leaf {
  std::string Name;
  TVellumRenderItem* Item;
};

void CollectLeaves(TVellumRenderItem* box, std::vector<Leaf>& out) {
  for (const auto& c : box->Children()) {
    TVellumElement* e = c->Element();
    if (e == nullptr) continue;
    if (DisplayOf(c.get()) == TVellumCssDisplay::Inline && !e->IsBreak()) {
      CollectLeaves(c.get(), out);
    } else if (DisplayOf(c.get()) == TVellumCssDisplay::InlineText) {
      out.push_back({e->IsWhiteSpace() || e->IsSpace() ? "_" : e->GetText(), c.get()});
    } else {
      out.push_back({e->GetTagName(), c.get()});
    }
  }
}

// A line with a list of items of its own (an inline context keeps one for
// all its lines).
struct TItemList {
  TVellumLineItems OwnItems;
};
struct TOwnLine : TItemList, TVellumLineBox {
  TOwnLine(float left, float right, TVellumCssTextAlign align, const TVellumCssProperties& css)
      : TVellumLineBox(OwnItems, 0, left, right, css.LineHeight, css.ComputedLineHeight,
                       css.FontMetrics, align, false) {}
};

// A block laid out once, whose leaves the tests put on lines of their own.
struct Block {
  html_test::LaidOutPage Page;
  TVellumRenderItem* Box = nullptr;
  std::vector<Leaf> Leaves;

  explicit Block(const std::string& body) : Page(html_test::LayOut("<!DOCTYPE html>" + body)) {
    Box = Page.Document->GetElementById("b")->RenderItem();
    CollectLeaves(Box, Leaves);
  }
  TVellumRenderItem* Named(const std::string& name, int nth = 1) const {
    for (const Leaf& l : Leaves) {
      if (l.Name == name && --nth == 0) return l.Item;
    }
    ADD_FAILURE() << "no leaf " << name;
    return Leaves.front().Item;
  }
  std::unique_ptr<TOwnLine> Line(float left, float right, TVellumCssTextAlign align = kLeft) const {
    return std::make_unique<TOwnLine>(left, right, align, CssOf(Box));
  }
};

// A plain item whose natural width is its box's, as the inline context sets it.
TVellumLineBoxItem Plain(TVellumRenderItem* r) {
  TVellumLineBoxItem item(r);
  item.SetContentWidth(r->Pos.Width);
  return item;
}

// "name@x" for every item of the line.
std::string Places(const TVellumLineBox& line) {
  std::ostringstream out;
  for (const auto& item : line.Items()) {
    const TVellumElement* e = item.RenderItem()->Element();
    out << (item.Kind() != TVellumLineBoxItemKind::liPlain
                ? std::string("<") + char('0' + static_cast<int>(item.Kind())) + ">"
            : e->IsWhiteSpace() || e->IsSpace() ? std::string("_")
            : e->IsBreak()                      ? std::string("br")
                                                : e->GetText())
        << "@" << item.GetLeft() << " ";
  }
  return out.str();
}

TEST(LineBox, CanHold) {
  const Block block(
      R"(<div id="b" style="font-size:10px">aaa bb<br><br style="clear:left"><span>s</span></div>)");
  struct Case {
    const char* name;
    TVellumCssWhiteSpace ws;
    float right;       // the line holds "aaa" from 0
    const char* next;  // the item asked about
    bool after_break;  // the line ends with a plain <br> too
    bool holds;
  };
  const Case cases[] = {
      {"fits exactly", kNormal, 50, "bb", false, true},
      {"one pixel short", kNormal, 49, "bb", false, false},
      {"nowrap holds anything", kNowrap, 10, "bb", false, true},
      {"pre holds anything", kPre, 10, "bb", false, true},
      {"pre-line wraps", kPreLine, 49, "bb", false, false},
      {"pre-wrap holds a space", kPreWrap, 30, "_", false, true},
      {"pre-wrap wraps a word", kPreWrap, 49, "bb", false, false},
      {"normal wraps a space", kNormal, 30, "_", false, false},
      {"a break always fits", kNormal, 30, "br", false, true},
      {"a break with clear never fits", kNowrap, 1000, "br2", false, false},
      {"nothing after a break", kNowrap, 1000, "bb", true, false},
      {"an inline box's start fits anywhere", kNormal, 30, "start", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = block.Line(0, c.right);
    line->AddItem(Plain(block.Named("aaa")));
    if (c.after_break) line->AddItem(Plain(block.Named("br")));
    const std::string next = c.next;
    const TVellumLineBoxItem item = next == "br2" ? Plain(block.Named("br", 2))
                                    : next == "start"
                                        ? TVellumLineBoxItem::Start(block.Named("s")->Parent())
                                        : Plain(block.Named(next));
    EXPECT_EQ(line->CanHold(item, c.ws), c.holds);
  }
}

TEST(LineBox, AddItemDropsLeadingAndDoubledWhiteSpace) {
  const Block block(R"(<div id="b" style="font-size:10px"> aa  bb<br> cc</div>)");
  // The parsed spaces: before aa, between aa and bb, after the break.
  TVellumRenderItem* lead = block.Named("_", 1);
  TVellumRenderItem* gap = block.Named("_", 2);
  TVellumRenderItem* after_break = block.Named("_", 3);
  auto line = block.Line(0, 1000);
  lead->Pos.X = 999;  // left there by an earlier layout
  line->AddItem(Plain(lead));
  EXPECT_TRUE(lead->Skip);
  EXPECT_TRUE(line->IsEmpty());
  EXPECT_EQ(lead->Pos.X, 0);  // a dropped run stands where it would have
  line->AddItem(Plain(block.Named("aa")));
  line->AddItem(Plain(gap));
  EXPECT_FALSE(gap->Skip);
  // The same space run offered again stands for a second space in a row.
  line->AddItem(Plain(gap));
  EXPECT_TRUE(gap->Skip);
  gap->Skip = false;
  line->AddItem(Plain(block.Named("bb")));
  line->AddItem(Plain(block.Named("br")));
  line->AddItem(Plain(after_break));
  EXPECT_TRUE(after_break->Skip);
  EXPECT_EQ(Places(*line), "aa@0 _@20 bb@30 br@50 ");
  EXPECT_EQ(line->UsedWidth(), 50);
}

TEST(LineBox, FinishAligns) {
  const Block block(R"(<div id="b" style="font-size:10px">aa bb</div>)");
  struct Case {
    const char* name;
    TVellumCssTextAlign align;
    float right;
    bool last;
    const char* places;
  };
  // "aa bb" is 50 px wide.
  const Case cases[] = {
      {"left", kLeft, 100, false, "aa@0 _@20 bb@30 "},
      {"right", kRight, 100, false, "aa@50 _@70 bb@80 "},
      {"centre", kCenter, 100, false, "aa@25 _@45 bb@55 "},
      {"justify over a quarter free stays left", kJustify, 63, false, "aa@0 _@20 bb@30 "},
      // Free 10 over two gaps: 5 each, the last item flush right.
      {"justify", kJustify, 60, false, "aa@0 _@25 bb@40 "},
      {"justify exactly a quarter", kJustify, 62.5f, true, "aa@0 _@26 bb@42.5 "},
      {"no free space", kCenter, 50, false, "aa@0 _@20 bb@30 "},
      {"overfull right", kRight, 40, false, "aa@0 _@20 bb@20 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = block.Line(0, c.right, c.align);
    line->AddItem(Plain(block.Named("aa")));
    line->AddItem(Plain(block.Named("_")));
    line->AddItem(Plain(block.Named("bb")));
    EXPECT_TRUE(line->Finish(c.last, TVellumContainingBlockContext{}).empty());
    EXPECT_EQ(Places(*line), c.places);
    EXPECT_EQ(line->NaturalWidth(), 50);
  }
}

TEST(LineBox, FinishDropsTrailingWhiteSpaceAndCarriesStarts) {
  const Block block(R"(<div id="b" style="font-size:10px">aa <span>bb</span></div>)");
  TVellumRenderItem* span = block.Named("bb")->Parent();
  {
    // Not the last line: the trailing space goes, the start of the span
    // moves to the next line.
    auto line = block.Line(0, 100, kRight);
    line->AddItem(Plain(block.Named("aa")));
    line->AddItem(Plain(block.Named("_")));
    line->AddItem(TVellumLineBoxItem::Start(span));
    const TVellumLineItems carried = line->Finish(false, TVellumContainingBlockContext{});
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].Kind(), TVellumLineBoxItemKind::liStart);
    EXPECT_TRUE(block.Named("_")->Skip);
    EXPECT_EQ(Places(*line), "aa@80 ");
  }
  {
    // The last line keeps the start and end markers and drops the space
    // before them; later items move left by its width.
    auto line = block.Line(0, 100);
    line->AddItem(Plain(block.Named("aa")));
    line->AddItem(Plain(block.Named("_")));
    line->AddItem(TVellumLineBoxItem::Start(span));
    line->AddItem(TVellumLineBoxItem::End(span));
    EXPECT_TRUE(line->Finish(true, TVellumContainingBlockContext{}).empty());
    EXPECT_EQ(Places(*line), "aa@0 <1>@20 <3>@20 ");
    EXPECT_EQ(line->UsedWidth(), 20);
  }
}

TEST(LineBox, EmptyLines) {
  // A line of skipped white space and a break is empty: the block's line
  // height and its font's descent; in a quirks-mode cell the break's own.
  const Block block(
      R"(<div id="b" style="font-size:10px;line-height:30px"> <br><span style="font-size:20px;line-height:50px"><br></span></div>)");
  auto line = block.Line(0, 100);
  line->AddItem(Plain(block.Named("_")));
  line->AddItem(Plain(block.Named("br")));
  EXPECT_TRUE(line->IsEmpty());
  EXPECT_TRUE(line->OnlyBreaks());
  line->Finish(true, TVellumContainingBlockContext{});
  EXPECT_EQ(line->Height(), 30);
  EXPECT_EQ(line->Baseline(), 2);
  const TVellumCssProperties& css = CssOf(block.Box);
  TVellumLineItems cell_items;
  TVellumLineBox cell(cell_items, 0, 0, 100, css.LineHeight, css.ComputedLineHeight,
                      css.FontMetrics, kLeft, true);
  cell.AddItem(Plain(block.Named("br", 2)));
  cell.Finish(true, TVellumContainingBlockContext{});
  EXPECT_EQ(cell.Height(), 50);
  EXPECT_EQ(cell.Baseline(), 4);
}

TEST(LineBox, FragmentsOfAnInlineBoxOverTwoLines) {
  // Left decorations (3 + 2 + 5) only on the first fragment; the second
  // begins at the continuation, with the span's right decorations at its end.
  // The dumped box is the union of the fragments' border boxes: the left
  // margin comes off the first fragment only, and the second starts at 0.
  auto page = html_test::LayOut(
      R"(<!DOCTYPE html><body style="margin:0"><div style="width:100px;font-size:10px"><span id="s" style="margin-left:3px;border-left:2px solid;padding-left:5px;padding-right:4px">aaaa bbbb cccc</span></div>)");
  std::vector<TVellumPosition> fragments;
  page.Document->GetElementById("s")->RenderItem()->GetInlineBoxes(fragments);
  ASSERT_EQ(fragments.size(), 2u);
  EXPECT_EQ(html_test::BoxText(fragments[0]), "0,0,100,10");
  EXPECT_EQ(html_test::BoxText(fragments[1]), "0,10,44,10");
  // The dumped border box unites the fragments: the second line starts at 0.
  EXPECT_EQ(html_test::BoxText(page.Box("/html[1]/body[1]/div[1]/span[1]")), "0,0,100,20");
}

// --- Vertical alignment ------------------------------------------------------

TEST(LineBox, VerticalAlignKeywords) {
  // A 10 px font (ascent 8, descent 2, x-height 8) in a 20 px line beside an
  // inline-block 40 px high: where the line puts the box and the text, and
  // how high the line grows.
  struct Case {
    const char* align;
    const char* line_height;
    const char* block;  // the line (the div's box)
    const char* box;    // the inline-block
    const char* text;   // the span around the text
  };
  const Case cases[] = {
      {"baseline", "20px", "0,0,800,47", "10,0,10,40", "0,32,10,10"},
      {"middle", "20px", "0,0,800,40", "10,0,10,40", "0,16,10,10"},
      {"text-top", "20px", "0,0,800,45", "10,5,10,40", "0,5,10,10"},
      {"text-bottom", "20px", "0,0,800,45", "10,0,10,40", "0,30,10,10"},
      {"sub", "20px", "0,0,800,45", "10,0,10,40", "0,30,10,10"},
      {"super", "20px", "0,0,800,49.8", "10,0,10,40", "0,34.8,10,10"},
      {"top", "20px", "0,0,800,40", "10,0,10,40", "0,5,10,10"},
      {"bottom", "20px", "0,0,800,40", "10,0,10,40", "0,25,10,10"},
      // Without a line height of its own the line is the items' extent.
      {"baseline", "normal", "0,0,800,42", "10,0,10,40", "0,32,10,10"},
      {"top", "normal", "0,0,800,40", "10,0,10,40", "0,0,10,10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.align) + " in " + c.line_height);
    const auto page = html_test::LayOut(
        std::string(
            R"(<!DOCTYPE html><body style="margin:0"><div style="font-size:10px;line-height:)") +
        c.line_height +
        R"("><span>x</span><b style="display:inline-block;width:10px;height:40px;vertical-align:)" +
        c.align + R"("></b></div>)");
    EXPECT_EQ(html_test::BoxText(page.Box("/html[1]/body[1]/div[1]")), c.block);
    EXPECT_EQ(html_test::BoxText(page.Box("/html[1]/body[1]/div[1]/b[1]")), c.box);
    EXPECT_EQ(html_test::BoxText(page.Box("/html[1]/body[1]/div[1]/span[1]")), c.text);
  }
}

TEST(LineBox, AnInlineBlockGrowingTheTopKeepsTheBaseline) {
  // The line grows by 27 at the top; its baseline stays 7 above the bottom,
  // so the block's first baseline is 40 down.
  const auto page = html_test::LayOut(
      R"(<!DOCTYPE html><body style="margin:0"><div id="b" style="font-size:10px;line-height:20px">x<b style="display:inline-block;width:10px;height:40px"></b></div>)");
  EXPECT_EQ(page.Document->GetElementById("b")->RenderItem()->GetFirstBaseline(), 40);
}

TEST(LineBox, QuirksCellWithOnlyAnInlineBlock) {
  // In quirks mode a cell's line without text is as high as its boxes; in
  // standards mode it keeps the strut of the cell's font (16 px here: the
  // line is 35.2 high, the table rounds its row to 35).
  const std::string table =
      R"(<body style="margin:0"><table style="border-spacing:0"><tr><td style="padding:0;line-height:20px"><b style="display:inline-block;width:10px;height:30px"></b></td></tr></table>)";
  EXPECT_EQ(html_test::BoxText(
                html_test::LayOut(table).Box("/html[1]/body[1]/table[1]/tbody[1]/tr[1]/td[1]")),
            "0,0,10,30");
  EXPECT_EQ(html_test::BoxText(html_test::LayOut("<!DOCTYPE html>" + table)
                                   .Box("/html[1]/body[1]/table[1]/tbody[1]/tr[1]/td[1]")),
            "0,0,10,35");
}

}  // namespace
}  // namespace orvelle
