// The keyboard: navigation with Shift and Ctrl, the command keys, check
// boxes with Space, menus, and incremental search on the fake clock.

#include <gtest/gtest.h>

#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "widgets/tree/platform.h"
#include "widgets/tree/support/arbor_interaction_support.h"
#include "widgets/tree/tree_timers.h"

namespace orvelle {
namespace {

using test::InteractionTree;
using T = TArborTreeState;

// Drives a shown tree with key events and checks focus, selection, scrolling, check states and
// menus after each. KeyTree opens the search text to the tests, and SearchTree builds on it with a
// list of names and a beep counter. The search tests that depend on time create the fake timers
// before the tree, so the timers outlive it, and fire the time-out by hand. Typed characters add
// up in the search text, so the order of the keys within a test matters.
class KeyTree : public InteractionTree {
 public:
  using InteractionTree::InteractionTree;
  const std::string& SearchBuffer() const { return searchBuffer_; }
};

TEST(ArborKeys, ShiftDownThenShiftUpReturnsToOneRow) {
  KeyTree tree(10);
  tree.Show();
  // The click sets the anchor at row 3, from which the Shift moves below measure their range.
  tree.Click(tree.RowPoint(3));
  tree.Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{3, 4}));
  tree.Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{3, 4, 5}));
  tree.Key(Qt::Key_Up, Qt::ShiftModifier);
  tree.Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{3}));
  EXPECT_EQ(tree.FocusedNode(), tree.Row(3));
  tree.Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{2, 3})) << "past the anchor it grows";
  // The focus is on row 2 by now, so Down lands on row 3 and drops the range.
  tree.Key(Qt::Key_Down);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{3})) << "a plain move selects one";
}

TEST(ArborKeys, CtrlDownScrollsOnly) {
  KeyTree tree(40);
  // At 200 px the 40 rows do not fit, so there is something to scroll.
  tree.Show(500, 200);
  tree.Click(tree.RowPoint(1));
  tree.Key(Qt::Key_Down, Qt::ControlModifier);
  // Scrolling down makes the offset negative, here by one row height, while focus and selection
  // stay on row 1.
  EXPECT_EQ(tree.OffsetY(), -static_cast<int>(tree.DefaultNodeHeight()));
  EXPECT_EQ(tree.FocusedNode(), tree.Row(1));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{1}));
  tree.Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(tree.OffsetY(), 0);
}

TEST(ArborKeys, PageDownMovesOneClientHeight) {
  KeyTree tree(40);
  tree.Show(500, 300);  // 275 px of rows below the header: 11 rows
  tree.Click(tree.RowPoint(0));
  tree.Key(Qt::Key_PageDown);
  EXPECT_EQ(tree.FocusedNode(), tree.Row(10)) << "the last row of the page";
  tree.Key(Qt::Key_PageDown);
  // The step is 10 rows, one less than the 11 that fit, so the row at the page's end stays in
  // view: 0, 10, 20.
  EXPECT_EQ(tree.FocusedNode(), tree.Row(20));
  tree.Key(Qt::Key_PageUp);
  EXPECT_EQ(tree.FocusedNode(), tree.Row(10));
  tree.Key(Qt::Key_End);
  EXPECT_EQ(tree.FocusedNode(), tree.Row(39));
  // The plain End before it moved the anchor to row 39, so the range up to row 0 covers all 40
  // rows.
  tree.Key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(tree.SelectedIndexes().size(), 40u) << "Shift+Home selects the range";
}

