#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "security/x509/certificate.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/stores/storage_list.h"

namespace orvelle {

// The certificates of a storage, created and loaded from it when first
// touched.
class TScCertificateList final : public TScStorageList {
 public:
  using TScStorageList::TScStorageList;

  TScStorageItemClass GetItemClass() const override { return StorageItemClassOf<TScCertificate>(); }
  std::string GetFileExtension() const override { return "crt"; }

  // The certificate at Index (0-based), loaded on first access.
  std::shared_ptr<TScCertificate> GetCertificate(int index);
  // The certificate of that name; null when the list has none.
  std::shared_ptr<TScCertificate> FindCertificate(std::string_view name);

  // The first certificate, in list order, whose subject equals Name; null
  // when none. With Issued given and several certificates of that subject
  // (a root renewed on a new key keeps its name), the first whose key
  // verifies Issued's signature is taken, and the first by name only when
  // none does. A certificate of the list that fails to load ends the search
  // with its error.
  std::shared_ptr<TScCertificate> FindCertificateBySubject(const TScDistinguishedName& name,
                                                           TScCertificate* issued = nullptr);
  // Every certificate whose subject equals Name, in list order (a root
  // renewed on the same key or a new one keeps its name). A certificate of
  // the list that fails to load ends the search with its error.
  std::vector<std::shared_ptr<TScCertificate>> FindCertificatesBySubject(
      const TScDistinguishedName& name);
};

}  // namespace orvelle
