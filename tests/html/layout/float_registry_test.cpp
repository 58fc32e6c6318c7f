// Floats of a block formatting context: the edge cases, and a seeded
// comparison with a context that scans every float on every query.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "html/layout/float_registry.h"

namespace orvelle {
namespace {

// Checks the float registry against worked-out values and then against a second implementation.
// The first tests build small registries by hand and query edges, clearance, free space, offsets,
// caching and removal. The last one sends the same random adds and offset pushes to
// TVellumFloatRegistry and to BruteContext and compares their answers at random heights. Callers
// pass coordinates relative to the current offset, while floats are kept in the coordinates of the
// whole context, so an offset has to reach both sides before the next add or query.
constexpr TVellumElementFloat kNoFloat = TVellumElementFloat::efNone;
constexpr TVellumElementFloat kFloatLeft = TVellumElementFloat::efLeft;
constexpr TVellumElementFloat kFloatRight = TVellumElementFloat::efRight;
constexpr TVellumElementClear kNoClear = TVellumElementClear::ecNone;
constexpr TVellumElementClear kClearLeft = TVellumElementClear::ecLeft;
constexpr TVellumElementClear kClearRight = TVellumElementClear::ecRight;
constexpr TVellumElementClear kClearBoth = TVellumElementClear::ecBoth;

// Pos.Width and Width get the same value because they feed different answers: in BruteContext the
// edges come from Pos, while LeftWidth adds up Width.
TVellumFloatedBox Float(TVellumElementFloat side, float x, float y, float w, float h,
                        TVellumElementClear clear = kNoClear, int32_t context = 0) {
  TVellumFloatedBox f;
  f.Pos = TVellumPosition{x, y, w, h};
  f.FloatSide = side;
  f.Clear = clear;
  f.Context = context;
  f.Width = w;
  return f;
}

TEST(FormattingContext, EdgeCases) {
  {
    SCOPED_TRACE("no floats");
    TVellumFloatRegistry fc;
    for (const float y : {0.0f, 10.0f, -5.0f, 1e6f}) {
      float l, r;
      // l and r start uninitialised, so the call has to write both even when the registry is
      // empty.
      fc.GetLineBounds(l, r, 400, y);
      EXPECT_EQ(l, 0);
      EXPECT_EQ(r, 400);
    }
    EXPECT_EQ(fc.FloatsHeight(kNoFloat), 0);
  }
  {
    SCOPED_TRACE("the bottom is exclusive");
    TVellumFloatRegistry fc;
    fc.AddFloat(Float(kFloatLeft, 0, 0, 100, 50));
    EXPECT_EQ(fc.GetLeftEdge(0), 100);
    EXPECT_EQ(fc.GetLeftEdge(49.9f), 100);
    EXPECT_EQ(fc.GetLeftEdge(50), 0);
  }
  {
    SCOPED_TRACE("the larger right edge wins whatever the order");
    // The second float must neither shrink an edge of 120 to 80 nor fail to raise 80 to 120.
    for (const bool reversed : {false, true}) {
      TVellumFloatRegistry fc;
      fc.AddFloat(Float(kFloatLeft, 0, 0, reversed ? 120 : 80, 30));
      fc.AddFloat(Float(kFloatLeft, 0, 0, reversed ? 80 : 120, 30));
      EXPECT_EQ(fc.GetLeftEdge(10), 120);
    }
  }
  {
    SCOPED_TRACE("clear");
    TVellumFloatRegistry fc;
    fc.AddFloat(Float(kFloatLeft, 0, 0, 10, 30));
    fc.AddFloat(Float(kFloatRight, 300, 0, 10, 60));
    // The left float ends at 30 and the right one at 60, so clearing both takes the larger bottom.
    // With no clear the given y, 10, comes back.
    EXPECT_EQ(fc.ClearY(kClearBoth, kNoFloat, 10), 60);
    EXPECT_EQ(fc.ClearY(kClearLeft, kNoFloat, 10), 30);
    EXPECT_EQ(fc.ClearY(kClearRight, kNoFloat, 10), 60);
    EXPECT_EQ(fc.ClearY(kNoClear, kNoFloat, 10), 10);
  }
  {
    SCOPED_TRACE("a float cannot go above an earlier float with clear");
    TVellumFloatRegistry fc;
    fc.AddFloat(Float(kFloatLeft, 0, 40, 10, 10, kClearLeft));
    // The result is the earlier float's top, 40, not its bottom, 50. Only the side named by that
    // float's clear is held down; a right float may still start at 0.
    EXPECT_EQ(fc.ClearY(kNoClear, kFloatLeft, 0), 40);
    EXPECT_EQ(fc.ClearY(kNoClear, kFloatRight, 0), 0);
  }
  {
    SCOPED_TRACE("FindSpace");
    TVellumFloatRegistry fc;
    EXPECT_EQ(fc.FindSpace(400, 100, 7), 7);
    fc.AddFloat(Float(kFloatLeft, 0, 0, 350, 20));
    fc.AddFloat(Float(kFloatLeft, 0, 20, 380, 30));
    // At 0 the room is 400 - 350 = 50 and at 20 it is 400 - 380 = 20, so 100 first fits below both
    // floats, at 50. The next query needs exactly 50, which counts as fitting at 0.
    EXPECT_EQ(fc.FindSpace(400, 100, 0), 50);
    EXPECT_EQ(fc.FindSpace(400, 50, 0), 0);
    EXPECT_EQ(fc.FindSpace(400, 500, 0), 50);   // no room anywhere: the lowest bottom
    EXPECT_EQ(fc.FindSpace(400, 100, 60), 60);  // no candidate below
  }
  {
    SCOPED_TRACE("offsets");
    TVellumFloatRegistry fc;
    fc.PushOffset(20, 30);
    fc.AddFloat(Float(kFloatLeft, 0, 0, 50, 10));
    EXPECT_EQ(fc.Floats().front().Pos.X, 20);
    EXPECT_EQ(fc.Floats().front().Pos.Y, 30);
    // Local y 0 is context y 30, where the float ends at x 70; less the offset of 20 that gives
    // 50. After the pop the same float is seen at y 30 with its edge at 70.
    EXPECT_EQ(fc.GetLeftEdge(0), 50);
    fc.PopOffset(20, 30);
    EXPECT_EQ(fc.GetLeftEdge(30), 70);
    EXPECT_EQ(fc.GetLeftEdge(0), 0);
  }
}

TEST(FormattingContext, RightEdgeCacheAppliesEachWidthLimit) {
  // A narrow query first must not cut a later, wider query at the same height.
  TVellumFloatRegistry fc;
  fc.AddFloat(Float(kFloatRight, 300, 0, 50, 40));
  // The float starts at 300, beyond the limit of 200, so the limit is the answer here.
  EXPECT_EQ(fc.GetRightEdge(200, 10), 200);
  EXPECT_EQ(fc.GetRightEdge(400, 10), 300);
}

TEST(FormattingContext, RemovingSinceAMarkKeepsEarlierFloats) {
  TVellumFloatRegistry fc;
  fc.AddFloat(Float(kFloatLeft, 0, 0, 100, 100, kNoClear, 2));
  const uint64_t mark = fc.FloatMark();
  fc.AddFloat(Float(kFloatLeft, 0, 0, 150, 100, kNoClear, 2));
  // Both floats belong to context 2, so it is the mark, not the context, that spares the first:
  // the edge falls from 150 to 100, not to 0.
  fc.RemoveFloatsSince(mark);
  EXPECT_EQ(fc.GetLeftEdge(10), 100);
  fc.RemoveFloatsFrom(2);
  EXPECT_EQ(fc.GetLeftEdge(10), 0);
}

// The context as a plain scan of every float, without caches.
class BruteContext {
 public:
  // Offsets add up and there is no pop; a push of the negated values would undo one. Floats
  // already stored do not move.
  void Push(float dx, float dy) { ox_ += dx, oy_ += dy; }
  void Add(TVellumFloatedBox f) {
    f.Pos.X += ox_;
    f.Pos.Y += oy_;
    floats_.push_back(f);
  }
  float Left(float y) const {
    const float Y = y + oy_;
    float e = 0;
    for (const auto& f : floats_) {
      if (f.FloatSide == kFloatLeft && f.Pos.Y <= Y && Y < f.Pos.Bottom())
        e = std::max(e, f.Pos.Right());
    }
    // An edge left of the current origin counts as 0: a right edge of 70 under an offset of 100
    // gives -30, then 0.
    return std::max(e - ox_, 0.0f);
  }
  float Right(float width, float y) const {
    const float Y = y + oy_;
    float e = width + ox_;
    bool any = false;
    for (const auto& f : floats_) {
      if (f.FloatSide == kFloatRight && f.Pos.Y <= Y && Y < f.Pos.Bottom()) {
        e = std::min(e, f.Pos.X);
        any = true;
      }
    }
    // Without a right float at this height the width is returned as passed, with no clamp.
    // Otherwise the nearest float, or the limit if that is closer, is turned back into local
    // coordinates.
    return any ? std::max(e - ox_, 0.0f) : width;
  }
  float FindSpace(float width, float needed, float y) const {
    const float Y = y + oy_;
    std::vector<float> c;
    for (const auto& f : floats_) {
      // Only tops and bottoms at or below Y are candidates, as the room changes nowhere else. Y
      // itself is tried only if it is such an edge, so the answer can lie below a y that already
      // has room.
      if (Y <= f.Pos.Y) c.push_back(f.Pos.Y);
      if (Y <= f.Pos.Bottom()) c.push_back(f.Pos.Bottom());
    }
    if (c.empty()) return y;
    std::sort(c.begin(), c.end());
    for (size_t i = 0; i < c.size(); ++i) {
      if (i > 0 && c[i] == c[i - 1]) continue;
      if (Right(width, c[i] - oy_) - Left(c[i] - oy_) >= needed) return c[i] - oy_;
    }
    // Nothing fitted, so the last candidate in sorted order, the lowest edge, is the answer.
    return c.back() - oy_;
  }
  float LeftWidth(int32_t context, float y) const {
    const float Y = y + oy_;
    float s = 0;
    for (const auto& f : floats_) {
      if (f.FloatSide == kFloatLeft && f.Context == context && f.Pos.Y <= Y && Y < f.Pos.Bottom()) {
        // Widths are summed, not compared: floats of 80 and 120 that overlap give 200 here but an
        // edge of 120 in Left.
        s += f.Width;
      }
    }
    return std::max(s, 0.0f);
  }
  float Height() const {
    // Starting from the offset keeps the result at 0 or more when every float ends above the
    // current origin.
    float h = oy_;
    for (const auto& f : floats_) h = std::max(h, f.Pos.Bottom());
    return h - oy_;
  }

