#include "ui/views/detail_panel.h"

#include <QBoxLayout>
#include <QColor>
#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "core/host_manager.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/paint/qt/html_view.h"
#include "ui/color_schemes.h"
#include "ui/database_problem.h"
#include "ui/views/detail_pages.h"
#include "ui/views/page_view.h"

namespace orvelle {

namespace {

// The element's id, else the nearest ancestor's non-empty one.
std::string ElementId(TVellumElement* element) {
  for (TVellumElement* e = element; e != nullptr; e = e->Parent()) {
    std::string id = e->GetAttr("id");
    if (!id.empty()) return id;
  }
  return {};
}

std::optional<int32_t> ParseRowNumber(std::string_view text) {
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

TDetailPanelHelper::TDetailPanelHelper(QWidget* parent) : parent_(parent) {
  view_ = new TVellumHtmlView(parent);
  view_->setObjectName("hvDetail");
  auto* layout = qobject_cast<QBoxLayout*>(parent->layout());
  if (layout == nullptr) {
    layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  layout->addWidget(view_);
  view_->SetColor(Qt::white);
  view_->OnElementClick = [this](TVellumHtmlView& sender, TVellumElement* element) {
    return DetailElementClick(sender, element);
  };
  view_->OnAfterParse = [this](TVellumHtmlView&) { RefocusAfterLoad(); };
  ShowEmpty();
}

TDetailPanelHelper::~TDetailPanelHelper() {
  if (view_ != nullptr) {
    view_->OnElementClick = nullptr;
    view_->OnAfterParse = nullptr;
  }
}

void TDetailPanelHelper::ShowSnapshot(const THostSnapshot* snapshot) {
  if (snapshot == nullptr) {
    ShowEmpty();
    return;
  }
  // The history read last stays while it is the same host's.
  if (historyHost_ != snapshot->ID) {
    history_.clear();
    historyHost_.reset();
  }
  snapshot_ = *snapshot;
  expandedRows_.clear();
  LoadPage(BuildPage());
}

void TDetailPanelHelper::ShowEmpty() {
  snapshot_.reset();
  historyTabActive_ = false;
  history_.clear();
  historyHost_.reset();
  expandedRows_.clear();
  LoadPage(BuildPage());
}

void TDetailPanelHelper::ClearSnapshot() {
  snapshot_.reset();
}

std::string TDetailPanelHelper::BuildPage() {
  scheme_ = CurrentColorScheme();
  SetPageBackground(*view_, scheme_);
  if (!snapshot_) return EmptyDetailPage(scheme_);
  if (historyTabActive_) {
    ReadHistory();
    expandedRows_.clear();
  }
  return HostDetailPage(*snapshot_, historyTabActive_, history_, scheme_,
                        historyHost_ ? std::string() : historyNote_);
}

void TDetailPanelHelper::ReadHistory() {
  // The refresh runs every two seconds on the window's thread: it must
  // neither wait out a file that another program has locked nor report each
  // failed read (a file that refused a write fails every read until it takes
  // writes again). While the database cannot give the history the page
  // keeps the history read last, or says why there is none, in a text that
  // stays the same from one refresh to the next; the next refresh reads
  // again.
  THistoryRead read = GetHostManager().TryLoadHistory(snapshot_->ID);
  if (!read.Records) {
    historyNote_ = HistoryUnavailableText(read.Fault, read.Detail);
    return;
  }
  history_ = std::move(*read.Records);
  historyHost_ = snapshot_->ID;
  historyNote_.clear();
}

void TDetailPanelHelper::LoadPage(const std::string& page) {
  if (page == lastPage_) return;
  lastPage_ = page;
  ++loadCount_;
  // Every refresh that brings news, and every switch of tabs, replaces the
  // whole page: a keyboard user keeps the focus on the same tab instead of
  // starting over from the first.
  refocusId_.clear();
  if (TVellumDocument* document = view_->GetDocument()) {
    if (TVellumElement* focused = document->FocusedElement()) refocusId_ = focused->GetAttr("id");
  }
  view_->LoadHtml(page, std::string());
}

void TDetailPanelHelper::RefocusAfterLoad() {
  const std::string id = std::exchange(refocusId_, std::string());
  TVellumDocument* document = view_->GetDocument();
  if (id.empty() || document == nullptr) return;
  if (TVellumElement* element = document->GetElementById(id)) document->SetFocus(element);
}

void TDetailPanelHelper::SelectTab(bool history) {
  if (historyTabActive_ == history) return;
  historyTabActive_ = history;
  expandedRows_.clear();
  LoadPage(BuildPage());
}

bool TDetailPanelHelper::DetailElementClick(TVellumHtmlView& /*sender*/, TVellumElement* element) {
  if (element == nullptr) return false;
  const std::string id = ElementId(element);
  if (id == "tab-cert" || id == "tab-history") {
    SelectTab(id == "tab-history");
    return true;
  }
  std::string_view rest;
  if (id.size() > 7 && id.starts_with("detail-")) {
    rest = std::string_view(id).substr(7);
  } else if (id.size() > 5 && id.starts_with("hist-")) {
    rest = std::string_view(id).substr(5);
  } else {
    return false;
  }
  const std::optional<int32_t> row = ParseRowNumber(rest);
  if (!row) return false;
  ToggleHistoryRow(*row);
  return true;
}

void TDetailPanelHelper::ToggleHistoryRow(int32_t row) {
  TVellumDocument* document = view_->GetDocument();
  if (document == nullptr) return;
  const std::string cardId = "detail-" + std::to_string(row);
  if (TVellumElement* card = document->GetElementById(cardId)) {
    document->RemoveElement(card);
    expandedRows_.erase(std::remove(expandedRows_.begin(), expandedRows_.end(), row),
                        expandedRows_.end());
    return;
  }
  if (row < 0 || static_cast<size_t>(row) >= history_.size()) return;
  const std::string card = HistoryDetailCard(history_[static_cast<size_t>(row)], scheme_);
  TVellumElement* historyRow = document->GetElementById("hist-" + std::to_string(row));
  if (historyRow == nullptr || historyRow->Parent() == nullptr) return;
  const TVellumAttributeMap attributes = {{"id", cardId}};
  TVellumElement* cardRow = document->CreateElement("tr", &attributes);
  if (cardRow == nullptr) return;
  TVellumElement* parent = historyRow->Parent();
  const auto& siblings = parent->Children();
  auto at = std::find(siblings.begin(), siblings.end(), historyRow);
  TVellumElement* next = (at != siblings.end() && at + 1 != siblings.end()) ? *(at + 1) : nullptr;
  if (!parent->InsertChildBefore(cardRow, next)) return;
  document->SetInnerHtml(cardRow, card);
  expandedRows_.push_back(row);
}

}  // namespace orvelle
