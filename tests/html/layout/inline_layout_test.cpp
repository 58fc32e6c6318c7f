// Inline formatting: layout goldens of paragraphs, spans, white-space modes,
// text around floats and inline-blocks; the inline context's own cases
// (blocks of white space, doubled spaces, last lines, first-line offsets,
// cells aligned in the middle) and text reflowed around floats. The box
// font makes every letter of a 10 px font 10 px wide.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "html/dom/element.h"
#include "html/layout/render_box.h"
#include "html/layout/render_inline_context.h"
#include "tests/html/layout/support/golden_cases.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

TEST(InlineLayout, Goldens) {
  html_test::RunGoldenFile("tests/html/layout/goldens/inline.txt");
}

// "text@x,y" for every text run of the element's box that is not skipped,
// in document coordinates relative to the element's content box.
std::string Runs(const html_test::LaidOutPage& page, const std::string& id) {
  std::ostringstream out;
  std::vector<const TVellumRenderItem*> todo;
  const TVellumRenderItem* box = page.Document->GetElementById(id)->RenderItem();
  for (size_t i = box->ChildCount(); i-- > 0;) todo.push_back(box->Child(i));
  while (!todo.empty()) {
    const TVellumRenderItem* r = todo.back();
    todo.pop_back();
    if (DisplayOf(r) == TVellumCssDisplay::Inline) {
      for (size_t i = r->ChildCount(); i-- > 0;) todo.push_back(r->Child(i));
      continue;
    }
    if (DisplayOf(r) != TVellumCssDisplay::InlineText || r->Skip) continue;
    const TVellumElement* e = r->Element();
    out << (e->IsWhiteSpace() || e->IsSpace() ? "_" : e->GetText()) << "@"
        << html_test::FormatLayoutNumber(r->Pos.X) << "," << html_test::FormatLayoutNumber(r->Pos.Y)
        << " ";
  }
  return out.str();
}

int LineCount(const html_test::LaidOutPage& page, const std::string& id) {
  const auto* context = dynamic_cast<const TVellumRenderInlineContext*>(
      page.Document->GetElementById(id)->RenderItem());
  return context == nullptr ? -1 : static_cast<int>(context->LineCount());
}

