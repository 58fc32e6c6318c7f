#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/sync.h"
#include "security/runtime/types.h"
#include "security/x509/stores/storage_item.h"

namespace orvelle {

class TScStorage;

// One name of a storage list with its item object, or none while the item
// has not been asked for (or was detached).
struct TScStorageNameEntry {
  std::string Name;
  std::shared_ptr<TScStorageItem> Item;
  // What a storage that lists its items ready reads under its lock, to make
  // the item of after it (TScStorage::InternalMakeItems); empty otherwise.
  TBytes Data = {};
};
using TScStorageNameList = std::vector<TScStorageNameEntry>;

// The items of one kind in one storage: the names the medium holds, and an
// item object for each name once it has been asked for. Names compare
// without regard to ASCII case. Every operation runs under the list's own
// lock.
class TScStorageList : public std::enable_shared_from_this<TScStorageList> {
 public:
  explicit TScStorageList(TScStorage* storage) : storage_(storage) {}
  virtual ~TScStorageList() = default;
  TScStorageList(const TScStorageList&) = delete;
  TScStorageList& operator=(const TScStorageList&) = delete;

  // The class of the items.
  virtual TScStorageItemClass GetItemClass() const = 0;
  // The file extension of the items in file storages ("key").
  virtual std::string GetFileExtension() const = 0;
  // The storage's Flush, when there is a storage.
  virtual void Flush();

  // The owning storage; null once it is gone.
  TScStorage* Storage() const { return storage_.load(std::memory_order_acquire); }

  int GetCount() const;
  // The name at Index (0-based); "List index out of bounds" outside.
  std::string GetName(int index) const;
  // Index of the name, -1 when absent.
  int IndexOf(std::string_view name) const;
  // The item at Index, created and loaded from the storage the first time.
  std::shared_ptr<TScStorageItem> GetItem(int index);
  // GetItem of the name; null when the name is absent.
  std::shared_ptr<TScStorageItem> FindItem(std::string_view name);
  // Stores Item under its name and makes it ready. An item of another list
  // moves here and leaves a copy in its old list.
  void Add(const std::shared_ptr<TScStorageItem>& item, bool checkDuplicate = true);
  // An empty name in a list with a storage raises seObjNameMissing; with
  // CheckDuplicate a name already present raises seDuplicateObjName.
  void CheckName(std::string_view name, bool checkDuplicate) const;
  // Renames Item in the list and in the medium (Item's own name is set by
  // TScStorageItem::SetName).
  void RenameItem(TScStorageItem* item, const std::string& newName);
  // Deletes Item from the medium and the list; Item becomes free.
  void Remove(TScStorageItem* item);
  // Deletes every item from the medium and the list.
  void Clear();
  // Forgets every item object and name without touching the medium.
  void ClearItems();
  // Re-reads the names from the storage (not for a memory storage, whose
  // lists are all there is).
  void Refresh();

  TCriticalSection& Lock() const { return lock_; }

 private:
  friend class TScStorageItem;
  friend class TScStorage;

  // Under the list's lock.
  int IndexOfLocked(std::string_view name) const;
  int IndexOfItemLocked(const TScStorageItem* item) const;
  // Called by TScStorageItem::Detach with this list's and the item's locks
  // held: the entry keeps its name without an object.
  void ForgetItemLocked(const TScStorageItem* item);
  void DropStorage() { storage_.store(nullptr, std::memory_order_release); }

  std::atomic<TScStorage*> storage_;
  mutable TCriticalSection lock_;
  TScStorageNameList names_;
};

// ASCII case-insensitive equality, as storage names compare.
bool SameStorageName(std::string_view a, std::string_view b);

}  // namespace orvelle
