/*
 * Hands out byte blocks in fixed size classes and keeps returned ones for reuse, with slice
 * helpers that cut bounds-checked views without copying. Rent and Return meet in a per-class
 * stack, whose arrays and counts are guarded by lock_. A block's Size decides where it goes on
 * return, so it must come back unchanged.
 */
#include "security/tls/transport/memory_pool.h"

#include "security/runtime/exceptions.h"

namespace orvelle {

TScMemoryRef TScMemoryRefHelper::Slice(const TScMemoryRef& memory, int32_t start, int32_t length) {
  // Subtracting instead of adding start and length avoids integer overflow. For a length of 100
  // and a start of 60, at most 40 is accepted.
  if (start < 0 || length < 0 || start > memory.Length || length > memory.Length - start) {
    throw ArgumentException("Offset");
  }
  return TScMemoryRef{memory.Data, memory.Offset + start, length};
}

TScMemoryRef TScMemoryRefHelper::Slice(const TScMemoryRef& memory, int32_t start) {
  if (start < 0 || start > memory.Length) throw ArgumentException("Offset");
  return TScMemoryRef{memory.Data, memory.Offset + start, memory.Length - start};
}

TScMemoryPool::~TScMemoryPool() {
  for (size_t c = 0; c < kSizeClasses.size(); ++c) {
    for (int i = 0; i < counts_[c]; ++i) delete[] cached_[c][static_cast<size_t>(i)];
  }
}

int TScMemoryPool::ClassIndex(int32_t size) {
  for (size_t c = 0; c < kSizeClasses.size(); ++c) {
    if (size <= kSizeClasses[c]) return static_cast<int>(c);
  }
  return -1;
}

TScPoolBlock TScMemoryPool::Rent(int32_t size) {
  const int c = ClassIndex(size);
  // Larger than every class: allocated at the exact size, and freed by Return instead of cached.
  if (c < 0) return TScPoolBlock{new uint8_t[static_cast<size_t>(size)], size};
  const int32_t classSize = kSizeClasses[static_cast<size_t>(c)];
  {
    std::lock_guard guard(lock_);
    int& count = counts_[static_cast<size_t>(c)];
    if (count > 0) {
      --count;
      return TScPoolBlock{cached_[static_cast<size_t>(c)][static_cast<size_t>(count)], classSize};
    }
  }
  return TScPoolBlock{new uint8_t[static_cast<size_t>(classSize)], classSize};
}

void TScMemoryPool::Return(TScPoolBlock block) {
  if (block.Data == nullptr) return;
  const int c = ClassIndex(block.Size);
  if (c >= 0 && kSizeClasses[static_cast<size_t>(c)] == block.Size) {
    std::lock_guard guard(lock_);
    int& count = counts_[static_cast<size_t>(c)];
    // A full class lets the block fall through to delete[], which bounds the memory kept.
    if (count < kCachedPerClass) {
      cached_[static_cast<size_t>(c)][static_cast<size_t>(count++)] = block.Data;
      return;
    }
  }
  delete[] block.Data;
}

int TScMemoryPool::CachedCount(int32_t size) const {
  const int c = ClassIndex(size);
  if (c < 0) return 0;
  std::lock_guard guard(lock_);
  return counts_[static_cast<size_t>(c)];
}

TScMemoryPool& GlobalMemoryPool() {
  static TScMemoryPool pool;
  return pool;
}

}  // namespace orvelle
