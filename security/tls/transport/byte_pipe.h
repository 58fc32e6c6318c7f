#pragma once

// An in-memory byte queue with one writer and one reader side. The record
// layer writes protected records into it in place (ask for memory, fill
// it, advance, flush); the secure connection takes everything flushed so
// far as a read-only sequence of memory pieces, sends them and consumes
// them. Memory comes from the process pool, so steady traffic allocates
// nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "security/runtime/cancellation.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/sync.h"
#include "security/tls/transport/async_events.h"
#include "security/tls/transport/memory_pool.h"

namespace orvelle {

// One piece of the queue: a pool block and how much of it is written.
class TScBufferSegment {
 public:
  TScBufferSegment() = default;
  ~TScBufferSegment() { ResetMemory(); }
  TScBufferSegment(const TScBufferSegment&) = delete;
  TScBufferSegment& operator=(const TScBufferSegment&) = delete;

  void SetOwnedMemory(TScPoolBlock block);
  // Bytes written; beyond the block raises ArgumentException.
  void SetEnd(int32_t value);
  // Returns the block to the pool and clears everything.
  void ResetMemory();
  // Links Segment after this one and renumbers the chain that follows.
  void SetNext(TScBufferSegment* segment);

  const TScMemoryRef& Memory() const { return memory_; }
  const TScMemoryRef& AvailableMemory() const { return available_; }
  TScBufferSegment* Next() const { return next_; }
  int32_t End() const { return end_; }
  int64_t RunningIndex() const { return runningIndex_; }
  void SetRunningIndex(int64_t value) { runningIndex_ = value; }

 private:
  TScPoolBlock block_;
  TScMemoryRef memory_;
  TScMemoryRef available_;
  TScBufferSegment* next_ = nullptr;
  int32_t end_ = 0;
  int64_t runningIndex_ = 0;
};

// A position in the queue: Segment.RunningIndex + Index.
struct TScSequencePosition {
  TScBufferSegment* Segment = nullptr;
  int32_t Index = 0;

  int64_t Absolute() const { return Segment == nullptr ? Index : Segment->RunningIndex() + Index; }
  friend bool operator==(const TScSequencePosition&, const TScSequencePosition&) = default;
};

// The committed bytes a read sees, as pieces.
class TScReadOnlySequence {
 public:
  // A null segment or a negative index raises ArgumentException.
  TScReadOnlySequence(TScSequencePosition start, TScSequencePosition end);

  TScSequencePosition Start() const { return start_; }
  TScSequencePosition End() const { return end_; }
  int64_t Length() const { return end_.Absolute() - start_.Absolute(); }

  // The next piece from Position, which moves on; false once past the end.
  bool TryGet(TScSequencePosition& position, TScMemoryRef& memory) const;

 private:
  TScSequencePosition start_;
  TScSequencePosition end_;
};

struct TScPipeOptions {
  int32_t MinimumSegmentSize = 4096;
  // -1 asks for the default: 64 and 16 times MinimumSegmentSize. 0 switches
  // pausing off.
  int64_t PauseWriterThreshold = -1;
  int64_t ResumeWriterThreshold = -1;
};

struct TScFlushResult {
  bool IsCanceled = false;
  bool IsCompleted = false;
};

struct TScReadResult {
  bool IsCanceled = false;
  bool IsCompleted = false;
  // All committed, unconsumed bytes; empty when there are none. A value,
  // so that a read allocates nothing.
  std::optional<TScReadOnlySequence> Buffer;
};

class TScPipe;

class TScPipeWriter {
 public:
  explicit TScPipeWriter(TScPipe& pipe) : pipe_(pipe) {}
  // Free memory of at least SizeHint bytes (one byte for 0).
  TScMemoryRef GetMemory(int32_t sizeHint);
  // Declares Count bytes of that memory written.
  void Advance(int32_t count);
  // Makes the advanced bytes visible to the reader; waits while the writer
  // is paused (TimeoutMs -1: without limit). Token may be null.
  TScFlushResult FlushAsync(int32_t timeoutMs, CancellationToken* token);

