#include "html/layout/float_registry.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "html/dom/element.h"
#include "html/dom/render_item.h"

namespace orvelle {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename Starts>
size_t StepAt(const Starts& start, float y) {
  // The step that holds y: the last one whose start is at or above y
  // (Start <= y). Step 0 starts at -inf, so there is always one.
  const auto it = std::upper_bound(start.begin() + 1, start.end(), y);
  return static_cast<size_t>(it - start.begin()) - 1;
}

}  // namespace

// --- Step functions ----------------------------------------------------------

size_t TVellumFloatRegistry::TSteps::At(float y) const {
  return StepAt(Start, y);
}

size_t TVellumFloatRegistry::TSteps::Split(float y) {
  const size_t i = At(y);
  if (Start[i] == y) return i;
  const auto pos = static_cast<std::ptrdiff_t>(i + 1);
  Start.insert(Start.begin() + pos, y);
  Left.insert(Left.begin() + pos, Left[i]);
  Right.insert(Right.begin() + pos, Right[i]);
  return i + 1;
}

size_t TVellumFloatRegistry::TSums::At(float y) const {
  return StepAt(Start, y);
}

size_t TVellumFloatRegistry::TSums::Split(float y) {
  const size_t i = At(y);
  if (Start[i] == y) return i;
  const auto pos = static_cast<std::ptrdiff_t>(i + 1);
  Start.insert(Start.begin() + pos, y);
  Sum.insert(Sum.begin() + pos, Sum[i]);
  return i + 1;
}

void TVellumFloatRegistry::TSums::Add(float top, float bottom, float value) {
  if (Start.empty()) {
    Start.push_back(-kInf);
    Sum.push_back(0);
  }
  const size_t first = Split(top);
  const size_t last = Split(bottom);
  for (size_t i = first; i < last; ++i) Sum[i] += value;
}

float TVellumFloatRegistry::TSums::Get(float y) const {
  return Start.empty() ? 0 : Sum[At(y)];
}

// --- The context -------------------------------------------------------------

// The members start as Rebuild leaves a context without floats: every box
// that starts a context makes one, so nothing more is done here.
TVellumFloatRegistry::TVellumFloatRegistry() = default;

void TVellumFloatRegistry::Rebuild() {
  // The steps begin with the first float: a context without floats (most
  // of them) allocates nothing.
  steps_.Start.clear();
  steps_.Left.clear();
  steps_.Right.clear();
  left_sums_.clear();
  right_sums_.clear();
  heights_.clear();
  dirty_from_ = 0;
  max_bottom_ = 0;
  has_floats_ = false;
  left_bottom_ = right_bottom_ = 0;
  clear_left_top_ = clear_right_top_ = 0;
  has_clear_left_ = has_clear_right_ = false;
  left_cache_.Invalidate();
  right_cache_.Invalidate();
  for (const TVellumFloatedBox& f : floats_) Insert(f);
}

void TVellumFloatRegistry::MergeSteps(size_t first, size_t last) {
  // Joins equal neighbours in [first, last] in one pass.
  first = first == 0 ? 1 : first;
  last = std::min(last, steps_.Start.size() - 1);
  size_t out = first;
  for (size_t i = first; i <= last; ++i) {
    if (steps_.Left[i] == steps_.Left[out - 1] && steps_.Right[i] == steps_.Right[out - 1]) {
      continue;
    }
    steps_.Start[out] = steps_.Start[i];
    steps_.Left[out] = steps_.Left[i];
    steps_.Right[out] = steps_.Right[i];
    ++out;
  }
  if (out == last + 1) return;
  const auto from = static_cast<std::ptrdiff_t>(out);
  const auto to = static_cast<std::ptrdiff_t>(last + 1);
  steps_.Start.erase(steps_.Start.begin() + from, steps_.Start.begin() + to);
  steps_.Left.erase(steps_.Left.begin() + from, steps_.Left.begin() + to);
  steps_.Right.erase(steps_.Right.begin() + from, steps_.Right.begin() + to);
}