TEST(ArborKeys, PlusAutoFitsAndExpands) {
  KeyTree tree(4);
  tree.texts[{0, 1}] = std::string(30, 'w');
  // Rows 1 and 2 get a child each so that expanding has an effect that can be seen.
  tree.AddChild(tree.Row(1));
  tree.AddChild(tree.Row(2));
  tree.Show();
  tree.Click(tree.RowPoint(0));
  tree.Key(Qt::Key_Plus, Qt::ControlModifier);
  // A lower bound is enough, as the fitted width may include margins beyond the 30 characters.
  EXPECT_GE(tree.Header().Columns().Items(1)->Width(), 30 * test::kCharWidth)
      << "Ctrl+plus fits the columns to their content";
  EXPECT_FALSE(tree.GetExpanded(tree.Row(1)));
  tree.Key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(tree.GetExpanded(tree.Row(1))) << "Ctrl+Shift+plus expands every node";
  EXPECT_TRUE(tree.GetExpanded(tree.Row(2)));
  // The keypad modifier is added here, so the collapse must also work with the keypad's minus key.
  tree.Key(Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
  EXPECT_FALSE(tree.GetExpanded(tree.Row(1)));
}

TEST(ArborKeys, SpaceChecksOnKeyUpForTheSameNode) {
  KeyTree tree(4);
  auto& o = tree.TreeOptions();
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toCheckSupport);
  for (int i = 0; i < 4; ++i) tree.Row(i)->CheckType = TCheckType::ctCheckBox;
  int checked = 0;
  tree.OnChecked = [&](TBaseArborTree*, PArborNode) { ++checked; };
  tree.Show();
  tree.Click(tree.RowPoint(1, 300));
  // Press and release are sent separately so that the pressed state between them can be checked;
  // the change and its event come with the release.
  QTest::keyPress(&tree, Qt::Key_Space);
  EXPECT_EQ(tree.Row(1)->CheckState, TCheckState::csUncheckedPressed) << "shown pressed";
  QTest::keyRelease(&tree, Qt::Key_Space);
  EXPECT_EQ(tree.Row(1)->CheckState, TCheckState::csCheckedNormal);
  EXPECT_EQ(checked, 1);
  // Another key between press and release takes the press back.
  QTest::keyPress(&tree, Qt::Key_Space);
  // Down moves the focus to row 2 while Space is held. The release must then change neither row:
  // row 1 keeps its check and row 2 stays unchecked.
  tree.Key(Qt::Key_Down);
  QTest::keyRelease(&tree, Qt::Key_Space);
  EXPECT_EQ(tree.Row(1)->CheckState, TCheckState::csCheckedNormal);
  EXPECT_EQ(tree.Row(2)->CheckState, TCheckState::csUncheckedNormal);
  EXPECT_EQ(checked, 1);
  EXPECT_FALSE(tree.InState(T::tsKeyCheckPending));
}

TEST(ArborKeys, CtrlASelectsAllAndMenuKeysOpenMenus) {
  KeyTree tree(6);
  auto nodeMenu = std::make_unique<QMenu>();
  nodeMenu->addAction("Node");
  auto ownMenu = std::make_unique<QMenu>();
  ownMenu->addAction("Tree");
  PArborNode askedFor = nullptr;
  // Records the node and hands back a menu through the reference parameter.
  tree.OnGetPopupMenu = [&](TBaseArborTree*, PArborNode node, TColumnIndex, TPoint, bool&,
                            QMenu*& menu) {
    askedFor = node;
    menu = nodeMenu.get();
  };
  tree.Show();
  tree.Click(tree.RowPoint(2));
  tree.Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(tree.SelectedCount(), 6);
  tree.Key(Qt::Key_Menu);
  // All six nodes are selected, yet the handler is asked for the focused one, row 2.
  EXPECT_EQ(askedFor, tree.Row(2));
  EXPECT_TRUE(nodeMenu->isVisible());
  nodeMenu->hide();
  // The handler is still installed, so this also shows that a menu set on the tree itself gets
  // opened.
  tree.SetPopupMenu(ownMenu.get());
  tree.Key(Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(ownMenu->isVisible()) << "Shift+F10 is the context-menu message";
  ownMenu->hide();
}

TEST(ArborKeys, TabStaysWithWantTabs) {
  KeyTree tree(4);
  auto& o = tree.TreeOptions();
  // With extended focus a single column can hold the focus, which the column checks below need.
  o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toExtendedFocus);
  tree.SetWantTabs(true);
  tree.Show();
  tree.Click(tree.RowPoint(1, 20));
  ASSERT_EQ(tree.FocusedColumn(), 0);
  // With WantTabs the key moves the focus from column 0 to column 1 instead of passing it to
  // another widget.
  tree.Key(Qt::Key_Tab);
  EXPECT_TRUE(tree.hasFocus());
  EXPECT_EQ(tree.FocusedColumn(), 1);
  tree.Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(tree.FocusedColumn(), 0);
}

