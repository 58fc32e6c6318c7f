// Painting order and hit tests of a stacking context, after CSS 2.1
// appendix E in the simplified form of this engine: negative z-indexes,
// blocks in flow, floats, inline content, z-index 0, positive z-indexes.
// It sits in html/layout rather than html/paint because these are the render
// boxes' own virtual Draw and hit-test members, and html_paint is built above.
#include <algorithm>
#include <cmath>
#include <limits>

#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/render_box.h"
#include "html/layout/render_table.h"

namespace orvelle {
namespace {

using Layer = TVellumPaintLayer;

// These boxes sit in a line but are painted and hit as a whole: the layer walks below give their
// content its own DrawStackingContext or GetElementByPoint and do not look through them for
// blocks, floats or inline content.
bool IsInlineBlockDisplay(TVellumCssDisplay d) {
  return d == TVellumCssDisplay::InlineBlock || d == TVellumCssDisplay::InlineFlex ||
         d == TVellumCssDisplay::InlineGrid;
}

bool IsInlineLevelBox(const TVellumRenderItem* item) {
  return item->Element() != nullptr && item->Element()->IsInlineLevel();
}

// Null without an element, a document or a container. The painting code then sets no clip and
// pushes no opacity, but still walks and draws.
TVellumContainer* ContainerOf(const TVellumRenderItem* item) {
  const TVellumElement* e = item->Element();
  return e != nullptr && e->Document() != nullptr ? e->Document()->Container() : nullptr;
}

// Where a box's children are drawn (its content corner less its scroll
// offsets) and the content clip it sets when its overflow is not visible.
struct TChildPaint {
  float X = 0, Y = 0;
  TVellumContainer* Container = nullptr;
  bool Clipped = false;
  // Filled in only when Clipped is true.
  TVellumBorderRadii Radii;
};

// X and y are the content origin of the box's parent. With x = 10, Pos.X = 20 and a horizontal
// scroll of 5 the children are drawn from X = 10 + 20 - 5 = 25.
TChildPaint ChildPaintOf(const TVellumRenderBox& box, float x, float y) {
  TChildPaint paint;
  const TVellumCssProperties& css = CssOf(&box);
  const TVellumScrollView* scroll = box.ScrollView();
  paint.X = x + box.Pos.X - (scroll != nullptr ? scroll->GetScrollX() : 0);
  paint.Y = y + box.Pos.Y - (scroll != nullptr ? scroll->GetScrollY() : 0);
  paint.Container = ContainerOf(&box);
  // The container test is part of Clipped, so callers may use Container without a null check
  // wherever Clipped holds.
  paint.Clipped = css.Overflow != TVellumCssOverflow::Visible &&
                  css.Display != TVellumCssDisplay::Inline && paint.Container != nullptr;
  if (paint.Clipped) {
    // The radii belong to the border box, while the callers clip to Pos, the content box. Taking
    // off the borders and then the padding brings the curve in to that inner edge.
    paint.Radii = CalcBorderRadii(css.BorderRadii, box.BorderBox().Width, box.BorderBox().Height);
    paint.Radii.SubtractBorders(box.Borders);
    paint.Radii.SubtractBorders(box.Padding);
  }
  return paint;
}

// The distinct z-indexes of a box's positioned layer, ascending.
std::vector<int32_t> DistinctZ(const TVellumRenderItem* item) {
  std::vector<int32_t> z;
  for (const auto& [value, index] : item->ZChildren) {
    if (z.empty() || z.back() != value) z.push_back(value);
  }
  return z;
}

// Calls Visit(child index) for the children of Indexes (every child when
// null, Indexes ascending) whose index lies in First..Last - 1, in order (or
// in reverse), until it returns false.
template <typename Visit>
void ForChildren(const TVellumRenderItem* box, const std::vector<uint32_t>* indexes, bool reverse,
                 Visit visit, size_t first = 0, size_t last = SIZE_MAX) {
  // The default Last of SIZE_MAX is cut to the child count here, so a caller without a range
  // visits every child.
  size_t begin = std::min(first, box->ChildCount());
  size_t end = std::min(last, box->ChildCount());
  if (indexes != nullptr) {
    // First and Last are child indexes and become places in Indexes here. With Indexes 1, 4, 7,
    // First 2 and Last 7, begin is 1 and end is 2, so only child 4 is visited.
    begin = static_cast<size_t>(std::lower_bound(indexes->begin(), indexes->end(), begin) -
                                indexes->begin());
    end = static_cast<size_t>(std::lower_bound(indexes->begin(), indexes->end(), end) -
                              indexes->begin());
  }
  for (size_t k = begin; k < end; ++k) {
    // In reverse the range is mirrored: with begin 2 and end 5, k = 2, 3, 4 visits 4, 3, 2.
    const size_t at = reverse ? end - 1 - (k - begin) : k;
    if (!visit(indexes != nullptr ? (*indexes)[at] : static_cast<uint32_t>(at))) return;
  }
}

// Asks for what painting a positioned box reads, Distance entries ahead in
// the walk: its render item, then (once that has arrived) its element, then
// the element's computed values. A walk over thousands of boxes otherwise
// waits for each box's memory in turn. Always inlined: the compiler counts
// prefetches as without effect and would drop a call.
template <typename Entry>
[[gnu::always_inline]] inline void PrefetchAhead(const std::vector<Entry>& entries, size_t k) {
  // The distances must fall in this order: Element() reads the render item asked for six steps
  // earlier, and Css() reads the element asked for three steps earlier. Near the end of the list
  // each step drops out by its own bounds check.
  constexpr size_t kItemAhead = 12, kElementAhead = 6, kCssAhead = 3;
  if (k + kItemAhead < entries.size()) {
    const char* item = reinterpret_cast<const char*>(entries[k + kItemAhead].Child);
    __builtin_prefetch(item);
    __builtin_prefetch(item + 128);
  }
  if (k + kElementAhead < entries.size()) {
    if (const TVellumElement* e = entries[k + kElementAhead].Child->Element()) {
      __builtin_prefetch(e);
      __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
    }
  }
  if (k + kCssAhead < entries.size()) {
    if (const TVellumElement* e = entries[k + kCssAhead].Child->Element()) {
      const TVellumCssProperties& css = e->Css();
      __builtin_prefetch(&css.Display);
      __builtin_prefetch(&css.Borders);
      __builtin_prefetch(&css.Background);
    }
  }
}

// Boxes of at least this many children keep each child's hit area, so that
// a hit test enters only the children near the point (thousands of tables
// side by side in one cell were each entered for every point).
constexpr size_t kBoundedHitChildren = 16;

}  // namespace

// Works from the bottom up: the box's own rectangles, then each child's area moved by this box's
// Pos into the parent's coordinates. The result may be larger than what can really be hit but must
// not be smaller, since the walks pass over a child when the point lies outside it. A new way of
// being hit in ContainsPoint or the walks therefore has to be enclosed here too.
TVellumRenderBox::TZArea TVellumRenderBox::HitArea(TVellumRenderItem* item) {
  const double inf = std::numeric_limits<double>::infinity();
  // Starts inverted, so that the first rectangle sets all four edges and an area that enclosed
  // nothing fails the Left <= Right test.
  TZArea a{inf, inf, -inf, -inf, 0, 0, false};
  const auto enclose = [&a](const TVellumPosition& r) {
    // A NaN edge is left out: no point is inside a NaN rectangle.
    a.Left = std::min<double>(a.Left, r.X);
    // The accumulated value must stay the first argument: std::min and std::max return the first
    // one when the comparison with a NaN is false.
    a.Top = std::min<double>(a.Top, r.Y);
    // The sum is made in double, so that the far edge is not rounded inwards as a float sum could
    // be.
    a.Right = std::max<double>(a.Right, double{r.X} + r.Width);
    a.Bottom = std::max<double>(a.Bottom, double{r.Y} + r.Height);
    a.Magnitude = std::max({a.Magnitude, std::fabs(double{r.X}), std::fabs(double{r.Y}),
                            std::fabs(double{r.Width}), std::fabs(double{r.Height})});
  };
  const TVellumCssProperties& css = CssOf(item);
  // Fixed boxes are compared with client coordinates, so no rectangle in the parent's coordinates
  // can bound them. The flag passes up through every ancestor that does not clip.
  if (css.Position == TVellumCssPosition::Fixed) {
    a.Unbounded = true;
    return a;
  }
  // Hidden boxes are measured too (a hidden row's cells can still be hit):
  // the area only has to hold every hit.
  auto* box = dynamic_cast<TVellumRenderBox*>(item);
  // A scroll view on a box that no longer clips moves its content unseen.
  if (box != nullptr && box->scroll_view_ != nullptr &&
      css.Overflow == TVellumCssOverflow::Visible) {
    a.Unbounded = true;
    return a;
  }
  // Stays 0 when the result is not to be kept. Only positioned boxes with children and boxes of
  // many children keep theirs, which spares nested walks from measuring the same subtree again
  // within one render.
  uint64_t generation = 0;
  if (box != nullptr && item->ChildCount() > 0 &&
      (item->IsPositioned || item->ChildCount() >= kBoundedHitChildren)) {
    const TVellumDocument* document = box->Document();
    generation = document != nullptr ? document->RenderGeneration() : 0;
    if (generation != 0 && box->zwalk_ != nullptr && box->zwalk_->OwnAreaGeneration == generation) {
      return box->zwalk_->OwnArea;
    }
  }
  // ContainsPoint tests the border box and the overflow checks test Pos, so the area holds both.
  enclose(item->BorderBox());
  enclose(item->Pos);
  // The same displays as in ContainsPoint, which tests these boxes piece by piece instead of the
  // border box.
  if (css.Display == TVellumCssDisplay::Inline || css.Display == TVellumCssDisplay::TableRow) {
    std::vector<TVellumPosition> boxes;
    item->GetInlineBoxes(boxes);
    for (const TVellumPosition& b : boxes) enclose(b);
  }
  // ContainsPoint tests such a box at its shifted place, while its children are looked up from the
  // unshifted Pos. Both places are enclosed.
  if (css.Position == TVellumCssPosition::Relative && !item->IsPositioned) {
    float dx, dy;
    RawRelativeShift(css, dx, dy);
    TVellumPosition shifted = item->BorderBox();
    shifted.X += dx;
    shifted.Y += dy;
    enclose(shifted);
  }
  // Clipped content is hit only inside the box.
  if (css.Overflow == TVellumCssOverflow::Visible) {
    // Pos is all it takes to turn a child's area into this box's parent's coordinates. No scroll
    // offset is needed, because a box with visible overflow and a scroll view has already returned
    // as unbounded.
    const double ox = item->Pos.X, oy = item->Pos.Y;
    a.Magnitude = std::max({a.Magnitude, std::fabs(ox), std::fabs(oy)});
    for (const auto& child : item->Children()) {
      const TZArea c = HitArea(child.get());
      if (c.Unbounded) {
        a.Unbounded = true;
        break;
      }
      // An empty area still holds its inverted infinities. It adds nothing, and neither its
      // magnitude nor its depth should count.
      if (!(c.Left <= c.Right && c.Top <= c.Bottom)) continue;
      a.Left = std::min(a.Left, c.Left + ox);
      a.Top = std::min(a.Top, c.Top + oy);
      a.Right = std::max(a.Right, c.Right + ox);
      a.Bottom = std::max(a.Bottom, c.Bottom + oy);
      a.Magnitude = std::max({a.Magnitude, c.Magnitude, std::fabs(a.Left), std::fabs(a.Top),
                              std::fabs(a.Right), std::fabs(a.Bottom)});
      // Counts the levels below this box, one float subtraction each on the way down, from which
      // BoundsOf works out its margin.
      a.Depth = std::max(a.Depth, c.Depth + 1);
    }
  }
  // A generation other than 0 implies that box is not null, since it is only set under that check.
  if (generation != 0) {
    if (box->zwalk_ == nullptr) box->zwalk_ = std::make_unique<TZWalk>();
    box->zwalk_->OwnArea = a;
    box->zwalk_->OwnAreaGeneration = generation;
  }
  return a;
}

// Entries and their hit areas are made separately: painting asks for the entries alone and does
// not pay for measuring subtrees, and the first hit test of a render adds the areas to the same
// entries.
TVellumRenderBox::TZWalk& TVellumRenderBox::ZWalk(bool with_areas) {
  if (zwalk_ == nullptr) zwalk_ = std::make_unique<TZWalk>();
  TZWalk& w = *zwalk_;
  const TVellumDocument* document = Document();
  // Without a document nothing says when the layout changes: made anew.
  const uint64_t generation = document != nullptr ? document->RenderGeneration() : 0;
  if (generation == 0 || w.Generation != generation) {
    w.Entries.clear();
    w.Groups.clear();
    w.InFlow.clear();
    // Callers read this to choose between one pass over a range of z-indexes and one virtual
    // DrawChildren or GetChildByPoint call per z-index, which lets the class's own walk run.
    w.OwnLayers = dynamic_cast<const TVellumRenderTable*>(this) != nullptr;
    const size_t n = ChildCount();
    for (size_t i = 0; i < n; ++i) {
      // Filled in ascending order, which the binary search in ForChildren needs.
      if (!Child(i)->IsPositioned) w.InFlow.push_back(static_cast<uint32_t>(i));
    }
    // Entries and Groups follow the order of ZChildren. The z-indexes -1, 0, 0, 3 give the groups
    // (-1, 0), (0, 1), (3, 3): each ends where the next begins, and the last ends with Entries.
    for (const auto& [z, index] : ZChildren) {
      if (index >= n) continue;
      TVellumRenderItem* child = Child(index);
      using enum TZFlag;
      TZFlags flags;
      if (IsHiddenBox(child) || child->Element() == nullptr) {
        flags = {zfSkip};
      } else {
        const TVellumCssProperties& css = CssOf(child);
        if (css.Display == TVellumCssDisplay::InlineText) flags.insert(zfText);
        // An entry may also be a child that is not positioned. It is then not drawn or hit itself
        // but walked for its own positioned layer at the entry's z-index.
        if (child->IsPositioned) flags.insert(zfPositioned);
        if (css.Position == TVellumCssPosition::Fixed) flags.insert(zfFixed);
        if (css.Position == TVellumCssPosition::Relative && !child->IsPositioned)
          flags.insert(zfShifted);
        if (css.Opacity < 1) flags.insert(zfFaded);
        // The overflow and display tests match those for Clipped in ChildPaintOf: a box that clips
        // would still make its clip calls without children, so it is no leaf.
        if (child->IsPositioned && child->ChildCount() == 0 &&
            (css.Overflow == TVellumCssOverflow::Visible ||
             css.Display == TVellumCssDisplay::Inline)) {
          flags.insert(zfLeaf);
        }
      }
      if (w.Groups.empty() || w.Groups.back().first != z) {
        w.Groups.emplace_back(z, static_cast<uint32_t>(w.Entries.size()));
      }
      // The zero rectangle means nothing until zfBounded is set.
      w.Entries.push_back(TZEntry{0, 0, 0, 0, child, z, flags});
    }
    w.Generation = generation;
    // New entries have no areas yet. As 0 never equals a live generation, the next call that wants
    // areas measures them.
    w.AreaGeneration = 0;
  }
  if (with_areas && generation != 0 && w.AreaGeneration != generation) {
    using enum TZFlag;
    for (TZEntry& e : w.Entries) {
      // Skipped and text entries are never entered, fixed ones are compared in client coordinates,
      // and entries that are not positioned are walked without a bounds check. An area would serve
      // none of them.
      if (e.Flags.containsAny({zfSkip, zfText, zfFixed}) || !e.Flags.contains(zfPositioned)) {
        continue;
      }
      TZBounds b;
      // Without zfBounded the child is entered for every point, which is right for an area that
      // cannot be bounded and merely slower for an empty one.
      if (!BoundsOf(HitArea(e.Child), b)) continue;
      e.Left = b.Left;
      e.Top = b.Top;
      e.Right = b.Right;
      e.Bottom = b.Bottom;
      e.Flags.insert(zfBounded);
    }
    w.AreaGeneration = generation;
  }
  return w;
}

bool TVellumRenderBox::BoundsOf(const TZArea& a, TZBounds& bounds) {
  // Written as a negated test so that a NaN edge fails it as well as an inverted one.
  if (a.Unbounded || !(a.Left <= a.Right && a.Top <= a.Bottom)) return false;
  // The walk subtracts each box's place in float, once per level: a margin
  // of a few roundings per level keeps every hit inside.
  const double margin =
      1 + a.Magnitude * std::ldexp(4.0 * (a.Depth + 2), -std::numeric_limits<float>::digits);
  const auto to_float = [](double d) {
    constexpr double kLimit = std::numeric_limits<float>::max();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Converting a double beyond float's range is undefined, so such edges become infinite, which
    // the comparisons treat as no limit on that side.
    return d < -kLimit ? -kInf : d > kLimit ? kInf : static_cast<float>(d);
  };
  bounds = TZBounds{to_float(a.Left - margin), to_float(a.Top - margin), to_float(a.Right + margin),
                    to_float(a.Bottom + margin)};
  return true;
}

const TVellumRenderBox::TZBounds* TVellumRenderBox::ChildHitAreas(float y, size_t& first,
                                                                  size_t& last) {
  const size_t n = ChildCount();
  first = 0;
  last = n;
  // Small boxes keep First = 0 and Last = n as set above, so the caller visits every child without
  // an area check.
  if (n < kBoundedHitChildren) return nullptr;
  const TVellumDocument* document = Document();
  const uint64_t generation = document != nullptr ? document->RenderGeneration() : 0;
  if (generation == 0) return nullptr;
  if (zwalk_ == nullptr) zwalk_ = std::make_unique<TZWalk>();
  TZWalk& w = *zwalk_;
  // The count is compared too, because the caller indexes the areas by child index.
  if (w.ChildAreaGeneration != generation || w.ChildAreas.size() != n) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // BoundsOf leaves its output alone when it returns false, so a child without usable bounds
    // keeps this infinite rectangle and is entered for every point.
    w.ChildAreas.assign(n, TZBounds{-kInf, -kInf, kInf, kInf});
    for (size_t i = 0; i < n; ++i) BoundsOf(HitArea(Child(i)), w.ChildAreas[i]);
    w.BottomsUpTo.resize(n);
    w.TopsFrom.resize(n);
    // Children need not lie in order down the page, so running extremes make lists that can be
    // searched: bottoms 10, 40, 20 become 10, 40, 40, and tops 0, 30, 10 become 0, 10, 10.
    float bottom = -kInf, top = kInf;
    for (size_t i = 0; i < n; ++i)
      w.BottomsUpTo[i] = bottom = std::max(bottom, w.ChildAreas[i].Bottom);
    for (size_t i = n; i-- > 0;) w.TopsFrom[i] = top = std::min(top, w.ChildAreas[i].Top);
    w.ChildAreaGeneration = generation;
  }
  // Both lists ascend. The children before First end above Y, those from
  // Last on start below it. A NaN Y passes every child, as the areas do.
  first = static_cast<size_t>(std::partition_point(w.BottomsUpTo.begin(), w.BottomsUpTo.end(),
                                                   [y](float bottom) { return bottom < y; }) -
                              w.BottomsUpTo.begin());
  last = static_cast<size_t>(std::partition_point(w.TopsFrom.begin(), w.TopsFrom.end(),
                                                  [y](float top) { return !(top > y); }) -
                             w.TopsFrom.begin());
  return w.ChildAreas.data();
}

