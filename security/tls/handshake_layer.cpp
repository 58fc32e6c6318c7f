#include "security/tls/handshake_layer.h"

#include <algorithm>

#include "security/runtime/date_time.h"

namespace orvelle {

namespace {

// The one byte a change_cipher_spec record holds (RFC 5246 section 7.1).
constexpr uint8_t kChangeCipherSpec = 1;

}  // namespace

THandshakeLayer::THandshakeLayer(TRecordLayer& recordLayer, TScSecurityOptions& options)
    : recordLayer_(recordLayer), options_(options), random_(GlobalRandom()) {
  if (!random_) throw Exception("Internal Error");
  SessionInfo.CipherAlgorithm = TScSSLCipherAlgorithm::caNone;
  options_.TicketLifetime = std::min(options_.TicketLifetime, 604800);
  if (options_.ResumeSession != nullptr && options_.ResumeSession->Enabled()) {
    SessionInfo.Assign(*options_.ResumeSession);
  }
  // SSL 3.0 is not part of this system: the first object is the lowest TLS
  // version allowed.
  TScSSLProtocols tls = options_.Protocols;
  tls.erase(TScSSLProtocol::spSsl3);
  const TScSSLProtocol first =
      tls.empty() ? TScSSLProtocol::spTls1 : TScSSLVersionHelper::LowestProtocol(tls);
  const TScSSLProtocol offered = SessionInfo.Protocol;
  SetProtocol(CreateHandshakeProtocol(first, *this, options_.IsServer));
  // A session offered for resumption keeps its version until a ServerHello
  // tells the version of the connection.
  if (SessionInfo.Enabled()) SessionInfo.Protocol = offered;
  THandshakeLayer::Reset();
}

THandshakeLayer::~THandshakeLayer() {
  if (protocol_) protocol_->ClearSecrets();
  THandshakeLayer::ClearHandshakeData();
}

void THandshakeLayer::Reset() {
  CCSSent = false;
  Abbreviated = false;
}

void THandshakeLayer::ClearHandshakeData() {
  SecureZero(Randoms.data(), Randoms.size());
  PendingKeys.reset();
}

TScSSLProtocol THandshakeLayer::GetProtocol() const {
  return protocol_->GetProtocol();
}

void THandshakeLayer::SetProtocol(std::unique_ptr<THandshakeProtocolService> protocol) {
  protocol_ = std::move(protocol);
  SessionInfo.Protocol = protocol_->GetProtocol();
}

void THandshakeLayer::SwitchProtocol(TScSSLProtocol version) {
  const TScSSLProtocol current = GetProtocol();
  if (SessionFixed) {
    if (version == current) return;
    SendAlertAndRaise(TScAlertDescription::adProtocolVersion, TScErrorCode::seNotAgreeOnProtocol);
  }
  // RFC 5246 E.1: a version the client does not accept gets protocol_version.
  if (!options_.Protocols.contains(version) || version == TScSSLProtocol::spSsl3) {
    SendAlertAndRaise(TScAlertDescription::adProtocolVersion, TScErrorCode::seNotAgreeOnProtocol);
  }
  if (version == current) return;
  auto next = CreateHandshakeProtocol(version, *this, options_.IsServer);
  next->TakeOver(*protocol_);
  SetProtocol(std::move(next));
}

void THandshakeLayer::SetHandshakeInProgress(bool flag) {
  HandshakeActiveFlag = flag;
  if (flag) {
    recordLayer_.HandshakeDoneEvent().ResetEvent();
  } else {
    recordLayer_.HandshakeDoneEvent().SetEvent();
  }
}

void THandshakeLayer::SendAlertAndRaise(TScAlertDescription alert, TScErrorCode code) {
  recordLayer_.SendAlert(TScAlert::Failure(alert, GetProtocol()));
  throw EScAlertError(code);
}

void THandshakeLayer::SendAlertAndRaise(TScAlertDescription alert, const EScError& error) {
  recordLayer_.SendAlert(TScAlert::Failure(alert, GetProtocol()));
  throw EScAlertError(error);
}

bool THandshakeLayer::IsFramingError(TScErrorCode code) {
  return code == TScErrorCode::seInvalidMessage || code == TScErrorCode::seInvalidMessageLength;
}

// RFC 5246 7.2.2, RFC 8446 6.2 and 4.2.
void THandshakeLayer::RefuseExtensionBlock(const EScError& error) {
  SendAlertAndRaise(IsFramingError(error.ErrorCode()) ? TScAlertDescription::adDecodeError
                                                      : TScAlertDescription::adIllegalParameter,
                    error);
}

void THandshakeLayer::CheckExtensionPlacement(const TTLSHelloExtensions& received,
                                              TExtensionMessage message, int from) {
  for (int i = from; i < received.Count(); ++i) {
    const TTLSHelloExtension& e = *received.Items(i);
    const TExtensionPlacement placement = ExtensionPlacement(e, message, ClientExtensions());
    if (placement != TExtensionPlacement::epAllowed &&
        placement != TExtensionPlacement::epIgnored) {
      RefuseExtension(e, placement, message);
    }
  }
}

// RFC 8446 4.2, RFC 5246 7.4.1.4.
void THandshakeLayer::RefuseExtension(const TTLSHelloExtension& extension,
                                      TExtensionPlacement placement, TExtensionMessage message) {
  if (placement == TExtensionPlacement::epUnknown) {
    SendAlertAndRaise(
        TScAlertDescription::adUnsupportedExtension,
        EScError("Unknown extension class type: %s", {std::to_string(extension.GetType())},
                 TScErrorCode::seUnknownExtensionClass));
  }
  if (placement == TExtensionPlacement::epMisplaced) {
    // The text names the alert the server is told, not a lack of support.
    SendAlertAndRaise(
        TScAlertDescription::adIllegalParameter,
        EScError(ScErrorText(TScErrorCode::seMisplacedExtension),
                 {std::string(extension.ClassName()), std::string(ExtensionMessageName(message))},
                 TScErrorCode::seMisplacedExtension));
  }
  SendAlertAndRaise(TScAlertDescription::adUnsupportedExtension,
                    EScError("Unsupported extension: %s", {std::string(extension.ClassName())},
                             TScErrorCode::seUnsupportedExtension));
}

void THandshakeLayer::InstallKeys(TKeyDirection direction) {
  const TCipherSuiteInfo& row = CipherSuiteInfo(SessionInfo.CipherAlgorithm);
  std::unique_ptr<TCipherSuite> keys = protocol_->CreateKeyMaterial(row, direction);
  if (direction != TKeyDirection::kdRead) {
    recordLayer_.SetWriteCipher(std::move(keys->WriteCipher), keys->WriteIV,
                                std::move(keys->WriteMAC));
  }
  if (direction != TKeyDirection::kdWrite) {
    recordLayer_.SetReadCipher(std::move(keys->ReadCipher), keys->ReadIV, std::move(keys->ReadMAC));
  }
}

void THandshakeLayer::SendChangeCipherSpec() {
  if (CCSSent) return;
  recordLayer_.SendRecord(&kChangeCipherSpec, 1, TScContentType::ctChangeCipherSpec);
  CCSSent = true;
  if (GetProtocol() == TScSSLProtocol::spTls13) return;
  if (!PendingKeys) {
    PendingKeys = protocol_->CreateKeyMaterial(CipherSuiteInfo(SessionInfo.CipherAlgorithm),
                                               TKeyDirection::kdBoth);
  }
  recordLayer_.SetWriteCipher(std::move(PendingKeys->WriteCipher), PendingKeys->WriteIV,
                              std::move(PendingKeys->WriteMAC));
}

void THandshakeLayer::SendHandshakeMessage(THandshakeMessage& message) {
  recordLayer_.SendRecord(message.Message(), TScContentType::ctHandshake);
}

void THandshakeLayer::SendFinished() {
  Outgoing.StartMessage(THandshakeType::htFinished);
  protocol_->WriteFinished(Outgoing);
  Outgoing.WriteHeader();
  protocol_->AppendTranscript(Outgoing.Message());
  const auto body = Outgoing.Body();
  if (TTLSHelloExtensions* list = options_.IsServer ? ServerExtensions() : ClientExtensions()) {
    if (auto* reneg = list->Find<TTLSRenegotiationIndicationExtension>()) {
      const TBytes data(body.begin(), body.end());
      if (options_.IsServer) {
        reneg->StoreServerVerifyData(data);
      } else {
        reneg->StoreClientVerifyData(data);
      }
    }
  }
  SendHandshakeMessage(Outgoing);
  OwnFinishedSent = true;
  CCSSent = false;
}

bool THandshakeLayer::PostHandshakeAuthOffered() const {
  return GetProtocol() == TScSSLProtocol::spTls13 && ClientExtensions() != nullptr &&
         ClientExtensions()->Find<TTLSPostHandshakeAuthExtension>() != nullptr;
}

TScCertificate* THandshakeLayer::FirstClientCertificate() const {
  return ClientCertificates.empty() ? nullptr : ClientCertificates.front().get();
}

std::array<uint8_t, 4> THandshakeLayer::GetUnixTimeBytes() {
  const auto t = static_cast<uint32_t>(CurrentUnixTime());
  return {static_cast<uint8_t>(t >> 24), static_cast<uint8_t>(t >> 16),
          static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
}

void THandshakeLayer::StartKeyUpdate() {
  if (HandshakeActiveFlag || KeyUpdatePendingFlag) return;
  KeyUpdatePendingFlag = true;
  if (GetProtocol() == TScSSLProtocol::spTls13) {
    SendKeyUpdate(TKeyUpdateRequest::update_requested);
  } else {
    Renegotiate();
  }
}

void THandshakeLayer::SendKeyUpdate(TKeyUpdateRequest request) {
  Outgoing.StartMessage(THandshakeType::htKeyUpdate);
  Outgoing.WriteByte(static_cast<uint8_t>(request));
  Outgoing.WriteHeader();
  SendHandshakeMessage(Outgoing);
  if (options_.IsServer) {
    protocol_->UpdateServerTrafficSecret();
  } else {
    protocol_->UpdateClientTrafficSecret();
  }
  InstallKeys(TKeyDirection::kdWrite);
}

void THandshakeLayer::ProcessKeyUpdate(THandshakeMessage& message) {
  if (message.Remaining() != 1) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  KeyUpdatePendingFlag = false;
  const uint8_t value = message.ReadByte();
  // RFC 8446 4.6.3: any other request value gets illegal_parameter.
  if (value > static_cast<uint8_t>(TKeyUpdateRequest::update_requested)) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, TScErrorCode::seInvalidMessage);
  }
  KeyUpdateRequested = static_cast<TKeyUpdateRequest>(value) == TKeyUpdateRequest::update_requested;
  if (options_.IsServer) {
    protocol_->UpdateClientTrafficSecret();
  } else {
    protocol_->UpdateServerTrafficSecret();
  }
  InstallKeys(TKeyDirection::kdRead);
}

