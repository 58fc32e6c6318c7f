// The TLS 1.3 messages of the client handshake after the ServerHello.

#include "security/tls/client_handshake_layer.h"
#include "security/tls/ssl_types.h"

namespace orvelle {

// RFC 8446 4.1.4, 4.2.8: the group a HelloRetryRequest selects was offered
// in supported_groups and has no key share yet, else illegal_parameter. A
// HelloRetryRequest without a key share asks for the cookie alone (a
// server that keeps no state until the client has echoed it): the key
// shares stay as they were. One that asks for neither would not change the
// hello: illegal_parameter too.
// RFC 8446 4.1.2: the hello that answers it changes no more than the
// request asks for: one key share of the chosen group in place of the
// shares sent, the cookie (added by ProcessServerHello), and no
// early_data. supported_groups, GREASE and everything else stay as they
// were: a server may compare the two hellos and refuse any other change.
void TClientHandshakeLayer::ProcessHelloRetryRequest() {
  auto fail = [this] {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                      TScErrorCode::seVerifyKeyExAlgFailed);
  };
  TTLSHelloExtensions& client = *ClientExtensions();
  auto* own = client.Find<TTLSKeyShareExtension>();
  auto* received = ServerExtensions()->Find<TTLSKeyShareExtension>();
  auto* groups = client.Find<TTLSSupportedGroupsExtension>();
  if (received == nullptr) {
    if (ServerExtensions()->Find<TTLSCookieExtension>() == nullptr) fail();
  } else {
    if (own == nullptr || received->Count() != 1 || groups == nullptr) fail();
    const TScKExNamedGroupType group = received->GetGroup(0);
    if (!groups->Contains(group)) fail();
    for (int i = 0; i < own->Count(); ++i) {
      if (own->GetGroup(i) == group) fail();
    }
    TConfiguredHello& configured = KeepConfiguredHello();
    if (!configured.KeyShares) configured.KeyShares = own->Clone();
    own->ClearShares();
    own->AddKeyShare(group);
  }
  if (const auto* early = client.Find<TTLSEarlyDataExtension>()) {
    KeepConfiguredHello().EarlyData = early->Clone();
    client.Remove<TTLSEarlyDataExtension>();
  }
}

TClientHandshakeLayer::TConfiguredHello& TClientHandshakeLayer::KeepConfiguredHello() {
  if (!configuredHello_) configuredHello_ = std::make_unique<TConfiguredHello>();
  return *configuredHello_;
}

void TClientHandshakeLayer::RestoreConfiguredHello() {
  const std::unique_ptr<TConfiguredHello> configured = std::move(configuredHello_);
  TTLSHelloExtensions* list = ClientExtensions();
  if (!configured || list == nullptr) return;
  if (configured->CookieAdded) list->Remove<TTLSCookieExtension>();
  // The key shares are renewed by the next first ClientHello
  // (PrepareGroupExtensions).
  if (configured->KeyShares)
    list->FindOrAdd<TTLSKeyShareExtension>()->Assign(*configured->KeyShares);
  if (configured->EarlyData && list->Find<TTLSEarlyDataExtension>() == nullptr) {
    list->Add(std::move(configured->EarlyData));
  }
}

// RFC 8446 4.2.8: the server's one key share is in a group the client sent
// a share for, else illegal_parameter.
void TClientHandshakeLayer::ProcessKeyShare() {
  auto fail = [this](TScErrorCode code) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, code);
  };
  auto* own = ClientExtensions()->Find<TTLSKeyShareExtension>();
  auto* received = ServerExtensions()->Find<TTLSKeyShareExtension>();
  // RFC 8446 4.2.8, 4.2.9, 6.2: without a PSK the keys come from (EC)DHE
  // alone, and the one PSK mode this client offers (psk_dhe_ke) needs a
  // share from the server too: a ServerHello without one lacks an extension
  // it must carry.
  if (received == nullptr) {
    SendAlertAndRaise(TScAlertDescription::adMissingExtension, TScErrorCode::seMissingExtension);
  }
  if (own == nullptr || received->Count() != 1) {
    fail(TScErrorCode::seIllegalKeyShareParameters);
  }
  const TScKExNamedGroupType group = received->GetGroup(0);
  int index = -1;
  for (int i = 0; i < own->Count(); ++i) {
    if (own->GetGroup(i) == group) index = i;
  }
  if (index < 0) fail(TScErrorCode::seIllegalKeyShareParameters);

  TSecureBytes shared;
  if (IsFiniteFieldGroup(group)) {
    const TBigInteger& x = own->GetPrivateValue(index);
    const TBigInteger& y = received->GetPublicValue(0);
    if (x.IsZero() || y.IsZero()) fail(TScErrorCode::seIllegalKeyShareParameters);
    const TBigInteger& p = GetFFDHEPrime(static_cast<int>(group) -
                                         static_cast<int>(TScKExNamedGroupType::kex_ffDHE2048));
    if (y.BitCount() < 2 || !y.LessThan(p)) fail(TScErrorCode::seWrongExtensionData);
    TBytes z = y.ModPow(x, p).GetBytesPadded(p.BitCount() / 8);
    shared.assign(z.begin(), z.end());
    WipeBytes(z);
  } else {
    const TKeyShareKey* key = own->GetKey(index);
    const TScCustomECPoint* point = received->GetPeerPoint(0);
    if (key == nullptr || point == nullptr) fail(TScErrorCode::seIllegalKeyShareParameters);
    try {
      TBytes z = key->ComputeSharedSecret(*point);
      shared.assign(z.begin(), z.end());
      WipeBytes(z);
    } catch (const EScError&) {
      fail(TScErrorCode::seIllegalKeyShareParameters);
    }
  }
  Protocol().DeriveHandshakeSecrets(shared);
  InstallKeys(TKeyDirection::kdBoth);
}

void TClientHandshakeLayer::ProcessEncryptedExtensions(THandshakeMessage& message) {
  TTLSHelloExtensions& server = *ServerExtensions();
  // The ServerHello's extensions stay in the list (a kind of theirs that
  // comes again is a duplicate); only the new ones are checked.
  const int from = server.Count();
  try {
    // RFC 8446 4.3.1: the message is one extension block, and nothing
    // else.
    if (message.Remaining() < 2) throw EScError(TScErrorCode::seInvalidMessage);
    server.ReadFrom(message, false, TExtensionMessage::emEncryptedExtensions);
    message.ExpectEnd();
  } catch (const EScAlertError&) {
    throw;
  } catch (const EScError& e) {
    // RFC 8446 6.2: a block that does not frame gets decode_error, as in
    // every other message; a value the extension does not allow, or a kind
    // twice, illegal_parameter.
    if (IsFramingError(e.ErrorCode())) SendAlertAndRaise(TScAlertDescription::adDecodeError, e);
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, TScErrorCode::seWrongExtensionData);
  } catch (const Exception&) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, TScErrorCode::seWrongExtensionData);
  }
  CheckExtensionPlacement(server, TExtensionMessage::emEncryptedExtensions, from);
  ApplyFragmentLimits(true);
}

void TClientHandshakeLayer::SendSecondFlight() {
  if (ClientCertificateRequested) {
    SendCertificate(ClientCertificates);
    if (!ClientCertificates.empty()) SendCertificateVerify(*ClientCertificates.front());
  }
  SendFinished();
  SetHandshakeInProgress(false);
  Protocol().DeriveResumptionSecret();
}

void TClientHandshakeLayer::AnswerPostHandshakeRequest() {
  SendSecondFlight();
  Protocol().TruncateTranscript(handshakeTranscript_);
}

}  // namespace orvelle
