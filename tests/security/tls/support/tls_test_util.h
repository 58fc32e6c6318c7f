#pragma once

// Small helpers shared by the TLS tests (header only).

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include "security/runtime/exceptions.h"
#include "security/runtime/types.h"
#include "security/tls/ssl_types.h"

namespace orvelle::tls_test {

// Every protocol version the client speaks.
inline const TScSSLProtocols kAll{TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
                                  TScSSLProtocol::spTls12, TScSSLProtocol::spTls13};

// Hexadecimal digits to bytes; white space is ignored.
inline TBytes Hex(std::string_view text) {
  TBytes out;
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    if (v < 0 || v > 15) {
      ADD_FAILURE() << "bad hex digit " << c;
      return {};
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs F and checks that it raises EScError with Code (and Text when given).
template <class F>
void ExpectScError(TScErrorCode code, F&& f, const char* text = nullptr) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), code) << e.what();
    if (text != nullptr) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

}  // namespace orvelle::tls_test
