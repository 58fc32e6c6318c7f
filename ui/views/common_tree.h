#pragma once

// The string tree of the program's own windows: the tree control's string
// tree plus one object pointer per node, a feature byte that switches common
// behaviour on, a context menu with copy and save commands, columns widened
// to the client width and a text comparison for sorting.

#include <QMenu>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/tree/string_tree.h"

class QAction;

namespace orvelle::ui {

// The feature flags of Configure.
namespace tree_feature {
// Rows can be dragged to another place (DragMode automatic, full-row drag).
inline constexpr uint8_t kDragReorder = 1;
// Visible header that sorts on a click.
inline constexpr uint8_t kSortableHeader = 2;
// The own context menu when no other pop-up menu answers.
inline constexpr uint8_t kContextMenu = 4;
// Root lines; without this flag toShowRoot is removed.
inline constexpr uint8_t kRootLines = 8;
inline constexpr uint8_t kCheckBoxes = 16;
inline constexpr uint8_t kMultiSelect = 32;
inline constexpr uint8_t kVisibleHeader = 64;
}  // namespace tree_feature

// The table view's tree; the legend uses the tree control's TArborStringTree.
class TCommonStringTree : public TArborStringTree {
  Q_OBJECT

 public:
  explicit TCommonStringTree(QWidget* owner = nullptr);
  ~TCommonStringTree() override;

  // One pointer of user data per node and double-click column fitting.
  void AfterConstruction() override;

  // Stores Features and applies its flags.
  void Configure(uint8_t features);
  uint8_t Features() const { return features_; }

  // The node's user data (nullptr for nil, the root or without user data).
  void* NodeData(PArborNode node) { return GetNodeData(node); }
  // Stores Obj in the node's user data (nothing without user data).
  void SetNodeObject(PArborNode node, void* obj);
  // The stored pointer; nullptr when none.
  void* GetNodeObject(PArborNode node);
  template <class T>
  T* GetNodeObject(PArborNode node) {
    return static_cast<T*>(GetNodeObject(node));
  }

  // Appends one line per selected node (SelectedOnly) or per visible node:
  // the text of Column, or for Column -1 the texts of every column (at least
  // column 0) joined by a tab; trailing characters below code 33 removed.
  void GetRowsText(bool selectedOnly, std::vector<std::string>& lines, TColumnIndex column);

  // The pop-up menu lookup: the inherited answer, else (with the context-menu
  // feature) the own context menu, created and filled on first need.
  QMenu* DoGetPopupMenu(PArborNode node, TColumnIndex column, TPoint position) override;

  // The own context menu and its actions once created (tests, translation).
  QMenu* ContextMenu() const { return contextMenu_; }
  const std::vector<QAction*>& ContextActions() const { return contextActions_; }
  // Enables the context actions for the current selection and node count.
  void UpdateContextActions();

 protected:
  // After the inherited resize handling: widens the visible columns to the
  // client width less the width of a vertical scroll bar. Columns are never
  // narrowed here.
  virtual void DoOnResize();
  // The compare event decides when there is one; else the cells' texts in
  // the column, ASCII letters compared without case.
  int DoCompare(PArborNode node1, PArborNode node2, TColumnIndex column) override;
  void resizeEvent(QResizeEvent* event) override;
  // Selection and node changes keep the context actions' enabling current,
  // so the copy shortcut follows the selection without the menu being shown.
  void DoChange(PArborNode node) override;
  void DoStructureChange(PArborNode node, TChangeReason reason) override;

 private:
  void FillContextMenu();
  // The lines joined by line breaks, trimmed, on the clipboard.
  void CopyRows(bool selectedOnly, TColumnIndex column);
  void SaveRowsToFile();

  bool contextMenuFilled_ = false;
  QPointer<QMenu> contextMenu_;
  // Owned by the tree (Qt children), in the order they were made.
  std::vector<QAction*> contextActions_;
  uint8_t features_ = 0;
};

}  // namespace orvelle::ui
