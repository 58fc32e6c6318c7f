/*
 * Moves an item between being free and being listed, and between having its data and not. An item
 * holds its list only weakly, so a change of name or a detach fetches the list first, then takes
 * the list's lock and the item's own, and starts over if the link changed in between. Loading and
 * saving go through the list to its storage, so an item without a list can be neither loaded nor
 * saved.
 */
#include "security/x509/stores/storage_item.h"

#include "security/runtime/exceptions.h"
#include "security/x509/stores/storage.h"
#include "security/x509/stores/storage_list.h"

namespace orvelle {

std::string TScStorageItem::TypeName() const {
  const std::string_view name = ClassName();
  return std::string(name.size() > 3 ? name.substr(3) : name);
}

std::string TScStorageItem::Name() const {
  TCriticalSectionGuard guard(lock_);
  return name_;
}

std::shared_ptr<TScStorageList> TScStorageItem::StorageList() const {
  TCriticalSectionGuard guard(lock_);
  return list_.lock();
}

void TScStorageItem::SetName(const std::string& value) {
  for (;;) {
    std::shared_ptr<TScStorageList> list = StorageList();
    if (!list) {
      TCriticalSectionGuard guard(lock_);
      // A list that was destroyed counts as none: the weak pointer has expired, and the name
      // changes without a rename in any medium.
      if (!list_.expired()) continue;  // joined a list meanwhile
      name_ = value;
      return;
    }
    TCriticalSectionGuard listGuard(list->lock_);
    TCriticalSectionGuard guard(lock_);
    if (list_.lock() != list) continue;  // moved meanwhile: look again
    if (name_ == value) return;
    // Comes before the assignment because the storage may look the entry up by the item's old
    // name, and a refused name (empty or duplicate) throws here and leaves the item as it was.
    list->RenameItem(this, value);
    name_ = value;
    return;
  }
}

void TScStorageItem::SetStorageList(const std::shared_ptr<TScStorageList>& list) {
  if (StorageList() == list) return;
  if (list) {
    std::shared_ptr<TScStorageItem> self = weak_from_this().lock();
    // Only an item owned by a shared_ptr can be shared with a list.
    if (!self) throw EScError(TScErrorCode::seInvalidInputArgs);
    list->Add(self, true);
    return;
  }
  Detach();
}

void TScStorageItem::Detach() {
  // The list may hold the last reference to this item.
  std::shared_ptr<TScStorageItem> self = weak_from_this().lock();
  for (;;) {
    std::shared_ptr<TScStorageList> list = StorageList();
    if (!list) return;
    TCriticalSectionGuard listGuard(list->lock_);
    TCriticalSectionGuard guard(lock_);
    if (list_.lock() != list) continue;  // moved while we waited for the list
    list->ForgetItemLocked(this);
    list_.reset();
    return;
  }
}

void TScStorageItem::SetReady(bool value) {
  TCriticalSectionGuard guard(lock_);
  if (Ready() == value) return;
  if (!value) {
    MarkReady(false);
    FreeData();
    return;
  }
  // Locks the weak pointer, not the list's mutex, which must not be taken after the item's.
  std::shared_ptr<TScStorageList> list = list_.lock();
  TScStorage* storage = list ? list->Storage() : nullptr;
  if (storage == nullptr) throw EScError(TScErrorCode::seStorageNoSet);
  storage->LoadItem(*this);
  if (!Ready()) throw EScError(TScErrorCode::seStorageNoSet);
}

void TScStorageItem::CheckReady() {
  if (Ready()) return;
  if (!StorageList()) {
    RaiseScError(TScErrorCode::seObjNotReady, {std::string(ClassName())});
  }
  SetReady(true);
}

void TScStorageItem::SaveToStorage() {
  // An item being loaded is skipped, since it would be written back to the medium it is just read
  // from.
  if (Loading() || !Ready()) return;
  std::shared_ptr<TScStorageList> list = StorageList();
  if (!list || Name().empty()) return;
  if (TScStorage* storage = list->Storage()) storage->SaveItem(*this);
}

void TScStorageItem::AssignData(const TScStorageItem& /*source*/) {}

bool TScStorageItem::IsEqual(TScStorageItem& item) {
  return ItemClass()->IsInstance(item);
}

void TScStorageItem::Assign(const TScStorageItem& source) {
  if (!ItemClass()->IsInstance(source)) {
    RaiseAssignError(source.ClassName(), ClassName());
  }
  if (&source == this) return;
  {
    TCriticalSectionGuard guard(lock_);
    SetReady(false);
    AssignData(source);
  }
  SaveToStorage();
}

std::shared_ptr<TScStorageItem> TScStorageItem::CloneItem() const {
  std::shared_ptr<TScStorageItem> item = ItemClass()->Create();
  // Set directly, as nobody else holds the new item yet and it has no list to rename it in.
  item->name_ = Name();
  item->AssignData(*this);
  return item;
}

}  // namespace orvelle
