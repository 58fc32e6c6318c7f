#pragma once

#include <cstddef>
#include <new>

namespace orvelle {

// Blocks of one size for objects made and dropped by the thousand (the text
// runs of a document and their boxes). Blocks are cut in address order from
// large chunks, so objects made one after another lie side by side and the
// walks over them read memory in order; a dropped block goes to its thread's
// free list and is handed out there next. Chunks are never given back: the
// pool keeps what its busiest moment needed. Larger requests go to the heap.
// Under AddressSanitizer free blocks are poisoned, so a use after free is
// still reported.
struct TVellumPoolState {
  void* Free = nullptr;
  char* Next = nullptr;
  char* End = nullptr;
};

void* AllocatePoolBlock(TVellumPoolState& state, std::size_t block_size);
void FreePoolBlock(TVellumPoolState& state, void* block, std::size_t block_size) noexcept;

// Bytes of one chunk of a pool.
inline constexpr std::size_t kPoolChunkBytes = 64 * 1024;

// Chunks start on a cache line (kPoolLineBytes): a pool of LineAligned
// blocks rounds them to whole lines, so each block starts on one and an
// object's fields lie in the same lines of every block.
inline constexpr std::size_t kPoolLineBytes = 64;

template <std::size_t BlockSize, bool LineAligned = false>
class TVellumBlockPool {
 public:
  static constexpr std::size_t kAlign = LineAligned ? kPoolLineBytes : 16;
  static constexpr std::size_t kBlockSize = (BlockSize + kAlign - 1) / kAlign * kAlign;
  static_assert(kBlockSize <= kPoolChunkBytes / 16, "blocks this large belong on the heap");

  static void* Allocate(std::size_t size) {
    if (size > kBlockSize) return ::operator new(size);
    return AllocatePoolBlock(State(), kBlockSize);
  }
  static void Free(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size > kBlockSize) {
      ::operator delete(block);
      return;
    }
    FreePoolBlock(State(), block, kBlockSize);
  }

 private:
  static TVellumPoolState& State() {
    thread_local TVellumPoolState state;
    return state;
  }
};

// Blocks of any size up to kPoolLargestBlock: up to kPoolSmallBytes from one
// pool per multiple of 16 bytes (the nodes of small maps, short lists), above
// that from one pool per power of two (the lists of lines and line items);
// larger ones from the heap.
inline constexpr std::size_t kPoolSmallBytes = 256;
inline constexpr std::size_t kPoolLargestBlock = 4096;
static_assert(kPoolLargestBlock <= kPoolChunkBytes / 16, "blocks this large belong on the heap");
void* AllocateSmallBlock(std::size_t bytes);
void FreeSmallBlock(void* block, std::size_t bytes) noexcept;

// A standard allocator over the small-block pools, for the containers a
// document makes by the thousand and drops together.
template <typename T>
class TVellumPoolAllocator {
 public:
  static_assert(alignof(T) <= 16, "pool blocks are aligned to 16 bytes");
  using value_type = T;

  TVellumPoolAllocator() noexcept = default;
  template <typename U>
  TVellumPoolAllocator(const TVellumPoolAllocator<U>&) noexcept {}  // NOLINT: rebinding converts

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateSmallBlock(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept { FreeSmallBlock(block, n * sizeof(T)); }

  template <typename U>
  bool operator==(const TVellumPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace orvelle
