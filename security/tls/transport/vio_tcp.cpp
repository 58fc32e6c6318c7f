#include "security/tls/transport/vio_tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <mutex>

#include "security/tls/transport/socket_messages.h"

namespace orvelle {

namespace sm = socket_messages;

// What the connector thread and the transport that started it share. The
// transport may give up on the connector (time-out, abort) while the thread
// still runs; whichever of the two first clears Attached under Lock decides
// who owns the result.
struct TConnectorState {
  std::mutex Lock;
  // The transport still waits for this connector's result.
  bool Attached = true;
  bool Finished = false;
  std::atomic<bool> Aborted{false};
  std::atomic<bool> Resolving{false};
  // Readable once aborted, so a connect in progress wakes at once.
  int WakeFd = -1;

  std::string Host;
  int Port = 0;
  TIPVersion IPVersion = TIPVersion::ivIPv4;
  bool IsClient = true;
  int TimeoutMs = 0;

  // In: a socket made by Bind; out: the opened socket.
  int Socket = -1;
  int ErrorCode = 0;
  std::string ErrorMessage;
  std::optional<TResolvedAddress> Address;
  // The transport's event; only touched while Attached.
  TEvent* ConnectEvent = nullptr;

  TConnectorState() { WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
  ~TConnectorState() {
    if (Socket >= 0) ::close(Socket);
    if (WakeFd >= 0) ::close(WakeFd);
  }

  void Abort() {
    Aborted = true;
    if (WakeFd >= 0) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(WakeFd, &one, sizeof one);
    }
  }
};

namespace {

struct TOpenRequest {
  std::string Host;
  int Port = 0;
  bool IsClient = true;
  TIPVersion IPVersion = TIPVersion::ivIPv4;
  // The whole open's time-out, shared among the addresses; 0 for none.
  int TimeoutMs = 0;
  // The last attempt ends with the time-out as well (no caller waits for
  // the open with a time-out of its own).
  bool BoundLast = false;
};

void SetPort(TResolvedAddress& address, int port) {
  uint16_t p = htons(static_cast<uint16_t>(port));
  if (address.Family() == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&address.Address)->sin_port = p;
  } else if (address.Family() == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&address.Address)->sin6_port = p;
  }
}

void SwitchOnKeepAlive(int fd) {
  // Probe after 15 s of silence, then every second: a dead peer is noticed
  // long before the system's default of two hours.
  int on = 1;
  int idle = 15;
  int interval = 1;
  int count = 10;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// Connects without blocking and waits for the outcome together with the
// abort descriptor, at most TimeoutMs when that is positive. Returns 0, an
// errno value (ETIMEDOUT when the time ran out), or -1 when aborted.
int ConnectAbortable(int fd, const TResolvedAddress& address, const std::atomic<bool>& aborted,
                     int wakeFd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int result = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.Address), address.Length) != 0) {
    result = errno;
    if (result == EINPROGRESS || result == EINTR) {
      result = 0;
      for (;;) {
        if (aborted) {
          result = -1;
          break;
        }
        // Without a wake descriptor the abort flag is looked at now and then.
        int wait = wakeFd >= 0 ? -1 : 100;
        if (timeoutMs > 0) {
          // Rounded up: the time runs out only once the deadline has passed,
          // never a fraction of a millisecond before it.
          const auto left =
              std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
          if (left <= 0) {
            result = ETIMEDOUT;
            break;
          }
          wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, wait);
        if (n < 0) {
          if (errno == EINTR) continue;
          result = errno;
          break;
        }
        if (aborted || (wakeFd >= 0 && fds[1].revents != 0)) {
          result = -1;
          break;
        }
        if (fds[0].revents != 0) {
          int error = 0;
          socklen_t len = sizeof error;
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
          result = error;
          break;
        }
      }
    }
  }
  ::fcntl(fd, F_SETFL, flags);
  return result;
}

