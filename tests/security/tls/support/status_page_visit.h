#pragma once

// One connection of a client with the checker's settings to openssl
// s_server -www on loopback, serving the self-signed localhost certificate
// of the test PKI: what the handshake gave and what the server's status
// page says of the session.

#include <cstddef>
#include <string>

#include "security/tls/ssl_client.h"
#include "security/tls/ssl_types.h"

namespace orvelle::tls_test {

// The checker's settings for a loopback peer: the chain is the test's
// business, not the handshake's.
void ConfigureLoopbackClient(TScSSLClient& client, int port, TScSSLProtocols protocols);

struct StatusPageVisit {
  bool ok = false;
  std::string error;  // class and message of what the connection raised
  TScSSLProtocol protocol = TScSSLProtocol::spSsl3;
  bool resumed = false;
  int tickets = 0;            // TLS 1.3 tickets the session holds
  size_t certificates = 0;    // in the server's Certificate message
  std::string remoteSubject;  // of the session's server certificate
  std::string page;           // the status page of s_server -www

  // The status page's word for what the server did with the session:
  // "Reused", "New" or "(no status line)".
  std::string ServerSays() const;
};

// Handshake, a request for the status page, reading until the server closes
// (TLS 1.3 tickets arrive on the way), disconnect. A session without a
// server certificate is a failure.
StatusPageVisit FetchStatusPage(TScSSLClient& client);

}  // namespace orvelle::tls_test
