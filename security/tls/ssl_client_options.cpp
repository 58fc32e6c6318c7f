// The client options and the client component's members that copy
// settings between clients and from options.

#include "security/tls/ssl_client_options.h"

namespace orvelle {

TScSSLClientOptions::TScSSLClientOptions() {
  cipherSuites_.FillDefault(false);
}

namespace {

// Only the algorithm of each suite is carried over, in source order. The two lists must be
// different objects, because dest is cleared before source is read.
void CopySuites(const TScSSLCipherSuites& source, TScSSLCipherSuites& dest) {
  dest.BeginUpdate();
  try {
    dest.Clear();
    for (int i = 0; i < source.Count(); ++i) dest.AddSuite(source.Items(i)->CipherAlgorithm());
  } catch (...) {
    // BeginUpdate needs its EndUpdate on the failing path too. By then the old suites are gone, so
    // dest keeps just those added before the exception.
    dest.EndUpdate();
    throw;
  }
  dest.EndUpdate();
}

// The extension of List of Extension's class (of its code, for an unknown
// one); null when there is none.
TTLSHelloExtension* FindSameClass(const TTLSHelloExtensions& list,
                                  const TTLSHelloExtension& extension) {
  for (int i = 0; i < list.Count(); ++i) {
    TTLSHelloExtension* item = list.Items(i);
    // Kind alone does not tell two unknown extensions apart, so the type has to match as well.
    if (item->GetKind() == extension.GetKind() && item->GetType() == extension.GetType()) {
      return item;
    }
  }
  return nullptr;
}

}  // namespace

void TScSSLClient::SetCipherSuites(const TScSSLCipherSuites& value) {
  // Assigning the list to itself returns before the state check, and before CopySuites could empty
  // it.
  if (&value == &cipherSuites_) return;
  CheckInactiveSecure();
  CopySuites(value, cipherSuites_);
}

void TScSSLClient::SetSecurityOptions(const TScSSLSecurityOptions& value) {
  if (&value == &securityOptions_) return;
  CheckInactiveSecure();
  securityOptions_.Assign(value);
}

void TScSSLClient::SetProxyOptions(const TProxyOptions& value) {
  if (&value == &proxyOptions_) return;
  CheckInactive();
  proxyOptions_.Assign(value);
}

void TScSSLClient::SetHttpOptions(const THttpOptions& value) {
  if (&value == &httpOptions_) return;
  CheckInactive();
  httpOptions_.Assign(value);
}

// The state check comes first, so a refused call changes nothing. A setter that throws later
// leaves the earlier settings in place.
void TScSSLClient::AssignOptions(const TScSSLClientOptions& options) {
  CheckInactiveSecure();
  SetCipherSuites(options.CipherSuites());
  SetProtocols(options.Protocols);
  SetStorage(options.Storage);
  SetCertName(options.ClientCertificateName);
  SetCACertName(options.CACertificateName);
  // Copies just the switches both classes inherit; the server name and session resumption lie
  // outside that base and follow separately.
  static_cast<TScSSLSecuritySwitches&>(securityOptions_) = options;
  securityOptions_.ServerName = options.ServerName;
  securityOptions_.SetUseSecureSessionResumption(options.UseSecureSessionResumption);
  SetDisableInsertEmptyFragment(options.DisableInsertEmptyFragment);
  // An empty handler in the options replaces the one the client had.
  OnServerCertificateValidation = options.OnServerCertificateValidation;
  OnObtainCRL = options.OnObtainCRL;
  const TTLSHelloExtensions& extensions = options.Extensions();
  // This merges: a client with A and B given B and C ends with its own A, the new B and C. If the
  // options hold one class twice, the later one wins.
  for (int i = 0; i < extensions.Count(); ++i) {
    const TTLSHelloExtension& extension = *extensions.Items(i);
    if (TTLSHelloExtension* own = FindSameClass(clientExtensions_, extension)) {
      own->Assign(extension);
    } else {
      // A clone, since the options keep their own extension and may configure further clients.
      clientExtensions_.Add(extension.Clone());
    }
  }
}

// Goes through the setters of dest, so their checks apply to dest. Extensions, event handlers and
// the session to resume are not passed on here.
void TScSSLClient::AssignTo(TScSSLClient& dest) const {
  if (&dest == this) return;
  dest.SetBindAddress(bindAddress_);
  dest.SetHostName(hostName_);
  dest.SetPort(port_);
  dest.SetTimeout(timeout_);
  dest.SetIPVersion(ipVersion_);
  dest.SetCipherSuites(cipherSuites_);
  dest.SetCompression(compression_);
  dest.SetProtocols(protocols_);
  dest.SetDisableInsertEmptyFragment(disableInsertEmptyFragment_);
  dest.SetDisableCloseSocketOnShutdownAlert(disableCloseSocketOnShutdownAlert_);
  dest.SetMinDHEKeyLength(minDHEKeyLength_);
  dest.SetEventsCallMode(eventsCallMode_);
  dest.SetStorage(Storage());
  dest.SetCertName(certName_);
  dest.SetCACertName(caCertName_);
  dest.SetHttpOptions(httpOptions_);
  dest.SetProxyOptions(proxyOptions_);
  dest.SetSecurityOptions(securityOptions_);
}

}  // namespace orvelle
