#pragma once

// Fetching a certificate revocation list from its distribution point: a
// small HTTP/1.1 GET over the program's own transport for "http://" and
// through its own TLS client (which checks no CRLs itself) for "https://".
// Redirects are followed a few times; the body and the time are bounded.

#include <string>

#include "security/runtime/types.h"
#include "security/tls/transport/proxy_options.h"

namespace orvelle {

// The largest CRL body taken; a longer one is refused.
inline constexpr size_t kMaxCRLDownloadSize = 32u * 1024 * 1024;
// The largest response header block.
inline constexpr size_t kMaxCRLResponseHeaderSize = 64u * 1024;
// Redirects followed for one download.
inline constexpr int kMaxCRLRedirects = 5;

// The body of a successful (200) response to a GET of Url. Proxy may be
// null. TimeoutSeconds (at least 1) bounds each request from its start to
// its last byte. Raises Exception for a refused location ("ldap://", ...),
// a failed connection, a status other than 200 after redirects, a body
// over the limit, or the time running out.
TBytes DownloadCRLData(const std::string& url, const TProxyOptions* proxy, int timeoutSeconds);

}  // namespace orvelle
