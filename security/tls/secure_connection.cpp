#include "security/tls/secure_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "security/tls/client_handshake_layer.h"
#include "security/tls/transport/socket_messages.h"

namespace orvelle {

namespace {

// The peer's fatal alert: what explains a send that failed because the peer
// had closed the connection.
bool IsPeerFailureAlert(const Exception* e) {
  const auto* error = dynamic_cast<const EScError*>(e);
  return error != nullptr && error->ErrorCode() == TScErrorCode::seFailureAlert;
}

// The socket's receive time-out ended a read: nothing is lost, and the next
// read may go on where this one stopped.
bool IsReceiveTimeout(const Exception& e) {
  const auto* error = dynamic_cast<const SocketException*>(&e);
  return error != nullptr && error->ErrorCode() == ETIMEDOUT;
}

}  // namespace

// --- TReceiveBuffer ----------------------------------------------------------

TReceiveBuffer::TReceiveBuffer(int blockSize) : blockSize_(blockSize) {
  blocks_.emplace_back(static_cast<size_t>(blockSize_));
}

void TReceiveBuffer::Write(std::span<const uint8_t> data) {
  {
    std::lock_guard<std::mutex> g(dataLock_);
    size_t at = 0;
    while (at < data.size()) {
      if (writeOffset_ == blockSize_) {
        blocks_.emplace_back(static_cast<size_t>(blockSize_));
        writeOffset_ = 0;
      }
      const size_t n = std::min(data.size() - at, static_cast<size_t>(blockSize_ - writeOffset_));
      std::memcpy(blocks_.back().data() + writeOffset_, data.data() + at, n);
      writeOffset_ += static_cast<int>(n);
      at += n;
    }
  }
  dataEvent_.notify_all();
  TCallbackGate::TLock g = callbackGate_.Lock();
  // A copy: the callback may replace itself.
  const std::function<void()> callback = onDataAvailable_;
  if (!callback) return;
  TCallbackGate::TCall call(callbackGate_, g);
  callback();
}

int TReceiveBuffer::CountLocked() const {
  return static_cast<int>(blocks_.size() - 1) * blockSize_ + writeOffset_ - readOffset_;
}

int TReceiveBuffer::Count() const {
  std::lock_guard<std::mutex> g(dataLock_);
  return CountLocked();
}

int TReceiveBuffer::Read(uint8_t* buffer, int count) {
  std::lock_guard<std::mutex> g(dataLock_);
  int done = 0;
  while (done < count) {
    const int end = blocks_.size() == 1 ? writeOffset_ : blockSize_;
    const int n = std::min(count - done, end - readOffset_);
    if (n > 0) {
      std::memcpy(buffer + done, blocks_.front().data() + readOffset_, static_cast<size_t>(n));
      readOffset_ += n;
      done += n;
    }
    if (readOffset_ < end) break;
    if (blocks_.size() == 1) {
      if (readOffset_ == writeOffset_) readOffset_ = writeOffset_ = 0;
      break;
    }
    blocks_.pop_front();
    readOffset_ = 0;
  }
  return done;
}

bool TReceiveBuffer::WaitFor(int count, int timeoutMs, TScErrorCode& reason) {
  reason = TScErrorCode::seConnectionTimeout;
  std::unique_lock<std::mutex> g(dataLock_);
  auto ready = [&] { return CountLocked() >= count || closed_; };
  if (timeoutMs == 0) {
    ready();
  } else if (timeoutMs < 0) {
    dataEvent_.wait(g, ready);
  } else {
    // One deadline for the whole wait, and a predicate: a write between the
    // check and the wait is never lost.
    dataEvent_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
  }
  if (CountLocked() >= count) {
    reason = TScErrorCode::seSuccess;
    return true;
  }
  if (closed_) reason = TScErrorCode::seSocketClosed;
  return false;
}

void TReceiveBuffer::Close() {
  {
    std::lock_guard<std::mutex> g(dataLock_);
    closed_ = true;
  }
  dataEvent_.notify_all();
}

void TReceiveBuffer::SetOnDataAvailable(std::function<void()> callback) {
  TCallbackGate::TLock g = callbackGate_.Lock();
  std::swap(onDataAvailable_, callback);
  callbackGate_.WaitForCalls(g);
  g.unlock();
  // The old callback (now in Callback) is freed after the lock: its
  // captures may own anything.
}

// --- TSecureController --------------------------------------------------------

TSecureController::TSecureController(TScSecurityOptions& options,
                                     THandshakeLayerFactory handshakeLayerClass)
    : options_(options),
      recordLayer_(std::make_unique<TRecordLayer>(options, std::move(handshakeLayerClass))) {}

TSecureController::~TSecureController() {
  try {
    Close();
  } catch (...) {
  }
}

bool TSecureController::Closed() const {
  std::lock_guard<std::mutex> g(lock_);
  return closed_;
}

std::unique_ptr<Exception> TSecureController::Error() const {
  std::lock_guard<std::mutex> g(lock_);
  return CloneException(error_.get());
}

TScSSLSessionInfo* TSecureController::GetSessionInfo() const {
  auto* layer = dynamic_cast<THandshakeLayer*>(&recordLayer_->HandshakeLayer());
  return layer != nullptr ? &layer->SessionInfo : nullptr;
}

void TSecureController::Connect() {
  if (!OnSend || !OnReceive) throw EScError(TScErrorCode::seInvalidInputArgs);
  if (options_.Protocols.empty()) throw EScError(TScErrorCode::seNormalConnectionIsNotSupported);
  if (options_.CipherSuites.empty()) throw EScError(TScErrorCode::seInvalidCipherAlgorithm);
  try {
    recordLayer_->StartHandshake();
    Flush();
    // A flight that failed to go out (the peer closed the connection) does
    // not end the handshake here: the peer's alert, read next, says why.
    while (recordLayer_->HandshakeInProgress()) {
      CheckError();
      if (Closed()) throw EScError(TScErrorCode::seConnectionClosed);
      ReadMore(0);
      Process();
    }
  } catch (const Exception& e) {
    RaiseIfSendFailed(e);
    throw;
  }
  // The last flight (a TLS 1.3 client's Finished) failed to go out: a
  // server that refuses it has answered with an alert.
  if (SendFailed()) ReadAfterSendFailure();
  CheckError();
  if (Closed()) throw EScError(TScErrorCode::seConnectionClosed);
}

bool TSecureController::SendFailed() const {
  std::lock_guard<std::mutex> g(lock_);
  return sendError_ != nullptr;
}

void TSecureController::RaiseIfSendFailed(const Exception& e) {
  if (!SendFailed()) return;
  CloseWithError(&e);
  CheckError();
}

void TSecureController::ReadAfterSendFailure() {
  try {
    while (!Closed()) {
      ReadMore(0);
      if (Process() == TRecordResult::rrCloseNotify) break;
    }
  } catch (const Exception& e) {
    CloseWithError(&e);
    return;
  }
  CloseWithError(nullptr);
}

void TSecureController::ReadMore(int count) {
  if (count < 1) {
    if (incoming_.Filled > incoming_.RecordStart) return;
    if (Closed()) throw EScError(TScErrorCode::seConnectionClosed);
    incoming_.EnsureCapacity(kReadChunk);
    const int n = OnReceive(incoming_.Data.data() + incoming_.Filled, kReadChunk);
    if (n < 1) throw EScError(TScErrorCode::seConnectionClosed);
    incoming_.Filled += n;
    return;
  }
  incoming_.EnsureCapacity(count);
  int done = 0;
  while (done < count) {
    if (Closed()) throw EScError(TScErrorCode::seConnectionClosed);
    const int n = OnReceive(incoming_.Data.data() + incoming_.Filled, count - done);
    if (n < 1) throw EScError(TScErrorCode::seConnectionClosed);
    incoming_.Filled += n;
    done += n;
  }
}

TRecordResult TSecureController::Process() {
  struct TFlushAfter {
    TSecureController& c;
    ~TFlushAfter() {
      if (!c.Closed()) c.Flush();
    }
  } flushAfter{*this};
  for (;;) {
    int needed = 0;
    const TRecordResult result = recordLayer_->ProcessData(incoming_, &receiveBuffer_, needed);
    if (needed > 0) {
      ReadMore(needed);
      continue;
    }
    return result;
  }
}

void TSecureController::Flush() {
  TCriticalSectionGuard guard(recordLayer_->OutputLock());
  TScPipeReader& reader = recordLayer_->PipeReader();
  TScReadResult r;
  if (!reader.TryRead(r)) return;
  // After a failed send nothing more goes out: the peer is gone, or does
  // not take what it is sent.
  if (SendFailed()) {
    reader.AdvanceTo(r.Buffer ? r.Buffer->End() : TScSequencePosition{});
    return;
  }
  try {
    if (r.Buffer) {
      TScSequencePosition p = r.Buffer->Start();
      TScMemoryRef piece;
      while (r.Buffer->TryGet(p, piece)) {
        if (piece.Length > 0) OnSend(piece.Begin(), static_cast<int>(piece.Length));
      }
      reader.AdvanceTo(r.Buffer->End());
    } else {
      reader.AdvanceTo(TScSequencePosition{});
    }
  } catch (const Exception& e) {
    if (r.Buffer) reader.AdvanceTo(r.Buffer->End());
    // Kept, not raised, and the connection stays open for reading: the
    // peer may have closed it with an alert that says why, which whoever
    // reports the failure reads first (ReadAfterSendFailure).
    std::lock_guard<std::mutex> g(lock_);
    if (!closed_ && !sendError_) sendError_ = CloneException(&e);
  }
}

int TSecureController::Write(const uint8_t* buffer, int count) {
  CheckError();
  if (Closed()) throw EScError(TScErrorCode::seConnectionClosed);
  if (recordLayer_->HandshakeInProgress()) {
    const int timeout = options_.Timeout;
    if (timeout <= 0 ||
        recordLayer_->HandshakeDoneEvent().WaitFor(std::chrono::milliseconds(timeout)) !=
            TWaitResult::wrSignaled ||
        Closed()) {
      throw EScError(TScErrorCode::seTimeoutSession);
    }
  }
  recordLayer_->SendRecord(buffer, count, TScContentType::ctApplicationData);
  Flush();
  if (SendFailed()) ReportSendFailure();
  CheckError();
  return count;
}

int TSecureController::Read(uint8_t* buffer, int count) {
  if (options_.AsyncReceive) {
    EnsureReceiving();
    CheckError();
    TScErrorCode reason;
    if (!receiveBuffer_.WaitFor(1, options_.Timeout, reason) &&
        reason == TScErrorCode::seConnectionTimeout) {
      throw SocketException(
          FormatMessage(sc_messages::kReadingTimedOut, {static_cast<long long>(options_.Timeout)}),
          503);
    }
    const int n = receiveBuffer_.Read(buffer, count);
    CheckError();
    return n;
  }
  int n = receiveBuffer_.Read(buffer, count);
  try {
    while (n == 0) {
      ReadMore(5);
      const TRecordResult result = Process();
      n = receiveBuffer_.Read(buffer, count);
      if (result == TRecordResult::rrCloseNotify) {
        CloseWithError(nullptr);
        return n;
      }
    }
  } catch (const Exception& e) {
    RaiseIfSendFailed(e);
    // The peer is gone or the records went wrong: the connection ends here,
    // on the reading thread. The reader hears why from this exception.
    if (!IsReceiveTimeout(e)) CloseWithError(nullptr);
    throw;
  }
  return n;
}

bool TSecureController::WaitForData(int timeoutMs) {
  EnsureReceiving();
  TScErrorCode reason;
  return receiveBuffer_.WaitFor(1, timeoutMs, reason);
}

void TSecureController::Shutdown() {
  CheckError();
  if (Closed()) return;
  if (recordLayer_->HandshakeInProgress()) throw EScError(TScErrorCode::seInvalidOperation);
  recordLayer_->SendCloseNotify();
  Flush();
  // Nothing is read after a close_notify: the failure is the send's.
  if (SendFailed()) CloseWithError(nullptr);
}

void TSecureController::CloseWithError(const Exception* error) {
  TCloseProc onClose;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return;
    closed_ = true;
    // A failed send is what ends the connection, unless the peer's alert
    // says why it failed.
    if (sendError_ && !IsPeerFailureAlert(error)) {
      error_ = std::move(sendError_);
    } else {
      error_ = CloneException(error);
    }
    sendError_.reset();
    // A copy: a Close on another thread may clear the field meanwhile.
    onClose = OnClose;
  }
  if (onClose) {
    try {
      onClose();
    } catch (...) {
    }
  }
  recordLayer_->SetHandshakeInProgress(false);
  receiveBuffer_.Close();
}

