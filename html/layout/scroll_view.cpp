/*
 * Keeps a box's scroll offsets between 0 and the distance by which the content exceeds the
 * viewport; both setters store first and clamp afterwards.
 */
#include "html/layout/scroll_view.h"

#include <algorithm>

namespace orvelle {

float TVellumScrollView::GetMaxScrollX() const {
  return std::max(0.0f, content_size_.Width - viewport_.Width);
}

float TVellumScrollView::GetMaxScrollY() const {
  return std::max(0.0f, content_size_.Height - viewport_.Height);
}

void TVellumScrollView::Clamp() {
  // A NaN offset fails both tests and becomes 0 too.
  if (!(scroll_x_ >= 0)) scroll_x_ = 0;
  if (scroll_x_ > GetMaxScrollX()) scroll_x_ = GetMaxScrollX();
  if (!(scroll_y_ >= 0)) scroll_y_ = 0;
  if (scroll_y_ > GetMaxScrollY()) scroll_y_ = GetMaxScrollY();
}

void TVellumScrollView::SetViewport(const TVellumPosition& viewport,
                                    const TVellumSize& content_size) {
  viewport_ = viewport;
  content_size_ = content_size;
  // The old offsets may now be too large: 300 drops to 100 once content 500 high sits in a
  // viewport of 400.
  Clamp();
}

void TVellumScrollView::SetScroll(float x, float y) {
  scroll_x_ = x;
  scroll_y_ = y;
  Clamp();
}

}  // namespace orvelle
