// The event raisers: the answer each gives without a handler, that a
// handler's answer and Sender come through, and the raisers that do more
// than raise (check changes, state changes, pop-up menus, freeing nodes,
// content margins, column resizing, key actions, scroll bars).

#include <gtest/gtest.h>

#include <QMenu>
#include <QScrollBar>
#include <functional>
#include <string>
#include <vector>

#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using T = TArborTreeState;
using TS = TArborTreeStates;

// A tree with columns whose raisers the tests call directly.
class RaiserTree : public test::InteractionTree {
 public:
  // Column 2 loses coAllowFocus here so that the focus cases have a column that refuses: moving
  // from column 0 to 1 is allowed by default, from 0 to 2 it is not. The base tree therefore has
  // to supply at least three columns before this body runs.
  explicit RaiserTree(int rows = 4) : InteractionTree(rows) {
    Header().Columns().Items(2)->SetOptions(Header().Columns().Items(2)->Options() -
                                            TArborColumnOption::coAllowFocus);
  }
  using TBaseArborTree::DoBeforeCellPaint;
  using TBaseArborTree::DoBeforeDrag;
  using TBaseArborTree::DoBeforeItemPaint;
  using TBaseArborTree::DoCanSplitterResizeNode;
  using TBaseArborTree::DoChecking;
  using TBaseArborTree::DoCollapsing;
  using TBaseArborTree::DoColumnResize;
  using TBaseArborTree::DoCompare;
  using TBaseArborTree::DoDragExpand;
  using TBaseArborTree::DoDragOver;
  using TBaseArborTree::DoExpanding;
  using TBaseArborTree::DoFocusChanging;
  using TBaseArborTree::DoGetCellContentMargin;
  using TBaseArborTree::DoGetCursor;
  using TBaseArborTree::DoGetHeaderCursor;
  using TBaseArborTree::DoGetImageIndex;
  using TBaseArborTree::DoGetPopupMenu;
  using TBaseArborTree::DoHeaderClick;
  using TBaseArborTree::DoHeaderDragging;
  using TBaseArborTree::DoHeaderMouseDown;
  using TBaseArborTree::DoInitChildren;
  using TBaseArborTree::DoKeyAction;
  using TBaseArborTree::DoMeasureItem;
  using TBaseArborTree::DoNodeCopying;
  using TBaseArborTree::DoNodeHeightDblClickResize;
  using TBaseArborTree::DoNodeHeightTracking;
  using TBaseArborTree::DoNodeMoving;
  using TBaseArborTree::DoPaintBackground;
  using TBaseArborTree::DoStateChange;

  // The base answers of raisers the string tree overrides.
  bool BaseColumnIsEmpty(PArborNode n, TColumnIndex c) {
    // The qualified name switches virtual dispatch off, so this runs the base body even though the
    // object is a tree whose class overrides the method. A plain call would answer from the
    // override, and the default under test would go unchecked.
    return TBaseArborTree::ColumnIsEmpty(n, c);
  }
  int BaseIncrementalSearch(PArborNode n) { return TBaseArborTree::DoIncrementalSearch(n, "x"); }
  // The node is measured in column 0 with a null canvas, so the base answer must not depend on
  // having something to draw on.
  int BaseNodeWidth(PArborNode n) { return TBaseArborTree::DoGetNodeWidth(n, 0, nullptr); }
  int BaseNodeExtraWidth(PArborNode n) {
    return TBaseArborTree::DoGetNodeExtraWidth(n, 0, nullptr);
  }
  // The style is an output: the caller passes a variable in, and the base raiser overwrites it
  // next to returning the hint text.
  std::string BaseNodeHint(PArborNode n, TArborTooltipLineBreakStyle& style) {
    return TBaseArborTree::DoGetNodeHint(n, 0, style);
  }
};

// ---- Defaults without a handler ------------------------------------------------------

struct DefaultCase {
  const char* name;
  // Calls the raiser and judges its answer in one go: true means that the default came out as the
  // case name says. A new entry should fold everything it checks into this single bool, as the
  // loop looks at nothing else.
  std::function<bool(RaiserTree&, PArborNode)> holds;
};

