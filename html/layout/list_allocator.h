#pragma once

#include <cstddef>
#include <new>

namespace orvelle {

// Room for the small lists that every inline content keeps (its lines, their
// items, the items it measures): made and dropped by the thousand with their
// boxes, they come from per-thread block pools of a few sizes (side by side,
// and back on a free list when dropped), not from the heap. Lists larger
// than the largest block go to the heap.
void* AllocateLayoutList(std::size_t bytes);
void FreeLayoutList(void* block, std::size_t bytes) noexcept;

template <class T>
class TVellumListAllocator {
 public:
  using value_type = T;

  TVellumListAllocator() = default;
  template <class U>
  TVellumListAllocator(const TVellumListAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLayoutList(count * sizeof(T)));
  }
  void deallocate(T* list, std::size_t count) noexcept { FreeLayoutList(list, count * sizeof(T)); }

  template <class U>
  bool operator==(const TVellumListAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace orvelle
