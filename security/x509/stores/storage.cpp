#include "security/x509/stores/storage.h"

#include "security/runtime/exceptions.h"
#include "security/x509/certificate_list.h"
#include "security/x509/crl.h"
#include "security/x509/stores/storage_lists.h"

namespace orvelle {

TScStorage::~TScStorage() {
  std::vector<std::pair<const void*, std::function<void()>>> notify;
  {
    std::lock_guard g(notification_lock_);
    notify.swap(free_notifications_);
  }
  for (auto& entry : notify) entry.second();
  TCriticalSectionGuard guard(lock_);
  DropLists();
}

void TScStorage::FreeNotification(const void* key, std::function<void()> removed) {
  std::lock_guard g(notification_lock_);
  for (auto& entry : free_notifications_) {
    if (entry.first == key) {
      entry.second = std::move(removed);
      return;
    }
  }
  free_notifications_.emplace_back(key, std::move(removed));
}

void TScStorage::RemoveFreeNotification(const void* key) {
  std::lock_guard g(notification_lock_);
  std::erase_if(free_notifications_, [key](const auto& entry) { return entry.first == key; });
}

std::shared_ptr<TScStorageList> TScStorage::GetList(TScStorageListKind kind) {
  TCriticalSectionGuard guard(lock_);
  std::shared_ptr<TScStorageList>& slot = lists_[static_cast<size_t>(kind)];
  if (!slot) {
    std::shared_ptr<TScStorageList> list = CreateList(kind);
    if (!list) return nullptr;
    // Filled before anyone else can see it, so taking its lock under ours
    // cannot meet a thread that holds it.
    list->Refresh();
    slot = std::move(list);
  }
  return slot;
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

void TScStorage::DropLists() {
  for (auto& list : lists_) {
    if (!list) continue;
    // Items still held elsewhere find their list gone and become free.
    list->DropStorage();
    list.reset();
  }
}

void TScStorage::Invalidate() {
  TCriticalSectionGuard guard(lock_);
  DropLists();
}

void TScStorage::SetReadOnly(bool value) {
  if (read_only_.exchange(value, std::memory_order_acq_rel) == value) return;
  Invalidate();
}

void TScStorage::CheckReadOnly() const {
  if (ReadOnly()) throw EScError(TScErrorCode::seChangingReadOnlyStorage);
}

void TScStorage::LoadItem(TScStorageItem& item) {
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
  TCriticalSectionGuard guard(lock_);
  CheckReadOnly();
  InternalSave(item);
}

void TScStorage::DeleteItem(TScStorageItem& item) {
  TCriticalSectionGuard guard(lock_);
  CheckReadOnly();
  InternalDelete(item);
}

void TScStorage::RenameItem(TScStorageItem& item, const std::string& newName, bool checkExists) {
  TCriticalSectionGuard guard(lock_);
  CheckReadOnly();
  InternalRename(item, newName, checkExists);
}

void TScStorage::GetNames(TScStorageItemClass itemClass, TScStorageNameList& list) {
  TCriticalSectionGuard guard(lock_);
  list.clear();
  InternalGetNames(itemClass, list);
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

TScMemoryStorage::~TScMemoryStorage() = default;

void TScMemoryStorage::InternalLoad(TScStorageItem& item) {
  throw EScError(sc_messages::kObjNameNotFound, {item.TypeName(), item.Name()},
                 TScErrorCode::seObjectNotFound);
}

void TScMemoryStorage::InternalClear() {
  for (int kind = 0; kind < kStorageListKindCount; ++kind) {
    if (auto list = GetList(static_cast<TScStorageListKind>(kind))) list->Clear();
  }
}

}  // namespace orvelle
