#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "security/runtime/callback_gate.h"
#include "security/runtime/sync.h"
#include "security/runtime/types.h"
#include "security/tls/transport/socket_exception.h"

namespace orvelle {

enum class TIPVersion { ivIPv4, ivIPv6, ivIPBoth };

class TCRVio;

using TCRVioEvent = std::function<void(TCRVio* sender)>;
// Completion of an asynchronous operation; called on the transport's worker
// thread when data is waiting.
using TAsyncCallback = std::function<void()>;

// The worker thread of a transport. It serves one operation at a time: the
// pending read's callback runs when the socket is readable; in receive mode
// (an operation without a buffer) the callback runs once for each arrival
// of new data. The callback runs without the thread's lock held, so it may
// cancel the operation, directly or from a thread it waits for.
class TAsyncThread {
 public:
  virtual ~TAsyncThread();
  TAsyncThread(const TAsyncThread&) = delete;
  TAsyncThread& operator=(const TAsyncThread&) = delete;

  // Hands an operation to the thread and wakes it. Without a buffer the
  // operation is the receive mode.
  void StartOperation(TAsyncCallback callback, TBytes* buffer, int offset, int count);
  // Puts the thread back to sleep; waits for a running callback to return,
  // unless it runs on the calling thread or waits for it.
  void CancelOperation();

  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  bool Finished() const { return finished_.load(); }
  bool IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }
  bool HasOperation();
  // The running callback runs on the calling thread or waits for it: the
  // calling thread must not wait for this thread to end.
  bool CallbackNeedsThisThread();

 protected:
  explicit TAsyncThread(TCRVio& owner);

  void Start();
  // Ends the thread and waits for it; called by the most derived destructor
  // while the thread body can still run safely.
  void TerminateAndWait();
  virtual void Execute() = 0;

  TCRVio& owner_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  // Guards the operation below and knows the callback in progress.
  TCallbackGate gate_;
  ManualResetEvent wakeEvent_{false};
  TAsyncCallback callback_;
  TBytes* buffer_ = nullptr;
  int offset_ = 0;
  int count_ = 0;

 private:
  friend class TCRVio;
  std::thread thread_;
};

class TAsyncReceiveThread final : public TAsyncThread {
 public:
  explicit TAsyncReceiveThread(TCRVio& owner) : TAsyncThread(owner) {}
  ~TAsyncReceiveThread() override { TerminateAndWait(); }

 protected:
  void Execute() override;
};

// The byte transport under a secure connection. A failed call records its
// message and system code in ErrorMessage/ErrorCode rather than raising;
// only Connect-like operations and EndRead turn them into exceptions.
// Time-outs are in seconds unless a name says otherwise.
class TCRVio {
 public:
  static constexpr int kReadBufferSize = 32768;

  TCRVio();
  virtual ~TCRVio();
  TCRVio(const TCRVio&) = delete;
  TCRVio& operator=(const TCRVio&) = delete;

  virtual int GetTimeout();
  // Sets the receive and the connection time-out; the send time-out stays.
  virtual void SetTimeout(int value);
  virtual int GetConnectionTimeout() { return 0; }
  virtual void SetConnectionTimeout(int) {}
  virtual int GetSendTimeout() { return 0; }
  virtual void SetSendTimeout(int) {}
  virtual int GetReceiveTimeout() { return 0; }
  virtual void SetReceiveTimeout(int) {}
  virtual bool GetConnected() { return !Closed(); }
  virtual void Shutdown() {}
  virtual void Disconnect() {}
  virtual int GetAvailable();
  // Prepares an open (fresh read buffer, not closed). Implementations call
  // it first and return their own result.
  virtual bool DoConnect();
  virtual void Connect() = 0;
  // Only the first call after an open shuts down, disconnects and fires
  // OnClose; every call releases a worker thread of another thread.
  virtual void Close();

  // One receive call: the byte count, 0 on failure or end of stream.
  virtual int ReadNoWait(TBytes& buffer, int offset, int count) = 0;
  // One send call: the byte count, 0 on failure.
  virtual int WriteNoWait(const TBytes& buffer, int offset, int count) = 0;
  // Reads Count bytes unless the stream ends, the receive time-out passes or
  // a socket error is recorded; never raises for those. The time-out bounds
  // the whole read, counted from its start, not each receive: a peer that
  // trickles bytes cannot hold it longer.
  virtual int Read(TBytes& buffer, int offset, int count);
  // Writes all bytes unless a socket error is recorded or sends keep
  // returning nothing.
  virtual int Write(const TBytes& buffer, int offset, int count);
  // True when data is waiting; TimeoutMs < 0 waits without limit.
  virtual bool WaitForData(int timeoutMs);

