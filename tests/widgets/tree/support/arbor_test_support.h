#pragma once

// Helpers shared by the tree tests: a measurer with fixed advances, a timer
// service that fires when told to, and small tree builders.

#include <QColor>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/string_tree.h"
#include "widgets/tree/tree_text.h"
#include "widgets/tree/tree_timers.h"

namespace orvelle::test {

// Every character (code point) is Advance pixels wide, every line LineHeight.
class FixedAdvanceMeasurer : public IArborTextMeasurer {
 public:
  explicit FixedAdvanceMeasurer(int advance = 10, int lineHeight = 16)
      : advance_(advance), lineHeight_(lineHeight) {}
  TSize TextExtent(std::string_view text) override {
    ++calls;
    return TSize{static_cast<int>(Utf8CharCount(text)) * advance_, lineHeight_};
  }
  TRect CalcTextRect(std::string_view text, const TRect& r, uint32_t) override {
    const TSize s = TextExtent(text);
    return TRect{r.Left, r.Top, r.Left + s.cx, r.Top + s.cy};
  }
  int calls = 0;

 private:
  int advance_;
  int lineHeight_;
};

// Timers that run only when a test fires them.
class FakeArborTimers : public IArborTimerService {
 public:
  struct Timer {
    unsigned interval = 0;
    std::function<void()> fire;
    bool running = false;
  };
  void Start(const void* owner, unsigned id, unsigned intervalMs,
             std::function<void()> fire) override {
    Timer& t = timers[{owner, id}];
    t.interval = intervalMs;
    t.fire = std::move(fire);
    t.running = true;
    ++starts;
  }
  bool Stop(const void* owner, unsigned id) override {
    auto it = timers.find({owner, id});
    if (it == timers.end() || !it->second.running) return false;
    it->second.running = false;
    return true;
  }
  void StopAll(const void* owner) override {
    for (auto& [key, t] : timers) {
      if (key.first == owner) t.running = false;
    }
  }
  bool Running(const void* owner, unsigned id) const {
    auto it = timers.find({owner, id});
    return it != timers.end() && it->second.running;
  }
  // Fires a running timer once; answers whether it ran.
  bool Fire(const void* owner, unsigned id) {
    auto it = timers.find({owner, id});
    if (it == timers.end() || !it->second.running) return false;
    std::function<void()> fire = it->second.fire;
    fire();
    return true;
  }
  std::map<std::pair<const void*, unsigned>, Timer> timers;
  int starts = 0;
};

// Installs a fake timer service for the lifetime of the object.
class ScopedFakeTimers {
 public:
  ScopedFakeTimers() : fake_(std::make_shared<FakeArborTimers>()) {
    previous_ = SetArborTimerService(fake_);
  }
  ~ScopedFakeTimers() { SetArborTimerService(previous_); }
  FakeArborTimers& operator*() { return *fake_; }
  FakeArborTimers* operator->() { return fake_.get(); }

 private:
  std::shared_ptr<FakeArborTimers> fake_;
  std::shared_ptr<IArborTimerService> previous_;
};

// The pixel value a TColor paints.
inline QRgb Rgb(TColor c) {
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The nodes of a tree in depth-first order (pre-order), from the links.
std::vector<PArborNode> PreOrder(TBaseArborTree& tree);
// The nodes in children-above order (post-order).
std::vector<PArborNode> PostOrder(TBaseArborTree& tree);
// The displayed rows in order: pre- or post-order restricted to nodes that
// are visible and unfiltered with a visible, expanded path.
std::vector<PArborNode> DisplayedRows(TBaseArborTree& tree, bool childrenAbove);
// The displayed height of a row as the tree counts it.
uint32_t RowHeight(TBaseArborTree& tree, PArborNode node);
// Leaves toAutoSort out: nodes keep the order they were made in and stay
// uninitialised until something reaches them (an automatic sort initialises
// every sibling it orders).
void KeepAddedOrder(TBaseArborTree& tree);

// A string tree whose protected parts the tests reach.
class ProbeTree : public TArborStringTree {
 public:
  using TArborStringTree::TArborStringTree;
  using TBaseArborTree::HandleTimer;
  using TBaseArborTree::InitNode;
  using TBaseArborTree::InternalDisconnectNode;
  bool InSelectionArray(PArborNode node) const {
    int index = 0;
    return FindNodeInSelection(node, index, -1, -1);
  }
};

// Checks every structural invariant of the tree against a brute-force
// recount; answers an empty text when all hold, else the first failure.
std::string CheckTreeInvariants(ProbeTree& tree);

}  // namespace orvelle::test
