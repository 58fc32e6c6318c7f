/*
 * Bytes live in a linked chain of pool blocks, marked by a read head, a read tail at the end of
 * the committed bytes, and a writing head. The writer calls GetMemory, fills the memory, calls
 * Advance and then FlushAsync, which commits the bytes, signals the reader side and waits while
 * the writer is paused. The reader calls TryRead, walks the sequence with TryGet and ends the read
 * with AdvanceTo, which releases used segments and can resume the writer. The chain and its
 * counters change under lock_, and continuations are fired after it is released.
 */
#include "security/tls/transport/byte_pipe.h"

#include <algorithm>

namespace orvelle {

// --- segments ----------------------------------------------------------------

void TScBufferSegment::SetOwnedMemory(TScPoolBlock block) {
  block_ = block;
  available_ = TScMemoryRef{block.Data, 0, block.Size};
}

// The end counts from the start of the block, so memory_ is the written front part of available_.
// After SetEnd(100) on a 4096-byte block, Memory() has 100 bytes and AvailableMemory() still has
// 4096.
void TScBufferSegment::SetEnd(int32_t value) {
  if (value < 0 || value > available_.Length) throw ArgumentException("");
  end_ = value;
  memory_ = TScMemoryRef{available_.Data, available_.Offset, value};
}

// Clearing block_ keeps the block from going back twice: a segment reset by ReleaseSegment is
// reset again by its destructor, and Return ignores a null Data.
void TScBufferSegment::ResetMemory() {
  GlobalMemoryPool().Return(block_);
  block_ = TScPoolBlock{};
  next_ = nullptr;
  runningIndex_ = 0;
  end_ = 0;
  memory_ = TScMemoryRef{};
  available_ = TScMemoryRef{};
}

// A segment starts where the one before it ends, so this segment's end must be set before the link
// is made. With runningIndex_ 0 and end_ 4050, the next segment starts at 4050.
void TScBufferSegment::SetNext(TScBufferSegment* segment) {
  next_ = segment;
  for (TScBufferSegment* s = this; s->next_ != nullptr; s = s->next_) {
    s->next_->runningIndex_ = s->runningIndex_ + s->end_;
  }
}

// --- sequences ---------------------------------------------------------------

TScReadOnlySequence::TScReadOnlySequence(TScSequencePosition start, TScSequencePosition end)
    : start_(start), end_(end) {
  if (start.Segment == nullptr || end.Segment == nullptr || start.Index < 0 || end.Index < 0) {
    throw ArgumentException("");
  }
}

bool TScReadOnlySequence::TryGet(TScSequencePosition& position, TScMemoryRef& memory) const {
  if (position.Segment == nullptr) {
    memory = TScMemoryRef{};
    return false;
  }
  // The last piece is cut at end_.Index because a later commit can lengthen that segment's
  // Memory(). From index 10 of a 100-byte segment to index 30 of the next, the pieces are 90 and
  // 30 bytes; the null position then ends the walk.
  if (position.Segment == end_.Segment) {
    memory = TScMemoryRefHelper::Slice(position.Segment->Memory(), position.Index,
                                       end_.Index - position.Index);
    position = TScSequencePosition{};
    return true;
  }
  if (position.Segment->Next() == nullptr) {
    throw InvalidOperationException("End position was not reached during enumeration");
  }
  memory = TScMemoryRefHelper::Slice(position.Segment->Memory(), position.Index);
  position = TScSequencePosition{position.Segment->Next(), 0};
  return true;
}

// --- the two ends ------------------------------------------------------------

TScMemoryRef TScPipeWriter::GetMemory(int32_t sizeHint) {
  return pipe_.GetMemory(sizeHint);
}
void TScPipeWriter::Advance(int32_t count) {
  pipe_.Advance(count);
}
TScFlushResult TScPipeWriter::FlushAsync(int32_t timeoutMs, CancellationToken* token) {
  return pipe_.FlushAsync(timeoutMs, token);
}
bool TScPipeReader::TryRead(TScReadResult& result) {
  return pipe_.TryRead(result);
}
void TScPipeReader::AdvanceTo(TScSequencePosition consumed, TScSequencePosition examined) {
  pipe_.AdvanceTo(consumed, examined);
}

// --- the pipe ----------------------------------------------------------------

TScPipe::TScPipe(const TScPipeOptions& options)
    : minimumSegmentSize_(options.MinimumSegmentSize),
      pauseWriterThreshold_(options.PauseWriterThreshold == -1
                                ? 64 * int64_t{options.MinimumSegmentSize}
                                : options.PauseWriterThreshold),
      resumeWriterThreshold_(options.ResumeWriterThreshold == -1
                                 ? 16 * int64_t{options.MinimumSegmentSize}
                                 : options.ResumeWriterThreshold) {
  segmentStack_.reserve(16);
}

TScPipe::~TScPipe() {
  Dispose();
  // No waiter may stay blocked on a pipe that is gone.
  readerEvent_.SetEvent();
  writerEvent_.SetEvent();
}

void TScPipe::Dispose() {
  TCriticalSectionGuard guard(lock_);
  // Segments in the chain are held by raw pointers only, so they are deleted one by one; the
  // cached ones belong to segmentStack_ and go with clear().
  TScBufferSegment* s = readHead_ != nullptr ? readHead_ : writingHead_;
  while (s != nullptr) {
    TScBufferSegment* next = s->Next();
    delete s;  // its block goes back to the pool
    s = next;
  }
  readHead_ = readTail_ = writingHead_ = nullptr;
  writingHeadMemory_ = TScMemoryRef{};
  lastExaminedIndex_ = -1;
  segmentStack_.clear();
}

int64_t TScPipe::UnconsumedBytes() const {
  TCriticalSectionGuard guard(lock_);
  return unconsumedBytes_;
}

void TScPipe::SetReaderCallback(std::function<void()> callback) {
  TCriticalSectionGuard guard(lock_);
  readerCallback_ = std::move(callback);
}

void TScPipe::SetWriterCallback(std::function<void()> callback) {
  TCriticalSectionGuard guard(lock_);
  writerCallback_ = std::move(callback);
}

// Callers move the continuation out under the lock and call this after leaving it, so a direct
// callback does not run with the lock held. Queued mode starts the shared processor first, because
// posting without one raises an exception.
void TScPipe::Fire(std::function<void()>& callback) {
  if (!callback) return;
  if (callMode_ == TScEventCallMode::ecDirectly) {
    callback();
    return;
  }
  if (callMode_ == TScEventCallMode::ecAsynchronous) StartAsyncEventProcessor();
  DispatchAsyncEvent(std::make_unique<TScExecMethodAsyncEvent>(this, std::move(callback)),
                     callMode_);
}

// The caller takes ownership and links the segment into the chain. The pool may round the size up,
// so the writer gets the whole block, which can be larger than both the hint and
// minimumSegmentSize_.
TScBufferSegment* TScPipe::AllocateSegment(int32_t sizeHint) {
  TScBufferSegment* segment;
  if (!segmentStack_.empty()) {
    segment = segmentStack_.back().release();
    segmentStack_.pop_back();
  } else {
    segment = new TScBufferSegment();
  }
  segment->SetOwnedMemory(GlobalMemoryPool().Rent(std::max(minimumSegmentSize_, sizeHint)));
  writingHeadMemory_ = segment->AvailableMemory();
  return segment;
}

// The block returns to the pool at once; what is cached here is the empty segment object.
void TScPipe::ReleaseSegment(TScBufferSegment* segment) {
  segment->ResetMemory();
  if (segmentStack_.size() < kMaxCachedSegments) {
    segmentStack_.emplace_back(segment);
  } else {
    delete segment;
  }
}

TScMemoryRef TScPipe::GetMemory(int32_t sizeHint) {
  if (sizeHint < 0) throw ArgumentException("SizeHint");
  // Only the writer changes the write head, so its own thread may look
  // without the lock.
  if (writing_.load(std::memory_order_relaxed) && writingHeadMemory_.Length > 0 &&
      writingHeadMemory_.Length >= sizeHint) {
    return writingHeadMemory_;
  }
  TCriticalSectionGuard guard(lock_);
  // While this flag is set, AdvanceTo keeps the write segment even if all its bytes are consumed.
  // A commit clears it, so the next GetMemory takes the lock and sees whether the reader has
  // released that segment.
  writing_.store(true, std::memory_order_relaxed);
  if (writingHead_ != nullptr) {
    if (writingHeadMemory_.Length == 0 || writingHeadMemory_.Length < sizeHint) {
      // Closes the old segment before leaving it. With 4000 bytes committed and 50 buffered in a
      // 4096-byte block, 46 are free; a hint of 100 sets the end to 4050 and the rest stays
      // unused.
      writingHead_->SetEnd(writingHead_->End() + bytesBuffered_);
      bytesBuffered_ = 0;
      TScBufferSegment* segment = AllocateSegment(sizeHint);
      writingHead_->SetNext(segment);
      writingHead_ = segment;
    }
  } else {
    TScBufferSegment* segment = AllocateSegment(sizeHint);
    readHead_ = readTail_ = writingHead_ = segment;
    readHeadIndex_ = readTailIndex_ = 0;
    lastExaminedIndex_ = 0;
  }
  return writingHeadMemory_;
}

void TScPipe::Advance(int32_t count) {
  TCriticalSectionGuard guard(lock_);
  if (count < 0 || count > writingHeadMemory_.Length) throw ArgumentException("Count");
  // unflushedBytes_ counts everything since the last commit, across segments; bytesBuffered_
  // counts only the bytes in the current segment that its end does not include yet.
  unflushedBytes_ += count;
  bytesBuffered_ += count;
  writingHeadMemory_ = TScMemoryRefHelper::Slice(writingHeadMemory_, count);
}

bool TScPipe::Commit() {
  writing_.store(false, std::memory_order_relaxed);
  if (unflushedBytes_ == 0) return false;
  writingHead_->SetEnd(writingHead_->End() + bytesBuffered_);
  readTail_ = writingHead_;
  readTailIndex_ = writingHead_->End();
  const int64_t old = unconsumedBytes_;
  unconsumedBytes_ += unflushedBytes_;
  // Pauses only on the commit that crosses the threshold. With 4096-byte segments the defaults are
  // 262144 to pause and 65536 to resume, and the gap keeps the writer from stopping and starting
  // around one value.
  if (pauseWriterThreshold_ > 0 && old < pauseWriterThreshold_ &&
      pauseWriterThreshold_ <= unconsumedBytes_ && (readerState_ & kCompleted) == 0) {
    writerState_ |= kMustWait;
    writerEvent_.ResetEvent();
  }
  unflushedBytes_ = 0;
  bytesBuffered_ = 0;
  readerState_ &= static_cast<uint8_t>(~kMustWait);
  readerEvent_.SetEvent();
  return true;
}

TScFlushResult TScPipe::TakeFlushResult() {
  TScFlushResult result;
  // The cancel bit is cleared as it is reported, so the next result does not repeat it.
  result.IsCanceled = (writerState_ & kCanceled) != 0;
  writerState_ &= static_cast<uint8_t>(~kCanceled);
  result.IsCompleted = (readerState_ & kCompleted) != 0;
  if (result.IsCompleted && readerException_) {
    std::unique_ptr<Exception> e = std::move(readerException_);
    e->Raise();
  }
  return result;
}

void TScPipe::CancelPendingFlush() {
  TCriticalSectionGuard guard(lock_);
  writerState_ |= kCanceled;
  writerEvent_.SetEvent();
}

TScFlushResult TScPipe::FlushAsync(int32_t timeoutMs, CancellationToken* token) {
  TScFlushResult result;
  bool mustWait;
  std::function<void()> callback;
  {
    TCriticalSectionGuard guard(lock_);
    const bool committed = Commit();
    mustWait = (writerState_ & kMustWait) != 0 && (writerState_ & kCanceled) == 0;
    if (!mustWait) result = TakeFlushResult();
    if (committed) {
      // A moved-from std::function has an unspecified value, so it is set to null explicitly to
      // keep the continuation one-shot.
      callback = std::move(readerCallback_);
      readerCallback_ = nullptr;
    }
  }
  // Fired before the wait: the reader has to learn of the new bytes to examine them, and that is
  // what resumes a paused writer.
  Fire(callback);
  if (!mustWait) return result;

  const TMethod cancel = MakeMethod<&TScPipe::CancelPendingFlush>(this);
  if (token != nullptr) token->Register(cancel);
  const TWaitResult waited = timeoutMs < 0
                                 ? (writerEvent_.WaitFor(), TWaitResult::wrSignaled)
                                 : writerEvent_.WaitFor(std::chrono::milliseconds(timeoutMs));
  if (token != nullptr) token->Unregister(cancel);
  // A timeout does not take the bytes back: they were committed above and stay readable.
  if (waited == TWaitResult::wrTimeout) {
    throw OperationCanceledException(
        FormatMessage(sc_messages::kWritingTimedOut, {static_cast<long long>(timeoutMs)}));
  }
  TCriticalSectionGuard guard(lock_);
  if ((writerState_ & kMustWait) != 0 && (writerState_ & kCanceled) == 0) {
    throw InvalidOperationException("Can not GetResult unless awaiter is completed");
  }
  return TakeFlushResult();
}

bool TScPipe::TryRead(TScReadResult& result) {
  result = TScReadResult{};
  TCriticalSectionGuard guard(lock_);
  if ((readerState_ & kMustWait) != 0 && (readerState_ & kCanceled) == 0) return false;
  if ((operationState_ & kReading) != 0) {
    throw InvalidOperationException("Reading is already in progress");
  }
  result.IsCanceled = (readerState_ & kCanceled) != 0;
  readerState_ &= static_cast<uint8_t>(~kCanceled);
  result.IsCompleted = (writerState_ & kCompleted) != 0;
  if (result.IsCompleted && writerException_) {
    std::unique_ptr<Exception> e = std::move(writerException_);
    e->Raise();
  }
  if (readHead_ != nullptr) {
    // The sequence stops at the committed tail, so bytes that were advanced but not flushed are
    // not part of it.
    result.Buffer.emplace(TScSequencePosition{readHead_, readHeadIndex_},
                          TScSequencePosition{readTail_, readTailIndex_});
  }
  operationState_ |= result.IsCanceled ? kReadingTentative : kReading;
  return true;
}

void TScPipe::AdvanceTo(TScSequencePosition consumed, TScSequencePosition examined) {
  if (consumed.Segment != nullptr && examined.Segment != nullptr &&
      examined.Absolute() < consumed.Absolute()) {
    throw InvalidOperationException(
        "The examined position must be greater than or equal to the consumed position");
  }
  std::function<void()> writerCallback;
  {
    TCriticalSectionGuard guard(lock_);
    // Checked before anything changes: a failing call leaves the queue as
    // it was.
    if ((operationState_ & (kReading | kReadingTentative)) == 0) {
      throw InvalidOperationException("No reading operation to complete");
    }
    if (consumed.Segment != nullptr && readHead_ == nullptr) {
      throw InvalidOperationException(
          "The PipeReader has already advanced past the provided position");
    }
    int64_t examinedBytes = 0;
    if (examined.Segment != nullptr && lastExaminedIndex_ >= 0) {
      // The pause count falls by bytes examined, not consumed. If 100 bytes are read from position
      // 0, with 40 consumed and 100 examined, unconsumedBytes_ drops by 100 while the next read
      // starts at 40.
      examinedBytes = examined.Absolute() - lastExaminedIndex_;
      if (examinedBytes < 0 || examinedBytes > unconsumedBytes_) {
        throw InvalidOperationException(
            "The examined position cannot be less than the previously examined position");
      }
    }

    // Decided before the release step below, which can move readTail_ and readTailIndex_.
    const bool examinedEverything =
        examined.Segment == readTail_ && examined.Index == readTailIndex_;
    if (examined.Segment != nullptr && lastExaminedIndex_ >= 0) {
      const int64_t old = unconsumedBytes_;
      unconsumedBytes_ -= examinedBytes;
      lastExaminedIndex_ = examined.Absolute();
      if (old >= resumeWriterThreshold_ && resumeWriterThreshold_ > unconsumedBytes_) {
        writerState_ &= static_cast<uint8_t>(~kMustWait);
        writerEvent_.SetEvent();
        writerCallback = std::move(writerCallback_);
        writerCallback_ = nullptr;
      }
    }

    TScBufferSegment* returnStart = nullptr;
    TScBufferSegment* returnEnd = nullptr;
    if (consumed.Segment != nullptr) {
      returnStart = readHead_;
      returnEnd = consumed.Segment;
      auto moveToNext = [&] {
        // The consumed segment is used up, so the release range now includes it and reading goes
        // on at the start of the next one.
        returnEnd = consumed.Segment->Next();
        if (readTail_ == consumed.Segment) {
          readTail_ = returnEnd;
          readTailIndex_ = 0;
        }
        readHead_ = returnEnd;
        readHeadIndex_ = 0;
      };
      if (consumed.Index == consumed.Segment->End()) {
        if (consumed.Segment == writingHead_) {
          // Advanced but unflushed bytes follow the consumed ones in this segment, so it has to
          // stay.
          if (bytesBuffered_ > 0) {
            readHead_ = consumed.Segment;
            readHeadIndex_ = consumed.Index;
          } else if (writing_.load(std::memory_order_relaxed)) {
            // The writer holds memory of this segment: keep it, and start
            // counting positions afresh from it.
            lastExaminedIndex_ = readTailIndex_;
            writingHead_->SetRunningIndex(0);
            readHead_ = consumed.Segment;
            readHeadIndex_ = consumed.Index;
          } else {
            // The writer holds nothing here, so the last segment goes too. Its Next() is null,
            // which leaves the whole chain empty; the next GetMemory starts a new one at position
            // 0.
            writingHead_ = nullptr;
            writingHeadMemory_ = TScMemoryRef{};
            moveToNext();
          }
        } else {
          moveToNext();
        }
      } else {
        readHead_ = consumed.Segment;
        readHeadIndex_ = consumed.Index;
      }
    }

    if (examinedEverything && (writerState_ & kCompleted) == 0) {
      // TryRead now returns false until the next commit, even if unconsumed bytes remain. A reader
      // with an incomplete message examines everything and waits for more.
      readerState_ |= kMustWait;
      readerEvent_.ResetEvent();
    }
    while (returnStart != nullptr && returnStart != returnEnd) {
      // Read first, because ReleaseSegment clears the link.
      TScBufferSegment* next = returnStart->Next();
      ReleaseSegment(returnStart);
      returnStart = next;
    }
    operationState_ &= static_cast<uint8_t>(~(kReading | kReadingTentative));
  }
  Fire(writerCallback);
}

}  // namespace orvelle
