#pragma once

// The TLS client component: the one entry into the security code. The
// certificate checker creates one per check, sets host, port, time-out,
// protocols and the security switches, connects, turns the connection
// secure (the handshake with the server-chain check and the validation
// event), reads the session and disconnects.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "security/tls/cipher_suites.h"
#include "security/tls/hello_extensions.h"
#include "security/tls/secure_connection.h"
#include "security/tls/security_options.h"
#include "security/tls/session_info.h"
#include "security/tls/transport/async_events.h"
#include "security/x509/certificate_status.h"
#include "security/x509/chain_problem.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

class TScSSLClient;
class TScSSLClientOptions;
class TScCertificate;
class TScStorage;
struct TSynchronousCalls;

// Sees the server certificate, the chain in issuer order (the server's own
// certificate first, then its issuers as received or found in the trust
// stores; valid only during the call) and the status set, which it may
// change.
using TScRemoteCertificateValidationEvent = std::function<void(
    TScSSLClient& sender, TScCertificate* remoteCertificate,
    const std::vector<TScCertificate*>& certificateList, TScCertificateStatusSet& errors)>;
using TScClientNotifyEvent = std::function<void(TScSSLClient& sender)>;
// What escaped the client's OnAsyncReceive.
using TScErrorEvent = std::function<void(TScSSLClient& sender, const Exception& e)>;

// An event that other threads raise than the one that assigns it: assigning
// and taking a copy hold a lock, and the copy is called without it, so a
// handler may replace the event or wait for a thread that does.
template <class F>
class TScLockedEvent {
 public:
  TScLockedEvent() = default;
  TScLockedEvent(const TScLockedEvent&) = delete;
  TScLockedEvent& operator=(const TScLockedEvent&) = delete;

  TScLockedEvent& operator=(F handler) {
    {
      std::lock_guard g(lock_);
      std::swap(handler_, handler);
    }
    // The old handler goes after the lock: its captures may own anything.
    return *this;
  }
  F Get() const {
    std::lock_guard g(lock_);
    return handler_;
  }
  explicit operator bool() const {
    std::lock_guard g(lock_);
    return static_cast<bool>(handler_);
  }

 private:
  mutable std::mutex lock_;
  F handler_;
};

// The security switches that have storage of their own, shared by the
// client's security options and the client options.
struct TScSSLSecuritySwitches {
  bool AllowLoadCRLByHttp = true;
  bool DisableCRLValidation = false;
  bool IgnoreServerCertificateConstraints = false;
  bool IgnoreServerCertificateInsecurity = false;
  bool IgnoreServerCertificateValidity = false;
  bool TrustSelfSignedCertificate = false;
  bool TrustServerCertificate = false;
  bool TrustStorageCertificates = false;
  bool UseClientInitiatedRenegotiation = false;
};

// The security switches of a client. The four Use... switches live in the
// client's extension list: reading one asks whether the extension is there.
class TScSSLSecurityOptions : public TScSSLSecuritySwitches {
 public:
  // A null list raises EScError seInvalidInputArgs.
  explicit TScSSLSecurityOptions(TTLSHelloExtensions* clientExtensions);

  bool UseExtendedMasterSecret() const;
  void SetUseExtendedMasterSecret(bool value);
  bool UseSecureSessionResumption() const;
  void SetUseSecureSessionResumption(bool value);
  bool UseSecureRenegotiation() const;
  void SetUseSecureRenegotiation(bool value);
  bool UseSignatureAlgorithmsExtension() const;
  void SetUseSignatureAlgorithmsExtension(bool value);

  void Assign(const TScSSLSecurityOptions& source);

  // The host name for the server-name extension.
  std::string ServerName;

 private:
  TTLSHelloExtensions* extensions_;
};

// Raised by a Connect from inside the client's AfterDisconnect handler.
inline constexpr const char* kConnectFromAfterDisconnect =
    "Connect cannot be called from the client's AfterDisconnect handler";

