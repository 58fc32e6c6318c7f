#pragma once

// A storage of certificates and CRLs as files in one folder: NAME.crt and
// NAME.crl, each the item's DER. The folder is made when the first item is
// saved, so a storage nobody writes to leaves nothing behind.

#include <string>

#include "security/x509/stores/storage.h"

namespace orvelle {

class TScFileStorage final : public TScStorage {
 public:
  explicit TScFileStorage(std::string path);
  ~TScFileStorage() override;

  const std::string& Path() const { return path_; }

 protected:
  void InternalLoad(TScStorageItem& item) override;
  void InternalSave(TScStorageItem& item) override;
  void InternalDelete(TScStorageItem& item) override;
  void InternalRename(TScStorageItem& item, const std::string& newName, bool checkExists) override;
  void InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) override;
  void InternalClear() override;

 private:
  std::string FileOf(const TScStorageItem& item, const std::string& name) const;

  std::string path_;
};

}  // namespace orvelle
