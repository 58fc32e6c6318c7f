#include "security/tls/client_handshake_layer.h"

#include <algorithm>
#include <cstring>

#include "security/tls/tls12_protocol.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/key.h"

namespace orvelle {

namespace {

// The random of a HelloRetryRequest (RFC 8446 section 4.1.3).
constexpr uint8_t kHelloRetryRandom[32] = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};
// The last eight bytes of the random of a server that could have
// negotiated more than it did: "DOWNGRD" and 01 when it chose TLS 1.2, 00
// when it chose TLS 1.1 or below.
constexpr uint8_t kDowngradeTls12[8] = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44, 0x01};
constexpr uint8_t kDowngradeTls11[8] = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44, 0x00};
// ECCurveType named_curve of a ServerKeyExchange (RFC 8422 section 5.4).
constexpr uint8_t kNamedCurve = 3;

bool IsAnonymous(TScSSLCipherAlgorithm suite) {
  return suite >= TScSSLCipherAlgorithm::caAnon_RC4_128_MD5 &&
         suite <= TScSSLCipherAlgorithm::caAnon_AES_256_CBC_SHA256;
}
bool IsDHE(TScSSLCipherAlgorithm suite) {
  return suite >= TScSSLCipherAlgorithm::caDHE_RSA_DES_56_CBC_SHA &&
         suite <= TScSSLCipherAlgorithm::caDHE_RSA_CHACHA20_POLY1305_SHA256;
}
bool IsECDHE(TScSSLCipherAlgorithm suite) {
  return suite >= TScSSLCipherAlgorithm::caECDHE_RSA_RC4_128_SHA &&
         suite <= TScSSLCipherAlgorithm::caECDHE_ECDSA_CHACHA20_POLY1305_SHA256;
}
bool IsEcdheOrTls13(TScSSLCipherAlgorithm suite) {
  return suite >= TScSSLCipherAlgorithm::caECDHE_RSA_RC4_128_SHA;
}

// The ClientHello's legacy version for the highest offered protocol.
std::array<uint8_t, 2> HelloVersion(TScSSLProtocol highest) {
  if (highest == TScSSLProtocol::spTls13) return {3, 3};
  return TScSSLVersionHelper::ProtocolToWire(highest);
}

}  // namespace

TClientHandshakeLayer::TClientHandshakeLayer(TRecordLayer& recordLayer, TScSecurityOptions& options)
    : THandshakeLayer(recordLayer, options) {}

TClientHandshakeLayer::~TClientHandshakeLayer() {
  TClientHandshakeLayer::ClearHandshakeData();
}

THandshakeLayerFactory TClientHandshakeLayer::Factory() {
  return [](TRecordLayer& layer, TScSecurityOptions& options) -> std::unique_ptr<IHandshakeLayer> {
    return std::make_unique<TClientHandshakeLayer>(layer, options);
  };
}

void TClientHandshakeLayer::ClearHandshakeData() {
  THandshakeLayer::ClearHandshakeData();
  dhPrime_.SetZero();
  dhGenerator_.SetZero();
  dhServerPublic_.SetZero();
  ephemeralECKey_.reset();
  serverECPoint_.reset();
  RestoreConfiguredHello();
}

// --- message order ----------------------------------------------------------

bool TClientHandshakeLayer::Accepts(THandshakeType type) const {
  using enum THandshakeType;
  const THandshakeType last = LastMessage;
  const bool tls13 = IsTls13();
  // RFC 5246 7.4.3, RFC 4492 5.4: an ephemeral or anonymous key exchange
  // has its ServerKeyExchange before a CertificateRequest and the
  // ServerHelloDone; without it the client would have no key to agree on.
  const TScSSLCipherAlgorithm suite = SessionInfo.CipherAlgorithm;
  const THandshakeType keyExchangeEnd =
      IsAnonymous(suite) || IsDHE(suite) || IsECDHE(suite) ? htServerKeyExchange : htCertificate;
  switch (type) {
    case htHelloRequest:
      // RFC 5246 7.4.1.1: ignored while a handshake runs, also one the
      // client started whose ServerHello has not come yet.
      return !tls13 && (last == htFinished || HandshakeUnderWay());
    case htServerHello:
      return last == htClientHello;
    case htNewSessionTicket:
      // Any time after the handshake: also after a key update or an
      // answered post-handshake CertificateRequest.
      if (tls13) return OwnFinishedSent && !HandshakeActiveFlag;
      return last == htServerHelloDone || (Abbreviated && last == htServerHello);
    case htEncryptedExtensions:
      return tls13 && last == htServerHello;
    case htCertificate:
      if (tls13) return last == htEncryptedExtensions || last == htCertificateRequest;
      return last == htServerHello;
    case htServerKeyExchange:
      if (tls13) return false;
      return last == (IsAnonymous(SessionInfo.CipherAlgorithm) ? htServerHello : htCertificate);
    case htCertificateRequest:
      if (tls13) {
        return OwnFinishedSent ? PostHandshakeAuthOffered() : last == htEncryptedExtensions;
      }
      return last == keyExchangeEnd;
    case htServerHelloDone:
      return !tls13 && (last == keyExchangeEnd || last == htCertificateRequest);
    case htCertificateVerify:
      return tls13 && last == htCertificate;
    case htFinished:
      if (tls13) {
        return last == (Abbreviated ? htEncryptedExtensions : htCertificateVerify);
      }
      return last == htChangeCipherSpecReceived;
    case htKeyUpdate:
      return tls13 && OwnFinishedSent;
    default:
      return false;
  }
}

