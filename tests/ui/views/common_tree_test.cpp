// The program's string tree: feature flags, node objects, row texts, the
// own context menu, column widening and the default comparison.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QStyle>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/i18n/language.h"
#include "core/storage/support/temp_folder.h"
#include "ui/support/event_loop.h"
#include "ui/support/fake_prompts.h"
#include "ui/views/common_tree.h"

namespace orvelle {
namespace {

using ui::TCommonStringTree;

// One feature mask and what it should switch on. A field may stand for more than one option: drag
// covers the drag mode and full row drag, and the automatic deletion of moved nodes as its
// opposite.
struct FlagCase {
  const char* name;
  uint8_t features;
  bool drag;
  bool checkBoxes;
  bool showRoot;
  bool headerVisible;
  bool headerAutoSort;
  bool multiSelect;
};

TEST(CommonTreeConfigure, FlagsTable) {
  // 103 is 64 + 32 + 4 + 2 + 1, so bits 8 and 16 are clear and neither root lines nor check boxes
  // are expected. The last row sets only 2 and still expects a visible header, since a header has
  // to be seen to be clicked for sorting.
  const FlagCase cases[] = {
      {"table", 103, true, false, false, true, true, true},
      {"nothing", 0, false, false, false, false, false, false},
      {"root lines and check boxes", 8 | 16, false, true, true, false, false, false},
      {"visible header only", 64, false, false, false, true, false, false},
      {"sortable header", 2, false, false, false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each row keeps options set by one mask from leaking into the next.
    TCommonStringTree tree;
    // Room for one pointer per node is there before Configure is called; the node objects are
    // stored in it.
    EXPECT_EQ(tree.NodeDataSize(), static_cast<int>(sizeof(void*)));
    EXPECT_TRUE(tree.Header().Options().contains(TArborHeaderOption::hoDblClickResize));
    tree.Configure(c.features);
    EXPECT_EQ(tree.Features(), c.features);
    const auto& o = tree.TreeOptions();
    EXPECT_EQ(tree.DragMode() == TArborDragMode::dmAutomatic, c.drag);
    EXPECT_EQ(o.MiscOptions().contains(TArborMiscOption::toFullRowDrag), c.drag);
    EXPECT_EQ(o.AutoOptions().contains(TArborAutoOption::toAutoDeleteMovedNodes), !c.drag);
    EXPECT_EQ(o.MiscOptions().contains(TArborMiscOption::toCheckSupport), c.checkBoxes);
    EXPECT_EQ(o.PaintOptions().contains(TArborPaintOption::toShowRoot), c.showRoot);
    EXPECT_EQ(tree.Header().Options().contains(TArborHeaderOption::hoVisible), c.headerVisible);
    EXPECT_EQ(tree.Header().Options().contains(TArborHeaderOption::hoHeaderClickAutoSort),
              c.headerAutoSort);
    EXPECT_EQ(o.SelectionOptions().contains(TArborSelectionOption::toMultiSelect), c.multiSelect);
  }
}

TEST(CommonTreeNodeObjects, StoredPerNodeAndNothingWithoutUserData) {
  TCommonStringTree tree;
  tree.SetRootNodeCount(3);
  int a = 1, b = 2;
  PArborNode first = tree.GetFirst();
  PArborNode second = tree.GetNext(first);
  tree.SetNodeObject(first, &a);
  tree.SetNodeObject(second, &b);
  EXPECT_EQ(tree.GetNodeObject<int>(first), &a);
  EXPECT_EQ(tree.GetNodeObject<int>(second), &b);
  // A node that was never given an object answers null, and so does the null node on the next
  // line.
  EXPECT_EQ(tree.GetNodeObject(tree.GetNext(second)), nullptr);
  EXPECT_EQ(tree.GetNodeObject(nullptr), nullptr);
  tree.SetNodeObject(nullptr, &a);  // nothing to store into

  tree.SetNodeDataSize(0);
  // With a data size of zero there is no place for a pointer: storing one is quietly ignored and
  // reading gives null.
  EXPECT_EQ(tree.NodeData(tree.GetFirst()), nullptr);
  tree.SetNodeObject(tree.GetFirst(), &a);
  EXPECT_EQ(tree.GetNodeObject(tree.GetFirst()), nullptr);
}

// A tree of Rows rows whose cells read "r<row>c<column>" plus Suffix.
class RowsTree {
 public:
  // The text handler is set before the rows are created, because the tree may ask for texts as
  // soon as rows exist.
  RowsTree(int rows, int columns, std::string suffix = "") : suffix_(std::move(suffix)) {
    for (int c = 0; c < columns; ++c) {
      tree.Header().Columns().Add()->SetText("Column " + std::to_string(c));
    }
    // The handler keeps the address of this object, so a RowsTree has to stay where it was built;
    // after a copy or move the handler would still point to the old one.
    tree.OnGetText = [this](TBaseArborTree*, PArborNode node, TColumnIndex column, TVSTTextType,
                            std::string& text) {
      // Row 1, column 2 with the suffix \" \\t\" reads \"r1c2 \\t\". The row number is the node's
      // own index, so hiding a row does not renumber the others.
      text = "r" + std::to_string(node->Index) + "c" + std::to_string(column) + suffix_;
      if (column == emptyColumn) text.clear();
    };
    tree.SetRootNodeCount(static_cast<uint32_t>(rows));
  }
  // Steps forward from the first node. The index has to be below the number of rows, since nothing
  // checks for the end.
  PArborNode Row(int index) {
    PArborNode node = tree.GetFirst();
    while (index-- > 0) node = tree.GetNext(node);
    return node;
  }
  TCommonStringTree tree;
  // The column whose cells are blank. The starting value matches no real column, so all cells have
  // text until a test changes it.
  int emptyColumn = -5;

 private:
  std::string suffix_;
};

TEST(CommonTreeRowsText, TabJoinedTrimmedAndSelectedOnly) {
  RowsTree rows(3, 3, " \t");
  rows.emptyColumn = 1;
  // The option is added to those already set, so the tree keeps its other selection defaults. It
  // is needed because two rows are selected further down.
  rows.tree.TreeOptions().SetSelectionOptions(rows.tree.TreeOptions().SelectionOptions() +
                                              TArborSelectionOption::toMultiSelect);
  std::vector<std::string> lines;
  // kNoColumn asks for all columns. Row 0 is built from \"r0c0 \\t\", a tab, nothing, a tab and
  // \"r0c2 \\t\". Trimming the end removes only the last suffix and leaves three tabs in the
  // middle.
  rows.tree.GetRowsText(false, lines, kNoColumn);
  // The empty column stays as an empty field; only the end of a line is
  // trimmed.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"r0c0 \t\t\tr0c2", "r1c0 \t\t\tr1c2", "r2c0 \t\t\tr2c2"}));

  // The rows are appended to what the list already holds, so a caller who wants only the new ones
  // has to clear it first.
  lines = {"kept"};
  rows.tree.GetRowsText(false, lines, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"kept", "r0c2", "r1c2", "r2c2"}));