// One tree serves all entries in turn, so an entry must not install a handler or leave behind
// state that a later one reads. The hint case does change the tree, but no other entry looks at
// the hint.
const DefaultCase kDefaultCases[] = {
    {"DoBeforeDrag refuses", [](RaiserTree& t, PArborNode n) { return !t.DoBeforeDrag(n, 0); }},
    {"DoBeforeItemPaint leaves the row to the tree",
     [](RaiserTree& t, PArborNode n) { return !t.DoBeforeItemPaint(t.Canvas(), n, TRect{}); }},
    {"DoChecking allows",
     [](RaiserTree& t, PArborNode n) {
       // The state sits in a named variable because the check events take it by reference and may
       // replace it.
       TCheckState s = TCheckState::csCheckedNormal;
       return t.DoChecking(n, s);
     }},
    {"DoCollapsing allows", [](RaiserTree& t, PArborNode n) { return t.DoCollapsing(n); }},
    {"DoExpanding allows", [](RaiserTree& t, PArborNode n) { return t.DoExpanding(n); }},
    {"DoCompare answers equal",
     [](RaiserTree& t, PArborNode n) { return t.DoCompare(n, n->NextSibling, 0) == 0; }},
    {"DoDragOver refuses",
     [](RaiserTree& t, PArborNode) {
       return !t.DoDragOver(nullptr, {}, TDragState::dsDragMove, TPoint{}, TDropMode::dmOnNode);
     }},
    {"DoFocusChanging allows the same column",
     [](RaiserTree& t, PArborNode n) { return t.DoFocusChanging(nullptr, n, 2, 2); }},
    {"DoFocusChanging allows a column that takes the focus",
     [](RaiserTree& t, PArborNode n) { return t.DoFocusChanging(nullptr, n, 0, 1); }},
    {"DoFocusChanging refuses a column without coAllowFocus",
     [](RaiserTree& t, PArborNode n) { return !t.DoFocusChanging(nullptr, n, 0, 2); }},
    {"DoGetCursor keeps the cursor",
     [](RaiserTree& t, PArborNode) { return t.DoGetCursor(crHSplit) == crHSplit; }},
    {"DoGetHeaderCursor keeps the cursor",
     [](RaiserTree& t, PArborNode) { return t.DoGetHeaderCursor(crVSplit) == crVSplit; }},
    {"DoGetImageIndex supplies no list and keeps the index",
     [](RaiserTree& t, PArborNode n) {
       // The index starts at 7 so that an untouched value can be told from one the raiser wrote. A
       // null list together with a kept index is how a caller learns that nothing was supplied.
       bool ghosted = false;
       int index = 7;
       return t.DoGetImageIndex(n, TArborImageKind::ikNormal, 0, ghosted, index) == nullptr &&
              index == 7;
     }},
    {"DoGetPopupMenu has no menu",
     [](RaiserTree& t, PArborNode n) { return t.DoGetPopupMenu(n, 0, TPoint{}) == nullptr; }},
    {"DoHeaderDragging allows", [](RaiserTree& t, PArborNode) { return t.DoHeaderDragging(1); }},
    {"DoInitChildren answers that nobody was asked",
     [](RaiserTree& t, PArborNode n) {
       // A false answer means that no handler was there to ask, which differs from a handler that
       // was asked and left the count alone. The count of 3 must survive as well, since the caller
       // goes on with it.
       uint32_t count = 3;
       return !t.DoInitChildren(n, count) && count == 3;
     }},
    {"DoKeyAction does the default",
     [](RaiserTree& t, PArborNode) {
       // Both the answer and the key are checked, because the key travels by reference and a
       // handler may swap it. Without a handler it has to come back as vkDown.
       TVirtualKey key = TVirtualKey::vkDown;
       TShiftState shift;
       return t.DoKeyAction(key, shift) && key == TVirtualKey::vkDown;
     }},
    {"DoMeasureItem keeps the height",
     [](RaiserTree& t, PArborNode n) {
       int height = 31;
       t.DoMeasureItem(t.Canvas(), n, height);
       return height == 31;
     }},
    {"DoNodeCopying allows", [](RaiserTree& t, PArborNode n) { return t.DoNodeCopying(n, n); }},
    {"DoNodeMoving allows", [](RaiserTree& t, PArborNode n) { return t.DoNodeMoving(n, n); }},
    {"DoNodeHeightTracking allows",
     [](RaiserTree& t, PArborNode n) {
       TPoint track;
       return t.DoNodeHeightTracking(n, 0, {}, track, TPoint{});
     }},
    {"DoNodeHeightDblClickResize allows",
     [](RaiserTree& t, PArborNode n) { return t.DoNodeHeightDblClickResize(n, 0, {}, TPoint{}); }},
    {"DoCanSplitterResizeNode keeps what the caller passed",
     [](RaiserTree& t, PArborNode n) {
       // Two calls with opposite starting values are needed. With one alone, a raiser that answers
       // a constant would pass too: constant true satisfies the first, constant false the second.
       bool yes = true;
       bool no = false;
       t.DoCanSplitterResizeNode(TPoint{}, n, 0, yes);
       t.DoCanSplitterResizeNode(TPoint{}, n, 0, no);
       return yes && !no;
     }},
    {"DoPaintBackground leaves the area to the tree",
     [](RaiserTree& t, PArborNode) { return !t.DoPaintBackground(t.Canvas(), TRect{}); }},
    {"DoGetCellContentMargin is zero",
     [](RaiserTree& t, PArborNode n) {
       // A null canvas is passed, so the margin must be obtainable outside painting.
       const TPoint m =
           t.DoGetCellContentMargin(n, 0, TArborContentMarginKind::cmkAllSides, nullptr);
       return m.X == 0 && m.Y == 0;
     }},
    {"ColumnIsEmpty answers empty",
     [](RaiserTree& t, PArborNode n) { return t.BaseColumnIsEmpty(n, 0); }},
    {"DoIncrementalSearch matches",
     [](RaiserTree& t, PArborNode n) { return t.BaseIncrementalSearch(n) == 0; }},
    {"DoGetNodeWidth and DoGetNodeExtraWidth are zero",
     [](RaiserTree& t, PArborNode n) {
       return t.BaseNodeWidth(n) == 0 && t.BaseNodeExtraWidth(n) == 0;
     }},
    {"DoGetNodeHint gives the control's hint",
     [](RaiserTree& t, PArborNode n) {
       // The style starts as hlbForceSingleLine, which is not the expected result. Finding
       // hlbDefault afterwards therefore proves that the raiser wrote it, and did not merely leave
       // the variable alone.
       t.SetHint("control hint");
       TArborTooltipLineBreakStyle style = TArborTooltipLineBreakStyle::hlbForceSingleLine;
       return t.BaseNodeHint(n, style) == "control hint" &&
              style == TArborTooltipLineBreakStyle::hlbDefault;
     }},
};