void TClientHandshakeLayer::ProcessMessage(THandshakeMessage& message) {
  using enum THandshakeType;
  const THandshakeType type = message.MessageType();
  if (!Accepts(type)) {
    SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                      TScErrorCode::seUnexpectedPacketType);
  }
  switch (type) {
    case htHelloRequest:
      ProcessHelloRequest(message);
      break;
    case htServerHello:
      ProcessServerHello(message);
      break;
    case htNewSessionTicket:
      ProcessNewSessionTicket(message);
      break;
    case htEncryptedExtensions:
      ProcessEncryptedExtensions(message);
      break;
    case htCertificate:
      // Below TLS 1.3 only a full handshake has one: the server declined an
      // offered session.
      if (!IsTls13()) Abbreviated = false;
      CertificateStep(message);
      break;
    case htServerKeyExchange:
      ProcessServerKeyExchange(message);
      break;
    case htCertificateRequest:
      ProcessCertificateRequest(message);
      break;
    case htServerHelloDone:
      ProcessServerHelloDone(message);
      break;
    case htCertificateVerify:
      VerifyPeerCertificateVerify(message);
      break;
    case htFinished:
      ProcessFinished(message);
      break;
    case htKeyUpdate:
      ProcessKeyUpdate(message);
      break;
    default:
      break;
  }
}

void TClientHandshakeLayer::AfterMessage(THandshakeType type) {
  using enum THandshakeType;
  switch (type) {
    case htHelloRequest:
      if (!HandshakeUnderWay()) Renegotiate();
      break;
    case htServerHello:
      if (IsTls13()) {
        SendChangeCipherSpec();
        if (HelloRetryReceived) {
          ProcessHelloRetryRequest();
          SendClientHello();
        } else {
          ProcessKeyShare();
        }
      }
      break;
    case htCertificateRequest:
      if (IsTls13() && OwnFinishedSent) AnswerPostHandshakeRequest();
      break;
    case htServerHelloDone:
      SendClientFlight();
      break;
    case htFinished:
      CompleteHandshake();
      break;
    case htKeyUpdate:
      if (KeyUpdateRequested) {
        KeyUpdateRequested = false;
        SendKeyUpdate(TKeyUpdateRequest::update_not_requested);
      }
      break;
    default:
      break;
  }
}

void TClientHandshakeLayer::Renegotiate() {
  if (HandshakeUnderWay()) return;
  if (TTLSHelloExtensions* list = ClientExtensions()) {
    if (auto* reneg = list->Find<TTLSRenegotiationIndicationExtension>()) {
      reneg->Renegotiating = true;
    }
  }
  SendClientHello();
}

// --- ClientHello --------------------------------------------------------------

void TClientHandshakeLayer::PrepareGroupExtensions() {
  TTLSHelloExtensions& list = *ClientExtensions();
  const TScSSLProtocols offered = Options().Protocols;
  bool needGroups = false;
  for (TScSSLCipherAlgorithm suite : Options().CipherSuites) {
    if (IsEcdheOrTls13(suite) && (CipherSuiteInfo(suite).Protocols.bits() & offered.bits()) != 0) {
      needGroups = true;
      break;
    }
  }
  if (!needGroups) {
    list.Remove<TTLSEllipticCurvePointFormatsExtension>();
    list.Remove<TTLSSupportedGroupsExtension>();
    return;
  }
  list.FindOrAdd<TTLSEllipticCurvePointFormatsExtension>()->Formats = {
      TScECPointFormat::uncompressed};
  auto* groups = list.FindOrAdd<TTLSSupportedGroupsExtension>();
  uint8_t r = 0;
  Random().Random(&r, 1);
  groups->GreaseIndex = 1 + r % 16;
  list.FindOrAdd<TTLSGreaseExtension>();
  if (groups->Count > 0) {
    // A client that connects again keeps its list: the key shares in it are
    // the previous handshake's ephemeral keys, which must never serve twice.
    if (auto* shares = list.Find<TTLSKeyShareExtension>()) {
      RenewKeyShares(*shares, groups->GreaseIndex);
    }
    return;
  }
  using enum TScKExNamedGroupType;
  for (TScKExNamedGroupType g :
       {kex_x25519, kex_secp384r1, kex_secp256r1, kex_secp521r1, kex_sect571r1, kex_sect571k1,
        kex_sect409r1, kex_sect409k1, kex_sect283r1, kex_sect283k1, kex_secp256k1}) {
    groups->AddGroup(g);
  }
  if (Offers(TScSSLProtocol::spTls13)) {
    for (int i = 0; i < 5; ++i) groups->AddFiniteFieldGroup(i);
    auto* shares = list.FindOrAdd<TTLSKeyShareExtension>();
    if (shares->Count() == 0) shares->AddKeyShare(kex_x25519);
    shares->GreaseIndex = groups->GreaseIndex;
  }
}