  rows.tree.SetSelected(rows.Row(0), true);
  rows.tree.SetSelected(rows.Row(2), true);
  rows.tree.SetVisible(rows.Row(1), false);
  lines.clear();
  rows.tree.GetRowsText(true, lines, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"r0c0", "r2c0"}));
  // Hidden rows are not part of "all rows".
  lines.clear();
  rows.tree.GetRowsText(false, lines, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"r0c0", "r2c0"}));
}

TEST(CommonTreeRowsText, WithoutColumnsColumnZeroOnly) {
  RowsTree rows(2, 0);
  std::vector<std::string> lines;
  // Even without any column, column 0 is asked for its text.
  rows.tree.GetRowsText(false, lines, kNoColumn);
  EXPECT_EQ(lines, (std::vector<std::string>{"r0c0", "r1c0"}));
}

TEST(CommonTreeCompare, TextsIgnoringAsciiCaseUnlessTheEventDecides) {
  // The nodes point at the strings in this vector, so it must not grow or shrink once the pointers
  // are stored. It is declared before the tree and outlives it.
  std::vector<std::string> texts = {"beta", "Alpha", "gamma", "ALPHA22", "\xC3\xA4rger"};
  TCommonStringTree tree;
  tree.Header().Columns().Add();
  // The new rows sort at once (toAutoSort), before they have their texts.
  tree.OnGetText = [&](TBaseArborTree*, PArborNode node, TColumnIndex, TVSTTextType,
                       std::string& text) {
    if (const std::string* s = tree.GetNodeObject<std::string>(node)) text = *s;
  };
  tree.SetRootNodeCount(static_cast<uint32_t>(texts.size()));
  size_t i = 0;
  for (PArborNode n : tree.Nodes()) tree.SetNodeObject(n, &texts[i++]);
  auto order = [&] {
    std::vector<std::string> out;
    for (PArborNode n : tree.Nodes()) out.push_back(*tree.GetNodeObject<std::string>(n));
    return out;
  };
  // Without case, \"alpha\" is the beginning of \"alpha22\" and so comes first. The umlaut begins
  // with a byte above all ASCII letters, which puts \"ärger\" last.
  tree.SortTree(0, TSortDirection::sdAscending);
  EXPECT_EQ(order(),
            (std::vector<std::string>{"Alpha", "ALPHA22", "beta", "gamma", "\xC3\xA4rger"}));
  // With a compare event the event decides: here by reversed length.
  tree.OnCompareNodes = [&](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex, int& r) {
    // The sizes are unsigned, so they are cast before the subtraction; otherwise a shorter b would
    // wrap around. The lengths are 7, 6 (the umlaut takes two bytes), 5, 5 and 4, and the two
    // texts of length 5 keep the order of the previous sort.
    r = static_cast<int>(tree.GetNodeObject<std::string>(b)->size()) -
        static_cast<int>(tree.GetNodeObject<std::string>(a)->size());
  };
  tree.SortTree(0, TSortDirection::sdAscending);
  EXPECT_EQ(order(),
            (std::vector<std::string>{"ALPHA22", "\xC3\xA4rger", "Alpha", "gamma", "beta"}));
}

