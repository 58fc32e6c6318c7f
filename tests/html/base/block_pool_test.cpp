#include "html/base/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace orvelle {
namespace {

// A pool of its own for these tests (its size is used nowhere else).
using Pool = TVellumBlockPool<72>;

TEST(BlockPool, BlocksMadeInARowLieSideBySideAndDroppedOnesComeBack) {
  static_assert(Pool::kBlockSize == 80);
  std::vector<char*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(static_cast<char*>(Pool::Allocate(72)));
  size_t adjacent = 0;
  for (size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i] == blocks[i - 1] + Pool::kBlockSize) ++adjacent;
  }
  // At most one step crosses into a new chunk.
  EXPECT_GE(adjacent, blocks.size() - 2);
  for (char* b : blocks) std::memset(b, 0x5A, 72);
  Pool::Free(blocks[3], 72);
  EXPECT_EQ(Pool::Allocate(64), blocks[3]);
  // Dropped last to first, they come back first to last: a rerun in this
  // process finds them in a row again.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) Pool::Free(*it, 72);
  Pool::Free(nullptr, 72);
}

TEST(BlockPool, LargerRequestsGoToTheHeapAndBlocksMayBeDroppedOnAnotherThread) {
  void* big = Pool::Allocate(4096);
  std::memset(big, 1, 4096);
  Pool::Free(big, 4096);
  std::vector<void*> blocks;
  for (int i = 0; i < 2000; ++i) blocks.push_back(Pool::Allocate(72));  // several chunks
  std::thread other([&] {
    for (void* b : blocks) Pool::Free(b, 72);
    // That thread hands them out again.
    void* again = Pool::Allocate(72);
    EXPECT_EQ(again, blocks.back());
    Pool::Free(again, 72);
  });
  other.join();
}

TEST(BlockPool, SmallBlocksOfEverySizeComeFromTheirClassAndGoBackToIt) {
  // Each size fills its whole class: 16-byte steps up to 256, then powers of two up to 4096.
  struct Case {
    size_t Bytes;
    size_t SameClassBytes;
  };
  const Case cases[] = {{1, 16}, {17, 32}, {256, 241}, {257, 512}, {1000, 1024}, {2049, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    char* block = static_cast<char*>(AllocateSmallBlock(c.Bytes));
    std::memset(block, 0x5A, c.SameClassBytes > c.Bytes ? c.SameClassBytes : c.Bytes);
    FreeSmallBlock(block, c.Bytes);
    char* again = static_cast<char*>(AllocateSmallBlock(c.SameClassBytes));
    EXPECT_EQ(again, block);
    FreeSmallBlock(again, c.SameClassBytes);
  }
  void* big = AllocateSmallBlock(kPoolLargestBlock + 1);
  std::memset(big, 1, kPoolLargestBlock + 1);
  FreeSmallBlock(big, kPoolLargestBlock + 1);
  FreeSmallBlock(nullptr, 8);

  std::vector<int, TVellumPoolAllocator<int>> list;
  for (int i = 0; i < 5000; ++i) list.push_back(i);  // grows through every class, then the heap
  EXPECT_EQ(list[4999], 4999);
}

#if defined(__SANITIZE_ADDRESS__)
// A dropped block is poisoned: reading it is reported as under the heap.
TEST(BlockPoolDeathTest, UseOfADroppedBlockIsReported) {
  char* block = static_cast<char*>(Pool::Allocate(72));
  Pool::Free(block, 72);
  EXPECT_DEATH(
      {
        volatile char c = block[40];
        (void)c;
      },
      "use-after-poison");
}
#endif

}  // namespace
}  // namespace orvelle
