/*
 * Runs the TLS 1.3 key schedule and handles the messages that depend on it. The schedule advances
 * through salt_: the early secret sets it, the handshake and application stages each consume and
 * replace it, and the resumption step uses it up, so they must run in that order, each with the
 * transcript at the right message. CreateKeyMaterial sees only the current client and server
 * secrets, which those stages and the traffic updates replace. Certificate signatures use the
 * scheme functions shared with TLS 1.2, and a ticket stores the resumption secret from which
 * WritePskBinder later proves the session.
 */
#include "security/tls/tls13_protocol.h"

#include <algorithm>

#include "security/crypto/curve25519/curve25519.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/tls/fuzzing_mode.h"
#include "security/tls/handshake_layer.h"
#include "security/tls/tls12_protocol.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/key.h"

namespace orvelle {

namespace {

// Replaces a secret, wiping the old value (the wiping allocator clears the
// old block when it is released).
void Replace(TSecureBytes& target, TSecureBytes value) {
  target = std::move(value);
}

// The old block moves into the local and is released, and so wiped, on return. Calling clear()
// would keep the block allocated with the secret still in it.
void Clear(TSecureBytes& secret) {
  TSecureBytes empty;
  secret.swap(empty);
}

// The extension a TLS 1.3 CertificateRequest names its authorities in
// (RFC 8446 4.2.4); read as an unknown extension.
constexpr uint16_t kCertificateAuthoritiesCode = 47;

// The two texts differ so that a signature made by one side does not verify as the other's.
constexpr std::string_view kServerContext = "TLS 1.3, server CertificateVerify";
constexpr std::string_view kClientContext = "TLS 1.3, client CertificateVerify";

}  // namespace

TTls13HandshakeProtocol::~TTls13HandshakeProtocol() = default;

// Looked up on each call, so the whole schedule follows a change of suite.
THashAlgorithmClass TTls13HandshakeProtocol::HashClass() const {
  return CipherFactory::GetHashClass(CipherSuiteInfo(GetCipherAlgorithm()).Hash);
}

int TTls13HandshakeProtocol::HashLen() const {
  return HashClass()->ClassHashSize;
}

const TBytes& TTls13HandshakeProtocol::EmptyHash() {
  // The hash is the suite's: a PSK binder is made under the offered
  // session's suite, the rest under the suite the server chose.
  if (emptyHash_.empty() || emptyHashClass_ != HashClass()) {
    emptyHashClass_ = HashClass();
    emptyHash_ = emptyHashClass_->Create()->ComputeHash(TBytes{});
  }
  // The reference points at the cache, whose contents change on the next call after the suite's
  // hash has changed.
  return emptyHash_;
}

std::unique_ptr<THashAlgorithm> TTls13HandshakeProtocol::CreateTranscriptHash() {
  return HashClass()->Create();
}

TSecureBytes TTls13HandshakeProtocol::ExpandLabel(std::span<const uint8_t> secret,
                                                  std::string_view label,
                                                  std::span<const uint8_t> context,
                                                  int length) const {
  // The context length is written as one byte, so a longer context cannot be encoded.
  if (context.size() > 255)
    Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidInputArgs);
  // struct { uint16 length; opaque label<7..255> = "tls13 " + Label;
  //          opaque context<0..255>; } HkdfLabel
  TBytes info;
  // The 4 counts two bytes of output length, one of label length and one of context length; the 6
  // is the "tls13 " prefix. For label "key", no context and 16 bytes of output, info is 00 10, 09,
  // "tls13 key", 00: 13 bytes in all.
  info.reserve(4 + 6 + label.size() + context.size());
  info.push_back(static_cast<uint8_t>(length >> 8));
  info.push_back(static_cast<uint8_t>(length));
  info.push_back(static_cast<uint8_t>(6 + label.size()));
  for (char c : std::string_view("tls13 ")) info.push_back(static_cast<uint8_t>(c));
  for (char c : label) info.push_back(static_cast<uint8_t>(c));
  // An empty context still needs its zero length byte, or the peer would expand a different label.
  info.push_back(static_cast<uint8_t>(context.size()));
  info.insert(info.end(), context.begin(), context.end());
  return HkdfExpand(HashClass(), secret, info, static_cast<size_t>(length));
}

