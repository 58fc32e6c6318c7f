#pragma once

// The server certificate chain check of the handshake. This part holds the
// host-name rules (RFC 6125); the chain ordering, completion from the trust
// stores and the validation event join it with the certificate classes.

#include <span>
#include <string>
#include <string_view>

namespace orvelle {

class TScTLSCertificateChain {
 public:
  TScTLSCertificateChain() = delete;

  // Whether a DNS name of a certificate stands for Host (RFC 6125 section
  // 6.4): labels compared without regard to ASCII case, the same number of
  // them, and "*" only as the whole leftmost label, matching exactly one
  // label. "?" and "[" are plain characters. A host that is an IP literal
  // never matches a DNS name, and a name that cannot be a pattern (empty,
  // "*" elsewhere or inside a label) matches nothing: never an exception.
  static bool MatchHostName(std::string_view host, std::string_view name);
  // Whether an iPAddress entry (4 or 16 bytes) is the address Host names;
  // false for a host that is not an IP literal.
  static bool MatchIPAddress(std::string_view host, std::span<const uint8_t> address);
};

}  // namespace orvelle
