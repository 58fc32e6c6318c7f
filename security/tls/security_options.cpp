#include "security/tls/security_options.h"

namespace orvelle {

TScKExNamedGroupTypes TScSecurityOptions::DefaultAllowedGroups() {
  using G = TScKExNamedGroupType;
  TScKExNamedGroupTypes groups{G::kex_x25519, G::kex_secp256r1, G::kex_secp256k1, G::kex_secp384r1,
                               G::kex_secp521r1};
  for (int g = static_cast<int>(G::kex_sect283r1); g <= static_cast<int>(G::kex_ffDHE8192); ++g) {
    groups.insert(static_cast<G>(g));
  }
  return groups;
}

}  // namespace orvelle
