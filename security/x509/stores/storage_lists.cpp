/*
 * Gives typed access to the key and user lists by casting what the base list returns; the class
 * reference of keys is made here because it needs the complete TScKey.
 */
#include "security/x509/stores/storage_lists.h"

#include "security/x509/key.h"

namespace orvelle {

TScStorageItemClass TScKeyList::GetItemClass() const {
  return StorageItemClassOf<TScKey>();
}

std::shared_ptr<TScKey> TScKeyList::GetKey(int index) {
  // The unchecked cast relies on the list holding only items of GetItemClass, which Add checks.
  return std::static_pointer_cast<TScKey>(GetItem(index));
}

std::shared_ptr<TScKey> TScKeyList::FindKey(std::string_view name) {
  return std::static_pointer_cast<TScKey>(FindItem(name));
}

std::shared_ptr<TScUser> TScUserList::GetUser(int index) {
  return std::static_pointer_cast<TScUser>(GetItem(index));
}

std::shared_ptr<TScUser> TScUserList::FindUser(std::string_view name) {
  return std::static_pointer_cast<TScUser>(FindItem(name));
}

}  // namespace orvelle
