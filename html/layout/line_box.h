#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "html/css/css_length.h"
#include "html/css/value_records.h"

namespace orvelle {

class TVellumRenderItem;

// Line items and lines are made and dropped by the thousand in every layout:
// they come from per-thread free lists of their sizes, not from the heap.
void* AllocateLineObject(std::size_t size);
void FreeLineObject(void* object, std::size_t size) noexcept;

// One item of a line: a text run or an atomic inline (a plain item), or the
// start, end or continuation of an inline box.
class TVellumLineBoxItem {
 public:
  enum : uint8_t { kPlain = 0, kStart = 1, kContinue = 2, kEnd = 3 };

  explicit TVellumLineBoxItem(TVellumRenderItem* item) : render_item_(item) {}
  virtual ~TVellumLineBoxItem() = default;
  static void* operator new(std::size_t size) { return AllocateLineObject(size); }
  static void operator delete(void* object, std::size_t size) noexcept {
    FreeLineObject(object, size);
  }
  TVellumLineBoxItem(const TVellumLineBoxItem&) = delete;
  TVellumLineBoxItem& operator=(const TVellumLineBoxItem&) = delete;

  virtual uint8_t Kind() const { return kPlain; }
  // The rectangle that positions the item (a plain item's content box).
  virtual TVellumPosition GetPos() const;
  // Places the margin box's top-left corner.
  virtual void SetPos(float x, float y);
  virtual float GetWidth() const;
  virtual float GetHeight() const;
  virtual float GetTop() const;
  virtual float GetBottom() const;
  virtual float GetRight() const;
  virtual float GetLeft() const;
  virtual void YShift(float dy);
  virtual float GetContentWidth() const { return content_width_; }
  virtual void SetContentWidth(float width) { content_width_ = width; }
  // Sets the y of GetPos (the content y, or the marker's box y).
  virtual void SetY(float y);
  virtual float GetY() const;

  TVellumRenderItem* RenderItem() const { return render_item_; }
  // Moves the item right by Dx.
  void MoveX(float dx) { SetPos(GetLeft() + dx, GetTop()); }
  void ResetExtent() { extent_top_ = extent_bottom_ = 0; }
  void UpdateExtent(float top, float bottom);
  float ExtentTop() const { return extent_top_; }
  float ExtentBottom() const { return extent_bottom_; }
  // An atomic item aligned top or bottom (set while a line is finished).
  uint8_t EdgeAlign = 0;

 protected:
  float LeftDecorations() const;
  float RightDecorations() const;
  float TopDecorations() const;

 private:
  TVellumRenderItem* render_item_;
  float content_width_ = 0;
  float extent_top_ = 0, extent_bottom_ = 0;
};

// Where an inline box begins: its left decorations and its font height.
class TVellumLbiStart : public TVellumLineBoxItem {
 public:
  explicit TVellumLbiStart(TVellumRenderItem* item);
  uint8_t Kind() const override { return kStart; }
  TVellumPosition GetPos() const override { return box_; }
  void SetPos(float x, float y) override;
  float GetWidth() const override { return box_.Width; }
  float GetHeight() const override { return box_.Height; }
  float GetTop() const override { return box_.Y; }
  float GetBottom() const override { return box_.Y + box_.Height; }
  float GetRight() const override { return box_.X; }
  float GetLeft() const override { return box_.X - LeftDecorations(); }
  void YShift(float dy) override { box_.Y += dy; }
  float GetContentWidth() const override { return GetWidth(); }
  void SetY(float y) override { box_.Y = y; }
  float GetY() const override { return box_.Y; }

 protected:
  TVellumPosition box_;
};

// Where an inline box ends: its right decorations.
class TVellumLbiEnd : public TVellumLbiStart {
 public:
  explicit TVellumLbiEnd(TVellumRenderItem* item);
  uint8_t Kind() const override { return kEnd; }
  void SetPos(float x, float y) override;
  float GetRight() const override { return box_.X + box_.Width; }
  float GetLeft() const override { return box_.X; }
  void YShift(float) override {}
};

// An inline box re-opened at the start of a following line.
class TVellumLbiContinue : public TVellumLbiStart {
 public:
  explicit TVellumLbiContinue(TVellumRenderItem* item);
  uint8_t Kind() const override { return kContinue; }
  void SetPos(float x, float y) override;
  float GetWidth() const override { return 0; }
  float GetRight() const override { return box_.X; }
  float GetLeft() const override { return box_.X; }
};

using TVellumLineItems = std::vector<std::unique_ptr<TVellumLineBoxItem>>;

// One line of an inline formatting context.
class TVellumLineBox {
 public:
  TVellumLineBox(float top, float left, float right, const TVellumCssLength& line_height,
                 float computed_line_height, const TVellumFontMetrics& metrics, uint8_t text_align,
                 bool quirks_cell);
  static void* operator new(std::size_t size) { return AllocateLineObject(size); }
  static void operator delete(void* object, std::size_t size) noexcept {
    FreeLineObject(object, size);
  }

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
  const TVellumLineItems& Items() const { return items_; }

  bool CanHold(const TVellumLineBoxItem& item, uint8_t white_space) const;
  void AddItem(std::unique_ptr<TVellumLineBoxItem> item);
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
  bool KeepsItemsBetween(float left, float right, uint8_t white_space);
  // Takes such new edges; the items follow the left edge when the line is
  // finished, reflowed or emptied, so a float costs the same however long
  // the line.
  void Narrow(float left, float right);
  // Closes the line; the items with which the next line begins.
  TVellumLineItems Finish(bool is_last, const TVellumContainingBlockContext& cb);
  // Takes every item out (for placing them again).
  TVellumLineItems TakeItems();
  // Drops the items of a finished line that nothing moves any more: they
  // go while they are fresh in the cache, not at the next layout.
  void ReleaseItems() { items_.clear(); }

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
  void Align(float& shift, float& extra) const;

  float top_, left_, right_;
  float height_ = 0;
  float used_width_ = 0;
  TVellumCssLength line_height_;
  float computed_line_height_;
  TVellumFontMetrics metrics_;
  float baseline_ = 0;
  uint8_t text_align_;
  float natural_width_ = 0;
  bool quirks_cell_;
  TVellumLineItems items_;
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
