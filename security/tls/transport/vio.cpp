#include "security/tls/transport/vio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

#include "security/tls/transport/socket_messages.h"

namespace orvelle {

namespace {
constexpr const char* kInputOutputError = "Input/Output error";
// Reads shorter than this go through the read buffer, so a run of small
// reads costs one receive call.
constexpr int kBufferedReadLimit = 2048;
}  // namespace

// ---------------------------------------------------------------------------
// TAsyncThread

TAsyncThread::TAsyncThread(TCRVio& owner) : owner_(owner) {}

TAsyncThread::~TAsyncThread() {
  TerminateAndWait();
}

void TAsyncThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TAsyncThread::TerminateAndWait() {
  Terminate();
  if (!thread_.joinable()) return;
  // A transport freed from inside its own callback cannot wait for itself.
  if (IsCurrentThread()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void TAsyncThread::StartOperation(TAsyncCallback callback, TBytes* buffer, int offset, int count) {
  {
    TCallbackGate::TLock g = gate_.Lock();
    callback_ = std::move(callback);
    buffer_ = buffer;
    offset_ = offset;
    count_ = count;
  }
  wakeEvent_.SetEvent();
  // A worker waiting for the previous operation's kind of data looks again.
  owner_.InterruptArrivalWait();
}

void TAsyncThread::CancelOperation() {
  wakeEvent_.ResetEvent();
  owner_.InterruptArrivalWait();
  TCallbackGate::TLock g = gate_.Lock();
  callback_ = nullptr;
  gate_.WaitForCalls(g);
}

void TAsyncThread::Terminate() {
  terminated_ = true;
  wakeEvent_.SetEvent();
  owner_.InterruptArrivalWait();
}

bool TAsyncThread::HasOperation() {
  TCallbackGate::TLock g = gate_.Lock();
  return static_cast<bool>(callback_);
}

bool TAsyncThread::CallbackNeedsThisThread() {
  TCallbackGate::TLock g = gate_.Lock();
  return gate_.CallNeedsThisThread(g);
}

void TAsyncReceiveThread::Execute() {
  owner_.receiveThreadEvent_.ResetEvent();
  try {
    while (!terminated_ && !owner_.Closed()) {
      // The event is manual-reset and stays set while an operation is
      // pending.
      wakeEvent_.WaitFor();
      if (terminated_ || owner_.Closed()) break;
      bool receiveMode;
      {
        TCallbackGate::TLock g = gate_.Lock();
        receiveMode = buffer_ == nullptr;
      }
      // A read's callback reads, so it runs whenever the socket is
      // readable; the receive mode's handler may leave the data waiting,
      // and hears only of what arrives after it.
      if (!(receiveMode ? owner_.WaitForArrival() : owner_.WaitForData(-1))) continue;
      if (terminated_ || owner_.Closed()) break;
      TCallbackGate::TLock g = gate_.Lock();
      // A copy: the callback may cancel the operation, which clears callback_.
      TAsyncCallback callback = callback_;
      if (!callback) continue;
      TCallbackGate::TCall call(gate_, g);
      callback();
    }
  } catch (...) {
    // Any failure ends the loop; the transport is closed below.
  }
  try {
    owner_.Close();
  } catch (...) {
  }
  owner_.receiveThreadEvent_.SetEvent();
  {
    TCallbackGate::TLock g = gate_.Lock();
    callback_ = nullptr;
  }
  finished_ = true;
}

// ---------------------------------------------------------------------------
// TCRVio

TCRVio::TCRVio() = default;

TCRVio::~TCRVio() {
  DestroyTransport();
}

void TCRVio::DestroyTransport() {
  try {
    Close();
  } catch (...) {
  }
  std::unique_ptr<TAsyncThread> thread;
  {
    std::lock_guard g(lock_);
    thread = std::move(asyncThread_);
  }
  thread.reset();
}

void TCRVio::CheckRange(size_t size, int offset, int count) {
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > size ||
      static_cast<size_t>(count) > size - static_cast<size_t>(offset)) {
    throw ArgumentException("Buffer range out of bounds");
  }
}

int TCRVio::GetTimeout() {
  return GetReceiveTimeout();
}

void TCRVio::SetTimeout(int value) {
  SetReceiveTimeout(value);
  SetConnectionTimeout(value);
}

int TCRVio::GetAvailable() {
  return WaitForData(0) ? 1 : 0;
}

bool TCRVio::DoConnect() {
  closed_ = false;
  bufferedCount_ = 0;
  bufferedPos_ = 0;
  readBuffer_.assign(kReadBufferSize, 0);
  return false;
}

void TCRVio::Close() {
  bool first = false;
  if (!closed_) {
    std::lock_guard g(lock_);
    if (!closed_) {
      closed_ = true;
      first = true;
    }
  }
  if (!first) {
    ReleaseAsyncThread();
    return;
  }

  std::exception_ptr failure;
  try {
    Shutdown();
    Disconnect();
    ReleaseAsyncThread();
  } catch (...) {
    failure = std::current_exception();
  }
  TCRVioEvent handler;
  {
    std::lock_guard g(lock_);
    handler = std::move(onClose_);
    onClose_ = nullptr;
  }
  if (handler) {
    try {
      handler(this);
    } catch (...) {
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TCRVio::ReleaseAsyncThread() {
  std::unique_ptr<TAsyncThread> thread;
  {
    std::lock_guard g(lock_);
    // A worker closing its own transport (or waiting, inside a callback,
    // for the thread that closes it) is left attached and only told to
    // end; the transport's destruction frees it later. The question takes
    // the worker's gate lock under lock_, the one order the two are taken
    // in.
    if (asyncThread_ && !asyncThread_->IsCurrentThread()) {
      if (asyncThread_->CallbackNeedsThisThread()) {
        asyncThread_->Terminate();
      } else {
        thread = std::move(asyncThread_);
      }
    }
  }
  thread.reset();
}

void TCRVio::SetOnClose(TCRVioEvent handler) {
  std::lock_guard g(lock_);
  onClose_ = std::move(handler);
}

TCRVioEvent TCRVio::GetOnClose() {
  std::lock_guard g(lock_);
  return onClose_;
}

void TCRVio::SetReceiveTimeoutError() {
  SetError(SocketCallMessage(socket_messages::kErrorOnDataReading, ETIMEDOUT), ETIMEDOUT);
}

int TCRVio::Read(TBytes& buffer, int offset, int count) {
  CheckRange(buffer.size(), offset, count);
  if (readBuffer_.size() != kReadBufferSize) readBuffer_.assign(kReadBufferSize, 0);
  using Clock = std::chrono::steady_clock;
  const int timeout = GetReceiveTimeout();
  const bool bounded = timeout > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(bounded ? timeout : 0);
  // True when the next receive may go ahead; false, with the time-out
  // recorded, once the deadline has passed.
  auto mayReceive = [&] {
    if (!bounded) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left > 0 && WaitBeforeReceive(static_cast<int>(left))) return true;
    SetReceiveTimeoutError();
    return false;
  };
  int result = 0;
  for (;;) {
    int n = std::min(count, bufferedCount_ - bufferedPos_);
    if (n > 0) {
      std::memcpy(buffer.data() + offset, readBuffer_.data() + bufferedPos_, n);
      bufferedPos_ += n;
      offset += n;
      count -= n;
      result += n;
    }
    if (bufferedPos_ >= bufferedCount_) {
      bufferedCount_ = 0;
      bufferedPos_ = 0;
    }
    if (count == 0) return result;
    if (count >= kBufferedReadLimit) break;
    if (!mayReceive()) return result;
    int got = ReadNoWait(readBuffer_, 0, kReadBufferSize);
    // Nothing more arrives after the end of the stream, so reading again
    // would only spin; return what there is.
    if (got <= 0) return result;
    bufferedCount_ = got;
    bufferedPos_ = 0;
  }
  while (count > 0) {
    if (!mayReceive()) break;
    int n = ReadNoWait(buffer, offset, count);
    if (n <= 0) break;
    offset += n;
    count -= n;
    result += n;
  }
  return result;
}

int TCRVio::Write(const TBytes& buffer, int offset, int count) {
  CheckRange(buffer.size(), offset, count);
  int attempts = 3;
  int result = 0;
  while (count > 0) {
    int n = WriteNoWait(buffer, offset, count);
    if (n > 0) {
      offset += n;
      count -= n;
      result += n;
      attempts = 3;
      continue;
    }
    if (ErrorCode() != 0) break;
    if (--attempts == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return result;
}

bool TCRVio::WaitForData(int) {
  throw Exception(FormatMessage(sc_messages::kFunctionMustBeOverriden, {"TCRVio.WaitForData"}));
}

void TCRVio::StartAsync(TAsyncCallback callback, TBytes* buffer, int offset, int count) {
  std::unique_ptr<TAsyncThread> stale;
  {
    std::lock_guard g(lock_);
    // A worker whose loop has ended (or is ending) would never serve the
    // operation; replace it.
    if (asyncThread_ && (asyncThread_->Finished() ||
                         (asyncThread_->Terminated() && !asyncThread_->IsCurrentThread()))) {
      stale = std::move(asyncThread_);
    }
  }
  stale.reset();

  // The new worker gets its operation before it is published and started:
  // a worker that others find through asyncThread_ always has one.
  auto fresh = std::make_unique<TAsyncReceiveThread>(*this);
  fresh->StartOperation(callback, buffer, offset, count);
  TAsyncThread* running = nullptr;
  {
    std::lock_guard g(lock_);
    if (!asyncThread_) {
      asyncThread_ = std::move(fresh);
      asyncThread_->Start();
      return;
    }
    running = asyncThread_.get();
  }
  fresh.reset();
  // Outside the transport's lock: a callback running on the worker may be
  // closing the transport.
  running->StartOperation(std::move(callback), buffer, offset, count);
}

void TCRVio::BeginRead(TBytes& buffer, int offset, int count, TAsyncCallback callback) {
  CheckRange(buffer.size(), offset, count);
  TAsyncThread* thread;
  {
    std::lock_guard g(lock_);
    thread = asyncThread_.get();
  }
  if (thread != nullptr && thread->HasOperation()) throw Exception(kInputOutputError);
  StartAsync(std::move(callback), &buffer, offset, count);
}

int TCRVio::EndRead() {
  TAsyncThread* thread;
  {
    std::lock_guard g(lock_);
    thread = asyncThread_.get();
  }
  if (thread == nullptr) throw Exception(kInputOutputError);
  TBytes* buffer;
  int offset;
  int count;
  {
    TCallbackGate::TLock g = thread->gate_.Lock();
    if (!thread->callback_) throw Exception(kInputOutputError);
    buffer = thread->buffer_;
    offset = thread->offset_;
    count = thread->count_;
  }
  thread->CancelOperation();
  int n = 0;
  if (GetConnected() && buffer != nullptr) n = ReadNoWait(*buffer, offset, count);
  if (n < 1) {
    // The loop ends at its next check and closes the transport.
    thread->terminated_ = true;
    std::string message = ErrorMessage();
    if (!message.empty() && !Closed()) throw SocketException(message, ErrorCode());
  }
  return n;
}

void TCRVio::SetOnAsyncReceive(TCRVioEvent handler) {
  TCRVioEvent old;
  std::lock_guard g(asyncReceiveLock_);
  // The old handler is freed after the lock: its captures may own anything.
  old = std::exchange(onAsyncReceive_, std::move(handler));
}

void TCRVio::DispatchAsyncReceive() {
  TCRVioEvent handler;
  {
    std::lock_guard g(asyncReceiveLock_);
    handler = onAsyncReceive_;
  }
  if (handler) handler(this);
}

void TCRVio::SetAsyncReceive(bool enabled) {
  if (enabled) {
    if (asyncReceive_) return;
    asyncReceive_ = true;
    ResetArrivals();
    StartAsync([this] { DispatchAsyncReceive(); }, nullptr, 0, 0);
    return;
  }
  asyncReceive_ = false;
  TAsyncThread* thread;
  {
    std::lock_guard g(lock_);
    thread = asyncThread_.get();
  }
  if (thread != nullptr) thread->CancelOperation();
}

void TCRVio::StopAsyncThread() {
  std::lock_guard g(lock_);
  if (asyncThread_) asyncThread_->Terminate();
}

}  // namespace orvelle
