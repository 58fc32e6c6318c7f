#include "ui/views/tiles_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

#include "core/i18n/language.h"
#include "core/storage/settings.h"
#include "security/runtime/string_utils.h"
#include "ui/guarded.h"
#include "ui/readable_colors.h"
#include "ui/theme/color_math.h"
#include "ui/views/flow_layout.h"
#include "ui/views/tile_drawing.h"

namespace orvelle {

// One tile: a plain widget of the tile size that the view paints and whose
// mouse events it handles. The tag is the tile's position among the visible
// hosts.
class TTileWidget final : public QWidget {
 public:
  TTileWidget(TTilesViewHelper& owner, QWidget* parent, int tag)
      : QWidget(parent), owner_(owner), tag_(tag) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested,
            GuardedSlot([this](const QPoint& pos) { owner_.TilePopup(*this, pos); }));
  }

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

 protected:
  void paintEvent(QPaintEvent*) override {
    Guarded([&] {
      QPainter painter(this);
      owner_.TileRedraw(*this, painter);
    });
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) leftPressed_ = true;
  }
  // A click is a left press and release over the tile.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool click = event->button() == Qt::LeftButton && leftPressed_ &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) leftPressed_ = false;
    if (click) Guarded([&] { owner_.TileClick(tag_); });
  }
  void enterEvent(QEnterEvent*) override {
    Guarded([&] { owner_.TileMouseEnter(tag_); });
  }
  void leaveEvent(QEvent*) override {
    Guarded([&] { owner_.TileMouseLeave(tag_); });
  }

 private:
  TTilesViewHelper& owner_;
  int tag_;
  bool leftPressed_ = false;
};

namespace {

// The hint of an empty page is there to be read, but Qt's placeholder
// colour is made to fade (about 3.9:1 on the light window). The label shows
// it as it would appear, made readable on the window it stands on the way
// the table's hint is, and again whenever the palette changes (dark mode).
class TTilesHintLabel final : public QLabel {
 public:
  explicit TTilesHintLabel(QWidget* parent) : QLabel(parent) {
    setForegroundRole(QPalette::PlaceholderText);
    ApplyReadableColor();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) Guarded([this] { ApplyReadableColor(); });
  }

 private:
  void ApplyReadableColor() {
    const QPalette inherited =
        parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette(this);
    const QColor hint = inherited.color(QPalette::PlaceholderText);
    const TRGBColor window = ToRGBColor(inherited.color(QPalette::Window));
    const TRGBColor shown = Composite(ToRGBColor(hint), static_cast<uint8_t>(hint.alpha()), window);
    const QColor readable = ToQColor(ReadableOn(shown, {window}));
    if (palette().color(QPalette::PlaceholderText) == readable) return;
    QPalette own = palette();
    own.setColor(QPalette::PlaceholderText, readable);
    setPalette(own);
  }
};

// The spacing around every tile, in logical pixels.
constexpr int kTileSpacing = 4;

// Sizes outside small, medium and large would draw empty tiles: they read
// as medium.
int ReadTileSize() {
  const int size = GetSettings().GetInt(settings::kTileSize, settings::kDefaultTileSize);
  return size >= kTileSmall && size <= kTileLarge ? size : kTileMedium;
}

}  // namespace

TTilesViewHelper::TTilesViewHelper(QWidget* parent, QMenu* popupMenu)
    : parent_(parent),
      colorScheme_(CurrentColorScheme()),
      popupMenu_(popupMenu),
      tileSize_(ReadTileSize()) {
  scrollBox_ = new QScrollArea(parent);
  scrollBox_->setObjectName("scTiles");
  scrollBox_->setFrameShape(QFrame::NoFrame);
  scrollBox_->setWidgetResizable(true);
  flowPanel_ = new QWidget;
  flowPanel_->setObjectName("fpTiles");
  flowLayout_ = new TFlowLayout(flowPanel_, kTileSpacing);
  scrollBox_->setWidget(flowPanel_);

  emptyLabel_ = new TTilesHintLabel(parent);
  emptyLabel_->setObjectName("lbTilesEmpty");
  emptyLabel_->setAlignment(Qt::AlignCenter);
  const TLanguage& language = GetLanguage();
  emptyLabel_->setText(QString::fromStdString(language.Translate("No hosts configured.") + "\n" +
                                              language.Translate("Click Add Host to add one.")));

  if (parent != nullptr) {
    QLayout* layout = parent->layout();
    if (layout == nullptr) {
      auto* box = new QVBoxLayout(parent);
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(0);
      layout = box;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
      box->addWidget(scrollBox_, 1);
      box->addWidget(emptyLabel_, 1);
    } else {
      layout->addWidget(scrollBox_);
      layout->addWidget(emptyLabel_);
    }
  }
  RebuildTiles();
}

TTilesViewHelper::~TTilesViewHelper() {
  // The tiles call back into the view: they go before it does.
  delete scrollBox_.data();
  delete emptyLabel_.data();
}

QScrollArea* TTilesViewHelper::ScrollBox() const {
  return scrollBox_;
}

QLabel* TTilesViewHelper::EmptyLabel() const {
  return emptyLabel_;
}

QWidget* TTilesViewHelper::Tile(int index) const {
  return index >= 0 && index < TileCount() ? tiles_[static_cast<size_t>(index)] : nullptr;
}

void TTilesViewHelper::SetSnapshots(std::vector<THostSnapshot> list) {
  snapshots_ = std::move(list);
  RebuildTiles();
  selectedIndex_ = -1;
  RestoreSelection();
  RedrawAll();
}

