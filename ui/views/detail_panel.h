#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/types.h"
#include "ui/color_schemes.h"

class QWidget;

namespace orvelle {

class TVellumHtmlView;
class TVellumElement;

// Fills the main window's bottom panel with the page of the selected host:
// header, the "Certificate" and "History" tabs and the active tab's content.
// The page is rebuilt on every refresh and loaded only when its text
// changed, so open history cards survive refreshes that change nothing.
class TDetailPanelHelper {
 public:
  // Creates the view on Parent (added to its layout, a new margin-less one
  // when it has none) and shows the empty page.
  explicit TDetailPanelHelper(QWidget* parent);
  ~TDetailPanelHelper();
  TDetailPanelHelper(const TDetailPanelHelper&) = delete;
  TDetailPanelHelper& operator=(const TDetailPanelHelper&) = delete;

  // Null shows the empty page. The panel keeps its own copy of the snapshot.
  void ShowSnapshot(const THostSnapshot* snapshot);
  void ShowEmpty();
  // Forgets the host only (the hidden panel keeps its page).
  void ClearSnapshot();
  // Shows the history tab (true) or the certificate tab, as a click on it.
  void SelectTab(bool history);
  // The view's click handler: tabs and history rows. True when handled.
  bool DetailElementClick(TVellumHtmlView& sender, TVellumElement* element);

  TVellumHtmlView* View() const { return view_; }
  bool HistoryTabActive() const { return historyTabActive_; }
  const std::string& LastPage() const { return lastPage_; }
  const std::vector<int32_t>& ExpandedRows() const { return expandedRows_; }
  const std::optional<THostSnapshot>& Snapshot() const { return snapshot_; }
  // How often a page was handed to the view.
  int LoadCount() const { return loadCount_; }

 private:
  std::string BuildPage();
  // Reads the host's history into History, else says why in HistoryNote.
  void ReadHistory();
  void LoadPage(const std::string& page);
  // Gives the keyboard focus to the element of the new page whose id the
  // focused element of the page it replaced had.
  void RefocusAfterLoad();
  void ToggleHistoryRow(int32_t row);

  QWidget* parent_;
  TVellumHtmlView* view_ = nullptr;
  std::optional<THostSnapshot> snapshot_;
  bool historyTabActive_ = false;
  std::string lastPage_;
  std::vector<TCheckHistoryRecord> history_;
  // The host whose history History holds; none when none was read.
  std::optional<int32_t> historyHost_;
  // Why the last read gave no history; shown when there is none to keep.
  std::string historyNote_;
  // The scheme of the page last built; its cards are coloured alike.
  TGraphColorScheme scheme_;
  std::vector<int32_t> expandedRows_;
  // The id of the element that had the focus when the page was replaced.
  std::string refocusId_;
  int loadCount_ = 0;
};

}  // namespace orvelle
