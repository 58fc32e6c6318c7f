#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"
#include "security/runtime/types.h"

namespace orvelle {

// Whole days from Now to NotAfter: rounded down after adding half a
// millisecond, negative once NotAfter has passed by a full day or more (0
// during the first day after it), -1 when NotAfter is 0.
int32_t DaysLeftAt(TDateTime notAfter, TDateTime now);
// True while NotBefore lies ahead of Now: the certificate's validity has not
// begun, and clients refuse it as they refuse an expired one. False without
// a start date (0).
bool IsNotYetValidAt(TDateTime notBefore, TDateTime now);

// A monitored host. The host manager owns every instance and changes its
// fields only under its lock.
class THost {
 public:
  // The defaults of a new host; CreatedAt is the current local time.
  THost();

  // Days left of the certificate, measured from the clock's local time.
  int32_t DaysLeft() const;

  int32_t ID = 0;  // row id in the database; 0 until stored
  std::string Address;
  std::string DisplayName;
  int32_t Port = 443;
  bool Enabled = true;  // only enabled hosts take part in check cycles
  int32_t SortOrder = 0;
  TDateTime CreatedAt = 0;
  TCertStatus Status = TCertStatus::csPending;
  char Grade = NoGrade;
  TDateTime LastCheck = 0;  // 0: never
  std::string LastError;
  TCertificateInfo Certificate;
  TCertChain Chain;
};

// A copy of one host taken under the host lock, afterwards read without any
// lock. It shares nothing with its host, so it outlives it.
class THostSnapshot {
 public:
  explicit THostSnapshot(const THost& host);

  // DisplayName, else Address.
  std::string GetDisplayName() const;
  // Address, followed by ":" and the port unless the port is 443; an
  // address with a colon (IPv6) is then written in brackets: "[::1]:8443".
  std::string GetHostText() const;
  // "Not yet valid (from 5 Mar 2026)" before the start date; "-" without an
  // end date; "Expired 3 days ago" once passed; else the days left, two
  // blanks and the date, "12 days  5 Mar 2026". Translated.
  std::string GetExpiryText() const;
  int32_t DaysLeft() const;
  // IsNotYetValidAt the clock's local time.
  bool IsNotYetValid() const;

  int32_t ID = 0;
  std::string Address;
  std::string DisplayName;
  int32_t Port = 443;
  bool Enabled = true;
  int32_t SortOrder = 0;
  TCertStatus Status = TCertStatus::csPending;
  char Grade = NoGrade;
  TDateTime LastCheck = 0;
  std::string LastError;
  std::string SubjectCN;
  std::string Issuer;
  std::string SerialNumber;
  TDateTime NotBefore = 0;
  TDateTime NotAfter = 0;
  std::string SANs;
  std::string Fingerprint;
  std::string KeyAlgorithm;
  int32_t KeySize = 0;
  std::string SignatureAlgorithm;
  bool IsSelfSigned = false;
  std::string TLSVersion;
  std::string CipherSuite;
  TCertChain Chain;
};

}  // namespace orvelle