// ---- Incremental search ----------------------------------------------------------------

class SearchTree : public KeyTree {
 public:
  // Stores the names before the rows are created, under the row index and kNoColumn, the same key
  // that Focused reads.
  explicit SearchTree(std::vector<std::string> names) : KeyTree(0, false) {
    for (size_t i = 0; i < names.size(); ++i)
      texts[{static_cast<uint32_t>(i), kNoColumn}] = names[i];
    SetRootNodeCount(static_cast<uint32_t>(names.size()));
    SetIncrementalSearch(TArborIncrementalSearch::isAll);
    // The beep function is shared by the program and holds a pointer to this object, so the
    // destructor has to replace it; a later beep would otherwise call into a destroyed tree.
    SetArborBeepFunction([this] { ++beeps; });
    Show(300, 300);
  }
  ~SearchTree() override { SetArborBeepFunction({}); }
  std::string Focused() {
    return FocusedNode() != nullptr ? texts[{FocusedNode()->Index, kNoColumn}] : std::string();
  }
  int beeps = 0;
};

// The order matters to the tests: names with "a" are at 0, 2 and 4, those with "b" at 1, 3 and 6,
// and "cherry" is the only one with "c".
const std::vector<std::string> kFruit = {"apple",   "banana", "avocado",     "blueberry",
                                         "apricot", "cherry", "blackcurrant"};

TEST(ArborSearch, NoneIgnoresTyping) {
  SearchTree tree(kFruit);
  tree.SetIncrementalSearch(TArborIncrementalSearch::isNone);
  tree.Type('b');
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  // With the search off, the letter is not even counted as a failed search, so nothing beeps.
  EXPECT_EQ(tree.beeps, 0);
}

TEST(ArborSearch, RepeatedLetterCyclesAndTimeOutStartsOver) {
  test::ScopedFakeTimers timers;
  SearchTree tree(kFruit);
  tree.Type('a');
  EXPECT_EQ(tree.Focused(), "apple");
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{0}));
  tree.Type('a');
  EXPECT_EQ(tree.Focused(), "avocado") << "the next name with that letter";
  tree.Type('a');
  EXPECT_EQ(tree.Focused(), "apricot");
  tree.Type('a');
  EXPECT_EQ(tree.Focused(), "apple") << "wrapping round";
  // Repeating a letter moves on without adding to the text, so four presses leave a single "a".
  EXPECT_EQ(tree.SearchBuffer(), "a");
  tree.Type('p');
  EXPECT_EQ(tree.Focused(), "apple") << "\"ap\" still matches where it is";
  tree.Type('r');
  EXPECT_EQ(tree.Focused(), "apricot");
  EXPECT_TRUE(timers->Running(&tree, kSearchTimer));
  // The fake timers are kept under the pair of owner address and timer number.
  const auto key = std::make_pair(static_cast<const void*>(&tree), kSearchTimer);
  EXPECT_EQ(timers->timers[key].interval, 1000u);
  // The time-out empties the text, which held "apr". Without that, the next letter would search
  // for "aprc" and find nothing.
  timers->Fire(&tree, kSearchTimer);
  EXPECT_FALSE(tree.InState(T::tsIncrementalSearching));
  EXPECT_TRUE(tree.SearchBuffer().empty());
  tree.Type('c');
  EXPECT_EQ(tree.Focused(), "cherry") << "after the time-out a new search";
}

TEST(ArborSearch, BackspaceSearchesBackwards) {
  test::ScopedFakeTimers timers;
  SearchTree tree(kFruit);
  tree.Type('b');
  EXPECT_EQ(tree.Focused(), "banana");
  tree.Type('l');
  EXPECT_EQ(tree.Focused(), "blueberry");
  tree.Type('a');
  EXPECT_EQ(tree.Focused(), "blackcurrant");
  // Shortens "bla" to "bl" and searches upwards from row 6, so it meets "blueberry" at row 3.
  tree.Key(Qt::Key_Backspace);
  EXPECT_EQ(tree.SearchBuffer(), "bl");
  EXPECT_EQ(tree.Focused(), "blueberry") << "backwards from blackcurrant";
  tree.Key(Qt::Key_Backspace);
  tree.Key(Qt::Key_Backspace);
  EXPECT_TRUE(tree.SearchBuffer().empty());
  // One key more than there are characters, to show that an empty text stays empty.
  tree.Key(Qt::Key_Backspace);
  EXPECT_TRUE(tree.SearchBuffer().empty()) << "nothing left to take back";
}