// The tree has the default four rows, so Row(0) has a next sibling; the DoCompare entry relies on
// that when it passes n->NextSibling as its second node.
TEST(ArborRaisers, DefaultsWithoutHandlers) {
  RaiserTree tree;
  for (const DefaultCase& c : kDefaultCases) {
    // Puts the case name into the failure message. All entries share the one EXPECT_TRUE below, so
    // without it a failure would not tell which raiser broke.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.holds(tree, tree.Row(0)));
  }
}

// ---- A handler's answer and Sender --------------------------------------------------

// Each case installs a handler that records its Sender and turns the default
// answer round, then answers whether the raiser returned the handler's answer.
struct HandlerCase {
  const char* name;
  // Selects the object expected as Sender: true for events that pass the header, false for those
  // that pass the tree.
  bool headerSender;
  // The last argument receives the Sender. It is an untyped pointer so that tree and header
  // senders fit the same table, and it stays null when the handler is not called, which makes the
  // later comparison fail.
  std::function<bool(RaiserTree&, PArborNode, const void*&)> run;
};

// The handlers capture by reference, some of them locals of the run function such as clicked or x,
// and they stay installed after it returns. Nothing may raise them later, so a new case has to
// trigger its event inside its own run.
const HandlerCase kHandlerCases[] = {
    {"OnDragAllowed", false,
     [](RaiserTree& t, PArborNode n, const void*& sender) {
       t.OnDragAllowed = [&](TBaseArborTree* s, PArborNode, TColumnIndex, bool& allowed) {
         sender = s;
         allowed = true;
       };
       return t.DoBeforeDrag(n, 0);
     }},
    {"OnCollapsing", false,
     [](RaiserTree& t, PArborNode n, const void*& sender) {
       t.OnCollapsing = [&](TBaseArborTree* s, PArborNode, bool& allowed) {
         sender = s;
         allowed = false;
       };
       return !t.DoCollapsing(n);
     }},
    {"OnCompareNodes", false,
     [](RaiserTree& t, PArborNode n, const void*& sender) {
       t.OnCompareNodes = [&](TBaseArborTree* s, PArborNode, PArborNode, TColumnIndex,
                              int& result) {
         sender = s;
         result = -5;
       };
       // The node is compared with itself, for which a real comparison would give 0, so -5 can
       // come from nowhere but the handler.
       return t.DoCompare(n, n, 0) == -5;
     }},
    {"OnFocusChanging", false,
     [](RaiserTree& t, PArborNode n, const void*& sender) {
       t.OnFocusChanging = [&](TBaseArborTree* s, PArborNode, PArborNode, TColumnIndex,
                               TColumnIndex, bool& allowed) {
         sender = s;
         // Turning the value round, instead of setting it, also checks what the handler was given.
         // Column 2 is refused by default, so allowed arrives as false and leaves as true; had it
         // arrived as true, the raiser would answer false and the case would fail.
         allowed = !allowed;
       };
       return t.DoFocusChanging(nullptr, n, 0, 2);
     }},
    {"OnInitChildren", false,
     [](RaiserTree& t, PArborNode n, const void*& sender) {
       t.OnInitChildren = [&](TBaseArborTree* s, PArborNode, uint32_t& count) {
         sender = s;
         count = 9;
       };
       // The count starts at 0 and must read 9 afterwards, while the true answer says that
       // somebody was asked. The entry without a handler shows the opposite pair: false and an
       // unchanged count.
       uint32_t count = 0;
       return t.DoInitChildren(n, count) && count == 9;
     }},
    {"OnKeyAction", false,
     [](RaiserTree& t, PArborNode, const void*& sender) {
       t.OnKeyAction = [&](TBaseArborTree* s, TVirtualKey& key, TShiftState&, bool& doDefault) {
         sender = s;
         // The handler does two things at once: it replaces the key and forbids the default. The
         // new key must reach the caller even though the answer is false.
         key = TVirtualKey::vkUp;
         doDefault = false;
       };
       TVirtualKey key = TVirtualKey::vkDown;
       TShiftState shift;
       return !t.DoKeyAction(key, shift) && key == TVirtualKey::vkUp;
     }},
    {"OnPaintBackground", false,
     [](RaiserTree& t, PArborNode, const void*& sender) {
       t.OnPaintBackground = [&](TBaseArborTree* s, TArborCanvas&, const TRect&, bool& handled) {
         sender = s;
         handled = true;
       };
       return t.DoPaintBackground(t.Canvas(), TRect{});
     }},
    {"OnGetCursor", false,
     [](RaiserTree& t, PArborNode, const void*& sender) {
       t.OnGetCursor = [&](TBaseArborTree* s, TCursor& cursor) {
         sender = s;
         cursor = crDrag;
       };
       return t.DoGetCursor(crDefault) == crDrag;
     }},
    {"OnGetHeaderCursor", true,
     [](RaiserTree& t, PArborNode, const void*& sender) {
       t.OnGetHeaderCursor = [&](TArborHeader* s, TCursor& cursor) {
         sender = s;
         cursor = crDrag;
       };
       return t.DoGetHeaderCursor(crDefault) == crDrag;
     }},
    {"OnHeaderDragging", true,
     [](RaiserTree& t, PArborNode, const void*& sender) {
       t.OnHeaderDragging = [&](TArborHeader* s, TColumnIndex, bool& allowed) {
         sender = s;
         allowed = false;
       };
       return !t.DoHeaderDragging(1);
     }},
    {"OnHeaderClick", true,
     [](RaiserTree& t, PArborNode, const void*& sender) {
       // Starts at kNoColumn so that a handler that was not called cannot be mistaken for a click
       // on column 3. This raiser returns nothing, so the recorded column stands in for the
       // answer.
       TColumnIndex clicked = kNoColumn;
       t.OnHeaderClick = [&](TArborHeader* s, const TArborHeaderHitInfo& hit) {
         sender = s;
         clicked = hit.Column;
       };
       TArborHeaderHitInfo hit;
       hit.Column = 3;
       t.DoHeaderClick(hit);
       return clicked == 3;
     }},
    {"OnHeaderMouseDown", true,
     [](RaiserTree& t, PArborNode, const void*& sender) {
       int x = 0;
       t.OnHeaderMouseDown = [&](TArborHeader* s, TMouseButton, TShiftState, int px, int) {
         sender = s;
         x = px;
       };
       // The position is x 12, y 3. The two differ, so a raiser that swapped them would record 3
       // and fail.
       t.DoHeaderMouseDown(TMouseButton::mbLeft, {}, 12, 3);
       return x == 12;
     }},
};