void TSecureController::Close() {
  CloseWithError(nullptr);
  TCloseProc onClose;
  {
    std::lock_guard<std::mutex> g(lock_);
    onClose = std::move(OnClose);
    OnClose = nullptr;
  }
  if (onClose) {
    try {
      onClose();
    } catch (...) {
    }
  }
}

void TSecureController::CheckError() {
  std::unique_ptr<Exception> e;
  {
    std::lock_guard<std::mutex> g(lock_);
    e = std::move(error_);
  }
  if (e) e->Raise();
}

// --- TSecureSocketController ---------------------------------------------------

TSecureSocketController::TSecureSocketController(TScSecurityOptions& options,
                                                 THandshakeLayerFactory handshakeLayerClass,
                                                 TCRVio& transport)
    : TSecureController(options, std::move(handshakeLayerClass)), transport_(transport) {}

TSecureSocketController::~TSecureSocketController() = default;

void TSecureSocketController::Connect() {
  receiveState_ = TReceiveState::rsNone;
  TSecureController::Connect();
  if (!options_.AsyncReceiveLoop) return;
  receiveState_ = TReceiveState::rsDeferred;
  if (notifyReceive_) {
    receiveState_ = TReceiveState::rsRunning;
    try {
      StartReceive();
    } catch (const Exception& e) {
      CloseWithError(&e);
      throw;
    }
  }
}