TEST(ArborSearch, BackspaceTakesAWholeCharacter) {
  test::ScopedFakeTimers timers;
  // The literals are split after the escape because a hex escape takes in all hex digits that
  // follow, and the "c" in both names is one.
  SearchTree tree(
      {"\xC3\xA9"
       "clair",
       "\xC3\xA9"
       "cume",
       "eau"});
  // The function takes a code point, while the search text holds UTF-8, where this character fills
  // two bytes.
  tree.HandleIncrementalSearch(U'\u00E9');
  EXPECT_EQ(tree.Focused(),
            "\xC3\xA9"
            "clair");
  tree.HandleIncrementalSearch(U'c');
  tree.HandleIncrementalSearch(U'u');
  EXPECT_EQ(tree.SearchBuffer(),
            "\xC3\xA9"
            "cu");
  // 8 is the Backspace character. The first two calls remove "u" and "c", the third removes both
  // bytes of the accented letter at once.
  tree.HandleIncrementalSearch(8);
  tree.HandleIncrementalSearch(8);
  EXPECT_EQ(tree.SearchBuffer(), "\xC3\xA9") << "the two bytes of one character stay together";
  tree.HandleIncrementalSearch(8);
  EXPECT_TRUE(tree.SearchBuffer().empty());
}

TEST(ArborSearch, NoMatchWithoutFocusEnds) {
  for (TArborSearchStart start :
       {TArborSearchStart::ssFocusedNode, TArborSearchStart::ssAlwaysStartOver,
        TArborSearchStart::ssLastHit}) {
    test::ScopedFakeTimers timers;
    SearchTree tree(kFruit);
    tree.SetIncrementalSearchStart(start);
    tree.Type('z');
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    EXPECT_EQ(tree.beeps, 1);
    // The failed "z" is not kept: "za" would match nothing, yet "a" alone finds "apple".
    tree.Type('a');
    EXPECT_EQ(tree.Focused(), "apple");
    // Now "az" fails with a node in focus, so the focus stays and the second beep follows.
    tree.Type('z');
    EXPECT_EQ(tree.Focused(), "apple") << "no match keeps the found node";
    EXPECT_EQ(tree.beeps, 2);
  }
  test::ScopedFakeTimers timers;
  // With no nodes at all, the search must still come to an end and beep once.
  SearchTree empty({});
  empty.Type('q');
  EXPECT_EQ(empty.beeps, 1) << "an empty tree ends too";
}

// The character events come before the tree's own use of a character: a
// handler sees every one-byte character, may change it or swallow it.
TEST(ArborSearch, KeyPressSeesChangesOrSwallowsTheCharacter) {
  test::ScopedFakeTimers timers;
  SearchTree tree(kFruit);
  std::string seen;
  std::vector<std::string> utf8Seen;
  tree.OnUTF8KeyPress = [&](TBaseArborTree*, std::string& key) { utf8Seen.push_back(key); };
  // Setting the character to 0 swallows it, and any other value replaces it for the search.
  tree.OnKeyPress = [&](TBaseArborTree*, char& key) {
    seen += key;
    if (key == 'x') key = 0;
    if (key == 'q') key = 'c';
  };
  tree.Type('x');
  EXPECT_EQ(tree.FocusedNode(), nullptr) << "swallowed: no search step";
  EXPECT_EQ(tree.beeps, 0);
  tree.Type('q');
  EXPECT_EQ(tree.Focused(), "cherry") << "the changed character is searched";
  tree.Key(Qt::Key_Backspace);
  EXPECT_EQ(seen, "xq\b");
  // The UTF-8 handler got "q" and not the "c" put in its place, and it got "x" although that was
  // swallowed afterwards.
  EXPECT_EQ(utf8Seen, (std::vector<std::string>{"x", "q"})) << "printable characters only";
  EXPECT_TRUE(tree.SearchBuffer().empty()) << "Backspace went on to the search";
}

}  // namespace
}  // namespace orvelle