// Takes a finished transcript hash, not the messages; the result is as long as the suite's hash.
TSecureBytes TTls13HandshakeProtocol::DeriveSecret(std::span<const uint8_t> secret,
                                                   std::string_view label,
                                                   std::span<const uint8_t> digest) const {
  return ExpandLabel(secret, label, digest, HashLen());
}

void TTls13HandshakeProtocol::SaveClientHelloHash() {
  // Must run while the transcript holds just the first ClientHello, before
  // ReplaceTranscriptWithMessageHash uses the saved value.
  clientHelloHash_ = GetTranscriptDigest();
}

void TTls13HandshakeProtocol::ReplaceTranscriptWithMessageHash() {
  // After a HelloRetryRequest a synthetic message stands for the first hello (RFC 8446 4.4.1). Its
  // 24-bit length fits in the last byte: with SHA-256 the header ends in 0, 0, 32 and the message
  // is 36 bytes long.
  TBytes message = {TScLayersHelper::HandshakeTypeToWire(THandshakeType::htMessageHash), 0, 0,
                    static_cast<uint8_t>(clientHelloHash_.size())};
  message.insert(message.end(), clientHelloHash_.begin(), clientHelloHash_.end());
  SetTranscript(message);
}

void TTls13HandshakeProtocol::DeriveEarlySecret(std::span<const uint8_t> psk) {
  const size_t hashLen = static_cast<size_t>(HashLen());
  const TSecureBytes zeros(hashLen, 0);
  // Without a PSK the schedule still starts here, from a hash-length string of zeros.
  const TSecureBytes early =
      HkdfExtract(HashClass(), {}, psk.empty() ? std::span<const uint8_t>(zeros) : psk);
  const TBytes& empty = EmptyHash();
  // Binder keys only make sense for an offered PSK. A later call with an empty psk leaves them
  // alone but restarts salt_ without the PSK.
  if (!psk.empty()) {
    Replace(binderKey_, DeriveSecret(early, "res binder", empty));
    Replace(binderFinishedKey_, ExpandLabel(binderKey_, "finished", {}, HashLen()));
  }
  Replace(salt_, DeriveSecret(early, "derived", empty));
}

void TTls13HandshakeProtocol::DeriveHandshakeSecrets(std::span<const uint8_t> shared) {
  const TSecureBytes hs = HkdfExtract(HashClass(), salt_, shared);
  // Both traffic secrets are bound to the transcript up to and including the ServerHello, so
  // nothing after it may have been recorded yet.
  const TBytes digest = GetTranscriptDigest();
  Replace(clientHandshakeSecret_, DeriveSecret(hs, "c hs traffic", digest));
  // The current secret is a copy, because the Finished methods clear the handshake secret while
  // record keys may still have to be made from the current one.
  currentClientSecret_ = clientHandshakeSecret_;
  Replace(serverHandshakeSecret_, DeriveSecret(hs, "s hs traffic", digest));
  currentServerSecret_ = serverHandshakeSecret_;
  Replace(salt_, DeriveSecret(hs, "derived", EmptyHash()));
}

void TTls13HandshakeProtocol::DeriveApplicationSecrets() {
  // No new key exchange feeds this stage, so zeros take the place of the shared secret.
  const TSecureBytes zeros(static_cast<size_t>(HashLen()), 0);
  TSecureBytes master = HkdfExtract(HashClass(), salt_, zeros);
  // The application secrets cover the transcript through the server's Finished; the client's
  // Finished must not be in it yet.
  const TBytes digest = GetTranscriptDigest();
  Replace(clientApplicationSecret_, DeriveSecret(master, "c ap traffic", digest));
  currentClientSecret_ = clientApplicationSecret_;
  Replace(serverApplicationSecret_, DeriveSecret(master, "s ap traffic", digest));
  currentServerSecret_ = serverApplicationSecret_;
  // From here salt_ holds the master secret itself rather than a "derived" value, which is what
  // DeriveResumptionSecret expects.
  Replace(salt_, std::move(master));
}

