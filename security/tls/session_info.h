#pragma once

#include <cstdint>
#include <memory>

#include "security/runtime/bytes.h"
#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/tls/ssl_types.h"

namespace orvelle {

// The server certificate of a session; defined by the certificate layer.
// The session only refers to it.
class TScCertificate;

// One session ticket received from the server. The secret (the resumption
// secret a TLS 1.3 ticket's key derives from) is wiped when the ticket dies.
class TScNewSessionTicket {
 public:
  TScNewSessionTicket() = default;
  virtual ~TScNewSessionTicket();
  TScNewSessionTicket(const TScNewSessionTicket&) = delete;
  TScNewSessionTicket& operator=(const TScNewSessionTicket&) = delete;

  virtual const char* ClassName() const { return "TScNewSessionTicket"; }
  // A new ticket of this ticket's own class with the same content.
  virtual std::unique_ptr<TScNewSessionTicket> Clone() const;
  // Copies the numbers and byte arrays of a ticket of exactly this class;
  // any other raises EConvertError "Cannot assign a %s to a %s".
  virtual void Assign(const TScNewSessionTicket& source);

  uint32_t ReceivedTime = 0;  // Unix seconds
  uint32_t Lifetime = 0;      // seconds
  uint32_t AgeAdd = 0;
  TBytes Nonce;
  TBytes Ticket;
  TSecureBytes Secret;

 protected:
  // Raises the EConvertError unless Source is of exactly this class.
  void CheckSameClass(const TScNewSessionTicket& source) const;
  void AssignFields(const TScNewSessionTicket& source);
};

// The tickets of a session; owns them.
using TScNewSessionTicketList = TCRObjectList<TScNewSessionTicket>;

// One negotiated TLS session: what the certificate checker reads after the
// handshake (protocol, suite, server certificate) and what a later
// connection may resume with. The master secret and the tickets' secrets
// live in wiping containers: they are zeroed when released, replaced or the
// session dies.
class TScSSLSessionInfo {
 public:
  TScSSLSessionInfo() = default;
  ~TScSSLSessionInfo();
  TScSSLSessionInfo(const TScSSLSessionInfo&) = delete;
  TScSSLSessionInfo& operator=(const TScSSLSessionInfo&) = delete;

  bool Enabled() const { return enabled_; }
  // False also wipes the secrets (master secret, extended-master-secret
  // flag, tickets).
  void SetEnabled(bool value);

  // Copies every field by value, the certificate by reference, and each
  // ticket as a new ticket of its own class owned by this session.
  void Assign(const TScSSLSessionInfo& source);

  TScSSLCipherAlgorithm CipherAlgorithm = TScSSLCipherAlgorithm::caNone;
  TScCompression Compression = TScCompression::csNone;
  TScSSLProtocol Protocol = TScSSLProtocol::spSsl3;
  // The handshake layer owns the certificate; valid as long as that layer,
  // or as long as a copy of the session made after SetRemoteCertificate.
  TScCertificate* RemoteCertificate = nullptr;
  bool DisableInsertEmptyFragment = false;
  TBytes SessionId;
  TSecureBytes MasterSecret;
  bool ExtendedMasterSecret = false;
  // Carried and copied for the session-ticket code.
  TBytes TicketData;
  uint32_t TicketValue = 0;
  TScNewSessionTicketList NewSessionTickets;

  // Sets RemoteCertificate and shares the ownership of it, so that a copy
  // offered for resumption by a later connection still refers to a live
  // certificate when the handshake layer that received it is gone.
  void SetRemoteCertificate(std::shared_ptr<TScCertificate> certificate);

 private:
  void WipeSecrets();

  bool enabled_ = false;
  std::shared_ptr<TScCertificate> remoteCertificateOwner_;
};

}  // namespace orvelle
