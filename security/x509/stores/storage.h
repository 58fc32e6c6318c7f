#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "security/runtime/sync.h"
#include "security/x509/stores/storage_item.h"
#include "security/x509/stores/storage_list.h"

namespace orvelle {

class TScCertificateList;
class TScKey;
class TScKeyList;
class TScStorage;
class TScUser;
class TScUserList;

// Asked by user authentication (never by the TLS client) whether User may
// sign in with Password, or with the public Key it presents: the handler
// sets Accept.
using TScCheckUserPassEvent =
    std::function<void(TScStorage& sender, TScUser& user, std::string_view password, bool& accept)>;
using TScCheckUserKeyEvent =
    std::function<void(TScStorage& sender, TScUser& user, TScKey& key, bool& accept)>;

// The four item lists of a storage.
enum class TScStorageListKind : uint8_t { slKeys, slUsers, slCertificates, slCRLs };
inline constexpr int kStorageListKindCount = 4;

// Named keys, users, certificates and CRLs behind one interface, whatever
// the medium. Each list is created on first use and filled with the names
// the medium holds; its items are created and loaded on demand and stay
// cached until Invalidate.
//
// Locks are taken in one order: a list's, an item's, the storage's. The
// forwarding operations (LoadItem, SaveItem, ...) take the item's lock and
// then the storage's, so a medium may read and set the item's data under
// the storage's lock.
class TScStorage {
 public:
  TScStorage() = default;
  // Subclasses call NotifyDestroying first in their own destructors, and
  // Invalidate when their medium needs the lists gone first; the base does
  // both for whatever is left.
  virtual ~TScStorage();
  TScStorage(const TScStorage&) = delete;
  TScStorage& operator=(const TScStorage&) = delete;

  std::shared_ptr<TScKeyList> GetKeys();
  std::shared_ptr<TScUserList> GetUsers();
  std::shared_ptr<TScCertificateList> GetCertificates();
  std::shared_ptr<TScStorageList> GetCRLs();
  std::shared_ptr<TScStorageList> GetList(TScStorageListKind kind);

  // Frees the four lists (and the item objects only they hold), so that
  // they are rebuilt from the medium on next use.
  virtual void Invalidate();

  bool ReadOnly() const { return readOnly_.load(std::memory_order_acquire); }
  // On a change invalidates the lists.
  void SetReadOnly(bool value);
  bool StoreUserPassword() const { return storeUserPassword_; }
  void SetStoreUserPassword(bool value) { storeUserPassword_ = value; }

  // Set by the owner; a change of the lists leaves them in place.
  TScCheckUserPassEvent OnCheckUserPass;
  TScCheckUserKeyEvent OnCheckUserKey;

  // Forwarders to the medium, under the item's lock and then the storage's.
  // The changing ones raise seChangingReadOnlyStorage on a read-only
  // storage.
  void LoadItem(TScStorageItem& item);
  void SaveItem(TScStorageItem& item);
  void DeleteItem(TScStorageItem& item);
  void RenameItem(TScStorageItem& item, const std::string& newName, bool checkExists);
  // List receives the names (and, where the medium supplies them, ready
  // items) of the stored items of ItemClass; it is cleared first.
  void GetNames(TScStorageItemClass itemClass, TScStorageNameList& list);
  // Removes everything stored.
  void Clear();
  // Raises on a read-only storage; descendants then write pending changes.
  virtual void Flush();

  // Whether a list's Refresh reads names from the medium (false for a
  // storage whose lists are all there is).
  virtual bool ListsReadFromMedium() const { return true; }

  TCriticalSection& Lock() const { return lock_; }

  // Whoever keeps a plain pointer to this storage registers here under a
  // key of its own and is told once, when the storage starts to be
  // destroyed, so that it drops the pointer instead of keeping it dangling
  // (TScStorageLink does this for holders on other threads). Removed runs
  // on the destroying thread without a lock of the storage held; the
  // storage waits for it. A second registration under the same key replaces
  // the first.
  void FreeNotification(const void* key, std::function<void()> removed);
  void RemoveFreeNotification(const void* key);

