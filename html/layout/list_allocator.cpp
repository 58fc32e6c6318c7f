/*
 * Picks a pool for each list from its byte count alone, taking the first block size that fits or
 * else the heap; freeing repeats the same choice.
 */
#include "html/layout/list_allocator.h"

#include "html/css/block_pool.h"

namespace orvelle {
namespace {

// The block sizes: each list takes the smallest that holds it.
template <std::size_t... Sizes>
struct TListPools;

// Sizes must ascend, since the first fit wins: 100 bytes passes over 64 and takes 128.
template <std::size_t Size, std::size_t... Rest>
struct TListPools<Size, Rest...> {
  static void* Allocate(std::size_t bytes) {
    if (bytes <= Size) return TVellumBlockPool<Size>::Allocate(bytes);
    return TListPools<Rest...>::Allocate(bytes);
  }
  // Bytes must be the count given to Allocate, or the block could go to another pool.
  static void Free(void* block, std::size_t bytes) noexcept {
    if (bytes <= Size) {
      TVellumBlockPool<Size>::Free(block, bytes);
    } else {
      TListPools<Rest...>::Free(block, bytes);
    }
  }
};

// Ends the recursion: 4097 bytes, for instance, end up here.
template <>
struct TListPools<> {
  static void* Allocate(std::size_t bytes) { return ::operator new(bytes); }
  static void Free(void* block, std::size_t) noexcept { ::operator delete(block); }
};

using TPools = TListPools<64, 128, 256, 512, 1024, 2048, 4096>;

}  // namespace

void* AllocateLayoutList(std::size_t bytes) {
  return TPools::Allocate(bytes);
}

void FreeLayoutList(void* block, std::size_t bytes) noexcept {
  if (block != nullptr) TPools::Free(block, bytes);
}

}  // namespace orvelle
