#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "html/base/block_pool.h"
#include "html/css/css_keywords.h"
#include "html/css/css_length.h"
#include "html/css/value_records.h"
#include "html/dom/render_item.h"

namespace orvelle {

// What an item of a line is: a text run or an atomic inline (a plain item),
// or the start, continuation or end of an inline box.
enum class TVellumLineBoxItemKind : uint8_t { liPlain, liStart, liContinue, liEnd };

// One item of a line. A plain item positions its render item; the others
// keep a rectangle of their own. Items are values: the lines of an inline
// context keep them side by side in one list.
class TVellumLineBoxItem {
 public:
  using enum TVellumLineBoxItemKind;

  explicit TVellumLineBoxItem(TVellumRenderItem* item, TVellumLineBoxItemKind kind = liPlain);
  // Where an inline box begins: its left decorations and its font height.
  static TVellumLineBoxItem Start(TVellumRenderItem* item) {
    return TVellumLineBoxItem(item, liStart);
  }
  // Where an inline box ends: its right decorations.
  static TVellumLineBoxItem End(TVellumRenderItem* item) { return TVellumLineBoxItem(item, liEnd); }
  // An inline box re-opened at the start of a following line.
  static TVellumLineBoxItem Continue(TVellumRenderItem* item) {
    return TVellumLineBoxItem(item, liContinue);
  }

  TVellumLineBoxItemKind Kind() const { return kind_; }
  // The rectangle that positions the item (a plain item's content box).
  TVellumPosition GetPos() const { return kind_ == liPlain ? render_item_->Pos : box_; }
  // Places the margin box's top-left corner.
  void SetPos(float x, float y) {
    if (kind_ == liPlain) {
      render_item_->Pos.X = x + LeftDecorations();
      render_item_->Pos.Y = y + TopDecorations();
    } else {
      box_.X = kind_ == liStart ? x + LeftDecorations() : x;
      box_.Y = y;
    }
  }
  float GetWidth() const {
    if (kind_ == liPlain) return render_item_->MarginBoxWidth();
    return kind_ == liContinue ? 0 : box_.Width;
  }
  float GetHeight() const {
    return kind_ == liPlain ? render_item_->MarginBoxHeight() : box_.Height;
  }
  float GetTop() const {
    return kind_ == liPlain ? render_item_->Pos.Y - TopDecorations() : box_.Y;
  }
  float GetBottom() const {
    return kind_ == liPlain ? GetTop() + GetHeight() : box_.Y + box_.Height;
  }
  float GetRight() const {
    if (kind_ == liPlain) return GetLeft() + GetWidth();
    return kind_ == liEnd ? box_.X + box_.Width : box_.X;
  }
  float GetLeft() const {
    if (kind_ == liPlain) return render_item_->Pos.X - LeftDecorations();
    return kind_ == liStart ? box_.X - LeftDecorations() : box_.X;
  }
  void YShift(float dy);
  float GetContentWidth() const { return kind_ == liPlain ? content_width_ : GetWidth(); }
  void SetContentWidth(float width) { content_width_ = width; }
  // Sets the y of GetPos (the content y, or the marker's box y).
  void SetY(float y) {
    if (kind_ == liPlain) {
      render_item_->Pos.Y = y;
    } else {
      box_.Y = y;
    }
  }
  float GetY() const { return kind_ == liPlain ? render_item_->Pos.Y : box_.Y; }

  TVellumRenderItem* RenderItem() const { return render_item_; }
  // What its element is, read once when the item is made: a line break,
  // white space that collapses, a space.
  bool IsBreak() const { return (flags_ & kFlagBreak) != 0; }
  bool IsCollapsibleSpace() const { return (flags_ & kFlagCollapsibleSpace) != 0; }
  bool IsSpace() const { return (flags_ & kFlagSpace) != 0; }
  // Moves the item right by Dx.
  void MoveX(float dx) { SetPos(GetLeft() + dx, GetTop()); }
  void ResetExtent() { extent_top_ = extent_bottom_ = 0; }
  void UpdateExtent(float top, float bottom) {
    extent_top_ = std::min(extent_top_, top);
    extent_bottom_ = std::max(extent_bottom_, bottom);
  }
  float ExtentTop() const { return extent_top_; }
  float ExtentBottom() const { return extent_bottom_; }

 private:
  float LeftDecorations() const {
    const TVellumRenderItem* r = render_item_;
    return r->Margins.Left + r->Padding.Left + r->Borders.Left;
  }
  float RightDecorations() const {
    const TVellumRenderItem* r = render_item_;
    return r->Margins.Right + r->Padding.Right + r->Borders.Right;
  }
  float TopDecorations() const {
    const TVellumRenderItem* r = render_item_;
    return r->Margins.Top + r->Padding.Top + r->Borders.Top;
  }

  TVellumRenderItem* render_item_;
  TVellumPosition box_;  // all but plain items
  float content_width_ = 0;
  float extent_top_ = 0, extent_bottom_ = 0;
  TVellumLineBoxItemKind kind_;
  enum : uint8_t { kFlagBreak = 1, kFlagCollapsibleSpace = 2, kFlagSpace = 4 };
  uint8_t flags_ = 0;

