#include "core/host.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "core/display.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

// Half a millisecond, as a fraction of a day: keeps a date stored to the
// millisecond from falling just short of a whole day.
constexpr double kHalfMillisecond = 5.787037037037037e-9;

}  // namespace

int32_t DaysLeftAt(TDateTime notAfter, TDateTime now) {
  // A date that is not a number (a damaged database row) counts as none.
  if (notAfter == 0 || !std::isfinite(notAfter) || !std::isfinite(now)) return -1;
  const double span = std::floor(std::fabs(notAfter - now) + kHalfMillisecond);
  // Far beyond any certificate's lifetime; keeps the conversion defined.
  const double limited = std::min(span, static_cast<double>(std::numeric_limits<int32_t>::max()));
  const auto days = static_cast<int32_t>(limited);
  return notAfter < now ? -days : days;
}

bool IsNotYetValidAt(TDateTime notBefore, TDateTime now) {
  // Infinity, like a date that is not a number, counts as none.
  return notBefore != 0 && std::isfinite(notBefore) && notBefore > now;
}

namespace {

// Shared by every host that has not been checked successfully yet.
const std::shared_ptr<const TCheckedCertificate>& NoCheckedCertificate() {
  static const auto none = std::make_shared<const TCheckedCertificate>();
  return none;
}

// Host objects of the run are numbered from 1, never twice.
uint64_t NextHostInstance() {
  static std::atomic<uint64_t> next{0};
  return ++next;
}

}  // namespace

THost::THost()
    : InstanceID(NextHostInstance()), CreatedAt(Now()), checked_(NoCheckedCertificate()) {}

int32_t THost::DaysLeft() const {
  return DaysLeftAt(Certificate().NotAfter, Now());
}

void THost::SetCertificate(const TCertificateInfo& certificate) {
  SetCertificate(certificate, Chain());
}

void THost::SetCertificate(const TCertificateInfo& certificate, const TCertChain& chain) {
  checked_ = std::make_shared<const TCheckedCertificate>(TCheckedCertificate{certificate, chain});
}

void THost::ForgetOtherServersResult() {
  if (Address == resultAddress_ && Port == resultPort_) return;
  resultAddress_ = Address;
  resultPort_ = Port;
  Status = TCertStatus::csPending;
  Grade = NoGrade;
  LastCheck = 0;
  LastError.clear();
  checked_ = NoCheckedCertificate();
}

THostSnapshot::THostSnapshot(const THost& host)
    : ID(host.ID),
      Address(host.Address),
      DisplayName(host.DisplayName),
      Port(host.Port),
      Enabled(host.Enabled),
      SortOrder(host.SortOrder),
      Status(host.Status),
      Grade(host.Grade),
      LastCheck(host.LastCheck),
      LastError(host.LastError),
      checked_(host.Checked()) {}

std::string THostSnapshot::GetDisplayName() const {
  return DisplayName.empty() ? Address : DisplayName;
}

std::string THostSnapshot::GetHostText() const {
  if (Port == 443) return Address;
  // An IPv6 address has colons of its own: in brackets, the port stays
  // apart and the text reads back through the host-list import.
  if (Address.find(':') != std::string::npos) {
    return "[" + Address + "]:" + std::to_string(Port);
  }
  return Address + ":" + std::to_string(Port);
}

std::string THostSnapshot::GetExpiryText() const {
  // Days to an end date would read as a good certificate beside a status
  // that refuses it.
  const TCertificateInfo& certificate = Certificate();
  if (IsNotYetValid()) return NotYetValidFromText(certificate.NotBefore);
  if (certificate.NotAfter == 0 || !std::isfinite(certificate.NotAfter)) return "-";
  const int32_t days = DaysLeft();
  if (days < 0) {
    return FormatMessage(GetLanguage().Translate("Expired %s ago"), {DaysLeftText(-days)});
  }
  return DaysLeftText(days) + "  " + FormatExpiryDate(certificate.NotAfter);
}

int32_t THostSnapshot::DaysLeft() const {
  return DaysLeftAt(Certificate().NotAfter, Now());
}

bool THostSnapshot::IsNotYetValid() const {
  return IsNotYetValidAt(Certificate().NotBefore, Now());
}

}  // namespace orvelle
