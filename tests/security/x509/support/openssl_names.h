#pragma once

#include <string>
#include <vector>

#include "security/x509/distinguished_name.h"

namespace orvelle::x509_test {

// The name as `openssl x509 -nameopt RFC2253` prints it: attributes in
// reverse order, "+" inside a multi-valued RDN, "," between RDNs, openssl's
// short names, and RFC 2253 escapes with octets above 7F as \XX.
std::string ToOpenSslRfc2253(const TScDistinguishedName& name);

// One attribute as openssl's default one-line format shows it, unescaped.
struct OpenSslAttribute {
  std::string ShortName;
  std::string Value;
};
using OpenSslRdn = std::vector<OpenSslAttribute>;

// Parses openssl's default one-line name format ("C = DE, CN = a + O = b",
// quoted values and \XX escapes undone). Nothing on a malformed line.
std::vector<OpenSslRdn> ParseOpenSslOneLine(const std::string& line);

// openssl's short name of a dotted type; '' for types outside the few that
// certificate names use.
std::string OpenSslShortName(const std::string& dotted);

}  // namespace orvelle::x509_test