void TClientHandshakeLayer::SendClientHello() {
  TTLSHelloExtensions* list = ClientExtensions();
  if (list == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  OwnFinishedSent = false;
  ClientCertificateRequested = false;
  ForgetWithheldCertificate();
  ExtendedMasterSecretAgreed = false;
  // The ticket the hello before a HelloRetryRequest offered.
  const TScNewSessionTicket* offeredBefore = offeredTicket_;
  offeredTicket_ = nullptr;
  // RFC 8446 4.1.2: the hello that answers a HelloRetryRequest is the
  // first one again: its random, session id, suites, compressions and
  // extensions in their order, GREASE values included. Only what the
  // request asked for changes (ProcessHelloRetryRequest), the PSK gets its
  // age and binder anew, and the padding follows the new length.
  const bool repeat = HelloRetryReceived;
  if (!repeat) {
    ComposeHello();
    Random().Random(Randoms.data(), 32);
  }
  // Offered afresh by every hello that resumes with a ticket: one left from
  // an earlier hello (a client that connects again) would name a ticket
  // without its binder.
  const TScNewSessionTicket* ticket = TicketToOffer(repeat ? offeredBefore : nullptr);
  if (ticket != nullptr) {
    offeredTicket_ = ticket;
    AddPskExtensions(*ticket);
  } else {
    list->Remove<TTLSPreSharedKeyExtension>();
  }

  try {
    WriteClientHello();
  } catch (const EScError& e) {
    // A stored ticket too long for the hello's 16-bit lengths is not
    // offered: the hello asks for a full handshake instead.
    if (e.ErrorCode() != TScErrorCode::seInvalidMessageLength || !DropOfferedTicket()) throw;
    WriteClientHello();
  }
  if (offeredTicket_ != nullptr) {
    // A ticket carries the resumption secret it was issued under; tickets
    // of older sessions may have none.
    const TSecureBytes& secret =
        offeredTicket_->Secret.empty() ? SessionInfo.MasterSecret : offeredTicket_->Secret;
    Protocol().WritePskBinder(Outgoing, secret, offeredTicket_->Nonce);
  }
  Protocol().AppendTranscript(Outgoing.Message());
  SendHandshakeMessage(Outgoing);
  LastMessage = THandshakeType::htClientHello;
}

void TClientHandshakeLayer::ComposeHello() {
  TTLSHelloExtensions& list = *ClientExtensions();
  if (!SessionFixed) PrepareGroupExtensions();
  Abbreviated = false;
  sessionOffer_ = {};
  THelloOffer& offer = helloOffer_;
  if (SessionFixed) {
    // A renegotiation stays with what the connection negotiated.
    offer.Version = HelloVersion(GetProtocol());
    offer.Suites = {SessionInfo.CipherAlgorithm};
    offer.Compressions = TScCompressionHelper::CompressionMethods(SessionInfo.Compression);
  } else {
    offer.Version = HelloVersion(TScSSLVersionHelper::HighestProtocol(Options().Protocols));
    offer.Suites.clear();
    for (TScSSLCipherAlgorithm suite : Options().CipherSuites) {
      if ((CipherSuiteInfo(suite).Protocols.bits() & Options().Protocols.bits()) != 0) {
        offer.Suites.push_back(suite);
      }
    }
    if (offer.Suites.empty()) throw EScError(TScErrorCode::seInvalidCipherAlgorithm);
    offer.Compressions = TScCompressionHelper::CompressionMethods(Options().Compression);
    if (list.Find<TTLSCookieExtension>() != nullptr) {
      throw EScError(TScErrorCode::seCookiesInInitialClientHello);
    }
    OfferSession();
  }
  if (!SessionFixed && Offers(TScSSLProtocol::spTls13)) {
    auto* versions = list.FindOrAdd<TTLSSupportedVersionsExtension>();
    // Every offered version: a server that reads the extension ignores the
    // legacy version field.
    versions->Versions = {TScSSLProtocol::spTls13};
    for (TScSSLProtocol p :
         {TScSSLProtocol::spTls12, TScSSLProtocol::spTls11, TScSSLProtocol::spTls1}) {
      if (Offers(p)) versions->Versions.insert(p);
    }
    // RFC 8446 4.2.9: a server issues tickets for the modes the client
    // lists, and none to a client that lists none. This client resumes
    // with (EC)DHE alone: the ServerHello must bring a key share
    // (ProcessKeyShare).
    list.FindOrAdd<TTLSPskKeyExchangeModesExtension>()->Modes = {TScPskKeyExchangeMode::psk_dhe_ke};
  } else {
    // Left from an earlier hello of a client that connects again.
    list.Remove<TTLSSupportedVersionsExtension>();
    list.Remove<TTLSPskKeyExchangeModesExtension>();
  }
}

void TClientHandshakeLayer::WriteClientHello() {
  Outgoing.StartMessage(THandshakeType::htClientHello);
  Outgoing.WriteBytes(helloOffer_.Version);
  Outgoing.WriteBytes(std::span<const uint8_t>(Randoms.data(), 32));
  // The session id: the legacy one of TLS 1.3, or the id of a session
  // being resumed. A renegotiation that resumes nothing sends none, or the
  // server would resume the session it has just made behind the client's
  // back.
  const bool sendId =
      Abbreviated || (!SessionFixed && Offers(TScSSLProtocol::spTls13)) || IsTls13();
  Outgoing.WriteVector8(sendId ? SessionInfo.SessionId : TBytes{});
  Outgoing.WriteLength(2 * helloOffer_.Suites.size(), 2);
  for (TScSSLCipherAlgorithm suite : helloOffer_.Suites) {
    Outgoing.WriteWord(CipherSuiteInfo(suite).Code);
  }
  Outgoing.WriteVector8(helloOffer_.Compressions);
  ClientExtensions()->WriteTo(Outgoing, false, IsTls13() ? TScSSLProtocol::spTls13 : GetProtocol());
  Outgoing.WriteHeader();
}

void TClientHandshakeLayer::AddPskExtensions(const TScNewSessionTicket& ticket) {
  auto* psk = ClientExtensions()->FindOrAdd<TTLSPreSharedKeyExtension>();
  psk->BinderHash = TPseudoRandomDeriveBytes12::PrfHash(CipherSuiteInfo(sessionOffer_.Suite).Hash);
  psk->Identities.Clear();
  psk->AddIdentity(ticket.Clone());
}

// --- ServerHello --------------------------------------------------------------

void TClientHandshakeLayer::ProcessServerHello(THandshakeMessage& message) {
  if (ServerExtensions() == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  KeyUpdatePendingFlag = false;
  SetHandshakeInProgress(true);

  const uint8_t major = message.ReadByte();
  const uint8_t minor = message.ReadByte();
  // RFC 5246 E.1: a version the client does not support gets protocol_version.
  if (major < 3) {
    SendAlertAndRaise(TScAlertDescription::adProtocolVersion, TScErrorCode::seNotAgreeOnProtocol);
  }
  TScSSLProtocol version = TScSSLVersionHelper::WireToProtocol(major, minor);

  message.ReadInto(Randoms.data() + 32, 32);
  const bool isRetry = std::memcmp(Randoms.data() + 32, kHelloRetryRandom, 32) == 0;
  // RFC 8446 4.1.4: a second HelloRetryRequest gets unexpected_message.
  if (isRetry && HelloRetryReceived) {
    SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                      TScErrorCode::seUnexpectedPacketType);
  }
  // This ServerHello answers the second ClientHello.
  const bool afterRetry = HelloRetryReceived && !isRetry;

  const uint8_t idLength = message.ReadByte();
  // RFC 5246 7.4.1.2: a session id is at most 32 bytes.
  if (idLength > 32) throw EScError(TScErrorCode::seInvalidMessage);
  const TBytes sessionId = message.ReadBytes(idLength);

  const TScSSLCipherAlgorithm suite = TCipherSuites::CodeToCipherAlgorithm(message.ReadWord());
  const auto& offered = Options().CipherSuites;
  // RFC 8446 4.1.3, RFC 5246 7.4.1.3: the suite is one the client offered;
  // any other gets illegal_parameter.
  if (suite == TScSSLCipherAlgorithm::caNone ||
      std::find(offered.begin(), offered.end(), suite) == offered.end()) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, TScErrorCode::seVerifyEncAlgFailed);
  }
  const uint8_t method = message.ReadByte();
  TScCompression compression = TScCompression::csNone;
  try {
    compression = TScCompressionHelper::WireToCompression(method);
  } catch (const EScError& e) {
    // RFC 5246 7.4.1.3, RFC 8446 4.1.3: the method is one the client
    // offered, as the suite is.
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, e);
  }
  if (Options().Compression != TScCompression::csAllowed && Options().Compression != compression) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                      TScErrorCode::seVerifyCompressAlgFailed);
  }
  // RFC 8446 4.1.4: the ServerHello after a HelloRetryRequest keeps the
  // suite the request chose; a renegotiation keeps the connection's.
  if (SessionFixed) {
    if (suite != SessionInfo.CipherAlgorithm) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seVerifyEncAlgFailed);
    }
    if (compression != SessionInfo.Compression) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seVerifyCompressAlgFailed);
    }
  } else {
    SessionInfo.CipherAlgorithm = suite;
    SessionInfo.Compression = compression;
    SessionInfo.DisableInsertEmptyFragment = Options().DisableInsertEmptyFragment;
  }

  TTLSHelloExtensions& server = *ServerExtensions();
  ReadServerHelloExtensions(message, isRetry);
  CheckServerHelloExtensions(version);

  SwitchProtocol(version);

  if (version == TScSSLProtocol::spTls13) {
    // RFC 8446 4.1.3: legacy_session_id_echo must be the id the client
    // sent, else illegal_parameter.
    if (sessionId.size() != SessionInfo.SessionId.size() ||
        CompareBytesConstantTime(sessionId, SessionInfo.SessionId, sessionId.size()) != 0) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seIllegalSessionIDParameter);
    }
    // RFC 8446 4.2.11: the server selects one of the identities offered,
    // and a HelloRetryRequest selects none (4.1.4); else illegal_parameter.
    const auto* selected = server.Find<TTLSPreSharedKeyExtension>();
    if (selected != nullptr) {
      const auto* offered = ClientExtensions()->Find<TTLSPreSharedKeyExtension>();
      if (isRetry || offered == nullptr || selected->SelectedIdentity >= offered->IdentityCount()) {
        SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                          TScErrorCode::seWrongExtensionData);
      }
    }
    Abbreviated = selected != nullptr;
    // RFC 8446 4.2.11, 4.6.1: a PSK goes with a suite of its own hash, else
    // illegal_parameter.
    if (Abbreviated && CipherSuiteInfo(suite).Hash != CipherSuiteInfo(sessionOffer_.Suite).Hash) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seVerifyEncAlgFailed);
    }
    // A server that takes no PSK makes a new session, whatever it chose.
    if (sessionOffer_.Made && !Abbreviated && !isRetry) DropOfferedSessionSecrets();
  } else {
    const bool resumed = ResumesOfferedSession(version, sessionId, suite, compression);
    Abbreviated = resumed;
    SessionInfo.SessionId = sessionId;
    HelloRetryReceived = false;
    // RFC 7627 5.3: a resumption keeps extended_master_secret as the
    // session had it, or the handshake is aborted with handshake_failure.
    if ((SessionFixed || resumed) &&
        SessionInfo.ExtendedMasterSecret != ExtendedMasterSecretAgreed) {
      SendAlertAndRaise(
          TScAlertDescription::adHandshakeFailure,
          EScError("Unsupported extension: %s", {std::string("TTLSExtendedMasterSecretExtension")},
                   TScErrorCode::seUnsupportedExtension));
    }
    SessionInfo.ExtendedMasterSecret = ExtendedMasterSecretAgreed;
    // RFC 5746 3.5: a server that once indicated secure renegotiation must
    // keep doing so, else the handshake ends with handshake_failure (3.4).
    if (auto* reneg = ClientExtensions()->Find<TTLSRenegotiationIndicationExtension>()) {
      if (reneg->SecureRenegotiation &&
          server.Find<TTLSRenegotiationIndicationExtension>() == nullptr) {
        SendAlertAndRaise(TScAlertDescription::adHandshakeFailure,
                          TScErrorCode::seRenegotiationDenied);
      }
    }
    if (resumed) {
      Protocol().SetMasterSecret(SessionInfo.MasterSecret);
    } else if (sessionOffer_.Made) {
      // A full handshake: the offered session no longer goes with it.
      DropOfferedSessionSecrets();
    }
  }
  SessionInfo.Protocol = version;

  // RFC 8446 4.1.3: a client offering TLS 1.3 that gets TLS 1.2 or below
  // must find neither downgrade sentinel in the server random, and one
  // offering TLS 1.2 that gets less checks the second one; a match gets
  // illegal_parameter.
  if (!afterRetry && !isRetry) {
    const uint8_t* tail = Randoms.data() + 56;
    const bool tls12Mark = std::memcmp(tail, kDowngradeTls12, 8) == 0;
    const bool tls11Mark = std::memcmp(tail, kDowngradeTls11, 8) == 0;
    if ((Offers(TScSSLProtocol::spTls13) && version != TScSSLProtocol::spTls13 &&
         (tls12Mark || tls11Mark)) ||
        (Offers(TScSSLProtocol::spTls12) && version < TScSSLProtocol::spTls12 && tls11Mark)) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seIllegalRandomParameter);
    }
  }
  // RFC 5246 7.4.1.3, RFC 8446 4.1.3: a suite the client could not have
  // offered for this version gets illegal_parameter like one not offered.
  if (!CipherSuiteInfo(suite).Protocols.contains(version)) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                      TScErrorCode::seInvalidCipherAlgorithm);
  }
  if (version == TScSSLProtocol::spTls13) {
    if (!afterRetry) Protocol().SaveClientHelloHash();
    // Without an accepted PSK the early secret has none. A PSK offered
    // again after a HelloRetryRequest derives its own with its binder; the
    // second ServerHello either selects it or the secret is made anew
    // here.
    if (!Abbreviated) Protocol().DeriveEarlySecret({});
    if (isRetry) Protocol().ReplaceTranscriptWithMessageHash();
  }
  // Set, the flag makes the second ClientHello keep the first random.
  HelloRetryReceived = isRetry;
  SessionFixed = true;
}

