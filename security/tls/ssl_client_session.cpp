// The session a client offers for resumption.

#include <algorithm>
#include <vector>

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
  // The session is offered beside the configured suites and versions, not
  // instead of them: a server that no longer resumes it (restarted, moved
  // to another version or suite) still finds a full handshake to make.
  const std::vector<TScSSLCipherAlgorithm> suites = cipherSuites_.GetCipherSuites();
  if (std::find(suites.begin(), suites.end(), copy->CipherAlgorithm) == suites.end()) {
    cipherSuites_.AddSuite(copy->CipherAlgorithm);
  }
  SetCompression(copy->Compression);
  TScSSLProtocols protocols = protocols_;
  protocols.insert(copy->Protocol);
  SetProtocols(protocols);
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
