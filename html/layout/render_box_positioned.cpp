// Positioned boxes and the document size: the CSS 2.1 offset equations of
// section 10.3.7 (widths) and 10.6.4 (heights) of absolutely positioned,
// non-replaced boxes, with this engine's variants for replaced content.
#include <algorithm>
#include <utility>

#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_box.h"

namespace orvelle {
namespace {

// Relative boxes count as positioned elsewhere, but they keep their place in the flow and so give
// false here.
bool IsOutOfFlow(TVellumCssPosition position) {
  return position == TVellumCssPosition::Absolute || position == TVellumCssPosition::Fixed;
}

// One axis of the offset equations.
struct TAxis {
  const TVellumCssLength* Start;  // top or left
  const TVellumCssLength* End;    // bottom or right
  const TVellumCssLength* Size;   // height or width
  // Both margin pointers lead into the live box, so a margin written by SolveAxis shows up in the
  // outlines it reads next.
  float* MarginStart;
  float* MarginEnd;
  bool AutoMarginStart;
  bool AutoMarginEnd;
  float Base;         // the containing block's size on this axis
  // Measured from the containing block's origin, not from the parent as the box's own position is.
  float Static;       // the static position (content edge)
  float Current;      // the margin-box size from normal flow
  // Needed apart from Current because replaced content keeps this size when both offsets are set.
  float ContentSize;  // the content size from normal flow
  const TVellumCssLength* Max;
  bool Horizontal;
};

}  // namespace

// Rebuilds, from the top down, the list of boxes each containing block must place and the z-order
// list of each parent. The result is true only if an absolute or fixed box lies below; a relative
// box enters the lists without setting it. LayoutPositioned depends on the lists built here.
bool TVellumRenderBox::FetchPositioned() {
  // A subtree without positioned boxes leaves every list below empty and
  // every flag false: while neither the tree nor a computed value changed,
  // walking it again would find the same.
  const uint64_t epoch = TVellumLayoutInputs::Epoch();
  if (static_subtree_ == epoch) return false;
  // Cleared before the walk, because descendants at any depth push themselves into this list
  // through AddPositioned while the loop runs.
  Positioned.clear();
  ZChildren.clear();
  bool found = false;
  for (size_t i = 0; i < ChildCount(); ++i) {
    TVellumRenderItem* child = Child(i);
    const TVellumRenderBox* box = AsBox(child);
    const TVellumCssPosition position =
        box != nullptr ? box->Style().Position : CssOf(child).Position;
    child->IsPositioned = position != TVellumCssPosition::Static;
    if (child->IsPositioned) AddPositioned(child);
    if (IsOutOfFlow(position)) found = true;
    // A leaf with empty lists (every text run) would only find them empty again.
    const bool leaf =
        child->ChildCount() == 0 && child->Positioned.empty() && child->ZChildren.empty();
    // The child clears its own list first, so this call must come before anything below it is
    // registered there.
    if (!leaf && child->FetchPositioned()) found = true;
    const auto index = static_cast<uint32_t>(i);
    if (child->IsPositioned) {
      ZChildren.emplace_back(box != nullptr ? box->Style().ZIndex : CssOf(child).ZIndex(), index);
    } else {
      int32_t last = 0;
      bool any = false;
      // The child's entries come sorted by its own walk, so equal z values are neighbours and
      // comparing with the last one drops duplicates: -1, 0, 0, 2 adds -1, 0 and 2, each with this
      // child's index.
      for (const auto& [z, at] : child->ZChildren) {
        if (any && z == last) continue;
        ZChildren.emplace_back(z, index);
        last = z;
        any = true;
      }
    }
  }
  // Orders by z first and by child index second, so children with equal z stay in tree order.
  std::sort(ZChildren.begin(), ZChildren.end());
  // No entry: no positioned box anywhere below (each one leaves an entry in
  // its parent's list, and each list that has one, one in its parent's).
  if (ZChildren.empty() && TVellumLayoutInputs::Epoch() == epoch) static_subtree_ = epoch;
  return found;
}

// Climbs from this box to the nearest one that is not static. The root takes the item even when it
// is static itself, so no item is lost. Fixed boxes are listed the same way, though their size
// comes from the viewport.
void TVellumRenderBox::AddPositioned(TVellumRenderItem* item) {
  TVellumRenderItem* box = this;
  while (CssOf(box).Position == TVellumCssPosition::Static && box->Parent() != nullptr)
    box = box->Parent();
  box->Positioned.push_back(item);
}

// Gives the distance from the origin of the containing block to the content origin of the item's
// parent. Adding it to the item's position gives the static position; subtracting it leads back.
// With a parent at X 30 inside an owner with left padding 10, the offset is 40, so an item at X 5
// has static position 45.
TVellumPoint TVellumRenderBox::GetContainingBlockOffset(TVellumRenderItem* owner,
                                                        TVellumRenderItem* item) {
  const bool fixed = CssOf(item).Position == TVellumCssPosition::Fixed;
  const TVellumElement* e = item->Element();
  TVellumRenderItem* q = owner;
  if (fixed && e != nullptr && e->Document() != nullptr) q = e->Document()->RootRenderItem();
  TVellumPoint o;
  // The end point q is left out of the sum, since its own share differs by case and is added
  // below.
  for (TVellumRenderItem* p = item->Parent(); p != nullptr && p != q; p = p->Parent()) {
    o.X += p->Pos.X;
    o.Y += p->Pos.Y;
  }
  // Offsets count from the padding edge, which lies one padding before the content origin that
  // child positions are relative to.
  if (!fixed &&
      (owner->Parent() != nullptr || CssOf(owner).Position != TVellumCssPosition::Static)) {
    o.X += owner->Padding.Left;
    o.Y += owner->Padding.Top;
  } else if (q != nullptr) {
    o.X += q->Pos.X;
    o.Y += q->Pos.Y;
  }
  return o;
}

// Limits the content width, then adds the outlines to return a margin-box width. The minimum is
// applied last and so beats a smaller maximum: 300 with maximum 200 and minimum 250 gives 250,
// plus outlines of 10 on each side, 270.
float TVellumRenderBox::ClampWidth(float base, float value) const {
  const TVellumCssProperties& css = Css();
  if (!css.MaxWidth.IsPredefined())
    value = std::min(value, LengthToPx(Element(), css.MaxWidth, base));
  if (!css.MinWidth.IsPredefined())
    value = std::max(value, LengthToPx(Element(), css.MinWidth, base));
  return value + LeftOutline() + RightOutline();
}

// The vertical twin of ClampWidth; here too the minimum wins and the result includes the outlines.
float TVellumRenderBox::ClampHeight(float base, float value) const {
  const TVellumCssProperties& css = Css();
  if (!css.MaxHeight.IsPredefined()) {
    value = std::min(value, LengthToPx(Element(), css.MaxHeight, base));
  }
  if (!css.MinHeight.IsPredefined()) {
    value = std::max(value, LengthToPx(Element(), css.MinHeight, base));
  }
  return value + TopOutline() + BottomOutline();
}

namespace {

// T (the margin-box start) and H (the margin-box size) of one axis; Box
// gives the outlines and the clamp.
template <typename Outlines, typename Clamp>
void SolveAxis(TAxis a, bool replaced, Outlines outlines, Clamp clamp, float& t, float& h) {
  // Which of start, end and size are auto picks one of eight cases below. Each must set both t and
  // h, and h includes margins, borders and padding.
  const bool start_auto = a.Start->IsPredefined();
  const bool end_auto = a.End->IsPredefined();
  const bool size_auto = a.Size->IsPredefined();
  const float start = start_auto ? 0 : ResolveLength(*a.Start, a.Base);
  const float end = end_auto ? 0 : ResolveLength(*a.End, a.Base);
  const float size = size_auto ? 0 : ResolveLength(*a.Size, a.Base);
  const float y = a.Base;
  // With any of the three values auto, auto margins count as zero. The reset also keeps share,
  // which adds to the margins, from building on values left by the flow.
  if (!(!start_auto && !end_auto && !size_auto)) {
    if (a.AutoMarginStart) *a.MarginStart = 0;
    if (a.AutoMarginEnd) *a.MarginEnd = 0;
  }
  const auto start_outline = [&]() { return outlines().first; };
  // A function and not a stored value, because share changes the margins and the sum must then be
  // read afresh.
  const auto all_outlines = [&]() { return outlines().first + outlines().second; };
  const int autos = (a.AutoMarginStart ? 1 : 0) + (a.AutoMarginEnd ? 1 : 0);
  const auto share = [&](float free) {
    if (autos == 0) return;
    const float each = free / static_cast<float>(autos);
    if (a.AutoMarginStart) *a.MarginStart += each;
    if (a.AutoMarginEnd) *a.MarginEnd += each;
  };
  // The flow size is kept and the box hangs from its end edge: base 500, size 120 and end 30 put
  // the start at 350.
  if (start_auto && !end_auto && size_auto) {
    h = a.Current;
    t = y - h - end;
  } else if (start_auto && end_auto && !size_auto) {
    // Static is a content edge while t is a margin edge, hence the outline taken off.
    t = a.Static - start_outline();
    h = clamp(y, size);
  } else if (!start_auto && end_auto && size_auto) {
    h = a.Current;
    t = start;
  } else if (start_auto && !end_auto && !size_auto) {
    // The size has to be known first, as the start is what it and the end offset leave over.
    h = clamp(y, size);
    t = y - h - end;
  } else if (!start_auto && !end_auto && size_auto) {
    t = start;
    if (replaced) {
      // Replaced content is not stretched; the space it leaves goes to auto margins. Base 500,
      // offsets 20 and 30 and content 100 without borders or padding leave 350, or 175 for each of
      // two auto margins.
      const float free = y - t - end - a.ContentSize - all_outlines();
      // Horizontally a negative rest is shared out as well; vertically the margins stay zero when
      // the content does not fit.
      if (a.Horizontal ? free != 0 : free > 0) share(free);
      h = all_outlines() + a.ContentSize;
    } else {
      // Other boxes stretch between the offsets: base 500 with 20 and 30 gives 450.
      h = y - t - end;
    }
    // This branch does not go through clamp, so the maximum is applied here. A stretched 450 with
    // maximum 300 has 150 too much; two auto margins take 75 each and the margin box stays 450,
    // while without auto margins it shrinks to 300.
    if (!a.Max->IsPredefined()) {
      const float max = ResolveLength(*a.Max, y);
      const float excess = (h - all_outlines()) - max;
      if (excess > 0) {
        share(excess);
        h = max + all_outlines();
      }
    }
  } else if (!start_auto && end_auto && !size_auto) {
    h = clamp(y, size);
    t = start;
  } else if (start_auto && end_auto && size_auto) {
    h = a.Current;
    t = a.Static - start_outline();
  } else {
    // All three are given, so only auto margins can absorb the difference. Base 500, offsets 20
    // and 30 and size 200 leave 250, which makes two margins of 125.
    h = clamp(y, size);
    t = start;
    const float free = y - h - t - end;
    const float before = *a.MarginStart + *a.MarginEnd;
    if (a.AutoMarginStart && a.AutoMarginEnd) {
      // A box too wide for its block keeps its start edge and overflows at the end: a rest of -40
      // gives margins 0 and -40, whereas vertically both become -20.
      if (a.Horizontal && free * 0.5f < 0) {
        *a.MarginStart = 0;
        *a.MarginEnd = free;
      } else {
        *a.MarginStart = free * 0.5f;
        *a.MarginEnd = free - *a.MarginStart;
      }
    } else if (a.AutoMarginStart) {
      *a.MarginStart = free;
    } else if (a.AutoMarginEnd) {
      *a.MarginEnd = free;
    }
    // The clamped size already held the old margins, so only the change is added. In the example
    // above h grows from 200 to 450, and 20 + 450 + 30 fills the 500.
    h += (*a.MarginStart + *a.MarginEnd) - before;
  }
}

}  // namespace

// Places the absolute and fixed boxes listed for this box, then lets each listed item do the same
// for its own list. It needs the lists from FetchPositioned and finished flow sizes, since auto
// values fall back on those. The mode filters this list only.
void TVellumRenderBox::LayoutPositioned(TVellumPositionedMode mode) {
  TVellumDocument* document = Document();
  TVellumPosition viewport;
  if (document != nullptr && document->Container() != nullptr) {
    document->Container()->GetViewport(viewport);
  }
  // A static root stands in for the viewport, so its absolute boxes are sized against that and not
  // against its own box.
  const bool viewport_owner = Parent() == nullptr && Style().Position == TVellumCssPosition::Static;
  for (TVellumRenderItem* item : Positioned) {
    const TVellumCssProperties& css = CssOf(item);
    const bool fixed = css.Position == TVellumCssPosition::Fixed;
    const bool laid = css.Display != TVellumCssDisplay::None &&
                      ((css.Position == TVellumCssPosition::Absolute &&
                        mode != TVellumPositionedMode::pmFixedOnly) ||
                       (fixed && mode != TVellumPositionedMode::pmAbsoluteOnly));
    if (laid) {
      TVellumContainingBlockContext cb;
      cb.Init();
      float cb_width, cb_height;
      if (fixed || viewport_owner) {
        cb_width = viewport.Width;
        cb_height = viewport.Height;
      } else {
        // The containing block is the padding box: a content width of 200 with padding 10 on each
        // side gives 220.
        cb_width = Padding.Left + Pos.Width + Padding.Right;
        cb_height = Padding.Top + Pos.Height + Padding.Bottom;
      }
      cb_width = ClampLength(cb_width);
      cb_height = ClampLength(cb_height);
      cb.Width = cb.RenderWidth = TVellumTypedValue::Make(cb_width, TVellumValueType::cbAbsolute);
      cb.Height = TVellumTypedValue::Make(cb_height, TVellumValueType::cbAbsolute);
      const TVellumPoint o = GetContainingBlockOffset(this, item);
      const bool replaced = item->Element() != nullptr && item->Element()->IsReplaced();
      auto* box = static_cast<TVellumRenderItem*>(item);
      // Minimum and maximum are applied only to items that are a TVellumRenderBox; others just get
      // their outlines added.
      const auto clamp_h = [&](float base, float v) {
        auto* b = dynamic_cast<TVellumRenderBox*>(box);
        return b != nullptr ? b->ClampHeight(base, v)
                            : v + box->TopOutline() + box->BottomOutline();
      };
      const auto clamp_w = [&](float base, float v) {
        auto* b = dynamic_cast<TVellumRenderBox*>(box);
        return b != nullptr ? b->ClampWidth(base, v) : v + box->LeftOutline() + box->RightOutline();
      };
      bool relayout = false;
      // Vertical.
      float t = 0, h = 0;
      // The initializers follow the field order of TAxis. The static position is taken here,
      // before the position is overwritten below.
      TAxis v{&css.Offsets.Top,
              &css.Offsets.Bottom,
              &css.Height,
              &box->Margins.Top,
              &box->Margins.Bottom,
              css.Margins.Top.IsPredefined(),
              css.Margins.Bottom.IsPredefined(),
              cb_height,
              o.Y + box->Pos.Y,
              box->MarginBoxHeight(),
              box->Pos.Height,
              &css.MaxHeight,
              false};
      SolveAxis(
          v, replaced, [&]() { return std::make_pair(box->TopOutline(), box->BottomOutline()); },
          clamp_h, t, h);
      // Read after SolveAxis, so the outline includes any auto margin just solved: start 20 with a
      // margin of 125 puts the content at 145.
      box->Pos.Y = ClampLength(t + box->TopOutline());
      // Offsets that leave less room than the outlines give an empty box, not
      // a negative one.
      const float height =
          std::max(0.0f, ClampLength(h - box->TopOutline() - box->BottomOutline()));
      // A box that merely moves keeps its flowed content; only a new size calls for another
      // layout.
      if (height != box->Pos.Height) {
        box->Pos.Height = height;
        relayout = true;
      }
      // Horizontal.
      float x = 0, w = 0;
      TAxis hz{&css.Offsets.Left,
               &css.Offsets.Right,
               &css.Width,
               &box->Margins.Left,
               &box->Margins.Right,
               css.Margins.Left.IsPredefined(),
               css.Margins.Right.IsPredefined(),
               cb_width,
               o.X + box->Pos.X,
               box->MarginBoxWidth(),
               box->Pos.Width,
               &css.MaxWidth,
               true};
      SolveAxis(
          hz, replaced, [&]() { return std::make_pair(box->LeftOutline(), box->RightOutline()); },
          clamp_w, x, w);
      box->Pos.X = ClampLength(x + box->LeftOutline());
      const float width = std::max(0.0f, ClampLength(w - box->LeftOutline() - box->RightOutline()));
      if (width != box->Pos.Width) {
        box->Pos.Width = width;
        relayout = true;
      }
      // Back to coordinates relative to the parent, which the tree walks expect. A fixed box stays
      // in viewport coordinates.
      if (!fixed) {
        box->Pos.X -= o.X;
        box->Pos.Y -= o.Y;
      }
      if (relayout) {
        // The content flows for the new size; the box keeps its place and size.
        const TVellumPosition saved = box->Pos;
        // Solved auto margins exist only in the box, not in its style, so they are put back along
        // with the position.
        const TVellumMargins margins = box->Margins;
        box->Layout(cb.NewWidth(box->MarginBoxWidth(), {}), nullptr,
                    box->Pos.X - box->LeftOutline(), box->Pos.Y - box->TopOutline(), true);
        box->Pos = saved;
        box->Margins = margins;
      }
    }
    // Runs for every listed item, relative ones included, and after the item has its final size,
    // because that size is the containing block for its descendants.
    item->LayoutPositioned(TVellumPositionedMode::pmAll);
    // The redraw rectangle once the box's own positioned descendants have
    // their places: before, they would be measured where the flow left them.
    if (laid && fixed && document != nullptr) {
      TVellumPosition r = item->Pos;
      item->CalcRedrawBox(r, 0, 0);
      document->AddFixedBox(r);
    }
  }
  // A stable sort keeps boxes of equal z in the order in which they were collected.
  std::stable_sort(Positioned.begin(), Positioned.end(),
                   [](const TVellumRenderItem* a, const TVellumRenderItem* b) {
                     return CssOf(a).ZIndex() < CssOf(b).ZIndex();
                   });
}

// Grows rect to cover the border box of this box and its visible overflow; it never shrinks it. x
// and y are the origin that this box's position is relative to.
void TVellumRenderBox::CalcRedrawBox(TVellumPosition& rect, float x, float y) {
  const TBoxStyle& css = Style();
  if (Skip || css.Display == TVellumCssDisplay::None ||
      css.Visibility != TVellumCssVisibility::Visible)
    return;
  const float left = std::min(rect.X, x + Pos.X - Padding.Left - Borders.Left);
  const float right = std::max(rect.Right(), x + Pos.Right() + Padding.Right + Borders.Right);
  const float top = std::min(rect.Y, y + Pos.Y - Padding.Top - Borders.Top);
  const float bottom = std::max(rect.Bottom(), y + Pos.Bottom() + Padding.Bottom + Borders.Bottom);
  rect = TVellumPosition{left, top, right - left, bottom - top};
  // Content that is clipped cannot draw outside the border box already counted.
  if (css.Overflow != TVellumCssOverflow::Visible) return;
  for (const auto& child : Children()) {
    const TVellumRenderBox* box = AsBox(child.get());
    const TVellumCssPosition position =
        box != nullptr ? box->Style().Position : CssOf(child.get()).Position;
    // Fixed boxes hold viewport coordinates, so adding this box's origin would misplace them;
    // LayoutPositioned reports them to the document separately.
    if (position == TVellumCssPosition::Fixed) continue;
    child->CalcRedrawBox(rect, x + Pos.X, y + Pos.Y);
  }
}

// Raises size to the farthest right and bottom margin edges found, and on the way creates or
// updates the scroll views of scrolling boxes.
void TVellumRenderBox::CalcDocumentSize(TVellumSize& size, float x, float y) {
  const TBoxStyle& css = Style();
  if (css.Display == TVellumCssDisplay::Inline || css.Display == TVellumCssDisplay::TableRow) {
    // One list for every inline box and row of the walk (nothing below
    // walks further while it is in use; layout runs on one thread).
    thread_local std::vector<TVellumPosition> boxes;
    boxes.clear();
    GetInlineBoxes(boxes);
    for (const TVellumPosition& b : boxes) {
      size.Width = std::max(size.Width, x + b.Right());
      size.Height = std::max(size.Height, y + b.Bottom());
    }
    return;
  }
  if (Skip || css.Display == TVellumCssDisplay::None ||
      css.Visibility != TVellumCssVisibility::Visible)
    return;
  // A fixed box does not extend the document itself, but its children are still walked.
  if (css.Position != TVellumCssPosition::Fixed) {
    const TVellumPosition m = MarginBox();
    size.Width = std::max(size.Width, x + m.Right());
    size.Height = std::max(size.Height, y + m.Bottom());
  }
  if (css.Overflow == TVellumCssOverflow::Scroll || css.Overflow == TVellumCssOverflow::Auto) {
    // Scrolled content is measured from this box's own content origin into a separate size, so it
    // sets the scroll range without enlarging the document.
    TVellumSize inner;
    for (const auto& child : Children()) child->CalcDocumentSize(inner, 0, 0);
    if (scroll_view_ == nullptr) {
      scroll_view_ = std::make_unique<TVellumScrollView>(Pos, inner);
    } else {
      scroll_view_->SetViewport(Pos, inner);
    }
    return;
  }
  if (css.Overflow != TVellumCssOverflow::Visible || css.Display == TVellumCssDisplay::Table) {
    // Measured for their scroll views only.
    TVellumSize dropped;
    for (const auto& child : Children()) child->CalcDocumentSize(dropped, x + Pos.X, y + Pos.Y);
    return;
  }
  // Child positions are relative to this content box, so its position joins the running origin.
  for (const auto& child : Children()) child->CalcDocumentSize(size, x + Pos.X, y + Pos.Y);
}

}  // namespace orvelle