void TClientHandshakeLayer::ReadServerHelloExtensions(THandshakeMessage& message, bool retry) {
  TTLSHelloExtensions& server = *ServerExtensions();
  server.Clear();
  if (message.Remaining() == 0) return;
  try {
    // Whether it is a TLS 1.3 ServerHello shows only in the block; every
    // ServerHello answers the ClientHello alike, so the block reads the same.
    server.ReadFrom(
        message, false,
        retry ? TExtensionMessage::emHelloRetryRequest : TExtensionMessage::emServerHello);
  } catch (const EScError& e) {
    const TScErrorCode code = e.ErrorCode();
    if (code == TScErrorCode::seInvalidEllipticCurveName) {
      // RFC 8446 4.1.4, 4.2.8: a key_share group this client has no name
      // for is one it never offered. It gets the verdict of the group
      // checks after the message (ProcessHelloRetryRequest,
      // ProcessKeyShare), which a share that does not read never reaches.
      SendAlertAndRaise(
          TScAlertDescription::adIllegalParameter,
          retry ? TScErrorCode::seVerifyKeyExAlgFailed : TScErrorCode::seIllegalKeyShareParameters);
    }
    RefuseExtensionBlock(e);
  }
  // RFC 5246 7.4.1.3, RFC 8446 4.1.3: the extension block ends the message;
  // octets after it do not parse.
  message.ExpectEnd();
}

