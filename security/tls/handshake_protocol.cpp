/*
 * Keeps the running transcript and master secret of one handshake and supplies the TLS 1.0/1.1
 * forms of the certificate, signature and ticket messages, which later versions override. Messages
 * gather as raw bytes in one buffer. A digest is taken from it on demand, and ComputeMasterSecret
 * hands either that digest or the randoms to the version's DeriveMasterSecret, then reads the
 * result back from masterSecret_. The signature methods hash the same buffer, so what has been
 * appended by the time of a call decides the outcome. Malformed input either goes through Fail,
 * which sends an alert, or raises EScError for the caller to handle.
 */
#include "security/tls/handshake_protocol.h"

#include <algorithm>

#include "security/crypto/hash/sha1.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/tls/fuzzing_mode.h"
#include "security/tls/handshake_layer.h"
#include "security/tls/tls12_protocol.h"
#include "security/tls/tls13_protocol.h"
#include "security/tls/tls_prf.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/key.h"

namespace orvelle {

// The layer is borrowed, not owned, and must outlive this object.
THandshakeProtocolService::THandshakeProtocolService(THandshakeLayer& layer, bool isServer)
    : layer_(&layer), isServer_(isServer) {}

THandshakeProtocolService::~THandshakeProtocolService() {
  ClearSecrets();
}

// The hash object is left behind on purpose: the new version may use another algorithm, so
// GetTranscriptDigest makes its own on first use. The old object's length is set to zero together
// with its buffer, since Transcript() would otherwise span bytes that are gone.
void THandshakeProtocolService::TakeOver(THandshakeProtocolService& old) {
  layer_ = old.layer_;
  transcript_ = std::move(old.transcript_);
  transcriptLength_ = old.transcriptLength_;
  masterSecret_ = std::move(old.masterSecret_);
  old.transcript_.clear();
  old.transcriptLength_ = 0;
  old.masterSecret_.clear();
  // The largest size_t is a length no transcript reaches, so it marks the cached digest as stale.
  hashedLength_ = static_cast<size_t>(-1);
}

// The transcript buffer keeps its size and only the used length drops to zero, so later appends
// reuse the wiped block. The master secret has no separate length and must be cleared as well.
void THandshakeProtocolService::ClearSecrets() {
  SecureZero(transcript_.data(), transcript_.size());
  transcriptLength_ = 0;
  hashedLength_ = static_cast<size_t>(-1);
  SecureZero(masterSecret_.data(), masterSecret_.size());
  masterSecret_.clear();
}

// The old secret is wiped before the assignment because a shorter new one would leave its tail in
// the vector's spare capacity. The argument must not view masterSecret_ itself, as it would be
// zeroed before the copy.
void THandshakeProtocolService::SetMasterSecret(std::span<const uint8_t> secret) {
  SecureZero(masterSecret_.data(), masterSecret_.size());
  masterSecret_.assign(secret.begin(), secret.end());
}

// transcript_.size() is the room and transcriptLength_ the part in use. A first message of 300
// bytes makes a buffer of 16384 with 300 used; when that is outgrown the next size is 24576, or
// exactly what is needed if that is more. The message must not point into the transcript, since
// the resize may move it. The cached digest needs no reset here: the changed length alone shows it
// is stale.
void THandshakeProtocolService::AppendTranscript(std::span<const uint8_t> message) {
  const size_t needed = transcriptLength_ + message.size();
  if (transcript_.size() < needed) {
    const size_t grown =
        transcript_.empty() ? kInitialTranscript : transcript_.size() + transcript_.size() / 2;
    // The wiping allocator clears the old block when the vector moves.
    transcript_.resize(std::max(needed, grown));
  }
  std::copy(message.begin(), message.end(),
            transcript_.begin() + static_cast<std::ptrdiff_t>(transcriptLength_));
  transcriptLength_ = needed;
}

// The digest must be marked stale here, because the length alone cannot show the change. With a
// digest taken at 900 bytes, a cut to 700 and 200 new bytes give 900 again with other contents. A
// length at or past the end changes nothing.
void THandshakeProtocolService::TruncateTranscript(size_t length) {
  if (length >= transcriptLength_) return;
  SecureZero(transcript_.data() + length, transcriptLength_ - length);
  transcriptLength_ = length;
  hashedLength_ = static_cast<size_t>(-1);
}

// Wipes first and copies after, so the bytes must not be a view of the present transcript.
void THandshakeProtocolService::SetTranscript(std::span<const uint8_t> bytes) {
  SecureZero(transcript_.data(), transcript_.size());
  transcriptLength_ = 0;
  hashedLength_ = static_cast<size_t>(-1);
  AppendTranscript(bytes);
}

// The hash object is created once and kept, so the algorithm is settled by the first call. An
// empty transcript is hashed too, as the stale mark differs from zero. The reference is to the
// cached member, which a later call overwrites after the transcript changes; a caller that needs
// the value longer must copy it.
const TBytes& THandshakeProtocolService::GetTranscriptDigest() {
  if (!transcriptHash_) transcriptHash_ = CreateTranscriptHash();
  if (hashedLength_ != transcriptLength_) {
    transcriptDigest_ = transcriptHash_->ComputeHash(transcript_.data(), transcriptLength_);
    hashedLength_ = transcriptLength_;
  }
  return transcriptDigest_;
}

// With the extended form the result depends on what the transcript holds at this moment. RFC 7627
// ends that hash with the ClientKeyExchange, so that message has to be appended first.
void THandshakeProtocolService::ComputeMasterSecret(std::span<const uint8_t> premaster) {
  THandshakeLayer& layer = Layer();
  if (layer.ExtendedMasterSecretAgreed) {
    const TBytes digest = GetTranscriptDigest();
    DeriveMasterSecret(premaster, digest, "extended master secret");
  } else {
    DeriveMasterSecret(premaster, layer.Randoms, "master secret");
  }
  const TTLSHelloExtensions* server = layer.ServerExtensions();
  // A ticket answer or a session ID from the server is what makes the session resumable; without
  // either, no copy of the secret is put in the session here.
  if ((server != nullptr && server->Find<TTLSSessionTicketExtension>() != nullptr) ||
      !layer.SessionInfo.SessionId.empty()) {
    WipeBytes(layer.SessionInfo.MasterSecret);
    layer.SessionInfo.MasterSecret.assign(masterSecret_.begin(), masterSecret_.end());
  }
}

TScSSLCipherAlgorithm THandshakeProtocolService::GetCipherAlgorithm() const {
  return Layer().SessionInfo.CipherAlgorithm;
}

void THandshakeProtocolService::Fail(TScAlertDescription alert, TScErrorCode code) const {
  Layer().SendAlertAndRaise(alert, code);
  throw EScAlertError(code);  // not reached: the layer raises
}

std::unique_ptr<TScDistinguishedNameList> THandshakeProtocolService::ReadAuthorities(
    THandshakeMessage& message) {
  auto names = std::make_unique<TScDistinguishedNameList>();
  // The 16-bit total bounds the loop. The bytes 00 04 00 02 30 00 are a total of 4, a name length
  // of 2 and one empty name.
  TScopedReadLimit limit(message, message.ReadWord());
  while (message.Remaining() > 0) {
    // RFC 5246 7.4.4, RFC 8446 4.2.4: DistinguishedName<1..2^16-1>, each
    // within the list.
    const int length = message.ReadWord();
    if (length == 0 || length > message.Remaining()) {
      throw EScError(TScErrorCode::seInvalidMessage);
    }
    // Any Name that decodes, the empty one (30 00) too: servers list the
    // subject of every certificate of their client-CA file, and one may
    // have an empty subject. It names no issuer a certificate can have.
    auto name = std::make_unique<TScDistinguishedName>();
    // Decode is given an offset into the whole message and does not move the read position; the
    // Skip below does that.
    if (!name->Decode(message.Data(), static_cast<size_t>(message.Position()),
                      static_cast<size_t>(length))) {
      throw EScError(TScErrorCode::seInvalidMessage);
    }
    message.Skip(length);
    names->Add(std::move(name));
  }
  return names;
}

std::unique_ptr<TScDistinguishedNameList> THandshakeProtocolService::ReadAuthorities(
    std::span<const uint8_t> bytes) {
  // Framed as a message of its own, so the same bounded readers serve.
  TBytes framed = {0, static_cast<uint8_t>(bytes.size() >> 16),
                   static_cast<uint8_t>(bytes.size() >> 8), static_cast<uint8_t>(bytes.size())};
  // The four bytes above are a handshake header, a type of 0 and a 24-bit length: 300 bytes of
  // input give 00 00 01 2C.
  framed.insert(framed.end(), bytes.begin(), bytes.end());
  THandshakeMessage message = THandshakeMessage::CreateReceived(framed, 0);
  auto names = ReadAuthorities(message);
  message.ExpectEnd();
  // RFC 8446 4.2.4 asks for at least one name, but OpenSSL sends the
  // extension with an empty list when told to name no authorities: taken
  // as naming none.
  return names;
}

std::unique_ptr<TScDistinguishedNameList> THandshakeProtocolService::ReadCertificateRequest(
    THandshakeMessage& message) {
  auto fail = [&] { Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage); };
  bool acceptable = false;
  std::unique_ptr<TScDistinguishedNameList> names;
  // Cleared before anything is read, so types of an earlier request cannot answer for this one.
  RequestedCertificateTypes.clear();
  try {
    // RFC 5246 7.4.4: certificate_types<1..2^8-1>, the signature schemes
    // (TLS 1.2), then certificate_authorities<0..2^16-1>, which ends the
    // message.
    const int types = message.ReadByte();
    if (types == 0) fail();
    for (int i = 0; i < types; ++i) {
      const auto type = static_cast<TClientCertificateType>(message.ReadByte());
      switch (type) {
        case TClientCertificateType::rsa_sign:
        case TClientCertificateType::ecdsa_sign:
          acceptable = true;
          RequestedCertificateTypes.push_back(type);
          break;
        // Recorded for CertificateTypeRequested, but not enough to make the request acceptable: a
        // list of dss_sign alone returns null, while dss_sign with ecdsa_sign returns the names.
        case TClientCertificateType::dss_sign:
          RequestedCertificateTypes.push_back(type);
          break;
        default:
          break;  // fixed (EC)DH types: no key of this client answers them
      }
    }
    // Does nothing in this class; a version whose request has this field overrides it, and the
    // field must be consumed before the authorities.
    ReadSignatureAlgorithms(message);
    names = ReadAuthorities(message);
    message.ExpectEnd();
  } catch (const EScAlertError&) {
    // fail() itself raises EScAlertError. Passing it on keeps the clause below from sending a
    // second alert.
    throw;
  } catch (const Exception&) {
    fail();
  }
  // Decided only after the whole message has parsed, so a malformed request fails even if no type
  // in it suits.
  if (!acceptable) return nullptr;
  return names;
}

