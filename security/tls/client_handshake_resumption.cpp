// What the client handshake does about sessions offered for resumption and
// about the state a client keeps from one connection to the next.

#include <algorithm>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/tls/client_handshake_layer.h"

namespace orvelle {

namespace {

bool TicketIsFresh(const TScNewSessionTicket* ticket) {
  const uint32_t now = static_cast<uint32_t>(CurrentUnixTime());
  return ticket != nullptr && now - ticket->ReceivedTime < ticket->Lifetime;
}

}  // namespace

// RFC 5246 7.4.1.2, RFC 8446 4.1.2 and 4.6.1: a session to resume is one
// offer beside the hello's own versions and suites, never instead of them.
// A server that no longer knows the session, or speaks another version or
// suite now, still finds what it takes for a full handshake.
void TClientHandshakeLayer::OfferSession() {
  const std::vector<TScSSLCipherAlgorithm>& suites = helloOffer_.Suites;
  const TScSSLProtocol protocol = SessionInfo.Protocol;
  bool offer = SessionInfo.Enabled() && Offers(protocol) &&
               std::find(suites.begin(), suites.end(), SessionInfo.CipherAlgorithm) != suites.end();
  // A TLS 1.3 session is resumed by a ticket alone.
  if (offer && protocol == TScSSLProtocol::spTls13) {
    offer = SessionInfo.NewSessionTickets.Count() > 0 &&
            TicketIsFresh(SessionInfo.NewSessionTickets.Items(0));
  }
  if (offer) {
    sessionOffer_ = {true, protocol, SessionInfo.CipherAlgorithm, SessionInfo.Compression};
    Abbreviated = true;
  }
  // The session id: a TLS 1.0-1.2 session's own, which a TLS 1.3 server
  // echoes as well. RFC 5077 3.4: one that has a ticket alone sends an id
  // of the client's, which a server that takes the ticket echoes, so the
  // ServerHello tells whether it resumes. A client that offers TLS 1.3 and
  // no such session sends a fresh legacy session id.
  const bool tls12Session = offer && protocol != TScSSLProtocol::spTls13;
  if (tls12Session ? SessionInfo.SessionId.empty() : Offers(TScSSLProtocol::spTls13)) {
    SessionInfo.SessionId.assign(32, 0);
    Random().Random(SessionInfo.SessionId.data(), 32);
  }
  // The TLS 1.3 protocol object writes the PSK binder; a ServerHello of
  // another version switches again.
  if (offer && protocol == TScSSLProtocol::spTls13) SwitchProtocol(TScSSLProtocol::spTls13);
}

const TScNewSessionTicket* TClientHandshakeLayer::TicketToOffer(
    const TScNewSessionTicket* offeredBefore) const {
  // Only a TLS 1.3 session resumes by PSK.
  if (!sessionOffer_.Made || sessionOffer_.Protocol != TScSSLProtocol::spTls13 || !IsTls13()) {
    return nullptr;
  }
  const TScNewSessionTicket* ticket = nullptr;
  if (HelloRetryReceived) {
    // RFC 8446 4.1.2: the hello after a HelloRetryRequest offers the same
    // PSK again, unless the suite the server chose has another hash than
    // the PSK (4.2.11): the PSK could not be used with it.
    if (offeredBefore == nullptr || CipherSuiteInfo(SessionInfo.CipherAlgorithm).Hash !=
                                        CipherSuiteInfo(sessionOffer_.Suite).Hash) {
      return nullptr;
    }
    ticket = offeredBefore;
  } else if (SessionInfo.NewSessionTickets.Count() > 0) {
    ticket = SessionInfo.NewSessionTickets.Items(0);
  }
  return TicketIsFresh(ticket) ? ticket : nullptr;
}

bool TClientHandshakeLayer::ResumesOfferedSession(TScSSLProtocol version, const TBytes& sessionId,
                                                  TScSSLCipherAlgorithm suite,
                                                  TScCompression compression) {
  // RFC 5246 7.4.1.3, RFC 5077 3.4: a server resumes by echoing the session
  // id of the offered session; any other id starts a new session.
  if (!sessionOffer_.Made || sessionOffer_.Protocol == TScSSLProtocol::spTls13 ||
      sessionId.empty() || sessionId != SessionInfo.SessionId) {
    return false;
  }
  // A resumed session keeps its version, suite and compression, else
  // illegal_parameter.
  if (version != sessionOffer_.Protocol) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, TScErrorCode::seNotAgreeOnProtocol);
  }
  if (suite != sessionOffer_.Suite) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter, TScErrorCode::seVerifyEncAlgFailed);
  }
  if (compression != sessionOffer_.Compression) {
    SendAlertAndRaise(TScAlertDescription::adIllegalParameter,
                      TScErrorCode::seVerifyCompressAlgFailed);
  }
  return true;
}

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
    // psk_key_exchange_modes stays: new tickets are welcome.
    list.Remove<TTLSPreSharedKeyExtension>();
    return true;
  }
  auto* ticket = list.Find<TTLSSessionTicketExtension>();
  if (ticket == nullptr || ticket->Ticket.empty()) return false;
  // The extension stays, empty: the server may still issue a new ticket.
  ticket->Ticket.clear();
  return true;
}

}  // namespace orvelle
