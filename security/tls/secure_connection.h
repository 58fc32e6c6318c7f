#pragma once

// A TCP connection that can turn secure: the controller that drives the
// handshake over the record layer and then serves reads and writes, the
// buffer of received application data, and the socket connection that
// owns its transport.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "security/runtime/callback_gate.h"
#include "security/runtime/cancellation.h"
#include "security/runtime/exceptions.h"
#include "security/tls/handshake_message.h"
#include "security/tls/record_layer.h"
#include "security/tls/security_options.h"
#include "security/tls/session_info.h"
#include "security/tls/transport/proxy_options.h"
#include "security/tls/transport/vio_tcp.h"
#include "security/x509/chain_problem.h"

namespace orvelle {

class THandshakeLayer;

// Received application data in blocks of BlockSize bytes.
class TReceiveBuffer final : public IApplicationDataSink {
 public:
  explicit TReceiveBuffer(int blockSize);

  void WriteApplicationData(std::span<const uint8_t> data) override { Write(data); }
  void Write(std::span<const uint8_t> data);
  // Up to Count bytes; the number copied.
  int Read(uint8_t* buffer, int count);
  int Count() const;
  // Waits until Count bytes are there, the buffer closes or TimeoutMs
  // passes (0: only looks; negative: no limit). Reason is
  // seConnectionTimeout or seSocketClosed when it answers false.
  bool WaitFor(int count, int timeoutMs, TScErrorCode& reason);
  void Close();
  // Callback runs after each write, on the writing thread, without a lock
  // held. Replacing it waits for a call in progress to return, unless that
  // call runs on the replacing thread or waits for it.
  void SetOnDataAvailable(std::function<void()> callback);

 private:
  int CountLocked() const;

  const int blockSize_;
  mutable std::mutex dataLock_;
  std::condition_variable dataEvent_;
  std::deque<TBytes> blocks_;
  int readOffset_ = 0;
  int writeOffset_ = 0;
  bool closed_ = false;
  // Guards onDataAvailable_ and knows its call in progress.
  TCallbackGate callbackGate_;
  std::function<void()> onDataAvailable_;
};

// Drives the record layer for one connection.
class TSecureController {
 public:
  // Raw bytes per read from the transport.
  static constexpr int kReadChunk = 36864;
  // After a failed send, how long the reading that looks for the peer's
  // last words waits for them: a peer that closed has sent them already.
  static constexpr int kReadAfterSendFailureMs = 2000;

  using TSendProc = std::function<void(const uint8_t* buffer, int count)>;
  using TReceiveProc = std::function<int(uint8_t* buffer, int count)>;
  using TCloseProc = std::function<void()>;

  TSecureController(TScSecurityOptions& options, THandshakeLayerFactory handshakeLayerClass);
  virtual ~TSecureController();
  TSecureController(const TSecureController&) = delete;
  TSecureController& operator=(const TSecureController&) = delete;

  // Runs the handshake to its end, or raises.
  virtual void Connect();
  int Write(const uint8_t* buffer, int count);
  int Read(uint8_t* buffer, int count);
  bool WaitForData(int timeoutMs);
  void Shutdown();
  void Close();
  void CloseWithError(const Exception* error);
  // Raises the stored error once.
  void CheckError();
  int GetAvailable() const { return receiveBuffer_.Count(); }
  TScSSLSessionInfo* GetSessionInfo() const;
  TRecordLayer& RecordLayer() { return *recordLayer_; }
  const TRecordLayer& RecordLayer() const { return *recordLayer_; }
  bool Closed() const;
  // Copy of the stored error, or null.
  std::unique_ptr<Exception> Error() const;
  // The callback runs on the receiving thread whenever data arrives; the
  // background receive starts at once so that it does.
  void SetOnAsyncReceive(std::function<void()> callback) {
    const bool set = static_cast<bool>(callback);
    receiveBuffer_.SetOnDataAvailable(std::move(callback));
    if (set) {
      notifyReceive_ = true;
      EnsureReceiving();
    }
  }
  // Starts the background receive of the asynchronous mode if the
  // handshake is done and it has not started yet.
  virtual void EnsureReceiving() {}
  // A send has failed and the connection is not closed yet.
  bool SendFailed() const;

  TSendProc OnSend;
  TReceiveProc OnReceive;
  // Called by every close, on the thread that closes. Assigned before the
  // handshake, or while no other thread can close; Close clears it.
  TCloseProc OnClose;

 protected:
  void Flush();
  void ReadMore(int count);
  TRecordResult Process();
  // After a failed send: reads what the peer sent before it went away, on
  // the thread that reads the connection, and closes with its alert or,
  // without one, with the send's failure.
  void ReadAfterSendFailure();
  // A failed send found by a writer after the handshake: closes the
  // connection as ReadAfterSendFailure does (this base reads on the calling
  // thread).
  virtual void ReportSendFailure() { ReadAfterSendFailure(); }
  // Raises what CloseWithError(E) stores when a send has failed (E or the
  // send's failure); returns when none has.
  void RaiseIfSendFailed(const Exception& e);

  TScSecurityOptions& options_;
  TRecordMessage incoming_;
  std::unique_ptr<TRecordLayer> recordLayer_;
  TReceiveBuffer receiveBuffer_{16384};
  // Someone waits for data notifications.
  std::atomic<bool> notifyReceive_{false};

