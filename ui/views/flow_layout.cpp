/*
 * Flows child items into rows that wrap at the given width and reports the height the rows need.
 * One pass, DoLayout, serves both jobs: heightForWidth runs it to measure only, setGeometry runs
 * it to place the items, so both agree for the same width. The measured height is kept for the
 * last width asked until invalidate drops it.
 */
#include "ui/views/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace orvelle {

TFlowLayout::TFlowLayout(QWidget* parent, int itemSpacing)
    : QLayout(parent), itemSpacing_(itemSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt answers null once the list is empty, which ends the loop.
TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

int TFlowLayout::count() const {
  return static_cast<int>(items_.size());
}

QLayoutItem* TFlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

Qt::Orientations TFlowLayout::expandingDirections() const {
  return {};
}

bool TFlowLayout::hasHeightForWidth() const {
  return true;
}

int TFlowLayout::heightForWidth(int width) const {
  if (width != cachedWidth_) {
    cachedHeight_ = DoLayout(QRect(0, 0, width, 0), false);
    cachedWidth_ = width;
  }
  return cachedHeight_;
}

QSize TFlowLayout::minimumSize() const {
  // One item per row: the widest item with its spacing.
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size +
         QSize(2 * itemSpacing_ + m.left() + m.right(), 2 * itemSpacing_ + m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const {
  return minimumSize();
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

void TFlowLayout::invalidate() {
  // No real width is negative, so -1 makes the next heightForWidth measure again.
  cachedWidth_ = -1;
  QLayout::invalidate();
}

int TFlowLayout::DoLayout(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    // With spacing 4 in a 200 pixel area, items 92 wide take 100 each: two fill the row exactly
    // and the third wraps.
    const int width = size.width() + 2 * itemSpacing_;
    // Wrap unless the item is the first of its row.
    if (x + width > area.right() + 1 && x > area.x()) {
      x = area.x();
      y += rowHeight;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x + itemSpacing_, y + itemSpacing_), size));
    x += width;
    rowHeight = std::max(rowHeight, size.height() + 2 * itemSpacing_);
  }
  // y already includes the top margin, so only the bottom one is added.
  const QMargins m = contentsMargins();
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace orvelle
