#pragma once

// Text through a TScSSLClient, for tests that talk to a server (header
// only).

#include <string>

#include "security/tls/ssl_client.h"

namespace orvelle::tls_test {

inline void WriteText(TScSSLClient& client, const std::string& text) {
  client.WriteBuffer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

// Reads until nothing more arrives within WaitMs (0: only what is there) or
// the connection ends.
inline std::string ReadText(TScSSLClient& client, int waitMs) {
  std::string text;
  uint8_t buffer[4096];
  while (client.WaitForData(waitMs)) {
    const int n = client.ReadBuffer(buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  return text;
}

}  // namespace orvelle::tls_test
