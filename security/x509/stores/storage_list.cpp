/*
 * Keeps the names of one kind of item and creates the item objects on demand. Asking for an entry
 * without an object creates one, links it to the list, names it and has the storage load it.
 * Adding, renaming and removing go to the storage first, so a failure there leaves the entries as
 * they were. The lock must be re-entrant, because methods call one another while holding it.
 * Storage() may be null, and then the list works on its entries alone.
 */
#include "security/x509/stores/storage_list.h"

#include <mutex>

#include "security/runtime/exceptions.h"
#include "security/runtime/persistent.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

// Folds only the letters a to z and compares other bytes exactly, so no locale matters: for "Key"
// and "KEY", 'e' (101) becomes 101 - 97 + 65 = 69, which is 'E'. Names of different length differ
// at once.
bool SameStorageName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

void TScStorageList::Flush() {
  if (TScStorage* storage = Storage()) storage->Flush();
}

int TScStorageList::GetCount() const {
  TCriticalSectionGuard guard(lock_);
  return static_cast<int>(names_.size());
}

std::string TScStorageList::GetName(int index) const {
  TCriticalSectionGuard guard(lock_);
  if (index < 0 || index >= static_cast<int>(names_.size())) RaiseListIndexError(index);
  return names_[static_cast<size_t>(index)].Name;
}

int TScStorageList::IndexOf(std::string_view name) const {
  TCriticalSectionGuard guard(lock_);
  return IndexOfLocked(name);
}

