#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "security/tls/transport/vio.h"

namespace orvelle {

// An open socket descriptor, shared by the threads that use it. The
// descriptor is closed when the last user lets go, so a thread blocked on it
// never finds its number reused by another open.
class TSocketHandle {
 public:
  explicit TSocketHandle(int fd) : fd_(fd) {}
  ~TSocketHandle();
  TSocketHandle(const TSocketHandle&) = delete;
  TSocketHandle& operator=(const TSocketHandle&) = delete;

  int Fd() const { return fd_; }
  // Takes the descriptor out; the handle then closes nothing.
  int Release();

 private:
  int fd_;
};

// The socket part of a transport: the handle, host and port, time-outs and
// buffer sizes, closing and waiting for data.
class TCRVioSocket : public TCRVio {
 public:
  static constexpr int kDefaultBufferSize = 8192;

  TCRVioSocket();
  TCRVioSocket(std::string hostName, int port, TIPVersion ipVersion);
  ~TCRVioSocket() override;

  int GetConnectionTimeout() override { return connectionTimeout_; }
  void SetConnectionTimeout(int value) override { connectionTimeout_ = value; }
  int GetSendTimeout() override { return sendTimeout_; }
  void SetSendTimeout(int value) override;
  int GetReceiveTimeout() override { return receiveTimeout_; }
  void SetReceiveTimeout(int value) override;
  bool GetConnected() override;
  // Ends the sending direction.
  void Shutdown() override;
  void Disconnect() override { CloseSocket(); }
  bool WaitForData(int timeoutMs) override;

  virtual void CloseSocket();
  // The descriptor, -1 when there is none.
  int GetSocket();
  // shutdown() with the given direction (SHUT_RD, SHUT_WR, SHUT_RDWR).
  void ShutdownSocket(int how);

  const std::string& HostName() const { return hostName_; }
  void SetHostName(std::string value) { hostName_ = std::move(value); }
  int Port() const { return port_; }
  void SetPort(int value) { port_ = value; }
  TIPVersion IPVersion() const { return ipVersion_; }
  void SetIPVersion(TIPVersion value) { ipVersion_ = value; }
  const std::string& BindAddress() const { return bindAddress_; }
  // Raises while connected.
  void SetBindAddress(std::string value);
  int SendBufferSize() const { return sendBufferSize_; }
  void SetSendBufferSize(int value);
  int ReceiveBufferSize() const { return receiveBufferSize_; }
  void SetReceiveBufferSize(int value);

 protected:
  // A reference to the current socket for the duration of one call; empty
  // when there is none.
  std::shared_ptr<TSocketHandle> AcquireSocket();
  // Installs a freshly opened descriptor (takes ownership). False, with the
  // descriptor closed, when the socket was closed (aborted) meanwhile.
  bool InstallSocket(int fd);
  // Takes the descriptor out of the transport without closing it; -1 when
  // there is none.
  int DetachSocket();

  // Socket options, applied to an open descriptor. Failures raise the
  // operating system's error.
  void ApplySendTimeout(int fd);
  void ApplyReceiveTimeout(int fd);
  void ApplySendBufferSize(int fd);
  void ApplyReceiveBufferSize(int fd);
  [[noreturn]] static void RaiseOSError(int code);
  bool WaitBeforeReceive(int milliseconds) override { return WaitForData(milliseconds); }

  // The receive mode tells arrivals apart by the bytes the socket has
  // received in all: those the receive calls returned (counted here) and
  // those still waiting in it. A new total is an arrival; an end of the
  // stream with nothing before it left to read is one too.
  bool WaitForArrival() override;
  void InterruptArrivalWait() override;
  void ResetArrivals() override;
  // Every receive call reports the bytes it returned.
  void NoteReceived(int count);

  std::string bindAddress_;
  int localPort_ = 0;
  std::string hostName_;
  int port_ = 0;
  int connectionTimeout_ = 0;
  int sendTimeout_ = 0;
  int receiveTimeout_ = 30;
  int sendBufferSize_ = kDefaultBufferSize;
  int receiveBufferSize_ = kDefaultBufferSize;
  TIPVersion ipVersion_ = TIPVersion::ivIPv4;

  // Guards socket_, aborted_ and the connector hand-over.
  std::mutex socketLock_;
  std::shared_ptr<TSocketHandle> socket_;
  // Set when the socket is closed or an open timed out; cleared by each open.
  std::atomic<bool> aborted_{false};

 private:
  // Makes the descriptors of the arrival wait; false when the system has
  // none to give.
  bool PrepareArrivalWait();
  // The stream has ended (or failed) and nothing is left to read before.
  static bool StreamEnded(int fd);

  std::mutex arrivalLock_;  // guards the making of the two descriptors
  // Holds the socket (edge-triggered, so only new data wakes it) and the
  // wake descriptor.
  std::atomic<int> arrivalPollFd_{-1};
  std::atomic<int> arrivalWakeFd_{-1};
  std::atomic<uint64_t> bytesReceived_{0};
  // A worker is inside WaitForArrival: a receive on another thread wakes it
  // to look again (the end of the stream may now be next).
  std::atomic<bool> arrivalWaiting_{false};
  std::atomic<bool> arrivalsReset_{false};
  // Worker only: the socket the poll holds, and what was reported last.
  std::weak_ptr<TSocketHandle> arrivalSocket_;
  uint64_t reportedTotal_ = 0;
  bool reportedEnd_ = false;
};

}  // namespace orvelle