void TClientHandshakeLayer::CheckServerHelloExtensions(TScSSLProtocol& version) {
  using enum TExtensionMessage;
  TTLSHelloExtensions& server = *ServerExtensions();
  TTLSHelloExtensions& client = *ClientExtensions();
  const bool isRetry = std::memcmp(Randoms.data() + 32, kHelloRetryRandom, 32) == 0;
  // RFC 8446 4.1.3: supported_versions tells TLS 1.3, and with it
  // legacy_version is 03 03. The other extensions are then checked against
  // the message of that version.
  if (const auto* versions = server.Find<TTLSSupportedVersionsExtension>()) {
    const TExtensionPlacement placement = ExtensionPlacement(*versions, emServerHello, &client);
    if (placement == TExtensionPlacement::epNotOffered) {
      RefuseExtension(*versions, placement, emServerHello);
    }
    // Another legacy_version makes it a ServerHello of an older version,
    // which has no place for the extension.
    if (version != TScSSLProtocol::spTls12) {
      RefuseExtension(*versions, TExtensionPlacement::epMisplaced, emLegacyServerHello);
    }
    version = TScSSLProtocol::spTls13;
  }
  const TExtensionMessage message = version != TScSSLProtocol::spTls13 ? emLegacyServerHello
                                    : isRetry                          ? emHelloRetryRequest
                                                                       : emServerHello;
  for (int i = 0; i < server.Count(); ++i) {
    TTLSHelloExtension* e = server.Items(i);
    const TExtensionPlacement placement = ExtensionPlacement(*e, message, &client);
    // RFC 8446 4.2: TLS 1.3 has no renegotiation to indicate.
    if (placement == TExtensionPlacement::epMisplaced &&
        e->GetKind() == TTLSExtensionKind::ekRenegotiationIndication) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seRenegotiationDenied);
    }
    if (placement != TExtensionPlacement::epAllowed) RefuseExtension(*e, placement, message);
    switch (e->GetKind()) {
      case TTLSExtensionKind::ekCookie:
        // The first hello carried no cookie: one held came with an earlier
        // request of this handshake.
        if (client.Find<TTLSCookieExtension>() != nullptr) {
          SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                            TScErrorCode::seCookiesInInitialClientHello);
        }
        client.Add(e->Clone());
        KeepConfiguredHello().CookieAdded = true;
        break;
      case TTLSExtensionKind::ekExtendedMasterSecret:
        ExtendedMasterSecretAgreed = true;
        break;
      case TTLSExtensionKind::ekRenegotiationIndication:
        // RFC 5746 3.4, 3.5: renegotiation_info that does not match what
        // this connection has seen ends the handshake with handshake_failure.
        try {
          client.Find<TTLSRenegotiationIndicationExtension>()->CheckReceived(
              static_cast<const TTLSRenegotiationIndicationExtension&>(*e));
        } catch (const EScError& failure) {
          SendAlertAndRaise(TScAlertDescription::adHandshakeFailure, failure);
        }
        break;
      default:
        break;
    }
  }
  ApplyFragmentLimits(false);
}

