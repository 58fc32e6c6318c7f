// What the client handshake does about sessions offered for resumption and
// about the state a client keeps from one connection to the next.

#include <vector>

#include "security/tls/client_handshake_layer.h"

namespace orvelle {

void TClientHandshakeLayer::RenewKeyShares(TTLSKeyShareExtension& shares, int greaseIndex) {
  std::vector<TScKExNamedGroupType> groups;
  groups.reserve(static_cast<size_t>(shares.Count()));
  for (int i = 0; i < shares.Count(); ++i) groups.push_back(shares.GetGroup(i));
  shares.ClearShares();
  for (TScKExNamedGroupType group : groups) shares.AddKeyShare(group);
  // The GREASE share must name the GREASE group that supported_groups
  // lists, or a server refuses the share.
  shares.GreaseIndex = greaseIndex;
}

void TClientHandshakeLayer::DropOfferedSessionSecrets() {
  WipeBytes(SessionInfo.MasterSecret);
  // A ticket of the old session would resume the old master secret under
  // the new session's name.
  SessionInfo.NewSessionTickets.Clear();
}

bool TClientHandshakeLayer::DropOfferedTicket() {
  TTLSHelloExtensions& list = *ClientExtensions();
  if (offeredTicket_ != nullptr) {
    offeredTicket_ = nullptr;
    list.Remove<TTLSPreSharedKeyExtension>();
    list.Remove<TTLSPskKeyExchangeModesExtension>();
    return true;
  }
  auto* ticket = list.Find<TTLSSessionTicketExtension>();
  if (ticket == nullptr || ticket->Ticket.empty()) return false;
  // The extension stays, empty: the server may still issue a new ticket.
  ticket->Ticket.clear();
  return true;
}

}  // namespace orvelle
