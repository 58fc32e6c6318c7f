// The control platform's properties on Qt: the tree places itself in its
// parent's client area by Align or Anchors with BorderSpacing around it,
// paints its parent's background colour while ParentColor holds, follows an
// action's enabled state, visibility and tool tip, and maps BorderStyle and
// TabStop onto its frame and focus policy.

#include <QAction>
#include <QColor>
#include <QEvent>
#include <QLayout>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "widgets/tree/base_tree.h"

namespace orvelle {
namespace {

// Hands the parent's events that the tree follows to the tree.
class ArborParentWatch : public QObject {
 public:
  explicit ArborParentWatch(std::function<void(QEvent::Type)> notify)
      : notify_(std::move(notify)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::ContentsRectChange:
      case QEvent::PaletteChange:
        notify_(event->type());
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(QEvent::Type)> notify_;
};

// The room on each side: Around plus the side's own.
struct ArborSpacing {
  int left;
  int top;
  int right;
  int bottom;
};

ArborSpacing SpacingOf(const TControlBorderSpacing& s) {
  return {s.Left + s.Around, s.Top + s.Around, s.Right + s.Around, s.Bottom + s.Around};
}

// One axis of the anchor rules: the tree's start and size and the parent's
// client span when the rules were taken, the sides anchored and the least
// room on each.
struct ArborAnchorAxis {
  int start;
  int size;
  int clientStart;
  int clientSize;
  bool low;
  bool high;
  int lowSpace;
  int highSpace;
};

// The tree's start and size on the axis in the client span now.
void PlaceOnAnchorAxis(const ArborAnchorAxis& a, int clientStart, int clientSize, int& start,
                       int& size) {
  const int low = std::max(a.start - a.clientStart, a.lowSpace);
  const int high = std::max(a.clientStart + a.clientSize - (a.start + a.size), a.highSpace);
  size = a.size;
  if (a.low && a.high) {
    start = clientStart + low;
    size = std::max(0, clientSize - low - high);
  } else if (a.low) {
    start = clientStart + low;
  } else if (a.high) {
    start = clientStart + clientSize - high - size;
  } else if (a.clientSize > 0) {
    const double centre =
        (a.start - a.clientStart + a.size / 2.0) * clientSize / static_cast<double>(a.clientSize);
    start = clientStart + static_cast<int>(std::lround(centre - a.size / 2.0));
  } else {
    start = clientStart + a.start - a.clientStart;
  }
}

}  // namespace

// ---- Border style and tab stop ---------------------------------------------

TBorderStyle TBaseArborTree::BorderStyle() const {
  return frameShape() == QFrame::NoFrame ? TBorderStyle::bsNone : TBorderStyle::bsSingle;
}

void TBaseArborTree::SetBorderStyle(TBorderStyle value) {
  if (value == BorderStyle()) return;
  setFrameStyle(value == TBorderStyle::bsNone ? QFrame::NoFrame
                                              : QFrame::StyledPanel | QFrame::Sunken);
}

bool TBaseArborTree::TabStop() const {
  return (focusPolicy() & Qt::TabFocus) != 0;
}

void TBaseArborTree::SetTabStop(bool value) {
  Qt::FocusPolicy policy = focusPolicy();
  if (value) {
    if (policy == Qt::NoFocus) policy = Qt::TabFocus;
    if (policy == Qt::ClickFocus) policy = Qt::StrongFocus;
  } else {
    if (policy == Qt::TabFocus) policy = Qt::NoFocus;
    if (policy == Qt::StrongFocus || policy == Qt::WheelFocus) policy = Qt::ClickFocus;
  }
  setFocusPolicy(policy);
}

// ---- Parent colour ---------------------------------------------------------------

void TBaseArborTree::SetParentColor(bool value) {
  if (value == parentColor_) return;
  parentColor_ = value;
  FollowParentColor();
}

void TBaseArborTree::FollowParentColor() {
  const QWidget* parent = parentWidget();
  if (!parentColor_ || parent == nullptr) return;
  if (const auto* tree = qobject_cast<const TBaseArborTree*>(parent); tree != nullptr) {
    ApplyColor(tree->Color());
    return;
  }
  const QColor c = parent->palette().color(parent->backgroundRole());
  ApplyColor(RGBColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                      static_cast<uint8_t>(c.blue())));
}

// ---- Action link -----------------------------------------------------------------

void TBaseArborTree::SetAction(QAction* value) {
  if (value == action_) return;
  QObject::disconnect(actionWatch_);
  action_ = value;
  if (value == nullptr) return;
  actionWatch_ = connect(value, &QAction::changed, this, [this] {
    try {
      FollowAction();
    } catch (...) {
      ReportEventException("action");
    }
  });
  FollowAction();
}

void TBaseArborTree::FollowAction() {
  if (action_ == nullptr) return;
  setEnabled(action_->isEnabled());
  const bool visible = action_->isVisible();
  if (isHidden() == visible) setVisible(visible);
  SetHint(action_->toolTip().toStdString());
}

// ---- Placement in the parent -----------------------------------------------------

void TBaseArborTree::WatchParent() {
  QWidget* parent = parentWidget();
  if (parent != watchedParent_) {
    QWidget* old = watchedParent_;
    if (old != nullptr) old->removeEventFilter(parentWatch_.get());
    watchedParent_ = parent;
    if (parent != nullptr) {
      if (parentWatch_ == nullptr) {
        parentWatch_ = std::make_unique<ArborParentWatch>([this](QEvent::Type type) {
          try {
            ParentEvent(type);
          } catch (...) {
            ReportEventException("parent change");
          }
        });
      }
      parent->installEventFilter(parentWatch_.get());
    }
    // The aligned trees left behind share the room without this one.
    if (old != nullptr && old->layout() == nullptr) AlignTrees(old, old->contentsRect());
  }
  QRect client;
  if (PlacementClient(client)) {
    TakeAnchorRules(client);
    Realign();
  }
  FollowParentColor();
}

void TBaseArborTree::ParentEvent(QEvent::Type type) {
  if (type == QEvent::PaletteChange) {
    FollowParentColor();
  } else {
    Realign();
  }
}

void TBaseArborTree::PlacementEvent(QEvent::Type type) {
  if (type == QEvent::ParentChange) {
    WatchParent();
    return;
  }
  QRect client;
  if (placing_ || !PlacementClient(client)) return;
  if (type == QEvent::Move || type == QEvent::Resize) {
    // Bounds set from outside are the anchors' new rules; an aligned tree
    // keeps only its new height or width.
    if (geometry() == placedBounds_) return;
    TakeAnchorRules(client);
  }
  // Shown, hidden or resized: the aligned trees share the room anew.
  if (align_ != TAlign::alNone) AlignTrees(parentWidget(), client);
}

bool TBaseArborTree::PlacementClient(QRect& client) const {
  const QWidget* parent = parentWidget();
  if (parent == nullptr || isWindow() || parent->layout() != nullptr) return false;
  client = parent->contentsRect();
  return true;
}

void TBaseArborTree::TakeAnchorRules(const QRect& client) {
  anchorBounds_ = geometry();
  anchorClient_ = client;
  placedBounds_ = anchorBounds_;
}

void TBaseArborTree::Realign() {
  QRect client;
  if (placing_ || !PlacementClient(client)) return;
  // Bounds set from outside since the tree last placed itself were set for
  // the client rectangle of that time.
  if (geometry() != placedBounds_) TakeAnchorRules(anchorClient_);
  if (align_ != TAlign::alNone) {
    AlignTrees(parentWidget(), client);
  } else {
    PlaceByAnchors(client);
  }
}

void TBaseArborTree::PlaceByAnchors(const QRect& client) {
  const ArborSpacing s = SpacingOf(borderSpacing_);
  const ArborAnchorAxis horizontal{anchorBounds_.x(),
                                   anchorBounds_.width(),
                                   anchorClient_.x(),
                                   anchorClient_.width(),
                                   anchors_.contains(TAnchorKind::akLeft),
                                   anchors_.contains(TAnchorKind::akRight),
                                   s.left,
                                   s.right};
  const ArborAnchorAxis vertical{anchorBounds_.y(),
                                 anchorBounds_.height(),
                                 anchorClient_.y(),
                                 anchorClient_.height(),
                                 anchors_.contains(TAnchorKind::akTop),
                                 anchors_.contains(TAnchorKind::akBottom),
                                 s.top,
                                 s.bottom};
  int x = 0;
  int width = 0;
  int y = 0;
  int height = 0;
  PlaceOnAnchorAxis(horizontal, client.x(), client.width(), x, width);
  PlaceOnAnchorAxis(vertical, client.y(), client.height(), y, height);
  PlaceAt(QRect(x, y, width, height));
}

void TBaseArborTree::PlaceAt(const QRect& bounds) {
  placing_ = true;
  setGeometry(bounds);
  placing_ = false;
  placedBounds_ = geometry();
}

void TBaseArborTree::AlignTrees(QWidget* parent, const QRect& client) {
  std::vector<TBaseArborTree*> trees;
  for (QObject* child : parent->children()) {
    auto* tree = qobject_cast<TBaseArborTree*>(child);
    if (tree != nullptr && tree->align_ != TAlign::alNone && !tree->isHidden() &&
        !tree->isWindow()) {
      trees.push_back(tree);
    }
  }
  // The room the trees aligned so far left.
  int ax = client.x();
  int ay = client.y();
  int aw = client.width();
  int ah = client.height();
  for (const TAlign kind :
       {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (TBaseArborTree* tree : trees) {
      if (tree->align_ != kind) continue;
      const ArborSpacing s = SpacingOf(tree->borderSpacing_);
      const int spanX = std::max(0, aw - s.left - s.right);
      const int spanY = std::max(0, ah - s.top - s.bottom);
      switch (kind) {
        case TAlign::alTop: {
          tree->PlaceAt(QRect(ax + s.left, ay + s.top, spanX, tree->height()));
          const int used = std::min(ah, s.top + tree->height() + s.bottom);
          ay += used;
          ah -= used;
          break;
        }
        case TAlign::alBottom: {
          const int h = tree->height();
          tree->PlaceAt(QRect(ax + s.left, ay + ah - s.bottom - h, spanX, h));
          ah -= std::min(ah, s.top + tree->height() + s.bottom);
          break;
        }
        case TAlign::alLeft: {
          tree->PlaceAt(QRect(ax + s.left, ay + s.top, tree->width(), spanY));
          const int used = std::min(aw, s.left + tree->width() + s.right);
          ax += used;
          aw -= used;
          break;
        }
        case TAlign::alRight: {
          const int w = tree->width();
          tree->PlaceAt(QRect(ax + aw - s.right - w, ay + s.top, w, spanY));
          aw -= std::min(aw, s.left + tree->width() + s.right);
          break;
        }
        case TAlign::alClient:
          tree->PlaceAt(QRect(ax + s.left, ay + s.top, spanX, spanY));
          break;
        case TAlign::alNone:
          break;
      }
    }
  }
}

void TBaseArborTree::SetAlign(TAlign value) {
  if (value == align_) return;
  align_ = value;
  QRect client;
  if (!PlacementClient(client)) return;
  // A tree that is no longer aligned stays where it is and keeps that by
  // its anchors from now on.
  if (value == TAlign::alNone) TakeAnchorRules(client);
  AlignTrees(parentWidget(), client);
  if (value == TAlign::alNone) PlaceByAnchors(client);
}

void TBaseArborTree::SetAnchors(TAnchors value) {
  if (value == anchors_) return;
  anchors_ = value;
  QRect client;
  if (!PlacementClient(client)) return;
  TakeAnchorRules(client);
  if (align_ == TAlign::alNone) PlaceByAnchors(client);
}

void TBaseArborTree::SetBorderSpacing(const TControlBorderSpacing& value) {
  if (value == borderSpacing_) return;
  borderSpacing_ = value;
  Realign();
}

}  // namespace orvelle