// Maps the key's algorithm to one type and looks it up in the last request's list. Before a
// request has been read the list is empty and the answer is false.
bool THandshakeProtocolService::CertificateTypeRequested(const TScKey& key) const {
  TClientCertificateType type = TClientCertificateType::ecdsa_sign;
  switch (key.GetAlgorithm()) {
    case TScAsymmetricAlgorithm::aaRSA:
      type = TClientCertificateType::rsa_sign;
      break;
    case TScAsymmetricAlgorithm::aaDSA:
      type = TClientCertificateType::dss_sign;
      break;
    case TScAsymmetricAlgorithm::aaEC:
      break;
  }
  return std::find(RequestedCertificateTypes.begin(), RequestedCertificateTypes.end(), type) !=
         RequestedCertificateTypes.end();
}

// The total counts a 3-byte length for each certificate: 1000 and 800 bytes give 1806. With no
// certificates the message holds just a total of zero.
void THandshakeProtocolService::WriteCertificateList(THandshakeMessage& message,
                                                     const std::vector<TBytes>& ders) {
  size_t total = 0;
  for (const TBytes& der : ders) total += 3 + der.size();
  message.WriteLength(total, 3);
  for (const TBytes& der : ders) message.WriteVector24(der);
}

std::vector<TBytes> THandshakeProtocolService::ReadCertificateList(THandshakeMessage& message) {
  std::vector<TBytes> ders;
  // RFC 5246 7.4.2: certificate_list is the whole body; octets after it,
  // or a list longer than the message, do not parse.
  const uint32_t total = message.ReadInt24();
  if (total != static_cast<uint32_t>(message.Remaining())) {
    Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  // A total of zero skips the loop and returns an empty list; whether that is acceptable is the
  // caller's decision.
  while (message.Remaining() > 0) {
    const uint32_t length = message.ReadInt24();
    if (length > static_cast<uint32_t>(message.Remaining())) {
      Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
    }
    ders.push_back(message.ReadBytes(static_cast<int>(length)));
  }
  return ders;
}

bool THandshakeProtocolService::CanSignCertificateVerify(const TScKey& key, bool pssKey) const {
  // TLS 1.0 and 1.1: RSA signs MD5 and SHA-1 together with PKCS#1 v1.5,
  // (EC)DSA SHA-1 alone. An Edwards or Montgomery key has no signature
  // these versions know.
  if (key.GetAlgorithm() == TScAsymmetricAlgorithm::aaRSA) return !pssKey;
  return SchemeFitsKey(TScSSLSignatureScheme::ssECDSA_SHA1, key) ||
         key.GetAlgorithm() == TScAsymmetricAlgorithm::aaDSA;
}

// Signs the transcript as it stands, so this message must not have been appended yet.
void THandshakeProtocolService::WriteCertificateVerify(THandshakeMessage& message, TScKey& key,
                                                       bool pssKey) {
  const bool rsa = key.GetAlgorithm() == TScAsymmetricAlgorithm::aaRSA;
  if (!CanSignCertificateVerify(key, pssKey)) {
    Fail(TScAlertDescription::adUnsupportedCertificate, TScErrorCode::seCannotSignData);
  }
  TBytes digest;
  if (rsa) {
    // MD5 and SHA-1 side by side make 36 bytes. TLS 1.0 and 1.1 sign them without a hash
    // identifier, hence haNone below.
    TMD5SHA1CryptoServiceProvider hash;
    digest = hash.ComputeHash(Transcript().data(), Transcript().size());
  } else {
    digest = THash_SHA1().ComputeHash(Transcript().data(), Transcript().size());
  }
  const TBytes signature =
      key.SignHash(digest, rsa ? TScHashAlgorithm::haNone : TScHashAlgorithm::haSHA1,
                   TScPaddingMode::pmPKCS1Signature);
  message.WriteVector16(signature);
}

namespace {

// Verification that treats an unusable signature like a wrong one.
template <class F>
bool Verified(F&& f) {
  try {
    return f();
  } catch (const Exception&) {
    // A signature that cannot be processed thus ends in the same alert as one that does not match.
    return false;
  }
}

}  // namespace

void THandshakeProtocolService::VerifyServerKeyExchangeSignature(THandshakeMessage& message,
                                                                 TScKey* key) {
  if (key == nullptr) {
    Fail(TScAlertDescription::adHandshakeFailure, TScErrorCode::seServerCertificateNotReceived);
  }
  // Taken before the signature is read, since the reads below move the position that marks the end
  // of the parameters.
  const auto params =
      message.Data().subspan(static_cast<size_t>(message.BodyStart()),
                             static_cast<size_t>(message.Position() - message.BodyStart()));
  const uint16_t length = message.ReadWord();
  const TBytes signature = message.ReadBytes(length);
  // RFC 5246 7.4.3: the signature ends the message; octets after it do
  // not parse.
  message.ExpectEnd();
  const THandshakeLayer& layer = Layer();
  auto digestWith = [&](THashAlgorithm& hash) {
    // The randoms go in before the parameters, the order the signer used. They tie the signature
    // to this handshake, so one recorded elsewhere does not verify here.
    hash.Initialize();
    hash.TransformBlock(layer.Randoms.data(), layer.Randoms.size());
    return TBytes(hash.TransformFinalBuffer(params.data(), params.size()));
  };
  bool ok;
  if (key->GetAlgorithm() == TScAsymmetricAlgorithm::aaRSA) {
    TMD5SHA1CryptoServiceProvider hash;
    const TBytes digest = digestWith(hash);
    ok = Verified([&] {
      return key->VerifyHashSign(digest, signature, TScHashAlgorithm::haNone,
                                 TScPaddingMode::pmPKCS1Signature);
    });
  } else {
    // ECDSA (RFC 4492 section 5.4) and DSA sign SHA-1 alone.
    THash_SHA1 hash;
    const TBytes digest = digestWith(hash);
    ok = Verified([&] {
      return key->VerifyHashSign(digest, signature, TScHashAlgorithm::haSHA1,
                                 TScPaddingMode::pmNone);
    });
  }
  if (!PeerProofHolds(ok)) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seHashVerificationNotCorrespond);
  }
}

