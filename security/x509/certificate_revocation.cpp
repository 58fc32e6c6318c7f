// The revocation walk of a certificate: a CRL for each of its distribution
// points (and their delta CRLs), each checked against the issuer and
// searched for the certificate's serial number.

#include <memory>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/crl.h"
#include "security/x509/extension_items.h"

namespace orvelle {

namespace {

// Marks that no CRL has reported the certificate so far. CheckRevocation sets it before each point
// and compares against it afterwards, so no TScCRLReason may have this value.
constexpr uint8_t kNoRevocation = 255;

// Asks the handler for a CRL; null when it raises or gives none.
std::shared_ptr<TScCRL> Ask(const TScObtainCRLEvent& onObtainCRL, void* sender,
                            const TScGeneralNames& names, bool update) {
  // Starts as null, so a handler that returns without touching it counts as giving no CRL.
  std::shared_ptr<TScCRL> crl;
  try {
    onObtainCRL(sender, names, update, crl);
  } catch (const std::exception&) {
    // Whatever the handler had put in crl before raising is dropped with it.
    return nullptr;
  }
  return crl;
}

// Whether the CRL's next update has passed (always, without one).
bool Stale(TScCRL& crl) {
  // GetNextUpdate gives 0 for a CRL without that field, and the current time is greater than 0.
  return Now() > crl.GetNextUpdate();
}

}  // namespace

// Findings are added to status, which is not cleared here. Without a handler it throws; a
// certificate without distribution points returns with status untouched. The walk stops at the
// first point that shows a revocation.
void TScCertificate::CheckRevocation(const TScObtainCRLEvent& onObtainCRL, TScCertificate* issuer,
                                     TScCertificateStatusSet& status) {
  if (!onObtainCRL) throw EScError(TScErrorCode::seInvalidInputArgs);
  TScExtensions& extensions = *GetExtensions();
  const auto* points = extensions.FindExtensionByClass<TScCertCRLDistributionPointsExtension>();
  if (points == nullptr) return;
  const auto* freshest = extensions.FindExtensionByClass<TScCertFreshestCRLExtension>();

  // The CRLs stay alive for the whole walk, also one that no list took.
  std::shared_ptr<TScCRL> lastCRL;
  bool namedPoint = false;
  for (int i = 0; i < points->Points().Count(); ++i) {
    const TScCRLDistributionPoint& point = *points->Points().Items(i);
    // Reset for each point, because the test after the search reads the stored reason, which
    // CheckDeltaCRL may also have set.
    SetRevocationReason(kNoRevocation);
    if (point.DistributionPointName.Count() == 0) continue;
    namedPoint = true;

    std::shared_ptr<TScCRL> crl = Ask(onObtainCRL, this, point.DistributionPointName, false);
    if (!crl) continue;
    if (Stale(*crl)) {
      // A stale copy is asked for once more with update set, which tells the handler to fetch a
      // new one instead of returning what it holds.
      crl = Ask(onObtainCRL, this, point.DistributionPointName, true);
      if (!crl) continue;
    }
    lastCRL = crl;
    if (!crl->MatchesDistributionPoint(this, &point))
      status.insert(TScCertificateStatus::csCRLIsNotValid);

    // The certificate's own delta points are paired with its distribution points by index: point 0
    // uses delta 0, and a point beyond the end of that list has none.
    if (freshest != nullptr && i < freshest->Points().Count()) {
      const TScCRLDistributionPoint& delta = *freshest->Points().Items(i);
      if (delta.DistributionPointName.Count() == 0) {
        status.insert(TScCertificateStatus::csCRLIsNotValid);
        continue;
      }
      CheckDeltaCRL(onObtainCRL, delta.DistributionPointName, status, issuer, crl.get());
    }
    // The CRL may name delta CRLs itself; these are not paired, so each of them is consulted for
    // this base.
    if (const auto* own =
            crl->GetExtensions()->FindExtensionByClass<TScCertFreshestCRLExtension>()) {
      for (int d = 0; d < own->Points().Count(); ++d) {
        const TScCRLDistributionPoint& delta = *own->Points().Items(d);
        if (delta.DistributionPointName.Count() == 0) {
          status.insert(TScCertificateStatus::csCRLIsNotValid);
        } else {
          CheckDeltaCRL(onObtainCRL, delta.DistributionPointName, status, issuer, crl.get());
        }
      }
    }
    if (issuer != nullptr) crl->CheckIssuer(issuer, status);
    TScCRLReason reason;
    // The reason is written only on a hit, so one recorded by a delta CRL survives a base CRL that
    // does not list the certificate.
    if (crl->IsRevoked(this, reason)) SetRevocationReason(static_cast<uint8_t>(reason));
    if (RevocationReason() != kNoRevocation) {
      status.insert(TScCertificateStatus::csCertificateIsRevoked);
      return;
    }
  }
  // One CRL obtained for any point is enough to keep this status out, and points without a name do
  // not count as missing.
  if (!lastCRL && namedPoint) status.insert(TScCertificateStatus::csCRLNotFound);
}

// Reports a revocation only through SetRevocationReason; the caller turns that into
// csCertificateIsRevoked. Throws without a handler or a base CRL.
void TScCertificate::CheckDeltaCRL(const TScObtainCRLEvent& onObtainCRL,
                                   const TScGeneralNames& names, TScCertificateStatusSet& status,
                                   TScCertificate* issuer, TScCRL* baseCRL) {
  if (!onObtainCRL || baseCRL == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  std::shared_ptr<TScCRL> delta = Ask(onObtainCRL, this, names, false);
  if (!delta) return;
  // Only a stale delta that cannot be renewed is reported as not found; having none at the first
  // request leaves status alone.
  if (Stale(*delta)) {
    delta = Ask(onObtainCRL, this, names, true);
    if (!delta) {
      status.insert(TScCertificateStatus::csCRLNotFound);
      return;
    }
    if (Stale(*delta)) status.insert(TScCertificateStatus::csCRLIsNotValid);
  }
  if (!baseCRL->MatchesBaseCRL(delta.get())) status.insert(TScCertificateStatus::csCRLIsNotValid);
  if (issuer != nullptr) delta->CheckIssuer(issuer, status);
  TScCRLReason reason;
  if (delta->IsRevoked(this, reason)) SetRevocationReason(static_cast<uint8_t>(reason));
}

}  // namespace orvelle