  // Starts an asynchronous read: Callback runs on the worker thread once
  // data is waiting and is expected to call EndRead. Buffer must stay alive
  // and unmoved until then.
  void BeginRead(TBytes& buffer, int offset, int count, TAsyncCallback callback);
  int EndRead();

  // In asynchronous receive mode the worker calls OnAsyncReceive once for
  // each arrival of new data (data already waiting when the mode is
  // switched on counts as one), and once for the end of the stream after
  // the data before it has been read. Switching it off from a thread other
  // than the worker waits for a notification in progress, unless that
  // notification waits for the calling thread.
  void SetAsyncReceive(bool enabled);
  bool AsyncReceive() const { return asyncReceive_; }
  // Asks the worker to stop without waiting for it.
  void StopAsyncThread();

  // The close notification: fired by the Close that ends an open, on the
  // thread that calls it, and cleared as it fires, so each assignment
  // fires at most once.
  void SetOnClose(TCRVioEvent handler);
  // The handler assigned and not fired yet; empty when none.
  TCRVioEvent GetOnClose();
  // Called from the worker in asynchronous receive mode; may be replaced
  // from any thread.
  void SetOnAsyncReceive(TCRVioEvent handler);

  bool Closed() const { return closed_.load(); }
  // The failure of the last socket call. The receive worker and the thread
  // that writes both record here, so the fields are locked.
  std::string ErrorMessage() const {
    std::lock_guard g(errorLock_);
    return errorMessage_;
  }
  int ErrorCode() const { return errorCode_.load(); }
  // Reset when the worker starts its loop, set when the loop has ended.
  TEvent& ReceiveThreadEvent() { return receiveThreadEvent_; }

 protected:
  // Closes, ignoring failures, and ends the worker thread. The most derived
  // destructor calls it so that the close still reaches the derived socket.
  void DestroyTransport();
  void ClearError() { SetError(std::string(), 0); }
  void SetError(std::string message, int code) {
    std::lock_guard g(errorLock_);
    errorMessage_ = std::move(message);
    errorCode_ = code;
  }
  void SetErrorMessage(std::string message) {
    std::lock_guard g(errorLock_);
    errorMessage_ = std::move(message);
  }
  void SetErrorCode(int code) { errorCode_ = code; }
  // Raises ArgumentException unless [offset, offset + count) lies in a buffer of Size bytes.
  static void CheckRange(size_t size, int offset, int count);
  // Waits at most Milliseconds for data before a receive of an operation
  // with a deadline; false when none came. Without a way to wait, the
  // deadline is only checked between receives.
  virtual bool WaitBeforeReceive(int /*milliseconds*/) { return true; }
  // Records the receive time-out (the system's text for ETIMEDOUT).
  void SetReceiveTimeoutError();

  // The receive mode's wait, on the worker: true once data has arrived that
  // no earlier call reported, or the end of the stream once the data
  // before it has been read; false when the caller should look at its state
  // and ask again (woken, interrupted, or closed meanwhile). This base
  // cannot tell arrivals apart and waits for readable data.
  virtual bool WaitForArrival() { return WaitForData(-1); }
  // Wakes a WaitForArrival in progress; it returns false.
  virtual void InterruptArrivalWait() {}
  // The next WaitForArrival reports the data already waiting.
  virtual void ResetArrivals() {}

 private:
  mutable std::mutex errorLock_;
  std::string errorMessage_;
  std::atomic<int> errorCode_{0};

  friend class TAsyncThread;
  friend class TAsyncReceiveThread;

  void ReleaseAsyncThread();
  // Creates the worker with its first operation, or hands the operation to
  // the running one.
  void StartAsync(TAsyncCallback callback, TBytes* buffer, int offset, int count);
  void DispatchAsyncReceive();

  std::atomic<bool> closed_{false};
  TCRVioEvent onClose_;
  std::mutex asyncReceiveLock_;
  TCRVioEvent onAsyncReceive_;  // guarded by asyncReceiveLock_
  std::unique_ptr<TAsyncThread> asyncThread_;
  bool asyncReceive_ = false;
  ManualResetEvent receiveThreadEvent_{false};
  // Guards closed_ transitions, onClose_ and asyncThread_. Lock order: a
  // worker's gate lock may be taken while lock_ is held (ReleaseAsyncThread
  // asks whether the running callback needs the closing thread), never
  // lock_ while a gate lock is held. lock_ is not held while a callback or
  // the close notification runs or a worker is waited for, and a callback
  // runs without its gate lock.
  std::recursive_mutex lock_;

  TBytes readBuffer_;
  int bufferedCount_ = 0;
  int bufferedPos_ = 0;
};

}  // namespace orvelle
