/*
 * Adds an object pointer per node, switchable options, copy and save commands, and column fitting
 * to the base string tree. Configure stores the feature byte and sets the tree's options;
 * DoGetPopupMenu later reads that byte and builds the context menu on first need. The menu's
 * commands take their lines from GetRowsText, which CopyRows and SaveRowsToFile join in their own
 * ways. contextActions_ lists the menu's actions, and selection, structure and menu-opening events
 * all lead to UpdateContextActions, which enables or disables them.
 */
#include "ui/views/common_tree.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QStyle>
#include <fstream>

#include "core/i18n/language.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"
#include "security/runtime/value_lists.h"
#include "ui/guarded.h"
#include "ui/prompts.h"
#include "ui/translation.h"

namespace orvelle::ui {

namespace {

// The tag of a context action: the column it copies (-1: every column).
constexpr const char* kColumnProperty = "orvelleColumn";
// Set on the actions that work on the selected rows.
constexpr const char* kSelectedOnlyProperty = "orvelleSelectedOnly";

}  // namespace

// A virtual call made while the base constructor runs cannot reach this override, so it is called
// here by name. A derived class with its own AfterConstruction has to do the same.
TCommonStringTree::TCommonStringTree(QWidget* owner) : TArborStringTree(owner) {
  // The base constructor ran its own step; this class adds to it.
  TCommonStringTree::AfterConstruction();
}

// Members are destroyed after this body, so change handlers that run during the freeing still find
// contextActions_ intact.
TCommonStringTree::~TCommonStringTree() {
  // The nodes go while this class still answers their events.
  FreeAllNodesOnDestroy();
}

void TCommonStringTree::AfterConstruction() {
  TArborStringTree::AfterConstruction();
  // SetNodeObject and GetNodeObject treat the node data as one void*, so the size must not drop
  // below this.
  SetNodeDataSize(static_cast<int>(sizeof(void*)));
  Header().SetOptions(Header().Options() + TArborHeaderOption::hoDblClickResize);
}

// Flags mostly switch options on, and a later call without a flag does not switch them off again.
// kRootLines works the other way: its absence removes the option. kContextMenu has no branch here
// because DoGetPopupMenu tests the stored byte at each lookup.
void TCommonStringTree::Configure(uint8_t features) {
  using namespace tree_feature;
  features_ = features;
  auto& options = TreeOptions();
  if (features & kDragReorder) {
    SetDragMode(TArborDragMode::dmAutomatic);
    options.SetAutoOptions(options.AutoOptions() - TArborAutoOption::toAutoDeleteMovedNodes);
    options.SetMiscOptions(options.MiscOptions() + TArborMiscOption::toFullRowDrag);
  }
  if (features & kCheckBoxes) {
    options.SetMiscOptions(options.MiscOptions() + TArborMiscOption::toCheckSupport);
  }
  if (!(features & kRootLines)) {
    options.SetPaintOptions(options.PaintOptions() - TArborPaintOption::toShowRoot);
  }
  if (features & kSortableHeader) {
    Header().SetOptions(Header().Options() + TArborHeaderOption::hoVisible +
                        TArborHeaderOption::hoHeaderClickAutoSort);
  }
  if (features & kVisibleHeader) {
    Header().SetOptions(Header().Options() + TArborHeaderOption::hoVisible);
  }
  if (features & kMultiSelect) {
    options.SetSelectionOptions(options.SelectionOptions() + TArborSelectionOption::toMultiSelect);
  }
}

// The pointer is stored as it is and nothing in this class frees the object, so its owner must
// keep it alive while the node refers to it.
void TCommonStringTree::SetNodeObject(PArborNode node, void* obj) {
  if (void** data = static_cast<void**>(NodeData(node))) *data = obj;
}

void* TCommonStringTree::GetNodeObject(PArborNode node) {
  void** data = static_cast<void**>(NodeData(node));
  return data != nullptr ? *data : nullptr;
}

void TCommonStringTree::GetRowsText(bool selectedOnly, std::vector<std::string>& lines,
                                    TColumnIndex column) {
  // A tree without columns still gives the text of column 0.
  const int columnCount = std::max(1, Header().Columns().Count());
  auto lineOf = [&](PArborNode node) {
    if (column >= 0) return std::string(TrimRightControlChars(GetText(node, column)));
    std::string line;
    for (int c = 0; c < columnCount; ++c) {
      if (c > 0) line += '\t';
      line += GetText(node, c);
    }
    // Tabs count as trailing characters too: cells "a", "b" and an empty third give "a", tab, "b",
    // with the last tab removed. A reader of the lines cannot count on a fixed number of tabs.
    return std::string(TrimRightControlChars(line));
  };
  if (selectedOnly) {
    for (PArborNode node : SelectedNodes()) lines.push_back(lineOf(node));
  } else {
    for (PArborNode node : VisibleNodes()) lines.push_back(lineOf(node));
  }
}

QMenu* TCommonStringTree::DoGetPopupMenu(PArborNode node, TColumnIndex column, TPoint position) {
  QMenu* menu = TArborStringTree::DoGetPopupMenu(node, column, position);
  // A menu from the inherited lookup wins over the own one.
  if (menu != nullptr || !(features_ & tree_feature::kContextMenu)) return menu;
  if (contextMenu_ == nullptr) contextMenu_ = new QMenu(this);
  if (!contextMenuFilled_) {
    FillContextMenu();
    contextMenuFilled_ = true;
  }
  UpdateContextActions();
  return contextMenu_;
}

// Must run once per menu, as a second run would add all entries again; contextMenuFilled_ sees to
// that. The column entries follow the columns present at this moment.
void TCommonStringTree::FillContextMenu() {
  QMenu* menu = contextMenu_;
  if (!menu->actions().isEmpty()) menu->addSeparator();
  // The two properties drive the action later: the column tells copySelected's handler what to
  // copy, and the selected-only mark tells UpdateContextActions which condition applies.
  auto makeAction = [this](const std::string& caption, TColumnIndex column, bool selectedOnly) {
    auto* action = new QAction(ToQString(caption), this);
    action->setProperty(kColumnProperty, column);
    action->setProperty(kSelectedOnlyProperty, selectedOnly);
    contextActions_.push_back(action);
    return action;
  };
  auto copySelected = [this](QAction* action) {
    connect(action, &QAction::triggered, this, GuardedSlot([this, action] {
              CopyRows(true, action->property(kColumnProperty).toInt());
            }));
  };

  QMenu* copyMenu = menu->addMenu(ToQString(Tr("Copy")));
  QAction* copy = copyMenu->menuAction();
  copy->setProperty(kColumnProperty, -1);
  copy->setProperty(kSelectedOnlyProperty, true);
  // Listing the submenu's own action disables the whole Copy branch when no row is selected.
  contextActions_.push_back(copy);

  QAction* copyLine = makeAction(Tr("Copy Line"), kNoColumn, true);
  copyLine->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  // The shortcut works while the tree has the focus.
  copyLine->setShortcutContext(Qt::WidgetShortcut);
  // A widget shortcut answers for the widgets its action was added to, so being in the submenu
  // alone would not give the tree Ctrl+C.
  addAction(copyLine);
  copySelected(copyLine);
  copyMenu->addAction(copyLine);
  const TArborTreeColumns& columns = Header().Columns();
  // With a single column, a column entry would copy the same text as Copy Line.
  if (columns.Count() > 1) {
    copyMenu->addSeparator();
    for (int c = 0; c < columns.Count(); ++c) {
      QAction* item = makeAction(columns.Items(c)->Text(), c, true);
      copySelected(item);
      copyMenu->addAction(item);
    }
  }

  QAction* copyAll = makeAction(Tr("Copy All"), kNoColumn, false);
  connect(copyAll, &QAction::triggered, this, GuardedSlot([this] { CopyRows(false, kNoColumn); }));
  menu->addAction(copyAll);

  QAction* save = makeAction(Tr("Save to File") + "...", kNoColumn, false);
  connect(save, &QAction::triggered, this, GuardedSlot([this] { SaveRowsToFile(); }));
  menu->addAction(save);

  connect(menu, &QMenu::aboutToShow, this, GuardedSlot([this] { UpdateContextActions(); }));
}

void TCommonStringTree::UpdateContextActions() {
  const bool anySelected = SelectedCount() > 0;
  const bool anyNodes = TotalCount() > 0;
  for (QAction* action : contextActions_) {
    // With three nodes and none selected, the Copy entries are off while Copy All and Save to File
    // stay on.
    action->setEnabled(action->property(kSelectedOnlyProperty).toBool() ? anySelected : anyNodes);
  }
}

void TCommonStringTree::DoChange(PArborNode node) {
  TArborStringTree::DoChange(node);
  // Before the menu is filled there are no actions to update.
  if (contextMenuFilled_) UpdateContextActions();
}

void TCommonStringTree::DoStructureChange(PArborNode node, TChangeReason reason) {
  TArborStringTree::DoStructureChange(node, reason);
  if (contextMenuFilled_) UpdateContextActions();
}

void TCommonStringTree::CopyRows(bool selectedOnly, TColumnIndex column) {
  std::vector<std::string> lines;
  GetRowsText(selectedOnly, lines, column);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines, so two rows give "a\nb" with none at the end; SaveRowsToFile ends
    // every line with one instead.
    if (i > 0) text += '\n';
    text += lines[i];
  }
  QGuiApplication::clipboard()->setText(ToQString(TrimControlChars(text)));
}

