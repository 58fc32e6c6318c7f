#pragma once

// The float registry of a block formatting context.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "html/css/css_keywords.h"
#include "html/css/value_records.h"

namespace orvelle {

class TVellumRenderItem;

// One float of a block formatting context.
struct TVellumFloatedBox {
  TVellumPosition Pos;  // the margin box, in context coordinates once added
  TVellumElementFloat FloatSide = TVellumElementFloat::efNone;
  TVellumElementClear Clear = TVellumElementClear::ecNone;  // the float's own clear
  TVellumRenderItem* Item = nullptr;                        // not owned
  int32_t Context = 0;    // index of the containing block it was placed in
  float Width = 0;        // the width its layout returned
  uint64_t Sequence = 0;  // order of addition
};

// The floats of one block formatting context and the questions that block
// and inline layout ask about them. Rectangles are kept in the context's own
// coordinates; every query takes and returns values relative to the current
// origin (OffsetX, OffsetY), moved by PushOffset/PopOffset.
//
// The line edges are kept as two step functions of y (the largest right edge
// of the left floats, the smallest left edge of the right floats), with the
// widths of each containing block's floats as step functions too, so a query
// costs O(log n) and placing n floats costs about O(n log n) instead of a scan
// of every float per query.
class TVellumFloatRegistry {
 public:
  TVellumFloatRegistry();

  void PushOffset(float dx, float dy) {
    offset_x_ += dx;
    offset_y_ += dy;
  }
  void PopOffset(float dx, float dy) {
    offset_x_ -= dx;
    offset_y_ -= dy;
  }
  float OffsetX() const { return offset_x_; }
  float OffsetY() const { return offset_y_; }

  // Adds a float given in current-origin coordinates; sides other than left
  // and right are not stored.
  void AddFloat(TVellumFloatedBox box);
  float GetLeftEdge(float y);
  float GetRightEdge(float width, float y);
  void GetLineBounds(float& left, float& right, float width, float y);
  // Y moved below the floats that Clear (or a float's own placement) names.
  float ClearY(TVellumElementClear clear, TVellumElementFloat float_side, float y);
  // The first float top or bottom at or below Y where Needed fits beside the
  // floats; Y without such heights; the lowest of them when none has room.
  float FindSpace(float width, float needed, float y);
  float LeftFloatsWidth(int32_t context, float y);
  float RightFloatsLimit(int32_t context, float width, float y);
  // Side none: the lowest float bottom; left (right): the highest top of the
  // floats whose own clear is left (right) or both.
  float FloatsHeight(TVellumElementFloat side) const;
  float LeftFloatsHeight() const;
  float RightFloatsHeight() const;
  // Moves down every float of an element inside Box's element.
  void ShiftFloats(const TVellumRenderItem* box, float dy);
  // Drops every float placed in containing block Context or deeper (-1: all).
  void RemoveFloatsFrom(int32_t context_index);

  // A mark of the floats added so far, and the removal of those added since.
  uint64_t FloatMark() const { return next_sequence_; }
  void RemoveFloatsSince(uint64_t mark);

  // The floats in the order they were added, in context coordinates.
  const std::vector<TVellumFloatedBox>& Floats() const { return floats_; }

 private:
  // A step function of y: Value[i] holds on [Start[i], Start[i+1]); the first
  // step starts at minus infinity.
  struct TSteps {
    std::vector<float> Start;
    std::vector<float> Left;   // largest right edge of the left floats (0 none)
    std::vector<float> Right;  // smallest x of the right floats (+inf none)
    size_t At(float y) const;
    size_t Split(float y);
  };
  struct TSums {
    std::vector<float> Start;
    std::vector<float> Sum;
    size_t At(float y) const;
    size_t Split(float y);
    void Add(float top, float bottom, float value);
    float Get(float y) const;
  };

  void Insert(const TVellumFloatedBox& box);
  void AddHeight(float h);
  void Rebuild();
  void MergeSteps(size_t first, size_t last);
  // Line bounds from the step values at a context y.
  void BoundsAt(size_t step, float width, float& left, float& right) const;
  // Brings the fit tree up to date from dirty_from_.
  void RefreshFitTree();
  // The first step at or after From where a box of Needed may fit (by the
  // tree's bounds), or npos.
  size_t FirstFit(size_t from, float needed, float width) const;

  std::vector<TVellumFloatedBox> floats_;
  TSteps steps_;
  std::map<int32_t, TSums> left_sums_, right_sums_;
  // Every float top and bottom, sorted, each once: one block of memory
  // instead of a tree node per height.
  std::vector<float> heights_;
  // A max tree over the steps, refreshed from dirty_from_, so FindSpace
  // finds the first step with room in O(log n) instead of walking every
  // step below Y. Per node: the largest Right - Left of the steps with a
  // right float (a bound: the width limit and offset only narrow it), and
  // the smallest Left of the steps without one (exact for any limit).
  struct TFitNode {
    float Gap;
    float OpenLeft;
  };
  std::vector<TFitNode> fit_tree_;  // leaves from fit_leaves_ on
  size_t fit_leaves_ = 0;           // a power of two, at least the step count
  size_t fit_count_ = 0;            // the steps the leaves held when last refreshed
  size_t dirty_from_ = 0;
  float max_bottom_ = 0;  // of every float, starting at minus infinity
  bool has_floats_ = false;
  float left_bottom_ = 0, right_bottom_ = 0;  // at least 0
  float clear_left_top_ = 0, clear_right_top_ = 0;
  bool has_clear_left_ = false, has_clear_right_ = false;
  TVellumCachedValue left_cache_, right_cache_;
  float offset_x_ = 0, offset_y_ = 0;
  uint64_t next_sequence_ = 0;
};

}  // namespace orvelle