void TSecureSocketController::EnsureReceiving() {
  TReceiveState expected = TReceiveState::rsDeferred;
  if (!receiveState_.compare_exchange_strong(expected, TReceiveState::rsRunning)) return;
  try {
    StartReceive();
  } catch (const Exception& e) {
    // The reader finds the failure as the connection's error.
    CloseWithError(&e);
  }
}

void TSecureSocketController::ReportSendFailure() {
  TReceiveState state = receiveState_.load();
  // Nobody reads in the background yet: this thread reads, and keeps a
  // background receive from starting meanwhile.
  while (state == TReceiveState::rsNone || state == TReceiveState::rsDeferred) {
    if (receiveState_.compare_exchange_weak(state, TReceiveState::rsReadingAfterFailure)) {
      ReadAfterSendFailure();
      return;
    }
  }
  if (state == TReceiveState::rsRunning) {
    // The background receive reads the peer's last words and closes the
    // connection with them; a peer that is still there gets no longer.
    TScErrorCode reason;
    receiveBuffer_.WaitFor(std::numeric_limits<int>::max(), kReadAfterSendFailureMs, reason);
  }
  CloseWithError(nullptr);
}

void TSecureSocketController::StartReceive() {
  incoming_.EnsureCapacity(kReadChunk);
  transport_.BeginRead(incoming_.Data, incoming_.Filled, kReadChunk,
                       [this] { ReceiveCompleted(); });
}

