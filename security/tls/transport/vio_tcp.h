#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "security/runtime/cancellation.h"
#include "security/runtime/name_resolver.h"
#include "security/runtime/sync.h"
#include "security/tls/transport/proxy_options.h"
#include "security/tls/transport/vio_socket.h"

namespace orvelle {

struct TConnectorState;

// The thread that opens the socket when the open has a time-out. The caller
// waits for it at most the time-out; an abort or a time-out wakes its
// connect at once, so no connect outlives the open.
class TConnector {
 public:
  TConnector(std::shared_ptr<TConnectorState> state);
  ~TConnector();
  TConnector(const TConnector&) = delete;
  TConnector& operator=(const TConnector&) = delete;

  TConnectorState& State() { return *state_; }
  // Waits for the thread, or lets it finish on its own while it is stuck
  // in name resolution, which cannot be interrupted.
  void Release();

 private:
  std::shared_ptr<TConnectorState> state_;
  std::thread thread_;
};

// The TCP transport: name resolution, the open (connect, or bind for a local
// address) with an optional time-out, client socket options, SOCKS 4/5 and
// HTTP CONNECT proxies, and the unbuffered receive and send.
class TCRVioTcp : public TCRVioSocket {
 public:
  TCRVioTcp();
  // The proxy options are copied: later changes of the caller's object do
  // not reach the transport.
  TCRVioTcp(const TProxyOptions* proxyOptions, std::string userAgent, std::string hostName,
            int port, TIPVersion ipVersion);
  ~TCRVioTcp() override;

  // Opens the connection and negotiates the proxy tunnel; raises
  // SocketException on failure and leaves no socket behind.
  void Connect() override { Connect(nullptr); }
  // The same; cancelling Token closes the transport under the open, and a
  // token cancelled before the open began ends it at once.
  void Connect(CancellationToken* token);
  // Opens the socket bound to BindAddress; Connect then connects it.
  void Bind();
  // The open without raising for socket failures (they are recorded).
  bool DoConnect() override;
  void Close() override;
  // Closes for good, from any thread: an open or a read in progress ends at
  // once, and so does every later open. A plain Close only ends the open
  // that runs while it comes; one that comes just before an open starts is
  // taken as the end of the previous connection.
  void Abort();

  int ReadNoWait(TBytes& buffer, int offset, int count) override;
  int WriteNoWait(const TBytes& buffer, int offset, int count) override;
  int Write(const TBytes& buffer, int offset, int count) override;
  int GetAvailable() override;

  TProxyOptions& ProxyOptions() { return proxyOptions_; }
  const std::string& UserAgent() const { return userAgent_; }
  void SetUserAgent(std::string value) { userAgent_ = std::move(value); }
  bool IsClient() const { return isClient_; }
  // The address of the last successful open, port included.
  std::optional<TResolvedAddress> RemoteAddress();

  // The test seam of the open: Hook runs on the opening thread at the
  // start of every Connect, before the transport makes itself ready for the
  // open, so a test can hold an open in that moment and see what becomes of
  // a close or a cancel that comes then. Null removes it; none is installed
  // outside tests, and without one the open runs as it always does.
  static void SetOpenStartHook(std::function<void()> hook);

  // Looks the host up for the given IP version through the installed
  // resolver. ivIPv6 asks for IPv6 only when Host is an IPv6 literal.
  static TResolveResult ResolveHost(const std::string& host, TIPVersion ipVersion);
  // Has a ":" and only ASCII letters, digits, "%", "/" and ":".
  static bool IsIPv6Literal(const std::string& host);

 protected:
  // True when the connector reports within Milliseconds; Message may carry
  // a text to report instead of the time-out text.
  virtual bool WaitForConnector(TConnector& connector, int milliseconds, std::string& message);

 private:
  // Wakes an open in progress on another thread and marks the socket
  // aborted, so that an open registering after it fails at once.
  void AbortConnector();
  // The two halves of DoConnect. BeginOpen makes the transport ready for a
  // new open: a Close before it belonged to the previous connection, one
  // after it ends the open. OpenPrepared then opens.
  void BeginOpen();
  bool OpenPrepared();
  bool OpenWithConnector(const std::string& host, int port, int bound);
  // The open with a time-out of an address literal, on the calling thread.
  bool OpenInline(const std::string& host, int port, int bound);
  void ApplyClientOptions();

  void NegotiateSocks4();
  void NegotiateSocks5();
  void NegotiateHttpProxy();
  std::string ReadHttpProxyResponse();
  void CheckHttpProxyResponse(const std::string& head);
  void AppendSocks5Address(TBytes& request);
  // One receive of the proxy negotiation, within its deadline; expiry
  // raises the receive time-out error.
  int ReadNegotiation(TBytes& buffer, int offset, int count);
  // Reads until Count bytes arrived or a read returns nothing.
  int ReadFully(TBytes& buffer, int offset, int count);
  void SendAll(const TBytes& data);
  [[noreturn]] void RaiseRecordedError();
  // A negotiation reply that ended early: the recorded error, or "Connection
  // is closed" when the proxy simply closed.
  [[noreturn]] void RaiseShortReply();
  // One call of io(fd) on the connected socket, repeated when a signal
  // interrupts it; a failure is recorded with FailureMessage and gives 0.
  template <typename Io>
  int TransferNoWait(const char* failureMessage, Io io);

  std::string userAgent_;
  TProxyOptions proxyOptions_;
  bool isClient_ = true;
  std::shared_ptr<TConnector> connector_;  // guarded by socketLock_
  // The abort signal of an open running on the caller's thread; guarded by
  // socketLock_.
  std::shared_ptr<TConnectorState> inlineOpen_;
  ManualResetEvent connectEvent_{false};
  std::optional<TResolvedAddress> remoteAddress_;  // guarded by socketLock_
  // Set by Abort and never cleared; guarded by socketLock_.
  bool abortedForGood_ = false;
  // The end of the running proxy negotiation; none without a receive time-out.
  std::optional<std::chrono::steady_clock::time_point> negotiationDeadline_;
};

}  // namespace orvelle