 private:
  TScPipe& pipe_;
};

class TScPipeReader {
 public:
  explicit TScPipeReader(TScPipe& pipe) : pipe_(pipe) {}
  // Never waits; false when nothing is readable. Exactly one AdvanceTo
  // must follow a successful read.
  bool TryRead(TScReadResult& result);
  void AdvanceTo(TScSequencePosition consumed) { AdvanceTo(consumed, consumed); }
  // Bytes before Consumed are released, bytes up to Examined have been
  // looked at.
  void AdvanceTo(TScSequencePosition consumed, TScSequencePosition examined);

 private:
  TScPipe& pipe_;
};

class TScPipe {
 public:
  // Segments kept for reuse.
  static constexpr size_t kMaxCachedSegments = 256;

  explicit TScPipe(const TScPipeOptions& options);
  ~TScPipe();
  TScPipe(const TScPipe&) = delete;
  TScPipe& operator=(const TScPipe&) = delete;

  TScPipeReader& Reader() { return reader_; }
  TScPipeWriter& Writer() { return writer_; }

  // How continuations run; ecDirectly unless changed.
  TScEventCallMode CallMode() const { return callMode_; }
  void SetCallMode(TScEventCallMode mode) { callMode_ = mode; }
  // One-shot continuations: the reader's after the next commit, the
  // writer's when a paused writer is resumed.
  void SetReaderCallback(std::function<void()> callback);
  void SetWriterCallback(std::function<void()> callback);

  int64_t UnconsumedBytes() const;
  int64_t PauseWriterThreshold() const { return pauseWriterThreshold_; }
  int64_t ResumeWriterThreshold() const { return resumeWriterThreshold_; }

 private:
  friend class TScPipeWriter;
  friend class TScPipeReader;

  // ReaderState and WriterState bits.
  static constexpr uint8_t kMustWait = 1;
  static constexpr uint8_t kCanceled = 2;
  static constexpr uint8_t kCompleted = 4;
  // OperationState bits.
  static constexpr uint8_t kReading = 1;
  static constexpr uint8_t kReadingTentative = 2;

  TScMemoryRef GetMemory(int32_t sizeHint);
  void Advance(int32_t count);
  TScFlushResult FlushAsync(int32_t timeoutMs, CancellationToken* token);
  bool TryRead(TScReadResult& result);
  void AdvanceTo(TScSequencePosition consumed, TScSequencePosition examined);

  TScBufferSegment* AllocateSegment(int32_t sizeHint);
  void ReleaseSegment(TScBufferSegment* segment);
  // Under the lock. True when something was committed.
  bool Commit();
  TScFlushResult TakeFlushResult();
  void CancelPendingFlush();
  void Fire(std::function<void()>& callback);
  void Dispose();

  std::atomic<bool> writing_{false};  // OperationState bit 2, read by the fast path
  TScEventCallMode callMode_ = TScEventCallMode::ecDirectly;
  mutable TCriticalSection lock_;
  int32_t minimumSegmentSize_;
  int64_t pauseWriterThreshold_;
  int64_t resumeWriterThreshold_;
  uint8_t readerState_ = kMustWait;
  uint8_t writerState_ = 0;
  uint8_t operationState_ = 0;
  std::function<void()> readerCallback_;
  std::function<void()> writerCallback_;
  ManualResetEvent readerEvent_{false};
  ManualResetEvent writerEvent_{true};
  std::unique_ptr<Exception> readerException_;
  std::unique_ptr<Exception> writerException_;
  TScPipeReader reader_{*this};
  TScPipeWriter writer_{*this};
  int64_t unconsumedBytes_ = 0;
  int64_t unflushedBytes_ = 0;
  int64_t lastExaminedIndex_ = -1;
  std::vector<std::unique_ptr<TScBufferSegment>> segmentStack_;
  TScBufferSegment* readHead_ = nullptr;
  int32_t readHeadIndex_ = 0;
  TScBufferSegment* readTail_ = nullptr;
  int32_t readTailIndex_ = 0;
  TScBufferSegment* writingHead_ = nullptr;
  TScMemoryRef writingHeadMemory_;
  int32_t bytesBuffered_ = 0;
};

}  // namespace orvelle
