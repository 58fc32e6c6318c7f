// The session a client offers for resumption.

#include "security/tls/handshake_layer.h"
#include "security/tls/ssl_client.h"

namespace orvelle {

void TScSSLClient::SetSessionInfo(const TScSSLSessionInfo* session) {
  if (session == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  // Before anything changes: the suites and protocols below may not.
  CheckInactiveSecure();
  auto copy = std::make_unique<TScSSLSessionInfo>();
  copy->Assign(*session);
  copy->SetEnabled(true);
  cipherSuites_.Clear();
  cipherSuites_.AddSuite(copy->CipherAlgorithm);
  SetCompression(copy->Compression);
  SetProtocols(TScSSLProtocols{copy->Protocol});
  SetDisableInsertEmptyFragment(copy->DisableInsertEmptyFragment);
  if (copy->Protocol != TScSSLProtocol::spTls13) {
    securityOptions_.SetUseSecureSessionResumption(true);
    auto* extension = clientExtensions_.Find<TTLSSessionTicketExtension>();
    if (extension == nullptr) throw EScError(TScErrorCode::seMissingExtension);
    extension->Ticket =
        copy->NewSessionTickets.Count() > 0 ? copy->NewSessionTickets.Items(0)->Ticket : TBytes{};
  }
  session_ = std::move(copy);
}

void TScSSLClient::ApplySessionToResume(TScSecurityOptions& options) {
  options.ResumeSession = session_.get();
  if (session_ && session_->Protocol != TScSSLProtocol::spTls13 &&
      !securityOptions_.UseSecureSessionResumption()) {
    session_->SetEnabled(false);
  }
}

bool TScSSLClient::SessionResumed() const {
  const THandshakeLayer* layer = connection_ ? connection_->HandshakeLayer() : nullptr;
  return layer != nullptr && layer->Abbreviated;
}

}  // namespace orvelle