void TClientHandshakeLayer::ApplyFragmentLimits(bool) {
  TTLSHelloExtensions& server = *ServerExtensions();
  bool sizeLimitSeen = false;
  bool maxFragmentSeen = false;
  for (int i = 0; i < server.Count(); ++i) {
    TTLSHelloExtension* e = server.Items(i);
    // RFC 8449 5: a client that gets both record_size_limit and
    // max_fragment_length treats it as a fatal error; RFC 6066 4: a
    // max_fragment_length answer must be the length asked for.
    if (e->GetKind() == TTLSExtensionKind::ekRecordSizeLimit) {
      if (maxFragmentSeen) {
        SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                          TScErrorCode::seWrongExtensionData);
      }
      sizeLimitSeen = true;
    } else if (e->GetKind() == TTLSExtensionKind::ekMaxFragmentLength) {
      const auto* own = ClientExtensions()->Find<TTLSMaxFragmentLengthExtension>();
      const auto& got = static_cast<const TTLSMaxFragmentLengthExtension&>(*e);
      if (sizeLimitSeen || own == nullptr || own->Value != got.Value) {
        SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                          TScErrorCode::seWrongExtensionData);
      }
      maxFragmentSeen = true;
    }
  }
}

// --- TLS 1.0-1.2 key exchange -------------------------------------------------