TEST(InlineLayout, ContextCases) {
  struct Case {
    const char* name;
    const char* body;
    const char* runs;  // of #b
    int lines;
    const char* box;  // of #b
  };
  const Case cases[] = {
      {"only white space: no line, no height", R"(<div id="b">   </div>)", "", 0, "0,0,800,0"},
      {"two spaces in a row give one", R"(<div id="b">a <span> b</span></div>)",
       "a@0,0 _@10,0 b@20,0 ", 1, "0,0,800,10"},
      {"pre keeps both", R"(<pre id="b" style="margin:0">a <span> b</span></pre>)",
       "a@0,0 _@10,0 _@20,0 b@30,0 ", 1, "0,0,800,10"},
      {"a last line of skipped space goes", R"(<div id="b" style="width:30px">aa <i> </i></div>)",
       "aa@0,0 ", 1, "0,0,30,10"},
      {"a last line holding a break stays", R"(<div id="b">aa<br></div>)", "aa@0,0 ", 1,
       "0,0,800,10"},
      {"two breaks make two lines", R"(<div id="b">aa<br><br>b</div>)", "aa@0,0 b@0,20 ", 3,
       "0,0,800,30"},
      {"text-indent moves the first line only",
       R"(<div id="b" style="width:60px;text-indent:15px">aaa bbb ccc</div>)",
       "aaa@15,0 bbb@0,10 ccc@0,20 ", 3, "0,0,60,30"},
      {"an inside marker moves the first line only",
       R"(<ul style="margin:0;padding:0;list-style-position:inside"><li id="b" style="width:70px">aaa bbb ccc</li></ul>)",
       "aaa@10,0 bbb@0,10 _@30,10 ccc@40,10 ", 2, "0,0,70,20"},
      // Ideographs break anywhere, but not before closing punctuation: the
      // line breaks before the ideograph that the parenthesis follows.
      {"no break before a fullwidth closing parenthesis",
       "<div id=\"b\" style=\"width:20px\">\xE4\xB8\x80\xE4\xBA\x8C\xEF\xBC\x89</div>",
       "\xE4\xB8\x80@0,0 \xE4\xBA\x8C\xEF\xBC\x89@0,10 ", 2, "0,0,20,20"},
      // Kana break like ideographs: オンラインヘルプ, three to a line.
      {"a run of katakana wraps",
       "<div id=\"b\" style=\"width:30px\">\xE3\x82\xAA\xE3\x83\xB3\xE3\x83\xA9\xE3\x82\xA4"
       "\xE3\x83\xB3\xE3\x83\x98\xE3\x83\xAB\xE3\x83\x97</div>",
       "\xE3\x82\xAA@0,0 \xE3\x83\xB3@10,0 \xE3\x83\xA9@20,0 \xE3\x82\xA4@0,10 "
       "\xE3\x83\xB3@10,10 \xE3\x83\x98@20,10 \xE3\x83\xAB@0,20 \xE3\x83\x97@10,20 ",
       3, "0,0,30,30"},
      // あいっ。: a full stop never begins a line; the small kana before it
      // may, as in the usual (not strict) line breaking of browsers.
      {"no break before a full stop, but before a small kana",
       "<div id=\"b\" style=\"width:30px\">\xE3\x81\x82\xE3\x81\x84\xE3\x81\xA3\xE3\x80\x82</div>",
       "\xE3\x81\x82@0,0 \xE3\x81\x84@10,0 \xE3\x81\xA3\xE3\x80\x82@0,10 ", 2, "0,0,30,20"},
      {"a host name wraps after its hyphens",
       R"(<div id="b" style="width:100px">very-long-host-name.example.com</div>)",
       "very-@0,0 long-@50,0 host-@0,10 name.example.com@0,20 ", 3, "0,0,100,30"},
      {"but not after a minus sign before a number",
       R"(<div id="b" style="width:20px">x-1 -5</div>)", "x-1@0,0 -5@0,10 ", 2, "0,0,20,20"},
      // Justification shares the free space out over the items of the line,
      // pieces of words and the edges of inline boxes as much as words and
      // spaces; the last item ends at the right edge.
      {"justified: the pieces of a word take a share each",
       R"(<div id="b" style="width:100px;text-align:justify">ab-cd ef gh-ij</div>)",
       "ab-@0,0 cd@36,0 _@63,0 ef@80,0 gh-@0,10 ij@30,10 ", 2, "0,0,100,20"},
      {"justified: so do the edges of an inline box",
       R"(<div id="b" style="width:110px;text-align:justify">ab-cd <span style="padding:0 5px">ef</span></div>)",
       "ab-@0,0 cd@34,0 _@58,0 ef@81,0 ", 1, "0,0,110,10"},
      {"justified: kana spread",
       "<div id=\"b\" style=\"width:35px;text-align:justify\">\xE3\x81\x82\xE3\x81\x84"
       "\xE3\x81\x86\xE3\x81\x88</div>",
       "\xE3\x81\x82@0,0 \xE3\x81\x84@12,0 \xE3\x81\x86@25,0 \xE3\x81\x88@0,10 ", 2, "0,0,35,20"},
      {"justified: a line of one item stays where it is",
       R"(<div id="b" style="width:35px;text-align:justify">abc de</div>)", "abc@0,0 de@0,10 ", 2,
       "0,0,35,20"},
      {"right-aligned: so does the last word",
       R"(<div id="b" style="width:100px;text-align:right">ab ab-cd</div>)",
       "ab@20,0 _@40,0 ab-@50,0 cd@80,0 ", 1, "0,0,100,10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = html_test::LayOut(
        std::string(R"(<!DOCTYPE html><body style="margin:0;font-size:10px">)") + c.body);
    EXPECT_EQ(Runs(page, "b"), c.runs);
    EXPECT_EQ(LineCount(page, "b"), c.lines);
    const TVellumRenderItem* b = page.Document->GetElementById("b")->RenderItem();
    EXPECT_EQ(html_test::BoxText(b->BorderBox()), c.box);
  }
}

