#include "security/x509/stores/storage.h"

#include <utility>

#include "security/runtime/exceptions.h"
#include "security/x509/certificate_list.h"
#include "security/x509/crl.h"
#include "security/x509/stores/storage_lists.h"

namespace orvelle {

TScStorage::~TScStorage() {
  NotifyDestroying();
  TLists lists;
  TCriticalSectionGuard guard(lock_);
  lists = TakeLists();
}

void TScStorage::NotifyDestroying() {
  std::vector<std::pair<const void*, std::function<void()>>> notify;
  {
    std::lock_guard g(notificationLock_);
    notify.swap(freeNotifications_);
  }
  // Outside the lock: a holder being destroyed meanwhile removes its
  // registration (and finds it gone) while its notification waits for it.
  for (auto& entry : notify) entry.second();
}

void TScStorage::FreeNotification(const void* key, std::function<void()> removed) {
  std::lock_guard g(notificationLock_);
  for (auto& entry : freeNotifications_) {
    if (entry.first == key) {
      entry.second = std::move(removed);
      return;
    }
  }
  freeNotifications_.emplace_back(key, std::move(removed));
}

void TScStorage::RemoveFreeNotification(const void* key) {
  std::lock_guard g(notificationLock_);
  std::erase_if(freeNotifications_, [key](const auto& entry) { return entry.first == key; });
}

std::shared_ptr<TScStorageList> TScStorage::GetList(TScStorageListKind kind) {
  const size_t index = static_cast<size_t>(kind);
  {
    TCriticalSectionGuard guard(lock_);
    if (lists_[index]) return lists_[index];
  }
  std::shared_ptr<TScStorageList> list = CreateList(kind);
  if (!list) return nullptr;
  // Filled outside the storage's lock, which comes after a list's (the
  // list reads the names through the storage); a thread that filled one at
  // the same time and was first keeps its list.
  list->Refresh();
  TCriticalSectionGuard guard(lock_);
  if (!lists_[index]) lists_[index] = std::move(list);
  return lists_[index];
}

std::shared_ptr<TScKeyList> TScStorage::GetKeys() {
  return std::static_pointer_cast<TScKeyList>(GetList(TScStorageListKind::slKeys));
}

std::shared_ptr<TScUserList> TScStorage::GetUsers() {
  return std::static_pointer_cast<TScUserList>(GetList(TScStorageListKind::slUsers));
}

std::shared_ptr<TScCertificateList> TScStorage::GetCertificates() {
  return std::static_pointer_cast<TScCertificateList>(GetList(TScStorageListKind::slCertificates));
}

std::shared_ptr<TScStorageList> TScStorage::GetCRLs() {
  return GetList(TScStorageListKind::slCRLs);
}

std::shared_ptr<TScStorageList> TScStorage::CreateList(TScStorageListKind kind) {
  switch (kind) {
    case TScStorageListKind::slKeys:
      return std::make_shared<TScKeyList>(this);
    case TScStorageListKind::slUsers:
      return std::make_shared<TScUserList>(this);
    case TScStorageListKind::slCertificates:
      return std::make_shared<TScCertificateList>(this);
    case TScStorageListKind::slCRLs:
      return std::make_shared<TScCRLList>(this);
  }
  return nullptr;
}

TScStorage::TLists TScStorage::TakeLists() {
  for (auto& list : lists_) {
    // Items still held elsewhere find their list gone and become free.
    if (list) list->DropStorage();
  }
  return std::exchange(lists_, TLists{});
}

void TScStorage::Invalidate() {
  TLists lists;
  TCriticalSectionGuard guard(lock_);
  lists = TakeLists();
}

void TScStorage::SetReadOnly(bool value) {
  if (readOnly_.exchange(value, std::memory_order_acq_rel) == value) return;
  Invalidate();
}

void TScStorage::CheckReadOnly() const {
  if (ReadOnly()) throw EScError(TScErrorCode::seChangingReadOnlyStorage);
}

// Each forwarder takes the item's lock before the storage's, as a list does
// (list, item, storage): the medium reads and sets the item's data under the
// storage's lock, and an item saved, renamed or deleted on its own would
// otherwise take the two the other way round.

void TScStorage::LoadItem(TScStorageItem& item) {
  TCriticalSectionGuard itemGuard(item.Lock());
  TCriticalSectionGuard guard(lock_);
  item.SetLoading(true);
  try {
    InternalLoad(item);
  } catch (...) {
    item.SetLoading(false);
    throw;
  }
  item.SetLoading(false);
}

void TScStorage::SaveItem(TScStorageItem& item) {
  TCriticalSectionGuard itemGuard(item.Lock());
  TCriticalSectionGuard guard(lock_);
  CheckReadOnly();
  InternalSave(item);
}

void TScStorage::DeleteItem(TScStorageItem& item) {
  TCriticalSectionGuard itemGuard(item.Lock());
  TCriticalSectionGuard guard(lock_);
  CheckReadOnly();
  InternalDelete(item);
}

void TScStorage::RenameItem(TScStorageItem& item, const std::string& newName, bool checkExists) {
  TCriticalSectionGuard itemGuard(item.Lock());
  TCriticalSectionGuard guard(lock_);
  CheckReadOnly();
  InternalRename(item, newName, checkExists);
}

void TScStorage::GetNames(TScStorageItemClass itemClass, TScStorageNameList& list) {
  {
    TCriticalSectionGuard guard(lock_);
    list.clear();
    InternalGetNames(itemClass, list);
  }
  InternalMakeItems(itemClass, list);
}

void TScStorage::Clear() {
  CheckReadOnly();
  // Not under the storage's lock: clearing goes through the lists, whose
  // locks come before the storage's.
  InternalClear();
}

void TScStorage::Flush() {
  CheckReadOnly();
}

TScMemoryStorage::~TScMemoryStorage() {
  NotifyDestroying();
}

void TScMemoryStorage::InternalLoad(TScStorageItem& item) {
  throw EScError(sc_messages::kObjNameNotFound, {item.TypeName(), item.Name()},
                 TScErrorCode::seObjectNotFound);
}

void TScMemoryStorage::InternalClear() {
  for (int kind = 0; kind < kStorageListKindCount; ++kind) {
    if (auto list = GetList(static_cast<TScStorageListKind>(kind))) list->Clear();
  }
}

// --- TScStorageLink ------------------------------------------------------------

void TScStorageLink::Set(TScStorage* storage) {
  std::lock_guard g(lock_);
  if (storage == storage_) return;
  // Under the link's lock: a storage being destroyed meanwhile waits in
  // Forget for this, so neither storage can go while it is told.
  if (storage_ != nullptr) storage_->RemoveFreeNotification(this);
  storage_ = storage;
  if (storage_ != nullptr) {
    storage_->FreeNotification(this,
                               [link = shared_from_this(), storage] { link->Forget(storage); });
  }
}

TScStorage* TScStorageLink::Get() const {
  std::lock_guard g(lock_);
  return storage_;
}

void TScStorageLink::Forget(const TScStorage* going) {
  std::lock_guard g(lock_);
  // The link may have moved on to another storage meanwhile.
  if (storage_ == going) storage_ = nullptr;
}

}  // namespace orvelle