TEST(ArborRaisers, HandlersAnswerWithTheirSender) {
  for (const HandlerCase& c : kHandlerCases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case keeps the handler of one case from answering in the next, and
    // gives up the references to locals that the previous handler still holds.
    RaiserTree tree;
    const void* sender = nullptr;
    EXPECT_TRUE(c.run(tree, tree.Row(0), sender));
    if (c.headerSender) {
      EXPECT_EQ(sender, &tree.Header());
    } else {
      // The handler stored a TBaseArborTree pointer as an untyped one, and comparing untyped
      // pointers adjusts nothing. Converting to the same base class first yields the same address
      // even if the base does not start where the derived object does.
      EXPECT_EQ(sender, static_cast<TBaseArborTree*>(&tree));
    }
  }
}

// ---- Raisers that do more ------------------------------------------------------------

TEST(ArborRaisers, CheckingUnderReadOnlyRefusesWithoutAsking) {
  RaiserTree tree;
  int asked = 0;
  // The handler counts its calls and leaves the bool alone, so the true answer further down is the
  // default passing through it.
  tree.OnChecking = [&](TBaseArborTree*, PArborNode, TCheckState&, bool&) { ++asked; };
  auto& o = tree.TreeOptions();
  // Under toReadOnly the answer must be false before the event is raised: a handler that was asked
  // could allow the change or act on one that cannot happen.
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toReadOnly);
  TCheckState state = TCheckState::csCheckedNormal;
  EXPECT_FALSE(tree.DoChecking(tree.Row(0), state));
  EXPECT_EQ(asked, 0);
  // Taking the option off the same tree again shows that the option alone caused the refusal, and
  // that the handler was connected all along.
  o.SetMiscOptions(o.MiscOptions() - TArborMiscOption::toReadOnly);
  EXPECT_TRUE(tree.DoChecking(tree.Row(0), state));
  EXPECT_EQ(asked, 1);
}

