/*
 * Drives one TLS client connection from its settings through the handshake and data to the close.
 * Connect and Disconnect both go through SetConnected, which raises BeforeConnect, AfterConnect
 * and BeforeDisconnect around DoConnect and DoDisconnect; SetIsSecure then gathers the settings
 * with BuildOptions and hands them to the connection for the handshake. The connection_ pointer
 * and aborted_ are also reached from other threads by Abort and Connected, so they are changed
 * under abortLock_. A closed connection object is kept, so that its session and remaining data can
 * still be read until the next connect frees it.
 */
#include "security/tls/ssl_client.h"

#include <algorithm>

#include "security/runtime/string_utils.h"
#include "security/tls/crl_download.h"
#include "security/tls/handshake_layer.h"
#include "security/x509/crl.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

// --- TScSSLSecurityOptions -------------------------------------------------------

TScSSLSecurityOptions::TScSSLSecurityOptions(TTLSHelloExtensions* clientExtensions)
    : extensions_(clientExtensions) {
  if (extensions_ == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  SetUseExtendedMasterSecret(true);
  SetUseSecureSessionResumption(false);
  SetUseSecureRenegotiation(true);
  SetUseSignatureAlgorithmsExtension(true);
}

namespace {

// Leaves an extension that is already in the list untouched, so switching on twice neither adds a
// second one nor loses what the first holds.
template <class T>
void SwitchExtension(TTLSHelloExtensions& list, bool on) {
  if (!on) {
    list.Remove<T>();
  } else if (list.Find<T>() == nullptr) {
    list.Add(std::make_unique<T>());
  }
}

}  // namespace

bool TScSSLSecurityOptions::UseExtendedMasterSecret() const {
  return extensions_->Find<TTLSExtendedMasterSecretExtension>() != nullptr;
}
void TScSSLSecurityOptions::SetUseExtendedMasterSecret(bool value) {
  SwitchExtension<TTLSExtendedMasterSecretExtension>(*extensions_, value);
}
bool TScSSLSecurityOptions::UseSecureSessionResumption() const {
  return extensions_->Find<TTLSSessionTicketExtension>() != nullptr;
}
void TScSSLSecurityOptions::SetUseSecureSessionResumption(bool value) {
  SwitchExtension<TTLSSessionTicketExtension>(*extensions_, value);
}
bool TScSSLSecurityOptions::UseSecureRenegotiation() const {
  return extensions_->Find<TTLSRenegotiationIndicationExtension>() != nullptr;
}
void TScSSLSecurityOptions::SetUseSecureRenegotiation(bool value) {
  SwitchExtension<TTLSRenegotiationIndicationExtension>(*extensions_, value);
}
bool TScSSLSecurityOptions::UseSignatureAlgorithmsExtension() const {
  return extensions_->Find<TTLSSignatureAlgorithmsExtension>() != nullptr;
}
void TScSSLSecurityOptions::SetUseSignatureAlgorithmsExtension(bool value) {
  if (!value) {
    extensions_->Remove<TTLSSignatureAlgorithmsExtension>();
  } else if (extensions_->Find<TTLSSignatureAlgorithmsExtension>() == nullptr) {
    // Not done through SwitchExtension because a new extension also has to be filled by
    // CreateDefault; one already in the list keeps its contents.
    auto e = std::make_unique<TTLSSignatureAlgorithmsExtension>();
    e->CreateDefault();
    extensions_->Add(std::move(e));
  }
}

// The Use switches go through the setters, so this object's own extension list changes and
// extensions_ stays as it is. Only presence is carried over: a signature-algorithms extension
// added here gets the default contents, not the source's.
void TScSSLSecurityOptions::Assign(const TScSSLSecurityOptions& source) {
  SetUseExtendedMasterSecret(source.UseExtendedMasterSecret());
  SetUseSecureSessionResumption(source.UseSecureSessionResumption());
  SetUseSecureRenegotiation(source.UseSecureRenegotiation());
  SetUseSignatureAlgorithmsExtension(source.UseSignatureAlgorithmsExtension());
  AllowLoadCRLByHttp = source.AllowLoadCRLByHttp;
  DisableCRLValidation = source.DisableCRLValidation;
  IgnoreServerCertificateConstraints = source.IgnoreServerCertificateConstraints;
  IgnoreServerCertificateInsecurity = source.IgnoreServerCertificateInsecurity;
  IgnoreServerCertificateValidity = source.IgnoreServerCertificateValidity;
  TrustSelfSignedCertificate = source.TrustSelfSignedCertificate;
  TrustServerCertificate = source.TrustServerCertificate;
  TrustStorageCertificates = source.TrustStorageCertificates;
  UseClientInitiatedRenegotiation = source.UseClientInitiatedRenegotiation;
  ServerName = source.ServerName;
}

// --- TScSSLClient ------------------------------------------------------------------

TScSSLClient::TScSSLClient() {
  httpOptions_.ProxyOptions = &proxyOptions_;
  cipherSuites_.FillDefault(false);
  cipherSuites_.OnChanging = [this](TScCollection&) { CheckInactiveSecure(); };
}

TScSSLClient::~TScSSLClient() {
  // With the link cleared first, a receiving thread still at work can no longer reach the storage.
  // Event delivery ends before the connection goes, and BeforeDisconnect is not raised, as
  // DoDisconnect is called directly.
  storage_->Set(nullptr);
  EndEventDelivery();
  try {
    DoDisconnect();
  } catch (...) {
  }
  FreeConnection();
}

void TScSSLClient::Abort() {
  std::shared_ptr<TSecureSocket> connection;
  {
    // The copied shared_ptr keeps the connection alive for the close below, even if the owner
    // drops its own pointer meanwhile.
    std::lock_guard g(abortLock_);
    aborted_ = true;
    connection = connection_;
  }
  // Outside the lock: the close raises AfterDisconnect here, and its
  // handler may call into the client (Connect, which takes the lock).
  if (connection) connection->Abort();
}

namespace {

// The clients whose AfterDisconnect runs on this thread, innermost first.
struct TClosingClient {
  const TScSSLClient* client;
  const TClosingClient* outer;
};
// Each entry lives on the stack of a RaiseAfterDisconnect call. If the handler of client A closes
// client B, B's entry points to A's, and InAfterDisconnect finds both until their handlers return.
thread_local const TClosingClient* tClosingClients = nullptr;

}  // namespace

bool TScSSLClient::InAfterDisconnect() const {
  for (const TClosingClient* c = tClosingClients; c != nullptr; c = c->outer) {
    if (c->client == this) return true;
  }
  return false;
}

void TScSSLClient::RaiseAfterDisconnect() {
  // The handler in effect now, not the one of the connect: it may have
  // been assigned since, on any thread.
  const TScClientNotifyEvent handler = AfterDisconnect.Get();
  if (!handler) return;
  const TClosingClient closing{this, tClosingClients};
  tClosingClients = &closing;
  // A destructor restores the outer entry, so the list does not keep pointing to a dead stack
  // frame when the handler throws.
  struct TLeave {
    const TClosingClient& closing;
    ~TLeave() { tClosingClients = closing.outer; }
  } leave{closing};
  handler(*this);
}

void TScSSLClient::FreeConnection() {
  // Closed while still in place: a handler running on its receiving thread
  // may read it, and the close waits for that thread.
  if (connection_) {
    try {
      connection_->Disconnect();
    } catch (...) {
    }
  }
  std::shared_ptr<TSecureSocket> connection;
  {
    std::lock_guard g(abortLock_);
    connection = std::move(connection_);
  }
  // Freed here, without the lock, unless an Abort in progress still holds
  // it.
  connection.reset();
}

// A connection object that is closed but kept does not count as active, so settings can be changed
// after Disconnect.
void TScSSLClient::CheckInactive() const {
  if (connection_ && connection_->GetConnected()) throw EScError(TScErrorCode::seClientOpened);
}

// For settings that the handshake takes: they may still change on an open plain connection, as
// SetIsSecure reads them when it builds the options.
void TScSSLClient::CheckInactiveSecure() const {
  if (connection_ && connection_->GetConnected() && connection_->IsSecure()) {
    throw EScError(TScErrorCode::seClientOpened);
  }
}

void TScSSLClient::SetHostName(const std::string& value) {
  const std::string_view trimmed = TrimControlChars(value);
  // Compared before the check, so setting the same name again on an open connection does nothing
  // instead of raising seClientOpened; the setters below that check do likewise.
  if (trimmed == hostName_) return;
  CheckInactive();
  hostName_ = trimmed;
}

void TScSSLClient::SetPort(int value) {
  if (value == port_) return;
  CheckInactive();
  port_ = value;
}

void TScSSLClient::SetTimeout(int value) {
  if (value == timeout_) return;
  timeout_ = value;
  if (connection_) connection_->SetTimeout(value);
}

void TScSSLClient::SetProtocols(TScSSLProtocols value) {
  if (value == protocols_) return;
  CheckInactiveSecure();
  protocols_ = value;
}

void TScSSLClient::SetBindAddress(const std::string& value) {
  const std::string_view trimmed = TrimControlChars(value);
  if (trimmed == bindAddress_) return;
  CheckInactive();
  bindAddress_ = trimmed;
}

void TScSSLClient::SetIPVersion(TIPVersion value) {
  if (value == ipVersion_) return;
  CheckInactive();
  ipVersion_ = value;
}

void TScSSLClient::SetAsyncReceive(bool value) {
  if (value == asyncReceive_) return;
  CheckInactive();
  asyncReceive_ = value;
}

void TScSSLClient::SetCompression(TScCompression value) {
  if (value == compression_) return;
  CheckInactiveSecure();
  compression_ = value;
}

void TScSSLClient::SetDisableInsertEmptyFragment(bool value) {
  if (value == disableInsertEmptyFragment_) return;
  CheckInactiveSecure();
  disableInsertEmptyFragment_ = value;
}

void TScSSLClient::SetDisableCloseSocketOnShutdownAlert(bool value) {
  disableCloseSocketOnShutdownAlert_ = value;
  if (connection_) connection_->Options().DisableCloseSocketOnShutdownAlert = value;
}

void TScSSLClient::SetMinDHEKeyLength(int value) {
  if (value == minDHEKeyLength_) return;
  CheckInactiveSecure();
  minDHEKeyLength_ = value;
}

TScStorage* TScSSLClient::Storage() const {
  return storage_->Get();
}

void TScSSLClient::SetStorage(TScStorage* value) {
  if (value == Storage()) return;
  // The open connection may still use the old storage through the shared link, so it is closed
  // before the link changes.
  if (Connected()) Disconnect();
  storage_->Set(value);
}

bool TScSSLClient::Connected() {
  // Under the lock: an AfterDisconnect handler asks from other threads.
  std::shared_ptr<TSecureSocket> connection;
  {
    std::lock_guard g(abortLock_);
    connection = connection_;
  }
  return connection && connection->GetConnected();
}

void TScSSLClient::SetConnected(bool value, CancellationToken* token) {
  if (loading_ && value) {
    streamedConnected_ = true;
    return;
  }
  // Connect on an open client and Disconnect on a closed one end here, without raising any event.
  if (value == Connected()) return;
  if (value) {
    // The connect would free the connection whose close runs the handler.
    if (InAfterDisconnect()) throw EScError::CreateMsg(kConnectFromAfterDisconnect);
    if (BeforeConnect) BeforeConnect(*this);
    DoConnect(token);
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    DoDisconnect();
  }
}

void TScSSLClient::Loaded() {
  // Both flags are reset before connecting: with loading_ still set, SetConnected would only mark
  // the request again, and a connect that raises is not repeated by a later Loaded.
  loading_ = false;
  const bool connect = streamedConnected_;
  streamedConnected_ = false;
  if (connect) SetConnected(true);
}

void TScSSLClient::Connect(CancellationToken* token) {
  SetConnected(true, token);
}

void TScSSLClient::Disconnect() {
  SetConnected(false);
}

void TScSSLClient::DoConnect(CancellationToken* token) {
  // The checks down to the one of aborted_ come before FreeConnection, so a Connect they refuse
  // leaves the old connection and its session in place.
  if (hostName_.empty()) throw EScError(TScErrorCode::seWrongHostname);
  // A port the system would cut to 16 bits reaches another server.
  if (port_ <= 0 || port_ > 65535) throw EScError(TScErrorCode::seWrongPort);
  CheckClientCertificates();
  if (eventsCallMode_ == TScEventCallMode::ecAsynchronous && OnAsyncReceive) {
    StartAsyncEventProcessor();
  }
  {
    std::lock_guard g(abortLock_);
    if (aborted_) throw OperationCanceledException();
  }
  // Deliveries for the old connection end before it is freed; otherwise freeing it could wait for
  // a receiving thread that itself waits for the main thread.
  EndEventDelivery();
  FreeConnection();
  auto connection = std::make_shared<TSecureSocket>(&httpOptions_, asyncReceive_, ipVersion_, port_,
                                                    hostName_, userAgent_, &proxyOptions_);
  // On before the open: a connect that fails closes the connection too, and
  // the first close of either kind raises it.
  connection->SetOnClose([this](TCRVio*) { RaiseAfterDisconnect(); });
  bool aborted;
  {
    // Storing the connection and reading the flag under one lock leaves no gap: an Abort either
    // came before and is seen here, or comes later and finds the connection to close.
    std::lock_guard g(abortLock_);
    connection_ = connection;
    aborted = aborted_;
  }
  try {
    // An Abort that came since the check above found no connection to
    // close: this connect ends as one that it closed.
    if (aborted) throw OperationCanceledException();
    connection_->SetTimeout(timeout_);
    if (!bindAddress_.empty()) connection_->SetBindAddress(bindAddress_);
    connection_->Connect(token);
    // No delivery runs here (EndEventDelivery above): the handler assigned
    // directly becomes the one delivered.
    DeliverOnAsyncReceive();
    if (OnAsyncReceive) connection_->SetOnAsyncReceive(AsyncReceiveNotification());
  } catch (...) {
    FreeConnection();
    throw;
  }
}

void TScSSLClient::DoDisconnect() {
  // Must come first: the close below may wait for the receiving thread, and that thread may be
  // waiting for the main thread to run a handler.
  EndSynchronousCalls();
  if (connection_ && connection_->GetConnected()) {
    try {
      connection_->Shutdown();
    } catch (...) {
    }
  }
  // The connection object stays: its session answers until the next
  // connect or the client's end.
  if (connection_) connection_->Disconnect();
}

void TScSSLClient::BuildOptions(TScSecurityOptions& options) {
  if (!securityOptions_.ServerName.empty()) {
    auto* sni = clientExtensions_.FindOrAdd<TTLSServerNameExtension>();
    auto& names = sni->HostNames;
    if (std::find(names.begin(), names.end(), securityOptions_.ServerName) == names.end()) {
      names.push_back(securityOptions_.ServerName);
    }
  }
  options.Protocols = protocols_;
  options.CipherSuites = cipherSuites_.GetCipherSuites();
  options.Compression = compression_;
  options.IgnoreServerCertificateConstraints = securityOptions_.IgnoreServerCertificateConstraints;
  options.IgnoreServerCertificateInsecurity = securityOptions_.IgnoreServerCertificateInsecurity;
  options.IgnoreServerCertificateValidity = securityOptions_.IgnoreServerCertificateValidity;
  options.TrustSelfSignedCertificate = securityOptions_.TrustSelfSignedCertificate;
  options.TrustServerCertificate = securityOptions_.TrustServerCertificate;
  options.UseClientInitiatedRenegotiation = securityOptions_.UseClientInitiatedRenegotiation;
  options.ClientExtensions = &clientExtensions_;
  options.ServerExtensions = &serverExtensions_;
  options.DisableInsertEmptyFragment = disableInsertEmptyFragment_;
  options.DisableCloseSocketOnShutdownAlert = disableCloseSocketOnShutdownAlert_;
  options.MinDHEKeyLength = minDHEKeyLength_;
  options.AsyncReceive = asyncReceive_;
  options.AsyncReceiveLoop = asyncReceive_;
  // Seconds become milliseconds in 64 bits and are capped at the int32_t maximum: 30 gives 30000,
  // while 2147484 would give 2147484000 and is cut to 2147483647.
  const int64_t ms = static_cast<int64_t>(timeout_) * 1000;
  options.Timeout = ms > 2147483647 ? 2147483647 : static_cast<int32_t>(ms);
  options.TrustedStorage = securityOptions_.TrustStorageCertificates ? storage_ : nullptr;
  SetClientCertificateOptions(options);
  options.OnServerCertificateValidation = [this](TScCertificate* certificate,
                                                 const std::vector<TScCertificate*>& chain,
                                                 TScCertificateStatusSet& status) {
    if (OnServerCertificateValidation)
      OnServerCertificateValidation(*this, certificate, chain, status);
  };
  // Cleared explicitly because the options started as a copy of the connection's, which may hold
  // the callback of an earlier handshake.
  options.OnObtainCRL = nullptr;
  if (!securityOptions_.DisableCRLValidation) {
    options.OnObtainCRL = [this](void*, const TScGeneralNames& names, bool update,
                                 std::shared_ptr<TScCRL>& crl) { DoObtainCRL(names, update, crl); };
  }
  ApplySessionToResume(options);
}

void TScSSLClient::DoObtainCRL(const TScGeneralNames& names, bool update,
                               std::shared_ptr<TScCRL>& crl) {
  // The download function captures the proxy settings and time-out by value, so it does not depend
  // on the client's fields; the pointer it passes refers to its own copy.
  const TProxyOptions proxy = proxyOptions_;
  const int timeout = timeout_;
  TScCRLDownloadFunction download = [proxy, timeout](const std::string& url) {
    return DownloadCRLData(url, &proxy, timeout);
  };
  // The whole search runs inside Use, which keeps another thread from destroying the storage until
  // the search is over; the lambda gets null when there is no storage.
  storage_->Use([&](TScStorage* storage) {
    TScCRLList::ObtainCRL(this, storage, crl, update, names, OnObtainCRL, download,
                          securityOptions_.AllowLoadCRLByHttp);
  });
}

void TScSSLClient::SetIsSecure(bool value) {
  if (!connection_) throw EScError(TScErrorCode::seClientClosed);
  if (connection_->IsSecure() == value) return;
  if (value) {
    // Starts from a copy of the connection's current options, so fields that BuildOptions leaves
    // alone keep their values.
    TScSecurityOptions options = connection_->Options();
    BuildOptions(options);
    connection_->SetOptions(options);
  }
  connection_->SetIsSecure(value);
}

TScSSLSessionInfo* TScSSLClient::GetSessionInfo() const {
  return connection_ ? connection_->GetSessionInfo() : nullptr;
}

std::vector<TBytes> TScSSLClient::ServerCertificateData() const {
  const THandshakeLayer* layer = connection_ ? connection_->HandshakeLayer() : nullptr;
  return layer != nullptr ? layer->ReceivedCertificateData() : std::vector<TBytes>{};
}

TScChainProblem TScSSLClient::ServerChainProblem() const {
  return connection_ ? connection_->ServerChainProblem() : TScChainProblem{};
}

int TScSSLClient::ReadBuffer(uint8_t* buffer, int count) {
  if (!connection_) return 0;
  // A closed connection is still read while it holds received data; only when none is left does
  // this return 0 without reading.
  if (!connection_->GetConnected() && !connection_->HasData()) return 0;
  return connection_->Read(buffer, count);
}

int TScSSLClient::WriteBuffer(const uint8_t* buffer, int count) {
  // Unlike reading, writing needs an open connection: after a close this returns 0 and raises
  // nothing, so callers must check the count.
  if (!Connected()) return 0;
  return connection_->Write(buffer, count);
}

bool TScSSLClient::WaitForData(int timeoutMs) {
  if (!connection_) return false;
  if (!connection_->GetConnected() && !connection_->HasData()) return false;
  return connection_->WaitForData(timeoutMs);
}

std::unique_ptr<Exception> TScSSLClient::GetLastError() const {
  return connection_ ? connection_->GetLastError() : nullptr;
}

}  // namespace orvelle
