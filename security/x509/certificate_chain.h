#pragma once

#include <vector>

#include "security/x509/certificate.h"
#include "security/x509/certificate_status.h"

namespace orvelle {

// Validation of an ordered chain.
class TScCertificateChain {
 public:
  TScCertificateChain() = delete;

  // Chain runs from the end-entity certificate to the topmost one; the
  // caller owns the list and the certificates. Status becomes
  // [csUntrustedRoot], then collects what VerifyAgainstIssuer finds for
  // every certificate against the next, and for the last one against none
  // (which removes csUntrustedRoot when it is self-signed). An empty chain
  // gives exactly [csUntrustedRoot]. OnObtainCRL is handed to every step.
  static void VerifyChain(const TScObtainCRLEvent& onObtainCRL,
                          const std::vector<TScCertificate*>& chain,
                          TScCertificateStatusSet& status);
};

}  // namespace orvelle