// Threads. One thread owns a client: the thread that configures it,
// connects, runs the handshake (SetIsSecure), reads and writes its data,
// disconnects and destroys it. Its members are called from that thread,
// one call at a time, with these exceptions:
// - Abort may be called from any thread while the client exists;
// - OnAsyncReceive's handler may call the data members (ReadBuffer,
//   WriteBuffer, WaitForData, GetLastError), SetOnAsyncReceive, SetIsSecure
//   and Disconnect of the client it was called for, on the thread it runs
//   on, while the owner waits for the handler or does not use the client.
// The events run on these threads:
// - BeforeConnect, AfterConnect, BeforeDisconnect: the thread that connects
//   or disconnects;
// - AfterDisconnect: the thread whose call closes the connection, whichever
//   comes first: the owner's in a Connect that fails, Disconnect, the
//   destructor, a failed SetIsSecure, or a read or write that finds the
//   peer gone or the connection broken; the receiving thread (AsyncReceive,
//   once a read, a wait or OnAsyncReceive has started it) when it finds
//   that; a thread that calls Abort;
// - OnServerCertificateValidation and OnObtainCRL: the thread that runs
//   the handshake (the owner's in SetIsSecure); during a renegotiation the
//   server asks for, and for the client certificate of a request after the
//   handshake, the thread that reads records then (with AsyncReceive, the
//   connection's receiving thread);
// - OnAsyncReceive and OnAsyncError: the main thread (ecAsynchronous,
//   ecSynchronous) or the receiving thread (ecDirectly).
// OnAsyncReceive is assigned directly only while no connection is open;
// while one is, SetOnAsyncReceive replaces it: once that returns the old
// handler does not run any more, unless the call was made by that handler
// itself or by a thread the handler waits for. Disconnect and the
// destructor wait in the same way for a handler in progress.
// What a handler may wait for: not for data (a WaitForData with a time-out,
// a read of more than has arrived) under ecDirectly or ecSynchronous,
// where the receiving thread that would bring it is the handler's own or
// waits for it (the wait lasts its whole time-out); and not for a thread
// that may be replacing the handler, disconnecting or destroying the
// client, as that thread waits for the handler.
class TScSSLClient {
 public:
  TScSSLClient();
  // Disconnects, ignoring every failure.
  ~TScSSLClient();
  TScSSLClient(const TScSSLClient&) = delete;
  TScSSLClient& operator=(const TScSSLClient&) = delete;

  const std::string& HostName() const { return hostName_; }
  // Stored without characters below 33 at both ends.
  void SetHostName(const std::string& value);
  int Port() const { return port_; }
  void SetPort(int value);
  // Seconds.
  int Timeout() const { return timeout_; }
  void SetTimeout(int value);
  TScSSLProtocols Protocols() const { return protocols_; }
  void SetProtocols(TScSSLProtocols value);
  const std::string& BindAddress() const { return bindAddress_; }
  // Stored without characters below 33 at both ends.
  void SetBindAddress(const std::string& value);
  TIPVersion IPVersion() const { return ipVersion_; }
  void SetIPVersion(TIPVersion value);
  bool AsyncReceive() const { return asyncReceive_; }
  void SetAsyncReceive(bool value);
  TScCompression Compression() const { return compression_; }
  void SetCompression(TScCompression value);
  bool DisableInsertEmptyFragment() const { return disableInsertEmptyFragment_; }
  void SetDisableInsertEmptyFragment(bool value);
  bool DisableCloseSocketOnShutdownAlert() const { return disableCloseSocketOnShutdownAlert_; }
  void SetDisableCloseSocketOnShutdownAlert(bool value);
  int MinDHEKeyLength() const { return minDHEKeyLength_; }
  void SetMinDHEKeyLength(int value);
  // Not owned: when the storage is destroyed first, the client (and the
  // client-certificate choice of a connection) forgets it; a use in
  // progress on another thread finishes first.
  TScStorage* Storage() const;
  // Closes an open connection first.
  void SetStorage(TScStorage* value);
  TScSSLCipherSuites& CipherSuites() { return cipherSuites_; }
  // Every change of the suites, through this or the collection, is
  // refused (seClientOpened) while the connection is secure.
  void SetCipherSuites(const TScSSLCipherSuites& value);
  TScSSLSecurityOptions& SecurityOptions() { return securityOptions_; }
  void SetSecurityOptions(const TScSSLSecurityOptions& value);
  TProxyOptions& ProxyOptions() { return proxyOptions_; }
  void SetProxyOptions(const TProxyOptions& value);
  // Linked to ProxyOptions. This system has no HTTP tunnel transport: with
  // Enabled set, Connect raises instead of connecting directly.
  THttpOptions& HttpOptions() { return httpOptions_; }
  void SetHttpOptions(const THttpOptions& value);
  // The client certificate: a certificate of Storage with its private key.
  const std::string& CertName() const { return certName_; }
  void SetCertName(const std::string& value);
  // A CA certificate of Storage that completes the server's chain.
  const std::string& CACertName() const { return caCertName_; }
  void SetCACertName(const std::string& value);
  // Handed unchanged to the TCP transport (the User-Agent line of a proxy
  // CONNECT request).
  const std::string& UserAgent() const { return userAgent_; }
  void SetUserAgent(const std::string& value) { userAgent_ = value; }
  TTLSHelloExtensions& ClientExtensions() { return clientExtensions_; }
  TTLSHelloExtensions& ServerExtensions() { return serverExtensions_; }

