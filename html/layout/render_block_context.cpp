/*
 * Lays out a block's children one below another and works out the block's height from them.
 * LayoutContent walks the children once with a running y: floats go to PlaceFloat, absolute boxes
 * get their static place, and in-flow boxes are laid out, kept clear of floats and stacked with
 * their margins collapsed. Margins that escape this box are written into its own Margins, which
 * its parent reads after Layout. Vertical alignment and baselines use the positions left by that
 * walk, so they come after it.
 */
#include "html/layout/render_block_context.h"

#include <algorithm>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/layout/float_registry.h"
#include "html/layout/layout_values.h"

namespace orvelle {
namespace {

// Baselines come from the children in normal flow: a float or an absolutely
// positioned child (still at its static place while lines are finished) does
// not move its parent's baseline.
bool GivesBaseline(const TVellumRenderItem* c) {
  const TVellumElement* e = c->Element();
  return e == nullptr || (e->InNormalFlow() && !e->IsFloated());
}

bool IsOutOfFlow(const TVellumCssProperties& css) {
  return css.Position == TVellumCssPosition::Absolute || css.Position == TVellumCssPosition::Fixed;
}

bool IsEmptyBox(const TVellumRenderItem* c) {
  return c->Pos.Height == 0 && c->Padding.Top + c->Padding.Bottom == 0 &&
         c->Borders.Top + c->Borders.Bottom == 0;
}

}  // namespace

std::unique_ptr<TVellumRenderItem> TVellumRenderBlockContext::Clone() const {
  return std::make_unique<TVellumRenderBlockContext>(Element());
}

float TVellumRenderBlockContext::LayoutContent(bool second_pass,
                                               const TVellumContainingBlockContext& cb,
                                               TVellumFloatRegistry* fmt, float, float) {
  float y = 0;
  float last_margin = 0;
  TVellumRenderItem* last_child = nullptr;
  bool is_first = true;
  float max_width = 0;
  const float render_width = cb.RenderWidth.Value;
  for (size_t index = 0; index < ChildCount(); ++index) {
    // Nothing to fetch ahead for the last two children.
    if (index + 2 < ChildCount()) PrefetchChildrenAhead(*this, index);
    TVellumRenderItem* child = Child(index);
    const TVellumElement* e = child->Element();
    if (e == nullptr) continue;
    const TVellumCssProperties& ccss = e->Css();
    // 1. Absolute boxes keep their static place from the first pass.
    if (second_pass && IsOutOfFlow(ccss)) continue;
    // 2. Floats.
    if (ccss.Float != TVellumElementFloat::efNone && !IsOutOfFlow(ccss)) {
      max_width = std::max(max_width, PlaceFloat(child, cb, fmt, y));
      continue;
    }
    // 3.
    if (ccss.Display == TVellumCssDisplay::None) continue;
    // 4. Absolute and fixed boxes at their static position.
    if (IsOutOfFlow(ccss)) {
      const float w = child->Layout(cb, fmt, 0, y, false);
      // When the content used less than the box and the width is auto, a second layout shrinks the
      // box to it. Neither y nor max_width changes, so the box takes no room among its siblings.
      if (w < child->MarginBoxWidth() && IsAutoLength(ccss.Width)) {
        child->Layout(cb.NewWidth(w, cb.SizeMode), fmt, 0, y, false);
      }
      continue;
    }
    // 5. In flow.
    y = fmt->ClearY(ccss.Clear, ccss.Float, y);
    float child_x = 0;
    float child_width = render_width;
    float right = render_width;
    float saved_top = Margins.Top;
    // The margins are read below before the child's Layout runs, so they have to be resolved
    // first.
    child->CalcOutlines(cb.Width.Value);
    // Boxes that must not overlap floats go beside them.
    const bool avoids_floats = e->IsReplaced() || e->IsBlockFormattingContext() ||
                               ccss.Display == TVellumCssDisplay::Table;
    if (avoids_floats) {
      float left = 0;
      fmt->GetLineBounds(left, right, child_width, y);
      // Only the border edge has to clear the float, the margin may lie under it: with a float 100
      // wide and a left margin of 20 the child starts at 80 and its border at 100.
      if (left != 0) child_x = left - child->Margins.Left;
      if (right != render_width) right += child->Margins.Right;
      if (IsAutoLength(ccss.Width)) child_width = right - left;
    }
    const float saved_y = y;
    const float old_top = child->Margins.Top;
    // Top margin before layout.
    const bool collapse_top = CollapseTopMargin();
    if (is_first && collapse_top) {
      if (old_top > 0) {
        // A top margin of 30 puts y at -30, so the child's border edge lands at 0.
        y -= old_top;
        // The child's margin escapes through this box's top.
        if (old_top > Margins.Top) saved_top = old_top;
      }
    } else if (old_top > 0) {
      // Adjoining margins overlap by the smaller one: after a bottom margin of 20, a top margin of
      // 30 starts 20 higher and leaves a gap of 30.
      y -= std::min(old_top, last_margin);
    }
    const TVellumContainingBlockContext child_cb = cb.NewWidth(child_width, cb.SizeMode);
    const float w = child->Layout(child_cb, fmt, child_x, y, false);
    if (ccss.Display == TVellumCssDisplay::Table && child_width > w && IsAutoLength(ccss.Width)) {
      child->Layout(cb.NewWidth(w, cb.SizeMode), fmt, child_x, y, false);
    }
    const float new_top = child->Margins.Top;
    // The child's own first child can raise its top margin during layout, so the collapse is
    // topped up. With 10 before, 25 after and 20 above, a is 10 and b is 20: y steps back 10 more.
    if (new_top > old_top) {
      if (is_first && collapse_top) {
        const float d = new_top - old_top;
        child->Pos.Y -= d;
        y -= d;
        if (saved_top < new_top) saved_top = new_top;
      } else if (!is_first) {
        const float a = old_top > 0 ? std::min(old_top, last_margin) : 0;
        const float b = std::min(new_top, last_margin);
        if (b - a > 0) {
          child->Pos.Y -= b - a;
          y -= b - a;
        }
      }
    }
    // Float avoidance after layout.
    if (avoids_floats) {
      const TVellumPosition box = child->MarginBox();
      if (box.Right() > right) {
        const float n = fmt->FindSpace(box.Width, box.Width, y);
        if (n != y) {
          y = n;
          float l = 0, r = box.Width;
          fmt->GetLineBounds(l, r, box.Width, n);
          child->Pos.X = child->LeftOutline() + l;
          child->Pos.Y = child->TopOutline() + n;
          y -= new_top;
          // Moved down past a float, the child no longer touches this box's top, so its margin is
          // not passed on.
          if (is_first && collapse_top) saved_top = Margins.Top;
        }
      }
    }
    // Auto margins: the box moves by what its left margin changed, so a
    // -webkit- alignment that overrides a margin does not count it twice.
    const float old_left = child->Margins.Left;
    child->CalcAutoMargins(child_width);
    if (child->Margins.Left != old_left) child->Pos.X += child->Margins.Left - old_left;
    max_width = std::max(max_width, w);
    // Stored only now, because the steps above still need the margin this box had before the
    // child.
    Margins.Top = saved_top;
    if (!IsEmptyBox(child)) {
      y += child->MarginBoxHeight();
      last_margin = child->Margins.Bottom;
      last_child = child;
      is_first = false;
    } else {
      y = saved_y;
      last_margin = std::max(last_margin, std::max(new_top, child->Margins.Bottom));
    }
    if (ccss.Position == TVellumCssPosition::Relative) child->ApplyRelativeShift(cb);
  }
  // The height.
  if (cb.Height.ValueType != TVellumValueType::cbAuto && cb.Height.Value > 0) {
    Pos.Height = cb.Height.Value;
  } else {
    Pos.Height = y;
    if (CollapseBottomMargin()) {
      // The last margin moves out through the bottom: with y at 120 and a last margin of 20 the
      // height is 100 and this box's margin at least 20. The child's copy is cleared so that it
      // does not count twice.
      Pos.Height -= last_margin;
      Margins.Bottom = std::max(Margins.Bottom, last_margin);
      if (last_child != nullptr) last_child->Margins.Bottom = 0;
    }
  }
  return max_width;
}

void TVellumRenderBlockContext::ApplyVerticalAlign() {
  if (ChildCount() == 0) return;
  float bottom = 0;
  for (const auto& c : Children()) bottom = std::max(bottom, c->Pos.Y + c->MarginBoxHeight());
  if (!(bottom < Pos.Height)) return;
  const TVellumCssVerticalAlign va = Css().VerticalAlign;
  float d = 0;
  // With a height of 100 and a bottom of 60, Middle moves the children by 20 and Bottom by 40. The
  // shift adds to the present positions, so a second call for Middle would move them again.
  if (va == TVellumCssVerticalAlign::Middle) d = (Pos.Height - bottom) * 0.5f;
  if (va == TVellumCssVerticalAlign::Bottom) d = Pos.Height - bottom;
  if (d == 0) return;
  for (const auto& c : Children()) c->YShift(d);
}

float TVellumRenderBlockContext::GetFirstBaseline() {
  for (size_t i = 0; i < ChildCount(); ++i) {
    TVellumRenderItem* c = Child(i);
    // The child's baseline counts from its own margin edge and is converted to count from this
    // box's margin edge.
    if (GivesBaseline(c))
      return c->GetFirstBaseline() + (c->Pos.Y - c->TopOutline()) + TopOutline();
  }
  return TVellumRenderBlock::GetFirstBaseline();
}

float TVellumRenderBlockContext::GetLastBaseline() {
  for (size_t i = ChildCount(); i-- > 0;) {
    TVellumRenderItem* c = Child(i);
    if (GivesBaseline(c)) return c->GetLastBaseline() + (c->Pos.Y - c->TopOutline()) + TopOutline();
  }
  return TVellumRenderBlock::GetLastBaseline();
}

}  // namespace orvelle