// Shows separators as \"-\", so their position can be compared together with the captions.
std::vector<std::string> Captions(const QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* a : menu.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

TEST(CommonTreeContextMenu, ItemsAndEnabling) {
  // The captions are compared as English text, so the language is set first.
  GetLanguage().SetLanguage("English");
  RowsTree rows(0, 3);
  TCommonStringTree& tree = rows.tree;
  EXPECT_EQ(tree.DoGetPopupMenu(nullptr, kNoColumn, TPoint{}), nullptr);  // feature off
  tree.Configure(ui::tree_feature::kContextMenu | ui::tree_feature::kMultiSelect);
  QMenu* menu = tree.DoGetPopupMenu(nullptr, kNoColumn, TPoint{});
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Captions(*menu), (std::vector<std::string>{"Copy", "Copy All", "Save to File..."}));
  // The first item is a submenu; its column entries use the header texts.
  QMenu* copy = menu->actions()[0]->menu();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Captions(*copy),
            (std::vector<std::string>{"Copy Line", "-", "Column 0", "Column 1", "Column 2"}));
  EXPECT_EQ(copy->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));

  auto enabled = [&] {
    std::vector<bool> out;
    for (QAction* a : tree.ContextActions()) out.push_back(a->isEnabled());
    return out;
  };
  // Copy, Copy Line, three columns, Copy All, Save to File.
  EXPECT_EQ(enabled(), std::vector<bool>(7, false));
  tree.SetRootNodeCount(2);
  EXPECT_EQ(tree.DoGetPopupMenu(tree.GetFirst(), 0, TPoint{}), menu);  // the same, filled once
  EXPECT_EQ(Captions(*menu).size(), 3u);
  // Rows alone enable only the two items that work on the whole tree, Copy All and Save to File.
  // The five copy items before them wait for a selection.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false, true, true}));
  tree.SetSelected(tree.GetFirst(), true);
  tree.UpdateContextActions();
  EXPECT_EQ(enabled(), std::vector<bool>(7, true));

  // Another menu answering first wins.
  QMenu other;
  // The handler is free to supply its own menu, which is then returned in place of the built-in
  // one.
  tree.OnGetPopupMenu = [&](TBaseArborTree*, PArborNode, TColumnIndex, TPoint, bool&,
                            QMenu*& popup) { popup = &other; };
  EXPECT_EQ(tree.DoGetPopupMenu(tree.GetFirst(), 0, TPoint{}), &other);
}

TEST(CommonTreeContextMenu, SingleColumnHasNoColumnItems) {
  RowsTree rows(1, 1);
  rows.tree.Configure(ui::tree_feature::kContextMenu);
  QMenu* menu = rows.tree.DoGetPopupMenu(nullptr, kNoColumn, TPoint{});
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Captions(*menu->actions()[0]->menu()), std::vector<std::string>{"Copy Line"});
}

