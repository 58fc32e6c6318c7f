#include "ui/views/table_view.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/display.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/runtime/string_utils.h"
#include "security/runtime/value_lists.h"
#include "ui/readable_colors.h"
#include "ui/svg_assets.h"

namespace orvelle {

namespace {

struct TColumnSpec {
  const char* Caption;
  int Width;
  int MinWidth;
  TAlignment Alignment;
};

constexpr TColumnSpec kColumns[] = {
    {"Name", 170, 80, TAlignment::taLeftJustify},   {"Host", 160, 80, TAlignment::taLeftJustify},
    {"Grade", 60, 40, TAlignment::taCenter},        {"Expires", 150, 80, TAlignment::taLeftJustify},
    {"Status", 100, 60, TAlignment::taLeftJustify},
};

// Drag reordering, sortable visible header, own context menu, multiple
// selection and no root lines.
constexpr uint8_t kTableFeatures = 103;

TColor ToTColor(TRGBColor c) {
  return RGBColor(c.R, c.G, c.B);
}

// Halves go to the even neighbour, as everywhere in the window's geometry.
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

int Sign(long long value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

}  // namespace

TColor ReadableOnCell(TBaseArborTree& tree, PArborNode node, TColumnIndex column, TColor color) {
  // What the row painting fills the cell with when the row is not
  // selected: the column's own colour, else the row band's, else the tree's.
  TColor background = tree.Color();
  const TArborTreeColumns& columns = tree.Header().Columns();
  if (columns.IsValidColumn(column) &&
      !columns.Items(column)->Options().contains(TArborColumnOption::coParentColor)) {
    background = columns.Items(column)->Color();
  } else {
    const TColor odd = tree.Colors().Get(TArborColors::OddRowColor);
    const TColor even = tree.Colors().Get(TArborColors::EvenRowColor);
    // Band indexes are worked out only when a band has a colour.
    if (odd != clNone || even != clNone) {
      const TColor band = tree.GetBandIndex(node) % 2 == 0 ? odd : even;
      if (band != clNone) background = band;
    }
  }
  return ToTColor(ReadableOn(RGBOfColor(ColorToRGB(color)), {RGBOfColor(ColorToRGB(background))}));
}

TColor HostCellTextColor(const THostSnapshot& snapshot, TColumnIndex column) {
  if (!snapshot.Enabled) return clGray;
  // Not valid yet is refused as expired is, and coloured so.
  if (column == table_column::kExpires && snapshot.IsNotYetValid()) {
    return RGBColor(0xE7, 0x53, 0x29);
  }
  if (column == table_column::kExpires && snapshot.Certificate().NotAfter != 0) {
    const int32_t days = snapshot.DaysLeft();
    if (days <= 7) return RGBColor(0xE7, 0x53, 0x29);
    if (days <= 14) return RGBColor(0xF9, 0x73, 0x16);
    if (days <= 30) return RGBColor(0xFF, 0xC6, 0x1A);
  }
  if (column == table_column::kStatus) return ToTColor(StatusColor(snapshot.Status));
  return clDefault;
}

TTableViewHelper::TTableViewHelper(ui::TCommonStringTree* tree, ArborImageList* images)
    : tree_(tree) {
  tree->Configure(kTableFeatures);
  tree->SetEmptyListMessage(
      GetLanguage().Translate("No hosts configured. Click Add Host to add one."));
  // This view sorts itself, in its header-click handler and after each
  // refresh (by the hosts' stored order until a header click picks a
  // column): the tree's own automatic sorting stays out.
  TArborHeader& header = tree->Header();
  header.SetOptions(header.Options() - TArborHeaderOption::hoHeaderClickAutoSort);
  auto& options = tree->TreeOptions();
  options.SetAutoOptions(options.AutoOptions() - TArborAutoOption::toAutoSort);
  sortColumn_ = kNoColumn;
  sortDescending_ = false;
  tree->SetImages(images);
  InstallEvents();
  CreateColumns();
}

TTableViewHelper::~TTableViewHelper() {
  if (tree_ == nullptr) return;
  // The tree may outlive the view: no event may reach it afterwards and no
  // node may keep a pointer into the list that goes with it.
  tree_->OnInitNode = nullptr;
  tree_->OnGetText = nullptr;
  tree_->OnGetImageIndex = nullptr;
  tree_->OnPaintText = nullptr;
  tree_->OnAfterCellPaint = nullptr;
  tree_->OnCompareNodes = nullptr;
  tree_->OnHeaderClick = nullptr;
  tree_->OnDragOver = nullptr;
  tree_->OnDragDrop = nullptr;
  tree_->Clear();
}

void TTableViewHelper::InstallEvents() {
  ui::TCommonStringTree* tree = tree_;
  tree->OnInitNode = [this](TBaseArborTree* s, PArborNode p, PArborNode n,
                            TArborNodeInitStates& st) { TreeInitNode(s, p, n, st); };
  tree->OnGetText = [this](TBaseArborTree* s, PArborNode n, TColumnIndex c, TVSTTextType t,
                           std::string& text) { TreeGetText(s, n, c, t, text); };
  tree->OnGetImageIndex = [this](TBaseArborTree* s, PArborNode n, TArborImageKind k, TColumnIndex c,
                                 bool& g, int& i) { TreeGetImageIndex(s, n, k, c, g, i); };
  tree->OnPaintText = [this](TBaseArborTree* s, TArborCanvas& canvas, PArborNode n, TColumnIndex c,
                             TVSTTextType t) { TreePaintText(s, canvas, n, c, t); };
  tree->OnAfterCellPaint = [this](TBaseArborTree* s, TArborCanvas& canvas, PArborNode n,
                                  TColumnIndex c,
                                  const TRect& r) { TreeAfterCellPaint(s, canvas, n, c, r); };
  tree->OnCompareNodes = [this](TBaseArborTree* s, PArborNode a, PArborNode b, TColumnIndex c,
                                int& r) { TreeCompareNodes(s, a, b, c, r); };
  tree->OnHeaderClick = [this](TArborHeader* h, const TArborHeaderHitInfo& info) {
    TreeHeaderClick(h, info);
  };
  tree->OnDragOver = [this](TBaseArborTree* s, QObject* src, TShiftState sh, TDragState st,
                            TPoint pt, TDropMode m,
                            bool& accept) { TreeDragOver(s, src, sh, st, pt, m, accept); };
  tree->OnDragDrop = [this](TBaseArborTree* s, QObject* src, TShiftState sh, TPoint pt,
                            TDropMode m) { TreeDragDrop(s, src, sh, pt, m); };
}

void TTableViewHelper::CreateColumns() {
  TArborHeader& header = tree_->Header();
  TArborTreeColumns& columns = header.Columns();
  columns.BeginUpdate();
  columns.Clear();
  for (const TColumnSpec& spec : kColumns) {
    TArborTreeColumn* column = columns.Add();
    column->SetText(spec.Caption);
    column->SetMinWidth(spec.MinWidth);
    column->SetWidth(spec.Width);
    column->SetAlignment(spec.Alignment);
  }
  columns.EndUpdate();
  header.SetAutoSizeIndex(0);
}

THostSnapshot* TTableViewHelper::SnapshotOf(PArborNode node) const {
  if (tree_ == nullptr) return nullptr;
  return tree_->GetNodeObject<THostSnapshot>(node);
}

// ---- Snapshots ------------------------------------------------------------

bool TTableViewHelper::SameHosts(const std::vector<THostSnapshot>& list) const {
  if (list.size() != snapshots_.size()) return false;
  std::unordered_set<int32_t> ids;
  ids.reserve(list.size());
  for (const THostSnapshot& s : list) ids.insert(s.ID);
  if (ids.size() != list.size()) return false;
  for (const THostSnapshot& s : snapshots_) {
    if (ids.count(s.ID) == 0) return false;
  }
  return true;
}

void TTableViewHelper::SetSnapshots(std::vector<THostSnapshot> list) {
  if (tree_ == nullptr) {
    snapshots_ = std::move(list);
    return;
  }
  // Equal counts with other hosts (an import, a removal and an addition in
  // one tick) must not keep rows on hosts that are gone: they rebuild.
  if (SameHosts(list)) {
    Repoint(list);
  } else {
    Rebuild(list);
  }
}

void TTableViewHelper::Repoint(std::vector<THostSnapshot>& list) {
  std::unordered_map<int32_t, THostSnapshot*> byID;
  byID.reserve(list.size());
  for (THostSnapshot& s : list) byID.emplace(s.ID, &s);
  // The walk initialises rows not yet initialised from the old list first,
  // so every row ends on the new one.
  for (PArborNode node : tree_->Nodes()) {
    const THostSnapshot* old = SnapshotOf(node);
    if (old == nullptr) continue;
    auto found = byID.find(old->ID);
    if (found != byID.end()) tree_->SetNodeObject(node, found->second);
  }
  snapshots_ = std::move(list);
  SortRows();
  FitTextColumns();
  tree_->Invalidate();
}

void TTableViewHelper::Rebuild(std::vector<THostSnapshot>& list) {
  const std::vector<int32_t> selectedIDs = SelectedHostIDs();
  const THostSnapshot* focused = SnapshotOf(tree_->FocusedNode());
  const int32_t focusedID = focused != nullptr ? focused->ID : 0;
  const bool hadFocus = focused != nullptr;
  // No row may point into the old list once it is gone.
  tree_->BeginUpdate();
  tree_->Clear();
  snapshots_ = std::move(list);
  if (!snapshots_.empty()) tree_->SetRootNodeCount(static_cast<uint32_t>(snapshots_.size()));
  tree_->EndUpdate();
  if (!selectedIDs.empty() || hadFocus) {
    const std::unordered_set<int32_t> wanted(selectedIDs.begin(), selectedIDs.end());
    for (PArborNode node : tree_->Nodes()) {
      const THostSnapshot* s = SnapshotOf(node);
      if (s == nullptr) continue;
      if (wanted.count(s->ID) != 0) tree_->SetSelected(node, true);
      if (hadFocus && s->ID == focusedID) tree_->SetFocusedNode(node);
    }
  }
  // The new rows obey the filter box and the sort order at once.
  FilterHosts(filterText_);
  SortRows();
  FitTextColumns();
}

size_t TTableViewHelper::TTextKeyHash::operator()(const TTextKey& key) const {
  const size_t date = std::hash<double>{}(key.NotAfter) ^ (std::hash<double>{}(key.NotBefore) << 1);
  return date ^ (static_cast<size_t>(static_cast<uint32_t>(key.Value)) * 0x9E3779B97F4A7C15ULL) ^
         static_cast<size_t>(key.Column);
}

int TTableViewHelper::TextWidth(const THostSnapshot& s, TColumnIndex column, TDateTime now) {
  TTextKey key{column, 0, 0, 0};
  const TCertificateInfo& certificate = s.Certificate();
  if (column == table_column::kStatus) {
    key.Value = static_cast<int32_t>(s.Status);
  } else if (IsNotYetValidAt(certificate.NotBefore, now)) {
    key.NotBefore = certificate.NotBefore;
  } else if (certificate.NotAfter != 0 && std::isfinite(certificate.NotAfter)) {
    key.NotAfter = certificate.NotAfter;
    key.Value = DaysLeftAt(certificate.NotAfter, now);
  }
  auto found = textWidths_.find(key);
  if (found != textWidths_.end()) return found->second;
  const std::string text =
      column == table_column::kStatus ? StatusText(s.Status) : s.GetExpiryText();
  // As the tree measures its texts: the canvas extent in the tree's font.
  TArborCanvas canvas;
  canvas.Font().Assign(tree_->font(), clWindowText);
  const int width = canvas.TextExtent(text).cx;
  // A day that turned between the key and the text, or a start date that
  // passed, leaves this one unkept.
  const bool same =
      column == table_column::kStatus ||
      (key.NotBefore != 0 ? s.IsNotYetValid() : key.NotAfter == 0 || s.DaysLeft() == key.Value);
  if (same) {
    textWidths_.emplace(key, width);
  }
  return width;
}

void TTableViewHelper::FitTextColumns() {
  TArborTreeColumns& columns = tree_->Header().Columns();
  if (columns.Count() != table_column::kCount) return;
  // Another font or language makes every measured width stale; a long run
  // of refreshes across many days is kept from growing without end.
  constexpr size_t kMaxKeptWidths = 20000;
  std::string language = GetLanguage().CurrentLanguage();
  if (tree_->font() != measuredFont_ || language != measuredLanguage_ ||
      textWidths_.size() > kMaxKeptWidths) {
    textWidths_.clear();
    measuredFont_ = tree_->font();
    measuredLanguage_ = std::move(language);
  }
  const TColumnIndex fittedColumns[] = {table_column::kExpires, table_column::kStatus};
  PArborNode widest[table_column::kCount] = {};
  int widestText[table_column::kCount] = {};
  const TDateTime now = Now();
  for (PArborNode node : tree_->VisibleNodes()) {
    const THostSnapshot* s = SnapshotOf(node);
    if (s == nullptr) continue;
    for (TColumnIndex fitted : fittedColumns) {
      const int width = TextWidth(*s, fitted, now);
      if (widest[fitted] == nullptr || width > widestText[fitted]) {
        widest[fitted] = node;
        widestText[fitted] = width;
      }
    }
  }
  for (TColumnIndex fitted : fittedColumns) {
    // The rows differ only in their texts here: the widest text needs the
    // most room.
    const int need = tree_->GetColumnWidthOf(widest[fitted], fitted);
    if (need <= fittedWidths_[fitted]) continue;
    fittedWidths_[fitted] = need;
    TArborTreeColumn* column = columns.Items(fitted);
    int missing = need - column->Width();
    if (missing <= 0) continue;
    for (TColumnIndex donor : {table_column::kName, table_column::kHost}) {
      TArborTreeColumn* giving = columns.Items(donor);
      const int spare = giving->Width() - kColumns[donor].Width;
      const int taken = std::clamp(spare, 0, missing);
      giving->SetWidth(giving->Width() - taken);
      missing -= taken;
    }
    column->SetWidth(need);
  }
}

void TTableViewHelper::SortRows() {
  tree_->SortTree(sortColumn_,
                  sortDescending_ ? TSortDirection::sdDescending : TSortDirection::sdAscending);
}

void TTableViewHelper::FilterHosts(const std::string& text) {
  filterText_ = text;
  if (tree_ == nullptr) return;
  const std::string needle = LowerCaseAscii(text);
  tree_->BeginUpdate();
  for (PArborNode node : tree_->Nodes()) {
    bool visible = true;
    // The host as its column shows it, so that "mail.example.com:8443"
    // finds the row that reads so; the address lies within it.
    if (!needle.empty()) {
      const THostSnapshot* s = SnapshotOf(node);
      visible = s != nullptr && (ContainsTextAscii(s->GetDisplayName(), needle) ||
                                 ContainsTextAscii(s->GetHostText(), needle) ||
                                 ContainsTextAscii(s->Certificate().SubjectCN, needle) ||
                                 ContainsTextAscii(StatusText(s->Status), needle));
    }
    tree_->SetVisible(node, visible);
    // A row the filter hides leaves the selection, for good: the detail
    // panel and the host commands act on the rows that are shown, and
    // clearing the filter selects nothing the user cannot see being
    // selected.
    if (!visible) tree_->SetSelected(node, false);
  }
  // The tree reports the changed selection when the update ends.
  tree_->EndUpdate();
}

const THostSnapshot* TTableViewHelper::SelectedSnapshot() {
  if (tree_ == nullptr) return nullptr;
  return SnapshotOf(tree_->GetFirstSelected());
}

std::vector<int32_t> TTableViewHelper::SelectedHostIDs() {
  std::vector<int32_t> ids;
  if (tree_ == nullptr) return ids;
  for (PArborNode node : tree_->SelectedNodes()) {
    if (const THostSnapshot* s = SnapshotOf(node)) ids.push_back(s->ID);
  }
  return ids;
}

// ---- Events ---------------------------------------------------------------

void TTableViewHelper::TreeInitNode(TBaseArborTree*, PArborNode, PArborNode node,
                                    TArborNodeInitStates&) {
  if (node->Index < snapshots_.size()) tree_->SetNodeObject(node, &snapshots_[node->Index]);
}

void TTableViewHelper::TreeGetText(TBaseArborTree*, PArborNode node, TColumnIndex column,
                                   TVSTTextType, std::string& cellText) {
  const THostSnapshot* s = SnapshotOf(node);
  if (s == nullptr || column < 0) {
    cellText.clear();
    return;
  }
  switch (column) {
    case table_column::kName:
      cellText = s->GetDisplayName();
      break;
    case table_column::kHost:
      cellText = s->GetHostText();
      break;
    case table_column::kExpires:
      cellText = s->GetExpiryText();
      break;
    case table_column::kStatus:
      cellText = StatusText(s->Status);
      break;
    default:
      cellText.clear();
      break;
  }
}

void TTableViewHelper::TreeGetImageIndex(TBaseArborTree*, PArborNode node, TArborImageKind kind,
                                         TColumnIndex column, bool&, int& imageIndex) {
  imageIndex = -1;
  if (kind != TArborImageKind::ikNormal && kind != TArborImageKind::ikSelected) return;
  if (column != table_column::kName) return;
  if (const THostSnapshot* s = SnapshotOf(node)) imageIndex = StatusImageIndex(s->Status);
}

void TTableViewHelper::TreePaintText(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                                     TColumnIndex column, TVSTTextType) {
  const THostSnapshot* s = SnapshotOf(node);
  if (s == nullptr || sender->Selected(node)) return;
  const TColor color = HostCellTextColor(*s, column);
  if (color == clDefault) return;
  // A disabled host's grey says "disabled" and stays; the expiry and status
  // colours keep their hue, darkened or lightened as far as the cell's
  // background asks for readable text.
  canvas.Font().SetColor(s->Enabled ? ReadableOnCell(*sender, node, column, color) : color);
}

void TTableViewHelper::TreeAfterCellPaint(TBaseArborTree*, TArborCanvas& canvas, PArborNode node,
                                          TColumnIndex column, const TRect& cellRect) {
  if (column != table_column::kGrade || canvas.Painter() == nullptr) return;
  const THostSnapshot* s = SnapshotOf(node);
  if (s == nullptr || s->Grade == NoGrade) return;
  // Device pixels per logical pixel of the target: the tree's pixel ratio on
  // the screen, also when the table is rendered into a picture of another.
  QPainter& target = *canvas.Painter();
  double scale = std::abs(target.deviceTransform().m11());
  if (scale <= 0) scale = canvas.ScaleFactor();
  const int badgeWidth = RoundEven(28 * scale);
  const int badgeHeight = RoundEven(18 * scale);
  const QSize cellSize(RoundEven(scale * cellRect.Width()), RoundEven(scale * cellRect.Height()));
  if (cellSize.isEmpty()) return;
  if (cellBitmap_.size() != cellSize) {
    cellBitmap_ = QImage(cellSize, QImage::Format_ARGB32_Premultiplied);
  }
  cellBitmap_.fill(Qt::transparent);
  const QRect badge((cellSize.width() - badgeWidth) / 2, (cellSize.height() - badgeHeight) / 2,
                    badgeWidth, badgeHeight);
  {
    QPainter painter(&cellBitmap_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const TRGBColor fill = GradeColor(s->Grade);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(fill.R, fill.G, fill.B));
    const qreal radius = 4 * scale;
    painter.drawRoundedRect(QRectF(badge), radius, radius);
    QFont font(QApplication::font().family());
    font.setPixelSize(RoundEven(13 * scale));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString(QChar::fromLatin1(s->Grade)));
  }
  target.save();
  target.setRenderHint(QPainter::SmoothPixmapTransform);
  target.drawImage(QRectF(cellRect.Left, cellRect.Top, cellRect.Width(), cellRect.Height()),
                   cellBitmap_);
  target.restore();
}

void TTableViewHelper::TreeCompareNodes(TBaseArborTree*, PArborNode node1, PArborNode node2,
                                        TColumnIndex column, int& result) {
  const THostSnapshot* a = SnapshotOf(node1);
  const THostSnapshot* b = SnapshotOf(node2);
  if (a == nullptr || b == nullptr) {
    result = 0;
    return;
  }
  switch (column) {
    case table_column::kName:
      result = CompareText(a->GetDisplayName(), b->GetDisplayName());
      break;
    case table_column::kHost:
      result = CompareText(a->Address, b->Address);
      break;
    case table_column::kGrade:
      result = static_cast<unsigned char>(a->Grade) - static_cast<unsigned char>(b->Grade);
      break;
    case table_column::kExpires: {
      const TDateTime left = a->Certificate().NotAfter;
      const TDateTime right = b->Certificate().NotAfter;
      result = left == right ? 0 : (left > right ? 1 : -1);
      break;
    }
    case table_column::kStatus:
      result = static_cast<int>(a->Status) - static_cast<int>(b->Status);
      break;
    default:
      result = Sign(static_cast<long long>(a->SortOrder) - b->SortOrder);
      break;
  }
}

void TTableViewHelper::TreeHeaderClick(TArborHeader* sender, const TArborHeaderHitInfo& hitInfo) {
  if (hitInfo.Button != TMouseButton::mbLeft) return;
  const TArborTreeColumns& columns = sender->Columns();
  if (!columns.IsValidColumn(hitInfo.Column) ||
      !columns.Items(hitInfo.Column)->Options().contains(TArborColumnOption::coAllowClick)) {
    return;
  }
  if (hitInfo.Column != sortColumn_) {
    sortColumn_ = hitInfo.Column;
    sortDescending_ = false;
  } else if (!sortDescending_) {
    sortDescending_ = true;
  } else {
    sortColumn_ = kNoColumn;
    sortDescending_ = false;
  }
  if (sortColumn_ < 0) {
    sender->SetSortColumn(kNoColumn);
    sender->SetSortDirection(TSortDirection::sdAscending);
    tree_->SetDragMode(TArborDragMode::dmAutomatic);
  } else {
    sender->SetSortColumn(sortColumn_);
    sender->SetSortDirection(sortDescending_ ? TSortDirection::sdDescending
                                             : TSortDirection::sdAscending);
    // Rows keep the host list's order only while the table is unsorted.
    tree_->SetDragMode(TArborDragMode::dmManual);
  }
  SortRows();
}

void TTableViewHelper::TreeDragOver(TBaseArborTree*, QObject* source, TShiftState, TDragState,
                                    TPoint, TDropMode mode, bool& accept) {
  accept = source == tree_.data() && mode != TDropMode::dmNowhere;
}

void TTableViewHelper::TreeDragDrop(TBaseArborTree*, QObject* source, TShiftState, TPoint,
                                    TDropMode mode) {
  if (source != tree_.data()) return;
  PArborNode target = tree_->DropTargetNode();
  if (target == nullptr) return;
  const TArborNodeAttachMode attach = mode == TDropMode::dmAbove
                                          ? TArborNodeAttachMode::amInsertBefore
                                          : TArborNodeAttachMode::amInsertAfter;
  std::vector<PArborNode> moving;
  for (PArborNode node : tree_->SelectedNodes()) {
    if (node != target) moving.push_back(node);
  }
  // Dropped below the target, each row goes after the one moved before it,
  // so the rows keep their order in both directions.
  PArborNode anchor = target;
  for (PArborNode node : moving) {
    tree_->MoveTo(node, anchor, attach, false);
    if (attach == TArborNodeAttachMode::amInsertAfter) anchor = node;
  }
  std::vector<int32_t> ids;
  ids.reserve(snapshots_.size());
  int32_t order = 0;
  for (PArborNode node : tree_->Nodes()) {
    if (THostSnapshot* s = SnapshotOf(node)) {
      ids.push_back(s->ID);
      // The list shown keeps the stored order until the next refresh brings
      // it back from the host manager.
      s->SortOrder = order++;
    }
  }
  if (OnReorderHosts) OnReorderHosts(ids);
}

}  // namespace orvelle