// Opens a socket to (or, for a server, bound at) Host and Port. Failures
// are returned in Code and Message. A client tries the resolved addresses
// in turn, the next one when an attempt fails, so a host whose first
// address does not answer (or has only IPv6 addresses) is still reached;
// with a time-out each attempt but the last gets an equal share of what is
// left of it.
// A socket made by Bind (Fd given) is tried with the first address only.
bool OpenSocket(const TOpenRequest& request, const std::atomic<bool>& aborted,
                std::atomic<bool>* resolving, int wakeFd, int& fd, int& code, std::string& message,
                std::optional<TResolvedAddress>& address) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  code = 0;
  message.clear();
  bool result = false;
  if (resolving != nullptr) {
    // Announce the lookup before looking at the abort flag: an abort that
    // comes first is seen here, one that comes later sees Resolving and does
    // not wait for a lookup that may never return.
    *resolving = true;
    if (aborted) {
      *resolving = false;
      if (fd != -1) ::close(fd);
      fd = -1;
      return false;
    }
  }
  TResolveResult resolved = TCRVioTcp::ResolveHost(request.Host, request.IPVersion);
  if (resolving != nullptr) *resolving = false;

  if (resolved.Code != 0 || resolved.Addresses.empty()) {
    code = resolved.Code != 0 ? resolved.Code : EAI_NONAME;
    message = FormatSocketMessage(sm::kUnknownHost, {request.Host}, code);
  } else {
    const bool bound = fd != -1;
    const size_t attempts =
        request.IsClient && !bound ? resolved.Addresses.size() : static_cast<size_t>(1);
    for (size_t i = 0; i < attempts && !result && !aborted; ++i) {
      TResolvedAddress entry = resolved.Addresses[i];
      code = 0;
      message.clear();
      if (fd == -1) {
        fd = ::socket(entry.Family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
          fd = -1;
          code = errno;
          message = SocketCallMessage(sm::kCannotCreateSocket, code);
          continue;
        }
        SwitchOnKeepAlive(fd);
      }
      SetPort(entry, request.Port);
      if (request.IsClient) {
        // The last attempt runs until the caller's own time-out ends it.
        int share = 0;
        if (request.TimeoutMs > 0 && (i + 1 < attempts || request.BoundLast)) {
          const auto used =
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
          const int64_t left = std::max<int64_t>(1, int64_t{request.TimeoutMs} - used);
          share = static_cast<int>(left / static_cast<int64_t>(attempts - i));
          if (share < 1) share = 1;
        }
        int error = ConnectAbortable(fd, entry, aborted, wakeFd, share);
        if (error > 0) {
          code = error;
          message = SocketCallMessage(sm::kCannotConnect, request.Host, code);
        } else {
          result = error == 0;
        }
      } else {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&entry.Address), entry.Length) != 0) {
          code = errno;
          message = SocketCallMessage(sm::kCannotBind, request.Host, code);
        } else {
          result = true;
        }
      }
      if (result && !aborted) address = entry;
      if (!result && fd != -1) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  if ((!result || aborted) && fd != -1) {
    ::close(fd);
    fd = -1;
  }
  return result && !aborted;
}