void THandshakeProtocolService::VerifyCertificateVerify(THandshakeMessage&, TScKey*) {
  // Only a server checks a CertificateVerify below TLS 1.3.
  throw EScError(TScErrorCode::seInvalidInputArgs);
}

void THandshakeProtocolService::ReadNewSessionTicket(THandshakeMessage& message,
                                                     TScSSLSessionInfo& session) {
  auto ticket = std::make_unique<TScNewSessionTicketExt>();
  ticket->Lifetime = message.ReadInt32();
  const uint16_t length = message.ReadWord();
  ticket->Ticket = message.ReadBytes(length);
  // RFC 5077 3.3: the ticket ends the message.
  message.ExpectEnd();
  // The local arrival time, in seconds, gives the ticket's lifetime a starting point.
  ticket->ReceivedTime = static_cast<uint32_t>(CurrentUnixTime());
  session.NewSessionTickets.Add(std::move(ticket));
  // Resuming with the ticket needs this handshake's master secret, so it must have been computed
  // before this message is read.
  WipeBytes(session.MasterSecret);
  session.MasterSecret.assign(masterSecret_.begin(), masterSecret_.end());
}

std::unique_ptr<THandshakeProtocolService> CreateHandshakeProtocol(TScSSLProtocol protocol,
                                                                   THandshakeLayer& layer,
                                                                   bool isServer) {
  switch (protocol) {
    case TScSSLProtocol::spTls1:
      return std::make_unique<TTls10HandshakeProtocol>(layer, isServer);
    case TScSSLProtocol::spTls11:
      return std::make_unique<TTls11HandshakeProtocol>(layer, isServer);
    case TScSSLProtocol::spTls12:
      return std::make_unique<TTls12HandshakeProtocol>(layer, isServer);
    case TScSSLProtocol::spTls13:
      return std::make_unique<TTls13HandshakeProtocol>(layer, isServer);
    // Named without a default label, so that a compiler can warn when the enumeration gains a
    // version; whatever leaves the switch raises below.
    case TScSSLProtocol::spSsl3:
      break;
  }
  throw EScError(TScErrorCode::seNotAgreeOnProtocol);
}

}  // namespace orvelle
