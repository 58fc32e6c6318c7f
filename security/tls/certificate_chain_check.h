#pragma once

// The server certificate chain check of the handshake: the received
// certificates put in issuer order, the chain completed from the trust
// stores and validated, the host name and key usages of the server
// certificate checked, and the verdict handed to the validation event.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/sc_error_codes.h"
#include "security/x509/certificate_status.h"
#include "security/x509/chain_problem.h"

namespace orvelle {

class TScCertificate;
struct TScSecurityOptions;

class TScTLSCertificateChain {
 public:
  TScTLSCertificateChain() = delete;

  // The status of the server's chain. Certificates are the received ones in
  // message order (the server's own first); they, the stores and the
  // options keep their certificates. Paths from the server certificate to
  // a trust anchor are built from what the server sent and what the stores
  // hold, and validated until one is valid (the first one tried gives the
  // verdict when none is). The server certificate's extended key usage,
  // critical or not, must allow server authentication. Problem, when
  // given, receives why the chain is refused (empty when it is not),
  // before the validation event of the options runs; that event runs last
  // and may change the set. An empty list raises seCertificateNotExists;
  // failures to read a store or a certificate propagate.
  static TScCertificateStatusSet Check(const std::vector<TScCertificate*>& certificates,
                                       const TScSecurityOptions& options,
                                       TScChainProblem* problem = nullptr);

  // Whether a DNS name of a certificate stands for Host (RFC 6125 section
  // 6.4): labels compared without regard to ASCII case, the same number of
  // them, and "*" only as the whole leftmost label of a name of three
  // labels or more, matching exactly one label. "?" and "[" are plain
  // characters. A host that is an IP literal
  // never matches a DNS name, and a name that cannot be a pattern (empty,
  // "*" elsewhere or inside a label) matches nothing: never an exception.
  static bool MatchHostName(std::string_view host, std::string_view name);
  // Whether an iPAddress entry (4 or 16 bytes) is the address Host names;
  // false for a host that is not an IP literal.
  static bool MatchIPAddress(std::string_view host, std::span<const uint8_t> address);
  // Whether the server certificate stands for Host: its DNS names (or,
  // without any, its subject's common name) for a host name, its iPAddress
  // names for an IP literal. A certificate without a usable name does not.
  static bool MatchCertificateHost(std::string_view host, TScCertificate& certificate);

  // The error a status bit left in the verdict ends the handshake with
  // (sent as bad_certificate); seCertificateNotValid for csValid.
  static TScErrorCode StatusErrorCode(TScCertificateStatus status);
  // Whether the options' Ignore... switches let the handshake go on in
  // spite of that status.
  static bool StatusExcused(TScCertificateStatus status, const TScSecurityOptions& options);
};

}  // namespace orvelle