bool THandshakeLayer::MustEndRecord(THandshakeType type) {
  switch (type) {
    case THandshakeType::htClientHello:
    case THandshakeType::htServerHello:
    case THandshakeType::htEndOfEarlyData:
    case THandshakeType::htKeyUpdate:
    case THandshakeType::htFinished:
      return true;
    default:
      return false;
  }
}

void THandshakeLayer::ProcessHandshakeRecord(TRecordMessage& record) {
  const auto plain = record.Plaintext();
  // RFC 5246 6.2.1, RFC 8446 5.1: no handshake record is empty.
  if (plain.empty()) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  TCriticalSectionGuard guard(recordLayer_.WriteLock());
  pending_.insert(pending_.end(), plain.begin(), plain.end());
  size_t at = 0;
  // Consumed bytes leave the buffer on every exit, also when a message
  // fails, so that nothing is processed twice.
  struct TDrop {
    TBytes& pending;
    size_t& at;
    ~TDrop() { pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at)); }
  } drop{pending_, at};

  while (pending_.size() - at >= 4) {
    const uint32_t length =
        uint32_t(pending_[at + 1]) << 16 | uint32_t(pending_[at + 2]) << 8 | pending_[at + 3];
    if (length > kMaxMessageSize) {
      SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessageLength);
    }
    if (pending_.size() - at - 4 < length) break;
    THandshakeMessage message = THandshakeMessage::CreateReceived(pending_, static_cast<int>(at));
    const size_t end = at + 4 + length;
    const bool moreInRecord = end < pending_.size();
    const THandshakeType type = message.MessageType();
    // RFC 8446 5.1: under TLS 1.3 a message that may precede a change of
    // keys must end its record, else unexpected_message. A ServerHello is
    // held to it once it has told the version (below): a client that
    // offers a TLS 1.3 session speaks TLS 1.3 until then.
    if (moreInRecord && MustEndRecord(type) && type != THandshakeType::htServerHello &&
        GetProtocol() == TScSSLProtocol::spTls13) {
      SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                        TScErrorCode::seUnexpectedPacketType);
    }
    try {
      ProcessMessage(message);
    } catch (const EScAlertError&) {
      throw;
    } catch (const EScError& e) {
      // RFC 5246 7.2.2, RFC 8446 6.2: a message whose fields run past its
      // body (or whose lengths do not add up) gets decode_error, whichever
      // reader found it.
      if (IsFramingError(e.ErrorCode())) SendAlertAndRaise(TScAlertDescription::adDecodeError, e);
      throw;
    }
    if (moreInRecord && type == THandshakeType::htServerHello &&
        GetProtocol() == TScSSLProtocol::spTls13) {
      SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                        TScErrorCode::seUnexpectedPacketType);
    }
    // A HelloRequest is no step of a handshake: one that comes while a
    // handshake runs is ignored, and the handshake goes on where it was;
    // one that starts a renegotiation is followed by the ClientHello.
    if (type != THandshakeType::htHelloRequest) LastMessage = type;
    // A TLS 1.3 ticket comes after the handshake and is no part of the
    // context a later CertificateRequest is answered in.
    const bool postHandshakeTicket =
        type == THandshakeType::htNewSessionTicket && GetProtocol() == TScSSLProtocol::spTls13;
    if (type != THandshakeType::htHelloRequest && type != THandshakeType::htKeyUpdate &&
        !postHandshakeTicket) {
      protocol_->AppendTranscript(message.Message());
    }
    at = end;
    AfterMessage(type);
  }
}