// The event stands for a real difference in the state set. A request that adds what is already
// there, or removes what is not, ends with the same set and stays silent.
TEST(ArborRaisers, StateChangeRaisedOnlyForRealChanges) {
  const struct {
    const char* name;
    TS before;
    TS enter;
    TS leave;
    bool raised;
    // The states expected afterwards follow from adding enter and then removing leave. For the
    // state named in both: {tsSizing} plus {tsSizing} stays {tsSizing}, and minus {tsSizing,
    // tsHint} leaves the empty set, which differs from before and so is raised.
    TS after;
  } cases[] = {
      {"entering a set state", TS{T::tsHint}, TS{T::tsHint}, {}, false, TS{T::tsHint}},
      {"leaving a state that is not set",
       TS{T::tsHint},
       {},
       TS{T::tsScrolling},
       false,
       TS{T::tsHint}},
      {"both at once", TS{T::tsHint}, TS{T::tsHint}, TS{T::tsScrolling}, false, TS{T::tsHint}},
      {"entering a new state",
       TS{T::tsHint},
       TS{T::tsScrolling},
       {},
       true,
       TS{T::tsHint, T::tsScrolling}},
      {"a state named in both is left",
       TS{T::tsSizing},
       TS{T::tsSizing},
       TS{T::tsSizing, T::tsHint},
       true,
       {}},
      {"leaving a set state", TS{T::tsHint}, {}, TS{T::tsHint}, true, {}},
  };
  // Limits the final comparison to the states the cases use, so that another state the tree may
  // hold on its own account does not disturb it.
  const TS watched{T::tsHint, T::tsScrolling, T::tsSizing};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaiserTree tree;
    // The starting states are entered before the handler is installed, so this change is not
    // counted.
    tree.DoStateChange(c.before);
    int raised = 0;
    TS enter;
    TS leave;
    tree.OnStateChange = [&](TBaseArborTree*, TS e, TS l) {
      ++raised;
      enter = e;
      leave = l;
    };
    tree.DoStateChange(c.enter, c.leave);
    // The handler writes to locals declared after the tree, which are destroyed before it.
    // Removing it here keeps a state change during the tree's destruction from writing to them.
    tree.OnStateChange = nullptr;
    EXPECT_EQ(raised, c.raised ? 1 : 0);
    if (c.raised) {
      // The handler gets the sets unfiltered. When tsSizing is both entered and left, it still
      // appears in both arguments, so a handler must not read them as the exact difference.
      EXPECT_EQ(enter, c.enter) << "the sets as requested";
      EXPECT_EQ(leave, c.leave);
    }
    EXPECT_EQ(tree.TreeStates() * watched, c.after);
  }
}