void TTilesViewHelper::FilterHosts(std::string_view text) {
  filterText_ = std::string(TrimControlChars(text));
  const bool hadSelection = selectedID_.has_value();
  RebuildTiles();
  selectedIndex_ = -1;
  RestoreSelection();
  RedrawAll();
  if (hadSelection && !selectedID_ && OnSelectionChange) OnSelectionChange();
}

const THostSnapshot* TTilesViewHelper::SelectedSnapshot() const {
  return SnapshotOfTile(selectedIndex_);
}

void TTilesViewHelper::ApplyColorScheme() {
  colorScheme_ = CurrentColorScheme();
  const int size = ReadTileSize();
  if (size != tileSize_) {
    tileSize_ = size;
    const QSize tile = GetTileSize(tileSize_);
    for (TTileWidget* widget : tiles_) widget->setFixedSize(tile);
  }
  RedrawAll();
}

void TTilesViewHelper::RebuildTiles() {
  visibleIndexes_.clear();
  for (size_t i = 0; i < snapshots_.size(); ++i) {
    const THostSnapshot& snapshot = snapshots_[i];
    // The address with its port as the tile shows it (the address alone on
    // port 443).
    if (filterText_.empty() || ContainsTextAscii(snapshot.GetDisplayName(), filterText_) ||
        ContainsTextAscii(snapshot.GetHostText(), filterText_)) {
      visibleIndexes_.push_back(static_cast<int>(i));
    }
  }
  const size_t n = visibleIndexes_.size();
  emptyLabel_->setVisible(n == 0);
  scrollBox_->setVisible(n > 0);

  while (tiles_.size() > n) {
    TTileWidget* tile = tiles_.back();
    tiles_.pop_back();
    flowLayout_->removeWidget(tile);
    delete tile;
  }
  while (tiles_.size() < n) CreateTile(static_cast<int>(tiles_.size()));

  // Positions may now belong to other hosts: only the tile that really is
  // under the mouse stays lit.
  hoverIndex_ = -1;
  const QSize size = GetTileSize(tileSize_);
  for (size_t i = 0; i < tiles_.size(); ++i) {
    TTileWidget* tile = tiles_[i];
    tile->SetTag(static_cast<int>(i));
    if (tile->size() != size) tile->setFixedSize(size);
    if (hoverIndex_ < 0 && tile->underMouse()) hoverIndex_ = static_cast<int>(i);
  }
}

void TTilesViewHelper::CreateTile(int index) {
  auto* tile = new TTileWidget(*this, flowPanel_, index);
  tile->setFixedSize(GetTileSize(tileSize_));
  flowLayout_->addWidget(tile);
  tile->show();
  tiles_.push_back(tile);
}

void TTilesViewHelper::RedrawTile(int index) {
  if (QWidget* tile = Tile(index)) tile->update();
}

void TTilesViewHelper::RedrawAll() {
  // The panel's visible part is repainted with the tiles in it; tiles
  // outside the viewport are painted when scrolled into view.
  flowPanel_->update();
}

void TTilesViewHelper::RestoreSelection() {
  if (!selectedID_) return;
  for (size_t i = 0; i < visibleIndexes_.size(); ++i) {
    if (snapshots_[static_cast<size_t>(visibleIndexes_[i])].ID == *selectedID_) {
      selectedIndex_ = static_cast<int>(i);
      return;
    }
  }
  selectedIndex_ = -1;
  selectedID_.reset();
}

const THostSnapshot* TTilesViewHelper::SnapshotOfTile(int tag) const {
  if (tag < 0 || static_cast<size_t>(tag) >= visibleIndexes_.size()) return nullptr;
  const int index = visibleIndexes_[static_cast<size_t>(tag)];
  if (index < 0 || static_cast<size_t>(index) >= snapshots_.size()) return nullptr;
  return &snapshots_[static_cast<size_t>(index)];
}

void TTilesViewHelper::TileRedraw(TTileWidget& tile, QPainter& painter) {
  const THostSnapshot* snapshot = SnapshotOfTile(tile.Tag());
  if (snapshot == nullptr) return;
  TTileDrawData data;
  FillTileDrawData(*snapshot, data);
  PaintTile(painter, tile.size(), data, tile.Tag() == selectedIndex_, tile.Tag() == hoverIndex_,
            tileSize_, colorScheme_);
}

void TTilesViewHelper::TileClick(int tag) {
  const int previous = selectedIndex_;
  const THostSnapshot* snapshot = SnapshotOfTile(tag);
  selectedIndex_ = snapshot != nullptr ? tag : -1;
  selectedID_ = snapshot != nullptr ? std::optional<int32_t>(snapshot->ID) : std::nullopt;
  RedrawTile(previous);
  RedrawTile(selectedIndex_);
  if (OnSelectionChange) OnSelectionChange();
}

void TTilesViewHelper::TileMouseEnter(int tag) {
  if (tag == hoverIndex_) return;
  // A tile that missed its leave (it was rebuilt meanwhile) is restored too.
  const int previous = hoverIndex_;
  hoverIndex_ = tag;
  RedrawTile(previous);
  RedrawTile(tag);
}

void TTilesViewHelper::TileMouseLeave(int) {
  const int previous = hoverIndex_;
  hoverIndex_ = -1;
  RedrawTile(previous);
}

void TTilesViewHelper::TilePopup(TTileWidget& tile, const QPoint& pos) {
  if (popupMenu_) popupMenu_->popup(tile.mapToGlobal(pos));
}

}  // namespace orvelle
