#include "security/tls/certificate_chain_check.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "security/runtime/mask.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

// The address bytes of an IPv4 or IPv6 literal (IPv6 with or without
// brackets); empty when Host is none.
std::vector<uint8_t> AddressOf(std::string_view host) {
  std::string text(host);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  uint8_t buffer[16];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1) return {buffer, buffer + 4};
  if (inet_pton(AF_INET6, text.c_str(), buffer) == 1) return {buffer, buffer + 16};
  return {};
}

}  // namespace

bool TScTLSCertificateChain::MatchHostName(std::string_view host, std::string_view name) {
  if (!AddressOf(host).empty()) return false;
  const std::vector<std::string> hostParts = ExtractDelimitedParts(host, '.', false);
  const std::vector<std::string> nameParts = ExtractDelimitedParts(name, '.', false);
  if (hostParts.empty() || hostParts.size() != nameParts.size()) return false;
  for (size_t i = 0; i < nameParts.size(); ++i) {
    const std::string& part = nameParts[i];
    if (i == 0 && part == "*") continue;  // exactly one label, whatever it is
    if (part.find('*') != std::string::npos) return false;
    if (!SameTextAscii(hostParts[i], part)) return false;
  }
  return true;
}

bool TScTLSCertificateChain::MatchIPAddress(std::string_view host,
                                            std::span<const uint8_t> address) {
  const std::vector<uint8_t> own = AddressOf(host);
  return !own.empty() && own.size() == address.size() &&
         std::memcmp(own.data(), address.data(), own.size()) == 0;
}

}  // namespace orvelle