  bool Connected();
  // Connect (True) or Disconnect (False). While the client is being loaded
  // True only marks it to connect in Loaded.
  void SetConnected(bool value, CancellationToken* token = nullptr);
  // Loading from stored settings: BeginLoading, the properties, then
  // Loaded, which connects when Connected was set meanwhile (raising what
  // the connect raises).
  void BeginLoading() { loading_ = true; }
  void Loaded();
  void Connect(CancellationToken* token = nullptr);
  // Ends a connect or handshake that runs on another thread at once: the
  // connection is closed under it and that thread raises. Later Connect
  // calls raise OperationCanceledException. Safe from any thread while the
  // client exists; the close it makes raises AfterDisconnect on the calling
  // thread, with no lock of the client held.
  void Abort();
  void Disconnect();
  // True runs the handshake on the open connection and returns when it is
  // complete, or raises.
  void SetIsSecure(bool value);
  bool IsSecure() const { return connection_ != nullptr && connection_->IsSecure(); }
  // The negotiated session: null before the handshake and after a failed
  // one; still there after Disconnect, until the next Connect.
  TScSSLSessionInfo* GetSessionInfo() const;
  // The handshake layer's view of the server's certificates (DER, in the
  // order received); empty without a session.
  std::vector<TBytes> ServerCertificateData() const;
  // Why the chain check refused the server's chain (already known to the
  // validation event), or which certificate the server sent could not be
  // read (the handshake failed); empty when neither, or without a session.
  TScChainProblem ServerChainProblem() const;

  // Offers a copy of Session to the next handshakes for resumption, beside
  // the configured suites and protocols: adds the session's suite to
  // CipherSuites and its protocol to Protocols when they lack them, sets
  // Compression and DisableInsertEmptyFragment to the session's and, below
  // TLS 1.3, the session-ticket extension to its first ticket. Null raises
  // EScError seInvalidInputArgs.
  void SetSessionInfo(const TScSSLSessionInfo* session);
  // The last handshake was abbreviated (TLS 1.0-1.2) or had its PSK
  // accepted (TLS 1.3); false without a session.
  bool SessionResumed() const;

  // How OnAsyncReceive is delivered: queued for the shared event processor
  // (ecAsynchronous), run on the main thread while the receiving thread
  // waits (ecSynchronous), or on the receiving thread (ecDirectly). Raises
  // seClientOpened while connected.
  TScEventCallMode EventsCallMode() const { return eventsCallMode_; }
  void SetEventsCallMode(TScEventCallMode value);
  // Assigns OnAsyncReceive and hands it to an open connection at once;
  // assigned directly, the handler is taken up by the next Connect.
  void SetOnAsyncReceive(TScClientNotifyEvent handler);

  int ReadBuffer(uint8_t* buffer, int count);
  int WriteBuffer(const uint8_t* buffer, int count);
  bool WaitForData(int timeoutMs);
  std::unique_ptr<Exception> GetLastError() const;

  // Copies the options' suites, protocols, storage, certificate names,
  // security switches, events and extensions (refused while secure).
  void AssignOptions(const TScSSLClientOptions& options);
  // Copies this client's settings into Dest through Dest's setters.
  void AssignTo(TScSSLClient& dest) const;

  TScClientNotifyEvent BeforeConnect;
  TScClientNotifyEvent AfterConnect;
  TScClientNotifyEvent BeforeDisconnect;
  // Raised once for each connection that Connect makes, when it closes,
  // however it closes: a connect that fails closes it too (not a Connect
  // refused before it makes one: a wrong host or port, a missing
  // certificate, an aborted client). The handler raised is the one assigned
  // when the connection closes; it may be assigned from any thread. It may
  // read the client's state and call Disconnect or Abort; Connect raises
  // EScError kConnectFromAfterDisconnect there, as it would free the
  // connection that is closing. It must not destroy the client, nor wait
  // for a thread that reads from it, disconnects or destroys it: those may
  // wait for the handler. The client may report itself closed (Connected, a
  // read's end) a moment before the handler runs on another thread.
  TScLockedEvent<TScClientNotifyEvent> AfterDisconnect;
  TScRemoteCertificateValidationEvent OnServerCertificateValidation;
  // Asked for a CRL that neither the storages nor a download gave.
  TScObtainCRLEvent OnObtainCRL;
  TScClientNotifyEvent OnAsyncReceive;
  // Receives what OnAsyncReceive raised (EAbort is dropped), on the thread
  // that ran it; under ecDirectly the exception then closes the connection.
  TScErrorEvent OnAsyncError;

