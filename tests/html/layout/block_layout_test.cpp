// Block boxes: the render tree's restructuring, list numbering, the layout
// goldens of block pages and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/dom/element.h"
#include "html/layout/render_block_context.h"
#include "html/layout/render_inline.h"
#include "html/layout/render_inline_context.h"
#include "tests/html/layout/support/golden_cases.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

using html_test::LayOut;

// The first cast that succeeds decides the name, so a derived class has to be asked for before its
// base. With the plain block tested first, a context class derived from it would print as "block"
// and the expected trees would no longer tell them apart.
const char* ClassName(const TVellumRenderItem* box) {
  if (dynamic_cast<const TVellumRenderBlockContext*>(box)) return "block-context";
  if (dynamic_cast<const TVellumRenderInlineContext*>(box)) return "inline-context";
  if (dynamic_cast<const TVellumRenderBlock*>(box)) return "block";
  if (dynamic_cast<const TVellumRenderInline*>(box)) return "inline";
  return "item";
}

// One line per box below Root, indented by depth: class and element.
std::string Dump(const TVellumRenderItem* root) {
  std::string out;
  struct Todo {
    const TVellumRenderItem* Box;
    int Depth;
  };
  // An explicit stack replaces recursion, so a deep tree uses heap memory instead of call stack.
  // Each entry carries its own depth, because neighbours on the stack can come from different
  // levels.
  std::vector<Todo> todo{{root, 0}};
  while (!todo.empty()) {
    const Todo t = todo.back();
    todo.pop_back();
    out += std::string(static_cast<size_t>(t.Depth) * 2, ' ') + ClassName(t.Box) + " " +
           (t.Box->Element() ? t.Box->Element()->GetDebugName() : "-") + "\n";
    // Children go on the stack last to first, so the first is popped first and the dump follows
    // tree order: for A, p, B the pushes are B, p, A. The test "i-- > 0" compares before it
    // decrements, so a box without children ends the loop at once although i is unsigned.
    for (size_t i = t.Box->ChildCount(); i-- > 0;) todo.push_back({t.Box->Child(i), t.Depth + 1});
  }
  return out;
}

// The returned box belongs to the page's tree, so the caller has to keep the page alive while
// using it. A page without a body or a body without a box is not handled.
const TVellumRenderItem* BodyBox(const html_test::LaidOutPage& page) {
  return page.Element("/html[1]/body[1]")->RenderItem();
}

// The tree field is compared with the dump as a whole, so the two blanks per level and the final
// line break count. The body box itself stands at depth 0.
struct TreeCase {
  const char* name;
  const char* body;
  const char* tree;
};

// Where a block splits an inline element, the same element name appears twice in the expected
// tree: one box holds the content before the block, another the content after it, and each sits in
// an anonymous block of its own.
const TreeCase kTreeCases[] = {
    {"text, a block, more text: anonymous blocks around the block", "<div>A<p>x</p>B</div>",
     R"(block-context body [html_tag]
  block-context div [html_tag]
    inline-context anon [html_tag]
      inline text: "A"
    inline-context p [html_tag]
      inline text: "x"
    inline-context anon [html_tag]
      inline text: "B"
)"},
    {"white space between blocks disappears", "<div>\n <p>x</p>\n </div>",
     R"(block-context body [html_tag]
  block-context div [html_tag]
    inline-context p [html_tag]
      inline text: "x"
)"},
    {"a span split around a div", "<div><span>A<div>x</div>B</span></div>",
     R"(block-context body [html_tag]
  block-context div [html_tag]
    inline-context anon [html_tag]
      inline span [html_tag]
        inline text: "A"
    inline-context div [html_tag]
      inline text: "x"
    inline-context anon [html_tag]
      inline span [html_tag]
        inline text: "B"
)"},
    {"nested spans: the outer after piece starts with the inner one",
     "<div><span>A<i>B<div>x</div>C</i>D</span></div>",
     R"(block-context body [html_tag]
  block-context div [html_tag]
    inline-context anon [html_tag]
      inline span [html_tag]
        inline text: "A"
        inline i [html_tag]
          inline text: "B"
    inline-context div [html_tag]
      inline text: "x"
    inline-context anon [html_tag]
      inline span [html_tag]
        inline i [html_tag]
          inline text: "C"
        inline text: "D"
)"},
};

TEST(BlockInit, Restructuring) {
  for (const TreeCase& c : kTreeCases) {
    SCOPED_TRACE(c.name);
    // The page stays in a local variable because the dump walks boxes that belong to it.
    const auto page = LayOut(std::string("<body>") + c.body);
    EXPECT_EQ(Dump(BodyBox(page)), c.tree);
  }
}

// Numbers are read back from the list_index attribute. Counting begins at the start value, so 5
// gives 5, 6, 7. The start 2147483647 is the largest 32-bit signed number, and the next item
// repeats it instead of wrapping to a negative one. A start that is not a number counts from 1.
TEST(BlockInit, ListNumbers) {
  const auto page = LayOut(
      R"(<ol start="5"><li>a</li><li>b</li><li>c</li><li style="list-style-type:disc">d</li></ol>
         <ol start="2147483647"><li>a</li><li>b</li></ol><ol start="x"><li>a</li></ol>)");
  // The default "none" keeps a missing attribute apart from any number, which the item with a disc
  // marker relies on.
  const auto index = [&](const std::string& path) {
    return page.Element("/html[1]/body[1]/" + path)->GetAttr("list_index", "none");
  };
  EXPECT_EQ(index("ol[1]/li[1]"), "5");
  EXPECT_EQ(index("ol[1]/li[2]"), "6");
  EXPECT_EQ(index("ol[1]/li[3]"), "7");
  EXPECT_EQ(index("ol[1]/li[4]"), "none");
  EXPECT_EQ(index("ol[2]/li[2]"), "2147483647");  // saturated
  EXPECT_EQ(index("ol[3]/li[1]"), "1");
}

TEST(BlockLayout, Goldens) {
  html_test::RunGoldenFile("tests/html/layout/goldens/block.txt");
}

// Deep and huge pages: tests/html/layout/hostile_test.cpp.

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

TEST(BlockLayout, VerticalAlignOfACell) {
  // The table layout fixes a cell's height and then asks its content to move.
  const auto page = html_test::LayOut(
      R"(<body style="margin:0"><div id="cell" style="vertical-align:bottom"><div style="height:20px"></div></div>)");
  TVellumRenderItem* cell = page.Element("/html[1]/body[1]/div[1]")->RenderItem();
  ASSERT_NE(cell, nullptr);
  // With automatic height the box is exactly as tall as its 20 px child, which leaves no room to
  // move. Setting 50 after layout creates 30 px of free space, and bottom alignment has to put it
  // all above the child.
  cell->Pos.Height = 50;
  cell->ApplyVerticalAlign();
  EXPECT_EQ(cell->Child(0)->Pos.Y, 30);
}

}  // namespace
}  // namespace orvelle
