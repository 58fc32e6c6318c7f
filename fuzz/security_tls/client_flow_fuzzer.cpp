// Feeds server records to a real client handshake (client_flow.h): TLS 1.0
// to 1.3, with and without a client certificate (chosen by name or by the
// server's authorities), tickets, post-handshake authentication and a
// second connection that resumes the first one's session. Seeds recorded
// from `openssl s_server` by client_flow/make_seeds.py carry the handshake
// past the key exchange, so mutations reach CertificateRequest,
// NewSessionTicket, the PSK offer and post-handshake requests. Every
// failure must be an exception of the project's family; a crash, a
// sanitizer report or a hang is a finding.

#include <cstddef>
#include <cstdint>

#include "fuzz/security_tls/client_flow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvelle::client_flow::RunInput({data, size});
  return 0;
}
