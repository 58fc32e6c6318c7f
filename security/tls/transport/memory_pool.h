#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace orvelle {

// A piece of memory: Length bytes from Data[Offset]. The empty value has
// all three fields zero.
struct TScMemoryRef {
  uint8_t* Data = nullptr;
  int32_t Offset = 0;
  int32_t Length = 0;

  uint8_t* Begin() const { return Data + Offset; }
  bool IsEmpty() const { return Length == 0; }
};

class TScMemoryRefHelper {
 public:
  TScMemoryRefHelper() = delete;
  // Length bytes from Start; a range outside Memory raises
  // ArgumentException "Offset".
  static TScMemoryRef Slice(const TScMemoryRef& memory, int32_t start, int32_t length);
  // From Start to the end.
  static TScMemoryRef Slice(const TScMemoryRef& memory, int32_t start);
};

// A block handed out by the pool.
struct TScPoolBlock {
  uint8_t* Data = nullptr;
  int32_t Size = 0;
};

// Blocks of four size classes, recycled so that steady traffic allocates
// nothing. Thread-safe.
class TScMemoryPool {
 public:
  static constexpr std::array<int32_t, 4> kSizeClasses = {4096, 16384, 32768, 65536};
  // Cached blocks per size class.
  static constexpr int kCachedPerClass = 64;

  TScMemoryPool() = default;
  ~TScMemoryPool();
  TScMemoryPool(const TScMemoryPool&) = delete;
  TScMemoryPool& operator=(const TScMemoryPool&) = delete;

  // A block of the smallest class that holds Size (the most recently
  // returned one when cached), or of exactly Size above the largest class.
  TScPoolBlock Rent(int32_t size);
  // Caches a class-sized block while its class holds fewer than
  // kCachedPerClass; frees every other block. A null block does nothing.
  void Return(TScPoolBlock block);

  // Blocks cached for the class of Size (for tests).
  int CachedCount(int32_t size) const;

 private:
  static int ClassIndex(int32_t size);

  mutable std::mutex lock_;
  std::array<std::array<uint8_t*, kCachedPerClass>, kSizeClasses.size()> cached_{};
  std::array<int, kSizeClasses.size()> counts_{};
};

// The pool of the process.
TScMemoryPool& GlobalMemoryPool();

}  // namespace orvelle