// The raiser asks for the starting node and then for its parents, until a handler gives a menu,
// clears askParent or the top level has been asked. The chain here is grandChild, child, top.
TEST(ArborRaisers, PopupMenuAsksAncestorsWhileAllowed) {
  RaiserTree tree(2);
  PArborNode top = tree.Row(0);
  PArborNode child = tree.AddChild(top);
  PArborNode grandChild = tree.AddChild(child);
  QMenu menu;
  const struct {
    const char* name;
    PArborNode from;
    PArborNode menuAt;  // the node whose menu the handler gives
    PArborNode stopAt;  // the node at which the handler sets AskParent false
    // The nodes in the order in which they should be asked. A walk that goes one step too far
    // fails here even when the menu it returns is right.
    std::vector<PArborNode> asked;
    bool found;
  } cases[] = {
      {"the grandparent's menu serves", grandChild, top, nullptr, {grandChild, child, top}, true},
      {"the node's own menu ends the walk", grandChild, grandChild, nullptr, {grandChild}, true},
      {"AskParent false stops without a menu", grandChild, top, grandChild, {grandChild}, false},
      {"the walk never asks for the root", child, nullptr, nullptr, {child, top}, false},
      {"without a node the handler is asked once", nullptr, nullptr, nullptr, {nullptr}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PArborNode> asked;
    tree.OnGetPopupMenu = [&](TBaseArborTree*, PArborNode node, TColumnIndex column, TPoint,
                              bool& askParent, QMenu*& popup) {
      asked.push_back(node);
      // The flag has to be true again at each step, so a handler that ignores it lets the walk go
      // on.
      EXPECT_TRUE(askParent);
      if (node == nullptr) {
        // The call passes column 1, yet without a node the handler must see kNoColumn.
        EXPECT_EQ(column, kNoColumn);
      }
      // The null test matters in the last case, where node and menuAt are both null: comparing
      // them alone would hand out the menu and contradict the expected result. The stopAt line
      // below needs its test for the same reason.
      if (node != nullptr && node == c.menuAt) popup = &menu;
      if (node != nullptr && node == c.stopAt) askParent = false;
    };
    EXPECT_EQ(tree.DoGetPopupMenu(c.from, 1, TPoint{5, 5}) != nullptr, c.found);
    EXPECT_EQ(asked, c.asked);
  }
}

// OnFreeNode lets the application release what it attached to a node. A node that was neither
// initialised nor asked for its data has nothing attached, so deleting it raises no event.
TEST(ArborRaisers, FreeNodeOnlyForInitialisedOrUsedNodes) {
  const struct {
    const char* name;
    std::function<void(RaiserTree&, PArborNode)> touch;
    int freed;
  } cases[] = {
      {"never initialised nor used", [](RaiserTree&, PArborNode) {}, 0},
      {"initialised", [](RaiserTree& t, PArborNode n) { t.EnsureNodeInitialized(n); }, 1},
      {"its data was taken", [](RaiserTree& t, PArborNode n) { t.GetNodeData(n); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts without rows so that the data size is in place before the one node is created.
    RaiserTree tree(0);
    tree.SetNodeDataSize(4);
    tree.SetRootNodeCount(1);
    PArborNode node = tree.RootNode()->FirstChild;  // not initialised by the walk
    // If the node were initialised already, the first case would fail and the other two would
    // prove nothing, so the test stops here.
    ASSERT_FALSE(node->States.contains(TArborNodeState::vsInitialized));
    c.touch(tree, node);
    int freed = 0;
    // Installed after the touch step, so only what DeleteNode raises is counted.
    tree.OnFreeNode = [&](TBaseArborTree*, PArborNode) { ++freed; };
    tree.DeleteNode(node);
    EXPECT_EQ(freed, c.freed);
  }
}

TEST(ArborRaisers, FreeNodeForgetsTheTreesReferences) {
  RaiserTree tree;
  tree.Show();
  // The click makes row 1 the focused node, and the drop target is then set to the same node. The
  // tree thus refers to it in several ways at the moment it is deleted.
  tree.Click(tree.RowPoint(1));
  PArborNode node = tree.Row(1);
  tree.SetDropTarget(node, TDropMode::dmOnNode);
  ASSERT_EQ(tree.FocusedNode(), node);
  // From here on the local pointer refers to a freed node and must not be followed. The checks
  // below read the tree's own references and compare them with null.
  tree.DeleteNode(node);
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  EXPECT_EQ(tree.DropTargetNode(), nullptr);
  EXPECT_EQ(tree.HotNode(), nullptr);
  EXPECT_EQ(tree.RangeAnchor(), nullptr);
}

TEST(ArborRaisers, ImageIndexExWinsOverThePlainEvent) {
  RaiserTree tree;
  ArborImageList list(16, 16);
  int plain = 0;
  tree.OnGetImageIndex = [&](TBaseArborTree*, PArborNode, TArborImageKind, TColumnIndex, bool&,
                             int& index) {
    ++plain;
    index = 1;
  };
  bool ghosted = false;
  int index = -1;
  // The plain event can set the index but has no list parameter, so the raiser returns null and
  // the caller has to find a list elsewhere.
  EXPECT_EQ(tree.DoGetImageIndex(tree.Row(0), TArborImageKind::ikNormal, 0, ghosted, index),
            nullptr);
  EXPECT_EQ(index, 1);
  // The plain handler stays assigned on purpose. Its counter must remain at 1, which shows that
  // the two events are alternatives and not asked one after the other.
  tree.OnGetImageIndexEx = [&](TBaseArborTree*, PArborNode, TArborImageKind, TColumnIndex, bool&,
                               int& i, ArborImageList*& images) {
    i = 2;
    images = &list;
  };
  EXPECT_EQ(tree.DoGetImageIndex(tree.Row(0), TArborImageKind::ikNormal, 0, ghosted, index), &list);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(plain, 1) << "only the extended event is asked once it is assigned";
}

TEST(ArborRaisers, CellContentMarginPerKind) {
  RaiserTree tree;
  tree.OnBeforeCellPaint = [](TBaseArborTree*, TArborCanvas&, PArborNode, TColumnIndex,
                              TArborCellPaintMode mode, TRect cellRect, TRect& content) {
    if (mode != TArborCellPaintMode::cpmGetContentMargin) return;  // painting asks too
    // The margin is not returned directly: the handler shrinks the content rectangle, and the
    // raiser takes the difference from the cell rectangle. Four different insets (1, 2, 3, 4)
    // reveal any mixed-up side.
    content = TRect{cellRect.Left + 1, cellRect.Top + 2, cellRect.Right - 3, cellRect.Bottom - 4};
  };
  tree.Show();
  // From these insets cmkAllSides gives 1 + 3 = 4 across and 2 + 4 = 6 down, cmkTopLeft gives 1
  // and 2, and cmkBottomRight gives 3 and 4.
  const struct {
    TArborContentMarginKind kind;
    TPoint margin;
  } cases[] = {
      {TArborContentMarginKind::cmkAllSides, TPoint{4, 6}},
      {TArborContentMarginKind::cmkTopLeft, TPoint{1, 2}},
      {TArborContentMarginKind::cmkBottomRight, TPoint{3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const TPoint m = tree.DoGetCellContentMargin(tree.Row(0), 1, c.kind, nullptr);
    EXPECT_EQ(m.X, c.margin.X);
    EXPECT_EQ(m.Y, c.margin.Y);
  }
}

TEST(ArborRaisers, ColumnResizeNeedsAWindowAndNoHeaderResizing) {
  RaiserTree tree;
  std::vector<TColumnIndex> resized;
  tree.OnColumnResize = [&](TArborHeader* sender, TColumnIndex column) {
    EXPECT_EQ(sender, &tree.Header());
    resized.push_back(column);
  };
  tree.Header().Columns().Items(1)->SetWidth(120);
  EXPECT_TRUE(resized.empty()) << "no window yet";
  tree.Show();
  // Showing the tree may report columns of its own, so the list is emptied to leave just the
  // effect of the next SetWidth.
  resized.clear();
  // The width must differ from the 120 set before; setting 120 again would be no change to report.
  tree.Header().Columns().Items(1)->SetWidth(130);
  EXPECT_EQ(resized, (std::vector<TColumnIndex>{1}));
  resized.clear();
  // Spreads 10 pixels over columns 0 to 1. Their widths do change, but not through a resize of a
  // single column.
  tree.Header().ResizeColumns(10, 0, 1);
  EXPECT_TRUE(resized.empty()) << "the header resizing its columns reports nothing per column";
}

TEST(ArborRaisers, KeyActionChangesOrStopsARealKey) {
  RaiserTree tree(6);
  tree.Show();
  // Row 3 of six leaves room on both sides: an unchanged Down would reach row 4 and an unhandled
  // End row 5, so both differ from the expected row 2.
  tree.Click(tree.RowPoint(3));
  tree.OnKeyAction = [](TBaseArborTree*, TVirtualKey& key, TShiftState&, bool& doDefault) {
    // Replacing the key while doDefault stays true makes the tree carry out its normal action for
    // the new key: from row 3 the focus goes up to row 2.
    if (key == TVirtualKey::vkDown) key = TVirtualKey::vkUp;  // Down moves up
    if (key == TVirtualKey::vkEnd) doDefault = false;
  };
  tree.Key(Qt::Key_Down);
  EXPECT_EQ(tree.FocusedNode(), tree.Row(2));
  tree.Key(Qt::Key_End);
  EXPECT_EQ(tree.FocusedNode(), tree.Row(2)) << "the handler swallowed End";
}

TEST(ArborRaisers, ShowScrollBarFollowsTheContent) {
  RaiserTree tree(3);
  std::vector<std::pair<int, bool>> shown;
  tree.OnShowScrollBar = [&](TBaseArborTree*, int bar, bool show) {
    shown.emplace_back(bar, show);
  };
  tree.Show(500, 200);
  // Has to stop the test, because back() on an empty vector is undefined.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), std::make_pair(SB_HORZ, false));
  // Searched for anywhere in the list, since the vertical bar's report is not the last one and
  // reports may repeat.
  EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(SB_VERT, false)), shown.end());
  EXPECT_FALSE(tree.verticalScrollBar()->isVisible());
  // Drops the reports from showing the tree, so a (SB_VERT, true) found below must come from the
  // growth to 40 rows.
  shown.clear();
  tree.SetRootNodeCount(40);
  // Lets pending events run before the bar's report and visibility are read.
  QApplication::processEvents();
  EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(SB_VERT, true)), shown.end());
  EXPECT_TRUE(tree.verticalScrollBar()->isVisible());
}

TEST(ArborRaisers, DragExpandOpensACollapsedDropTarget) {
  RaiserTree tree;
  tree.AddChild(tree.Row(1));
  tree.Show();
  tree.SetDropTarget(tree.Row(1), TDropMode::dmOnNode);
  // Takes no argument: the node to open is the current drop target, so SetDropTarget has to come
  // first.
  tree.DoDragExpand();
  EXPECT_TRUE(tree.GetExpanded(tree.Row(1)));
  tree.SetDropTarget(tree.Row(2), TDropMode::dmOnNode);
  tree.DoDragExpand();
  EXPECT_FALSE(tree.GetExpanded(tree.Row(2))) << "a node without children stays";
}

}  // namespace
}  // namespace orvelle
