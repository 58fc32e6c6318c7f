#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "security/runtime/types.h"
#include "security/x509/certificate_status.h"

namespace orvelle {

// The state of a host. The ordinal is what the database stores, so the order
// never changes.
enum class TCertStatus : uint8_t {
  csOK,
  csExpiring,
  csExpired,
  csChainError,
  csMismatch,
  csUnreachable,
  csTLSError,
  csPending,
  csChecking,
};

// Grades are the letters 'A' (best) to 'F'; a later letter is a worse grade.
// A host that has no grade (never checked, unreachable, handshake failed,
// pending, checking) shows NoGrade.
inline constexpr char NoGrade = '-';

// A display colour of the core. Views convert it to their toolkit's colour
// type in one place.
struct TRGBColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;

  // From 0xRRGGBB, the way colours are written in style sheets.
  static constexpr TRGBColor FromRGB(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb)};
  }
  constexpr uint32_t ToRGB() const {
    return (static_cast<uint32_t>(R) << 16) | (static_cast<uint32_t>(G) << 8) | B;
  }
  // "#RRGGBB" in upper-case hexadecimal, for HTML and CSS.
  std::string HtmlText() const;

  friend constexpr bool operator==(TRGBColor, TRGBColor) = default;
};

// The fields of one server certificate as the checker read them.
struct TCertificateInfo {
  std::string SubjectCN;  // the subject's common name, else its display text
  std::string Issuer;
  std::string SerialNumber;  // lower-case hexadecimal
  TDateTime NotBefore = 0;   // 0: none
  TDateTime NotAfter = 0;    // 0: none
  std::string SANs;          // one comma text
  std::string Fingerprint;   // SHA-256, "ab:cd:..."; empty when it could not be computed
  std::string KeyAlgorithm;  // "RSA", "DSA", "EC" or empty
  int32_t KeySize = 0;       // bits; 0 without a key
  std::string SignatureAlgorithm;
  bool IsSelfSigned = false;
  std::string TLSVersion;  // "SSL 3.0", "TLS 1.0" ... "TLS 1.3" or empty
  std::string CipherSuite;

  friend bool operator==(const TCertificateInfo&, const TCertificateInfo&) = default;
};

// Every text empty, both dates 0, no key, not self-signed.
inline void ClearCertificateInfo(TCertificateInfo& info) {
  info = TCertificateInfo{};
}

// One certificate of the chain the server presented.
struct TCertChainItem {
  std::string Subject;
  std::string Issuer;
  TDateTime NotBefore = 0;
  TDateTime NotAfter = 0;
  bool IsSelfSigned = false;
  std::string SerialNumber;
  std::string KeyAlgorithm;  // as TCertificateInfo's; empty for a key this system cannot read
  int32_t KeySize = 0;

  friend bool operator==(const TCertChainItem&, const TCertChainItem&) = default;
};

// The chain the check validated: the server's own certificate first, up to
// the trust anchor where one was found.
using TCertChain = std::vector<TCertChainItem>;

// The outcome of one check.
struct TCertCheckResult {
  bool Success = false;  // a server certificate arrived and its fields were read
  TCertStatus Status = TCertStatus::csOK;
  TCertificateInfo Certificate;
  TCertChain Chain;
  TScCertificateStatusSet ValidationStatus;  // what the TLS client's chain check reported
  std::string ErrorMessage;
};

// One row of the check history.
struct TCheckHistoryRecord {
  TDateTime FirstSeen = 0;
  TDateTime LastSeen = 0;
  int32_t CheckCount = 0;
  TCertStatus Status = TCertStatus::csOK;
  char Grade = NoGrade;
  std::string SubjectCN;
  std::string Fingerprint;
  std::string ErrorMessage;
  std::string Issuer;
  std::string SerialNumber;
  std::string SANs;
  TDateTime NotBefore = 0;
  TDateTime NotAfter = 0;
  std::string KeyAlgorithm;
  int32_t KeySize = 0;
  std::string SignatureAlgorithm;
  bool IsSelfSigned = false;
  std::string TLSVersion;
  std::string CipherSuite;
};

// One host to examine in a check cycle, as it was when the cycle began: the
// result goes to the host only while it still has this address and port.
struct TCheckTarget {
  int32_t HostID = 0;
  std::string Address;
  int32_t Port = 0;
  // The host object's InstanceID: the result goes to that host only, not to
  // one added later under the same ID.
  uint64_t HostInstance = 0;
};

}  // namespace orvelle
