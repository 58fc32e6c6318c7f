#pragma once

#include <vector>

#include "security/x509/certificate.h"
#include "security/x509/certificate_status.h"
#include "security/x509/chain_problem.h"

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
  //
  // The constraints a CA puts on the path below it (RFC 5280 6.1.4) are
  // checked too, the topmost certificate's included: a pathLenConstraint
  // exceeded by the CA certificates below it that are not self-issued, and
  // name constraints that the names of a certificate below break or that
  // cannot be checked for them. Either adds csInvalidBasicConstraints.
  //
  // Problem, when given, receives the first fault of the path, from the
  // top down (an untrusted end first of all); it is left empty when there
  // is none.
  static void VerifyChain(const TScObtainCRLEvent& onObtainCRL,
                          const std::vector<TScCertificate*>& chain,
                          TScCertificateStatusSet& status, TScChainProblem* problem = nullptr);
};

}  // namespace orvelle