void TSecureSocketController::ReceiveCompleted() {
  try {
    const int n = transport_.EndRead();
    if (n <= 0) {
      CloseWithError(nullptr);
      return;
    }
    incoming_.Filled += n;
    const TRecordResult result = Process();
    // An answer of this thread (a key update, a certificate) failed to go
    // out: the peer's alert, if it sent one, follows in the stream.
    if (SendFailed()) {
      ReadAfterSendFailure();
      return;
    }
    const bool closeNotify = result == TRecordResult::rrCloseNotify;
    if (closeNotify && !options_.DisableCloseSocketOnShutdownAlert) CloseWithError(nullptr);
    if (Closed()) return;
    if (closeNotify) {
      if (incoming_.Filled > incoming_.RecordStart) {
        throw EScError(TScErrorCode::seDataSentAfterShutdown);
      }
      return;
    }
    StartReceive();
  } catch (const Exception& e) {
    CloseWithError(&e);
  }
}

// --- TSecureSocket -------------------------------------------------------------

TSecureSocket::TSecureSocket(const THttpOptions* httpOptions, bool asyncReceive,
                             TIPVersion ipVersion, int port, const std::string& host,
                             const std::string& userAgent, const TProxyOptions* proxyOptions) {
  // Connecting directly instead would bypass the tunnel the caller asked
  // for, without a word.
  if (httpOptions != nullptr && httpOptions->Enabled) {
    throw EScError::CreateMsg(kHttpTunnelNotSupported);
  }
  options_.AsyncReceive = asyncReceive;
  options_.AsyncReceiveLoop = asyncReceive;
  transport_ = std::make_unique<TCRVioTcp>(proxyOptions, userAgent, host, port, ipVersion);
}

TSecureSocket::~TSecureSocket() {
  try {
    Disconnect();
  } catch (...) {
  }
  // The transport's worker may be inside the controller's completion: end
  // it before the controller goes.
  if (controller_) controller_->OnClose = nullptr;
  transport_.reset();
  controller_.reset();
}

