/*
 * Tests the random generator over its default source, over injected faulty sources, and through
 * the global instance. An injected source is a plain function that fills a buffer and returns the
 * number of bytes written, or returns -1 with errno set. The generator has to turn that into all
 * or nothing: the whole range is filled, or an exception is raised and the range is zeroed. The
 * fixed generator replays given bytes, and the last test swaps it in for the global one for the
 * length of a scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

TEST(Random, DrawsDifferAndCountZeroChangesNothing) {
  TScRandom random;
  TBytes a(16), b(16);
  random.Random(a, 0, 16);
  random.Random(b.data(), b.size());
  // Two honest 16-byte draws are equal with a chance of 1 in 2^128, so this does not fail by
  // accident.
  EXPECT_NE(a, b);
  EXPECT_NE(a, TBytes(16, 0));
  // The counter is in bytes, not calls: two draws of 16 give 32.
  EXPECT_EQ(random.OutputCount(), 32u);

  TBytes untouched(4, 0x5a);
  // Offset 4 is the end of a 4-byte array, which is allowed when nothing is to be written. A null
  // buffer is accepted on the same terms.
  random.Random(untouched, 4, 0);
  random.Random(nullptr, 0);
  EXPECT_EQ(untouched, TBytes(4, 0x5a));
  EXPECT_EQ(random.OutputCount(), 32u);

  // Seed adds nothing that could make the output repeatable.
  TScRandom other;
  random.Seed(TBytes(32, 1));
  other.Seed(TBytes(32, 1));
  random.Random(a, 0, 16);
  other.Random(b, 0, 16);
  EXPECT_NE(a, b);
}

TEST(Random, FillsOnlyTheRange) {
  TScRandom random;
  TBytes data(64, 0);
  // Writes indexes 8 to 55, so the 8 bytes at either end must keep their zeros.
  random.Random(data, 8, 48);
  EXPECT_EQ(TBytes(data.begin(), data.begin() + 8), TBytes(8, 0));
  EXPECT_EQ(TBytes(data.end() - 8, data.end()), TBytes(8, 0));
  // 60 + 5 is one past the 64 bytes. The next call shows that an offset beyond the end is refused
  // even for a count of zero.
  EXPECT_THROW(random.Random(data, 60, 5), Exception);
  EXPECT_THROW(random.Random(data, 65, 0), Exception);
}

long FailingSource(void*, size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}
// Zero is neither an error nor progress, so a loop that simply asked again would never finish.
long EmptySource(void*, size_t, unsigned) {
  return 0;
}
// Interruptions are normally retried, so this source forces the generator to give up at some
// point.
long EndlessInterruptionSource(void*, size_t, unsigned) {
  errno = EINTR;
  return -1;
}
// Claims more bytes than it was asked for.
long OverclaimingSource(void*, size_t count, unsigned) {
  // For a request of 8 this reports 9, which would move the fill position past the end of the
  // buffer if it were believed.
  return static_cast<long>(count + 1);
}
// Fills part of the request, then breaks: the good part must not survive.
std::atomic<int> g_partial_calls{0};
long PartThenFailingSource(void* buffer, size_t count, unsigned) {
  // A request for 8 bytes gets 7 on the first call and an error on the next. A request for a
  // single byte fails whatever the counter says, so the last byte can't be delivered.
  if (g_partial_calls++ % 2 == 0 && count > 1) {
    for (size_t i = 0; i < count - 1; ++i) static_cast<uint8_t*>(buffer)[i] = 0xcd;
    return static_cast<long>(count - 1);
  }
  errno = EIO;
  return -1;
}

// Hands out at most 3 bytes per call, interrupted every other call.
std::atomic<int> g_calls{0};
long ChoppySource(void* buffer, size_t count, unsigned) {
  if (g_calls++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  size_t n = count < 3 ? count : 3;
  for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(buffer)[i] = 0xab;
  return static_cast<long>(n);
}

TEST(Random, SourceFailureRaisesInternalError) {
  const struct {
    const char* name;
    TScRandomSource source;
  } cases[] = {
      {"error", &FailingSource},
      {"no bytes", &EmptySource},
      {"endless interruptions", &EndlessInterruptionSource},
      {"more bytes than asked", &OverclaimingSource},
      {"part filled, then error", &PartThenFailingSource},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScRandom random(c.source);
    // The non-zero start value makes the later check for zeros prove that the buffer was cleared,
    // not merely left alone.
    TBytes data(8, 0x11);
    try {
      random.Random(data, 0, 8);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Internal Error");
      EXPECT_STREQ(e.ClassName(), "Exception");
    }
    // Nothing half-random is left behind.
    EXPECT_EQ(data, TBytes(8, 0));
    // A failed draw adds nothing to the count, even when the source had already delivered some
    // bytes.
    EXPECT_EQ(random.OutputCount(), 0u);
  }
}

TEST(Random, PartialAndInterruptedReadsAreCompleted) {
  TScRandom random(&ChoppySource);
  TBytes data(10, 0);
  // If the generator asks for the remainder each time, 10 bytes arrive as 3, 3, 3 and 1, with an
  // interruption before each piece.
  random.Random(data, 0, 10);
  EXPECT_EQ(data, TBytes(10, 0xab));
}

TEST(Random, ConcurrentDrawsAreWhole) {
  TScRandom random;
  constexpr int kThreads = 4, kDraws = 200;
  // Sized before the threads start, and each thread appends only to its own element, so the
  // results need no lock. The generator is the only object they contend for.
  std::vector<std::vector<TBytes>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDraws; ++i) {
        TBytes d(16);
        random.Random(d, 0, 16);
        results[t].push_back(d);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> distinct;
  for (const auto& r : results) {
    for (const TBytes& d : r) distinct.emplace(d.begin(), d.end());
  }
  // 4 threads of 200 draws must give 800 different values; a repeated one would mean two threads
  // got the same output. The count is then 800 * 16 = 12800, and a lost update would leave it
  // lower.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kDraws));
  EXPECT_EQ(random.OutputCount(), static_cast<uint32_t>(kThreads * kDraws * 16));
}

TEST(Random, FixedGeneratorHandsOutItsBytesInOrder) {
  TScFixedRandom fixed({1, 2, 3, 4, 5});
  TBytes a(2), b(4, 0);
  fixed.Random(a, 0, 2);
  fixed.Random(b, 1, 3);
  EXPECT_EQ(a, (TBytes{1, 2}));
  EXPECT_EQ(b, (TBytes{0, 3, 4, 5}));
  EXPECT_EQ(fixed.Remaining(), 0u);
  // Once its bytes are used up the fixed generator throws instead of starting over.
  EXPECT_THROW(fixed.Random(a, 0, 1), Exception);
}

TEST(Random, GlobalGeneratorLifecycleAndInjection) {
  ASSERT_NE(GlobalRandom(), nullptr);
  {
    TScopedGlobalRandom scoped(std::make_shared<TScFixedRandom>(TBytes{9, 8, 7}));
    TBytes d(3);
    GlobalRandom()->Random(d, 0, 3);
    EXPECT_EQ(d, (TBytes{9, 8, 7}));
  }
  // Leaving the scope has put a real generator back in place of the fixed one.
  EXPECT_NE(dynamic_cast<TScRandom*>(GlobalRandom().get()), nullptr);

  auto kept = GlobalRandom();
  FinalizeGlobalRandom();
  EXPECT_EQ(GlobalRandom(), nullptr);
  // A holder keeps its generator alive past finalisation.
  TBytes d(4);
  kept->Random(d, 0, 4);
  // Later tests in the same process need a global generator again. Because kept still holds the
  // old one, its address can't be reused, so the inequality below really shows a new object.
  InitializeGlobalRandom();
  EXPECT_NE(GlobalRandom(), nullptr);
  EXPECT_NE(GlobalRandom(), kept);
}

}  // namespace
}  // namespace orvelle
