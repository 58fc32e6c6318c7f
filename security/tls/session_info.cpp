/*
 * Copies and wipes the state a TLS session keeps for resumption. A session copy takes plain fields
 * by value, shares the ownership of the certificate and clones each ticket, so the two sessions
 * can end in either order. Old secrets are wiped before new ones are written over them, and
 * disabling a session drops its secrets for good.
 */
#include "security/tls/session_info.h"

#include <string>

#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

TScNewSessionTicket::~TScNewSessionTicket() = default;

// A derived ticket with its own ClassName must override this, as the plain ticket made here would
// refuse it in Assign.
std::unique_ptr<TScNewSessionTicket> TScNewSessionTicket::Clone() const {
  auto copy = std::make_unique<TScNewSessionTicket>();
  copy->Assign(*this);
  return copy;
}

void TScNewSessionTicket::Assign(const TScNewSessionTicket& source) {
  CheckSameClass(source);
  AssignFields(source);
}

void TScNewSessionTicket::CheckSameClass(const TScNewSessionTicket& source) const {
  // Compares the text, since equal class names need not share one pointer.
  if (std::string_view(source.ClassName()) != ClassName()) {
    RaiseAssignError(source.ClassName(), ClassName());
  }
}

void TScNewSessionTicket::AssignFields(const TScNewSessionTicket& source) {
  // Without this, a self-copy would wipe Secret and then copy the wiped value.
  if (&source == this) return;
  ReceivedTime = source.ReceivedTime;
  Lifetime = source.Lifetime;
  AgeAdd = source.AgeAdd;
  Nonce = source.Nonce;
  Ticket = source.Ticket;
  WipeBytes(Secret);  // a shorter copy would leave the old tail in the capacity
  Secret = source.Secret;
}

TScSSLSessionInfo::~TScSSLSessionInfo() = default;

void TScSSLSessionInfo::SetEnabled(bool value) {
  enabled_ = value;
  if (!value) WipeSecrets();
}

void TScSSLSessionInfo::WipeSecrets() {
  WipeBytes(MasterSecret);
  ExtendedMasterSecret = false;
  NewSessionTickets.Clear();
}

void TScSSLSessionInfo::SetRemoteCertificate(std::shared_ptr<TScCertificate> certificate) {
  // Read before the move, which leaves the parameter null.
  RemoteCertificate = certificate.get();
  remoteCertificateOwner_ = std::move(certificate);
}

void TScSSLSessionInfo::Assign(const TScSSLSessionInfo& source) {
  if (&source == this) return;
  enabled_ = source.enabled_;
  CipherAlgorithm = source.CipherAlgorithm;
  Compression = source.Compression;
  Protocol = source.Protocol;
  RemoteCertificate = source.RemoteCertificate;
  remoteCertificateOwner_ = source.remoteCertificateOwner_;
  DisableInsertEmptyFragment = source.DisableInsertEmptyFragment;
  SessionId = source.SessionId;
  WipeBytes(MasterSecret);
  MasterSecret = source.MasterSecret;
  ExtendedMasterSecret = source.ExtendedMasterSecret;
  TicketData = source.TicketData;
  TicketValue = source.TicketValue;
  // Built aside first, so a failing copy leaves this session's tickets as
  // they were.
  TScNewSessionTicketList tickets;
  for (const auto& ticket : source.NewSessionTickets) tickets.Add(ticket->Clone());
  NewSessionTickets = std::move(tickets);
}

}  // namespace orvelle