void TVellumFloatRegistry::AddHeight(float h) {
  // Floats come mostly in order of height: the place is near the end.
  const auto it = std::lower_bound(heights_.begin(), heights_.end(), h);
  if (it == heights_.end() || *it != h) heights_.insert(it, h);
}

void TVellumFloatRegistry::Insert(const TVellumFloatedBox& f) {
  const float top = f.Pos.Y;
  const float bottom = f.Pos.Y + f.Pos.Height;
  AddHeight(top);
  AddHeight(bottom);
  max_bottom_ = has_floats_ ? std::max(max_bottom_, bottom) : bottom;
  has_floats_ = true;
  if (f.Clear == TVellumElementClear::ecLeft || f.Clear == TVellumElementClear::ecBoth) {
    clear_left_top_ = has_clear_left_ ? std::max(clear_left_top_, top) : top;
    has_clear_left_ = true;
  }
  if (f.Clear == TVellumElementClear::ecRight || f.Clear == TVellumElementClear::ecBoth) {
    clear_right_top_ = has_clear_right_ ? std::max(clear_right_top_, top) : top;
    has_clear_right_ = true;
  }
  if (f.FloatSide == TVellumElementFloat::efLeft) {
    left_bottom_ = std::max(left_bottom_, bottom);
  } else {
    right_bottom_ = std::max(right_bottom_, bottom);
  }
  // A float covers Pos.y <= Y < bottom: nothing when it has no height.
  if (!(top < bottom)) return;
  (f.FloatSide == TVellumElementFloat::efLeft ? left_sums_ : right_sums_)[f.Context].Add(
      top, bottom, f.Width);
  if (steps_.Start.empty()) {
    steps_.Start.assign(1, -kInf);
    steps_.Left.assign(1, 0.0f);
    steps_.Right.assign(1, kInf);
  }
  const size_t first = steps_.Split(top);
  const size_t last = steps_.Split(bottom);
  const float right_edge = f.Pos.X + f.Pos.Width;
  for (size_t i = first; i < last; ++i) {
    if (f.FloatSide == TVellumElementFloat::efLeft) {
      steps_.Left[i] = std::max(steps_.Left[i], right_edge);
    } else {
      steps_.Right[i] = std::min(steps_.Right[i], f.Pos.X);
    }
  }
  MergeSteps(first, last);
  dirty_from_ = std::min(dirty_from_, first == 0 ? 0 : first - 1);
}

void TVellumFloatRegistry::AddFloat(TVellumFloatedBox box) {
  box.Pos.X += offset_x_;
  box.Pos.Y += offset_y_;
  if (box.FloatSide != TVellumElementFloat::efLeft &&
      box.FloatSide != TVellumElementFloat::efRight) {
    return;
  }
  box.Sequence = next_sequence_++;
  floats_.push_back(box);
  Insert(box);
  (box.FloatSide == TVellumElementFloat::efLeft ? left_cache_ : right_cache_).Invalidate();
}

float TVellumFloatRegistry::GetLeftEdge(float y) {
  const float key = y + offset_y_;
  if (!left_cache_.IsValid || left_cache_.Key != key) {
    left_cache_.SetValue(key, steps_.Start.empty() ? 0.0f : steps_.Left[steps_.At(key)]);
  }
  return std::max(left_cache_.Value - offset_x_, 0.0f);
}

float TVellumFloatRegistry::GetRightEdge(float width, float y) {
  const float key = y + offset_y_;
  if (!right_cache_.IsValid || right_cache_.Key != key) {
    const float edge = steps_.Start.empty() ? kInf : steps_.Right[steps_.At(key)];
    right_cache_.SetValue(key, edge);
    right_cache_.IsDefault = edge == kInf;
  }
  // The cache holds the floats' own edge; the width limit applies on every
  // query, so a wider limit later at the same height is not cut to an
  // earlier, narrower one.
  if (right_cache_.IsDefault) return width;
  const float edge = std::min(right_cache_.Value, width + offset_x_);
  return std::max(edge - offset_x_, 0.0f);
}

