#pragma once

#include <cstdint>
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
  // cannot be checked for them. Either adds csInvalidBasicConstraints, as
  // does a certificate of version 1 that issues one of the path without
  // being its trust anchor.
  //
  // Problem, when given, receives the first fault of the path, from the
  // top down (an untrusted end first of all); it is left empty when there
  // is none.
  //
  // The name constraints of the path may cost kMaxNameConstraintWork, or
  // what NameConstraintBudget holds when given (a search over several
  // paths shares one), which they then take their share of.
  static void VerifyChain(const TScObtainCRLEvent& onObtainCRL,
                          const std::vector<TScCertificate*>& chain,
                          TScCertificateStatusSet& status, TScChainProblem* problem = nullptr,
                          int64_t* nameConstraintBudget = nullptr);

  // The size of Certificate's RSA or DSA key when no client accepts a key
  // that small (below 1024 bits); 0 for a key of another kind (not decoded:
  // the check stays cheap for EC keys), one large enough, or one this system
  // cannot decode (no size to judge). VerifyChain refuses such a key below
  // the trust anchor.
  static int32_t RefusedKeyBits(TScCertificate& certificate);
};

}  // namespace orvelle
