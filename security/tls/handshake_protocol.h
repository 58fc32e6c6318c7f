#pragma once

// The per-version protocol object of a handshake: transcript, master
// secret, key derivation, Finished and the version's forms of the
// certificate and signature messages. THandshakeProtocolService holds what
// all versions share; the TLS 1.0 to 1.2 classes are in tls12_protocol.h,
// TLS 1.3 in tls13_protocol.h.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "security/crypto/hash/hash_algorithm.h"
#include "security/runtime/bytes.h"
#include "security/runtime/sc_error_codes.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/handshake_message.h"
#include "security/tls/ssl_types.h"

namespace orvelle {

class THandshakeLayer;
class TScKey;
class TScDistinguishedNameList;
class TScSSLSessionInfo;

// Which side's keys CreateKeyMaterial makes.
enum class TKeyDirection : uint8_t { kdWrite, kdRead, kdBoth };

// The ClientCertificateType values of a TLS 1.0-1.2 CertificateRequest that
// this client's keys can answer (RFC 5246 section 7.4.4, RFC 8422 section
// 5.5: ecdsa_sign covers EdDSA keys too).
enum class TClientCertificateType : uint8_t { rsa_sign = 1, dss_sign = 2, ecdsa_sign = 64 };

class THandshakeProtocolService {
 public:
  // Growth of the transcript: 16 KB at first, then by half its size.
  static constexpr size_t kInitialTranscript = 16384;

  THandshakeProtocolService(THandshakeLayer& layer, bool isServer);
  virtual ~THandshakeProtocolService();
  THandshakeProtocolService(const THandshakeProtocolService&) = delete;
  THandshakeProtocolService& operator=(const THandshakeProtocolService&) = delete;

  // Takes over the transcript and the master secret of Old, which keeps
  // neither (the object of a newly negotiated version continues the
  // handshake of the object it replaces).
  void TakeOver(THandshakeProtocolService& old);

  // Wipes the transcript and the master secret.
  void ClearSecrets();
  void SetMasterSecret(std::span<const uint8_t> secret);
  const TSecureBytes& MasterSecret() const { return masterSecret_; }
  // Appends a message's header and body.
  void AppendTranscript(std::span<const uint8_t> message);
  std::span<const uint8_t> Transcript() const { return {transcript_.data(), transcriptLength_}; }
  size_t TranscriptLength() const { return transcriptLength_; }
  // Drops everything after the first Length bytes (wiped).
  void TruncateTranscript(size_t length);
  // The digest of the transcript so far, computed again only when it grew.
  const TBytes& GetTranscriptDigest();
  // The master secret from the premaster secret: with the extended master
  // secret over the transcript digest, else over the randoms; kept in the
  // session too when it may be resumed.
  void ComputeMasterSecret(std::span<const uint8_t> premaster);
  TScSSLCipherAlgorithm GetCipherAlgorithm() const;
  THandshakeLayer& Layer() const { return *layer_; }
  bool IsServer() const { return isServer_; }

