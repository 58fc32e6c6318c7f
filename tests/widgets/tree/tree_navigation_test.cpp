// Navigation keys case by case: where the focus, the focused column, the
// selection and the offsets end up after a sequence of keys, on a tree whose
// second row has three children.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using test::InteractionTree;
using SO = TArborSelectionOption;

// Rows r0 to r5; r1 holds r1.0 to r1.2, collapsed until a case opens it.
class NavigationTree : public InteractionTree {
 public:
  // The base constructor makes the six top-level rows, so Row(1) exists by the time the children
  // are hung below it.
  NavigationTree() : InteractionTree(6) {
    for (int i = 0; i < 3; ++i) AddChild(Row(1));
  }
  // Parses names by character position: for "r1.2" name[1] picks row 1, the size check sees a
  // child part, and name[3] takes two sibling steps from r1.0. Both indices must be single digits
  // and the node must exist, as a missing one is not caught here.
  PArborNode Node(const std::string& name) {
    PArborNode node = Row(name[1] - '0');
    if (name.size() > 2) {
      node = GetFirstChild(node);
      for (int i = 0; i < name[3] - '0'; ++i) node = GetNextSibling(node);
    }
    return node;
  }
  std::string Name(PArborNode node) {
    // A tree without a focused node gives "-", so a case fails with a readable mismatch instead of
    // dereferencing null.
    if (node == nullptr) return "-";
    // Top-level nodes hang below the tree's internal root node, and that is where the recursion
    // stops. r1.2 becomes Name(r1) + ".2".
    if (node->Parent == RootNode()) return "r" + std::to_string(node->Index);
    return Name(node->Parent) + "." + std::to_string(node->Index);
  }
  std::vector<std::string> Selection() {
    std::vector<std::string> names;
    // The walk follows the tree from top to bottom and not the order of selecting. Shift+Left from
    // r1.2 still reads r1, r1.0, r1.1, r1.2, so expected lists must be written in tree order.
    for (PArborNode n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
      names.push_back(Name(n));
    }
    return names;
  }
};

// The modifiers default to none, so plain keys in the table are written as {Qt::Key_Right}.
struct KeyPress {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// One row of the table: a starting state, the keys to send and the state expected after the last
// key. Nodes are written in the form that Node() parses and Name() produces.
struct NavigationCase {
  const char* name;
  // May be nullptr, in which case the tree keeps the options the support class gave it.
  std::function<void(NavigationTree&)> setUp;  // before the tree is shown
  int width;                                   // of the client area, 300 rows high
  const char* start;                           // the clicked node
  TColumnIndex startColumn;
  std::vector<KeyPress> keys;
  const char* focused;
  TColumnIndex focusedColumn;
  std::vector<std::string> selected;
  bool expanded;  // r1 at the end
};

// Adds to the current options instead of assigning a new set, so the other selection defaults stay
// in force.
void ExtendedFocus(NavigationTree& t) {
  auto& o = t.TreeOptions();
  o.SetSelectionOptions(o.SelectionOptions() + SO::toExtendedFocus);
}
// Cells rather than rows: with whole rows selected Home and End keep the column.
void GridExtensions(NavigationTree& t) {
  ExtendedFocus(t);
  auto& o = t.TreeOptions();
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toGridExtensions);
  o.SetSelectionOptions(o.SelectionOptions() - SO::toFullRowSelect);
}
// Toggling opens r1 only because it starts out collapsed; applied twice it would close the row
// again.
void Expanded(NavigationTree& t) {
  t.ToggleNode(t.Node("r1"));
}
void RightToLeft(NavigationTree& t) {
  t.SetBiDiMode(TBiDiMode::bdRightToLeft);
}

using test::kCtrl;
using test::kShift;