void TClientHandshakeLayer::ProcessServerKeyExchange(THandshakeMessage& message) {
  const TScSSLCipherAlgorithm suite = SessionInfo.CipherAlgorithm;
  const bool anonymous = IsAnonymous(suite);
  if (!anonymous) {
    // RFC 5246 7.4.3: an RSA key exchange has no ServerKeyExchange; one
    // that comes is out of place.
    if (!IsDHE(suite) && !IsECDHE(suite)) {
      SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                        TScErrorCode::seErrorServerKeyExchangeNonExportable);
    }
    if (ServerKey() == nullptr) {
      SendAlertAndRaise(TScAlertDescription::adHandshakeFailure,
                        TScErrorCode::seServerCertificateNotReceived);
    }
  }
  if (anonymous || IsDHE(suite)) {
    dhPrime_.SetZero();
    dhGenerator_.SetZero();
    dhServerPublic_.SetZero();
    const int minBytes = Options().MinDHEKeyLength / 8;
    // RFC 5246 7.4.3: dh_p, dh_g and dh_Ys are <1..2^16-1>.
    auto readNumber = [&message] {
      TBytes number = message.ReadBytes(message.ReadWord());
      if (number.empty()) throw EScError(TScErrorCode::seInvalidMessage);
      return number;
    };
    const TBytes p = readNumber();
    // RFC 7919 3: a group weaker than the client accepts ends the
    // handshake with insufficient_security.
    if (static_cast<int>(p.size()) < minBytes) {
      SendAlertAndRaise(TScAlertDescription::adInsufficientSecurity,
                        TScErrorCode::seErrorDiffieHelmanKeyLength);
    }
    const TBytes g = readNumber();
    const TBytes ys = readNumber();
    dhPrime_ = TBigInteger::CreateFromBytes(p);
    // A prime above the limit would make this one handshake cost seconds.
    if (dhPrime_.BitCount() > kMaxDHEPrimeBits) {
      SendAlertAndRaise(TScAlertDescription::adHandshakeFailure,
                        TScErrorCode::seErrorDiffieHelmanKeyLength);
    }
    dhGenerator_ = TBigInteger::CreateFromBytes(g);
    dhServerPublic_ = TBigInteger::CreateFromBytes(ys);
    // 1 < Ys < p - 1 by value (RFC 7919 section 5.1), before any
    // computation: Ys of 0, 1 or p - 1 would fix the shared secret.
    const TBigInteger one = TBigInteger::CreateFromInt64(1);
    if (!dhServerPublic_.GreaterThan(one) || !dhServerPublic_.LessThan(dhPrime_.Subtract(one))) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seErrorServerKeyExchangePublicKey);
    }
  } else {
    // RFC 8422 5.4: the parameters name one of the curves the client
    // offered, and its point lies on it; else illegal_parameter.
    if (message.ReadByte() != kNamedCurve) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seECurveDomainTypeNotSupported);
    }
    const uint16_t group = message.ReadWord();
    TScECName curve = TScECName::x25519;
    try {
      curve = TCipherSuites::CodeToECName(group);
    } catch (const EScError& e) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter, e);
    }
    const uint8_t length = message.ReadByte();
    ephemeralECKey_ = TKeyShareKey::Generate(curve);
    if (length != ephemeralECKey_->EncodedPublicKey().size() || length > message.Remaining()) {
      throw EScError(TScErrorCode::seInvalidMessage);
    }
    const TBytes point = message.ReadBytes(length);
    try {
      serverECPoint_ = DecodeKeySharePoint(curve, point);
    } catch (const EScError& e) {
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter, e);
    }
  }
  if (anonymous) {
    // RFC 5246 7.4.3: without a signature the parameters end the message.
    message.ExpectEnd();
  } else {
    Protocol().VerifyServerKeyExchangeSignature(message, ServerKey());
  }
}

void TClientHandshakeLayer::ProcessCertificateRequest(THandshakeMessage& message) {
  // A post-handshake request is answered in the context of the handshake
  // alone, not of earlier requests.
  if (IsTls13() && OwnFinishedSent) Protocol().TruncateTranscript(handshakeTranscript_);
  std::unique_ptr<TScDistinguishedNameList> names = Protocol().ReadCertificateRequest(message);
  ClientCertificates.clear();
  // Without a selection callback no certificate is sent.
  if (names && Options().OnSelectClientCertificate) {
    Options().OnSelectClientCertificate(*names, ClientCertificates);
  }
  // Decided before the Certificate goes out: a certificate whose key
  // cannot sign what this request allows is not sent at all.
  DropUnusableClientCertificate();
  // A TLS 1.3 request always wants an answer, also on a connection that
  // resumed a session (post-handshake authentication).
  ClientCertificateRequested = IsTls13() || !Abbreviated;
}

void TClientHandshakeLayer::ProcessServerHelloDone(THandshakeMessage& message) {
  // RFC 5246 7.4.5: the message has no body.
  message.ExpectEnd();
  Abbreviated = false;
  // A full handshake makes a new master secret: what an offered session
  // (or the session being renegotiated) carried no longer goes with it.
  DropOfferedSessionSecrets();
}

void TClientHandshakeLayer::SendClientFlight() {
  if (ClientCertificateRequested) SendCertificate(ClientCertificates);
  SendClientKeyExchange();
  if (ClientCertificateRequested && !ClientCertificates.empty()) {
    SendCertificateVerify(*ClientCertificates.front());
  }
  SendChangeCipherSpec();
  SendFinished();
  // An empty record makes the IV of the first record of data
  // unpredictable, which TLS 1.0's CBC chaining from record to record is
  // not; it goes out in one write with that record. Sent alone after the
  // Finished it would leave a server that reads each record as it comes
  // waiting in that read for data, deaf to anything else: openssl
  // s_server, which completes a renegotiation it asked for inside such a
  // read, then neither sends what it is given nor reads its commands.
  // TLS 1.1 and 1.2 send an explicit IV with each record: there it guards
  // nothing.
  if (GetProtocol() == TScSSLProtocol::spTls1 &&
      CipherSuiteInfo(SessionInfo.CipherAlgorithm).Mode == TCipherMode::cmCBC &&
      !Options().DisableInsertEmptyFragment) {
    RecordLayer().InsertEmptyFragmentBeforeNextData();
  }
}