void TVellumFloatRegistry::GetLineBounds(float& left, float& right, float width, float y) {
  left = GetLeftEdge(y);
  right = GetRightEdge(width, y);
}

void TVellumFloatRegistry::BoundsAt(size_t step, float width, float& left, float& right) const {
  left = std::max(steps_.Left[step] - offset_x_, 0.0f);
  const float edge = steps_.Right[step];
  right = edge == kInf ? width : std::max(std::min(edge, width + offset_x_) - offset_x_, 0.0f);
}

float TVellumFloatRegistry::ClearY(TVellumElementClear clear, TVellumElementFloat float_side,
                                   float y) {
  float h;
  switch (clear) {
    case TVellumElementClear::ecLeft:
      h = LeftFloatsHeight();
      break;
    case TVellumElementClear::ecRight:
      h = RightFloatsHeight();
      break;
    case TVellumElementClear::ecBoth:
      h = FloatsHeight(TVellumElementFloat::efNone);
      break;
    default:
      if (float_side == TVellumElementFloat::efNone) return y;
      h = FloatsHeight(float_side);
      break;
  }
  return h != 0 && y < h ? h : y;
}

float TVellumFloatRegistry::FloatsHeight(TVellumElementFloat side) const {
  float h = offset_y_;
  if (side == TVellumElementFloat::efNone) {
    if (has_floats_) h = std::max(h, max_bottom_);
  } else if (side == TVellumElementFloat::efLeft) {
    if (has_clear_left_) h = std::max(h, clear_left_top_);
  } else if (side == TVellumElementFloat::efRight) {
    if (has_clear_right_) h = std::max(h, clear_right_top_);
  }
  return h - offset_y_;
}

float TVellumFloatRegistry::LeftFloatsHeight() const {
  return left_bottom_ - offset_y_;
}

float TVellumFloatRegistry::RightFloatsHeight() const {
  return right_bottom_ - offset_y_;
}

void TVellumFloatRegistry::RefreshFitTree() {
  const size_t n = steps_.Start.size();
  constexpr TFitNode kEmpty{-kInf, kInf};
  size_t from = std::min(dirty_from_, fit_count_);
  if (n > fit_leaves_) {
    size_t leaves = std::max<size_t>(fit_leaves_, 16);
    while (leaves < n) leaves *= 2;
    fit_leaves_ = leaves;
    fit_tree_.assign(2 * leaves, kEmpty);
    from = 0;
  }
  const size_t to = std::max(n, fit_count_);
  if (from >= to) {
    dirty_from_ = n;
    return;
  }
  for (size_t i = from; i < to; ++i) {
    TFitNode leaf = kEmpty;
    if (i < n) {
      if (steps_.Right[i] == kInf) {
        leaf.OpenLeft = steps_.Left[i];
      } else {
        leaf.Gap = steps_.Right[i] - steps_.Left[i];
      }
    }
    fit_tree_[fit_leaves_ + i] = leaf;
  }
  for (size_t lo = (fit_leaves_ + from) / 2, hi = (fit_leaves_ + to - 1) / 2; lo >= 1;
       lo /= 2, hi /= 2) {
    for (size_t k = lo; k <= hi; ++k) {
      const TFitNode& a = fit_tree_[2 * k];
      const TFitNode& b = fit_tree_[2 * k + 1];
      fit_tree_[k] = TFitNode{std::max(a.Gap, b.Gap), std::min(a.OpenLeft, b.OpenLeft)};
    }
    if (lo == 1) break;
  }
  fit_count_ = n;
  dirty_from_ = n;
}

