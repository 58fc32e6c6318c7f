/*
 * Hands out blocks cut from large aligned chunks and keeps dropped blocks in a free list threaded
 * through their own first bytes, so the last one dropped is reused first. A caller passes its own
 * pool state, or uses the small-block pair, which rounds a size up to a class and takes this
 * thread's pool for it. No block records its size, so a free must name a size of the same class as
 * the allocation did. Pool states are used without a lock; only the list of chunks has one.
 */
#include "html/base/block_pool.h"

#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORVELLE_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVELLE_POOL_ASAN 1
#endif
#endif

#ifdef ORVELLE_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace orvelle {
namespace {

struct TFreeBlock {
  TFreeBlock* Next;
};

// Every chunk ever made, so that they stay reachable (and never freed: a
// block may be dropped on another thread than the one that cut it).
char* NewChunk() {
  static std::mutex mutex;
  static auto* chunks = new std::vector<void*>();
  char* chunk =
      static_cast<char*>(::operator new (kPoolChunkBytes, std::align_val_t{kPoolLineBytes}));
  POOL_POISON(chunk, kPoolChunkBytes);
  const std::lock_guard<std::mutex> lock(mutex);
  chunks->push_back(chunk);
  return chunk;
}

}  // namespace

void* AllocatePoolBlock(TVellumPoolState& state, std::size_t block_size) {
  if (state.Free != nullptr) {
    auto* block = static_cast<TFreeBlock*>(state.Free);
    // A free block is poisoned whole, so its link must be opened before it is read.
    POOL_UNPOISON(block, sizeof(TFreeBlock));
    state.Free = block->Next;
    POOL_UNPOISON(block, block_size);
    return block;
  }
  // A fresh chunk is not measured again, so block_size must not exceed kPoolChunkBytes.
  if (state.Next == nullptr || static_cast<std::size_t>(state.End - state.Next) < block_size) {
    state.Next = NewChunk();
    state.End = state.Next + kPoolChunkBytes;
  }
  char* block = state.Next;
  state.Next += block_size;
  POOL_UNPOISON(block, block_size);
  return block;
}

void FreePoolBlock(TVellumPoolState& state, void* block, std::size_t block_size) noexcept {
  auto* free_block = static_cast<TFreeBlock*>(block);
  free_block->Next = static_cast<TFreeBlock*>(state.Free);
  state.Free = free_block;
  // Poisoned last, because the link above is written into the block itself.
  POOL_POISON(block, block_size);
}

namespace {

constexpr std::size_t kSmallClasses = kPoolSmallBytes / 16;
// 512, 1024, 2048 and 4096.
constexpr std::size_t kLargeClasses = 4;
static_assert(kPoolSmallBytes << kLargeClasses == kPoolLargestBlock);

// The class of a block of Bytes (at most kPoolLargestBlock).
std::size_t BlockClass(std::size_t bytes) {
  // 0 to 16 bytes give class 0, 17 bytes class 1.
  if (bytes <= kPoolSmallBytes) return bytes == 0 ? 0 : (bytes - 1) / 16;
  std::size_t size = kPoolSmallBytes * 2;
  std::size_t index = kSmallClasses;
  // With kPoolSmallBytes at 256, 700 bytes pass 512 and stop at 1024, class 17.
  while (size < bytes) {
    size *= 2;
    ++index;
  }
  return index;
}

std::size_t BlockClassSize(std::size_t block_class) {
  if (block_class < kSmallClasses) return (block_class + 1) * 16;
  return kPoolSmallBytes << (block_class - kSmallClasses + 1);
}

// The pool of a block class on this thread.
TVellumPoolState& ClassPool(std::size_t block_class) {
  // A block dropped on another thread joins that thread's pool.
  thread_local TVellumPoolState states[kSmallClasses + kLargeClasses];
  return states[block_class];
}

}  // namespace

void* AllocateSmallBlock(std::size_t bytes) {
  if (bytes > kPoolLargestBlock) return ::operator new(bytes);
  const std::size_t block_class = BlockClass(bytes);
  return AllocatePoolBlock(ClassPool(block_class), BlockClassSize(block_class));
}

void FreeSmallBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes > kPoolLargestBlock) {
    ::operator delete(block);
    return;
  }
  const std::size_t block_class = BlockClass(bytes);
  FreePoolBlock(ClassPool(block_class), block, BlockClassSize(block_class));
}

}  // namespace orvelle