void TTls13HandshakeProtocol::DeriveResumptionSecret() {
  // An empty salt_ means the master secret is absent or already used, so a second call changes
  // nothing. The transcript must by now include the client's Finished.
  if (salt_.empty()) return;
  Replace(resumptionMasterSecret_, DeriveSecret(salt_, "res master", GetTranscriptDigest()));
  Clear(salt_);
}

void TTls13HandshakeProtocol::UpdateClientTrafficSecret() {
  // The new secret is computed from the old one, which is then wiped, so earlier keys cannot be
  // recomputed. Existing ciphers do not change; the caller has to ask CreateKeyMaterial for new
  // ones.
  Replace(clientApplicationSecret_,
          ExpandLabel(clientApplicationSecret_, "traffic upd", {}, HashLen()));
  currentClientSecret_ = clientApplicationSecret_;
}

// Separate from the client's update because each sender moves to new keys on its own.
void TTls13HandshakeProtocol::UpdateServerTrafficSecret() {
  Replace(serverApplicationSecret_,
          ExpandLabel(serverApplicationSecret_, "traffic upd", {}, HashLen()));
  currentServerSecret_ = serverApplicationSecret_;
}

std::unique_ptr<TCipherSuite> TTls13HandshakeProtocol::CreateKeyMaterial(
    const TCipherSuiteInfo& suite, TKeyDirection direction) {
  if (suite.CipherClass == nullptr || suite.Mode != TCipherMode::cmGCM) {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
  const bool client = !IsServer();
  auto result = std::make_unique<TCipherSuite>();
  auto makeSide = [&](const TSecureBytes& secret, std::unique_ptr<TSymmetricAlgorithm>& cipher,
                      TBytes& iv) {
    // Key and IV are expanded straight from the traffic secret, without a shared key block or MAC
    // keys. The nonce length is kIVSize, not the suite's IVSize.
    const TSecureBytes key = ExpandLabel(secret, "key", {}, suite.KeySize);
    const TSecureBytes nonce = ExpandLabel(secret, "iv", {}, kIVSize);
    cipher = suite.CipherClass()->Create();
    cipher->SetMode(suite.Mode);
    cipher->SetKey(key);
    iv.assign(nonce.begin(), nonce.end());
  };
  // Each end writes under its own current secret. One direction can be built alone, since reading
  // and writing change keys at different points of the handshake.
  if (direction != TKeyDirection::kdRead) {
    makeSide(client ? currentClientSecret_ : currentServerSecret_, result->WriteCipher,
             result->WriteIV);
  }
  if (direction != TKeyDirection::kdWrite) {
    makeSide(client ? currentServerSecret_ : currentClientSecret_, result->ReadCipher,
             result->ReadIV);
  }
  return result;
}

void TTls13HandshakeProtocol::WriteFinished(THandshakeMessage& message) {
  const bool client = !IsServer();
  TSecureBytes& handshake = client ? clientHandshakeSecret_ : serverHandshakeSecret_;
  // The first Finished is keyed from the handshake secret. Once that has been cleared, a later
  // one, as in post-handshake authentication, falls back to the current traffic secret.
  const TSecureBytes& base =
      !handshake.empty() ? handshake : (client ? currentClientSecret_ : currentServerSecret_);
  const TSecureBytes key = ExpandLabel(base, "finished", {}, HashLen());
  const TBytes digest = GetTranscriptDigest();
  auto hmac = MakeHMAC(HashClass(), key);
  message.WriteBytes(hmac->ComputeHash(digest));
  // base may refer to this same secret, so it can be cleared only after the key has been expanded.
  Clear(handshake);
}

void TTls13HandshakeProtocol::VerifyFinished(std::span<const uint8_t> body) {
  const bool client = !IsServer();
  // The length check comes before the comparison, which reads expected.size() bytes of body.
  if (static_cast<int>(body.size()) != HashLen()) {
    Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  TSecureBytes& handshake = client ? serverHandshakeSecret_ : clientHandshakeSecret_;
  const TSecureBytes& base =
      !handshake.empty() ? handshake : (client ? currentServerSecret_ : currentClientSecret_);
  const TSecureBytes key = ExpandLabel(base, "finished", {}, HashLen());
  auto hmac = MakeHMAC(HashClass(), key);
  const TBytes expected = hmac->ComputeHash(GetTranscriptDigest());
  // Cleared before the comparison, so the secret is gone even when the Finished turns out wrong.
  Clear(handshake);
  // RFC 8446 4.4.4: the verify data must be right, else decrypt_error.
  if (!PeerProofHolds(CompareBytesConstantTime(expected, body, expected.size()) == 0)) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seHashVerificationNotCorrespond);
  }
}