void THandshakeLayer::ProcessChangeCipherSpec(TRecordMessage& record) {
  const auto plain = record.Plaintext();
  // RFC 5246 7.1: the message is the one byte 1.
  if (plain.size() != 1 || plain[0] != kChangeCipherSpec) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  // RFC 8446 5: TLS 1.3 drops a change_cipher_spec met during the
  // handshake, here right after a hello; anywhere else it is an
  // unexpected record.
  if (GetProtocol() == TScSSLProtocol::spTls13) {
    if (LastMessage != THandshakeType::htClientHello &&
        LastMessage != THandshakeType::htServerHello) {
      SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                        TScErrorCode::seUnexpectedPacketType);
    }
    return;
  }
  // RFC 5246 7.1, 7.4: below TLS 1.3 it comes just before the Finished of
  // its side, and nowhere else.
  bool allowed;
  if (options_.IsServer) {
    allowed = LastMessage == (Abbreviated ? THandshakeType::htClientHello
                                          : THandshakeType::htClientKeyExchange) ||
              (!Abbreviated && LastMessage == THandshakeType::htCertificateVerify);
  } else if (Abbreviated) {
    allowed = LastMessage == THandshakeType::htServerHello ||
              LastMessage == THandshakeType::htNewSessionTicket;
  } else {
    allowed = LastMessage == THandshakeType::htServerHelloDone ||
              LastMessage == THandshakeType::htNewSessionTicket;
  }
  if (!allowed) {
    SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                      TScErrorCode::seUnexpectedPacketType);
  }
  if (!PendingKeys) {
    PendingKeys = protocol_->CreateKeyMaterial(CipherSuiteInfo(SessionInfo.CipherAlgorithm),
                                               TKeyDirection::kdBoth);
  }
  recordLayer_.SetReadCipher(std::move(PendingKeys->ReadCipher), PendingKeys->ReadIV,
                             std::move(PendingKeys->ReadMAC));
  LastMessage = THandshakeType::htChangeCipherSpecReceived;
}

