#pragma once

#include <atomic>
#include <cstdint>

namespace orvelle {

// A number that grows whenever any element's computed values are replaced or
// written, or any box tree gains, loses or moves a box. What the layout
// layer works out once from them (a box's copy of its hot style fields,
// whether a subtree holds positioned boxes) keeps the number it was made at
// and is made again once the number has moved on.
class TVellumLayoutInputs {
 public:
  static uint64_t Epoch() { return epoch_.load(std::memory_order_relaxed); }
  static void Changed() { epoch_.fetch_add(1, std::memory_order_relaxed); }

 private:
  static constinit inline std::atomic<uint64_t> epoch_{1};
};

}  // namespace orvelle
