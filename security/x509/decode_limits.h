#pragma once

#include <cstdint>

namespace orvelle {

// Elements one decode of certificate data (a name, an extension value, a
// certificate) may create for array items. Certificates come from servers,
// so a hostile list of tiny items must not drive a decode to hundreds of
// megabytes: one element costs about 170 bytes, so the bound caps a decode
// near 17 MB. An RDN costs 5 elements and an alternative name 17, so a
// certificate with 5000 alternative names still decodes; the certificates of
// the system trust bundle need a few hundred.
inline constexpr int64_t kX509MaxElements = 100000;

}  // namespace orvelle
