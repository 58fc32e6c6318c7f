// Painting order and hit tests of a stacking context, after CSS 2.1
// appendix E in the simplified form of this engine: negative z-indexes,
// blocks in flow, floats, inline content, z-index 0, positive z-indexes.
#include <algorithm>
#include <limits>

#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/render_box.h"

namespace orvelle {
namespace {

using Layer = TVellumPaintLayer;

bool Hidden(const TVellumRenderItem* item) {
  const TVellumCssProperties& css = CssOf(item);
  return item->Skip || css.Display == kDisplayNone || css.Visibility != 0;
}

bool IsInlineBlockDisplay(uint8_t d) {
  return d == kDisplayInlineBlock || d == kDisplayInlineFlex || d == kDisplayInlineGrid;
}

bool IsInlineLevelBox(const TVellumRenderItem* item) {
  return item->Element() != nullptr && item->Element()->IsInlineLevel();
}

TVellumContainer* ContainerOf(const TVellumRenderItem* item) {
  const TVellumElement* e = item->Element();
  return e != nullptr && e->Document() != nullptr ? e->Document()->Container() : nullptr;
}

// The distinct z-indexes of a box's positioned layer, ascending.
std::vector<int32_t> DistinctZ(const TVellumRenderItem* item) {
  std::vector<int32_t> z;
  for (const auto& [value, index] : item->ZChildren) {
    if (z.empty() || z.back() != value) z.push_back(value);
  }
  return z;
}

// Calls Visit(child index) for the children a walk of Layer enters, in
// order (or in reverse): for the positioned layer only those of the
// z-index's index entries.
template <typename Visit>
void ForChildren(const TVellumRenderItem* box, Layer layer, int32_t z, bool reverse, Visit visit) {
  if (layer == Layer::plPositioned) {
    const auto& zc = box->ZChildren;
    const auto lo = std::lower_bound(zc.begin(), zc.end(), std::make_pair(z, uint32_t{0}));
    const auto hi = std::upper_bound(zc.begin(), zc.end(),
                                     std::make_pair(z, std::numeric_limits<uint32_t>::max()));
    if (!reverse) {
      for (auto it = lo; it != hi; ++it) {
        if (!visit(it->second)) return;
      }
    } else {
      for (auto it = hi; it != lo;) {
        --it;
        if (!visit(it->second)) return;
      }
    }
    return;
  }
  const size_t n = box->ChildCount();
  for (size_t k = 0; k < n; ++k) {
    if (!visit(static_cast<uint32_t>(reverse ? n - 1 - k : k))) return;
  }
}

}  // namespace

void RawRelativeShift(const TVellumCssProperties& css, float& dx, float& dy) {
  const TVellumCssOffsets& o = css.Offsets;
  dx = !o.Left.IsPredefined() ? o.Left.Val() : (!o.Right.IsPredefined() ? -o.Right.Val() : 0);
  dy = !o.Top.IsPredefined() ? o.Top.Val() : (!o.Bottom.IsPredefined() ? -o.Bottom.Val() : 0);
}

void TVellumRenderBox::DrawStackingContext(TVellumDrawContext context, const TVellumPosition* clip,
                                           float x, float y, bool with_positioned) {
  if (Hidden(this)) return;
  if (with_positioned && !ZChildren.empty()) {
    const std::vector<int32_t> zs = DistinctZ(this);
    for (const int32_t z : zs) {
      if (z < 0) DrawChildren(context, clip, x, y, Layer::plPositioned, z);
    }
    DrawChildren(context, clip, x, y, Layer::plBlock, 0);
    DrawChildren(context, clip, x, y, Layer::plFloat, 0);
    DrawChildren(context, clip, x, y, Layer::plInline, 0);
    for (const int32_t z : zs) {
      if (z >= 0) DrawChildren(context, clip, x, y, Layer::plPositioned, z);
    }
    return;
  }
  DrawChildren(context, clip, x, y, Layer::plBlock, 0);
  DrawChildren(context, clip, x, y, Layer::plFloat, 0);
  DrawChildren(context, clip, x, y, Layer::plInline, 0);
}

void TVellumRenderBox::DrawPositionedChild(TVellumDrawContext context, const TVellumPosition* clip,
                                           TVellumRenderItem* child, float ox, float oy) {
  const bool fixed = CssOf(child).Position == kPositionFixed;
  const float px = fixed ? 0 : ox;
  const float py = fixed ? 0 : oy;
  child->Element()->Draw(context, clip, child, px, py);
  child->DrawStackingContext(context, clip, px, py, true);
}

void TVellumRenderBox::DrawChildren(TVellumDrawContext context, const TVellumPosition* clip,
                                    float x, float y, Layer layer, int32_t z_index) {
  const TVellumCssProperties& css = Css();
  const float sx = scroll_view_ ? scroll_view_->GetScrollX() : 0;
  const float sy = scroll_view_ ? scroll_view_->GetScrollY() : 0;
  const float ox = x + Pos.X - sx;
  const float oy = y + Pos.Y - sy;
  TVellumContainer* container = ContainerOf(this);
  const bool clipped = css.Overflow != 0 && css.Display != kDisplayInline && container != nullptr;
  if (clipped) {
    TVellumBorderRadii radii =
        CalcBorderRadii(css.BorderRadii, BorderBox().Width, BorderBox().Height);
    radii.SubtractBorders(Borders);
    radii.SubtractBorders(Padding);
    container->SetClip(TVellumPosition{x + Pos.X, y + Pos.Y, Pos.Width, Pos.Height}, radii);
  }
  ForChildren(this, layer, z_index, false, [&](uint32_t index) {
    TVellumRenderItem* child = Child(index);
    // A positioned child belongs to the positioned layer alone: the other
    // layers pass it over without reading its style.
    if (layer != Layer::plPositioned && child->IsPositioned) return true;
    if (Hidden(child) || child->Element() == nullptr) return true;
    const TVellumCssProperties& ccss = CssOf(child);
    TVellumElement* e = child->Element();
    const bool positioned = child->IsPositioned;
    const bool floated = ccss.Float != 0;
    const bool inline_level = e->IsInlineLevel();
    const bool descends = !floated && !IsInlineBlockDisplay(ccss.Display) && !positioned;
    // What this layer does with the child: draw it, walk it, or nothing.
    bool draws = false, walks = false;
    switch (layer) {
      case Layer::plBlock:
        draws = !inline_level && !floated && !positioned;
        walks = descends;
        break;
      case Layer::plFloat:
        draws = floated && !positioned;
        walks = !draws && descends;
        break;
      case Layer::plInline:
        draws = inline_level && !floated && !positioned;
        walks = draws ? !IsInlineBlockDisplay(ccss.Display) : descends;
        break;
      case Layer::plPositioned:
        draws = positioned && ccss.ZIndex() == z_index;
        walks = !positioned;
        break;
    }
    if (!draws && !walks) return true;
    float dx = 0, dy = 0;
    const bool shifted = ccss.Position == kPositionRelative && !positioned;
    if (shifted) {
      RawRelativeShift(ccss, dx, dy);
      child->Pos.X += dx;
      child->Pos.Y += dy;
    }
    const bool faded = ccss.Opacity < 1 && container != nullptr;
    if (faded) container->PushOpacity(ccss.Opacity);
    switch (layer) {
      case Layer::plBlock:
        if (draws) e->Draw(context, clip, child, ox, oy);
        if (walks) child->DrawChildren(context, clip, ox, oy, layer, z_index);
        break;
      case Layer::plFloat:
        if (draws) {
          e->Draw(context, clip, child, ox, oy);
          child->DrawStackingContext(context, clip, ox, oy, false);
        } else {
          child->DrawChildren(context, clip, ox, oy, layer, z_index);
        }
        break;
      case Layer::plInline:
        if (draws) {
          e->Draw(context, clip, child, ox, oy);
          if (IsInlineBlockDisplay(ccss.Display)) {
            child->DrawStackingContext(context, clip, ox, oy, false);
          } else {
            child->DrawChildren(context, clip, ox, oy, layer, z_index);
          }
        } else {
          child->DrawChildren(context, clip, ox, oy, layer, z_index);
        }
        break;
      case Layer::plPositioned:
        if (draws) {
          DrawPositionedChild(context, clip, child, ox, oy);
        } else {
          child->DrawChildren(context, clip, ox, oy, layer, z_index);
        }
        break;
    }
    if (faded) container->PopOpacity();
    if (shifted) {
      child->Pos.X -= dx;
      child->Pos.Y -= dy;
    }
    return true;
  });
  if (clipped) container->DelClip();
}

namespace {

thread_local uint64_t g_hit_query = 0;
thread_local int g_hit_depth = 0;

// Numbers the outermost hit query.
struct THitQueryScope {
  THitQueryScope() {
    if (g_hit_depth++ == 0) ++g_hit_query;
  }
  ~THitQueryScope() { --g_hit_depth; }
  THitQueryScope(const THitQueryScope&) = delete;
  THitQueryScope& operator=(const THitQueryScope&) = delete;
};

}  // namespace

uint64_t TVellumRenderBox::HitQuery() {
  return g_hit_depth > 0 ? g_hit_query : 0;
}

TVellumElement* TVellumRenderBox::GetElementByPoint(const TVellumHitFilter& filter, float x,
                                                    float y, float client_x, float client_y) {
  if (Hidden(this)) return nullptr;
  const THitQueryScope query;
  const std::vector<int32_t> zs = DistinctZ(this);
  const auto child_at = [&](Layer layer, int32_t z) {
    return GetChildByPoint(layer, z, filter, client_x, client_y, x, y);
  };
  for (auto it = zs.rbegin(); it != zs.rend(); ++it) {
    if (*it < 0) break;
    if (TVellumElement* e = child_at(Layer::plPositioned, *it)) return e;
  }
  for (const Layer layer : {Layer::plInline, Layer::plFloat, Layer::plBlock}) {
    if (TVellumElement* e = child_at(layer, 0)) return e;
  }
  for (auto it = zs.rbegin(); it != zs.rend(); ++it) {
    if (*it >= 0) continue;
    if (TVellumElement* e = child_at(Layer::plPositioned, *it)) return e;
  }
  const bool fixed = Css().Position == kPositionFixed;
  if (ContainsPoint(fixed ? client_x : x, fixed ? client_y : y) && (!filter || filter(this))) {
    return Element();
  }
  return nullptr;
}

TVellumElement* TVellumRenderBox::GetChildByPoint(Layer layer, int32_t z_index,
                                                  const TVellumHitFilter& filter, float client_x,
                                                  float client_y, float x, float y) {
  const TVellumCssProperties& css = Css();
  if (css.Overflow != 0 && !Pos.IsPointInside(x, y)) return nullptr;
  const float lx = x - Pos.X + (scroll_view_ ? scroll_view_->GetScrollX() : 0);
  const float ly = y - Pos.Y + (scroll_view_ ? scroll_view_->GetScrollY() : 0);
  TVellumElement* found = nullptr;
  const auto accepts = [&](const TVellumRenderItem* item) { return !filter || filter(item); };
  ForChildren(this, layer, z_index, true, [&](uint32_t index) {
    TVellumRenderItem* child = Child(index);
    if (layer != Layer::plPositioned && child->IsPositioned) return true;
    if (Hidden(child) || child->Element() == nullptr) return true;
    const TVellumCssProperties& ccss = CssOf(child);
    if (ccss.Display == kDisplayInlineText) return true;
    const bool positioned = child->IsPositioned;
    const bool floated = ccss.Float != 0;
    const bool inline_level = IsInlineLevelBox(child);
    bool handled = false;
    switch (layer) {
      case Layer::plPositioned:
        if (positioned && ccss.ZIndex() == z_index) {
          handled = true;
          const bool fixed = ccss.Position == kPositionFixed;
          const float px = fixed ? client_x : lx;
          const float py = fixed ? client_y : ly;
          found = child->GetElementByPoint(filter, px, py, client_x, client_y);
          if (found == nullptr && child->ContainsPoint(px, py) && accepts(child)) {
            found = child->Element();
          }
        }
        break;
      case Layer::plBlock:
        if (!inline_level && !floated && !positioned) {
          handled = true;
          found = child->GetChildByPoint(layer, z_index, filter, client_x, client_y, lx, ly);
          if (found == nullptr && child->ContainsPoint(lx, ly) && accepts(child)) {
            found = child->Element();
          }
        }
        break;
      case Layer::plFloat:
        if (floated && !positioned) {
          handled = true;
          found = child->GetElementByPoint(filter, lx, ly, client_x, client_y);
          if (found == nullptr && child->ContainsPoint(lx, ly) && accepts(child)) {
            found = child->Element();
          }
        }
        break;
      case Layer::plInline:
        if (inline_level && !floated && !positioned) {
          handled = true;
          found = child->GetElementByPoint(filter, lx, ly, client_x, client_y);
          if (found == nullptr && child->ContainsPoint(lx, ly) && accepts(child)) {
            found = child->Element();
          }
        }
        break;
    }
    if (found != nullptr) return false;
    if (handled || positioned) return true;
    TVellumElement* deep = nullptr;
    if (layer == Layer::plPositioned) {
      deep = child->GetChildByPoint(layer, z_index, filter, client_x, client_y, lx, ly);
    } else if (!floated && !IsInlineBlockDisplay(ccss.Display)) {
      deep = child->GetChildByPoint(layer, z_index, filter, client_x, client_y, lx, ly);
    }
    if (deep != nullptr && accepts(child)) {
      found = deep;
      return false;
    }
    return true;
  });
  return found;
}

bool TVellumRenderBox::ContainsPoint(float x, float y) {
  const TVellumCssProperties& css = Css();
  if (css.Display == kDisplayInline || css.Display == kDisplayTableRow) {
    std::vector<TVellumPosition> boxes;
    GetInlineBoxes(boxes);
    for (const TVellumPosition& b : boxes) {
      if (b.IsPointInside(x, y)) return true;
    }
    return false;
  }
  TVellumPosition box = BorderBox();
  if (css.Position == kPositionRelative && !IsPositioned) {
    float dx, dy;
    RawRelativeShift(css, dx, dy);
    box.X += dx;
    box.Y += dy;
  }
  return box.IsPointInside(x, y);
}

TVellumElement* TVellumRenderBox::GetTextElementAt(float x, float y) {
  if (Hidden(this)) return nullptr;
  if (Css().Overflow != 0 && !Pos.IsPointInside(x, y)) return nullptr;
  const float lx = x - Pos.X + (scroll_view_ ? scroll_view_->GetScrollX() : 0);
  const float ly = y - Pos.Y + (scroll_view_ ? scroll_view_->GetScrollY() : 0);
  for (size_t k = ChildCount(); k-- > 0;) {
    TVellumRenderItem* child = Child(k);
    if (Hidden(child)) continue;
    if (DisplayOf(child) == kDisplayInlineText) {
      if (child->ContainsPoint(lx, ly)) return child->Element();
    } else if (TVellumElement* e = child->GetTextElementAt(lx, ly)) {
      return e;
    }
  }
  return nullptr;
}

namespace {

// The best text run of a subtree so far: score dy x 10000 + dx, in double.
struct TNearest {
  TVellumElement* Best = nullptr;
  double Score = 0;
};

void NearestIn(TVellumRenderItem* box, float x, float y, TNearest& n);

void NearestChildren(TVellumRenderItem* box, float lx, float ly, TNearest& n) {
  for (const auto& c : box->Children()) NearestIn(c.get(), lx, ly, n);
}

void NearestIn(TVellumRenderItem* box, float x, float y, TNearest& n) {
  if (Hidden(box)) return;
  if (DisplayOf(box) == kDisplayInlineText) {
    const TVellumPosition& r = box->Pos;
    double dx = 0, dy = 0;
    if (r.X > x)
      dx = double{r.X} - x;
    else if (x > r.Right())
      dx = double{x} - r.Right();
    if (r.Y > y)
      dy = double{r.Y} - y;
    else if (y > r.Bottom())
      dy = double{y} - r.Bottom();
    const double score = dy * 10000.0 + dx;
    if (n.Best == nullptr || score < n.Score) {
      n.Best = box->Element();
      n.Score = score;
    }
    return;
  }
  if (CssOf(box).Overflow != 0 && !box->Pos.IsPointInside(x, y)) return;
  const auto* rb = dynamic_cast<const TVellumRenderBox*>(box);
  const TVellumScrollView* sv = rb != nullptr ? rb->ScrollView() : nullptr;
  const float lx = x - box->Pos.X + (sv ? sv->GetScrollX() : 0);
  const float ly = y - box->Pos.Y + (sv ? sv->GetScrollY() : 0);
  NearestChildren(box, lx, ly, n);
}

}  // namespace

TVellumElement* TVellumRenderBox::FindNearestText(float x, float y) {
  TNearest n;
  NearestIn(this, x, y, n);
  return n.Best;
}

}  // namespace orvelle