std::unique_ptr<TScDistinguishedNameList> TTls13HandshakeProtocol::ReadCertificateRequest(
    THandshakeMessage& message) {
  auto fail = [this](TScErrorCode code) { Fail(TScAlertDescription::adDecodeError, code); };
  std::unique_ptr<TScDistinguishedNameList> names;
  try {
    const uint8_t length = message.ReadByte();
    // Kept because WriteCertificateList must echo the context in the answer.
    receivedRequestContext_ = message.ReadBytes(length);
    // RFC 8446 4.3.2: the extension block follows the context and ends the
    // message; a request without one does not parse.
    if (message.Remaining() < 2) fail(TScErrorCode::seInvalidMessage);
    TTLSHelloExtensions extensions;
    extensions.ReadFrom(message, false, TExtensionMessage::emCertificateRequest);
    message.ExpectEnd();
    Layer().CheckExtensionPlacement(extensions, TExtensionMessage::emCertificateRequest);
    // RFC 8446 4.3.2: a CertificateRequest names the schemes the client
    // may sign with; without them no CertificateVerify could be made, and
    // the message lacks an extension it must carry (6.2).
    const auto* schemes = extensions.Find<TTLSSignatureAlgorithmsExtension>();
    if (schemes == nullptr) {
      Fail(TScAlertDescription::adMissingExtension, TScErrorCode::seMissingExtension);
    }
    // Only the first Count entries are filled from the message. They replace any earlier list and
    // steer the scheme choice for CertificateVerify.
    RequestedSchemes.assign(schemes->Schemes.begin(), schemes->Schemes.begin() + schemes->Count);
    // RFC 8446 4.2.4: the authorities whose certificates the server takes.
    names = std::make_unique<TScDistinguishedNameList>();
    for (int i = 0; i < extensions.Count(); ++i) {
      const auto* unknown = dynamic_cast<const TTLSUnknownExtension*>(extensions.Items(i));
      if (unknown != nullptr && unknown->Code == kCertificateAuthoritiesCode) {
        names = ReadAuthorities(unknown->Data);
      }
    }
  } catch (const EScAlertError&) {
    throw;
  } catch (const Exception&) {
    fail(TScErrorCode::seInvalidMessage);
  }
  return names;
}

void TTls13HandshakeProtocol::WriteCertificateList(THandshakeMessage& message,
                                                   const std::vector<TBytes>& ders) {
  message.WriteVector8(receivedRequestContext_);
  size_t total = 0;
  // Each entry takes a 3-byte length, the certificate and a 2-byte empty extension block.
  // Certificates of 1000 and 800 bytes give 1005 + 805 = 1810. With no certificates the total is
  // 0, which is how a client declines.
  for (const TBytes& der : ders) total += 3 + der.size() + 2;
  message.WriteLength(total, 3);
  for (const TBytes& der : ders) {
    message.WriteVector24(der);
    message.WriteWord(0);
  }
}