 private:
  std::vector<TVellumFloatedBox> floats_;
  float ox_ = 0, oy_ = 0;
};

TEST(FormattingContext, AgreesWithAScanOfEveryFloat) {
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> coord(0, 60000), size(1, 300), small(-40, 40), side(1, 2),
      pick(0, 9), ctx(0, 3);
  TVellumFloatRegistry fc;
  BruteContext brute;
  int mismatches = 0;
  for (int i = 0; i < 10000 && mismatches < 5; ++i) {
    const int action = pick(rng);
    // Of the ten values, three add a float, one moves the offset and six query, so the registry is
    // queried throughout its growth.
    if (action <= 2) {
      const auto f =
          Float(static_cast<TVellumElementFloat>(side(rng)), static_cast<float>(coord(rng) % 600),
                static_cast<float>(coord(rng)), static_cast<float>(size(rng)),
                static_cast<float>(size(rng)), kNoClear, ctx(rng));
      fc.AddFloat(f);
      brute.Add(f);
    } else if (action == 3) {
      // These pushes are never popped, so the offset wanders and may turn negative.
      const float dx = static_cast<float>(small(rng)), dy = static_cast<float>(small(rng));
      fc.PushOffset(dx, dy);
      brute.Push(dx, dy);
    } else {
      const float y = static_cast<float>(coord(rng));
      const float width = 500, needed = static_cast<float>(size(rng) % 250);
      float l, r;
      fc.GetLineBounds(l, r, width, y);
      // A narrower width at the same height before the wide one catches a
      // stale cached limit.
      const float narrow = static_cast<float>(size(rng));
      const float narrow_r = fc.GetRightEdge(narrow, y);
      // Exact comparison works because the inputs are whole numbers and the sums stay small enough
      // for a float to hold exactly.
      if (l != brute.Left(y) || r != brute.Right(width, y) || narrow_r != brute.Right(narrow, y) ||
          fc.GetRightEdge(width, y) != brute.Right(width, y) ||
          // The scan of every candidate is slow: every 16th query.
          (i % 16 == 0 && fc.FindSpace(width, needed, y) != brute.FindSpace(width, needed, y)) ||
          fc.LeftFloatsWidth(1, y) != brute.LeftWidth(1, y) ||
          fc.FloatsHeight(kNoFloat) != brute.Height()) {
        ++mismatches;
        ADD_FAILURE() << "step " << i << " y " << y;
      }
    }
  }
}

}  // namespace
}  // namespace orvelle