 public:
  // Top or bottom for an atomic item aligned so, else baseline (set while a
  // line is finished).
  TVellumCssVerticalAlign EdgeAlign = TVellumCssVerticalAlign::Baseline;
};

using TVellumLineItems = std::vector<TVellumLineBoxItem, TVellumPoolAllocator<TVellumLineBoxItem>>;

// One line of an inline formatting context. The lines of a context keep
// their items one after another in one list of the context's (Storage, which
// must outlive them): a line's items start where the list ended when it was
// made, and only the last line of the list takes, drops or moves items.
// Line_height and Metrics (computed values) must outlive the line.
class TVellumLineBox {
 public:
  TVellumLineBox(TVellumLineItems& storage, float top, float left, float right,
                 const TVellumCssLength& line_height, float computed_line_height,
                 const TVellumFontMetrics& metrics, TVellumCssTextAlign text_align,
                 bool quirks_cell);

  float Top() const { return top_; }
  float Bottom() const { return top_ + height_; }
  float Left() const { return left_; }
  float Right() const { return right_; }
  float Height() const { return height_; }
  float UsedWidth() const { return used_width_; }
  float NaturalWidth() const { return natural_width_; }
  // The distance from the bottom edge up to the baseline.
  float Baseline() const { return baseline_; }
  float TopMargin() const { return 0; }
  float BottomMargin() const { return 0; }
  std::span<const TVellumLineBoxItem> Items() const {
    return {storage_->data() + begin_, end_ - begin_};
  }

  bool CanHold(const TVellumLineBoxItem& item, TVellumCssWhiteSpace white_space) const;
  void AddItem(const TVellumLineBoxItem& item);
  bool IsEmpty() const { return content_items_ == 0; }
  bool OnlyBreaks() const { return content_items_ == 0 && break_items_ > 0; }
  bool LastIsSpaceOrBreak() const;
  TVellumRenderItem* FirstPlainRenderItem() const;
  TVellumRenderItem* LastPlainRenderItem() const;
  void YShift(float dy);
  // Moves the line to new edges after a float; the items that no longer fit.
  TVellumLineItems Reflow(float left, float right);
  // Whether placing the line's items afresh between narrower edges after a
  // float would keep them all on it, each at the new left edge plus the
  // widths before it: no item was placed by a width check it would now
  // fail, the first one still fits, and none is sized from the line's
  // width (inline-blocks are measured against it).
  bool KeepsItemsBetween(float left, float right, TVellumCssWhiteSpace white_space);
  // Takes such new edges; the items follow the left edge when the line is
  // finished, reflowed or emptied, so a float costs the same however long
  // the line.
  void Narrow(float left, float right);
  // Closes the line; the items with which the next line begins.
  TVellumLineItems Finish(bool is_last, const TVellumContainingBlockContext& cb);
  // Takes every item out (for placing them again).
  TVellumLineItems TakeItems();
  // Takes its items from Storage from now on, where they stand Offset items
  // earlier than in the old one (they were copied there).
  void Rebind(TVellumLineItems& storage, size_t offset) {
    storage_ = &storage;
    begin_ -= offset;
    end_ -= offset;
  }

 private:
  void Count(const TVellumLineBoxItem& item, int delta);
  // Notes what the items added since the last call need of the line's
  // width (only asked for when a float meets the line, so lines without
  // floats pay nothing for it); ForgetTracking starts over after removals.
  void TrackNewItems();
  void ForgetTracking();
  // Puts every item at the left edge plus the widths before it when the
  // edges moved after items were placed.
  void PlaceAtLeftEdge();
  void RemoveAt(size_t index);
  size_t Size() const { return end_ - begin_; }
  TVellumLineBoxItem& At(size_t i) { return (*storage_)[begin_ + i]; }
  const TVellumLineBoxItem& At(size_t i) const { return (*storage_)[begin_ + i]; }
  TVellumLineBoxItem& Back() { return (*storage_)[end_ - 1]; }
  // Removes the items from Index on (the line must be the storage's last).
  void Truncate(size_t index);
  void Align(float& shift, float& extra) const;

  // The steps of Finish.
  struct TLineExtents;
  struct TFinishScratch;
  void RemoveTrailingSpaces();
  void CarryLineEnd(TVellumLineItems& carried);
  void SizeEmptyLine();
  void ApplyTextAlign();
  TLineExtents AlignOnBaselines(TFinishScratch& scratch);
  float SizeLineBox(TLineExtents& extents);
  float SizeLineBoxByLineHeight(const TLineExtents& extents);
  void PlaceInLineBox(float baseline_from_top, const TVellumContainingBlockContext& cb,
                      TVellumLineItems& carried, TFinishScratch& scratch);

  float top_, left_, right_;
  float height_ = 0;
  float used_width_ = 0;
  const TVellumCssLength* line_height_;  // Line_height and Metrics outlive the line
  float computed_line_height_;
  const TVellumFontMetrics* metrics_;
  float baseline_ = 0;
  TVellumCssTextAlign text_align_;
  float natural_width_ = 0;
  bool quirks_cell_;
  TVellumLineItems* storage_;
  size_t begin_, end_;
  // Running counts: plain items that are neither skipped nor line breaks,
  // and line breaks; the index of the last plain item (or -1).
  size_t content_items_ = 0, break_items_ = 0;
  std::ptrdiff_t last_plain_ = -1;
  // The edges moved after items were placed (Narrow).
  bool edges_moved_ = false;
  // Of the first Tracked_ items: their width, whether one is plain, the
  // largest used width after an item that passed a width check when it was
  // added (spaces apart, which pre-wrap lines hold without one), and the
  // number of plain items sized from the line's width.
  size_t tracked_ = 0;
  float tracked_used_ = 0;
  bool tracked_after_plain_ = false;
  float fit_extent_ = std::numeric_limits<float>::lowest();
  float space_fit_extent_ = std::numeric_limits<float>::lowest();
  size_t sized_items_ = 0;
};

}  // namespace orvelle
