#pragma once

#include <string>
#include <string_view>

namespace orvelle {

// Friendly name of a dotted object identifier ("2.5.4.3" -> "CN",
// "1.2.840.113549.1.1.11" -> "sha256RSA"); '' when the table has none. The
// key must match exactly: no trimming, no normalising.
std::string OIdToName(std::string_view oid);

}  // namespace orvelle
