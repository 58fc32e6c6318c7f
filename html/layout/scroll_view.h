#pragma once

#include "html/css/value_records.h"

namespace orvelle {

// The scroll state of a box with overflow scroll or auto: its viewport (the
// content rectangle), the extent of its children and the offsets. Only
// SetViewport's clamping changes the offsets inside the engine.
class TVellumScrollView {
 public:
  TVellumScrollView(const TVellumPosition& viewport, const TVellumSize& content_size)
      : viewport_(viewport), content_size_(content_size) {}

  float GetScrollX() const { return scroll_x_; }
  float GetScrollY() const { return scroll_y_; }
  float GetMaxScrollX() const;
  float GetMaxScrollY() const;
  const TVellumPosition& Viewport() const { return viewport_; }
  const TVellumSize& ContentSize() const { return content_size_; }
  // Stores both and clamps each offset into [0, its maximum].
  void SetViewport(const TVellumPosition& viewport, const TVellumSize& content_size);
  // For the host that scrolls a box; clamped like SetViewport.
  void SetScroll(float x, float y);

 private:
  void Clamp();

  TVellumPosition viewport_;
  TVellumSize content_size_;
  float scroll_x_ = 0, scroll_y_ = 0;
};

}  // namespace orvelle