 private:
  mutable std::mutex lock_;
  bool closed_ = false;
  std::unique_ptr<Exception> error_;
  // The first failed send of an open connection; a peer that closed the
  // connection may have said why in an alert that is still to be read.
  std::unique_ptr<Exception> sendError_;
};

// The controller over a socket transport: after the handshake it keeps a
// receive running on the transport's worker thread (asynchronous mode).
// The receive, and with it the worker thread, starts with the first read,
// wait or look at the available data, or at once when a data callback is
// set: a connection that only shakes hands and closes (the certificate
// check) never starts a thread for it.
class TSecureSocketController final : public TSecureController {
 public:
  TSecureSocketController(TScSecurityOptions& options, THandshakeLayerFactory handshakeLayerClass,
                          TCRVio& transport);
  ~TSecureSocketController() override;
  void Connect() override;
  void EnsureReceiving() override;

 protected:
  void ReportSendFailure() override;

 private:
  // rsReadingAfterFailure: a writer reads the peer's last words itself; no
  // background receive starts.
  enum class TReceiveState : uint8_t { rsNone, rsDeferred, rsRunning, rsReadingAfterFailure };

  void StartReceive();
  void ReceiveCompleted();

  TCRVio& transport_;
  std::atomic<TReceiveState> receiveState_{TReceiveState::rsNone};
};

// A TCP connection that can switch to TLS; owns its transport and, once
// secure, its controller.
// Raised by a connection asked for the HTTP tunnel, which this system
// does not have.
inline constexpr const char* kHttpTunnelNotSupported =
    "The HTTP tunnel transport is not supported: turn HttpOptions.Enabled off";

class TSecureSocket {
 public:
  // Raises EScError kHttpTunnelNotSupported when HttpOptions asks for the
  // tunnel.
  TSecureSocket(const THttpOptions* httpOptions, bool asyncReceive, TIPVersion ipVersion, int port,
                const std::string& host, const std::string& userAgent,
                const TProxyOptions* proxyOptions);
  ~TSecureSocket();
  TSecureSocket(const TSecureSocket&) = delete;
  TSecureSocket& operator=(const TSecureSocket&) = delete;

  TScSecurityOptions& Options() { return options_; }
  void SetOptions(const TScSecurityOptions& options) { options_.Assign(options); }
  // Seconds; 0 becomes no limit.
  void SetTimeout(int seconds);
  int Timeout() const { return timeout_; }
  void SetBindAddress(const std::string& address);
  // Opens the transport. Cancelling Token while the open runs closes the
  // transport under it; a cancelled token raises OperationCanceledException
  // "Operation canceled".
  void Connect(CancellationToken* token = nullptr);
  bool GetConnected();
  bool IsSecure() const { return isSecure_; }
  // True on a connected socket runs the handshake.
  void SetIsSecure(bool value);
  int Write(const uint8_t* buffer, int count);
  int Read(uint8_t* buffer, int count);
  bool WaitForData(int timeoutMs);
  int GetAvailable();
  // Secure: received data waits to be read. Before that: the transport is
  // connected.
  bool HasData() const;
  // Sends close_notify when secure; every failure ignored.
  void Shutdown();
  // Closes the transport for good from another thread: a connect or a read
  // in progress there ends with an error at once, and so does a connect
  // that has not reached the transport yet.
  void Abort() { transport_->Abort(); }
  void Disconnect();
  TScSSLSessionInfo* GetSessionInfo() const;
  // The handshake layer of the secure connection; null before it.
  const THandshakeLayer* HandshakeLayer() const;
  // The handshake layer's ServerChainProblem; after a failed handshake,
  // which takes the layer with it, the one it had.
  TScChainProblem ServerChainProblem() const;
  std::unique_ptr<Exception> GetLastError() const;
  // Runs Callback whenever received data waits: the controller's data
  // once secure, else the transport's, whose asynchronous receive runs
  // exactly while a callback is set.
  void SetOnAsyncReceive(std::function<void()> callback);
  // The transport's close notification: it fires once, on the thread whose
  // call closes the connection (Disconnect, the failure of a handshake, a
  // read or write that finds the peer gone or the connection broken, the
  // receiving thread that finds either, Abort), whichever comes first.
  // GetOnClose: the handler until it has fired.
  void SetOnClose(TCRVioEvent handler) { transport_->SetOnClose(std::move(handler)); }
  TCRVioEvent GetOnClose() { return transport_->GetOnClose(); }
  TCRVio& Transport() { return *transport_; }

 private:
  void StartSecure();
  void WriteRaw(const uint8_t* buffer, int count);
  int ReadRaw(uint8_t* buffer, int count);
  // A read of the plain connection: the end of the stream or a broken
  // connection closes it.
  int ReadPlain(uint8_t* buffer, int count);
  void KeepError(const Exception& e);

  TScSecurityOptions options_;
  std::unique_ptr<TCRVioTcp> transport_;
  std::unique_ptr<TSecureController> controller_;
  std::unique_ptr<Exception> lastError_;
  TScChainProblem failedChainProblem_;
  // Read by the receive thread's handlers as well.
  std::atomic<bool> isSecure_{false};
  int timeout_ = 0;
  std::function<void()> onAsyncReceive_;
  // The whole handshake ends by this time point.
  std::chrono::steady_clock::time_point handshakeDeadline_{};
  bool inHandshake_ = false;
  // A send failed: reads only take what is already on its way.
  std::atomic<bool> sendFailed_{false};
};

}  // namespace orvelle
