#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "html/layout/render_box.h"

namespace orvelle {

// The box of an inline element or a text run: no rectangle of its own in the
// flow (a text run's content box is its word), but one fragment rectangle per
// line on which an inline box has content.
class TVellumRenderInline : public TVellumRenderBox {
 public:
  using TVellumRenderBox::TVellumRenderBox;
  // One per text run: cut side by side from a block pool.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  // Both: the font height minus its descent.
  float GetFirstBaseline() override;
  float GetLastBaseline() override;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
  void GetInlineBoxes(std::vector<TVellumPosition>& boxes) const override;
  void AddInlineBox(const TVellumPosition& box) override { fragments_.push_back(box); }
  void ClearInlineBoxes() override { fragments_.clear(); }
  void YShift(float dy) override;

  const std::vector<TVellumPosition>& Fragments() const { return fragments_; }

 private:
  std::vector<TVellumPosition> fragments_;
};

}  // namespace orvelle