TEST(InlineLayout, InlineBlockMovesBelowAFloatWhereItFits) {
  const auto page = html_test::LayOut(
      R"(<!DOCTYPE html><body style="margin:0;font-size:10px"><div id="b" style="width:100px"><div style="float:left;width:60px;height:15px"></div><div style="float:left;width:30px;height:25px"></div>a <span id="ib" style="display:inline-block;width:50px;height:10px"></span></div>)");
  // Beside the floats 10 px are left until the taller one ends: the box
  // moves below it, the text stays in the gap. The space after the text
  // opens a line of its own first, which the box must not keep.
  EXPECT_EQ(html_test::BoxText(page.Box("/html[1]/body[1]/div[1]/span[1]")), "0,25,50,10");
  EXPECT_EQ(Runs(page, "b"), "a@90,0 ");
}

TEST(InlineLayout, MiddleAlignedCellMovesItsLinesAndFragments) {
  const auto page = html_test::LayOut(
      R"(<!DOCTYPE html><body style="margin:0;font-size:10px"><table style="border-spacing:0"><tr>
         <td id="b" style="padding:0;vertical-align:middle">a <span id="s" style="border:1px solid">bb</span></td>
         <td style="padding:0;height:50px">x</td></tr></table>)");
  // 40 px to spare: the line moves down by 20.
  EXPECT_EQ(Runs(page, "b"), "a@0,20 _@10,20 bb@21,20 ");
  std::vector<TVellumPosition> fragments;
  page.Document->GetElementById("s")->RenderItem()->GetInlineBoxes(fragments);
  ASSERT_EQ(fragments.size(), 1u);
  EXPECT_EQ(html_test::BoxText(fragments[0]), "20,19,22,12");
}

// Cells of text, spaces, inline boxes and inline-blocks of a width of their
// own are measured from their line breaks, not laid out: Debug builds check
// every such measurement against a layout of the cell. The cases hold each
// kind of item in tables squeezed to every width between all on one line
// and a word per line, in each white-space mode and with a first-line
// offset.
TEST(InlineLayout, CellsMeasuredFromTheirLineBreaks) {
  const char* contents[] = {
      "aa bb",
      " aa  bb ",
      "aa <span style=\"padding:0 3px;border-left:2px solid\">bb cc</span> d",
      "<span style=\"display:inline-block;width:15px;height:5px\"></span> A",
      "aaa<span style=\"margin-right:-20px\">b</span> cc dd",
      "a&nbsp;bb cc",
  };
  const char* styles[] = {"",
                          "white-space:nowrap",
                          "white-space:pre-wrap",
                          "white-space:pre-line",
                          "text-indent:7px",
                          "text-indent:-4px"};
  for (const char* style : styles) {
    std::string body;
    int n = 0;
    for (const char* content : contents) {
      body += "<table style=\"border-spacing:0\"><tr><td id=\"c" + std::to_string(n++) +
              "\" style=\"padding:0;" + style + "\">" + content + "</td><td>x</td></tr></table>";
    }
    for (const int width : {0, 15, 28, 45, 70, 800}) {
      SCOPED_TRACE(std::string(style) + " at " + std::to_string(width));
      const auto page = html_test::LayOut(
          "<!DOCTYPE html><body style=\"margin:0;font-size:10px\"><div style=\"width:" +
          std::to_string(width) + "px\">" + body + "</div>");
      if (width == 800 && style[0] == '\0') {
        // Room for everything: one line each ("aa bb" is 50 px; the row is
        // as tall as the padded cell beside it).
        EXPECT_EQ(LineCount(page, "c0"), 1);
        EXPECT_EQ(
            html_test::BoxText(page.Box("/html[1]/body[1]/div[1]/table[1]/tbody[1]/tr[1]/td[1]")),
            "0,0,50,12");
      }
      if (width == 0 && style[0] == '\0') {
        // No room: a word per line, the cell as wide as the widest word.
        EXPECT_EQ(LineCount(page, "c0"), 2);
        EXPECT_EQ(
            html_test::BoxText(page.Box("/html[1]/body[1]/div[1]/table[1]/tbody[1]/tr[1]/td[1]")),
            "0,0,20,20");
      }
    }
  }
}

