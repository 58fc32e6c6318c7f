// The client flow of client_flow_fuzzer (client_flow.h) in the fuzzing
// build's lenient mode (security/tls/fuzzing_mode.h): records carry their
// plaintext, and the server's signatures and Finished pass unchecked, so a
// mutation of what TLS 1.3 (and TLS 1.0-1.2 after the ChangeCipherSpec)
// encrypts reaches the reader behind it instead of ending as "Encrypted data
// is corrupt". The client checks the server's chain against the target's
// own trust anchor (client_flow/server_root.pem) and the host name
// "localhost", so the certificate decoding, chain building and validation
// and host-name matching see every mutated Certificate too.
//
// It reaches: EncryptedExtensions and its fragment-length and extension
// checks; the TLS 1.3 Certificate and CertificateRequest; the chain check;
// CertificateVerify (the scheme, the key's fit, the signature's parsing);
// Finished; NewSessionTicket, its extensions and the resumption that follows
// in the second connection; post-handshake CertificateRequest and its
// answer; KeyUpdate; server alerts at every step; application data; and in
// TLS 1.0-1.2 the server's Finished, tickets, HelloRequest and the
// renegotiation after it, with the CBC padding and TLS 1.3 inner-type
// parsing of every record.
//
// Seeds are live `openssl s_server` sessions turned into this form by
// `client_flow/make_seeds.py RECORDER OUT_DIR --lenient` (TLS 1.3 with
// ECDSA and Ed25519 server keys, AES-128-GCM and ChaCha20-Poly1305, client
// certificates, tickets, resumption, key updates, TLS 1.2 with AES-GCM,
// ChaCha20-Poly1305, CBC and renegotiation), each with a server alert
// after every record as well, and with the crafted messages of
// client_flow.h that live servers do not send (KeyUpdates of a wrong length
// or value, a short TLS 1.3 Finished, HelloRequests during the handshake
// and without secure renegotiation, an unasked TLS 1.2 ticket). Every
// failure must be an exception of the project's family; a crash, a
// sanitizer report or a hang is a finding.

#include <cstddef>
#include <cstdint>

#include "fuzz/security_tls/client_flow.h"
#include "security/tls/fuzzing_mode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A plain build (no libFuzzer, as the tests build the targets) has no
  // lenient mode: there the client reads its seeds with their protection
  // on, and a TLS 1.2 seed still takes it through the chain check and the
  // server's signature before the first record it cannot decrypt.
#if defined(ORVELLE_FUZZING_BUILD)
  orvelle::SetFuzzingLenient(true);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvelle::client_flow::RunInput({data, size}, true);
  return 0;
}
