#pragma once

// The client side of the TLS handshake, TLS 1.0 to 1.3: message order, the
// ClientHello, the ServerHello of every version, the TLS 1.0-1.2 key
// exchange and the TLS 1.3 messages after the ServerHello
// (client_handshake_tls13.cpp).

#include <memory>

#include "security/crypto/bigint/big_integer.h"
#include "security/tls/handshake_layer.h"
#include "security/tls/key_share_key.h"

namespace orvelle {

class TClientHandshakeLayer : public THandshakeLayer {
 public:
  // Limits of a finite-field group a ServerKeyExchange may bring: one
  // handshake must not cost seconds of CPU.
  static constexpr int kMaxDHEPrimeBits = 8192;
  // Tries at a DH exponent whose shared value has the prime's length.
  static constexpr int kMaxDHEAttempts = 64;

  TClientHandshakeLayer(TRecordLayer& recordLayer, TScSecurityOptions& options);
  ~TClientHandshakeLayer() override;

  void ClearHandshakeData() override;
  void SendClientHello() override;
  void Renegotiate() override;
  void ProcessMessage(THandshakeMessage& message) override;
  void AfterMessage(THandshakeType type) override;

  // The factory the record layer takes.
  static THandshakeLayerFactory Factory();

  bool HelloRetryReceived = false;
  bool ClientCertificateRequested = false;

 private:
  // The parts of the client's extension list that a HelloRetryRequest
  // changes: its groups and key shares narrowed to the server's group, its
  // cookie added. The narrowing serves the handshake that received the
  // request alone: every later connection of the same client starts from
  // the lists as configured.
  struct TConfiguredHello {
    std::unique_ptr<TTLSHelloExtension> Groups;
    std::unique_ptr<TTLSHelloExtension> KeyShares;
    bool CookieAdded = false;
  };

  // The acceptance table: may a message of Type follow LastMessage?
  bool Accepts(THandshakeType type) const;
  void PrepareGroupExtensions();
  void ProcessServerHello(THandshakeMessage& message);
  void CheckServerHelloExtensions(TScSSLProtocol& version);
  void ApplyFragmentLimits(bool encryptedExtensions);
  void ProcessServerKeyExchange(THandshakeMessage& message);
  void ProcessCertificateRequest(THandshakeMessage& message);
  void ProcessServerHelloDone(THandshakeMessage& message);
  void SendClientFlight();
  void SendClientKeyExchange();
  void ProcessNewSessionTicket(THandshakeMessage& message);
  void ProcessFinished(THandshakeMessage& message);
  void CompleteHandshake();
  void ProcessHelloRequest(THandshakeMessage& message);
  // TLS 1.3.
  void ProcessHelloRetryRequest();
  void ProcessKeyShare();
  void ProcessEncryptedExtensions(THandshakeMessage& message);
  void SendSecondFlight();
  void AnswerPostHandshakeRequest();
  void AddPskExtensions(const TScNewSessionTicket& ticket);
  // The ClientHello into Outgoing, header included.
  void WriteClientHello(const std::array<uint8_t, 2>& version,
                        const std::vector<TScSSLCipherAlgorithm>& suites,
                        const TBytes& compressions);
  // Takes the ticket out of the hello being written (the TLS 1.3 PSK or a
  // TLS 1.2 session ticket); false when it offers none.
  bool DropOfferedTicket();
  // Resumption (client_handshake_resumption.cpp).
  void RenewKeyShares(TTLSKeyShareExtension& shares, int greaseIndex);
  void DropOfferedSessionSecrets();
  // The client's list as the first ClientHello had it, kept before a
  // HelloRetryRequest changes it; put back by ClearHandshakeData.
  TConfiguredHello& KeepConfiguredHello();
  void RestoreConfiguredHello();

  bool Offers(TScSSLProtocol protocol) const { return Options().Protocols.contains(protocol); }
  bool IsTls13() const { return GetProtocol() == TScSSLProtocol::spTls13; }

  TBigInteger dhPrime_;
  TBigInteger dhGenerator_;
  TBigInteger dhServerPublic_;
  std::unique_ptr<TKeyShareKey> ephemeralECKey_;
  std::unique_ptr<TScCustomECPoint> serverECPoint_;
  // The ticket offered in the ClientHello (TLS 1.3 resumption).
  const TScNewSessionTicket* offeredTicket_ = nullptr;
  // Transcript length at the end of the handshake: the context every
  // post-handshake CertificateRequest is answered in.
  size_t handshakeTranscript_ = 0;
  // Set from a HelloRetryRequest to the end of its handshake.
  std::unique_ptr<TConfiguredHello> configuredHello_;
};

}  // namespace orvelle