size_t TVellumFloatRegistry::FirstFit(size_t from, float needed, float width) const {
  constexpr size_t kNone = static_cast<size_t>(-1);
  const auto fits = [&](const TFitNode& node) {
    // Without a right float the free width is Width less the left edge.
    return node.Gap >= needed ||
           (node.OpenLeft != kInf && width - std::max(node.OpenLeft - offset_x_, 0.0f) >= needed);
  };
  if (from >= fit_count_) return kNone;
  // Up from the leaf to the first node right of the path that may fit, then
  // down to its leftmost leaf that may.
  size_t k = fit_leaves_ + from;
  if (!fits(fit_tree_[k])) {
    for (;;) {
      while (k & 1) {
        k /= 2;
        if (k <= 1) return kNone;
      }
      ++k;
      if (fits(fit_tree_[k])) break;
    }
  }
  while (k < fit_leaves_) k = fits(fit_tree_[2 * k]) ? 2 * k : 2 * k + 1;
  const size_t i = k - fit_leaves_;
  return i < fit_count_ ? i : kNone;
}

float TVellumFloatRegistry::FindSpace(float width, float needed, float y) {
  const float key = y + offset_y_;
  const auto first = std::lower_bound(heights_.begin(), heights_.end(), key);
  if (first == heights_.end()) return y;
  const float fallback = heights_.back();
  // No line is wider than Width: wider boxes fit nowhere, so the scan below
  // would only visit every step to reach the fallback.
  if (needed > width) return fallback - offset_y_;
  // Only floats without height: the whole line is free at the first of them.
  if (steps_.Start.empty()) return *first - offset_y_;
  RefreshFitTree();
  // The candidates are the float tops and bottoms at or below Y; between two
  // of them the line bounds do not change, so each step of the edge functions
  // is tried once, at the first candidate inside it. The tree passes over
  // steps where the box cannot fit.
  const size_t n = steps_.Start.size();
  constexpr size_t kNone = static_cast<size_t>(-1);
  for (size_t i = FirstFit(steps_.At(key), needed, width); i != kNone;
       i = FirstFit(i + 1, needed, width)) {
    float left, right;
    BoundsAt(i, width, left, right);
    if (right - left >= needed) {
      const float from = std::max(steps_.Start[i], key);
      const auto c = std::lower_bound(heights_.begin(), heights_.end(), from);
      if (c != heights_.end() && (i + 1 == n || *c < steps_.Start[i + 1])) return *c - offset_y_;
    }
  }
  return fallback - offset_y_;
}

float TVellumFloatRegistry::LeftFloatsWidth(int32_t context, float y) {
  const auto it = left_sums_.find(context);
  const float s = it == left_sums_.end() ? 0 : it->second.Get(y + offset_y_);
  return std::max(s, 0.0f);
}

float TVellumFloatRegistry::RightFloatsLimit(int32_t context, float width, float y) {
  const auto it = right_sums_.find(context);
  const float s = it == right_sums_.end() ? 0 : it->second.Get(y + offset_y_);
  return std::max(width - s, 0.0f);
}

void TVellumFloatRegistry::ShiftFloats(const TVellumRenderItem* box, float dy) {
  if (box == nullptr || box->Element() == nullptr) return;
  bool moved = false;
  for (TVellumFloatedBox& f : floats_) {
    if (f.Item != nullptr && f.Item->Element() != nullptr &&
        f.Item->Element()->IsAncestor(box->Element())) {
      f.Pos.Y += dy;
      moved = true;
    }
  }
  if (moved) Rebuild();
}

void TVellumFloatRegistry::RemoveFloatsFrom(int32_t context_index) {
  const auto doomed = [&](const TVellumFloatedBox& f) { return f.Context >= context_index; };
  if (std::none_of(floats_.begin(), floats_.end(), doomed)) return;
  floats_.erase(std::remove_if(floats_.begin(), floats_.end(), doomed), floats_.end());
  Rebuild();
}

void TVellumFloatRegistry::RemoveFloatsSince(uint64_t mark) {
  // Floats are kept in the order they were added: those since the mark are
  // the tail.
  if (floats_.empty() || floats_.back().Sequence < mark) return;
  while (!floats_.empty() && floats_.back().Sequence >= mark) floats_.pop_back();
  Rebuild();
}

}  // namespace orvelle
