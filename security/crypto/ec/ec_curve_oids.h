#pragma once

#include <string>
#include <string_view>

#include "security/crypto/ec/ec_curve_table.h"

namespace orvelle {

// Named curves by their object identifiers, through the OID column of the
// curve table (the only list of curves). Texts compare without regard to
// ASCII case; an unknown identifier raises seUnknownEllipticCurveId.
TScECName OIdToECName(std::string_view oid);
std::string ECNameToOId(TScECName name);

}  // namespace orvelle
