#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/types.h"
#include "security/runtime/types.h"

namespace orvelle {

// The port of a host whose row names none (0 or NULL).
inline constexpr int32_t kDefaultPort = 443;

// Whole days from Now to NotAfter: rounded down after adding half a
// millisecond, negative once NotAfter has passed by a full day or more (0
// during the first day after it), -1 when NotAfter is 0.
int32_t DaysLeftAt(TDateTime notAfter, TDateTime now);
// True while NotBefore lies ahead of Now: the certificate's validity has not
// begun, and clients refuse it as they refuse an expired one. False without
// a start date (0).
bool IsNotYetValidAt(TDateTime notBefore, TDateTime now);

// What the last successful check of a host found: the server certificate's
// fields and the chain. Never changed once made: a new result replaces it
// whole, so the host and every snapshot taken since share one copy.
struct TCheckedCertificate {
  TCertificateInfo Certificate;
  TCertChain Chain;
};

// A monitored host. The host manager owns every instance and changes its
// fields only under its lock.
class THost {
 public:
  // The defaults of a new host; CreatedAt is the current local time.
  THost();

  // Days left of the certificate, measured from the clock's local time.
  int32_t DaysLeft() const;

  // The certificate and chain of the last successful check; empty before
  // the first.
  const TCertificateInfo& Certificate() const { return checked_->Certificate; }
  const TCertChain& Chain() const { return checked_->Chain; }
  // Each replaces the shared record: snapshots taken before keep the old.
  // The first keeps the chain.
  void SetCertificate(const TCertificateInfo& certificate);
  void SetCertificate(const TCertificateInfo& certificate, const TCertChain& chain);
  const std::shared_ptr<const TCheckedCertificate>& Checked() const { return checked_; }

  // Forgets a result found at another server than Address and Port: an edit
  // has moved the host, and nothing of the old server's status, grade,
  // check time, error, certificate or chain is the new one's. The host is
  // then pending, as a host never checked, until it is checked where it is
  // now. The manager calls it whenever it takes in the host's address and
  // port (loading, adding, storing, a check's result).
  void ForgetOtherServersResult();

  int32_t ID = 0;  // row id in the database; 0 until stored
  // Tells this host object from every other one of the run, also from a
  // later host that takes the same ID: a check result carries it so that
  // it reaches only the host that was checked. Never 0.
  uint64_t InstanceID = 0;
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

 private:
  std::shared_ptr<const TCheckedCertificate> checked_;  // never null
  // The server that Status, Grade, LastCheck, LastError and checked_
  // belong to.
  std::string resultAddress_;
  int32_t resultPort_ = 443;
};

// A copy of one host taken under the host lock, afterwards read without any
// lock. It outlives its host: the certificate and chain it shares with the
// host are never changed, only replaced.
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
  // The host's certificate and chain when the snapshot was taken.
  const TCertificateInfo& Certificate() const { return checked_->Certificate; }
  const TCertChain& Chain() const { return checked_->Chain; }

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

 private:
  std::shared_ptr<const TCheckedCertificate> checked_;  // never null
};

}  // namespace orvelle