int TScStorageList::IndexOfLocked(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (SameStorageName(names_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Compares by address. Item must not be null: null would match the first entry that has no object
// yet.
int TScStorageList::IndexOfItemLocked(const TScStorageItem* item) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i].Item.get() == item) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<TScStorageItem> TScStorageList::GetItem(int index) {
  TCriticalSectionGuard guard(lock_);
  if (index < 0 || index >= static_cast<int>(names_.size())) RaiseListIndexError(index);
  TScStorageNameEntry& entry = names_[static_cast<size_t>(index)];
  if (entry.Item) {
    TCriticalSectionGuard itemGuard(entry.Item->lock_);
    // The link is set again because a cached object may lack it: the copy that Add leaves in an
    // old list starts out free.
    entry.Item->SetListLocked(weak_from_this().lock());
    return entry.Item;
  }
  std::shared_ptr<TScStorageItem> item = GetItemClass()->Create();
  TCriticalSectionGuard itemGuard(item->lock_);
  item->SetListLocked(weak_from_this().lock());
  // The name goes in before the load, as a storage can look the item's data up by it.
  item->SetNameLocked(entry.Name);
  entry.Item = item;
  // A failed load leaves the item cached and not ready; CheckReady tries
  // again.
  if (TScStorage* storage = Storage()) storage->LoadItem(*item);
  return item;
}

std::shared_ptr<TScStorageItem> TScStorageList::FindItem(std::string_view name) {
  TCriticalSectionGuard guard(lock_);
  const int index = IndexOfLocked(name);
  return index < 0 ? nullptr : GetItem(index);
}

void TScStorageList::CheckName(std::string_view name, bool checkDuplicate) const {
  TCriticalSectionGuard guard(lock_);
  if (name.empty() && Storage() != nullptr) throw EScError(TScErrorCode::seObjNameMissing);
  if (checkDuplicate && IndexOfLocked(name) >= 0) throw EScError(TScErrorCode::seDuplicateObjName);
}

void TScStorageList::Add(const std::shared_ptr<TScStorageItem>& item, bool checkDuplicate) {
  if (!item) throw EScError(TScErrorCode::seInvalidInputArgs);
  if (!GetItemClass()->IsInstance(*item)) {
    RaiseScError(TScErrorCode::seInvalidObjectClass,
                 {std::string(GetItemClass()->ClassName), std::string(item->ClassName())});
  }
  std::shared_ptr<TScStorageList> self = weak_from_this().lock();
  for (;;) {
    std::shared_ptr<TScStorageList> old = item->StorageList();
    const bool moving = old && old.get() != this;
    // This list and the item's old one are taken together, so that two
    // moves in opposite directions cannot wait for each other.
    std::unique_lock<TCriticalSection> mine(lock_, std::defer_lock);
    std::unique_lock<TCriticalSection> theirs;
    if (moving) {
      theirs = std::unique_lock<TCriticalSection>(old->lock_, std::defer_lock);
      std::lock(mine, theirs);
    } else {
      mine.lock();
    }
    TCriticalSectionGuard itemGuard(item->lock_);
    if (item->list_.lock() != old) continue;  // moved while we waited: look again

    CheckName(item->name_, checkDuplicate);
    if (old.get() == this) return;  // already here: one entry per item
    // An item without data is loaded while it is still linked to its old list, through that list's
    // storage; a free one without data raises seStorageNoSet here, before anything has changed.
    item->SetReady(true);
    if (TScStorage* storage = Storage()) storage->SaveItem(*item);
    if (moving) {
      // The old list keeps a copy in the item's place.
      const int index = old->IndexOfItemLocked(item.get());
      // The copy is made after the save, so a failed save leaves the old list untouched, and it
      // keeps the old entry usable once the object belongs to this list.
      if (index >= 0) old->names_[static_cast<size_t>(index)].Item = item->CloneItem();
    }
    item->SetListLocked(self);
    names_.push_back({item->name_, item});
    return;
  }
}

void TScStorageList::RenameItem(TScStorageItem* item, const std::string& newName) {
  if (item == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  TCriticalSectionGuard guard(lock_);
  TCriticalSectionGuard itemGuard(item->lock_);
  const int own = IndexOfItemLocked(item);
  if (newName.empty() && Storage() != nullptr) throw EScError(TScErrorCode::seObjNameMissing);
  // The item's own entry does not count: a change of letter case only is
  // a rename, not a duplicate.
  const int existing = IndexOfLocked(newName);
  if (existing >= 0 && existing != own) throw EScError(TScErrorCode::seDuplicateObjName);

  if (own < 0) {
    std::shared_ptr<TScStorageItem> shared = item->weak_from_this().lock();
    if (!shared) throw EScError(TScErrorCode::seInvalidInputArgs);
    item->SetListLocked(weak_from_this().lock());
    if (item->Ready()) {
      item->SetNameLocked(newName);
      item->SaveToStorage();
    }
    names_.push_back({newName, std::move(shared)});
    return;
  }
  // A named item still carries its old name when the storage is asked to rename it; SetName
  // replaces that name afterwards. An unnamed one has no stored name to change, so it takes the
  // new name and is saved under it if it has data.
  if (!item->name_.empty()) {
    if (TScStorage* storage = Storage()) storage->RenameItem(*item, newName, item->Ready());
  } else if (item->Ready()) {
    item->SetNameLocked(newName);
    item->SaveToStorage();
  }
  names_[static_cast<size_t>(own)].Name = newName;
}

void TScStorageList::Remove(TScStorageItem* item) {
  if (item == nullptr) return;
  TCriticalSectionGuard guard(lock_);
  const int index = IndexOfItemLocked(item);
  if (index < 0) return;
  // Keeps the item alive past the erase, which may drop the last other reference. It is declared
  // before the guard, so the item's lock is released before the item can be destroyed.
  std::shared_ptr<TScStorageItem> keep = names_[static_cast<size_t>(index)].Item;
  TCriticalSectionGuard itemGuard(item->lock_);
  if (TScStorage* storage = Storage()) storage->DeleteItem(*item);
  names_.erase(names_.begin() + index);
  item->list_.reset();
}

void TScStorageList::Clear() {
  TCriticalSectionGuard guard(lock_);
  // Runs from the back, so an erase does not shift the entries still to come. GetItem creates
  // missing objects because DeleteItem needs one to work on.
  for (int i = static_cast<int>(names_.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(names_.size())) continue;
    std::shared_ptr<TScStorageItem> item = GetItem(i);
    Remove(item.get());
  }
}

void TScStorageList::ClearItems() {
  TCriticalSectionGuard guard(lock_);
  for (auto& entry : names_) {
    if (!entry.Item) continue;
    TCriticalSectionGuard itemGuard(entry.Item->lock_);
    if (entry.Item->list_.lock().get() == this) entry.Item->list_.reset();
  }
  names_.clear();
}

void TScStorageList::Refresh() {
  TScStorage* storage = Storage();
  if (storage == nullptr || !storage->ListsReadFromMedium()) return;
  TCriticalSectionGuard guard(lock_);
  // Objects that callers still hold become free here. If GetNames throws afterwards, the list
  // stays empty.
  ClearItems();
  TScStorageNameList found;
  storage->GetNames(GetItemClass(), found);
  std::shared_ptr<TScStorageList> self = weak_from_this().lock();
  for (auto& entry : found) {
    if (entry.Item) {
      TCriticalSectionGuard itemGuard(entry.Item->lock_);
      entry.Item->SetListLocked(self);
    }
    names_.push_back(std::move(entry));
  }
}

void TScStorageList::ForgetItemLocked(const TScStorageItem* item) {
  const int index = IndexOfItemLocked(item);
  // The name stays, so the next GetItem creates a fresh object and loads it. Detach holds its own
  // reference, as this one may be the last.
  if (index >= 0) names_[static_cast<size_t>(index)].Item.reset();
}

}  // namespace orvelle