// Outcomes are those after the whole key sequence. With grid extensions Right, Right, Left from
// column 1 passes 2 and 3 and ends at 2. The two cases 300 pixels wide expect a page of three
// columns, from 0 to 3 and from 4 back to 1, so their width and start column belong together.
const NavigationCase kNavigationCases[] = {
    {"Right opens, Right again enters the first child",
     nullptr,
     500,
     "r1",
     0,
     {{Qt::Key_Right}, {Qt::Key_Right}},
     "r1.0",
     0,
     {"r1.0"},
     true},
    {"Left goes to the parent, Left again closes it",
     Expanded,
     500,
     "r1.1",
     0,
     {{Qt::Key_Left}, {Qt::Key_Left}},
     "r1",
     0,
     {"r1"},
     false},
    {"Backspace goes to the parent, never to the root",
     Expanded,
     500,
     "r1.2",
     0,
     {{Qt::Key_Backspace}, {Qt::Key_Backspace}},
     "r1",
     0,
     {"r1"},
     true},
    {"Shift+Left from a later child selects up to the parent",
     Expanded,
     500,
     "r1.2",
     0,
     {{Qt::Key_Left, kShift}},
     "r1",
     0,
     {"r1", "r1.0", "r1.1", "r1.2"},
     true},
    {"Shift+Left from a first child",
     Expanded,
     500,
     "r1.0",
     0,
     {{Qt::Key_Left, kShift}},
     "r1",
     0,
     {"r1", "r1.0"},
     true},
    {"Shift+Right into the children",
     Expanded,
     500,
     "r1",
     0,
     {{Qt::Key_Right, kShift}},
     "r1.0",
     0,
     {"r1", "r1.0"},
     true},
    {"Down walks into open children",
     Expanded,
     500,
     "r1",
     0,
     {{Qt::Key_Down}, {Qt::Key_Down}},
     "r1.1",
     0,
     {"r1.1"},
     true},
    {"Up at the first row stays", nullptr, 500, "r0", 0, {{Qt::Key_Up}}, "r0", 0, {"r0"}, false},
    {"End and Home", nullptr, 500, "r3", 0, {{Qt::Key_End}}, "r5", 0, {"r5"}, false},
    {"Home", nullptr, 500, "r3", 0, {{Qt::Key_Home}}, "r0", 0, {"r0"}, false},
    {"Shift+End selects the range",
     nullptr,
     500,
     "r3",
     0,
     {{Qt::Key_End, kShift}},
     "r5",
     0,
     {"r3", "r4", "r5"},
     false},
    {"Ctrl+End only scrolls",
     nullptr,
     500,
     "r3",
     0,
     {{Qt::Key_End, kCtrl}},
     "r3",
     0,
     {"r3"},
     false},
    {"Home in right-to-left reading goes to the end",
     RightToLeft,
     500,
     "r3",
     0,
     {{Qt::Key_Home}},
     "r5",
     0,
     {"r5"},
     false},
    {"Tab at the last column continues on the next row",
     ExtendedFocus,
     500,
     "r2",
     4,
     {{Qt::Key_Tab}},
     "r3",
     0,
     {"r3"},
     false},
    {"Shift+Tab at the first column goes back a row",
     ExtendedFocus,
     500,
     "r2",
     0,
     {{Qt::Key_Backtab, kShift}},
     "r1",
     4,
     {"r1"},
     false},
    {"Tab without extended focus stays",
     nullptr,
     500,
     "r2",
     0,
     {{Qt::Key_Tab}},
     "r2",
     0,
     {"r2"},
     false},
    {"Grid extensions: Right and Left move the column",
     GridExtensions,
     500,
     "r2",
     1,
     {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Left}},
     "r2",
     2,
     {"r2"},
     false},
    {"Grid extensions: End moves the column only",
     GridExtensions,
     500,
     "r2",
     1,
     {{Qt::Key_End}},
     "r2",
     4,
     {"r2"},
     false},
    {"Grid extensions: Ctrl+Home moves node and column",
     GridExtensions,
     500,
     "r2",
     3,
     {{Qt::Key_Home, kCtrl}},
     "r0",
     0,
     {"r0"},
     false},
    {"Shift+Alt+Page Down moves the column by a page",
     nullptr,
     300,
     "r2",
     0,
     {{Qt::Key_PageDown, kShift | Qt::AltModifier}},
     "r2",
     3,
     {"r2"},
     false},
    {"Shift+Alt+Page Up moves it back",
     nullptr,
     300,
     "r2",
     4,
     {{Qt::Key_PageUp, kShift | Qt::AltModifier}},
     "r2",
     1,
     {"r2"},
     false},
};

TEST(ArborNavigation, Table) {
  for (const NavigationCase& c : kNavigationCases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case keeps options, expansion and offsets from leaking into the next
    // one.
    NavigationTree tree;
    if (c.setUp) c.setUp(tree);
    tree.Show(c.width, 300);
    // The starting state is set through calls, not a mouse click. Focus and column come first;
    // then the selection is cleared and rebuilt, so it holds just the start node whatever the
    // focus calls did to it. The Shift cases depend on this, since they compare the full list.
    tree.SetFocusedNode(tree.Node(c.start));
    tree.SetFocusedColumn(c.startColumn);
    tree.ClearSelection();
    tree.SetSelected(tree.Node(c.start), true);
    for (const KeyPress& k : c.keys) tree.Key(k.key, k.modifiers);
    // Name() returns a std::string, so this compares text although the expected value is a plain
    // character pointer.
    EXPECT_EQ(tree.Name(tree.FocusedNode()), c.focused);
    EXPECT_EQ(tree.FocusedColumn(), c.focusedColumn);
    EXPECT_EQ(tree.Selection(), c.selected);
    EXPECT_EQ(tree.GetExpanded(tree.Node("r1")), c.expanded);
  }
}

// Ctrl with the sideways and page keys scrolls and leaves the focus alone.
TEST(ArborNavigation, CtrlScrolls) {
  // Forty rows in a client area of about 200 by 150 leave room to scroll both ways; with content
  // that fits, the offsets would stay at 0.
  NavigationTree tree;
  tree.SetRootNodeCount(40);
  tree.Show(200, 150);
  tree.SetFocusedNode(tree.Row(0));
  tree.Key(Qt::Key_Right, kCtrl);
  // Offsets are zero or negative: scrolling right moves the content to the left.
  EXPECT_LT(tree.OffsetX(), 0);
  tree.Key(Qt::Key_Left, kCtrl);
  EXPECT_EQ(tree.OffsetX(), 0);
  tree.Key(Qt::Key_PageDown, kCtrl);
  // A page is exactly one client height, without any overlap between pages.
  EXPECT_EQ(tree.OffsetY(), -tree.ClientHeight());
  tree.Key(Qt::Key_PageDown, kCtrl | kShift);
  // Adding Shift turns the page sideways. The exact value needs OffsetX back at 0, which the Left
  // key above achieved, and columns at least two client widths wide, or the end of the range would
  // cut the step short.
  EXPECT_EQ(tree.OffsetX(), -tree.ClientWidth());
  tree.Key(Qt::Key_End, kCtrl);
  // At the far end the content's right edge meets that of the client area: a range of 500 and a
  // client width of 200 would give -300.
  EXPECT_EQ(tree.OffsetX(), -tree.RangeX() + tree.ClientWidth());
  EXPECT_EQ(tree.FocusedNode(), tree.Row(0));
}

}  // namespace
}  // namespace orvelle
