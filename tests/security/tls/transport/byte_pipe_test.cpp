/*
 * Checks the memory pool, memory slices and the byte pipe built on them. A writer takes memory,
 * fills it, advances and flushes; only then can the reader get the bytes with TryRead, and it must
 * end that read with AdvanceTo before the next one. AdvanceTo takes a consumed position, up to
 * which bytes are given up, and an examined one, which decides whether a new read must wait for
 * more data. Pipes draw on one global pool, so tests compare its cached counts with a count taken
 * earlier.
 */
#include "security/tls/transport/byte_pipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "security/runtime/types.h"

namespace orvelle {
namespace {

// The first number is the smallest segment size. The two zeros turn off the limits at which a
// writer pauses and resumes, so a flush does not wait for the reader.
TScPipeOptions RecordLayerOptions() {
  return TScPipeOptions{4096, 0, 0};
}

// Copies and advances but does not flush, so the reader sees nothing of it until the caller
// flushes.
void Write(TScPipe& pipe, const TBytes& bytes) {
  TScMemoryRef m = pipe.Writer().GetMemory(static_cast<int32_t>(bytes.size()));
  std::memcpy(m.Begin(), bytes.data(), bytes.size());
  pipe.Writer().Advance(static_cast<int32_t>(bytes.size()));
}

// Everything readable now, consumed and examined to the end.
TBytes Drain(TScPipe& pipe) {
  TScReadResult r;
  // A failed TryRead leaves no read outstanding, so there is nothing to end with AdvanceTo.
  if (!pipe.Reader().TryRead(r)) return {};
  TBytes out;
  if (r.Buffer) {
    // TryGet hands out one piece, moves the position behind it and returns false after the last.
    TScSequencePosition p = r.Buffer->Start();
    TScMemoryRef piece;
    while (r.Buffer->TryGet(p, piece))
      out.insert(out.end(), piece.Begin(), piece.Begin() + piece.Length);
    pipe.Reader().AdvanceTo(r.Buffer->End());
  } else {
    // A read without a buffer must be ended as well, or the next TryRead would be refused.
    pipe.Reader().AdvanceTo(TScSequencePosition{});
  }
  return out;
}

// An exception of a type other than E is not caught here and fails the test through the framework.
template <class E, class F>
void ExpectMessage(const char* text, F&& f) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

TEST(MemoryPool, SizeClasses) {
  TScMemoryPool pool;
  struct Case {
    int32_t asked;
    int32_t size;
  };
  // A request is rounded up to the next class: 4097 gets 16384 and 16385 gets 32768. A request of
  // 70000 is larger than the classes and gets exactly its size.
  const Case cases[] = {{0, 4096},     {1, 4096},      {4096, 4096},   {4097, 16384},
                        {5000, 16384}, {16385, 32768}, {65536, 65536}, {70000, 70000}};
  for (const auto& c : cases) {
    TScPoolBlock b = pool.Rent(c.asked);
    EXPECT_EQ(b.Size, c.size) << c.asked;
    pool.Return(b);
  }
  EXPECT_EQ(pool.CachedCount(4096), 1);  // one block, handed out and back each time
  EXPECT_EQ(pool.CachedCount(16384), 1);
  // The most recently returned block comes back first.
  TScPoolBlock a = pool.Rent(100);
  // One block was cached, so the first of these two requests takes it and this one needs a new
  // block.
  TScPoolBlock b = pool.Rent(100);
  pool.Return(a);
  pool.Return(b);
  EXPECT_EQ(pool.Rent(100).Data, b.Data);
  // The check above rented this same block again, so it has to go back once more.
  pool.Return(b);
  // At most 64 per class are kept.
  std::vector<TScPoolBlock> many;
  for (int i = 0; i < 70; ++i) many.push_back(pool.Rent(4096));
  for (auto& m : many) pool.Return(m);
  // More than 64 blocks came back, and the surplus is not kept.
  EXPECT_EQ(pool.CachedCount(4096), TScMemoryPool::kCachedPerClass);
  pool.Return(TScPoolBlock{});
}

TEST(MemoryRef, Slices) {
  uint8_t data[10] = {};
  // Covers data[2] to data[7]. A slice's offset counts from the start of the range, while the
  // result's counts from the array: 2 + 2 = 4.
  const TScMemoryRef m{data, 2, 6};
  const TScMemoryRef s = TScMemoryRefHelper::Slice(m, 2, 3);
  EXPECT_EQ(s.Offset, 4);
  EXPECT_EQ(s.Length, 3);
  // An offset equal to the length is allowed and gives an empty slice; one more is refused.
  EXPECT_EQ(TScMemoryRefHelper::Slice(m, 6).Length, 0);
  ExpectMessage<ArgumentException>("Offset", [&] { TScMemoryRefHelper::Slice(m, 7); });
  // 2 + 5 = 7 passes the length of 6, which is reported under the name of the offset.
  ExpectMessage<ArgumentException>("Offset", [&] { TScMemoryRefHelper::Slice(m, 2, 5); });
}

TEST(BytePipe, MemoryComesFromThePool) {
  TScPipe pipe(RecordLayerOptions());
  EXPECT_EQ(pipe.Writer().GetMemory(0).Length, 4096);
  TScPipe second(RecordLayerOptions());
  EXPECT_EQ(second.Writer().GetMemory(5000).Length, 16384);
  TScPipe third(RecordLayerOptions());
  // Taken before the large block is rented, so that the check after the drain can show it was not
  // added to the pool.
  const int cachedBefore = GlobalMemoryPool().CachedCount(70000);
  TScMemoryRef big = third.Writer().GetMemory(70000);
  EXPECT_EQ(big.Length, 70000);
  third.Writer().Advance(70000);
  third.Writer().FlushAsync(-1, nullptr);
  EXPECT_EQ(Drain(third).size(), 70000u);
  EXPECT_EQ(GlobalMemoryPool().CachedCount(70000), cachedBefore);  // freed, not pooled
  ExpectMessage<ArgumentException>("SizeHint", [&] { pipe.Writer().GetMemory(-1); });
}

TEST(BytePipe, WriteFlushRead) {
  TScPipe pipe(RecordLayerOptions());
  TScReadResult r;
  EXPECT_FALSE(pipe.Reader().TryRead(r));  // empty: no outstanding read either
  EXPECT_FALSE(r.Buffer.has_value());
  ExpectMessage<InvalidOperationException>("No reading operation to complete",
                                           [&] { pipe.Reader().AdvanceTo(TScSequencePosition{}); });

  Write(pipe, TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_FALSE(pipe.Reader().TryRead(r));  // advanced, not flushed
  const TScFlushResult f = pipe.Writer().FlushAsync(-1, nullptr);
  EXPECT_FALSE(f.IsCanceled);
  EXPECT_FALSE(f.IsCompleted);
  ASSERT_TRUE(pipe.Reader().TryRead(r));
  ASSERT_TRUE(r.Buffer.has_value());
  EXPECT_EQ(r.Buffer->Length(), 10);
  TScSequencePosition p = r.Buffer->Start();
  TScMemoryRef piece;
  ASSERT_TRUE(r.Buffer->TryGet(p, piece));
  EXPECT_EQ(piece.Length, 10);
  EXPECT_FALSE(r.Buffer->TryGet(p, piece));  // one piece
  // A separate result keeps r intact, whose buffer is needed to end the read below.
  TScReadResult again;
  ExpectMessage<InvalidOperationException>("Reading is already in progress",
                                           [&] { pipe.Reader().TryRead(again); });
  pipe.Reader().AdvanceTo(r.Buffer->End());
  // All examined: nothing to read until the next flush.
  EXPECT_FALSE(pipe.Reader().TryRead(r));
  Write(pipe, TBytes{11});
  pipe.Writer().FlushAsync(-1, nullptr);
  EXPECT_EQ(Drain(pipe), TBytes{11});
}

TEST(BytePipe, PartialConsumeAndExamine) {
  TScPipe pipe(RecordLayerOptions());
  Write(pipe, TBytes{1, 2, 3, 4});
  pipe.Writer().FlushAsync(-1, nullptr);
  TScReadResult r;
  ASSERT_TRUE(pipe.Reader().TryRead(r));
  const TScSequencePosition start = r.Buffer->Start();
  const TScSequencePosition two{start.Segment, start.Index + 2};
  // The refusal leaves the read outstanding, so the valid AdvanceTo that follows can still end it.
  ExpectMessage<InvalidOperationException>(
      "The examined position must be greater than or equal to the consumed position",
      [&] { pipe.Reader().AdvanceTo(two, start); });
  // Consumed 2, examined everything: no new read until more data come.
  pipe.Reader().AdvanceTo(two, r.Buffer->End());
  EXPECT_FALSE(pipe.Reader().TryRead(r));
  Write(pipe, TBytes{5});
  pipe.Writer().FlushAsync(-1, nullptr);
  // The two bytes left unconsumed come back in front of the new one.
  EXPECT_EQ(Drain(pipe), (TBytes{3, 4, 5}));

  // Examining backwards is refused and leaves the read outstanding.
  Write(pipe, TBytes{6, 7});
  pipe.Writer().FlushAsync(-1, nullptr);
  ASSERT_TRUE(pipe.Reader().TryRead(r));
  const TScSequencePosition s = r.Buffer->Start();
  // Consumes nothing and examines only the 6. The 7 is still unexamined, so the next TryRead
  // succeeds without a new flush.
  pipe.Reader().AdvanceTo(s, TScSequencePosition{s.Segment, s.Index + 1});
  ASSERT_TRUE(pipe.Reader().TryRead(r));
  ExpectMessage<InvalidOperationException>(
      "The examined position cannot be less than the previously examined position",
      [&] { pipe.Reader().AdvanceTo(s, s); });
  pipe.Reader().AdvanceTo(r.Buffer->End());
}

TEST(BytePipe, SegmentsChainAndReturnToThePool) {
  TScPipe pipe(RecordLayerOptions());
  TBytes expected;
  // Three records that each need a fresh 16 KB segment.
  for (int i = 0; i < 3; ++i) {
    // A 16384-byte segment has 6384 bytes left after one record, too few for the next 10000.
    const TBytes record(10000, static_cast<uint8_t>(i + 1));
    Write(pipe, record);
    expected.insert(expected.end(), record.begin(), record.end());
  }
  pipe.Writer().FlushAsync(-1, nullptr);
  TScReadResult r;
  ASSERT_TRUE(pipe.Reader().TryRead(r));
  EXPECT_EQ(r.Buffer->Length(), 30000);
  TScSequencePosition p = r.Buffer->Start();
  TScMemoryRef piece;
  int pieces = 0;
  TBytes got;
  while (r.Buffer->TryGet(p, piece)) {
    ++pieces;
    got.insert(got.end(), piece.Begin(), piece.Begin() + piece.Length);
  }
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(got, expected);
  // Consuming exactly the first segment (not the write head) returns its
  // block at once.
  const int cached = GlobalMemoryPool().CachedCount(16384);
  TScSequencePosition first = r.Buffer->Start();
  // The end of the segment's data, so the position covers the first record and nothing of the
  // second.
  first.Index = first.Segment->End();
  pipe.Reader().AdvanceTo(first, first);
  EXPECT_EQ(GlobalMemoryPool().CachedCount(16384), cached + 1);
  EXPECT_EQ(Drain(pipe).size(), 20000u);
  EXPECT_EQ(pipe.UnconsumedBytes(), 0);
}

TEST(BytePipe, WriteHeadFullyConsumedWhileTheWriterHoldsMemory) {
  TScPipe pipe(RecordLayerOptions());
  Write(pipe, TBytes(100, 1));
  pipe.Writer().FlushAsync(-1, nullptr);
  // The held memory lies behind the 100 bytes. Draining them must not send the segment back to the
  // pool, or the write below would land in a block that is no longer the pipe's.
  TScMemoryRef held = pipe.Writer().GetMemory(10);  // writer busy in the same segment
  EXPECT_EQ(Drain(pipe).size(), 100u);
  std::memset(held.Begin(), 2, 10);
  pipe.Writer().Advance(10);
  pipe.Writer().FlushAsync(-1, nullptr);
  EXPECT_EQ(Drain(pipe), TBytes(10, 2));
}

TEST(BytePipe, ThresholdsZeroNeverWait) {
  TScPipe pipe(RecordLayerOptions());
  for (int i = 0; i < 100; ++i) {
    Write(pipe, TBytes(4000, 0));
    pipe.Writer().FlushAsync(0, nullptr);
  }
  // Nothing was read, so the 100 writes of 4000 bytes have piled up without a flush having waited.
  EXPECT_EQ(pipe.UnconsumedBytes(), 400000);
}

TEST(BytePipe, PausedWriterResumedByTheReader) {
  // The writer pauses when 100 bytes are unconsumed and resumes when fewer than 50 are.
  TScPipe pipe(TScPipeOptions{4096, 100, 50});
  Write(pipe, TBytes(99, 0));
  pipe.Writer().FlushAsync(-1, nullptr);  // 99 < 100: no wait
  Write(pipe, TBytes(1, 0));
  // Runs on another thread because the 99 + 1 bytes reach the limit and the flush blocks until the
  // reader catches up.
  auto flushed =
      std::async(std::launch::async, [&] { return pipe.Writer().FlushAsync(5000, nullptr); });
  EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  TScReadResult r;
  ASSERT_TRUE(pipe.Reader().TryRead(r));
  TScSequencePosition examined = r.Buffer->Start();
  examined.Index += 51;  // leaves 49 < 50
  pipe.Reader().AdvanceTo(examined, examined);
  EXPECT_EQ(flushed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(flushed.get().IsCanceled);

  // A flush that waits in vain times out with the pipe's text.
  Write(pipe, TBytes(100, 0));
  ExpectMessage<OperationCanceledException>("The writing timed out after 20 milliseconds",
                                            [&] { pipe.Writer().FlushAsync(20, nullptr); });
  // A cancelled token ends the wait with IsCanceled.
  CancellationToken token;
  // The timed-out flush left its bytes in the pipe, so this one has to wait without a new write.
  auto cancelled =
      std::async(std::launch::async, [&] { return pipe.Writer().FlushAsync(5000, &token); });
  // Gives the flush time to start waiting before the token is cancelled.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  token.Cancel();
  EXPECT_TRUE(cancelled.get().IsCanceled);
}

TEST(BytePipe, Continuations) {
  TScPipe pipe(RecordLayerOptions());
  int calls = 0;
  pipe.SetReaderCallback([&] { ++calls; });
  // An empty flush must not use up the callback either, since the next flush with data still
  // expects it.
  pipe.Writer().FlushAsync(-1, nullptr);  // nothing committed: not fired
  EXPECT_EQ(calls, 0);
  Write(pipe, TBytes{1});
  pipe.Writer().FlushAsync(-1, nullptr);
  EXPECT_EQ(calls, 1);
  Write(pipe, TBytes{2});
  pipe.Writer().FlushAsync(-1, nullptr);
  EXPECT_EQ(calls, 1);  // one-shot
}

TEST(BytePipe, SteadyTrafficAllocatesNoNewBlocks) {
  TScPipe pipe(RecordLayerOptions());
  for (int i = 0; i < 3; ++i) {
    // 18432 is above 16384, so the blocks come from the 32768 class. These first rounds fill the
    // pool before its count is taken.
    Write(pipe, TBytes(18432, 1));
    pipe.Writer().FlushAsync(-1, nullptr);
    Drain(pipe);
  }
  const int cached = GlobalMemoryPool().CachedCount(32768);
  for (int i = 0; i < 50; ++i) {
    TScMemoryRef m = pipe.Writer().GetMemory(18432);
    // Uses less than was asked for. The 32768 - 16389 = 16379 bytes left are too few for the next
    // 18432, so a round cannot simply go on behind the last one.
    pipe.Writer().Advance(16389);
    (void)m;
    pipe.Writer().FlushAsync(-1, nullptr);
    Drain(pipe);
    // A falling count would mean that the pipe keeps blocks it has drained, a rising one that it
    // brings in new ones.
    EXPECT_EQ(GlobalMemoryPool().CachedCount(32768), cached);
  }
}

}  // namespace
}  // namespace orvelle
