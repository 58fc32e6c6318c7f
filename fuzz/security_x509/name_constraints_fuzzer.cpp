// A CA's name constraints against a certificate: the nameConstraints value
// decoded, then applied to the names of the certificate (subject, the
// subjectAltName entries, e-mail addresses and, for a server certificate,
// host names among the common names), as the server certificate and as an
// intermediate. Input: a two-octet big-endian length, the extension value
// of that length, then the certificate's DER. Seeds:
// ../security_tls/chain_check/make_seeds.py.
//
// Decoding may raise the project's exceptions; anything else (a crash, a
// sanitizer report, another exception, a hang) is a finding.

#include <cstddef>
#include <cstdint>

#include "security/runtime/exceptions.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/name_constraints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  if (size < 2) return 0;
  const size_t length = (size_t{data[0]} << 8) | data[1];
  if (length > size - 2) return 0;
  try {
    const TScCertNameConstraintsExtension constraints("2.5.29.30",
                                                      TBytes(data + 2, data + 2 + length), true);
    (void)constraints.GetValueAsText();
    TScCertificate certificate;
    certificate.SetRawData(TBytes(data + 2 + length, data + size));
    for (TScChainRole role : {TScChainRole::crServer, TScChainRole::crIntermediate}) {
      (void)CheckNameConstraints(constraints, certificate, role);
    }
  } catch (const Exception&) {
  }
  return 0;
}
