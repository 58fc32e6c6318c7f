#pragma once

// The table page of the main window: one row per host on the program's
// string tree. The helper owns the snapshot list the rows show and answers
// the tree's events: cell texts, status images, text colours, the grade
// badge, a three-state sort by header click, the filter, selection by host
// ID and reordering of the host list by dragging rows.

#include <QFont>
#include <QImage>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/host.h"
#include "ui/views/common_tree.h"

namespace orvelle {

// The columns of the host table, in the order they are made.
namespace table_column {
inline constexpr TColumnIndex kName = 0;
inline constexpr TColumnIndex kHost = 1;
inline constexpr TColumnIndex kGrade = 2;
inline constexpr TColumnIndex kExpires = 3;
inline constexpr TColumnIndex kStatus = 4;
inline constexpr int kCount = 5;
}  // namespace table_column

class TTableViewHelper {
 public:
  // Sets the tree up as the host table (features, columns, events) and shows
  // Images (the status images, not owned) in the first column.
  TTableViewHelper(ui::TCommonStringTree* tree, ArborImageList* images);
  // Detaches from the tree (its events and nodes) when it still exists.
  ~TTableViewHelper();
  TTableViewHelper(const TTableViewHelper&) = delete;
  TTableViewHelper& operator=(const TTableViewHelper&) = delete;

  // Takes List as the rows' snapshots. The same hosts again re-point the
  // existing rows, so selection, focus, scroll position and filter state
  // survive the refresh; other hosts rebuild the rows, keeping the
  // selection by host ID. Either way the current filter and sort apply.
  void SetSnapshots(std::vector<THostSnapshot> list);
  // Shows the rows whose display name, address, subject or status text
  // contain Text (ASCII letters without case); every row for an empty Text.
  // A row it hides leaves the selection and stays out of it when shown again.
  void FilterHosts(const std::string& text);

  // The snapshot of the first selected row; nullptr when none. It lives
  // until the next SetSnapshots.
  const THostSnapshot* SelectedSnapshot();
  // Host IDs of the selected rows in the tree's selection order.
  std::vector<int32_t> SelectedHostIDs();

  // Stores a new order of the hosts (every ID in table order) after rows
  // were dragged; the main window points it at the host manager's
  // ReorderHosts.
  std::function<void(const std::vector<int32_t>& ids)> OnReorderHosts;

  ui::TCommonStringTree* Tree() const { return tree_; }
  const std::vector<THostSnapshot>& Snapshots() const { return snapshots_; }
  TColumnIndex SortColumn() const { return sortColumn_; }
  bool SortDescending() const { return sortDescending_; }
  const std::string& FilterText() const { return filterText_; }
  // The snapshot a row shows (nullptr when none).
  THostSnapshot* SnapshotOf(PArborNode node) const;

  // The tree's events.
  void TreeInitNode(TBaseArborTree* sender, PArborNode parent, PArborNode node,
                    TArborNodeInitStates& initStates);
  void TreeGetText(TBaseArborTree* sender, PArborNode node, TColumnIndex column,
                   TVSTTextType textType, std::string& cellText);
  void TreeGetImageIndex(TBaseArborTree* sender, PArborNode node, TArborImageKind kind,
                         TColumnIndex column, bool& ghosted, int& imageIndex);
  void TreePaintText(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                     TColumnIndex column, TVSTTextType textType);
  void TreeAfterCellPaint(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                          TColumnIndex column, const TRect& cellRect);
  void TreeCompareNodes(TBaseArborTree* sender, PArborNode node1, PArborNode node2,
                        TColumnIndex column, int& result);
  void TreeHeaderClick(TArborHeader* sender, const TArborHeaderHitInfo& hitInfo);
  void TreeDragOver(TBaseArborTree* sender, QObject* source, TShiftState shift, TDragState state,
                    TPoint pt, TDropMode mode, bool& accept);
  void TreeDragDrop(TBaseArborTree* sender, QObject* source, TShiftState shift, TPoint pt,
                    TDropMode mode);

 private:
  void InstallEvents();
  void CreateColumns();
  // Applies the current sort column and direction to the rows.
  void SortRows();
  bool SameHosts(const std::vector<THostSnapshot>& list) const;
  void Repoint(std::vector<THostSnapshot>& list);
  void Rebuild(std::vector<THostSnapshot>& list);
  // Widens "Expires" and "Status" to their longest text, taking the width
  // from "Name" and "Host" as far as these are wider than their standard
  // widths: translated expiry and status texts are long in some languages,
  // and no row may end in an ellipsis there while names have room to give.
  // A column is widened only for a text longer than it was last fitted to,
  // so a width the user chose stays until such a text arrives. Each distinct
  // text is measured once; only the row with the widest text is measured
  // as the tree measures a column.
  void FitTextColumns();
  // The width of the row's text in "Expires" or "Status" in the tree's font.
  int TextWidth(const THostSnapshot& snapshot, TColumnIndex column, TDateTime now);

  QPointer<ui::TCommonStringTree> tree_;
  std::vector<THostSnapshot> snapshots_;
  // Scratch surface of the grade badge, kept between paints and resized only
  // when the cell size changes.
  QImage cellBitmap_;
  TColumnIndex sortColumn_ = kNoColumn;
  bool sortDescending_ = false;
  std::string filterText_;
  // The width "Expires" and "Status" were last fitted to.
  int fittedWidths_[table_column::kCount] = {};
  // What decides a text of "Expires" (the end date and the days left, or
  // the start date while it lies ahead) or of "Status" (the status): equal
  // keys give equal texts.
  struct TTextKey {
    TColumnIndex Column;
    TDateTime NotAfter;
    int32_t Value;
    TDateTime NotBefore;
    bool operator==(const TTextKey&) const = default;
  };
  struct TTextKeyHash {
    size_t operator()(const TTextKey& key) const;
  };
  // The widths of the texts met so far, in the font and language below.
  std::unordered_map<TTextKey, int, TTextKeyHash> textWidths_;
  QFont measuredFont_;
  std::string measuredLanguage_;
};

// The text colour of a cell in a row that is not selected: grey for a
// disabled host, the expiry colours in "Expires", the status colour in
// "Status"; clDefault keeps the tree's own colour. The table paints the
// expiry and status colours through ReadableOnCell.
TColor HostCellTextColor(const THostSnapshot& snapshot, TColumnIndex column);

// Color, darkened or lightened as little as body text needs to be readable
// (ReadableOn) on what the tree fills Node's cell in Column with when the
// row is not selected.
TColor ReadableOnCell(TBaseArborTree& tree, PArborNode node, TColumnIndex column, TColor color);

}  // namespace orvelle
