#pragma once

// A CA's name constraints (RFC 5280 4.2.1.10, 6.1.4 (g)) applied to a
// certificate below it. The dNSName, rfc822Name, iPAddress and
// directoryName forms are evaluated; a constraint on any other form (URIs,
// other names, ...) cannot be, and refuses a certificate that carries a name
// of that form, as RFC 5280 asks of a client that does not process it.

#include <cstdint>
#include <string>

#include "security/x509/chain_problem.h"

namespace orvelle {

class TScCertificate;
class TScCertNameConstraintsExtension;

enum class TScNameConstraintVerdict : uint8_t {
  ncWithin,        // every name of the certificate satisfies the constraints
  ncNotPermitted,  // a name lies outside every permitted subtree of its form
  ncExcluded,      // a name lies inside an excluded subtree
  ncUnsupported,   // a name of a form the constraints restrict but that
                   // cannot be checked (or the check would cost too much)
};

struct TScNameConstraintResult {
  TScNameConstraintVerdict Verdict = TScNameConstraintVerdict::ncWithin;
  std::string Name;  // the name that decided it, as text
};

// The most name-against-subtree comparisons one certificate may cost. A
// certificate and a CA from a server could otherwise make the check
// quadratic in their sizes (thousands of names against thousands of
// subtrees); a pair beyond it counts as one that cannot be checked.
inline constexpr int64_t kMaxNameConstraintChecks = int64_t{1} << 20;
// The most work the checks of one path may cost together: a step for every
// name and subtree taken up, the size of every subtree prepared, and for
// every comparison of a name with a subtree of its form the size of the
// subtree's base (characters of a DNS name or a mailbox, of the prepared
// attributes of a directory name). Long names against long subtrees could
// otherwise stay within the count above and still cost billions of
// character comparisons, and many names under many subtrees of other forms
// millions of steps, for every CA of the path and every certificate below
// it.
inline constexpr int64_t kMaxNameConstraintWork = int64_t{1} << 24;

// Applies Constraints to the names of Certificate: its subject as a
// directory name, its subjectAltName entries, the e-mail addresses of its
// subject, and, for the server certificate
// (Role crServer) without DNS names in its subjectAltName, the common names
// that are host names, since a client matches the host on them. Budget,
// when given, is the work the path may still spend (kMaxNameConstraintWork
// at its start): the check takes its share, and one that would cost more
// than is left cannot be checked. Without it the check may cost
// kMaxNameConstraintWork.
TScNameConstraintResult CheckNameConstraints(const TScCertNameConstraintsExtension& constraints,
                                             TScCertificate& certificate, TScChainRole role,
                                             int64_t* budget = nullptr);

}  // namespace orvelle
