// The class hooks through which a descendant tree substitutes the classes of
// its parts (columns, column set, header, hint window, options), and the
// overridable queries behind check images, level differences, pop-up menus
// and the canvas font watch.

#include <gtest/gtest.h>

#include <QFont>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "widgets/tree/draw_tree.h"
#include "widgets/tree/hint_window.h"
#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

// Checks which objects a tree builds for its parts and which methods it asks while it works, using
// small derived classes whose type or counters give the answer. HookedTree's factory methods make
// the Hooked parts, except the column set, which HookedHeader makes in turn. QueryTree and
// OverridingTree replace or count single answers and leave the rest to their base classes. The
// tests drive them through direct calls, a tooltip event, clicks and painting, then compare types,
// pointers and counts.
class HookedColumn : public TArborTreeColumn {
 public:
  using TArborTreeColumn::TArborTreeColumn;
};

class HookedColumns : public TArborTreeColumns {
 public:
  using TArborTreeColumns::TArborTreeColumns;
};

class HookedHeader : public TArborHeader {
 public:
  using TArborHeader::TArborHeader;

 protected:
  // The column set is the one part that the header creates, not the tree, so substituting it takes
  // a header class as well.
  std::unique_ptr<TArborTreeColumns> ColumnsClass() override {
    return std::make_unique<HookedColumns>(this);
  }
};

class HookedHintWindow : public TArborTreeHintWindow {
 public:
  // Counts the call and leaves the measuring to the base class, so the window still gets its
  // normal size while the test can tell how often it was asked.
  TRect CalcHintRect(int maxWidth, const std::string& hint, const TArborHintData* data) override {
    ++sized;
    return TArborTreeHintWindow::CalcHintRect(maxWidth, hint, data);
  }
  int sized = 0;
};

class HookedOptions : public TStringTreeOptions {
 public:
  using TStringTreeOptions::TStringTreeOptions;
};

// Every part of its own class. Its constructor sets up columns: the header
// made there is already the descendant's.
class HookedTree : public test::ProbeTree {
 public:
  // Virtual calls made while a base constructor runs don't reach this class. The header can be a
  // HookedHeader only because its creation waits until this body, or later code, asks for it.
  HookedTree() {
    SetDefaultText("");
    // Forty characters can't fit a column of 80 pixels, which would leave 2 pixels for each. Every
    // cell is therefore cut off, the condition for the tooltip tested below.
    OnGetText = [](TBaseArborTree*, PArborNode, TColumnIndex, TVSTTextType, std::string& text) {
      text = std::string(40, 'x');
    };
    for (int i = 0; i < 2; ++i) Header().Columns().Add()->SetWidth(80);
    Header().SetMainColumn(0);
    Header().SetOptions(Header().Options() + TArborHeaderOption::hoVisible);
    SetRootNodeCount(3);
  }
  // Gives null both when no hint window exists yet and when the existing one is of another class,
  // so a non-null result proves that GetHintWindowClass was used.
  HookedHintWindow* HookedHint() const { return dynamic_cast<HookedHintWindow*>(HintWindow()); }

 protected:
  std::unique_ptr<TArborTreeColumn> GetColumnClass(TArborTreeColumns* owner) override {
    return std::make_unique<HookedColumn>(owner);
  }
  std::unique_ptr<TArborHeader> GetHeaderClass() override {
    return std::make_unique<HookedHeader>(this);
  }
  std::unique_ptr<TArborTreeHintWindow> GetHintWindowClass() override {
    return std::make_unique<HookedHintWindow>();
  }
  std::unique_ptr<TCustomArborTreeOptions> GetOptionsClass() override {
    return std::make_unique<HookedOptions>(this);
  }
};

TEST(ArborClassHooks, DescendantSubstitutesEveryPart) {
  HookedTree tree;
  // On a reference to a polymorphic object, typeid reports the exact dynamic class. A plain
  // TArborHeader fails here, and so would a class derived further.
  EXPECT_EQ(typeid(tree.Header()), typeid(HookedHeader));
  EXPECT_EQ(typeid(tree.Header().Columns()), typeid(HookedColumns));
  for (int i = 0; i < tree.Header().Columns().Count(); ++i) {
    EXPECT_EQ(typeid(*tree.Header().Columns().Items(i)), typeid(HookedColumn)) << i;
  }
  // Through this reference the name TreeOptions is looked up in the base class, while typeid still
  // sees the object that GetOptionsClass made.
  const TBaseArborTree& base = tree;
  EXPECT_EQ(typeid(base.TreeOptions()), typeid(HookedOptions));
  EXPECT_EQ(tree.HintWindow(), nullptr) << "made when a hint first shows";

  // A cut cell shows its tooltip in the descendant's hint window.
  tree.resize(300, 200);
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  // The x of 40 is the middle of the first column, 80 wide, and the y lies 5 pixels below the
  // header, inside the first row.
  const QPoint p(40, tree.HeaderRect().Height() + 5);
  QHelpEvent help(QEvent::ToolTip, p, tree.viewport()->mapToGlobal(p));
  // sendEvent delivers the event before it returns, so the hint window can be checked at once,
  // without waiting for a tooltip delay.
  QApplication::sendEvent(tree.viewport(), &help);
  ASSERT_NE(tree.HookedHint(), nullptr);
  EXPECT_TRUE(tree.HookedHint()->isVisible());
  // One tooltip measures the hint exactly once; a second call to CalcHintRect for the same event
  // would fail here.
  EXPECT_EQ(tree.HookedHint()->sized, 1);
}

