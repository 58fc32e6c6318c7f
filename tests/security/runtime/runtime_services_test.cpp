// Heap blocks and copies, socket sets, the record-compression object and the
// logger with the layer's start-up and shutdown.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "security/runtime/bytes.h"
#include "security/runtime/compression.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/logger.h"
#include "security/runtime/socket_set.h"

namespace orvelle {
namespace {

TEST(Marshal, CopiesToAndFromHeapBlocks) {
  struct Case {
    const char* name;
    // The start index applies to the byte array in both directions; the heap block is used from
    // its first byte.
    int start;
    int length;
    bool throws;
    TBytes copied;  // the block's first bytes after the copy out
  };
  const TBytes source = {1, 2, 3, 4, 5};
  // The array has 5 bytes, so start 3 with length 3 would end at 6 and must throw. A length of
  // zero or less returns without copying instead.
  const Case cases[] = {
      {"whole array", 0, 5, false, {1, 2, 3, 4, 5}},
      {"middle", 1, 3, false, {2, 3, 4, 0, 0}},
      {"zero length copies nothing", 2, 0, false, {0, 0, 0, 0, 0}},
      {"negative length copies nothing", 2, -4, false, {0, 0, 0, 0, 0}},
      {"past the end", 3, 3, true, {}},
      {"negative start", -1, 2, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Marshal::THGlobal block = Marshal::AllocHGlobal(5);
    ASSERT_NE(block, nullptr);
    if (c.throws) {
      EXPECT_THROW(Marshal::CopyToPointer(source, c.start, block.get(), c.length),
                   ArgumentException);
      TBytes back(5);
      EXPECT_THROW(Marshal::CopyFromPointer(block.get(), back, c.start, c.length),
                   ArgumentException);
    } else {
      Marshal::CopyToPointer(source, c.start, block.get(), c.length);
      // The expected zeros after the copied bytes also require a new block to start out zeroed.
      EXPECT_EQ(TBytes(block.get(), block.get() + 5), c.copied);
      // The filler 9 occurs nowhere in the source, so a byte written outside the requested range
      // shows up.
      TBytes back(5, 9);
      Marshal::CopyFromPointer(block.get(), back, c.start, c.length);
      for (int i = 0; i < 5; ++i) {
        // For start 1 and length 3, indexes 1 to 3 take block bytes 0 to 2, while 0 and 4 keep the
        // 9.
        const bool inside = c.length > 0 && i >= c.start && i < c.start + c.length;
        EXPECT_EQ(back[i], inside ? block[i - c.start] : 9) << i;
      }
    }
    // The raw pointer has to be released first, because FreeHGlobal leaves the handle null.
    Marshal::ReleasePointer(block.get());
    Marshal::FreeHGlobal(block);
    EXPECT_EQ(block, nullptr);
  }
}

TEST(SocketSet, BoundedAddMembershipAndClear) {
  TSocketSet set;
  EXPECT_EQ(set.Count, 0u);
  // Zero is a possible socket number, so an empty set must not report it as a member.
  EXPECT_FALSE(IsSocketInSet(0, set));
  // Fills the set exactly, with sockets 100 to 163; 99 and 164 below are the nearest values
  // outside.
  for (int fd = 100; fd < 100 + 64; ++fd) AddSocketToSet(fd, set);
  EXPECT_EQ(set.Count, TSocketSet::kMaxSockets);
  struct Case {
    int socket;
    bool member;
  };
  const Case cases[] = {{100, true}, {163, true}, {99, false}, {164, false}, {0, false}};
  // A full set is left unchanged.
  AddSocketToSet(500, set);
  EXPECT_EQ(set.Count, 64u);
  for (const auto& c : cases) EXPECT_EQ(IsSocketInSet(c.socket, set), c.member) << c.socket;
  EXPECT_FALSE(IsSocketInSet(500, set));
  ClearSocketSet(set);
  EXPECT_EQ(set.Count, 0u);
  EXPECT_FALSE(IsSocketInSet(100, set));
  // No test for duplicates: the same socket takes two entries.
  AddSocketToSet(7, set);
  AddSocketToSet(7, set);
  EXPECT_EQ(set.Count, 2u);
  EXPECT_TRUE(IsSocketInSet(7, set));
}

TEST(ZCompression, PreparesButNeverCompresses) {
  TScZCompression z;
  // Calls go through the interface, so the member pointers below reach the overrides of the
  // concrete class.
  IScCompression& compression = z;
  EXPECT_EQ(compression.InitCompression(), 0);
  EXPECT_EQ(compression.InitDecompression(), 0);
  const TBytes data = {1, 2, 3};
  for (auto op : {&IScCompression::Compress, &IScCompression::Decompress}) {
    try {
      (compression.*op)(data);
      ADD_FAILURE() << "no exception";
    } catch (const EScError&) {
      ADD_FAILURE() << "an EScError, not a plain Exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Operation is not implemented");
    }
  }
}

TEST(ScLogger, OneHandlerPerKindAndTheLayerOwnsTheLogger) {
  // Holds only while nothing earlier in the same process has left the layer started.
  EXPECT_EQ(GetScLogger(), nullptr);
  StartupSecurityRuntime();
  TScLogger* logger = GetScLogger();
  ASSERT_NE(logger, nullptr);
  StartupSecurityRuntime();  // a second start-up keeps the logger
  EXPECT_EQ(GetScLogger(), logger);

  std::vector<std::string> seen;
  // The order matters: the strings expected below pin the numeric values of the kinds to 0 through
  // 3.
  const TScLogMessageKind kinds[] = {TScLogMessageKind::lmInfo, TScLogMessageKind::lmWarning,
                                     TScLogMessageKind::lmError, TScLogMessageKind::lmDebug};
  for (TScLogMessageKind kind : kinds) {
    // The handler keeps a reference to the local list but copies the kind, which changes with each
    // pass of the loop.
    logger->SetHandler(kind, [&seen, kind](const std::string& m) {
      seen.push_back(std::to_string(static_cast<int>(kind)) + ":" + m);
    });
  }
  for (TScLogMessageKind kind : kinds) logger->Log(kind, "m");
  EXPECT_EQ(seen, (std::vector<std::string>{"0:m", "1:m", "2:m", "3:m"}));
  // A kind without a handler drops its messages.
  logger->SetHandler(TScLogMessageKind::lmDebug, nullptr);
  logger->Log(TScLogMessageKind::lmDebug, "dropped");
  EXPECT_EQ(seen.size(), 4u);

  // Handlers run under the logger's lock: never two at once.
  int inside = 0;
  int most = 0;
  logger->SetHandler(TScLogMessageKind::lmInfo, [&](const std::string&) {
    most = std::max(most, ++inside);
    // Yielding in the middle of the handler gives the other threads a chance to enter, so a
    // missing lock is more likely to show.
    std::this_thread::yield();
    --inside;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([logger] {
      for (int i = 0; i < 200; ++i) logger->Log(TScLogMessageKind::lmInfo, "x");
    });
  }
  // All threads must finish before most is read and before the shutdown takes the logger away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(most, 1);

  // The logger pointer obtained above must not be used from here on, since the layer owns the
  // object.
  ShutdownSecurityRuntime();
  EXPECT_EQ(GetScLogger(), nullptr);
  ShutdownSecurityRuntime();  // harmless when already shut down
}

}  // namespace
}  // namespace orvelle