std::vector<TBytes> TTls13HandshakeProtocol::ReadCertificateList(THandshakeMessage& message) {
  auto fail = [&] { Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage); };
  std::vector<TBytes> ders;
  try {
    const uint8_t contextLength = message.ReadByte();
    const TBytes context = message.ReadBytes(contextLength);
    // The peer must echo the context of our own request.
    if (context != ownRequestContext_) fail();
    // RFC 8446 4.4.2: certificate_list ends the message.
    const uint32_t total = message.ReadInt24();
    if (total != static_cast<uint32_t>(message.Remaining())) fail();
    while (message.Remaining() > 0) {
      const uint32_t length = message.ReadInt24();
      // Checked before the cast to int and the read, so a length of up to 2^24 - 1 cannot reach
      // past the message.
      if (length > static_cast<uint32_t>(message.Remaining())) fail();
      ders.push_back(message.ReadBytes(static_cast<int>(length)));
      // RFC 8446 4.4.2: each entry ends in its extension block.
      if (message.Remaining() < 2) fail();
      TTLSHelloExtensions extensions;
      // Errors in an extension block go to the layer, which picks the answer, instead of falling
      // straight into the general decode_error below.
      try {
        extensions.ReadFrom(message, false, TExtensionMessage::emCertificate);
      } catch (const EScError& e) {
        Layer().RefuseExtensionBlock(e);
      }
      Layer().CheckExtensionPlacement(extensions, TExtensionMessage::emCertificate);
    }
  } catch (const EScAlertError&) {
    throw;
  } catch (const EScError&) {
    fail();
  }
  return ders;
}

TBytes TTls13HandshakeProtocol::VerifyContent(bool serverSide) {
  // RFC 8446 4.4.3: 64 spaces, the context string, a zero byte, the
  // transcript hash; written into a vector of the final size.
  const std::string_view text = serverSide ? kServerContext : kClientContext;
  const TBytes& digest = GetTranscriptDigest();
  // Filling with 0x20 supplies the 64 leading spaces. The context text has 33 characters, so with
  // a 32-byte digest the content is 64 + 33 + 1 + 32 = 130 bytes.
  TBytes content(64 + text.size() + 1 + digest.size(), 0x20);
  auto next = std::copy(text.begin(), text.end(), content.begin() + 64);
  *next++ = 0;
  std::copy(digest.begin(), digest.end(), next);
  return content;
}

// Applies the TLS 1.3 rules as WriteCertificateVerify does, so both agree on whether a key is
// usable.
bool TTls13HandshakeProtocol::CanSignCertificateVerify(const TScKey& key, bool pssKey) const {
  return ChooseCertificateVerifyScheme(RequestedSchemes, key, pssKey, true) !=
         kUnknownSignatureScheme;
}

void TTls13HandshakeProtocol::WriteCertificateVerify(THandshakeMessage& message, TScKey& key,
                                                     bool pssKey) {
  // RFC 8446 4.4.3: the scheme is one the CertificateRequest named.
  const TScSSLSignatureScheme scheme =
      ChooseCertificateVerifyScheme(RequestedSchemes, key, pssKey, true);
  if (scheme == kUnknownSignatureScheme) {
    Fail(TScAlertDescription::adUnsupportedCertificate,
         TScErrorCode::seCertificateNotCorrespondToCertificateRequest);
  }
  // The content takes the transcript as it stands, so this message must not be recorded before it
  // is signed.
  const TBytes content = VerifyContent(IsServer());
  message.WriteWord(TCipherSuites::SignatureSchemeToCode(scheme));
  message.WriteVector16(SignWithScheme(key, scheme, content));
}

void TTls13HandshakeProtocol::VerifyCertificateVerify(THandshakeMessage& message, TScKey* key) {
  if (key == nullptr) {
    Fail(TScAlertDescription::adHandshakeFailure, TScErrorCode::sePeerCertificateNotReceived);
  }
  const TScSSLSignatureScheme scheme = TCipherSuites::CodeToSignatureScheme(message.ReadWord());
  if (scheme == kUnknownSignatureScheme) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seInvalidSignatureSchemeAlgorithm);
  }
  const uint16_t length = message.ReadWord();
  const TBytes signature = message.ReadBytes(length);
  // RFC 8446 4.4.3, 6: the signature ends the message; one that is empty,
  // or octets after it, do not parse.
  if (signature.empty() || message.Remaining() != 0) {
    Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  // Tested only after the message has parsed, so a malformed one gets decode_error even when the
  // scheme does not suit the key.
  if (!SchemeFitsKey(scheme, *key)) {
    Fail(TScAlertDescription::adDecryptError,
         TScErrorCode::seCertificateNotCorrespondToRequiredSignatureAlgorithms);
  }
  // RFC 8446 4.4.3: no CertificateVerify is signed with SHA-1, and one that
  // does not verify gets decrypt_error.
  if (SignatureSchemeInfo(scheme).Hash == TScHashAlgorithm::haSHA1) {
    Fail(TScAlertDescription::adInsufficientSecurity, TScErrorCode::seInvalidHashAlgorithm);
  }
  // The peer signed with its own side's context text, hence the negated IsServer().
  if (!PeerProofHolds(VerifyWithScheme(*key, scheme, VerifyContent(!IsServer()), signature))) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seHashVerificationNotCorrespond);
  }
}