void TSecureSocket::SetTimeout(int seconds) {
  if (seconds == timeout_) return;
  timeout_ = seconds == 0 ? 2147483647 : seconds;
  const int64_t ms = static_cast<int64_t>(timeout_) * 1000;
  options_.Timeout = ms > 2147483647 ? 2147483647 : static_cast<int32_t>(ms);
  // A negative time-out means none at the socket layer.
  const int socketSeconds = timeout_ < 0 ? 0 : timeout_;
  transport_->SetTimeout(socketSeconds);
  transport_->SetSendTimeout(socketSeconds);
}

void TSecureSocket::SetBindAddress(const std::string& address) {
  transport_->SetBindAddress(address);
  transport_->Bind();
}

void TSecureSocket::Connect(CancellationToken* token) {
  lastError_.reset();
  sendFailed_ = false;
  if (token != nullptr) token->ThrowIfCancellationRequested();
  // A cancel closes the transport under the open, which then fails at
  // once; the failure is reported as the cancel it is.
  try {
    transport_->Connect(token);
  } catch (const Exception&) {
    if (token == nullptr || !token->IsCancellationRequested()) throw;
  }
  if (token != nullptr && token->IsCancellationRequested()) {
    transport_->Close();
    throw OperationCanceledException();
  }
  if (isSecure_) StartSecure();
}

bool TSecureSocket::GetConnected() {
  return transport_ && transport_->GetConnected();
}

void TSecureSocket::SetIsSecure(bool value) {
  if (value == isSecure_) return;
  // Set before the handshake: once it completes, the receive thread may hand
  // data to a handler that reads through this socket before StartSecure
  // returns, and must find it secure. A failed handshake leaves it plain.
  isSecure_ = value;
  if (!value || !GetConnected()) return;
  try {
    StartSecure();
  } catch (...) {
    isSecure_ = false;
    throw;
  }
}

void TSecureSocket::StartSecure() {
  if (controller_) {
    controller_->RecordLayer().Reset();
    controller_->Connect();
    return;
  }
  lastError_.reset();
  failedChainProblem_ = {};
  sendFailed_ = false;
  // The transport's own asynchronous receive stops: the controller reads.
  transport_->SetAsyncReceive(false);
  controller_ = std::make_unique<TSecureSocketController>(
      options_, TClientHandshakeLayer::Factory(), *transport_);
  try {
    controller_->OnSend = [this](const uint8_t* b, int n) { WriteRaw(b, n); };
    controller_->OnReceive = [this](uint8_t* b, int n) { return ReadRaw(b, n); };
    controller_->OnClose = [this] { transport_->Close(); };
    if (onAsyncReceive_) controller_->SetOnAsyncReceive(onAsyncReceive_);
    // The whole handshake has a deadline: a peer that drips a byte per
    // period cannot hold the check for longer.
    const int64_t seconds = std::max<int64_t>(10, 2 * static_cast<int64_t>(std::max(timeout_, 0)));
    handshakeDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    inHandshake_ = true;
    controller_->Connect();
    inHandshake_ = false;
  } catch (const Exception& e) {
    inHandshake_ = false;
    KeepError(e);
    failedChainProblem_ = ServerChainProblem();
    controller_->OnClose = nullptr;
    transport_->Close();
    // The worker thread must not outlive the controller it calls.
    transport_->StopAsyncThread();
    controller_.reset();
    throw;
  }
}

void TSecureSocket::KeepError(const Exception& e) {
  lastError_ = CloneException(&e);
}

void TSecureSocket::WriteRaw(const uint8_t* buffer, int count) {
  TBytes data(buffer, buffer + count);
  int offset = 0;
  while (offset < count) {
    const int n = transport_->Write(data, offset, count - offset);
    if (n <= 0) {
      sendFailed_ = true;
      const std::string message = transport_->ErrorMessage();
      if (!message.empty()) throw SocketException(message, transport_->ErrorCode());
      throw EScError(TScErrorCode::seCannotWriteSocketData);
    }
    offset += n;
  }
}

int TSecureSocket::ReadRaw(uint8_t* buffer, int count) {
  if (sendFailed_) {
    // Only what the peer sent before it went away: it is here already.
    if (!transport_->WaitForData(TSecureController::kReadAfterSendFailureMs)) return 0;
  } else if (inHandshake_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          handshakeDeadline_ - std::chrono::steady_clock::now())
                          .count();
    // The socket's own receive time-out still bounds each read.
    const int64_t wait = timeout_ > 0 ? std::min<int64_t>(left, int64_t(timeout_) * 1000) : left;
    if (left <= 0 || !transport_->WaitForData(static_cast<int>(wait))) {
      if (!transport_->Closed()) {
        throw SocketException(SocketCallMessage(socket_messages::kErrorOnDataReading, ETIMEDOUT),
                              ETIMEDOUT);
      }
    }
  }
  TBytes data(static_cast<size_t>(count));
  const int n = transport_->ReadNoWait(data, 0, count);
  if (n < 1) {
    const std::string message = transport_->ErrorMessage();
    if (!message.empty()) throw SocketException(message, transport_->ErrorCode());
    return 0;
  }
  std::memcpy(buffer, data.data(), static_cast<size_t>(n));
  return n;
}