 protected:
  virtual void InternalLoad(TScStorageItem& item) = 0;
  virtual void InternalSave(TScStorageItem& item) = 0;
  virtual void InternalDelete(TScStorageItem& item) = 0;
  virtual void InternalRename(TScStorageItem& item, const std::string& newName,
                              bool checkExists) = 0;
  virtual void InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) = 0;
  // After InternalGetNames, outside the storage's lock: a storage that lists
  // its items ready makes them here from the entries' Data. An item's lock
  // comes before the storage's (a list adds, renames and removes an item
  // under the item's lock), so no item is locked under the storage's.
  virtual void InternalMakeItems(TScStorageItemClass, TScStorageNameList&) {}
  virtual void InternalClear() = 0;
  // A new, empty list of the kind; null for a kind this storage cannot
  // hold yet.
  virtual std::shared_ptr<TScStorageList> CreateList(TScStorageListKind kind);

  void CheckReadOnly() const;
  // Tells the registered holders (FreeNotification) that the storage goes,
  // once: the most derived destructor calls it first, while the whole
  // storage still serves a use that a holder is finishing.
  void NotifyDestroying();
  using TLists = std::array<std::shared_ptr<TScStorageList>, kStorageListKindCount>;
  // Detaches every list and hands them over; the caller holds the lock and
  // lets them go after releasing it, as freeing their items takes the
  // items' locks, which come before the storage's.
  TLists TakeLists();

 private:
  mutable TCriticalSection lock_;
  TLists lists_;
  std::atomic<bool> readOnly_{false};
  bool storeUserPassword_ = true;
  std::mutex notificationLock_;
  std::vector<std::pair<const void*, std::function<void()>>> freeNotifications_;
};

// A storage whose lists are all there is: nothing is read from or written
// to a medium. Its lists survive a change of ReadOnly (there is nothing to
// rebuild them from).
class TScMemoryStorage final : public TScStorage {
 public:
  TScMemoryStorage() = default;
  ~TScMemoryStorage() override;

  void Invalidate() override {}

 protected:
  // Raises seObjectNotFound: "<Type> \"<name>\" not found".
  void InternalLoad(TScStorageItem& item) override;
  void InternalSave(TScStorageItem&) override {}
  void InternalDelete(TScStorageItem&) override {}
  void InternalRename(TScStorageItem&, const std::string&, bool) override {}
  void InternalGetNames(TScStorageItemClass, TScStorageNameList&) override {}
  // Clears the key, user, certificate and CRL lists.
  void InternalClear() override;

 public:
  bool ListsReadFromMedium() const override { return false; }
};

// A storage as a holder on several threads sees it (a TLS client, whose
// connection answers certificate requests on its receiving thread): the
// storage clears the link when it starts to be destroyed, and a use of the
// storage through the link excludes that: the destroying thread waits for a
// use in progress, and none starts after it. Owned by a std::shared_ptr,
// which the storage keeps while linked.
class TScStorageLink : public std::enable_shared_from_this<TScStorageLink> {
 public:
  TScStorageLink() = default;
  TScStorageLink(const TScStorageLink&) = delete;
  TScStorageLink& operator=(const TScStorageLink&) = delete;

  // Links to Storage (null: to none). The holder unlinks before it goes.
  void Set(TScStorage* storage);
  // The storage linked now. Only for the thread that sets the link; a use
  // on any other thread goes through Use.
  TScStorage* Get() const;
  // Runs F with the linked storage, or with null when there is none; the
  // storage is not destroyed while F runs. F must not set this link.
  template <class F>
  decltype(auto) Use(F&& f) const {
    std::lock_guard g(lock_);
    return f(storage_);
  }

 private:
  // Going is being destroyed.
  void Forget(const TScStorage* going);

  mutable std::mutex lock_;
  TScStorage* storage_ = nullptr;  // guarded by lock_
};

}  // namespace orvelle