// The base classes of each tree class, when no descendant overrides a hook.
struct DefaultPartsCase {
  const char* name;
  // A factory instead of a finished tree, so that each tree is created inside the loop and
  // destroyed before the next case starts.
  std::function<std::unique_ptr<TBaseArborTree>()> make;
  // type_info can't be copied, hence the reference. The object that typeid refers to lives until
  // the program ends.
  const std::type_info& options;
};

TEST(ArborClassHooks, DefaultPartsPerTreeClass) {
  const DefaultPartsCase cases[] = {
      {"base tree", [] { return std::make_unique<TBaseArborTree>(); },
       typeid(TCustomArborTreeOptions)},
      {"custom string tree", [] { return std::make_unique<TCustomArborStringTree>(); },
       typeid(TCustomStringTreeOptions)},
      {"string tree", [] { return std::make_unique<TArborStringTree>(); },
       typeid(TStringTreeOptions)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TBaseArborTree> tree = c.make();
    EXPECT_EQ(typeid(tree->TreeOptions()), c.options);
    EXPECT_EQ(typeid(tree->Header()), typeid(TArborHeader));
    EXPECT_EQ(typeid(tree->Header().Columns()), typeid(TArborTreeColumns));
    // A new tree may have no columns, so one is added to see which class the default
    // GetColumnClass makes.
    EXPECT_EQ(typeid(*tree->Header().Columns().Add()), typeid(TArborTreeColumn));
  }
}

// ---- The overridable queries ---------------------------------------------------------

class QueryTree : public test::ProbeTree {
 public:
  using TBaseArborTree::fontChanged_;
  using TBaseArborTree::HasPopupMenu;
  using TBaseArborTree::HookCanvasFont;
  using TBaseArborTree::UnhookCanvasFont;

  // The light list is replaced by the tree's own.
  ArborImageList* GetCheckImageListFor(TCheckImageKind kind) const override {
    // Only the light kind is answered here. The dark and system kinds reach the base, which lets
    // one test compare replaced and inherited answers.
    if (kind == TCheckImageKind::ckLight) return &ownChecks;
    return ProbeTree::GetCheckImageListFor(kind);
  }
  void CanvasFontChanged(TArborFont& font) override {
    ++fontChanges;
    ProbeTree::CanvasFontChanged(font);
  }
  // Mutable because the const query above hands out a non-const pointer to it.
  mutable ArborImageList ownChecks{16, 16};
  int fontChanges = 0;
};

TEST(ArborQueries, CheckImageListPerKind) {
  QueryTree tree;
  // The qualified name switches off virtual dispatch and so reaches the base's light list, which
  // the override hides from ordinary calls.
  const ArborImageList* shared =
      tree.TBaseArborTree::GetCheckImageListFor(TCheckImageKind::ckLight);
  const ArborImageList* dark = tree.GetCheckImageListFor(TCheckImageKind::ckDark);
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(dark, nullptr);
  EXPECT_NE(shared, dark);
  EXPECT_EQ(tree.GetCheckImageListFor(TCheckImageKind::ckSystem), nullptr);
  EXPECT_EQ(tree.CheckImages(), nullptr) << "a new tree draws system check boxes";
  tree.SetCheckImageKind(TCheckImageKind::ckDark);
  EXPECT_EQ(tree.CheckImages(), dark);
  // Going from dark to light shows that CheckImages follows each change of kind through the
  // virtual query, and doesn't stay with the list found first.
  tree.SetCheckImageKind(TCheckImageKind::ckLight);
  EXPECT_EQ(tree.CheckImages(), &tree.ownChecks) << "the override supplies the list";
}

// The result is the level of the second node minus that of the first. With top and other on level
// 0, child on 1 and grandChild on 2, going from grandChild to other gives 0 - 2 = -2, although
// they are in different branches. A null node gives 0.
TEST(ArborQueries, CountLevelDifference) {
  QueryTree tree;
  tree.SetRootNodeCount(2);
  PArborNode top = tree.GetFirst();
  PArborNode other = top->NextSibling;
  PArborNode child = tree.AddChild(top);
  PArborNode grandChild = tree.AddChild(child);
  const struct {
    const char* name;
    PArborNode from;
    PArborNode to;
    int difference;
  } cases[] = {
      {"siblings", top, other, 0},
      {"down two levels", top, grandChild, 2},
      {"up two levels", grandChild, other, -2},
      {"down one", top, child, 1},
      {"a missing node", top, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tree.CountLevelDifference(c.from, c.to), c.difference);
  }
}

TEST(ArborQueries, HasPopupMenu) {
  QueryTree tree;
  tree.SetRootNodeCount(2);
  PArborNode top = tree.GetFirst();
  PArborNode child = tree.AddChild(top);
  QMenu own;
  QMenu topMenu;
  // With neither a handler nor a menu on the tree there is nothing to show, which is the starting
  // point for the steps below.
  EXPECT_FALSE(tree.HasPopupMenu(child, 0, TPoint{}));
  tree.OnGetPopupMenu = [&](TBaseArborTree*, PArborNode node, TColumnIndex, TPoint, bool&,
                            QMenu*& menu) {
    // Answers for top alone and leaves menu untouched for other nodes. A true result for child can
    // thus only come from asking its parent too.
    if (node == top) menu = &topMenu;
  };
  EXPECT_TRUE(tree.HasPopupMenu(child, 0, TPoint{})) << "the parent's menu serves the child";
  EXPECT_FALSE(tree.HasPopupMenu(top->NextSibling, 0, TPoint{}));
  // The tree's own menu is the last resort: the second root node, refused a moment ago, now has
  // one although the handler still gives it nothing.
  tree.SetPopupMenu(&own);
  EXPECT_TRUE(tree.HasPopupMenu(top->NextSibling, 0, TPoint{}));
}

TEST(ArborQueries, CanvasFontWatchKeepsThePreviousNotification) {
  QueryTree tree;
  TArborCanvas canvas;
  int previous = 0;
  // Set before the first hook, so this is the notification that the watch has to call and later
  // put back.
  canvas.Font().OnChange = [&] { ++previous; };
  tree.HookCanvasFont(canvas);
  // If this call saved the handler it finds installed, that would be the tree's own, and the
  // counter's notification would be lost.
  tree.HookCanvasFont(canvas);  // a second hook keeps the first one's notification
  // Cleared after hooking so that only the colour change on the next line can set it.
  tree.fontChanged_ = false;
  canvas.Font().SetColor(clRed);
  EXPECT_TRUE(tree.fontChanged_);
  EXPECT_EQ(tree.fontChanges, 1);
  EXPECT_EQ(previous, 1) << "passed on once";
  // One unhook undoes both hooks. The blue colour then raises previous from 1 to 2, while
  // fontChanges stays at 1.
  tree.UnhookCanvasFont(canvas);
  tree.fontChanged_ = false;
  canvas.Font().SetColor(clBlue);
  EXPECT_FALSE(tree.fontChanged_);
  EXPECT_EQ(tree.fontChanges, 1);
  EXPECT_EQ(previous, 2) << "the old notification is back";
}

// A tree without texts of its own answers with its font, an empty
// rectangle and an empty text; asked through the base class, the string
// tree answers with the cell's.
TEST(ArborQueries, TextInfoPerTreeClass) {
  // The two fonts differ in size and weight, so the result tells whether the call wrote the tree's
  // font or left the one passed in.
  QFont treeFont;
  treeFont.setPixelSize(17);
  treeFont.setBold(true);
  QFont asked;
  asked.setPixelSize(9);
  const struct {
    const char* name;
    std::function<std::unique_ptr<TBaseArborTree>()> make;
  } cases[] = {
      {"base tree", [] { return std::make_unique<TBaseArborTree>(); }},
      {"draw tree", [] { return std::make_unique<TCustomArborDrawTree>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TBaseArborTree> tree = c.make();
    tree->setFont(treeFont);
    tree->SetRootNodeCount(1);
    QFont font = asked;
    // Rectangle and text start with values that aren't empty; otherwise a call that wrote nothing
    // would pass the checks as well.
    TRect r{1, 2, 30, 40};
    std::string text = "left over";
    tree->GetTextInfo(tree->GetFirst(), kNoColumn, font, r, text);
    EXPECT_EQ(font, treeFont);
    EXPECT_EQ(r, TRect{});
    EXPECT_EQ(text, "");
  }

  test::ProbeTree strings;
  strings.SetRootNodeCount(1);
  strings.OnGetText = [](TBaseArborTree*, PArborNode, TColumnIndex, TVSTTextType,
                         std::string& text) { text = "example.org"; };
  // The call goes through the base type to show that GetTextInfo is dispatched to the string
  // tree's version.
  TBaseArborTree& base = strings;
  QFont font = asked;
  TRect r;
  std::string text;
  base.GetTextInfo(strings.GetFirst(), kNoColumn, font, r, text);
  EXPECT_EQ(text, "example.org");
  EXPECT_EQ(font, asked) << "the cell's font, not the tree's";
  EXPECT_FALSE(r.IsEmpty());
}

// Answers every query below itself, counting the calls.
class OverridingTree : public test::InteractionTree {
 public:
  // Gives the tree a single red image at index 0 and a handler that assigns it, so that the image
  // queries have something to find, measure and place.
  OverridingTree() : InteractionTree(3) {
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    images.Add({square});
    SetImages(&images);
    OnGetImageIndex = [](TBaseArborTree*, PArborNode, TArborImageKind kind, TColumnIndex column,
                         bool&, int& index) {
      // State and overlay images keep the index they came with. The test on column also lets
      // negative column numbers through, besides column 0.
      if (column <= 0 && kind != TArborImageKind::ikState && kind != TArborImageKind::ikOverlay) {
        index = 0;
      }
    };
  }
  // This override and the ones after it follow one pattern: count under the method's own name,
  // then return the base's answer, so the tree behaves as it would without them.
  int DetermineLineImages(PArborNode node, TLineImage& lines) override {
    ++calls["DetermineLineImages"];
    return InteractionTree::DetermineLineImages(node, lines);
  }
  TScrollDirections DetermineScrollDirections(int x, int y) override {
    ++calls["DetermineScrollDirections"];
    return InteractionTree::DetermineScrollDirections(x, y);
  }
  void DoPopupMenu(PArborNode node, TColumnIndex column, TPoint p) override {
    ++calls["DoPopupMenu"];
    InteractionTree::DoPopupMenu(node, column, p);
  }
  void GetImageIndex(TArborPaintContext& context, TArborImageKind kind, ArborImageList* defaultList,
                     TArborPaintImageInfo& entry) override {
    ++calls["GetImageIndex"];
    InteractionTree::GetImageIndex(context, kind, defaultList, entry);
  }
  TSize GetImageSize() override {
    ++calls["GetImageSize"];
    return InteractionTree::GetImageSize();
  }
  bool HasImage(PArborNode node, TArborImageKind kind, TColumnIndex column) override {
    ++calls["HasImage"];
    return InteractionTree::HasImage(node, kind, column);
  }
  void PlaceImage(ArborImageList* list, TBiDiMode bidiMode, TArborPaintImageInfo& entry,
                  TRect& contentRect, int vAlign) override {
    ++calls["PlaceImage"];
    InteractionTree::PlaceImage(list, bidiMode, entry, contentRect, vAlign);
  }
  ArborImageList images{16, 16};
  // Looking up a name that was never counted creates an entry of 0, so a query nobody asked shows
  // up as a failed comparison with its name.
  std::map<std::string, int> calls;
};

// Painting, hit testing, scrolling and the pop-up menu ask the descendant.
TEST(ArborQueries, DescendantAnswersTheOverridableQueries) {
  OverridingTree tree;
  tree.Show(500, 200);
  // Grabbing the viewport paints it right away, which brings in the image and line queries without
  // waiting for the event loop.
  tree.viewport()->grab();
  tree.Click(tree.RowPoint(0, 10));
  tree.Click(tree.RowPoint(1, 60), Qt::NoModifier, Qt::RightButton);
  // Called directly with a point inside a row, since no drag or timer is running here that would
  // start the scrolling.
  tree.DoAutoScroll(tree.RowPoint(1, 60).x(), tree.RowPoint(1, 60).y());
  for (const char* query : {"DetermineLineImages", "DetermineScrollDirections", "DoPopupMenu",
                            "GetImageIndex", "GetImageSize", "HasImage", "PlaceImage"}) {
    EXPECT_GT(tree.calls[query], 0) << query;
  }
}

TEST(ArborQueries, PaintingWatchesTheCanvasFont) {
  QueryTree tree;
  tree.SetRootNodeCount(2);
  // The handler runs for each painted cell and changes the font on the canvas. With two rows that
  // makes at least two notifications.
  tree.OnPaintText = [](TBaseArborTree*, TArborCanvas& canvas, PArborNode, TColumnIndex,
                        TVSTTextType) { canvas.Font().SetStyle({TFontStyle::fsBold}); };
  tree.resize(200, 100);
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  tree.viewport()->grab();
  // A lower bound, because showing the window may already have painted the cells before the grab
  // does so again.
  EXPECT_GE(tree.fontChanges, 2) << "one per painted cell whose handler changed the font";
}

}  // namespace
}  // namespace orvelle