int TSecureSocket::Write(const uint8_t* buffer, int count) {
  if (!isSecure_) {
    WriteRaw(buffer, count);
    return count;
  }
  lastError_.reset();
  if (!GetConnected() || !controller_) throw SocketException(sc_messages::kSocketErr);
  try {
    return controller_->Write(buffer, count);
  } catch (const Exception& e) {
    KeepError(e);
    throw;
  }
}

int TSecureSocket::ReadPlain(uint8_t* buffer, int count) {
  int n = 0;
  try {
    n = ReadRaw(buffer, count);
  } catch (const Exception& e) {
    if (!IsReceiveTimeout(e)) transport_->Close();
    throw;
  }
  if (n == 0 && count > 0) transport_->Close();
  return n;
}

int TSecureSocket::Read(uint8_t* buffer, int count) {
  if (!isSecure_) return ReadPlain(buffer, count);
  lastError_.reset();
  if (!controller_) return 0;
  try {
    return controller_->Read(buffer, count);
  } catch (const Exception& e) {
    KeepError(e);
    throw;
  }
}

bool TSecureSocket::WaitForData(int timeoutMs) {
  if (!isSecure_) return transport_->WaitForData(timeoutMs);
  return controller_ && controller_->WaitForData(timeoutMs);
}

int TSecureSocket::GetAvailable() {
  if (!isSecure_) return transport_->GetAvailable();
  if (!controller_) return 0;
  controller_->EnsureReceiving();
  return controller_->GetAvailable();
}

void TSecureSocket::Shutdown() {
  if (isSecure_ && controller_ && GetConnected()) {
    try {
      controller_->Shutdown();
    } catch (...) {
    }
  } else if (!isSecure_ && GetConnected()) {
    try {
      transport_->ShutdownSocket(SHUT_RDWR);
    } catch (...) {
    }
  }
}

void TSecureSocket::Disconnect() {
  lastError_.reset();
  try {
    if (controller_) {
      controller_->Close();
    } else {
      transport_->Close();
    }
  } catch (const Exception& e) {
    KeepError(e);
    throw;
  }
}

TScSSLSessionInfo* TSecureSocket::GetSessionInfo() const {
  return controller_ ? controller_->GetSessionInfo() : nullptr;
}

const THandshakeLayer* TSecureSocket::HandshakeLayer() const {
  return controller_
             ? dynamic_cast<const THandshakeLayer*>(&controller_->RecordLayer().HandshakeLayer())
             : nullptr;
}

TScChainProblem TSecureSocket::ServerChainProblem() const {
  if (const THandshakeLayer* layer = HandshakeLayer()) return layer->ServerChainProblem();
  return failedChainProblem_;
}

std::unique_ptr<Exception> TSecureSocket::GetLastError() const {
  if (lastError_) return CloneException(lastError_.get());
  if (controller_) return controller_->Error();
  if (!isSecure_ && !transport_->ErrorMessage().empty()) {
    return std::make_unique<SocketException>(transport_->ErrorMessage(), transport_->ErrorCode());
  }
  return nullptr;
}

bool TSecureSocket::HasData() const {
  return controller_ ? controller_->GetAvailable() > 0 : transport_->GetConnected();
}

void TSecureSocket::SetOnAsyncReceive(std::function<void()> callback) {
  onAsyncReceive_ = std::move(callback);
  if (controller_) {
    controller_->SetOnAsyncReceive(onAsyncReceive_);
    return;
  }
  // The plain connection: the transport announces waiting data itself. Off
  // first, so that its worker is not inside the old handler while it is
  // replaced (unless that handler is what replaces it).
  transport_->SetAsyncReceive(false);
  if (onAsyncReceive_) {
    transport_->SetOnAsyncReceive([callback = onAsyncReceive_](TCRVio*) { callback(); });
    transport_->SetAsyncReceive(true);
  } else {
    transport_->SetOnAsyncReceive(nullptr);
  }
}

}  // namespace orvelle
