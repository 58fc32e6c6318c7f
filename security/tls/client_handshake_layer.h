#pragma once

// The client side of the TLS handshake, TLS 1.0 to 1.3: message order, the
// ClientHello, the ServerHello of every version, the TLS 1.0-1.2 key
// exchange and the TLS 1.3 messages after the ServerHello
// (client_handshake_tls13.cpp).

#include <array>
#include <memory>
#include <vector>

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
  // changes: its key shares replaced by one share of the server's group,
  // its cookie added, early_data dropped. The change serves the handshake
  // that received the request alone: every later connection of the same
  // client starts from the list as configured.
  struct TConfiguredHello {
    std::unique_ptr<TTLSHelloExtension> KeyShares;
    std::unique_ptr<TTLSHelloExtension> EarlyData;
    bool CookieAdded = false;
  };
  // What the first ClientHello of a handshake offered outside its
  // extensions: the hello that answers a HelloRetryRequest repeats it.
  struct THelloOffer {
    std::array<uint8_t, 2> Version{};
    std::vector<TScSSLCipherAlgorithm> Suites;
    TBytes Compressions;
  };
  // The session a ClientHello offers for resumption, as the session had it:
  // the ServerHello either resumes it unchanged or makes a new one.
  struct TSessionOffer {
    bool Made = false;
    TScSSLProtocol Protocol = TScSSLProtocol::spTls12;
    TScSSLCipherAlgorithm Suite = TScSSLCipherAlgorithm::caNone;
    TScCompression Compression = TScCompression::csNone;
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
  // The version, suites, compressions and extensions of a ClientHello that
  // does not answer a HelloRetryRequest.
  void ComposeHello();
  // The ClientHello into Outgoing, header included.
  void WriteClientHello();
  // Takes the ticket out of the hello being written (the TLS 1.3 PSK or a
  // TLS 1.2 session ticket); false when it offers none.
  bool DropOfferedTicket();
  // Resumption (client_handshake_resumption.cpp).
  void RenewKeyShares(TTLSKeyShareExtension& shares, int greaseIndex);
  void DropOfferedSessionSecrets();
  // Whether the session can be offered beside the hello's own offer, and
  // its legacy session id.
  void OfferSession();
  // The ticket a hello offers for TLS 1.3 resumption: the session's first
  // while it is young enough; after a HelloRetryRequest the one offered
  // before, while the suite the server chose has its hash. Null for none.
  const TScNewSessionTicket* TicketToOffer(const TScNewSessionTicket* offeredBefore) const;
  // Whether a TLS 1.0-1.2 ServerHello with SessionId resumes the offered
  // session; one that does must keep its version, suite and compression.
  bool ResumesOfferedSession(TScSSLProtocol version, const TBytes& sessionId,
                             TScSSLCipherAlgorithm suite, TScCompression compression);
  // The client's list as the first ClientHello had it, kept before a
  // HelloRetryRequest changes it; put back by ClearHandshakeData.
  TConfiguredHello& KeepConfiguredHello();
  void RestoreConfiguredHello();

  // The server's extensions of a ServerHello (Retry: a HelloRetryRequest)
  // into the server list; a block that does not read sends the alert its
  // fault calls for.
  void ReadServerHelloExtensions(THandshakeMessage& message, bool retry);
  // A handshake is under way: the server's messages of one are coming, or
  // the client's ClientHello awaits its ServerHello (a renegotiation the
  // client started).
  bool HandshakeUnderWay() const {
    return HandshakeActiveFlag || LastMessage == THandshakeType::htClientHello;
  }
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
  THelloOffer helloOffer_;
  TSessionOffer sessionOffer_;
};

}  // namespace orvelle
