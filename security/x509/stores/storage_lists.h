#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "security/x509/stores/storage_item.h"
#include "security/x509/stores/storage_list.h"

namespace orvelle {

class TScKey;

// The keys of a storage.
class TScKeyList final : public TScStorageList {
 public:
  using TScStorageList::TScStorageList;

  TScStorageItemClass GetItemClass() const override;
  std::string GetFileExtension() const override { return "key"; }

  std::shared_ptr<TScKey> GetKey(int index);
  std::shared_ptr<TScKey> FindKey(std::string_view name);
};

// A user account of a storage. Users matter to servers that authenticate
// them; this program only keeps the list so that every storage has its four
// lists, so a user carries nothing beyond its name.
class TScUser final : public TScStorageItem {
 public:
  static constexpr const char* kClassName = "TScUser";

  // Nothing to load: a user is ready once it exists.
  TScUser() { MarkReady(true); }

  const char* ClassName() const override { return kClassName; }
  TScStorageItemClass ItemClass() const override { return StorageItemClassOf<TScUser>(); }
};

// The users of a storage.
class TScUserList final : public TScStorageList {
 public:
  using TScStorageList::TScStorageList;

  TScStorageItemClass GetItemClass() const override { return StorageItemClassOf<TScUser>(); }
  std::string GetFileExtension() const override { return "user"; }
};

}  // namespace orvelle