void ConnectorBody(std::shared_ptr<TConnectorState> state) {
  TOpenRequest request;
  int fd;
  {
    std::lock_guard g(state->Lock);
    request = {state->Host, state->Port, state->IsClient, state->IPVersion, state->TimeoutMs};
    fd = state->Socket;
    state->Socket = -1;
  }
  int code = 0;
  std::string message;
  std::optional<TResolvedAddress> address;
  try {
    OpenSocket(request, state->Aborted, &state->Resolving, state->WakeFd, fd, code, message,
               address);
  } catch (const std::exception& e) {
    message = e.what();
  }
  std::lock_guard g(state->Lock);
  state->Finished = true;
  if (state->Attached) {
    state->Socket = fd;
    state->ErrorCode = code;
    state->ErrorMessage = std::move(message);
    state->Address = address;
    state->ConnectEvent->SetEvent();
  } else if (fd != -1) {
    ::close(fd);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TConnector

TConnector::TConnector(std::shared_ptr<TConnectorState> state) : state_(std::move(state)) {
  thread_ = std::thread(ConnectorBody, state_);
}

TConnector::~TConnector() {
  if (thread_.joinable()) {
    state_->Abort();
    Release();
  }
}

void TConnector::Release() {
  if (!thread_.joinable()) return;
  // Only name resolution cannot be woken; a thread stuck there finishes on
  // its own and cleans up after itself through the shared state.
  if (state_->Resolving) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

// ---------------------------------------------------------------------------
// TCRVioTcp

namespace {

// The open's test seam (SetOpenStartHook). The flag spares every open the
// lock while no hook is installed.
std::atomic<bool> openStartHookSet{false};
std::mutex openStartHookLock;
std::shared_ptr<const std::function<void()>> openStartHook;

void RunOpenStartHook() {
  if (!openStartHookSet.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::function<void()>> hook;
  {
    std::lock_guard g(openStartHookLock);
    hook = openStartHook;
  }
  if (hook && *hook) (*hook)();
}

}  // namespace

void TCRVioTcp::SetOpenStartHook(std::function<void()> hook) {
  std::lock_guard g(openStartHookLock);
  openStartHookSet.store(static_cast<bool>(hook), std::memory_order_release);
  openStartHook = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

TCRVioTcp::TCRVioTcp() = default;

TCRVioTcp::TCRVioTcp(const TProxyOptions* proxyOptions, std::string userAgent, std::string hostName,
                     int port, TIPVersion ipVersion)
    : TCRVioSocket(std::move(hostName), port, ipVersion), userAgent_(std::move(userAgent)) {
  if (proxyOptions != nullptr) proxyOptions_.Assign(*proxyOptions);
}

TCRVioTcp::~TCRVioTcp() {
  AbortConnector();
  DestroyTransport();
}

bool TCRVioTcp::IsIPv6Literal(const std::string& host) {
  if (host.find(':') == std::string::npos) return false;
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !(std::isalnum(u) || c == '%' || c == '/' || c == ':')) return false;
  }
  return true;
}

TResolveResult TCRVioTcp::ResolveHost(const std::string& host, TIPVersion ipVersion) {
  int family = AF_UNSPEC;
  switch (ipVersion) {
    case TIPVersion::ivIPv4:
      family = AF_INET;
      break;
    case TIPVersion::ivIPv6:
      family = IsIPv6Literal(host) ? AF_INET6 : AF_UNSPEC;
      break;
    case TIPVersion::ivIPBoth:
      family = AF_UNSPEC;
      break;
  }
  return GetNameResolver()->Resolve(host, family);
}

std::optional<TResolvedAddress> TCRVioTcp::RemoteAddress() {
  std::lock_guard g(socketLock_);
  return remoteAddress_;
}

void TCRVioTcp::AbortConnector() {
  std::shared_ptr<TConnector> connector;
  {
    std::lock_guard g(socketLock_);
    aborted_ = true;
    if (inlineOpen_) {
      // An open on the caller's thread: wake it.
      inlineOpen_->Abort();
      inlineOpen_.reset();
    }
    connector = std::move(connector_);
    if (connector) {
      TConnectorState& state = connector->State();
      std::lock_guard g2(state.Lock);
      if (state.Attached) {
        state.Attached = false;
        state.Abort();
        // A result that arrived but was not taken yet is dropped here.
        if (state.Socket >= 0) {
          ::close(state.Socket);
          state.Socket = -1;
        }
      }
    }
  }
  if (connector) {
    connectEvent_.SetEvent();
    connector->Release();
  }
}

bool TCRVioTcp::WaitForConnector(TConnector&, int milliseconds, std::string& message) {
  message.clear();
  return connectEvent_.WaitFor(std::chrono::milliseconds(milliseconds)) == TWaitResult::wrSignaled;
}

bool TCRVioTcp::OpenWithConnector(const std::string& host, int port, int bound) {
  // An address literal needs no lookup, and so nothing that could block
  // beyond the time-out: it is opened on this thread, without the hand-over
  // to a connector thread and back (which costs more than the connect on a
  // busy machine).
  TResolvedAddress literal;
  if (ParseNumericAddress(host, AF_UNSPEC, literal)) return OpenInline(host, port, bound);
  connectEvent_.ResetEvent();
  auto state = std::make_shared<TConnectorState>();
  state->Host = host;
  state->Port = port;
  state->IPVersion = ipVersion_;
  state->IsClient = isClient_;
  state->Socket = bound;
  state->TimeoutMs =
      static_cast<int>(std::min<int64_t>(static_cast<int64_t>(connectionTimeout_) * 1000, INT_MAX));
  state->ConnectEvent = &connectEvent_;
  std::shared_ptr<TConnector> started;
  {
    std::lock_guard g(socketLock_);
    // A Close from another thread since this open began: no thread is
    // started (the state closes the socket made by Bind).
    if (aborted_) {
      SetErrorMessage(sm::kSocketAborted);
      return false;
    }
    connector_ = std::make_shared<TConnector>(state);
    started = connector_;
  }

  const int64_t wanted = static_cast<int64_t>(connectionTimeout_) * 1000;
  const int milliseconds = static_cast<int>(std::min<int64_t>(wanted, INT_MAX));
  std::string message;
  WaitForConnector(*started, milliseconds, message);

  std::shared_ptr<TConnector> mine;
  bool ok = false;
  bool timedOut = false;
  {
    std::lock_guard g(socketLock_);
    if (connector_ == started) {
      mine = std::move(connector_);
      std::lock_guard g2(state->Lock);
      if (state->Finished) {
        int fd = state->Socket;
        state->Socket = -1;
        state->Attached = false;
        if (fd != -1) socket_ = std::make_shared<TSocketHandle>(fd);
        remoteAddress_ = state->Address;
        SetError(state->ErrorMessage, state->ErrorCode);
        ok = state->ErrorMessage.empty() && fd != -1;
      } else {
        state->Attached = false;
        state->Abort();
        timedOut = true;
      }
    }
  }
  if (mine) {
    mine->Release();
  } else {
    // Another thread closed the transport while we waited.
    SetErrorMessage(sm::kSocketAborted);
    return false;
  }
  if (timedOut) {
    aborted_ = true;
    SetErrorMessage(!message.empty() ? message
                                     : FormatSocketMessage(sm::kConnectionTimeout, {host}, 0));
    return false;
  }
  return ok;
}

bool TCRVioTcp::OpenInline(const std::string& host, int port, int bound) {
  using Clock = std::chrono::steady_clock;
  const int milliseconds =
      static_cast<int>(std::min<int64_t>(static_cast<int64_t>(connectionTimeout_) * 1000, INT_MAX));
  // The connector state only serves as the abort signal here.
  auto state = std::make_shared<TConnectorState>();
  {
    std::lock_guard g(socketLock_);
    // A Close from another thread since this open began ends it here; one
    // that comes later finds inlineOpen_ and wakes the connect.
    if (aborted_) {
      if (bound != -1) ::close(bound);
      SetErrorMessage(sm::kSocketAborted);
      return false;
    }
    inlineOpen_ = state;
  }
  TOpenRequest request{host, port, isClient_, ipVersion_, milliseconds, true};
  const auto start = Clock::now();
  int fd = bound;
  int code = 0;
  std::string message;
  std::optional<TResolvedAddress> address;
  bool ok = false;
  try {
    ok = OpenSocket(request, state->Aborted, nullptr, state->WakeFd, fd, code, message, address);
  } catch (...) {
    if (fd != -1) ::close(fd);
    std::lock_guard g(socketLock_);
    if (inlineOpen_ == state) inlineOpen_.reset();
    throw;
  }
  bool abortedByOther;
  {
    std::lock_guard g(socketLock_);
    abortedByOther = inlineOpen_ != state;
    inlineOpen_.reset();
    if (ok && !abortedByOther) {
      socket_ = std::make_shared<TSocketHandle>(fd);
      fd = -1;
      remoteAddress_ = address;
    }
  }
  if (fd != -1) ::close(fd);
  if (abortedByOther) {
    // Another thread closed the transport meanwhile.
    SetErrorMessage(sm::kSocketAborted);
    return false;
  }
  if (!ok && Clock::now() - start >= std::chrono::milliseconds(milliseconds)) {
    aborted_ = true;
    SetError(FormatSocketMessage(sm::kConnectionTimeout, {host}, 0), 0);
    return false;
  }
  SetError(std::move(message), code);
  return ok;
}

void TCRVioTcp::ApplyClientOptions() {
  auto handle = AcquireSocket();
  if (!handle) return;
  int fd = handle->Fd();
  if (isClient_) {
    int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) RaiseOSError(errno);
  }
  if (sendTimeout_ != 0) ApplySendTimeout(fd);
  ApplyReceiveTimeout(fd);
  if (sendBufferSize_ != kDefaultBufferSize) ApplySendBufferSize(fd);
  if (receiveBufferSize_ != kDefaultBufferSize) ApplyReceiveBufferSize(fd);
}

bool TCRVioTcp::DoConnect() {
  BeginOpen();
  return OpenPrepared();
}

void TCRVioTcp::BeginOpen() {
  AbortConnector();
  {
    std::lock_guard g(socketLock_);
    remoteAddress_.reset();
    // From here on a Close from another thread ends this open; one that
    // came before belonged to the previous connection. An Abort stays.
    aborted_ = abortedForGood_;
  }
  // Not closed any more only now: a Close that comes between the two finds
  // the open aborted, and none leaves a socket open behind a closed
  // transport.
  TCRVio::DoConnect();
  ClearError();
}

bool TCRVioTcp::OpenPrepared() {
  if (aborted_) {
    CloseSocket();
    SetErrorMessage(sm::kSocketAborted);
    return false;
  }
  if (hostName_.empty()) hostName_ = "localhost";

  if (proxyOptions_.SocksVersion() == TCRSocksVersion::svNoSocks && proxyOptions_.OwnHttpProxy()) {
    proxyOptions_.SetHostname("");
  }

  std::string host;
  int port;
  std::string systemHost;
  int systemPort = 0;
  if (!isClient_) {
    host = bindAddress_;
    port = localPort_;
  } else if (proxyOptions_.UseSystemSettings() &&
             proxyOptions_.GetSystemProxy(systemHost, systemPort)) {
    host = systemHost;
    port = systemPort;
  } else if (!proxyOptions_.Hostname().empty()) {
    host = proxyOptions_.Hostname();
    port = proxyOptions_.Port();
  } else {
    host = hostName_;
    port = port_;
  }

  // A socket made by Bind is the one to connect.
  int bound = DetachSocket();
  bool result;
  if (connectionTimeout_ < 1) {
    int fd = bound;
    int code = 0;
    std::string message;
    std::optional<TResolvedAddress> address;
    try {
      result = OpenSocket({host, port, isClient_, ipVersion_}, aborted_, nullptr, -1, fd, code,
                          message, address);
    } catch (...) {
      // A resolver that raises must not leak the socket made by Bind.
      if (fd != -1) ::close(fd);
      throw;
    }
    SetError(std::move(message), code);
    if (result && !InstallSocket(fd)) {
      result = false;
      SetErrorMessage(sm::kSocketAborted);
    }
    if (result) {
      std::lock_guard g(socketLock_);
      remoteAddress_ = address;
    }
  } else {
    result = OpenWithConnector(host, port, bound);
  }

  if (result) {
    try {
      ApplyClientOptions();
    } catch (...) {
      CloseSocket();
      throw;
    }
  } else {
    CloseSocket();
  }
  return result;
}

void TCRVioTcp::RaiseRecordedError() {
  std::string message = ErrorMessage();
  if (message.empty()) throw SocketException(sm::kUnknownSocketError, ErrorCode());
  throw SocketException(message, ErrorCode());
}

void TCRVioTcp::Connect(CancellationToken* token) {
  RunOpenStartHook();
  isClient_ = true;
  BeginOpen();
  // Registered only now that the open has begun: a cancel that came
  // earlier closes the transport at once here, and is not taken for the
  // end of the previous connection.
  TCancellationRegistration registration(token, [this] { Close(); });
  if (!OpenPrepared()) RaiseRecordedError();
  if (proxyOptions_.Hostname().empty() && !proxyOptions_.UsingSystemProxy()) return;
  // The receive time-out bounds the whole negotiation, so a proxy that
  // trickles its answer cannot hold the open longer.
  negotiationDeadline_.reset();
  if (receiveTimeout_ > 0) {
    negotiationDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(receiveTimeout_);
  }
  try {
    switch (proxyOptions_.SocksVersion()) {
      case TCRSocksVersion::svNoSocks:
        NegotiateHttpProxy();
        break;
      case TCRSocksVersion::svSocks4:
        NegotiateSocks4();
        break;
      case TCRSocksVersion::svSocks5:
        NegotiateSocks5();
        break;
    }
  } catch (...) {
    negotiationDeadline_.reset();
    CloseSocket();
    throw;
  }
  negotiationDeadline_.reset();
}

void TCRVioTcp::Bind() {
  if (GetConnected()) throw SocketException(sm::kSocketError);
  if (bindAddress_.empty()) bindAddress_ = ipVersion_ == TIPVersion::ivIPv4 ? "0.0.0.0" : "::";
  isClient_ = false;
  bool ok;
  try {
    ok = DoConnect();
  } catch (...) {
    isClient_ = true;
    throw;
  }
  isClient_ = true;
  if (!ok) RaiseRecordedError();
}

void TCRVioTcp::Close() {
  AbortConnector();
  TCRVioSocket::Close();
}

void TCRVioTcp::Abort() {
  {
    std::lock_guard g(socketLock_);
    abortedForGood_ = true;
  }
  Close();
}

template <typename Io>
int TCRVioTcp::TransferNoWait(const char* failureMessage, Io io) {
  auto handle = AcquireSocket();
  if (!handle) throw SocketException(sm::kSocketNotConnected);
  ClearError();
  ssize_t n;
  do {
    n = io(handle->Fd());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int code = errno;
    // The socket's time-out option ends a waiting call with EAGAIN, whose
    // text ("Resource temporarily unavailable") hides what happened.
    if (code == EAGAIN || code == EWOULDBLOCK) code = ETIMEDOUT;
    SetError(SocketCallMessage(failureMessage, code), code);
    return 0;
  }
  return static_cast<int>(n);
}

int TCRVioTcp::ReadNoWait(TBytes& buffer, int offset, int count) {
  CheckRange(buffer.size(), offset, count);
  const int n = TransferNoWait(sm::kErrorOnDataReading, [&](int fd) {
    return ::recv(fd, buffer.data() + offset, static_cast<size_t>(count), 0);
  });
  NoteReceived(n);
  return n;
}

int TCRVioTcp::WriteNoWait(const TBytes& buffer, int offset, int count) {
  CheckRange(buffer.size(), offset, count);
  return TransferNoWait(sm::kErrorOnDataWriting, [&](int fd) {
    // A peer that reset the connection must not kill the process with SIGPIPE.
    return ::send(fd, buffer.data() + offset, static_cast<size_t>(count), MSG_NOSIGNAL);
  });
}

int TCRVioTcp::Write(const TBytes& buffer, int offset, int count) {
  if (!GetConnected()) {
    SetError(sm::kInvalidDataWriting, 0);
    return 0;
  }
  return TCRVioSocket::Write(buffer, offset, count);
}

int TCRVioTcp::GetAvailable() {
  auto handle = AcquireSocket();
  if (!handle) throw SocketException(sm::kSocketNotConnected);
  int available = 0;
  if (::ioctl(handle->Fd(), FIONREAD, &available) != 0) {
    int code = errno;
    std::string message = SocketCallMessage(sm::kErrorOnRetrievingOptions, code);
    SetError(message, code);
    throw SocketException(message, code);
  }
  return available;
}

}  // namespace orvelle