void TClientHandshakeLayer::SendClientKeyExchange() {
  const TScSSLCipherAlgorithm suite = SessionInfo.CipherAlgorithm;
  Outgoing.StartMessage(THandshakeType::htClientKeyExchange);
  TSecureBytes premaster;
  if (IsAnonymous(suite) || IsDHE(suite)) {
    const int32_t bits = dhPrime_.BitCount();
    const size_t length = static_cast<size_t>((bits + 7) / 8);
    TSecureBytes x(bits >= 2048 ? 128 : 64);
    TBigInteger yc;
    bool found = false;
    for (int attempt = 0; attempt < kMaxDHEAttempts && !found; ++attempt) {
      Random().Random(x.data(), x.size());
      if ((x[0] & 0x80) != 0) x[0] >>= 1;
      if (x[0] == 0) x[0] = 1;
      const TBigInteger exponent = TBigInteger::CreateFromBytes(x.data(), x.size());
      yc = dhGenerator_.ModPow(exponent, dhPrime_);
      const TBigInteger z = dhServerPublic_.ModPow(exponent, dhPrime_);
      TBytes zBytes = z.GetBytes();
      if (zBytes.size() == length) {
        premaster.assign(zBytes.begin(), zBytes.end());
        found = true;
      }
      WipeBytes(zBytes);
    }
    if (!found) {
      SendAlertAndRaise(TScAlertDescription::adInternalError, TScErrorCode::seInternalError);
    }
    Outgoing.WriteVector16(yc.GetBytesPadded(static_cast<int32_t>(length)));
  } else if (IsECDHE(suite)) {
    Outgoing.WriteVector8(ephemeralECKey_->EncodedPublicKey());
    try {
      const TBytes shared = ephemeralECKey_->ComputeSharedSecret(*serverECPoint_);
      premaster.assign(shared.begin(), shared.end());
      TBytes wipe = shared;
      WipeBytes(wipe);
    } catch (const EScError&) {
      // RFC 7748 6, RFC 8422 5.11: an all-zero shared secret ends the
      // handshake, as in TLS 1.3 with illegal_parameter.
      SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                        TScErrorCode::seIllegalKeyShareParameters);
    }
  } else {
    TScKey* key = ServerKey();
    if (key == nullptr) {
      SendAlertAndRaise(TScAlertDescription::adHandshakeFailure,
                        TScErrorCode::seServerCertificateNotReceived);
    }
    premaster.resize(48);
    Random().Random(premaster.data(), premaster.size());
    const auto v = HelloVersion(TScSSLVersionHelper::HighestProtocol(Options().Protocols));
    premaster[0] = v[0];
    premaster[1] = v[1];
    TBytes plain(premaster.begin(), premaster.end());
    const TBytes encrypted = key->Encrypt(plain, TScPaddingMode::pmPKCS1Encryption);
    WipeBytes(plain);
    Outgoing.WriteVector16(encrypted);
  }
  Outgoing.WriteHeader();
  Protocol().AppendTranscript(Outgoing.Message());
  SendHandshakeMessage(Outgoing);
  Protocol().ComputeMasterSecret(premaster);
}

void TClientHandshakeLayer::ProcessNewSessionTicket(THandshakeMessage& message) {
  // RFC 5077 3.3: a server that did not agree to tickets sends none.
  if (!IsTls13() && ServerExtensions()->Find<TTLSSessionTicketExtension>() == nullptr) {
    SendAlertAndRaise(TScAlertDescription::adUnexpectedMessage,
                      TScErrorCode::seSessionTicketDenied);
  }
  Protocol().ReadNewSessionTicket(message, SessionInfo);
}

void TClientHandshakeLayer::ProcessFinished(THandshakeMessage& message) {
  if (auto* reneg = ClientExtensions()->Find<TTLSRenegotiationIndicationExtension>()) {
    const auto body = message.Body();
    reneg->StoreServerVerifyData(TBytes(body.begin(), body.end()));
  }
  Protocol().VerifyFinished(message.Body());
}

void TClientHandshakeLayer::CompleteHandshake() {
  if (IsTls13()) {
    Protocol().DeriveApplicationSecrets();
    if (!OwnFinishedSent) SendSecondFlight();
    InstallKeys(TKeyDirection::kdBoth);
  } else {
    if (!OwnFinishedSent) {
      SendChangeCipherSpec();
      SendFinished();
    }
    SetHandshakeInProgress(false);
  }
  ClearHandshakeData();
  // A client that offered post-handshake authentication keeps the
  // transcript, also when the handshake itself asked for a certificate: the
  // server may still ask again.
  if (PostHandshakeAuthOffered()) {
    handshakeTranscript_ = Protocol().TranscriptLength();
  } else {
    Protocol().ClearSecrets();
  }
}

void TClientHandshakeLayer::ProcessHelloRequest(THandshakeMessage& message) {
  // RFC 5246 7.4.1.1: the message has no body.
  message.ExpectEnd();
  if (HandshakeUnderWay()) return;
  const auto* reneg = ClientExtensions()->Find<TTLSRenegotiationIndicationExtension>();
  // RFC 5746 4.2: a refused request is answered with no_renegotiation.
  if (reneg == nullptr || !reneg->SecureRenegotiation) {
    SendAlertAndRaise(TScAlertDescription::adNoRenegotiation, TScErrorCode::seRenegotiationDenied);
  }
}

}  // namespace orvelle
