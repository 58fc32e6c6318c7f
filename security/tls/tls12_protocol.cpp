/*
 * Derives keys, Finished data and signatures for TLS 1.0 to 1.2. The base class sends the master
 * secret, the key block and the Finished data through Prf, whose algorithm comes from a virtual
 * factory; the TLS 1.2 class overrides that factory and the transcript hash and adds the signature
 * messages. The master secret must exist before key material or Finished data is made, and the
 * requested schemes must be read before a CertificateVerify can be written. The scheme functions
 * are free functions because the TLS 1.3 code calls them too.
 */
#include "security/tls/tls12_protocol.h"

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/hash/md5.h"
#include "security/crypto/mac/hkdf.h"
#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"
#include "security/tls/fuzzing_mode.h"
#include "security/tls/handshake_layer.h"
#include "security/x509/key.h"

namespace orvelle {

namespace {

// The algorithm value aaEC does not tell Ed25519 from other curves, so the key's implementation
// object is asked; a null or different implementation gives false.
bool IsEd25519(const TScKey& key) {
  const auto* c = dynamic_cast<const TScECCryptographyX25519*>(key.ECCrypto());
  return c != nullptr && c->Kind() == TScCurve25519Kind::ckEd25519;
}

// Callers build this for each scheme but hand it to the key only when the padding is pmPSS. For a
// SHA-256 scheme the salt is 32 bytes.
TScPSSParams SchemePss(const TScSignatureSchemeInfo& info) {
  TScPSSParams pss;
  pss.HashAlgorithm = info.Hash;
  pss.MaskGenHashAlgorithm = info.Hash;
  pss.SaltLength = CipherFactory::GetHashSize(info.Hash);
  return pss;
}

}  // namespace

const TScSignatureSchemeInfo& SignatureSchemeInfo(TScSSLSignatureScheme scheme) {
  using enum TScHashAlgorithm;
  using enum TScSchemeKey;
  using enum TScPaddingMode;
  using enum TScSchemeKeyType;
  // In TScSSLSignatureScheme order.
  static constexpr TScSignatureSchemeInfo kSchemes[kSignatureSchemeCount] = {
      {haSHA2_256, skRSA, pmPKCS1Signature, ktAny},
      {haSHA2_384, skRSA, pmPKCS1Signature, ktAny},
      {haSHA2_512, skRSA, pmPKCS1Signature, ktAny},
      {haSHA2_256, skECDSA, pmNone, ktAny},
      {haSHA2_384, skECDSA, pmNone, ktAny},
      {haSHA2_512, skECDSA, pmNone, ktAny},
      {haSHA2_256, skRSA, pmPSS, ktRsaEncryption},
      {haSHA2_384, skRSA, pmPSS, ktRsaEncryption},
      {haSHA2_512, skRSA, pmPSS, ktRsaEncryption},
      {haSHA2_256, skRSA, pmPSS, ktRsaPss},
      {haSHA2_384, skRSA, pmPSS, ktRsaPss},
      {haSHA2_512, skRSA, pmPSS, ktRsaPss},
      {haNone, skEd25519, pmNone, ktAny},
      {haSHA1, skRSA, pmPKCS1Signature, ktAny},
      {haSHA1, skECDSA, pmNone, ktAny},
  };
  // The enum value is the row index, so a new scheme needs its row at the same position. The cast
  // to size_t turns a negative value into a huge one, which lets one comparison guard both ends.
  const auto i = static_cast<size_t>(scheme);
  if (i >= static_cast<size_t>(kSignatureSchemeCount)) {
    throw EScError(TScErrorCode::seInvalidSignatureSchemeAlgorithm);
  }
  return kSchemes[i];
}

bool SchemeFitsKey(TScSSLSignatureScheme scheme, const TScKey& key) {
  // A value past the table is answered with false here, where SignatureSchemeInfo would throw.
  if (static_cast<int>(scheme) >= kSignatureSchemeCount) return false;
  switch (SignatureSchemeInfo(scheme).Key) {
    case TScSchemeKey::skRSA:
      return key.GetAlgorithm() == TScAsymmetricAlgorithm::aaRSA;
    // Being an EC key is not enough: one on x25519 cannot make ECDSA signatures and is ruled out
    // by its curve name.
    case TScSchemeKey::skECDSA:
      return key.GetAlgorithm() == TScAsymmetricAlgorithm::aaEC &&
             key.ECName() != TScECName::x25519;
    case TScSchemeKey::skEd25519:
      return key.GetAlgorithm() == TScAsymmetricAlgorithm::aaEC && IsEd25519(key);
  }
  return false;
}

TBytes SignWithScheme(TScKey& key, TScSSLSignatureScheme scheme, const TBytes& data) {
  const TScSignatureSchemeInfo& info = SignatureSchemeInfo(scheme);
  const TScPSSParams pss = SchemePss(info);
  return key.Sign(data, info.Hash, info.Padding,
                  info.Padding == TScPaddingMode::pmPSS ? &pss : nullptr);
}

bool VerifyWithScheme(TScKey& key, TScSSLSignatureScheme scheme, const TBytes& data,
                      const TBytes& signature) {
  const TScSignatureSchemeInfo& info = SignatureSchemeInfo(scheme);
  const TScPSSParams pss = SchemePss(info);
  // Only the check itself is inside the try. A signature the key cannot even parse then looks to
  // the caller like one that does not match, while a scheme outside the table still throws from
  // the lookup above.
  try {
    return key.VerifySign(data, signature, info.Hash, info.Padding,
                          info.Padding == TScPaddingMode::pmPSS ? &pss : nullptr);
  } catch (const Exception&) {
    return false;  // an unusable signature is a wrong one
  }
}

TScSSLSignatureScheme ChooseCertificateVerifyScheme(
    const std::vector<TScSSLSignatureScheme>& requested, const TScKey& key, bool pssKey,
    bool tls13) {
  for (TScSSLSignatureScheme s : requested) {
    if (!SchemeFitsKey(s, key)) continue;
    const TScSignatureSchemeInfo& info = SignatureSchemeInfo(s);
    if (info.Key == TScSchemeKey::skRSA) {
      // RFC 8446 4.2.3, RFC 8017 8.1: a key published as RSASSA-PSS makes
      // PSS signatures only, under the rsa_pss_pss schemes.
      const TScSchemeKeyType own =
          pssKey ? TScSchemeKeyType::ktRsaPss : TScSchemeKeyType::ktRsaEncryption;
      // With pssKey set only ktRsaPss rows pass. Without it, ktRsaEncryption and ktAny (PKCS#1)
      // rows pass and ktRsaPss rows are skipped: an ordinary RSA key offered a ktRsaPss row and
      // then a PKCS#1 row takes the second under TLS 1.2.
      if (info.KeyType != own && (pssKey || info.KeyType != TScSchemeKeyType::ktAny)) continue;
    }
    if (tls13) {
      // RFC 8446 4.4.3: RSA signs with PSS, nothing with SHA-1, and each
      // ECDSA scheme is bound to its curve (4.2.3).
      if (info.Hash == TScHashAlgorithm::haSHA1 || info.Padding == TScPaddingMode::pmPKCS1Signature)
        continue;
      if (info.Key == TScSchemeKey::skECDSA) {
        // SHA-1 rows were skipped above, so the last arm can only mean the SHA-512 scheme. A
        // secp384r1 key offered the secp256r1 scheme first passes over it and takes the secp384r1
        // one.
        const TScECName curve =
            s == TScSSLSignatureScheme::ssECDSA_SECP256r1_SHA256   ? TScECName::secp256r1
            : s == TScSSLSignatureScheme::ssECDSA_SECP384r1_SHA384 ? TScECName::secp384r1
                                                                   : TScECName::secp521r1;
        if (key.ECName() != curve) continue;
      }
    }
    return s;
  }
  return kUnknownSignatureScheme;
}

// The default serves TLS 1.0 and 1.1; TLS 1.2 overrides it.
std::unique_ptr<TPseudoRandomDeriveBytes> TTlsCustomHandshakeProtocol::GetPseudoRandomClass()
    const {
  return std::make_unique<TPseudoRandomDeriveBytes1>();
}

TSecureBytes TTlsCustomHandshakeProtocol::Prf(std::span<const uint8_t> secret,
                                              std::string_view label, std::span<const uint8_t> seed,
                                              int count) const {
  // The virtual call picks the version's PRF. A new object is made for each derivation, so no
  // output state carries over from one label to the next.
  auto prf = GetPseudoRandomClass();
  prf->Init(secret, CipherSuiteInfo(GetCipherAlgorithm()).Hash, seed, label);
  return prf->GetBytes(count);
}

std::unique_ptr<TCipherSuite> TTlsCustomHandshakeProtocol::CreateKeyMaterial(
    const TCipherSuiteInfo& suite, TKeyDirection direction) {
  if (suite.CipherClass == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  const THandshakeLayer& layer = Layer();
  const bool aead = suite.Mode == TCipherMode::cmGCM;
  // GCM authenticates by itself, so its key block has no MAC keys and the MAC slices below are
  // empty.
  const int macSize = aead ? 0 : CipherFactory::GetHashSize(suite.Hash);
  const int keySize = suite.KeySize;
  const int ivSize = suite.IVSize;
  // Both sides' secrets come from one block. With a 20-byte MAC, a 16-byte key and a 16-byte IV
  // that is 2 * 52 = 104 bytes.
  const int total = 2 * (macSize + keySize + ivSize);

  // Key expansion takes the server random before the client random (RFC 5246 6.3), while Randoms
  // holds the client's 32 bytes first, so the halves are swapped.
  std::array<uint8_t, 64> seed;
  std::copy(layer.Randoms.begin() + 32, layer.Randoms.end(), seed.begin());
  std::copy(layer.Randoms.begin(), layer.Randoms.begin() + 32, seed.begin() + 32);
  const TSecureBytes block = Prf(MasterSecret(), "key expansion", seed, total);
  SecureZero(seed.data(), seed.size());

  const uint8_t* p = block.data();
  auto take = [&p](int n) {
    std::span<const uint8_t> s(p, static_cast<size_t>(n));
    p += n;
    return s;
  };
  // The order of these calls is the layout of the key block, since each take moves the cursor on.
  // In the 104-byte case the slices start at 0, 20, 40, 56, 72 and 88. Reordering them would give
  // keys the peer does not share.
  const auto clientMac = take(macSize), serverMac = take(macSize);
  const auto clientKey = take(keySize), serverKey = take(keySize);
  const auto clientIV = take(ivSize), serverIV = take(ivSize);
  const bool client = !IsServer();

  auto result = std::make_unique<TCipherSuite>();
  auto makeSide = [&](std::span<const uint8_t> key, std::span<const uint8_t> iv,
                      std::span<const uint8_t> mac, std::unique_ptr<TSymmetricAlgorithm>& cipher,
                      TBytes& ivOut, std::unique_ptr<THMAC>& macOut) {
    cipher = suite.CipherClass()->Create();
    cipher->SetMode(suite.Mode);
    cipher->SetKey(key);
    ivOut.assign(iv.begin(), iv.end());
    if (!aead) macOut = MakeHMAC(CipherFactory::GetHashClass(suite.Hash), mac);
  };
  // Each end writes with its own side's keys and reads with the other's. A direction that was not
  // asked for keeps its ciphers and MAC null in the result.
  if (direction != TKeyDirection::kdRead) {
    makeSide(client ? clientKey : serverKey, client ? clientIV : serverIV,
             client ? clientMac : serverMac, result->WriteCipher, result->WriteIV,
             result->WriteMAC);
  }
  if (direction != TKeyDirection::kdWrite) {
    makeSide(client ? serverKey : clientKey, client ? serverIV : clientIV,
             client ? serverMac : clientMac, result->ReadCipher, result->ReadIV, result->ReadMAC);
  }
  return result;
}

void TTlsCustomHandshakeProtocol::DeriveMasterSecret(std::span<const uint8_t> premaster,
                                                     std::span<const uint8_t> seed,
                                                     std::string_view label) {
  // The master secret is 48 bytes whatever the suite; the caller picks the label and seed that go
  // with its key exchange.
  SetMasterSecret(Prf(premaster, label, seed, 48));
}

TSecureBytes TTlsCustomHandshakeProtocol::FinishedData(bool clientSide) {
  // The digest covers the messages recorded so far, so this must run before the Finished in
  // question joins the transcript. The label separates the two sides' values.
  const TBytes digest = GetTranscriptDigest();
  return Prf(MasterSecret(), clientSide ? "client finished" : "server finished", digest,
             kFinishedSize);
}

void TTlsCustomHandshakeProtocol::WriteFinished(THandshakeMessage& message) {
  message.WriteBytes(FinishedData(!IsServer()));
}

void TTlsCustomHandshakeProtocol::VerifyFinished(std::span<const uint8_t> body) {
  // The length is checked first because the comparison below reads kFinishedSize bytes from body.
  if (body.size() != kFinishedSize) {
    Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  // IsServer() here means the peer is the client, the reverse of the argument in WriteFinished.
  const TSecureBytes expected = FinishedData(IsServer());
  // RFC 5246 7.4.9: the verify data must be right, else decrypt_error.
  if (!PeerProofHolds(CompareBytesConstantTime(expected, body, kFinishedSize) == 0)) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seHashVerificationNotCorrespond);
  }
}

// TLS 1.0 and 1.1 hash the handshake with MD5 and SHA-1 together, whatever hash the suite names.
std::unique_ptr<THashAlgorithm> TTlsCustomHandshakeProtocol::CreateTranscriptHash() {
  return std::make_unique<TMD5SHA1CryptoServiceProvider>();
}

// The suite's hash cannot be used directly: in TLS 1.2 a suite with a SHA-1 MAC still runs its PRF
// and transcript on SHA-256. The suite must be known before this is called.
std::unique_ptr<THashAlgorithm> TTls12HandshakeProtocol::CreateTranscriptHash() {
  return CipherFactory::CreateHash(
      TPseudoRandomDeriveBytes12::PrfHash(CipherSuiteInfo(GetCipherAlgorithm()).Hash));
}

std::unique_ptr<TPseudoRandomDeriveBytes> TTls12HandshakeProtocol::GetPseudoRandomClass() const {
  return std::make_unique<TPseudoRandomDeriveBytes12>();
}

void TTls12HandshakeProtocol::ReadSignatureAlgorithms(THandshakeMessage& message) {
  // RFC 5246 7.4.4: supported_signature_algorithms<2..2^16-2>, two bytes a
  // scheme; an empty or odd list is malformed.
  const int length = message.ReadWord();
  if (length == 0 || length % 2 != 0) throw EScError(TScErrorCode::seInvalidMessage);
  // While the limit is in force Remaining counts only the list, so the loop stops at its end. A
  // length of 4 gives two codes.
  TScopedReadLimit limit(message, length);
  RequestedSchemes.clear();
  while (message.Remaining() > 0) {
    const TScSSLSignatureScheme s = TCipherSuites::CodeToSignatureScheme(message.ReadWord());
    // Unknown codes are dropped without an error. If none is known the list stays empty and no
    // CertificateVerify can be signed.
    if (s != kUnknownSignatureScheme) RequestedSchemes.push_back(s);
  }
}

// Makes the same choice as WriteCertificateVerify, so a true answer means that call finds a scheme
// for the same key.
bool TTls12HandshakeProtocol::CanSignCertificateVerify(const TScKey& key, bool pssKey) const {
  return ChooseCertificateVerifyScheme(RequestedSchemes, key, pssKey, false) !=
         kUnknownSignatureScheme;
}

void TTls12HandshakeProtocol::WriteCertificateVerify(THandshakeMessage& message, TScKey& key,
                                                     bool pssKey) {
  const TScSSLSignatureScheme chosen =
      ChooseCertificateVerifyScheme(RequestedSchemes, key, pssKey, false);
  if (chosen == kUnknownSignatureScheme) {
    Fail(TScAlertDescription::adUnsupportedCertificate,
         TScErrorCode::seCertificateNotCorrespondToCertificateRequest);
  }
  // The raw messages are signed, not the running digest, because the chosen scheme may use another
  // hash than the transcript does.
  const TBytes transcript(Transcript().begin(), Transcript().end());
  message.WriteWord(TCipherSuites::SignatureSchemeToCode(chosen));
  message.WriteVector16(SignWithScheme(key, chosen, transcript));
}

void TTls12HandshakeProtocol::VerifyServerKeyExchangeSignature(THandshakeMessage& message,
                                                               TScKey* key) {
  if (key == nullptr) {
    Fail(TScAlertDescription::adHandshakeFailure, TScErrorCode::seServerCertificateNotReceived);
  }
  // The caller must have read exactly the key exchange parameters by now. The span is taken before
  // the next read moves the position: with the body at 4 and the position at 73 it covers 69
  // bytes.
  const auto params =
      message.Data().subspan(static_cast<size_t>(message.BodyStart()),
                             static_cast<size_t>(message.Position() - message.BodyStart()));
  const TScSSLSignatureScheme scheme = TCipherSuites::CodeToSignatureScheme(message.ReadWord());
  if (scheme == kUnknownSignatureScheme) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seInvalidSignatureSchemeAlgorithm);
  }
  if (!SchemeFitsKey(scheme, *key)) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seHashVerificationNotCorrespond);
  }
  const uint16_t length = message.ReadWord();
  const TBytes signature = message.ReadBytes(length);
  // RFC 5246 7.4.3: the signature ends the message; octets after it do
  // not parse.
  message.ExpectEnd();
  // The signature covers client random, server random and parameters in that order, which ties the
  // parameters to this handshake.
  TBytes data(Layer().Randoms.begin(), Layer().Randoms.end());
  data.insert(data.end(), params.begin(), params.end());
  if (!PeerProofHolds(VerifyWithScheme(*key, scheme, data, signature))) {
    Fail(TScAlertDescription::adDecryptError, TScErrorCode::seHashVerificationNotCorrespond);
  }
}

}  // namespace orvelle