void TCommonStringTree::SaveRowsToFile() {
  TFilePromptOptions options;
  options.Kind = TFileDialogKind::fdSave;
  options.Filter = Tr("Text files (*.txt)|*.txt|All files (*.*)|*.*");
  options.DefaultExtension = ".txt";
  const auto chosen = GetFilePrompt()->Execute(options);
  if (!chosen) return;
  std::vector<std::string> lines;
  GetRowsText(false, lines, kNoColumn);
  // Binary mode keeps each '\n' a single byte on every platform. The rows are gathered before this
  // open empties an existing file.
  std::ofstream file(chosen->FileName, std::ios::binary | std::ios::trunc);
  if (!file) throw Exception(FormatMessage("Cannot create file \"%s\".", {chosen->FileName}));
  for (const std::string& line : lines) file << line << '\n';
  // Writes are buffered and may fail as late as the final flush, so the stream is closed first and
  // then tested again.
  file.close();
  if (!file) throw Exception(FormatMessage("Cannot write file \"%s\".", {chosen->FileName}));
}

void TCommonStringTree::DoOnResize() {
  const TArborTreeColumns& columns = Header().Columns();
  int sum = 0;
  for (int c = 0; c < columns.Count(); ++c) {
    if (columns.Items(c)->Visible()) sum += columns.Items(c)->Width();
  }
  // Room for the scroll bar is set aside whether or not it is showing. With a client width of 400,
  // a bar of 16 and columns of 100 and 150, available is 384 and the missing 134 goes to
  // ResizeColumns for the range from first to last column.
  const int available = ClientWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (sum < available) Header().ResizeColumns(available - sum, 0, columns.Count() - 1);
}

void TCommonStringTree::resizeEvent(QResizeEvent* event) {
  TArborStringTree::resizeEvent(event);
  Guarded([this] { DoOnResize(); });
}

int TCommonStringTree::DoCompare(PArborNode node1, PArborNode node2, TColumnIndex column) {
  if (OnCompareNodes) return TArborStringTree::DoCompare(node1, node2, column);
  // Numbers in cells are ordered as text, so "10" comes before "9"; a numeric order has to come
  // from OnCompareNodes.
  return CompareText(GetText(node1, column), GetText(node2, column));
}

}  // namespace orvelle::ui