  // Version-dependent operations; the defaults are those of TLS 1.0/1.1 or
  // do nothing.
  virtual void ReplaceTranscriptWithMessageHash() {}
  virtual std::unique_ptr<TCipherSuite> CreateKeyMaterial(const TCipherSuiteInfo& suite,
                                                          TKeyDirection direction) = 0;
  virtual void SaveClientHelloHash() {}
  // Psk empty: no pre-shared key.
  virtual void DeriveEarlySecret(std::span<const uint8_t> psk) { (void)psk; }
  virtual void DeriveHandshakeSecrets(std::span<const uint8_t> shared) { (void)shared; }
  virtual void DeriveApplicationSecrets() {}
  virtual void DeriveResumptionSecret() {}
  virtual void UpdateClientTrafficSecret() {}
  virtual void UpdateServerTrafficSecret() {}
  virtual void DeriveMasterSecret(std::span<const uint8_t> premaster, std::span<const uint8_t> seed,
                                  std::string_view label) = 0;
  // The acceptable authorities of a CertificateRequest, or null when the
  // request names no certificate type the client can serve.
  virtual std::unique_ptr<TScDistinguishedNameList> ReadCertificateRequest(
      THandshakeMessage& message);
  // Whether the last CertificateRequest lists the certificate type of Key
  // (RFC 5246 7.4.6: a client certificate of another type is not sent).
  // TLS 1.3 requests have no certificate types.
  virtual bool CertificateTypeRequested(const TScKey& key) const;
  virtual void ReadSignatureAlgorithms(THandshakeMessage& message) { (void)message; }
  // Certificates as DER, in the version's list form.
  virtual void WriteCertificateList(THandshakeMessage& message, const std::vector<TBytes>& ders);
  // The DER certificates of a Certificate message in message order; a
  // framing error sends decode_error.
  virtual std::vector<TBytes> ReadCertificateList(THandshakeMessage& message);
  // Whether a client CertificateVerify can be made with Key under this
  // version and the last CertificateRequest; PssKey tells whether the
  // certificate publishes the key as RSASSA-PSS. TLS 1.0 and 1.1 sign with
  // PKCS#1 v1.5 RSA, ECDSA or DSA and SHA-1, which neither an RSASSA-PSS
  // key nor an Edwards key can make.
  virtual bool CanSignCertificateVerify(const TScKey& key, bool pssKey) const;
  // Signs the transcript with a client certificate's private key.
  virtual void WriteCertificateVerify(THandshakeMessage& message, TScKey& key, bool pssKey);
  // Checks the signature that ends a ServerKeyExchange whose parameters
  // run from the body's start to the read position.
  virtual void VerifyServerKeyExchangeSignature(THandshakeMessage& message, TScKey* key);
  virtual void VerifyCertificateVerify(THandshakeMessage& message, TScKey* key);
  virtual void WriteFinished(THandshakeMessage& message) = 0;
  virtual void VerifyFinished(std::span<const uint8_t> body) = 0;
  virtual void ReadNewSessionTicket(THandshakeMessage& message, TScSSLSessionInfo& session);
  virtual void WritePskBinder(THandshakeMessage& message, std::span<const uint8_t> resumptionSecret,
                              std::span<const uint8_t> ticketNonce) {
    (void)message;
    (void)resumptionSecret;
    (void)ticketNonce;
  }
  virtual std::unique_ptr<THashAlgorithm> CreateTranscriptHash() = 0;
  virtual TScSSLProtocol GetProtocol() const = 0;

  // The signature_algorithms of the last CertificateRequest (TLS 1.2 and
  // 1.3) in the server's order, unknown schemes dropped.
  std::vector<TScSSLSignatureScheme> RequestedSchemes;
  // The certificate_types of the last TLS 1.0-1.2 CertificateRequest that
  // this client knows, in the server's order.
  std::vector<TClientCertificateType> RequestedCertificateTypes;

 protected:
  // Replaces the transcript (TLS 1.3 after a HelloRetryRequest).
  void SetTranscript(std::span<const uint8_t> bytes);
  // A list of acceptable authorities: a 16-bit total, then DER names of a
  // 16-bit length each (a zero length ends the list), in the message or
  // making up Bytes. A name that does not parse or a length beyond its
  // vector raises EScError.
  static std::unique_ptr<TScDistinguishedNameList> ReadAuthorities(THandshakeMessage& message);
  static std::unique_ptr<TScDistinguishedNameList> ReadAuthorities(std::span<const uint8_t> bytes);
  // Sends the alert through the layer and raises EScAlertError.
  [[noreturn]] void Fail(TScAlertDescription alert, TScErrorCode code) const;

 private:
  THandshakeLayer* layer_;
  bool isServer_;
  TSecureBytes transcript_;
  size_t transcriptLength_ = 0;
  size_t hashedLength_ = static_cast<size_t>(-1);
  TBytes transcriptDigest_;
  TSecureBytes masterSecret_;
  std::unique_ptr<THashAlgorithm> transcriptHash_;
};

// A fresh protocol object for a version; SSL 3.0 is not part of this
// system and raises EScError seNotAgreeOnProtocol.
std::unique_ptr<THandshakeProtocolService> CreateHandshakeProtocol(TScSSLProtocol protocol,
                                                                   THandshakeLayer& layer,
                                                                   bool isServer);

}  // namespace orvelle