// Finds an action by its exact caption, so the result depends on the language in use. It returns
// null when there is no match, and the callers use the pointer unchecked.
QAction* FindAction(TCommonStringTree& tree, const char* text) {
  for (QAction* a : tree.ContextActions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

TEST(CommonTreeContextMenu, CopyFillsTheClipboard) {
  GetLanguage().SetLanguage("English");
  RowsTree rows(3, 2, " ");
  TCommonStringTree& tree = rows.tree;
  tree.Configure(ui::tree_feature::kContextMenu | ui::tree_feature::kMultiSelect);
  // The returned menu is not needed here; the call is made so that the context actions are ready
  // for FindAction.
  tree.DoGetPopupMenu(nullptr, kNoColumn, TPoint{});
  tree.SetSelected(rows.Row(1), true);
  tree.SetSelected(rows.Row(2), true);
  QClipboard* clipboard = QGuiApplication::clipboard();

  FindAction(tree, "Copy Line")->trigger();
  // Row 1 gives \"r1c0 \", a tab and \"r1c1 \"; the space inside the line stays and the one at its
  // end goes. Lines are joined by a newline, with none after the last.
  EXPECT_EQ(clipboard->text().toStdString(), "r1c0 \tr1c1\nr2c0 \tr2c1");
  FindAction(tree, "Column 1")->trigger();
  EXPECT_EQ(clipboard->text().toStdString(), "r1c1\nr2c1");
  FindAction(tree, "Copy All")->trigger();
  // Copy All ignores the selection: row 0 is not selected and still appears.
  EXPECT_EQ(clipboard->text().toStdString(), "r0c0 \tr0c1\nr1c0 \tr1c1\nr2c0 \tr2c1");

  // Blank rows at either end of the whole text are cut away.
  rows.emptyColumn = 0;
  tree.ClearSelection();
  tree.SetSelected(rows.Row(0), true);
  FindAction(tree, "Column 0")->trigger();
  // The clipboard held the whole tree before, so an empty text shows that the action replaced it
  // even with nothing to copy.
  EXPECT_EQ(clipboard->text().toStdString(), "");
}

TEST(CommonTreeContextMenu, SaveToFileWritesTheVisibleRows) {
  GetLanguage().SetLanguage("English");
  testing::ScopedFakePrompts prompts;
  testing::TempFolder dir;
  const std::string file = dir.File("rows.txt");
  RowsTree rows(3, 2);
  TCommonStringTree& tree = rows.tree;
  tree.Configure(ui::tree_feature::kContextMenu);
  tree.DoGetPopupMenu(nullptr, kNoColumn, TPoint{});
  tree.SetVisible(rows.Row(1), false);

  prompts.Files().Answers.push_back(std::nullopt);  // cancelled: nothing written
  FindAction(tree, "Save to File...")->trigger();
  EXPECT_FALSE(std::filesystem::exists(file));

  prompts.Files().Answers.push_back(TFilePromptResult{file, 1});
  FindAction(tree, "Save to File...")->trigger();
  // The cancelled prompt was recorded as well, so the second one is at index 1. Stopping here on a
  // wrong count keeps the next line from reading past the end.
  ASSERT_EQ(prompts.Files().Asked.size(), 2u);
  const TFilePromptOptions& asked = prompts.Files().Asked[1];
  EXPECT_EQ(asked.Kind, TFileDialogKind::fdSave);
  EXPECT_EQ(asked.Owner, nullptr);
  EXPECT_EQ(asked.Filter, "Text files (*.txt)|*.txt|All files (*.*)|*.*");
  EXPECT_EQ(asked.DefaultExtension, ".txt");
  // Binary mode keeps the line ends as they are in the file, so a carriage return would make the
  // comparison fail.
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // Hidden row 1 is left out. In the file every row ends with a newline, the last one too, unlike
  // the clipboard text.
  EXPECT_EQ(content.str(), "r0c0\tr0c1\nr2c0\tr2c1\n");
}

TEST(CommonTreeColumnFitting, WiderSpreadsNarrowerKeeps) {
  TCommonStringTree tree;
  TArborTreeColumns& columns = tree.Header().Columns();
  // The first three widths add up to 300, exactly the width given to the tree below. The fourth
  // column is hidden next and does not count towards the sum.
  for (int width : {100, 120, 80, 50}) columns.Add()->SetWidth(width);
  columns.Items(3)->SetVisible(false);
  tree.Header().SetOptions(tree.Header().Options() + TArborHeaderOption::hoVisible);
  tree.resize(300, 200);
  tree.show();
  // Resizing takes effect through events, so the loop has to run before the widths are read.
  testing::SpinFor(20);
  const int bar = tree.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  auto visibleSum = [&] {
    return columns.Items(0)->Width() + columns.Items(1)->Width() + columns.Items(2)->Width();
  };
  EXPECT_EQ(visibleSum(), 300);  // the client is narrower than the columns

  tree.resize(700, 200);
  testing::SpinFor(20);
  // The columns grow to fill the client area but leave room for a vertical scroll bar.
  EXPECT_EQ(visibleSum(), tree.ClientWidth() - bar);
  EXPECT_GT(columns.Items(0)->Width(), 100);
  EXPECT_GT(columns.Items(2)->Width(), 80);
  EXPECT_EQ(columns.Items(3)->Width(), 50);  // hidden columns keep their width

  // The widths are remembered at the wide size. After the tree shrinks to 500 they must be the
  // same, so columns are only ever widened to fit, not squeezed.
  const std::vector<int> wide = {columns.Items(0)->Width(), columns.Items(1)->Width(),
                                 columns.Items(2)->Width()};
  tree.resize(500, 200);
  testing::SpinFor(20);
  EXPECT_EQ((std::vector<int>{columns.Items(0)->Width(), columns.Items(1)->Width(),
                              columns.Items(2)->Width()}),
            wide);
}

}  // namespace
}  // namespace orvelle