TEST(InlineLayout, CentredParagraphMeetsAFloatOnItsThirdLine) {
  // Every line is finished once: lines before the float keep their centring,
  // the line that meets the float is laid out again beside it, wrapping as
  // usual, and lines below the float are centred in the full width.
  const auto page = html_test::LayOut(
      R"(<!DOCTYPE html><body style="margin:0;font-size:10px"><p id="b" style="margin:0;width:100px;text-align:center">aaaa bbbb cccc dddd eeee<span style="float:left;width:20px;height:20px"></span> ffff gggg</p>)");
  EXPECT_EQ(
      Runs(page, "b"),
      "aaaa@5,0 _@45,0 bbbb@55,0 cccc@5,10 _@45,10 dddd@55,10 eeee@40,20 ffff@40,30 gggg@30,40 ");
  EXPECT_EQ(LineCount(page, "b"), 5);
}

TEST(InlineLayout, NestedInlineBlocksAfterText) {
  // Each level is measured at the line's width and laid out at the width it
  // used; measured levels place their inline-blocks from measures. Laid out
  // twice per level, 40 levels would take 2^40 layouts.
  std::string html = R"(<!DOCTYPE html><body style="margin:0;font-size:10px">)";
  for (int i = 0; i < 40; ++i) html += R"(<span style="display:inline-block">a )";
  const auto page = html_test::LayOut(html);
  std::string path = "/html[1]/body[1]";
  for (int level = 1; level <= 40; ++level) {
    path += "/span[1]";
    SCOPED_TRACE(level);
    // "a " before the next level, the innermost "a" alone.
    const float width = 20.0f * static_cast<float>(40 - level) + 10;
    EXPECT_EQ(page.Box(path).Width, width);
    EXPECT_EQ(page.Box(path).X, 20.0f * static_cast<float>(level - 1));
  }
}

// A float met on a line narrows it: the words before it move with the left
// edge, those that no longer fit wrap, and words after it fill what is left.
TEST(InlineLayout, FloatsMetOnALine) {
  struct Case {
    const char* name;
    const char* body;
    const char* runs;  // of #b
  };
  const Case cases[] = {
      {"a left float moves the words before it",
       R"(<p id="b" style="width:200px">aa bb <i style="float:left;width:30px;height:10px"></i>cc</p>)",
       "aa@30,0 _@50,0 bb@60,0 _@80,0 cc@90,0 "},
      {"a right float wraps the last word",
       R"(<p id="b" style="width:100px">aaaa bbbb<i style="float:right;width:30px;height:20px"></i> c</p>)",
       "aaaa@0,0 bbbb@0,10 _@40,10 c@50,10 "},
      {"centred words between floats of both sides",
       R"(<p id="b" style="width:200px;text-align:center">aa <i style="float:left;width:20px;height:10px"></i>bb <i style="float:right;width:40px;height:10px"></i>cc</p>)",
       "aa@50,0 _@70,0 bb@80,0 _@100,0 cc@110,0 "},
      {"an inline box with padding moves with its words",
       R"(<p id="b" style="width:200px">aa <span style="padding-left:5px">bb</span> <i style="float:left;width:30px;height:10px"></i>cc</p>)",
       "aa@30,0 _@50,0 bb@65,0 _@85,0 cc@95,0 "},
      {"pre-wrap spaces past the edge stay",
       R"(<p id="b" style="width:100px;white-space:pre-wrap">aaaa    <i style="float:right;width:55px;height:10px"></i>b</p>)",
       "aaaa@0,0 _@40,0 _@50,0 _@60,0 _@70,0 b@0,10 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = html_test::LayOut(
        std::string(R"(<!DOCTYPE html><body style="margin:0;font-size:10px">)") + c.body);
    EXPECT_EQ(Runs(page, "b"), c.runs);
  }
}

TEST(InlineLayout, ManyFloatsOnOneLongLine) {
  // 3,000 floats met on one nowrap line: every word ends beside all of them.
  // Each float only moves the line's edges; the words follow when the line is
  // finished, so a float costs the same however long the line.
  std::string html =
      R"(<!DOCTYPE html><body style="margin:0;font-size:10px"><p id="b" style="margin:0;white-space:nowrap">)";
  for (int i = 0; i < 3000; ++i)
    html += "ab <span style=\"float:left;width:1px;height:1px\"></span>";
  const auto page = html_test::LayOut(html, 100000, 600, html_test::Dump::No);
  EXPECT_EQ(LineCount(page, "b"), 1);
  EXPECT_EQ(Runs(page, "b").substr(0, 22), "ab@3000,0 _@3020,0 ab@");
}

}  // namespace
}  // namespace orvelle
