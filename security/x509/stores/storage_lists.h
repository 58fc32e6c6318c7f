/*
 * Defines the key and user lists of a storage, each of which fixes the item class and the file
 * extension and returns its items already cast to that class.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "security/x509/stores/storage_item.h"
#include "security/x509/stores/storage_list.h"
#include "security/x509/stores/user.h"

namespace orvelle {

// Only declared, so key.h is not needed here; GetItemClass of the key list, whose class reference
// creates keys, is therefore defined in the .cpp file.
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

// The users of a storage.
class TScUserList final : public TScStorageList {
 public:
  using TScStorageList::TScStorageList;

  TScStorageItemClass GetItemClass() const override { return StorageItemClassOf<TScUser>(); }
  std::string GetFileExtension() const override { return "user"; }

  std::shared_ptr<TScUser> GetUser(int index);
  std::shared_ptr<TScUser> FindUser(std::string_view name);
};

}  // namespace orvelle
