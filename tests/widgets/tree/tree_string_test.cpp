// The string tree: shortening, the width cache and selection restore.

#include <gtest/gtest.h>

#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

// Records the text and flags that reach the drawing call for column 1, after any shortening, then
// lets the base class draw. The using line makes the base's width query callable from the tests.
class TextTree : public test::ProbeTree {
 public:
  struct Drawn {
    std::string text;
    uint32_t flags;
  };
  std::vector<Drawn> drawn;
  using TCustomArborStringTree::DoGetNodeWidth;

 protected:
  void DoTextDrawing(TArborPaintContext& context, const std::string& text, const TRect& cellRect,
                     uint32_t drawFlags) override {
    // Column 0 is left out, so drawn.back() is the latest text of the column under test.
    if (context.Column == 1) drawn.push_back({text, drawFlags});
    TCustomArborStringTree::DoTextDrawing(context, text, cellRect, drawFlags);
  }
};

TEST(ArborStringTree, ShortensOnlyWhatDoesNotFit) {
  TextTree tree;
  TArborHeader& h = tree.Header();
  h.Columns().Add()->SetWidth(100);
  TArborTreeColumn* second = h.Columns().Add();
  const std::string text = "A text of some width";
  tree.OnGetText = [&](TBaseArborTree*, PArborNode, TColumnIndex, TVSTTextType, std::string& s) {
    s = text;
  };
  tree.SetRootNodeCount(1);
  const int textWidth = tree.Canvas().TextWidth(text);
  // Content: the column less Margin (4) at the start and TextMargin (4) on both sides.
  for (TAlignment alignment : {TAlignment::taCenter, TAlignment::taRightJustify}) {
    SCOPED_TRACE(static_cast<int>(alignment));
    second->SetAlignment(alignment);
    // 12 is the 4 + 4 + 4 px of margins, so the content is exactly as wide as the text; with the
    // 11 used further down it is one pixel short.
    second->SetWidth(textWidth + 12);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // Showing the window may already have painted, so the record is emptied before grab() paints
    // synchronously and supplies the drawing that is checked.
    tree.drawn.clear();
    tree.viewport()->grab();
    ASSERT_FALSE(tree.drawn.empty());
    EXPECT_EQ(tree.drawn.back().text, text) << "fits: never shortened";
    EXPECT_EQ(tree.drawn.back().flags & (DT_CENTER | DT_RIGHT),
              alignment == TAlignment::taCenter ? DT_CENTER : DT_RIGHT);
    second->SetWidth(textWidth + 11);
    tree.drawn.clear();
    tree.viewport()->grab();
    ASSERT_FALSE(tree.drawn.empty());
    EXPECT_NE(tree.drawn.back().text, text) << "one pixel over: shortened";
    // This needs a result of at least three bytes: for less, size() - 3 wraps around and substr()
    // throws.
    EXPECT_EQ(tree.drawn.back().text.substr(tree.drawn.back().text.size() - 3), "...");
    EXPECT_EQ(tree.drawn.back().flags & (DT_CENTER | DT_RIGHT),
              alignment == TAlignment::taRightJustify ? DT_RIGHT : 0u)
        << "shortened text is left-aligned unless right-aligned";
  }
}

TEST(ArborStringTree, WidthCacheResets) {
  TextTree tree;
  tree.Header().Columns().Add()->SetWidth(100);
  tree.Header().Columns().Add()->SetWidth(100);
  int measured = 0;
  // The handler counts measurements and leaves the width argument as it finds it, so counting does
  // not alter the result.
  tree.OnMeasureTextWidth = [&](TBaseArborTree*, TArborCanvas&, PArborNode, TColumnIndex,
                                const std::string&, int&) { ++measured; };
  tree.OnGetText = [](TBaseArborTree*, PArborNode, TColumnIndex, TVSTTextType, std::string& s) {
    s = "cached";
  };
  tree.SetRootNodeCount(1);
  PArborNode n = tree.GetFirst();
  const int width = tree.DoGetNodeWidth(n, 0, nullptr);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(tree.DoGetNodeWidth(n, 0, nullptr), width);
  EXPECT_EQ(measured, 1) << "the main column's width is cached";
  // Column 1 is not the main column yet, so both calls measure: 1 + 2 = 3.
  tree.DoGetNodeWidth(n, 1, nullptr);
  tree.DoGetNodeWidth(n, 1, nullptr);
  EXPECT_EQ(measured, 3) << "other columns are measured every time";
  QFont bigger = tree.font();
  // Doubling needs a font sized in points; pointSizeF() is -1 for one sized in pixels.
  bigger.setPointSizeF(bigger.pointSizeF() * 2);
  tree.setFont(bigger);
  EXPECT_GT(tree.DoGetNodeWidth(n, 0, nullptr), width) << "a font change resets the cache";
  EXPECT_EQ(measured, 4);
  tree.winId();
  tree.Header().SetMainColumn(1);
  tree.DoGetNodeWidth(n, 1, nullptr);
  tree.DoGetNodeWidth(n, 1, nullptr);
  EXPECT_EQ(measured, 5) << "a new main column is measured once, then cached";
}

TEST(ArborStringTree, SelectionRestoredByTextIgnoringCase) {
  test::ProbeTree tree;
  auto& o = tree.TreeOptions();
  o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toRestoreSelection +
                        TArborSelectionOption::toMultiSelect);
  std::map<PArborNode, std::string> names;
  tree.OnGetText = [&](TBaseArborTree*, PArborNode n, TColumnIndex, TVSTTextType, std::string& s) {
    s = names[n];
  };
  for (const char* name : {"alpha", "beta", "gamma"}) names[tree.AddChild(nullptr)] = name;
  for (auto& [node, name] : names) {
    if (name != "beta") tree.SetSelected(node, true);
  }
  ASSERT_EQ(tree.SelectedCount(), 2);
  // The application adds nodes whose texts it already knows.
  tree.Clear();
  // New nodes can get the addresses of freed ones. The handler below names only nodes missing from
  // the map, so a stale entry would hand a new node an old text.
  names.clear();
  int index = 0;
  const char* texts[] = {"BETA", "Alpha", "GAMMA", "delta"};
  tree.OnGetText = [&](TBaseArborTree*, PArborNode n, TColumnIndex, TVSTTextType, std::string& s) {
    // The first request fixes a node's text from the current index, so it must come before the
    // loop moves on.
    if (names.count(n) == 0) names[n] = texts[index];
    s = names[n];
  };
  std::vector<bool> selected;
  for (; index < 4; ++index) selected.push_back(tree.Selected(tree.AddChild(nullptr)));
  // BETA matches a node that was not selected, Alpha and GAMMA match selected ones but for case,
  // and delta was not there before.
  EXPECT_EQ(selected, (std::vector<bool>{false, true, true, false}));
}

}  // namespace
}  // namespace orvelle
