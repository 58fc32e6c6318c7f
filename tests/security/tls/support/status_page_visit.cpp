/*
 * Connects a client to a loopback status server, fetches one page over TLS and turns the outcome,
 * failure included, into a StatusPageVisit. ConfigureLoopbackClient comes before FetchStatusPage,
 * which connects with whatever settings the client already has.
 */
#include "status_page_visit.h"

#include <vector>

#include "client_text.h"
#include "security/runtime/exceptions.h"
#include "security/x509/certificate.h"

namespace orvelle::tls_test {

void ConfigureLoopbackClient(TScSSLClient& client, int port, TScSSLProtocols protocols) {
  client.SetHostName("127.0.0.1");
  client.SetPort(port);
  client.SetTimeout(5);
  client.SetProtocols(protocols);
  client.SecurityOptions().IgnoreServerCertificateValidity = true;
  client.SecurityOptions().TrustSelfSignedCertificate = true;
  client.SecurityOptions().DisableCRLValidation = true;
  client.SecurityOptions().ServerName = "localhost";
  // Empties the set of errors the certificate check found, so that they do not fail the handshake.
  client.OnServerCertificateValidation = [](TScSSLClient&, TScCertificate*,
                                            const std::vector<TScCertificate*>&,
                                            TScCertificateStatusSet& errors) { errors = {}; };
}

std::string StatusPageVisit::ServerSays() const {
  // "Reused" is looked for first, so it wins on a page that holds both words.
  if (page.find("Reused, ") != std::string::npos) return "Reused";
  if (page.find("New, ") != std::string::npos) return "New";
  return "(no status line)";
}

StatusPageVisit FetchStatusPage(TScSSLClient& client) {
  StatusPageVisit v;
  try {
    client.Connect();
    client.SetIsSecure(true);
    WriteText(client, "GET / HTTP/1.0\r\n\r\n");
    v.page = ReadText(client, 5000);
    v.resumed = client.SessionResumed();
    v.certificates = client.ServerCertificateData().size();
    client.Disconnect();
    const TScSSLSessionInfo* session = client.GetSessionInfo();
    // Throwing here sends this case through the catch below, with protocol and tickets still at
    // their defaults.
    if (session == nullptr || session->RemoteCertificate == nullptr) {
      throw Exception("no server certificate in the session");
    }
    v.protocol = session->Protocol;
    v.tickets = session->NewSessionTickets.Count();
    v.remoteSubject = session->RemoteCertificate->GetSubjectName()->GetText();
    v.ok = true;
  } catch (const Exception& e) {
    // ok stays false, but page, resumed and certificates may already hold what was read before the
    // failure.
    v.error = std::string(e.ClassName()) + ": " + e.what();
  }
  return v;
}

}  // namespace orvelle::tls_test
