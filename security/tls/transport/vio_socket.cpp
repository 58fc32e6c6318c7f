#include "security/tls/transport/vio_socket.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "security/runtime/system_error.h"
#include "security/tls/transport/socket_messages.h"

namespace orvelle {

namespace {

timeval MillisecondsToTimeval(int64_t ms) {
  // A negative setting means no limit, like 0; the system would refuse it.
  if (ms < 0) ms = 0;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

}  // namespace

TSocketHandle::~TSocketHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int TSocketHandle::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

TCRVioSocket::TCRVioSocket() = default;

TCRVioSocket::TCRVioSocket(std::string hostName, int port, TIPVersion ipVersion)
    : hostName_(std::move(hostName)), port_(port), ipVersion_(ipVersion) {}

TCRVioSocket::~TCRVioSocket() {
  DestroyTransport();
  if (arrivalPollFd_ >= 0) ::close(arrivalPollFd_);
  if (arrivalWakeFd_ >= 0) ::close(arrivalWakeFd_);
}

std::shared_ptr<TSocketHandle> TCRVioSocket::AcquireSocket() {
  std::lock_guard g(socketLock_);
  return socket_;
}

bool TCRVioSocket::InstallSocket(int fd) {
  auto handle = std::make_shared<TSocketHandle>(fd);
  std::shared_ptr<TSocketHandle> previous;
  std::lock_guard g(socketLock_);
  // A Close from another thread that came after the connect finished but
  // before the socket was stored wins: the socket is closed, not kept open
  // behind a closed transport. (Both handles close after the lock is freed.)
  if (aborted_) return false;
  previous = std::move(socket_);
  socket_ = std::move(handle);
  return true;
}

int TCRVioSocket::DetachSocket() {
  std::lock_guard g(socketLock_);
  if (!socket_) return -1;
  // Nobody else may hold the handle while an open hands the descriptor on;
  // a shared one is left to its other users and a new socket is made.
  if (socket_.use_count() > 1) {
    socket_.reset();
    return -1;
  }
  int fd = socket_->Release();
  socket_.reset();
  return fd;
}

int TCRVioSocket::GetSocket() {
  std::lock_guard g(socketLock_);
  return socket_ ? socket_->Fd() : -1;
}

bool TCRVioSocket::GetConnected() {
  return GetSocket() != -1;
}

void TCRVioSocket::CloseSocket() {
  std::shared_ptr<TSocketHandle> handle;
  {
    std::lock_guard g(socketLock_);
    aborted_ = true;
    handle = std::move(socket_);
    socket_.reset();
    // Closing a descriptor does not wake a thread blocked on it; shutting it
    // down does. The last user closes it afterwards.
    if (handle && handle.use_count() > 1) ::shutdown(handle->Fd(), SHUT_RDWR);
  }
}

void TCRVioSocket::Shutdown() {
  if (auto handle = AcquireSocket()) ::shutdown(handle->Fd(), SHUT_WR);
}

void TCRVioSocket::ShutdownSocket(int how) {
  if (auto handle = AcquireSocket()) ::shutdown(handle->Fd(), how);
}

bool TCRVioSocket::WaitForData(int timeoutMs) {
  auto handle = AcquireSocket();
  if (!handle) throw SocketException(socket_messages::kSocketNotConnected);
  SetErrorMessage(std::string());
  pollfd pfd{handle->Fd(), POLLIN, 0};
  const bool unlimited = timeoutMs < 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
  int rc;
  for (;;) {
    int wait = -1;
    if (!unlimited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    rc = ::poll(&pfd, 1, wait);
    if (rc >= 0 || errno != EINTR) break;
  }
  if (rc >= 0) {
    SetErrorCode(0);
    return rc > 0 && pfd.revents != 0;
  }
  int code = errno;
  SetErrorCode(code);
  if (!AcquireSocket()) return false;
  std::string message = SocketCallMessage(socket_messages::kErrorOnDataWaiting, code);
  SetErrorMessage(message);
  throw SocketException(message, code);
}

bool TCRVioSocket::PrepareArrivalWait() {
  std::lock_guard g(arrivalLock_);
  if (arrivalPollFd_ >= 0) return true;
  const int poll = ::epoll_create1(EPOLL_CLOEXEC);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake;
  if (poll < 0 || wake < 0 || ::epoll_ctl(poll, EPOLL_CTL_ADD, wake, &event) != 0) {
    if (poll >= 0) ::close(poll);
    if (wake >= 0) ::close(wake);
    return false;
  }
  arrivalWakeFd_ = wake;
  arrivalPollFd_ = poll;
  return true;
}

void TCRVioSocket::ResetArrivals() {
  // Made here, before the worker waits, so that no wake-up can come too
  // early to be seen.
  PrepareArrivalWait();
  arrivalsReset_ = true;
  InterruptArrivalWait();
}

void TCRVioSocket::InterruptArrivalWait() {
  const int wake = arrivalWakeFd_;
  if (wake < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
}

void TCRVioSocket::NoteReceived(int count) {
  if (count <= 0) return;
  bytesReceived_ += static_cast<uint64_t>(count);
  if (arrivalWaiting_) InterruptArrivalWait();
}

bool TCRVioSocket::StreamEnded(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) != 1) return false;
  // Readable with nothing to read: the end of the stream, or an error that
  // the next receive reports.
  int available = 0;
  return ::ioctl(fd, FIONREAD, &available) != 0 || available == 0;
}

bool TCRVioSocket::WaitForArrival() {
  auto handle = AcquireSocket();
  if (!handle) {
    if (Closed()) return false;
    throw SocketException(socket_messages::kSocketNotConnected);
  }
  if (!PrepareArrivalWait()) return WaitForData(-1);
  const int fd = handle->Fd();
  if (arrivalSocket_.lock() != handle) {
    // A socket of a new open: registered afresh (the poll forgot a closed
    // one), and what waits in it is news.
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = fd;
    if (::epoll_ctl(arrivalPollFd_, EPOLL_CTL_ADD, fd, &event) != 0 &&
        (errno != EEXIST || ::epoll_ctl(arrivalPollFd_, EPOLL_CTL_MOD, fd, &event) != 0)) {
      return WaitForData(-1);
    }
    arrivalSocket_ = handle;
    arrivalsReset_ = true;
  }
  struct TWaiting {
    std::atomic<bool>& flag;
    ~TWaiting() { flag = false; }
  } waiting{arrivalWaiting_};
  // Up before the counts are read: a receive that the counts miss wakes
  // the wait below.
  arrivalWaiting_ = true;
  if (arrivalsReset_.exchange(false)) {
    reportedTotal_ = bytesReceived_;
    reportedEnd_ = false;
  }
  // Received first: a receive in between then makes the total look
  // smaller, never larger, and its wake-up has it counted again.
  const uint64_t received = bytesReceived_;
  int available = 0;
  if (::ioctl(fd, FIONREAD, &available) != 0) available = 0;
  const uint64_t total = received + static_cast<uint64_t>(available);
  if (total > reportedTotal_) {
    reportedTotal_ = total;
    return true;
  }
  if (available == 0 && !reportedEnd_ && StreamEnded(fd)) {
    reportedEnd_ = true;
    return true;
  }
  epoll_event events[2];
  int n;
  do {
    n = ::epoll_wait(arrivalPollFd_, events, 2, -1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int code = errno;
    SetErrorCode(code);
    if (!AcquireSocket()) return false;
    std::string message = SocketCallMessage(socket_messages::kErrorOnDataWaiting, code);
    SetErrorMessage(message);
    throw SocketException(message, code);
  }
  for (int i = 0; i < n; ++i) {
    if (events[i].data.fd != arrivalWakeFd_) continue;
    uint64_t count;
    [[maybe_unused]] ssize_t r = ::read(arrivalWakeFd_, &count, sizeof count);
  }
  // Whatever woke the wait, the caller looks at its state and comes back.
  return false;
}

void TCRVioSocket::RaiseOSError(int code) {
  throw Exception(
      FormatSocketMessage(socket_messages::kSystemError, {SystemErrorText(code)}, code));
}

void TCRVioSocket::ApplySendTimeout(int fd) {
  timeval tv = MillisecondsToTimeval(static_cast<int64_t>(sendTimeout_) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) RaiseOSError(errno);
}

void TCRVioSocket::ApplyReceiveTimeout(int fd) {
  timeval tv = MillisecondsToTimeval(static_cast<int64_t>(receiveTimeout_) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) RaiseOSError(errno);
}

void TCRVioSocket::ApplySendBufferSize(int fd) {
  if (sendBufferSize_ <= 0) return;
  int value = sendBufferSize_;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &value, sizeof value) != 0) RaiseOSError(errno);
}

void TCRVioSocket::ApplyReceiveBufferSize(int fd) {
  int value = receiveBufferSize_;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof value) != 0) RaiseOSError(errno);
}