// Left wins over right and top over bottom; the losing side counts only when the first is
// predefined, and with its sign turned. A right of 8 alone gives dx = -8, and with both sides
// predefined the shift is 0.
void RawRelativeShift(const TVellumCssProperties& css, float& dx, float& dy) {
  const TVellumCssOffsets& o = css.Offsets;
  dx = !o.Left.IsPredefined() ? o.Left.Val() : (!o.Right.IsPredefined() ? -o.Right.Val() : 0);
  dy = !o.Top.IsPredefined() ? o.Top.Val() : (!o.Bottom.IsPredefined() ? -o.Bottom.Val() : 0);
}

// Each step paints over the one before it, so the order of the calls is the stacking order, and
// GetElementByPoint must go through the same layers backwards. The element's own drawing is not
// done here: callers call Draw on it first.
void TVellumRenderBox::DrawStackingContext(TVellumDrawContext context, const TVellumPosition* clip,
                                           float x, float y, bool with_positioned) {
  if (IsHiddenBox(this)) return;
  if (with_positioned && !ZChildren.empty()) {
    if (!ZWalk(false).OwnLayers) {
      // One pass per side of zero does what one DrawChildren call per
      // z-index does, clip calls included.
      DrawPositioned(context, clip, x, y, std::numeric_limits<int32_t>::min(), -1, false);
      DrawChildren(context, clip, x, y, Layer::plBlock, 0);
      DrawChildren(context, clip, x, y, Layer::plFloat, 0);
      DrawChildren(context, clip, x, y, Layer::plInline, 0);
      DrawPositioned(context, clip, x, y, 0, std::numeric_limits<int32_t>::max(), false);
      return;
    }
    // For classes that walk their own children, each z-index goes through the virtual
    // DrawChildren, which a pass over ranges would bypass.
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
  // Reached without positioned children, or for floats and inline blocks, which DrawChildren
  // paints with with_positioned false. Positioned boxes inside those are left to the positioned
  // layer's walk.
  DrawChildren(context, clip, x, y, Layer::plBlock, 0);
  DrawChildren(context, clip, x, y, Layer::plFloat, 0);
  DrawChildren(context, clip, x, y, Layer::plInline, 0);
}

// Lo and hi are both inclusive. For each entry the order is shift, push opacity, draw, pop
// opacity, shift back, and nothing may leave the loop body between the paired calls.
void TVellumRenderBox::DrawPositioned(TVellumDrawContext context, const TVellumPosition* clip,
                                      float x, float y, int32_t lo, int32_t hi, bool single) {
  const TChildPaint paint = ChildPaintOf(*this, x, y);
  const float ox = paint.X;
  const float oy = paint.Y;
  TVellumContainer* container = paint.Container;
  const bool clipped = paint.Clipped;
  const TVellumBorderRadii& radii = paint.Radii;
  // The clip uses the unscrolled corner, while ox and oy include the scroll offsets: the content
  // moves under a clip that stays in place.
  const TVellumPosition clip_box{x + Pos.X, y + Pos.Y, Pos.Width, Pos.Height};
  const auto draw_group = [&](const TZWalk& w, size_t group) {
    const size_t end = group + 1 < w.Groups.size() ? w.Groups[group + 1].second : w.Entries.size();
    for (size_t k = w.Groups[group].second; k < end; ++k) {
      PrefetchAhead(w.Entries, k);
      const TZEntry& entry = w.Entries[k];
      if (entry.Flags.contains(TZFlag::zfSkip)) continue;
      TVellumRenderItem* child = entry.Child;
      float dx = 0, dy = 0;
      const bool shifted = entry.Flags.contains(TZFlag::zfShifted);
      if (shifted) {
        RawRelativeShift(CssOf(child), dx, dy);
        // Pos is changed for the time of the drawing only, so that the child and everything placed
        // from it move together. It must be moved back below, since later layers and hit tests
        // read the same Pos.
        child->Pos.X += dx;
        child->Pos.Y += dy;
      }
      const bool faded = entry.Flags.contains(TZFlag::zfFaded) && container != nullptr;
      if (faded) container->PushOpacity(CssOf(child).Opacity);
      if (entry.Flags.contains(TZFlag::zfPositioned)) {
        const bool fixed = entry.Flags.contains(TZFlag::zfFixed);
        // A fixed box is placed from the viewport's corner, so neither the parents' positions nor
        // their scroll offsets count.
        const float px = fixed ? 0 : ox;
        const float py = fixed ? 0 : oy;
        child->Element()->Draw(context, clip, child, px, py);
        if (!entry.Flags.contains(TZFlag::zfLeaf))
          child->DrawStackingContext(context, clip, px, py, true);
      } else {
        // The child itself is painted in the block, float or inline layer. Here only the
        // positioned boxes below it with this z-index are wanted.
        child->DrawChildren(context, clip, ox, oy, Layer::plPositioned, entry.Z);
      }
      if (faded) container->PopOpacity();
      if (shifted) {
        child->Pos.X -= dx;
        child->Pos.Y -= dy;
      }
    }
  };
  // A single call makes its pair of clip calls even with nothing to draw, as it does below when no
  // group has the z-index. A range makes one pair per group found, hence none here.
  if (ZChildren.empty()) {
    if (single && clipped) {
      container->SetClip(clip_box, radii);
      container->DelClip();
    }
    return;
  }
  const TZWalk& w = ZWalk(false);
  size_t g = static_cast<size_t>(std::lower_bound(w.Groups.begin(), w.Groups.end(), lo,
                                                  [](const std::pair<int32_t, uint32_t>& a,
                                                     int32_t z) { return a.first < z; }) -
                                 w.Groups.begin());
  if (single) {
    if (clipped) container->SetClip(clip_box, radii);
    // The search may land on a later group: with groups -1 and 3 and lo = 0 it finds 3, which must
    // not be drawn for 0.
    if (g < w.Groups.size() && w.Groups[g].first == lo) draw_group(w, g);
    if (clipped) container->DelClip();
    return;
  }
  for (; g < w.Groups.size() && w.Groups[g].first <= hi; ++g) {
    if (clipped) container->SetClip(clip_box, radii);
    draw_group(w, g);
    if (clipped) container->DelClip();
  }
}

// Runs one layer over the subtree. For a block holding a line of text, the block pass draws the
// block and looks inside for further blocks; the inline pass then walks through the block without
// drawing it again and draws the text.
void TVellumRenderBox::DrawChildren(TVellumDrawContext context, const TVellumPosition* clip,
                                    float x, float y, Layer layer, int32_t z_index) {
  if (layer == Layer::plPositioned) {
    DrawPositioned(context, clip, x, y, z_index, z_index, true);
    return;
  }
  const TChildPaint paint = ChildPaintOf(*this, x, y);
  const float ox = paint.X;
  const float oy = paint.Y;
  TVellumContainer* container = paint.Container;
  const bool clipped = paint.Clipped;
  if (clipped) {
    container->SetClip(TVellumPosition{x + Pos.X, y + Pos.Y, Pos.Width, Pos.Height}, paint.Radii);
  }
  // With positioned children, only the others: the walk need not read them.
  const std::vector<uint32_t>* in_flow = ZChildren.empty() ? nullptr : &ZWalk(false).InFlow;
  ForChildren(this, in_flow, false, [&](uint32_t index) {
    TVellumRenderItem* child = Child(index);
    // A positioned child belongs to the positioned layer alone: the other
    // layers pass it over without reading its style.
    if (child->IsPositioned) return true;
    if (IsHiddenBox(child) || child->Element() == nullptr) return true;
    const TVellumCssProperties& ccss = CssOf(child);
    TVellumElement* e = child->Element();
    // Floats and inline blocks are painted whole in their own layer, so the other layers must not
    // descend into them or their content would be painted twice.
    const bool floated = ccss.Float != TVellumElementFloat::efNone;
    const bool inline_level = e->IsInlineLevel();
    const bool descends = !floated && !IsInlineBlockDisplay(ccss.Display);
    // What this layer does with the child: draw it, walk it, or nothing.
    bool draws = false, walks = false;
    switch (layer) {
      case Layer::plBlock:
        draws = !inline_level && !floated;
        walks = descends;
        break;
      case Layer::plFloat:
        draws = floated;
        walks = !draws && descends;
        break;
      case Layer::plInline:
        draws = inline_level && !floated;
        // An inline block does not count as walked, but it is drawn, so it passes the check below
        // and gets its own stacking context in the second switch.
        walks = draws ? !IsInlineBlockDisplay(ccss.Display) : descends;
        break;
      case Layer::plPositioned:  // DrawPositioned
        break;
    }
    // Leaves before the shift and the opacity, so that a child this layer ignores causes no
    // container calls.
    if (!draws && !walks) return true;
    float dx = 0, dy = 0;
    // Positioned children were passed over above, so a relative child here is one whose offsets
    // were not applied to Pos.
    const bool shifted = ccss.Position == TVellumCssPosition::Relative;
    if (shifted) {
      RawRelativeShift(ccss, dx, dy);
      child->Pos.X += dx;
      child->Pos.Y += dy;
    }
    const bool faded = ccss.Opacity < 1 && container != nullptr;
    if (faded) container->PushOpacity(ccss.Opacity);
    switch (layer) {
      case Layer::plBlock:
        // The block is drawn before its descendants, so that nested blocks cover it.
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

// Raised before its first use, so the first query is number 1 and 0 stays free to mean none. Each
// thread counts its own queries.
thread_local uint64_t g_hit_query = 0;
thread_local int g_hit_depth = 0;

// Numbers the outermost hit query.
struct THitQueryScope {
  THitQueryScope() {
    // GetElementByPoint calls itself through the children. Only the call that finds depth 0 takes
    // a new number; the nested ones share it. The destructor lowers the depth on every return
    // path.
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

// Goes through the painting order backwards and returns the first hit, so what was painted last
// wins: z-indexes from 0 up, starting with the highest, then inline content, floats, blocks,
// negative z-indexes and at last the box itself. Null when nothing, or nothing the filter accepts,
// is there.
TVellumElement* TVellumRenderBox::GetElementByPoint(const TVellumHitFilter& filter, float x,
                                                    float y, float client_x, float client_y) {
  if (IsHiddenBox(this)) return nullptr;
  const THitQueryScope query;
  const auto child_at = [&](Layer layer, int32_t z) {
    return GetChildByPoint(layer, z, filter, client_x, client_y, x, y);
  };
  // One pass per side of zero answers what one GetChildByPoint call per
  // z-index, from the highest, answers.
  const bool one_pass = !ZChildren.empty() && !ZWalk(false).OwnLayers;
  // Left empty for the one-pass case, which turns both loops over zs below into no-ops.
  const std::vector<int32_t> zs = one_pass ? std::vector<int32_t>() : DistinctZ(this);
  if (one_pass) {
    if (TVellumElement* e = HitPositioned(filter, client_x, client_y, x, y, 0,
                                          std::numeric_limits<int32_t>::max())) {
      return e;
    }
  }
  for (auto it = zs.rbegin(); it != zs.rend(); ++it) {
    if (*it < 0) break;
    if (TVellumElement* e = child_at(Layer::plPositioned, *it)) return e;
  }
  for (const Layer layer : {Layer::plInline, Layer::plFloat, Layer::plBlock}) {
    if (TVellumElement* e = child_at(layer, 0)) return e;
  }
  if (one_pass) {
    if (TVellumElement* e = HitPositioned(filter, client_x, client_y, x, y,
                                          std::numeric_limits<int32_t>::min(), -1)) {
      return e;
    }
  }
  for (auto it = zs.rbegin(); it != zs.rend(); ++it) {
    if (*it >= 0) continue;
    if (TVellumElement* e = child_at(Layer::plPositioned, *it)) return e;
  }
  // A fixed box's Pos is in viewport coordinates, so it is compared with the client point.
  const bool fixed = Css().Position == TVellumCssPosition::Fixed;
  if (ContainsPoint(fixed ? client_x : x, fixed ? client_y : y) && (!filter || filter(this))) {
    return Element();
  }
  return nullptr;
}

TVellumElement* TVellumRenderBox::HitPositioned(const TVellumHitFilter& filter, float client_x,
                                                float client_y, float x, float y, int32_t lo,
                                                int32_t hi) {
  // Content of a clipping box can only be hit inside Pos, the same rectangle that painting clips
  // to.
  if (Css().Overflow != TVellumCssOverflow::Visible && !Pos.IsPointInside(x, y)) return nullptr;
  if (ZChildren.empty()) return nullptr;
  // The reverse of ChildPaintOf: x = 30 with Pos.X = 20 and a scroll of 5 is 15 in the coordinates
  // of the children.
  const float lx = x - Pos.X + (scroll_view_ ? scroll_view_->GetScrollX() : 0);
  const float ly = y - Pos.Y + (scroll_view_ ? scroll_view_->GetScrollY() : 0);
  const auto accepts = [&](const TVellumRenderItem* item) { return !filter || filter(item); };
  const TZWalk& w = ZWalk(true);
  const auto by_z = [](const std::pair<int32_t, uint32_t>& a, int32_t z) { return a.first < z; };
  const auto first = std::lower_bound(w.Groups.begin(), w.Groups.end(), lo, by_z);
  // The first group past hi, so the groups from first up to last are those within lo..hi. Their
  // entries lie side by side, which lets one loop cover them all.
  const auto last = std::upper_bound(
      w.Groups.begin(), w.Groups.end(), hi,
      [](int32_t z, const std::pair<int32_t, uint32_t>& a) { return z < a.first; });
  if (first >= last) return nullptr;
  const size_t begin = first->second;
  const size_t end = last != w.Groups.end() ? last->second : w.Entries.size();
  // From the highest z-index down, and the last child of each first.
  for (size_t k = end; k-- > begin;) {
    const TZEntry& entry = w.Entries[k];
    if (entry.Flags.containsAny({TZFlag::zfSkip, TZFlag::zfText})) continue;
    TVellumRenderItem* child = entry.Child;
    if (entry.Flags.contains(TZFlag::zfPositioned)) {
      // The bounds are in this box's content coordinates, hence lx and ly. Fixed entries never
      // carry zfBounded, so the client point is not needed here.
      if (entry.Flags.contains(TZFlag::zfBounded) &&
          (lx < entry.Left || lx > entry.Right || ly < entry.Top || ly > entry.Bottom)) {
        continue;
      }
      const bool fixed = entry.Flags.contains(TZFlag::zfFixed);
      const float px = fixed ? client_x : lx;
      const float py = fixed ? client_y : ly;
      TVellumElement* found = child->GetElementByPoint(filter, px, py, client_x, client_y);
      if (found == nullptr && child->ContainsPoint(px, py) && accepts(child)) {
        found = child->Element();
      }
      if (found != nullptr) return found;
      continue;
    }
    TVellumElement* deep =
        child->GetChildByPoint(Layer::plPositioned, entry.Z, filter, client_x, client_y, lx, ly);
    // The filter has to accept the child on the way as well as the element found below it;
    // otherwise the search goes on with the next entry.
    if (deep != nullptr && accepts(child)) return deep;
  }
  return nullptr;
}

TVellumElement* TVellumRenderBox::GetChildByPoint(Layer layer, int32_t z_index,
                                                  const TVellumHitFilter& filter, float client_x,
                                                  float client_y, float x, float y) {
  if (layer == Layer::plPositioned) {
    return HitPositioned(filter, client_x, client_y, x, y, z_index, z_index);
  }
  const TVellumCssProperties& css = Css();
  // Must come first: ChildHitAreas measures each child's whole area without regard to this box's
  // own clip.
  if (css.Overflow != TVellumCssOverflow::Visible && !Pos.IsPointInside(x, y)) return nullptr;
  const float lx = x - Pos.X + (scroll_view_ ? scroll_view_->GetScrollX() : 0);
  const float ly = y - Pos.Y + (scroll_view_ ? scroll_view_->GetScrollY() : 0);
  TVellumElement* found = nullptr;
  const auto accepts = [&](const TVellumRenderItem* item) { return !filter || filter(item); };
  // With positioned children present, the list leaves them out so that their memory is not read;
  // without any, null makes ForChildren visit all children.
  const std::vector<uint32_t>* in_flow = ZChildren.empty() ? nullptr : &ZWalk(false).InFlow;
  size_t first, last;
  const TZBounds* areas = ChildHitAreas(ly, first, last);
  const auto visit = [&](uint32_t index) {
    // Cheap rejection before the child is read at all. The areas are indexed by child index, not
    // by place in InFlow.
    if (areas != nullptr && areas[index].Outside(lx, ly)) return true;
    TVellumRenderItem* child = Child(index);
    if (child->IsPositioned) return true;
    if (IsHiddenBox(child) || child->Element() == nullptr) return true;
    const TVellumCssProperties& ccss = CssOf(child);
    // A text run is not an answer itself; the point falls to the element around it.
    if (ccss.Display == TVellumCssDisplay::InlineText) return true;
    const bool floated = ccss.Float != TVellumElementFloat::efNone;
    const bool inline_level = IsInlineLevelBox(child);
    // Set when the child belongs to this layer and has been tested with its content, so the
    // descent at the end is not made a second time.
    bool handled = false;
    switch (layer) {
      case Layer::plPositioned:  // HitPositioned
        break;
      case Layer::plBlock:
        if (!inline_level && !floated) {
          handled = true;
          // Blocks inside the child are asked before the child itself, as they are painted over
          // it.
          found = child->GetChildByPoint(layer, z_index, filter, client_x, client_y, lx, ly);
          if (found == nullptr && child->ContainsPoint(lx, ly) && accepts(child)) {
            found = child->Element();
          }
        }
        break;
      case Layer::plFloat:
        if (floated) {
          handled = true;
          // A float is hit as a whole with all its layers, just as it is painted with its own
          // stacking context.
          found = child->GetElementByPoint(filter, lx, ly, client_x, client_y);
          if (found == nullptr && child->ContainsPoint(lx, ly) && accepts(child)) {
            found = child->Element();
          }
        }
        break;
      case Layer::plInline:
        if (inline_level && !floated) {
          handled = true;
          found = child->GetElementByPoint(filter, lx, ly, client_x, client_y);
          if (found == nullptr && child->ContainsPoint(lx, ly) && accepts(child)) {
            found = child->Element();
          }
        }
        break;
    }
    // Returning false ends ForChildren, which keeps the first hit.
    if (found != nullptr) return false;
    if (handled) return true;
    // The same limit as descends in DrawChildren: what lies in a float or an inline block is found
    // only through that box's own layer.
    if (floated || IsInlineBlockDisplay(ccss.Display)) return true;
    TVellumElement* deep =
        child->GetChildByPoint(layer, z_index, filter, client_x, client_y, lx, ly);
    if (deep != nullptr && accepts(child)) {
      found = deep;
      return false;
    }
    return true;
  };
  // Runs in reverse because later children are painted over earlier ones.
  ForChildren(this, in_flow, true, visit, first, last);
  return found;
}

// Takes the point in the parent's content coordinates. HitArea encloses each rectangle tested
// here, so the two have to change together.
bool TVellumRenderBox::ContainsPoint(float x, float y) {
  const TVellumCssProperties& css = Css();
  if (css.Display == TVellumCssDisplay::Inline || css.Display == TVellumCssDisplay::TableRow) {
    // An inline box can be broken over several lines. Each piece is tested, so a point in the gap
    // between them misses, and a box without pieces is never hit.
    std::vector<TVellumPosition> boxes;
    GetInlineBoxes(boxes);
    for (const TVellumPosition& b : boxes) {
      if (b.IsPointInside(x, y)) return true;
    }
    return false;
  }
  TVellumPosition box = BorderBox();
  // Painting draws such a box moved by the raw offsets without keeping the change in Pos, so the
  // test has to add them itself.
  if (css.Position == TVellumCssPosition::Relative && !IsPositioned) {
    float dx, dy;
    RawRelativeShift(css, dx, dy);
    box.X += dx;
    box.Y += dy;
  }
  return box.IsPointInside(x, y);
}

// Looks only for text runs, from the last child to the first, without regard to layers or
// z-indexes. Null when no visible run contains the point.
TVellumElement* TVellumRenderBox::GetTextElementAt(float x, float y) {
  if (IsHiddenBox(this)) return nullptr;
  if (Css().Overflow != TVellumCssOverflow::Visible && !Pos.IsPointInside(x, y)) return nullptr;
  const float lx = x - Pos.X + (scroll_view_ ? scroll_view_->GetScrollX() : 0);
  const float ly = y - Pos.Y + (scroll_view_ ? scroll_view_->GetScrollY() : 0);
  for (size_t k = ChildCount(); k-- > 0;) {
    TVellumRenderItem* child = Child(k);
    // Checked here because a text child is tested directly and does not go through this method's
    // own check.
    if (IsHiddenBox(child)) continue;
    if (DisplayOf(child) == TVellumCssDisplay::InlineText) {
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
  // Means nothing while Best is null.
  double Score = 0;
};

// Declared ahead because NearestChildren and NearestIn call each other.
void NearestIn(TVellumRenderItem* box, float x, float y, TNearest& n);

void NearestChildren(TVellumRenderItem* box, float lx, float ly, TNearest& n) {
  for (const auto& c : box->Children()) NearestIn(c.get(), lx, ly, n);
}

// Walks the whole visible subtree with the point in each box's parent coordinates. Distances are
// not scaled on the way, so scores from different depths can be compared.
void NearestIn(TVellumRenderItem* box, float x, float y, TNearest& n) {
  if (IsHiddenBox(box)) return;
  if (DisplayOf(box) == TVellumCssDisplay::InlineText) {
    const TVellumPosition& r = box->Pos;
    // Distances to the run's nearest edges, 0 on an axis where the point lies within the run. For
    // a run from 10 to 50 across and 100 to 120 down, the point (60, 130) gives dx = 10 and dy =
    // 10.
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
    // The strict comparison keeps the earlier run in tree order when two score the same.
    if (n.Best == nullptr || score < n.Score) {
      n.Best = box->Element();
      n.Score = score;
    }
    return;
  }
  // Text in a clipping box counts only when the point is inside that box, however near the text
  // may be.
  if (CssOf(box).Overflow != TVellumCssOverflow::Visible && !box->Pos.IsPointInside(x, y)) return;
  // Only TVellumRenderBox has a scroll view; for other render items the offsets are 0.
  const auto* rb = dynamic_cast<const TVellumRenderBox*>(box);
  const TVellumScrollView* sv = rb != nullptr ? rb->ScrollView() : nullptr;
  const float lx = x - box->Pos.X + (sv ? sv->GetScrollX() : 0);
  const float ly = y - box->Pos.Y + (sv ? sv->GetScrollY() : 0);
  NearestChildren(box, lx, ly, n);
}

}  // namespace

// Null when the subtree has no text run that the walk can reach.
TVellumElement* TVellumRenderBox::FindNearestText(float x, float y) {
  TNearest n;
  NearestIn(this, x, y, n);
  return n.Best;
}

}  // namespace orvelle
