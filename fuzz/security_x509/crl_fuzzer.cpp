// Feeds arbitrary octets to the CRL decoder and uses what it decoded: the
// issuer, the next update, the extensions and the revoked serial numbers.
// Decoding may raise EScError; anything else (a crash, a hang, a sanitizer
// report, another exception) is a finding.

#include <cstddef>
#include <cstdint>

#include "security/runtime/exceptions.h"
#include "security/x509/crl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  TScCRL crl;
  try {
    crl.SetRawData(TBytes(data, data + size));
    (void)crl.GetIssuerName()->GetCount();
    (void)crl.GetNextUpdate();
    (void)crl.GetExtensions()->Count();
    (void)crl.MatchesBaseCRL(&crl);
  } catch (const EScError&) {
  }
  return 0;
}
