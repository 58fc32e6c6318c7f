#include "html/layout/line_box.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_box.h"

namespace orvelle {

// The vertical-align context of one nesting level while a line is finished.
// Not file-local: the line box's scratch for Finish, a member type, holds a
// stack of them.
struct TVellumVaContext {
  float LineHeight = 0;
  float Baseline = 0;
  const TVellumFontMetrics* FontMetrics = nullptr;
  TVellumLineBoxItem* Box = nullptr;
};

namespace {

using TVaContext = TVellumVaContext;

bool IsAtomic(const TVellumRenderItem* r) {
  const TVellumCssDisplay d = DisplayOf(r);
  return d != TVellumCssDisplay::Inline && d != TVellumCssDisplay::InlineText;
}

bool IsInlineBlockLike(const TVellumRenderItem* r) {
  return r != nullptr && r->Element() != nullptr && r->Element()->IsInlineBlock();
}

bool IsBreakItem(const TVellumLineBoxItem& item) {
  return item.IsBreak();
}

bool IsCollapsibleSpace(const TVellumLineBoxItem& item) {
  return item.IsCollapsibleSpace();
}

struct TInlineItemBox {
  TVellumRenderItem* RenderItem;
  TVellumPosition Rect;
};

// Hands a finished fragment to its inline box. A relatively positioned inline
// box moves by its offsets, background and borders with the text inside it.
void AddFragment(TInlineItemBox& box, const TVellumContainingBlockContext& cb) {
  TVellumRenderItem* r = box.RenderItem;
  if (CssOf(r).Position == TVellumCssPosition::Relative) {
    const TVellumPosition saved = r->Pos;
    r->ApplyRelativeShift(cb);
    box.Rect.X += r->Pos.X - saved.X;
    box.Rect.Y += r->Pos.Y - saved.Y;
    r->Pos = saved;
  }
  r->AddInlineBox(box.Rect);
}

// The baseline of an inline box or atomic item aligned by Va, relative to
// the enclosing baseline.
float VA(TVellumCssVerticalAlign va, const TVellumFontMetrics& metrics, const TVaContext& f) {
  const TVellumFontMetrics& fm = *f.FontMetrics;
  switch (va) {
    case TVellumCssVerticalAlign::Sub:
      return f.Baseline + fm.SubShift;
    case TVellumCssVerticalAlign::Super:
      return f.Baseline - fm.SuperShift;
    case TVellumCssVerticalAlign::TextTop:
      return f.Baseline - (fm.Height - fm.Descent) + (metrics.Height - metrics.Descent);
    case TVellumCssVerticalAlign::Middle:
      return f.Baseline - fm.XHeight * 0.5f;
    case TVellumCssVerticalAlign::TextBottom:
      return f.Baseline + fm.Descent - metrics.Descent;
    default:
      return f.Baseline;
  }
}

}  // namespace

// --- Items ---------------------------------------------------------------------

TVellumLineBoxItem::TVellumLineBoxItem(TVellumRenderItem* item, TVellumLineBoxItemKind kind)
    : render_item_(item), kind_(kind) {
  if (const TVellumElement* e = item != nullptr ? item->Element() : nullptr) {
    flags_ = static_cast<uint8_t>((e->IsBreak() ? kFlagBreak : 0) |
                                  (e->IsWhiteSpace() ? kFlagCollapsibleSpace : 0) |
                                  (e->IsSpace() ? kFlagSpace : 0));
  }
  if (kind == liPlain) return;
  box_.Width = kind == liStart ? LeftDecorations() : kind == liEnd ? RightDecorations() : 0;
  box_.Height = CssOf(item).FontMetrics.Height;
}

void TVellumLineBoxItem::YShift(float dy) {
  if (kind_ == liPlain) {
    render_item_->YShift(dy);
  } else if (kind_ != liEnd) {
    box_.Y += dy;
  }
}

// --- The line ------------------------------------------------------------------

TVellumLineBox::TVellumLineBox(TVellumLineItems& storage, float top, float left, float right,
                               const TVellumCssLength& line_height, float computed_line_height,
                               const TVellumFontMetrics& metrics, TVellumCssTextAlign text_align,
                               bool quirks_cell)
    : top_(top),
      left_(left),
      right_(right),
      line_height_(&line_height),
      computed_line_height_(ClampLength(computed_line_height)),
      metrics_(&metrics),
      text_align_(text_align),
      quirks_cell_(quirks_cell),
      storage_(&storage),
      begin_(storage.size()),
      end_(storage.size()) {}

void TVellumLineBox::Truncate(size_t index) {
  assert(end_ == storage_->size());
  storage_->erase(storage_->begin() + static_cast<std::ptrdiff_t>(begin_ + index), storage_->end());
  end_ = begin_ + index;
}

void TVellumLineBox::Count(const TVellumLineBoxItem& item, int delta) {
  if (item.Kind() != TVellumLineBoxItemKind::liPlain) return;
  const auto d = static_cast<size_t>(delta > 0 ? 1 : -1);
  // Items on a line are never skipped: AddItem drops those it skips.
  if (IsBreakItem(item)) {
    break_items_ += d;
  } else {
    content_items_ += d;
  }
}

bool TVellumLineBox::CanHold(const TVellumLineBoxItem& item, TVellumCssWhiteSpace ws) const {
  const TVellumElement* e = item.RenderItem()->Element();
  if (e == nullptr || !e->IsInlineLevel()) return false;
  if (item.Kind() != TVellumLineBoxItemKind::liPlain) return true;
  if (item.IsBreak() && e->Css().Clear != TVellumElementClear::ecNone) return false;
  if (last_plain_ < 0) return true;
  const TVellumLineBoxItem& last = At(static_cast<size_t>(last_plain_));
  const TVellumElement* le = last.RenderItem()->Element();
  // The item after a line break always begins a new line.
  if (le != nullptr && last.IsBreak() && le->Css().Clear == TVellumElementClear::ecNone)
    return false;
  if (item.IsBreak() || ws == TVellumCssWhiteSpace::Nowrap || ws == TVellumCssWhiteSpace::Pre)
    return true;
  if (ws == TVellumCssWhiteSpace::PreWrap && item.IsSpace()) return true;
  return left_ + used_width_ + item.GetWidth() <= right_;
}

void TVellumLineBox::AddItem(const TVellumLineBoxItem& added) {
  assert(end_ == storage_->size());
  TVellumLineBoxItem item = added;
  TVellumRenderItem* r = item.RenderItem();
  r->Skip = false;
  if (item.Kind() == TVellumLineBoxItemKind::liPlain && IsCollapsibleSpace(item) &&
      (IsEmpty() || LastIsSpaceOrBreak())) {
    r->Skip = true;
    // Dropped, but placed where it would stand, so its box does not keep
    // whatever an earlier layout left there (a run already standing last on
    // this line keeps its place).
    if (Size() == 0 || Back().RenderItem() != r) item.SetPos(left_ + used_width_, top_);
    return;
  }
  item.SetPos(left_ + used_width_, top_);
  used_width_ += item.GetWidth();
  height_ = std::max(height_, r->MarginBoxHeight());
  Count(item, 1);
  if (item.Kind() == TVellumLineBoxItemKind::liPlain) {
    last_plain_ = static_cast<std::ptrdiff_t>(Size());
  }
  storage_->push_back(item);
  ++end_;
}

void TVellumLineBox::TrackNewItems() {
  for (; tracked_ < Size(); ++tracked_) {
    const TVellumLineBoxItem& item = At(tracked_);
    const float width = item.GetWidth();
    if (item.Kind() == TVellumLineBoxItemKind::liPlain) {
      const TVellumRenderItem* r = item.RenderItem();
      if (IsInlineBlockLike(r)) ++sized_items_;
      // As CanHold: the first plain item and line breaks take no width check.
      if (tracked_after_plain_ && !IsBreakItem(item)) {
        float& extent = item.IsSpace() ? space_fit_extent_ : fit_extent_;
        extent = std::max(extent, tracked_used_ + width);
      }
      tracked_after_plain_ = true;
    }
    // The same sums as AddItem makes.
    tracked_used_ += width;
  }
}

void TVellumLineBox::ForgetTracking() {
  tracked_ = 0;
  tracked_used_ = 0;
  tracked_after_plain_ = false;
  fit_extent_ = space_fit_extent_ = std::numeric_limits<float>::lowest();
  sized_items_ = 0;
}

bool TVellumLineBox::KeepsItemsBetween(float left, float right, TVellumCssWhiteSpace ws) {
  TrackNewItems();
  if (sized_items_ > 0) return false;
  // An empty line is moved down for a first item wider than it.
  const TVellumRenderItem* first = FirstPlainRenderItem();
  if (first != nullptr && right - left < first->MarginBoxWidth()) return false;
  float extent = std::numeric_limits<float>::lowest();
  if (ws != TVellumCssWhiteSpace::Nowrap && ws != TVellumCssWhiteSpace::Pre) {
    extent = ws == TVellumCssWhiteSpace::PreWrap ? fit_extent_
                                                 : std::max(fit_extent_, space_fit_extent_);
  }
  if (extent == std::numeric_limits<float>::lowest()) return true;
  // CanHold adds up left + used + width in floats: an item that ends
  // within rounding of the new right edge is checked by placing it again.
  const double slack = 1e-6 * (std::fabs(left) + std::fabs(extent) + std::fabs(right)) + 1e-6;
  return static_cast<double>(left) + extent + slack <= right;
}

void TVellumLineBox::Narrow(float left, float right) {
  left_ = left;
  right_ = right;
  edges_moved_ = true;
}

void TVellumLineBox::PlaceAtLeftEdge() {
  if (!edges_moved_) return;
  edges_moved_ = false;
  // The same sums as AddItem made, so the items land where placing them
  // afresh would put them.
  float used = 0;
  for (size_t i = 0; i < Size(); ++i) {
    TVellumLineBoxItem& item = At(i);
    item.SetPos(left_ + used, top_);
    used += item.GetWidth();
  }
}

bool TVellumLineBox::LastIsSpaceOrBreak() const {
  if (last_plain_ < 0) return false;
  const TVellumLineBoxItem& item = At(static_cast<size_t>(last_plain_));
  return IsCollapsibleSpace(item) || IsBreakItem(item);
}

TVellumRenderItem* TVellumLineBox::FirstPlainRenderItem() const {
  for (const TVellumLineBoxItem& item : Items()) {
    if (item.Kind() == TVellumLineBoxItemKind::liPlain) return item.RenderItem();
  }
  return nullptr;
}

TVellumRenderItem* TVellumLineBox::LastPlainRenderItem() const {
  return last_plain_ < 0 ? nullptr : At(static_cast<size_t>(last_plain_)).RenderItem();
}

void TVellumLineBox::YShift(float dy) {
  top_ += dy;
  for (size_t i = 0; i < Size(); ++i) At(i).YShift(dy);
}

void TVellumLineBox::RemoveAt(size_t index) {
  ForgetTracking();
  assert(end_ == storage_->size());
  Count(At(index), -1);
  if (index + 1 == Size()) {
    storage_->pop_back();
  } else {
    storage_->erase(storage_->begin() + static_cast<std::ptrdiff_t>(begin_ + index));
  }
  --end_;
  last_plain_ = -1;
  for (size_t i = Size(); i-- > 0;) {
    if (At(i).Kind() == TVellumLineBoxItemKind::liPlain) {
      last_plain_ = static_cast<std::ptrdiff_t>(i);
      break;
    }
  }
}

TVellumLineItems TVellumLineBox::TakeItems() {
  // Items that are dropped when placed again keep the place they had.
  PlaceAtLeftEdge();
  TVellumLineItems taken(storage_->begin() + static_cast<std::ptrdiff_t>(begin_),
                         storage_->begin() + static_cast<std::ptrdiff_t>(end_));
  Truncate(0);
  content_items_ = break_items_ = 0;
  last_plain_ = -1;
  used_width_ = 0;
  edges_moved_ = false;
  ForgetTracking();
  return taken;
}

TVellumLineItems TVellumLineBox::Reflow(float left, float right) {
  TVellumLineItems result;
  PlaceAtLeftEdge();
  const float shift = left - left_;
  if (shift == 0) return result;
  left_ = left;
  right_ = right;
  used_width_ = 0;
  // Every item moves and counts, the first one too.
  size_t split = Size();
  for (size_t i = 0; i < Size(); ++i) {
    TVellumLineBoxItem& item = At(i);
    if (item.RenderItem()->Skip) continue;
    if (left_ + used_width_ + item.GetWidth() > right_) {
      split = i;
      break;
    }
    item.MoveX(shift);
    used_width_ += item.GetWidth();
  }
  if (split < Size()) {
    for (size_t i = split; i < Size(); ++i) {
      Count(At(i), -1);
      result.push_back(At(i));
    }
    Truncate(split);
    last_plain_ = -1;
    for (size_t i = 0; i < Size(); ++i) {
      if (At(i).Kind() == TVellumLineBoxItemKind::liPlain)
        last_plain_ = static_cast<std::ptrdiff_t>(i);
    }
  }
  ForgetTracking();
  return result;
}

void TVellumLineBox::Align(float& shift, float& extra) const {
  const float free = right_ - left_ - used_width_;
  shift = extra = 0;
  switch (text_align_) {
    case TVellumCssTextAlign::Right:
    case TVellumCssTextAlign::WebkitRight:
      if (free > 0) shift = free;
      break;
    case TVellumCssTextAlign::Center:
    case TVellumCssTextAlign::WebkitCenter:
      if (free > 0) shift = free * 0.5f;
      break;
    case TVellumCssTextAlign::Justify:  // a line with much free space stays left-aligned
      if (free > 0 && !(free > 0.25f * used_width_)) extra = free;
      break;
    default:
      break;
  }
}

// What the passes of Finish share: the alignment contexts of the inline
// boxes around an item (one list, allocated once for both passes).
struct TVellumLineBox::TFinishScratch {
  std::vector<TVaContext> Stack;
};

// What the pass that aligns the items on the baseline (CSS 2.1 §10.8.1)
// learns for sizing the line box: the extents of the items by how they are
// aligned, and the largest line-height of the items that set one.
struct TVellumLineBox::TLineExtents {
  struct TExtent {
    float MinTop = 0, MaxBottom = 0, MaxHeight = 0;
    int Count = 0;
    void Add(const TVellumLineBoxItem& item) {
      MinTop = std::min(MinTop, item.GetTop());
      MaxBottom = std::max(MaxBottom, item.GetBottom());
      MaxHeight = std::max(MaxHeight, item.GetHeight());
      ++Count;
    }
    float Extent() const { return MaxBottom - MinTop; }
  };
  // Items on the baseline, items aligned to the line's top or bottom (or
  // inside an inline box so aligned), and inline-blocks on the baseline.
  TExtent Normal, Top, Bottom, InlineBlock;
  bool HasPlainBaselineItem = false;
  bool LineHeightSet = false;
  float LineHeight = 0;

