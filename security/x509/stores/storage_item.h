#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/is_class.h"
#include "security/runtime/sync.h"

namespace orvelle {

class TScStorage;
class TScStorageList;
class TScStorageItem;

// A class reference to a storage item class: its name, a factory for a
// fresh (not ready) item and the "is an instance of" test.
struct TScStorageItemClassInfo {
  const char* ClassName;
  std::shared_ptr<TScStorageItem> (*Create)();
  bool (*IsInstance)(const TScStorageItem& item);
};
using TScStorageItemClass = const TScStorageItemClassInfo*;

// The class reference of T; T needs a default constructor and a static
// kClassName.
template <class T>
TScStorageItemClass StorageItemClassOf() {
  static const TScStorageItemClassInfo info{
      T::kClassName, []() -> std::shared_ptr<TScStorageItem> { return std::make_shared<T>(); },
      [](const TScStorageItem& item) { return IsClass<T>(&item); }};
  return &info;
}

// A named item of a storage: a key, certificate, CRL or user. Its data is
// either present (Ready) or loaded from its storage on first use.
//
// Items are shared: the list that caches an item and every caller that uses
// it hold a std::shared_ptr, so a storage that rebuilds its lists never
// frees an item under a caller's feet. Items that are to join a list must be
// owned by a std::shared_ptr.
//
// Locks: every operation that touches both an item and its list takes the
// list's lock first and the item's lock second; storage operations take the
// storage's lock last.
class TScStorageItem : public std::enable_shared_from_this<TScStorageItem> {
 public:
  static constexpr const char* kClassName = "TScStorageItem";

  TScStorageItem() = default;
  virtual ~TScStorageItem() = default;
  TScStorageItem(const TScStorageItem&) = delete;
  TScStorageItem& operator=(const TScStorageItem&) = delete;

  virtual const char* ClassName() const { return kClassName; }
  // Name is this class's name or an ancestor's (see InheritsFromClassName).
  virtual bool IsClassOrDescendantOf(std::string_view name) const {
    return name == ClassName() || name == kClassName;
  }
  // The class reference of this object's exact class (CloneItem creates
  // one of these).
  virtual TScStorageItemClass ItemClass() const = 0;
  // The class name without its "TSc" prefix ("Key", "Certificate"), as
  // messages name the kind of item.
  std::string TypeName() const;

  std::string Name() const;
  // On a change the owning list renames the item (in the list and in the
  // medium) before the item takes the name.
  void SetName(const std::string& value);

  // The owning list; null for a free item.
  std::shared_ptr<TScStorageList> StorageList() const;
  // Moves the item: nothing when List is the current list; another list
  // adds it (TScStorageList::Add with the duplicate check); null detaches
  // it, and its list keeps the name without an object.
  virtual void SetStorageList(const std::shared_ptr<TScStorageList>& list);

  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  // False frees the data; True loads the item through its list's storage
  // and raises seStorageNoSet when there is none or the item stays not
  // ready.
  void SetReady(bool value);
  // Makes the item ready. A free item that is not ready raises
  // seObjNotReady "<class> is not ready".
  void CheckReady();
  bool Loading() const { return loading_.load(std::memory_order_acquire); }
  void SetLoading(bool value) { loading_.store(value, std::memory_order_release); }

  // Writes the item to its storage when it is ready, named, in a list and
  // not being loaded.
  virtual void SaveToStorage();
  // Copies the data of another item of the same class; the base has none.
  virtual void AssignData(const TScStorageItem& source);
  // Frees the data; the base has none.
  virtual void FreeData() {}
  // Base: Item is an instance of this item's class.
  virtual bool IsEqual(TScStorageItem& item);

  // Source of this item's class: drops the data, copies Source's and saves.
  // Any other class raises EConvertError "Cannot assign a %s to a %s".
  void Assign(const TScStorageItem& source);
  // A new free item of the same class with the same name and data.
  std::shared_ptr<TScStorageItem> CloneItem() const;

  // The item's own lock (re-entrant).
  TCriticalSection& Lock() const { return lock_; }

 protected:
  // Sets the flag without freeing or loading (for decoders that fill the
  // data themselves).
  void MarkReady(bool value) { ready_.store(value, std::memory_order_release); }

 private:
  friend class TScStorageList;

  // Both under the item's lock.
  void SetListLocked(const std::shared_ptr<TScStorageList>& list) { list_ = list; }
  void SetNameLocked(const std::string& name) { name_ = name; }
  void Detach();

  mutable TCriticalSection lock_;
  std::weak_ptr<TScStorageList> list_;
  std::string name_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> loading_{false};
};

}  // namespace orvelle