void TTls13HandshakeProtocol::ReadNewSessionTicket(THandshakeMessage& message,
                                                   TScSSLSessionInfo& session) {
  auto ticket = std::make_unique<TScNewSessionTicketExt>();
  ticket->Lifetime = message.ReadInt32();
  ticket->AgeAdd = message.ReadInt32();
  ticket->Nonce = message.ReadBytes(message.ReadByte());
  ticket->Ticket = message.ReadBytes(message.ReadWord());
  // RFC 8446 4.6.1: ticket<1..2^16-1>, and an extension block ends the
  // message.
  if (ticket->Ticket.empty() || message.Remaining() < 2) {
    throw EScError(TScErrorCode::seInvalidMessage);
  }
  try {
    ticket->Extensions.ReadFrom(message, false, TExtensionMessage::emNewSessionTicket);
  } catch (const EScError& e) {
    Layer().RefuseExtensionBlock(e);
  }
  message.ExpectEnd();
  Layer().CheckExtensionPlacement(ticket->Extensions, TExtensionMessage::emNewSessionTicket);
  // The message gives a lifetime but no issue time, so arrival is noted by the local clock.
  ticket->ReceivedTime = static_cast<uint32_t>(CurrentUnixTime());
  // Each ticket keeps the resumption secret of the connection that issued
  // it: a session resumed with an older ticket gets newer ones from another
  // resumption secret, and the older ticket's PSK must still come out right.
  ticket->Secret.assign(resumptionMasterSecret_.begin(), resumptionMasterSecret_.end());
  session.NewSessionTickets.Add(std::move(ticket));
  // Wiped first because assigning may reuse or release the old block without clearing it.
  // DeriveResumptionSecret must have run before, or an empty secret is stored.
  WipeBytes(session.MasterSecret);
  session.MasterSecret.assign(resumptionMasterSecret_.begin(), resumptionMasterSecret_.end());
}

// The hello must be complete, with a placeholder binder of hash length as its last bytes, and the
// current suite must be that of the offered session.
void TTls13HandshakeProtocol::WritePskBinder(THandshakeMessage& message,
                                             std::span<const uint8_t> resumptionSecret,
                                             std::span<const uint8_t> ticketNonce) {
  const int hashLen = HashLen();
  // The nonce gives each ticket its own PSK even when several share one resumption secret.
  const TSecureBytes psk = ExpandLabel(resumptionSecret, "resumption", ticketNonce, hashLen);
  DeriveEarlySecret(psk);
  // RFC 8446 4.2.11.2: the binder covers the transcript so far (after a
  // HelloRetryRequest: the first hello's message_hash and the retry
  // request) and this hello up to the binders.
  const auto whole = message.Message();
  // Left out are the binder, its length byte and the 2-byte length of the binder list. With
  // SHA-256 a 512-byte hello is hashed up to 512 - 32 - 3 = 477. The length fields before that
  // point are hashed as they stand, so they must already count the binder.
  const size_t truncated = whole.size() - static_cast<size_t>(hashLen) - 3;
  auto hash = HashClass()->Create();
  hash->Initialize();
  hash->TransformBlock(Transcript().data(), Transcript().size());
  const TBytes digest = hash->TransformFinalBuffer(whole.data(), truncated);
  auto hmac = MakeHMAC(HashClass(), binderFinishedKey_);
  const TBytes binder = hmac->ComputeHash(digest);
  const int at = message.BodyEnd() - hashLen;
  // Overwrites the placeholder in place, which leaves the hashed part and the message length
  // unchanged.
  for (int i = 0; i < hashLen; ++i) message.PatchByte(binder[static_cast<size_t>(i)], at + i);
}

}  // namespace orvelle