  // Adds Item (inside the inline box Box aligned to the line's top or
  // bottom, or null) to the extent of its alignment, and notes its
  // line-height (CSS 2.1 §10.8.1: the line-height of non-replaced inline
  // boxes).
  void Add(TVellumLineBoxItem& item, const TVellumCssProperties& css, TVellumLineBoxItem* box) {
    const bool inline_block_like = IsInlineBlockLike(item.RenderItem());
    const bool plain = item.Kind() == TVellumLineBoxItemKind::liPlain;
    if (item.EdgeAlign != TVellumCssVerticalAlign::Baseline) {
      (item.EdgeAlign == TVellumCssVerticalAlign::Top ? Top : Bottom).Add(item);
    } else if (box != nullptr) {
      box->UpdateExtent(item.GetTop(), item.GetBottom());
      const TVellumCssVerticalAlign box_va = CssOf(box->RenderItem()).VerticalAlign;
      (box_va == TVellumCssVerticalAlign::Top ? Top : Bottom).Add(item);
    } else if (plain && inline_block_like) {
      InlineBlock.Add(item);
    } else {
      Normal.Add(item);
      if (plain) HasPlainBaselineItem = true;
    }
    if (!inline_block_like && !css.LineHeight.IsPredefined()) {
      const float item_l = ClampLength(css.ComputedLineHeight);
      LineHeight = LineHeightSet ? std::max(LineHeight, item_l) : item_l;
      LineHeightSet = true;
    }
  }
};

namespace {

// Enters the inline box Item starts or continues: the alignment context of
// what it holds (CSS 2.1 §10.8.1, vertical-align on inline boxes).
void EnterInlineBox(TVaContext& f, std::vector<TVaContext>& stack, TVellumLineBoxItem& item,
                    const TVellumCssProperties& css) {
  stack.push_back(f);
  if (css.VerticalAlign == TVellumCssVerticalAlign::Top ||
      css.VerticalAlign == TVellumCssVerticalAlign::Bottom) {
    f.Baseline = 0;
    f.Box = &item;
    item.ResetExtent();
  } else {
    f.Baseline = VA(css.VerticalAlign, css.FontMetrics, f);
  }
  f.FontMetrics = &css.FontMetrics;
  f.LineHeight = ClampLength(css.ComputedLineHeight);
}

// Leaves the inline box Item ends.
void LeaveInlineBox(TVaContext& f, std::vector<TVaContext>& stack, const TVellumLineBoxItem& item) {
  if (item.Kind() == TVellumLineBoxItemKind::liEnd && !stack.empty()) {
    f = stack.back();
    stack.pop_back();
  }
}

bool OpensInlineBox(const TVellumLineBoxItem& item) {
  return item.Kind() == TVellumLineBoxItemKind::liStart ||
         item.Kind() == TVellumLineBoxItemKind::liContinue;
}

// CSS 2.1 §10.8.1 vertical-align: Item's y relative to the baseline of its
// context F. Atomic items aligned to the line's top or bottom are only
// marked (EdgeAlign): they are placed once the line box has its height.
void PlaceOnBaseline(TVellumLineBoxItem& item, const TVellumCssProperties& css,
                     const TVaContext& f) {
  TVellumRenderItem* r = item.RenderItem();
  float b = f.Baseline, d = 0;
  item.EdgeAlign = TVellumCssVerticalAlign::Baseline;
  if (item.Kind() == TVellumLineBoxItemKind::liPlain && IsAtomic(r)) {
    d = r->Margins.Top + r->Borders.Top + r->Padding.Top;
    switch (css.VerticalAlign) {
      case TVellumCssVerticalAlign::Top:
      case TVellumCssVerticalAlign::Bottom:
        b = 0;
        item.EdgeAlign = css.VerticalAlign;
        break;
      case TVellumCssVerticalAlign::TextTop:
        return item.SetY(b - f.FontMetrics->Ascent + d);
      case TVellumCssVerticalAlign::Middle:
        return item.SetY(b - f.FontMetrics->XHeight * 0.5f - r->MarginBoxHeight() * 0.5f + d);
      case TVellumCssVerticalAlign::TextBottom:
        return item.SetY(b + f.FontMetrics->Descent - r->MarginBoxHeight() + d);
      default:
        b = VA(css.VerticalAlign, css.FontMetrics, f);
        break;
    }
  }
  item.SetY(b - r->GetLastBaseline() + d);
}

// Enters the inline box Item starts or continues once the line box spans
// LineTop to LineBottom: one aligned to the line's top or bottom is placed
// against that edge, with what it holds.
void EnterPlacedInlineBox(TVaContext& f, std::vector<TVaContext>& stack, TVellumLineBoxItem& item,
                          const TVellumCssProperties& css, float line_top, float line_bottom) {
  stack.push_back(f);
  f.FontMetrics = &css.FontMetrics;
  if (css.VerticalAlign == TVellumCssVerticalAlign::Top) {
    f.Baseline = line_top - item.ExtentTop();
    f.Box = &item;
  } else if (css.VerticalAlign == TVellumCssVerticalAlign::Bottom) {
    f.Baseline = line_bottom - item.ExtentBottom();
    f.Box = &item;
  }
}

// Item's final y in the line box from LineTop to LineBottom, whose
// baseline lies BaselineFromTop below its top: against the box aligned to
// an edge that holds it, against the edge it is aligned to, or where the
// baseline puts it. TopDec: its top margin, border and padding.
void PlaceInLine(TVellumLineBoxItem& item, const TVaContext& f, float line_top, float line_bottom,
                 float baseline_from_top, float top_dec) {
  TVellumRenderItem* r = item.RenderItem();
  if (f.Box != nullptr) {
    item.SetY(f.Baseline - r->GetLastBaseline() + top_dec);
  } else if (item.EdgeAlign == TVellumCssVerticalAlign::Top) {
    item.SetY(line_top + top_dec);
  } else if (item.EdgeAlign == TVellumCssVerticalAlign::Bottom) {
    item.SetY(line_bottom - r->MarginBoxHeight() + top_dec);
  } else {
    item.SetY(line_top + item.GetY() + baseline_from_top);
  }
}

// CSS 2.1 §9.4.3: a relatively positioned item moves by its offsets: an
// atomic item by its own, a text run by those of an inline parent (a block
// parent's shift already moves its whole content).
void ApplyRelativeOffsets(TVellumLineBoxItem& item, const TVellumCssProperties& css,
                          const TVellumContainingBlockContext& cb) {
  if (item.Kind() != TVellumLineBoxItemKind::liPlain ||
      css.Position != TVellumCssPosition::Relative) {
    return;
  }
  TVellumRenderItem* r = item.RenderItem();
  const TVellumElement* parent = r->Element() ? r->Element()->Parent() : nullptr;
  if (IsAtomic(r) || (parent != nullptr && parent->Css().Display == TVellumCssDisplay::Inline)) {
    r->ApplyRelativeShift(cb);
  }
}

// The fragment an inline box starts or continues with Item (CSS 2.1 §9.2.1:
// an inline box split over lines has one box per line); its width is known
// where it ends.
TInlineItemBox OpenFragment(const TVellumLineBoxItem& item, float top_dec) {
  TVellumRenderItem* r = item.RenderItem();
  const float bottom_dec = r->Margins.Bottom + r->Borders.Bottom + r->Padding.Bottom;
  TVellumPosition rect;
  rect.X = item.GetLeft();
  rect.Y = item.GetTop() - top_dec;
  rect.Width = 0;
  rect.Height = (item.GetBottom() - item.GetTop()) + top_dec + bottom_dec;
  return {r, rect};
}

// Ends the innermost open fragment at Right and hands it to its inline box;
// that box's render item.
TVellumRenderItem* CloseFragment(std::vector<TInlineItemBox>& open, float right,
                                 const TVellumContainingBlockContext& cb) {
  TInlineItemBox box = open.back();
  open.pop_back();
  box.Rect.Width = right - box.Rect.X;
  AddFragment(box, cb);
  return box.RenderItem;
}

}  // namespace

TVellumLineItems TVellumLineBox::Finish(bool is_last, const TVellumContainingBlockContext& cb) {
  TVellumLineItems carried;
  PlaceAtLeftEdge();
  if (is_last) {
    RemoveTrailingSpaces();
  } else {
    CarryLineEnd(carried);
  }
  if (IsEmpty()) {
    SizeEmptyLine();
    return carried;
  }
  ApplyTextAlign();
  TFinishScratch scratch;
  TLineExtents ext = AlignOnBaselines(scratch);
  const float baseline_from_top = SizeLineBox(ext);
  PlaceInLineBox(baseline_from_top, cb, carried, scratch);
  return carried;
}

// CSS 2.1 §16.6.1: white space that collapses is removed at the end of the
// last line.
void TVellumLineBox::RemoveTrailingSpaces() {
  for (size_t i = Size(); i-- > 0;) {
    TVellumLineBoxItem& item = At(i);
    if (item.Kind() != TVellumLineBoxItemKind::liPlain) continue;
    if (!IsCollapsibleSpace(item)) break;
    const float w = item.GetWidth();
    item.RenderItem()->Skip = true;
    used_width_ -= w;
    for (size_t j = i + 1; j < Size(); ++j) At(j).MoveX(-w);
    RemoveAt(i);
  }
}

// CSS 2.1 §16.6.1 at a line that breaks: white space that collapses and the
// line break are removed at its end, and inline boxes that start there
// begin the next line instead (into Carried).
void TVellumLineBox::CarryLineEnd(TVellumLineItems& carried) {
  while (Size() > 0) {
    TVellumLineBoxItem& item = Back();
    if (item.Kind() == TVellumLineBoxItemKind::liStart) {
      used_width_ -= item.GetWidth();
      carried.insert(carried.begin(), item);
      Truncate(Size() - 1);
      continue;
    }
    if (item.Kind() == TVellumLineBoxItemKind::liPlain &&
        (IsBreakItem(item) || IsCollapsibleSpace(item))) {
      used_width_ -= item.GetWidth();
      item.RenderItem()->Skip = true;
      RemoveAt(Size() - 1);
      continue;
    }
    break;
  }
}

// A line without content is as high as the line-height of its block (CSS
// 2.1 §10.8.1, the strut); in a quirks-mode cell, as that of its first line
// break.
void TVellumLineBox::SizeEmptyLine() {
  height_ = computed_line_height_;
  baseline_ = metrics_->Descent;
  if (!quirks_cell_) return;
  for (const TVellumLineBoxItem& item : Items()) {
    if (item.Kind() == TVellumLineBoxItemKind::liPlain && IsBreakItem(item)) {
      const TVellumCssProperties& css = CssOf(item.RenderItem());
      height_ = ClampLength(css.ComputedLineHeight);
      baseline_ = css.FontMetrics.Descent;
      return;
    }
  }
}

// CSS 2.1 §16.2 text-align: the items move by the free space (right,
// center), or share it out between them (justify); the last item of a
// right-aligned or justified line ends at the right edge. Every item after
// the first takes an equal share, be it a word, a piece of one, a space or
// the edge of an inline box. A justified line of one item has nothing to
// share the space between: it stays where it is.
void TVellumLineBox::ApplyTextAlign() {
  float shift, extra;
  Align(shift, extra);
  // Left-aligned lines, the most, keep their items where they are.
  if (shift == 0 && extra == 0 && text_align_ != TVellumCssTextAlign::Right) return;
  const size_t n = Size();
  if (extra != 0 && n < 2) return;
  const float per_gap = extra != 0 ? extra / static_cast<float>(n - 1) : 0;
  const bool to_right_edge = text_align_ == TVellumCssTextAlign::Right || extra != 0;
  float accumulator = 0;
  for (size_t i = 0; i < n; ++i) {
    TVellumLineBoxItem& item = At(i);
    if (extra != 0 && i > 0) {
      accumulator += per_gap;
      if (i + 1 == n) accumulator += 0.99f;
      item.MoveX(std::trunc(accumulator));
    }
    if (i + 1 == n && to_right_edge) {
      const TVellumPosition p = item.GetPos();
      item.MoveX(right_ - p.Width - p.X);
    } else if (shift != 0) {
      item.MoveX(shift);
    }
  }
}

// CSS 2.1 §10.8.1: each item's y relative to the baseline of the line (or
// to the top of an inline box aligned to the line's top or bottom), and
// what sizing the line box needs of them; also the width of the items'
// content.
TVellumLineBox::TLineExtents TVellumLineBox::AlignOnBaselines(TFinishScratch& scratch) {
  TLineExtents ext;
  ext.LineHeightSet = !line_height_->IsPredefined();
  ext.LineHeight = computed_line_height_;
  TVaContext f;
  f.LineHeight = computed_line_height_;
  f.FontMetrics = metrics_;
  std::vector<TVaContext>& stack = scratch.Stack;
  natural_width_ = 0;
  for (size_t i = 0; i < Size(); ++i) {
    TVellumLineBoxItem& item = At(i);
    const TVellumCssProperties& css = CssOf(item.RenderItem());
    natural_width_ += item.GetContentWidth();
    if (OpensInlineBox(item)) EnterInlineBox(f, stack, item, css);
    PlaceOnBaseline(item, css, f);
    ext.Add(item, css, f.Box);
    LeaveInlineBox(f, stack, item);
  }
  return ext;
}

// CSS 2.1 §10.8.1: the line box's height and baseline from the items'
// extents; the distance from its top edge down to the baseline.
float TVellumLineBox::SizeLineBox(TLineExtents& ext) {
  if (ext.LineHeightSet) return SizeLineBoxByLineHeight(ext);
  const TLineExtents::TExtent& top = ext.Top;
  const TLineExtents::TExtent& bottom = ext.Bottom;
  const TLineExtents::TExtent& inline_block = ext.InlineBlock;
  TLineExtents::TExtent& normal = ext.Normal;
  if (!ext.HasPlainBaselineItem && quirks_cell_ && inline_block.Count > 0) {
    height_ = std::max({top.Extent(), bottom.Extent(), inline_block.Extent()});
    baseline_ = inline_block.MaxBottom;
    return std::fabs(inline_block.MinTop);
  }
  if (inline_block.Count > 0) {
    normal.MinTop = std::min(normal.MinTop, inline_block.MinTop);
    normal.MaxBottom = std::max(normal.MaxBottom, inline_block.MaxBottom);
  }
  height_ = std::max({top.Extent(), bottom.Extent(), normal.Extent()});
  baseline_ = normal.MaxBottom;
  return -std::min(normal.MinTop, normal.MaxBottom - bottom.Extent());
}

// SizeLineBox for a line whose items set a line-height: the half-leading
// around the items on the baseline (CSS 2.1 §10.8.1, "Leading and
// half-leading"), grown for inline-blocks and items aligned to the top or
// bottom.
float TVellumLineBox::SizeLineBoxByLineHeight(const TLineExtents& ext) {
  const float l = ext.LineHeight;
  const TLineExtents::TExtent& normal = ext.Normal;
  const TLineExtents::TExtent& inline_block = ext.InlineBlock;
  const bool have_ib = inline_block.Count > 0;
  float p = 0;
  height_ = l;
  if (normal.Count == 0 || (!ext.HasPlainBaselineItem && quirks_cell_)) {
    if (have_ib) {
      if (quirks_cell_) {
        p = std::fabs(inline_block.MinTop);
        baseline_ = inline_block.MaxBottom;
      } else {
        const float half = (l - metrics_->Height) * 0.5f;
        p = std::max(half + metrics_->Ascent, std::fabs(inline_block.MinTop));
        baseline_ = std::max(half + metrics_->Descent, inline_block.MaxBottom);
      }
      height_ = p + baseline_;
    }
  } else {
    const float half = (l - normal.Extent()) * 0.5f;
    baseline_ = half + normal.MaxBottom;
    p = half + std::fabs(normal.MinTop);
    if (have_ib) {
      const float g = std::fabs(inline_block.MinTop) - p;
      if (g > 0) {
        // The line grows at the top; the baseline keeps its distance
        // from the bottom.
        height_ += g;
        p += g;
      }
      const float g2 = inline_block.MaxBottom - (half + normal.MaxBottom);
      if (g2 > 0) height_ += g2;
    }
  }
  const float m = std::max(ext.Top.MaxHeight, ext.Bottom.MaxHeight);
  if (m > height_) {
    if (ext.Bottom.Count > 0) p = ext.Bottom.Extent() + p - height_;
    height_ = m;
  }
  return p;
}

// The items' final positions in the line box whose baseline lies P below
// its top, their relative offsets, and the fragments of the inline boxes
// on the line; boxes still open go on in the next line (into Carried).
void TVellumLineBox::PlaceInLineBox(float p, const TVellumContainingBlockContext& cb,
                                    TVellumLineItems& carried, TFinishScratch& scratch) {
  const float line_bottom = top_ + height_;
  TVaContext f;
  f.FontMetrics = metrics_;
  std::vector<TVaContext>& stack = scratch.Stack;
  stack.clear();
  std::vector<TInlineItemBox> open;
  for (size_t i = 0; i < Size(); ++i) {
    TVellumLineBoxItem& item = At(i);
    TVellumRenderItem* r = item.RenderItem();
    const TVellumCssProperties& css = CssOf(r);
    if (OpensInlineBox(item)) EnterPlacedInlineBox(f, stack, item, css, top_, line_bottom);
    const float top_dec = r->Margins.Top + r->Borders.Top + r->Padding.Top;
    PlaceInLine(item, f, top_, line_bottom, p, top_dec);
    ApplyRelativeOffsets(item, css, cb);
    if (item.Kind() == TVellumLineBoxItemKind::liStart) r->ClearInlineBoxes();
    if (OpensInlineBox(item)) {
      open.push_back(OpenFragment(item, top_dec));
    } else if (item.Kind() == TVellumLineBoxItemKind::liEnd && !open.empty()) {
      CloseFragment(open, item.GetRight(), cb);
    }
    LeaveInlineBox(f, stack, item);
  }
  const float last_right = Size() > 0 ? Back().GetRight() : 0;
  while (!open.empty()) {
    TVellumRenderItem* box = CloseFragment(open, last_right, cb);
    carried.insert(carried.begin(), TVellumLineBoxItem::Continue(box));
  }
}

}  // namespace orvelle
