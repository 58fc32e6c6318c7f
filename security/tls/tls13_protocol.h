/*
 * Gives the handshake code its TLS 1.3 behaviour by overriding the version-dependent steps of
 * THandshakeProtocolService. The secrets live in members, and the TLS 1.3 stages build on one
 * another, so the Derive calls have to follow the order early, handshake, application, resumption.
 * The message methods need that state too, because the protocol ties Finished, CertificateVerify
 * and the binder to the transcript hash.
 */
#pragma once

// The TLS 1.3 protocol object: the key schedule (RFC 8446 section 7) on
// HKDF, traffic keys, Finished, the TLS 1.3 forms of the certificate
// messages and CertificateVerify, NewSessionTicket and the PSK binder.
// Every secret is wiped when it is replaced or cleared.

#include <string_view>

#include "security/crypto/mac/hkdf.h"
#include "security/tls/handshake_protocol.h"

namespace orvelle {

class TTls13HandshakeProtocol : public THandshakeProtocolService {
 public:
  // TLS 1.3 XORs the record sequence number into the IV to form each record's nonce, so this is
  // also the nonce length of its AEAD suites.
  static constexpr int kIVSize = 12;

  using THandshakeProtocolService::THandshakeProtocolService;
  ~TTls13HandshakeProtocol() override;

  // After a HelloRetryRequest, TLS 1.3 puts a message_hash message in place of the first
  // ClientHello. With SHA-256 that is a 4-byte header and a 32-byte digest, 36 bytes. Both peers
  // must swap at the same point or their transcript hashes differ.
  void ReplaceTranscriptWithMessageHash() override;
  std::unique_ptr<TCipherSuite> CreateKeyMaterial(const TCipherSuiteInfo& suite,
                                                  TKeyDirection direction) override;
  void SaveClientHelloHash() override;
  void DeriveEarlySecret(std::span<const uint8_t> psk) override;
  void DeriveHandshakeSecrets(std::span<const uint8_t> shared) override;
  void DeriveApplicationSecrets() override;
  void DeriveResumptionSecret() override;
  void UpdateClientTrafficSecret() override;
  void UpdateServerTrafficSecret() override;
  // TLS 1.3 takes its secrets from the HKDF stages, so this older derivation does nothing and
  // leaves the state as it is.
  void DeriveMasterSecret(std::span<const uint8_t>, std::span<const uint8_t>,
                          std::string_view) override {}
  std::unique_ptr<TScDistinguishedNameList> ReadCertificateRequest(
      THandshakeMessage& message) override;
  // The signature_algorithms alone decide (RFC 8446 4.3.2).
  bool CertificateTypeRequested(const TScKey&) const override { return true; }
  void WriteCertificateList(THandshakeMessage& message, const std::vector<TBytes>& ders) override;
  std::vector<TBytes> ReadCertificateList(THandshakeMessage& message) override;
  bool CanSignCertificateVerify(const TScKey& key, bool pssKey) const override;
  void WriteCertificateVerify(THandshakeMessage& message, TScKey& key, bool pssKey) override;
  void VerifyCertificateVerify(THandshakeMessage& message, TScKey* key) override;
  void WriteFinished(THandshakeMessage& message) override;
  void VerifyFinished(std::span<const uint8_t> body) override;
  void ReadNewSessionTicket(THandshakeMessage& message, TScSSLSessionInfo& session) override;
  // The protocol computes the binder over the ClientHello cut off before the binder list, with the
  // length fields already counting the binders. It therefore has to come after everything else in
  // the message is fixed. The nonce gives each ticket of a session its own PSK.
  void WritePskBinder(THandshakeMessage& message, std::span<const uint8_t> resumptionSecret,
                      std::span<const uint8_t> ticketNonce) override;
  std::unique_ptr<THashAlgorithm> CreateTranscriptHash() override;
  TScSSLProtocol GetProtocol() const override { return TScSSLProtocol::spTls13; }

  // HKDF-Expand-Label: a context above 255 bytes sends decode_error.
  TSecureBytes ExpandLabel(std::span<const uint8_t> secret, std::string_view label,
                           std::span<const uint8_t> context, int length) const;
  // Takes a finished digest, not messages. Where the schedule has no messages to hash, the digest
  // of empty input belongs here, not an empty span.
  TSecureBytes DeriveSecret(std::span<const uint8_t> secret, std::string_view label,
                            std::span<const uint8_t> digest) const;
  int HashLen() const;

  // The schedule's state, for the record of a connection and for tests.
  const TSecureBytes& ClientHandshakeSecret() const { return clientHandshakeSecret_; }
  // These getters return references to the live members, so copy a secret that must outlast the
  // next change to this object.
  const TSecureBytes& ServerHandshakeSecret() const { return serverHandshakeSecret_; }
  const TSecureBytes& ClientApplicationSecret() const { return clientApplicationSecret_; }
  const TSecureBytes& ServerApplicationSecret() const { return serverApplicationSecret_; }
  const TSecureBytes& CurrentClientSecret() const { return currentClientSecret_; }
  const TSecureBytes& CurrentServerSecret() const { return currentServerSecret_; }
  const TSecureBytes& ResumptionMasterSecret() const { return resumptionMasterSecret_; }
  const TSecureBytes& BinderKey() const { return binderKey_; }
  const TBytes& ReceivedRequestContext() const { return receivedRequestContext_; }

 private:
  THashAlgorithmClass HashClass() const;
  const TBytes& EmptyHash();
  // Content signed by a CertificateVerify of the given side.
  TBytes VerifyContent(bool serverSide);

  TBytes emptyHash_;
  THashAlgorithmClass emptyHashClass_ = nullptr;
  TBytes clientHelloHash_;
  TSecureBytes salt_;
  TSecureBytes binderKey_;
  TSecureBytes binderFinishedKey_;
  TSecureBytes currentClientSecret_;
  TSecureBytes currentServerSecret_;
  TSecureBytes clientHandshakeSecret_;
  TSecureBytes serverHandshakeSecret_;
  TSecureBytes clientApplicationSecret_;
  TSecureBytes serverApplicationSecret_;
  TSecureBytes resumptionMasterSecret_;
  TBytes ownRequestContext_;
  TBytes receivedRequestContext_;
};

}  // namespace orvelle
