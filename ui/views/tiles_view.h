#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "ui/color_schemes.h"

class QLabel;
class QMenu;
class QPainter;
class QScrollArea;
class QWidget;

namespace orvelle {

class TFlowLayout;
class TTileWidget;

// The tiles page: one coloured tile per visible host in a wrapping flow
// inside a scroll area, or a centred hint when there is nothing to show.
// Tiles draw themselves when Qt paints them (only those inside the viewport)
// and keep no picture of their own. GUI thread only.
class TTilesViewHelper {
 public:
  // Adds the scroll area and the hint label to Parent (to its box layout,
  // or to a new vertical one when it has none). PopupMenu is the context
  // menu of every tile; neither is owned.
  TTilesViewHelper(QWidget* parent, QMenu* popupMenu);
  // Removes the scroll area and the label from the parent.
  ~TTilesViewHelper();

  TTilesViewHelper(const TTilesViewHelper&) = delete;
  TTilesViewHelper& operator=(const TTilesViewHelper&) = delete;

  // Replaces the list; the selection stays on its host when the host is
  // still there. Does not raise OnSelectionChange.
  void SetSnapshots(std::vector<THostSnapshot> list);
  // Shows the hosts whose display name or address contains Text (ASCII case
  // ignored; blanks and control characters at both ends removed). A
  // selected host that is filtered out is no longer selected.
  void FilterHosts(std::string_view text);
  // The snapshot of the selected tile; null when none. Valid until the next
  // SetSnapshots.
  const THostSnapshot* SelectedSnapshot() const;
  // Takes the current colour scheme and tile size from the settings and
  // redraws every tile.
  void ApplyColorScheme();

  // Raised when a click changes or confirms the selection, and when the
  // filter takes the selected host away.
  std::function<void()> OnSelectionChange;

  // The parts, for the window and the tests.
  QScrollArea* ScrollBox() const;
  QWidget* FlowPanel() const { return flowPanel_; }
  QLabel* EmptyLabel() const;
  int TileCount() const { return static_cast<int>(tiles_.size()); }
  QWidget* Tile(int index) const;
  int SelectedIndex() const { return selectedIndex_; }
  int HoverIndex() const { return hoverIndex_; }
  int TileSize() const { return tileSize_; }
  const TGraphColorScheme& ColorScheme() const { return colorScheme_; }

 private:
  friend class TTileWidget;

  void RebuildTiles();
  void CreateTile(int index);
  void RedrawTile(int index);
  void RedrawAll();
  // Selects the first tile of the remembered host, none when it is gone.
  void RestoreSelection();
  const THostSnapshot* SnapshotOfTile(int tag) const;

  void TileRedraw(TTileWidget& tile, QPainter& painter);
  void TileClick(int tag);
  void TileMouseEnter(int tag);
  void TileMouseLeave(int tag);
  void TilePopup(TTileWidget& tile, const QPoint& pos);

  QPointer<QWidget> parent_;
  QPointer<QScrollArea> scrollBox_;
  QWidget* flowPanel_ = nullptr;
  TFlowLayout* flowLayout_ = nullptr;
  QPointer<QLabel> emptyLabel_;
  std::vector<TTileWidget*> tiles_;
  std::vector<THostSnapshot> snapshots_;
  TGraphColorScheme colorScheme_;
  QPointer<QMenu> popupMenu_;
  int tileSize_ = 1;
  int selectedIndex_ = -1;
  // The host of the selected tile: the selection belongs to the host, not
  // to a position in the list.
  std::optional<int32_t> selectedID_;
  int hoverIndex_ = -1;
  std::string filterText_;
  std::vector<int> visibleIndexes_;
};

}  // namespace orvelle