TRecordResult THandshakeLayer::ProcessAlert(TRecordMessage& record) {
  const auto plain = record.Plaintext();
  // RFC 8446 5.1: an alert record holds exactly one alert.
  if (plain.size() != 2) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  const TScAlert alert = TScAlert::FromWire(plain[0], plain[1]);
  // RFC 5246 7.2.2: a fatal alert closes the connection at once; nothing
  // is sent back.
  if (alert.EndsConnection(GetProtocol())) {
    const long long code = alert.Code();
    // A server that refuses after the client kept its certificate back:
    // the text says why it was not sent.
    if (!withheldCertificate_.empty()) {
      throw EScError(
          "The other side has sent a failure alert: [%d] (the client certificate was "
          "not sent: %s)",
          {code, withheldCertificate_}, TScErrorCode::seFailureAlert);
    }
    throw EScError("The other side has sent a failure alert: [%d]", {code},
                   TScErrorCode::seFailureAlert);
  }
  if (!alert.Is(TScAlertDescription::adCloseNotify)) return TRecordResult::rrProcessed;
  // RFC 5246 7.2.1, RFC 8446 6.1: a close_notify is answered with one's
  // own, unless it answers ours.
  bool answer = false;
  {
    std::lock_guard<std::mutex> guard(closeLock_);
    if (LastMessage == THandshakeType::htCloseNotifySent ||
        LastMessage == THandshakeType::htClosed) {
      LastMessage = THandshakeType::htClosed;
    } else {
      LastMessage = THandshakeType::htCloseNotifyReceived;
      answer = true;
    }
  }
  if (answer) SendCloseNotify();
  return TRecordResult::rrCloseNotify;
}

void THandshakeLayer::SendCloseNotify() {
  {
    std::lock_guard<std::mutex> guard(closeLock_);
    if (LastMessage == THandshakeType::htCloseNotifySent ||
        LastMessage == THandshakeType::htClosed) {
      return;
    }
    LastMessage = LastMessage == THandshakeType::htCloseNotifyReceived
                      ? THandshakeType::htClosed
                      : THandshakeType::htCloseNotifySent;
  }
  recordLayer_.SendAlert(TScAlert::CloseNotify());
}

}  // namespace orvelle
