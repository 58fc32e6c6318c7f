/*
 * Builds the default set of key-exchange groups: five curves named one by one, then each enum
 * value from kex_sect283r1 to kex_ffDHE8192, both included.
 */
#include "security/tls/security_options.h"

namespace orvelle {

TScKExNamedGroupTypes TScSecurityOptions::DefaultAllowedGroups() {
  using enum TScKExNamedGroupType;
  TScKExNamedGroupTypes groups{kex_x25519, kex_secp256r1, kex_secp256k1, kex_secp384r1,
                               kex_secp521r1};
  for (int g = static_cast<int>(kex_sect283r1); g <= static_cast<int>(kex_ffDHE8192); ++g) {
    groups.insert(static_cast<TScKExNamedGroupType>(g));
  }
  return groups;
}

}  // namespace orvelle
