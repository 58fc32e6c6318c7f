#include "security/x509/certificate_list.h"

#include <vector>

#include "security/runtime/exceptions.h"

namespace orvelle {

std::shared_ptr<TScCertificate> TScCertificateList::GetCertificate(int index) {
  return std::static_pointer_cast<TScCertificate>(GetItem(index));
}

std::shared_ptr<TScCertificate> TScCertificateList::FindCertificate(std::string_view name) {
  return std::static_pointer_cast<TScCertificate>(FindItem(name));
}

std::vector<std::shared_ptr<TScCertificate>> TScCertificateList::FindCertificatesBySubject(
    const TScDistinguishedName& name) {
  std::vector<std::shared_ptr<TScCertificate>> matches;
  TCriticalSectionGuard guard(Lock());
  for (int i = 0; i < GetCount(); ++i) {
    std::shared_ptr<TScCertificate> certificate = GetCertificate(i);
    if (name.IsEqual(certificate->GetSubjectName())) matches.push_back(std::move(certificate));
  }
  return matches;
}

std::shared_ptr<TScCertificate> TScCertificateList::FindCertificateBySubject(
    const TScDistinguishedName& name, TScCertificate* issued) {
  const std::vector<std::shared_ptr<TScCertificate>> matches = FindCertificatesBySubject(name);
  if (matches.empty()) return nullptr;
  if (matches.size() > 1 && issued != nullptr) {
    // The signature decides between namesakes; the lock is not needed for
    // that, and a verification is the slowest step of a search.
    for (const auto& candidate : matches) {
      try {
        if (issued->VerifyIssuerSignature(*candidate)) return candidate;
      } catch (const Exception&) {
        // A candidate whose key cannot check the signature is not the issuer.
      }
    }
  }
  return matches.front();
}

}  // namespace orvelle