void TCRVioSocket::SetSendTimeout(int value) {
  if (value == sendTimeout_) return;
  sendTimeout_ = value;
  if (value <= 0) return;
  if (auto handle = AcquireSocket()) ApplySendTimeout(handle->Fd());
}

void TCRVioSocket::SetReceiveTimeout(int value) {
  if (value == receiveTimeout_) return;
  receiveTimeout_ = value;
  if (auto handle = AcquireSocket()) ApplyReceiveTimeout(handle->Fd());
}

void TCRVioSocket::SetSendBufferSize(int value) {
  if (value == sendBufferSize_) return;
  sendBufferSize_ = value;
  if (auto handle = AcquireSocket()) ApplySendBufferSize(handle->Fd());
}

void TCRVioSocket::SetReceiveBufferSize(int value) {
  if (value == receiveBufferSize_) return;
  receiveBufferSize_ = value;
  if (auto handle = AcquireSocket()) ApplyReceiveBufferSize(handle->Fd());
}

void TCRVioSocket::SetBindAddress(std::string value) {
  if (GetConnected()) {
    SetError(socket_messages::kCannotChangeHost, 0);
    throw SocketException(socket_messages::kCannotChangeHost);
  }
  bindAddress_ = std::move(value);
}

}  // namespace orvelle