 private:
  void CheckInactive() const;
  void CheckInactiveSecure() const;
  void DoConnect(CancellationToken* token);
  // The certificate names need a storage; a named client certificate its
  // private key.
  void CheckClientCertificates();
  // The client certificate, its selection callback and the CA
  // certificate of the handshake.
  void SetClientCertificateOptions(TScSecurityOptions& options);
  void DoDisconnect();
  // Takes the connection away and closes it (waiting for its receiving
  // thread), ignoring failures; its close notification runs on this thread
  // unless a close came before.
  void FreeConnection();
  // The connection's close notification.
  void RaiseAfterDisconnect();
  // This thread runs this client's AfterDisconnect.
  bool InAfterDisconnect() const;
  void BuildOptions(TScSecurityOptions& options);
  // The handshake's CRL source unless DisableCRLValidation: the storages,
  // the process cache, a download through this client's proxy, then
  // OnObtainCRL.
  void DoObtainCRL(const TScGeneralNames& names, bool update, std::shared_ptr<TScCRL>& crl);
  // Event delivery (ssl_client_events.cpp). The connection's data
  // notification, delivered as EventsCallMode says.
  std::function<void()> AsyncReceiveNotification();
  void DoAsyncReceive();
  // Makes OnAsyncReceive the handler that deliveries run.
  void DeliverOnAsyncReceive();
  // Releases a receiving thread waiting for the main thread (a call that
  // has not started then never runs): before the connection closes, whose
  // receiving thread the closing thread may wait for.
  void EndSynchronousCalls();
  // The same, and takes this client's calls out of the event processor:
  // before the connection goes.
  void EndEventDelivery();
  // The session to offer, disabled first when session tickets are switched
  // off below TLS 1.3 (ssl_client_session.cpp).
  void ApplySessionToResume(TScSecurityOptions& options);

  std::string bindAddress_;
  std::string hostName_;
  int port_ = 0;
  int timeout_ = 30;
  THttpOptions httpOptions_;
  TProxyOptions proxyOptions_;
  std::string userAgent_;
  bool asyncReceive_ = true;
  // Storage, as the client and its connections use it (a connection
  // answers a certificate request on its receiving thread); it goes null
  // when the storage is destroyed.
  const std::shared_ptr<TScStorageLink> storage_ = std::make_shared<TScStorageLink>();
  std::string certName_;
  std::string caCertName_;
  // The CA certificate the running handshake's options point to.
  std::shared_ptr<TScCertificate> caCertificate_;
  bool loading_ = false;
  bool streamedConnected_ = false;
  TScSSLCipherSuites cipherSuites_;
  TScCompression compression_ = TScCompression::csNone;
  TScSSLProtocols protocols_{TScSSLProtocol::spTls11, TScSSLProtocol::spTls12};
  // Shared with an Abort in progress, which closes it without holding
  // abortLock_: whichever lets go of it last frees it.
  std::shared_ptr<TSecureSocket> connection_;
  // Guards connection_ against Abort and the handlers that read it on
  // other threads (Connected), and aborted_. No handler runs while it is
  // held.
  std::mutex abortLock_;
  bool aborted_ = false;
  bool disableInsertEmptyFragment_ = false;
  bool disableCloseSocketOnShutdownAlert_ = false;
  int minDHEKeyLength_ = 1024;
  TTLSHelloExtensions clientExtensions_;
  TTLSHelloExtensions serverExtensions_;
  TScSSLSecurityOptions securityOptions_{&clientExtensions_};
  TIPVersion ipVersion_ = TIPVersion::ivIPv4;
  TScEventCallMode eventsCallMode_ = TScEventCallMode::ecAsynchronous;
  // Calls of one connection waiting for the main thread (ecSynchronous).
  std::shared_ptr<TSynchronousCalls> synchronousCalls_;
  // The handler that deliveries run, copied from OnAsyncReceive by Connect
  // and SetOnAsyncReceive: the delivering thread never reads the public
  // field, which its owner may assign at any time.
  std::mutex handlerLock_;
  TScClientNotifyEvent deliveredHandler_;  // guarded by handlerLock_
  std::unique_ptr<TScSSLSessionInfo> session_;
};

}  // namespace orvelle
