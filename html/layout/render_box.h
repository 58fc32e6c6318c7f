#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "html/layout/flex_style.h"
#include "html/layout/scroll_view.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

class TVellumDocument;
class TVellumCssProperties;

inline const TVellumCssProperties& CssOf(const TVellumRenderItem* item);

// The base of every box the layout layer makes: the render item's box model,
// the general Layout step, positioned boxes and the document size, and the
// painting order and hit tests. Block, inline, image, table, flex and grid
// boxes derive from it.
// The offsets of a relative box that FetchPositioned did not see, as written:
// painting moves the box by them.
void RawRelativeShift(const TVellumCssProperties& css, float& dx, float& dy);

class TVellumRenderBox : public TVellumRenderItem {
 public:
  // Outlines from the computed lengths (percentages give 0 until
  // CalcOutlines); margins 0 for table-internal displays.
  explicit TVellumRenderBox(TVellumElement* element);

  std::unique_ptr<TVellumRenderItem> Clone() const override;
  TVellumRenderItem* Init() override;

  // --- Box model -------------------------------------------------------------
  float Layout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt, float x, float y,
               bool second_pass) override;
  void CalcOutlines(float parent_width) override;
  // The constraints for this box's content in the parent's containing block.
  TVellumContainingBlockContext CalcContainingBlock(
      const TVellumContainingBlockContext& parent_cb) const;
  float CalcAutoMargins(float available_width) override;
  void ApplyRelativeShift(const TVellumContainingBlockContext& cb) override;
  bool CollapseTopMargin() const override;
  bool CollapseBottomMargin() const override;
  bool SplitInline(std::unique_ptr<TVellumRenderItem>& before, TVellumRenderItem*& block,
                   std::unique_ptr<TVellumRenderItem>& after) override;

  // --- Positioned boxes and the document size ------------------------------
  bool FetchPositioned() override;
  // Appends Item to the Positioned list of the nearest positioned box from
  // this one up (or the root).
  void AddPositioned(TVellumRenderItem* item);
  void LayoutPositioned(TVellumPositionedMode mode) override;
  // Where Item's parent's content origin lies from the containing block's corner.
  static TVellumPoint GetContainingBlockOffset(TVellumRenderItem* owner, TVellumRenderItem* item);
  // Value limited by max-width and raised to min-width (against Base), plus
  // the horizontal outlines; ClampHeight likewise.
  float ClampWidth(float base, float value) const;
  float ClampHeight(float base, float value) const;
  void CalcRedrawBox(TVellumPosition& rect, float x, float y) override;
  void CalcDocumentSize(TVellumSize& size, float x, float y) override;
  TVellumScrollView* ScrollView() const { return scroll_view_.get(); }
  // The next layout runs in full even with the same constraints (the box's
  // content was moved after its layout, e.g. by a table's vertical-align).
  // The next layout is a full one. The memo's memory is kept for it.
  void ForgetLayout() {
    if (memo_ != nullptr) memo_->Generation = 0;
  }
  // Asks for the lines of the re-layout memo ahead of a layout.
  void PrefetchLayoutMemo() const {
    if (memo_ == nullptr) return;
    const char* memo = reinterpret_cast<const char*>(memo_.get());
    for (size_t at = 0; at < sizeof(TLayoutMemo); at += 64) __builtin_prefetch(memo + at);
  }

  // --- Painting order and hit tests ----------------------------------------
  void DrawStackingContext(TVellumDrawContext context, const TVellumPosition* clip, float x,
                           float y, bool with_positioned) override;
  void DrawChildren(TVellumDrawContext context, const TVellumPosition* clip, float x, float y,
                    TVellumPaintLayer layer, int32_t z_index) override;
  TVellumElement* GetElementByPoint(const TVellumHitFilter& filter, float x, float y,
                                    float client_x, float client_y) override;
  // The number of the outermost GetElementByPoint under way (0 outside one):
  // within one query the tree, its scroll offsets and the filter stay put.
  static uint64_t HitQuery();
  TVellumElement* GetChildByPoint(TVellumPaintLayer layer, int32_t z_index,
                                  const TVellumHitFilter& filter, float client_x, float client_y,
                                  float x, float y) override;
  bool ContainsPoint(float x, float y) override;
  TVellumElement* GetTextElementAt(float x, float y) override;
  TVellumElement* FindNearestText(float x, float y) override;
  float ScrollOffsetX() const override { return scroll_view_ ? scroll_view_->GetScrollX() : 0; }

 protected:
  const TVellumCssProperties& Css() const { return CssOf(this); }
  TVellumDocument* Document() const;

 public:
  // The computed values that the steps every box goes through in every pass
  // read (box model, containing block, positioned boxes, document size),
  // copied side by side into the box: those steps read these bytes, not the
  // element and its computed values. Made again when the computed values or
  // the box tree change (TVellumLayoutInputs). Loops over many boxes read
  // these in place of the computed values.
  struct TBoxStyle {
    uint64_t Epoch = 0;  // of TVellumLayoutInputs; 0: never made
    TVellumDocument* Document = nullptr;
    TVellumCssDisplay Display = TVellumCssDisplay::None;
    TVellumCssPosition Position = TVellumCssPosition::Static;
    TVellumElementFloat Float = TVellumElementFloat::efNone;
    TVellumCssOverflow Overflow = TVellumCssOverflow::Visible;
    TVellumCssVisibility Visibility = TVellumCssVisibility::Visible;
    TVellumCssBoxSizing BoxSizing = TVellumCssBoxSizing::ContentBox;
    bool HasElement = false;
    bool OwnContext = false;    // the element starts a block formatting context
    bool InNormalFlow = false;  // neither absolute, fixed nor display none
    bool FlexRowItem = false;   // the parent is a flex container of that direction
    bool FlexColumnItem = false;
    bool FlexOrGridItem = false;
    bool DefiniteBasis = false;  // flex-basis is a length, not a keyword
    bool AutoMarginLeft = false, AutoMarginRight = false;
    bool FixedOutlines = false;  // no outline is a percentage or calc(): held below in px
    TVellumCssTextAlign ParentTextAlign = TVellumCssTextAlign::Left;  // of the parent element
    int32_t ZIndex = 0;
    // When FixedOutlines: the paddings, margins and side borders in px.
    TVellumMargins Padding, Margins;
    float BorderLeft = 0, BorderRight = 0;
    // What the passes over flex and grid items read (Flex.Made for an item),
    // and the sizes every box's containing block is worked out from.
    TVellumFlexStyle Flex;
  };
  const TBoxStyle& Style() const {
    if (style_.Epoch != TVellumLayoutInputs::Epoch()) RefreshStyle();
    return style_;
  }

 private:
  // What a box that starts a block formatting context was last laid out
  // with in this render pass; the same again only moves it.
  struct TLayoutMemo {
    // One per box that starts a formatting context (every table cell).
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
    uint64_t Generation = 0;
    TVellumContainingBlockContext Cb;
    bool SecondPass = false;
    float Result = 0;
    TVellumPosition Pos;
    TVellumMargins Margins, Padding, Borders;
  };
  bool SameLayout(const TVellumContainingBlockContext& cb, bool second_pass) const;
  void RefreshStyle() const;
  static TVellumRenderBox* AsBox(TVellumRenderItem* item) {
    return item != nullptr && item->IsLayoutBox ? static_cast<TVellumRenderBox*>(item) : nullptr;
  }

  // --- The positioned layer's walk (render_box_paint.cpp) ------------------
  // ZChildren with what painting and hit tests read of each child, made once
  // per render: the walks scan these few bytes per child, not the child's
  // computed values, and a hit test enters a positioned child only when the
  // point lies in the area its subtree can be hit in.
  // What the walk knows of a child.
  enum class TZFlag : uint8_t {
    zfSkip,        // hidden or without an element: no walk enters it
    zfText,        // a text run: never the hit
    zfPositioned,  // painted and hit as a whole, at its own z-index
    zfFixed,       // placed in viewport coordinates
    zfShifted,     // relative but not positioned: shifted while its subtree paints
    zfFaded,       // opacity below 1
    zfLeaf,        // positioned, no children, no clip: its own layers paint nothing
    zfBounded,     // Left..Bottom bound where its subtree can be hit
  };
  using TZFlags = TEnumSet<TZFlag, uint32_t>;
  struct TZEntry {
    float Left, Top, Right, Bottom;  // the hit area, in this box's content coordinates
    TVellumRenderItem* Child;
    int32_t Z;
    TZFlags Flags;
  };
  // Where a subtree can be hit, in its parent's content coordinates.
  struct TZArea {
    double Left, Top, Right, Bottom;
    double Magnitude;  // the largest coordinate met on the way, for the rounding margin
    uint32_t Depth;
    bool Unbounded;  // fixed boxes inside: hit in viewport coordinates
  };
  // A hit area as the float rectangle the walks compare points with.
  struct TZBounds {
    float Left, Top, Right, Bottom;
    bool Outside(float x, float y) const { return x < Left || x > Right || y < Top || y > Bottom; }
  };
  struct TZWalk {
    uint64_t Generation = 0;      // of the entries
    uint64_t AreaGeneration = 0;  // of the entries' hit areas
    uint64_t OwnAreaGeneration = 0;
    uint64_t ChildAreaGeneration = 0;
    bool OwnLayers = false;        // the class walks its children itself (tables)
    std::vector<TZEntry> Entries;  // in ZChildren's order
    std::vector<std::pair<int32_t, uint32_t>> Groups;  // (z-index, first entry), ascending
    std::vector<uint32_t> InFlow;  // the children that are not positioned, for layers 1-3
    TZArea OwnArea{};              // this box's subtree
    // Per child, where its subtree can be hit (boxes of many children
    // only), with the largest bottom of the children up to each and the
    // smallest top of those from each on.
    std::vector<TZBounds> ChildAreas;
    std::vector<float> BottomsUpTo, TopsFrom;
  };
  TZWalk& ZWalk(bool with_areas);
  static TZArea HitArea(TVellumRenderItem* item);
  // Area widened by the rounding of the walk's float subtractions; false
  // when it bounds nothing (unbounded, or empty by NaN).
  static bool BoundsOf(const TZArea& area, TZBounds& bounds);
  // The hit areas of the children, for a box with many of them: a hit test
  // passes over those away from the point. First..Last - 1 are the children
  // whose areas can reach down or up to Y. Null (and every child) for other
  // boxes.
  const TZBounds* ChildHitAreas(float y, size_t& first, size_t& last);
  // Layer 4 of the z-indexes Lo..Hi; Single: one DrawChildren call's worth.
  void DrawPositioned(TVellumDrawContext context, const TVellumPosition* clip, float x, float y,
                      int32_t lo, int32_t hi, bool single);
  TVellumElement* HitPositioned(const TVellumHitFilter& filter, float client_x, float client_y,
                                float x, float y, int32_t lo, int32_t hi);

  mutable TBoxStyle style_;
  // The epoch (TVellumLayoutInputs) at which FetchPositioned found no
  // positioned box in this subtree: until it moves on, there is none.
  uint64_t static_subtree_ = 0;
  std::unique_ptr<TLayoutMemo> memo_;
  std::unique_ptr<TVellumScrollView> scroll_view_;
  std::unique_ptr<TZWalk> zwalk_;
};

// The computed values of a box without an element (the initial values).
const TVellumCssProperties& InitialCssOfBox();
// The computed values of Item's element. Inline: layout reads them for
// every box in every pass.
inline const TVellumCssProperties& CssOf(const TVellumRenderItem* item) {
  if (item == nullptr || item->Element() == nullptr) return InitialCssOfBox();
  return item->Element()->Css();
}
// Predicates over a box's element (false without an element).
inline TVellumCssDisplay DisplayOf(const TVellumRenderItem* item) {
  return CssOf(item).Display;
}
bool IsTableInternalDisplay(TVellumCssDisplay display);
// True when Item paints nothing of its own: skipped, display none, or not
// visible.
inline bool IsHiddenBox(const TVellumRenderItem* item) {
  const TVellumCssProperties& css = CssOf(item);
  return item->Skip || css.Display == TVellumCssDisplay::None ||
         css.Visibility != TVellumCssVisibility::Visible;
}

}  // namespace orvelle
