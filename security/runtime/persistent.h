#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/is_class.h"

namespace orvelle {

// Root of the copyable value classes (object identifiers, names, extensions,
// revoked-certificate entries).
class TScPersistent {
 public:
  virtual ~TScPersistent() = default;

  // The class's own name, used in error messages and class checks.
  virtual const char* ClassName() const = 0;
  // Name is this class's name or an ancestor's (see InheritsFromClassName).
  // A class with descendants overrides it to add its own name.
  virtual bool IsClassOrDescendantOf(std::string_view name) const {
    return name == ClassName() || name == "TScPersistent";
  }
  // A new object of the same class with the same content.
  virtual std::unique_ptr<TScPersistent> Clone() const = 0;
  // Copies the content of Source; a null or unrelated Source goes to
  // AssignError.
  virtual void Assign(const TScPersistent* source) = 0;

 protected:
  TScPersistent() = default;
  TScPersistent(const TScPersistent&) = default;
  TScPersistent& operator=(const TScPersistent&) = default;

  // Raises EScError seAssignError "Cannot assign a <source> to a <this>";
  // the source's class name is "nil" when there is none.
  [[noreturn]] void AssignError(const TScPersistent* source) const;
  // Source as a T (never null), for Assign: a null Source or one of
  // another class goes to AssignError.
  template <class T>
  const T* AssignSource(const TScPersistent* source) const {
    if (!IsClass<T>(source)) AssignError(source);
    return static_cast<const T*>(source);
  }
};

// Root of the settings objects that copy into each other (the proxy and the
// HTTP tunnel options). Assign asks the source to copy itself here; a
// source that cannot raises EConvertError "Cannot assign a <source> to a
// <this>".
class TPersistent {
 public:
  virtual ~TPersistent() = default;

  virtual const char* ClassName() const { return "TPersistent"; }
  // Name is this class's name or an ancestor's (see InheritsFromClassName).
  virtual bool IsClassOrDescendantOf(std::string_view name) const {
    return name == ClassName() || name == "TPersistent";
  }
  void Assign(const TPersistent& source) { source.AssignTo(*this); }
  // Copies this object into Dest; the base takes no destination.
  virtual void AssignTo(TPersistent& dest) const;

 protected:
  TPersistent() = default;
  TPersistent(const TPersistent&) = default;
  TPersistent& operator=(const TPersistent&) = default;
};

// An owning list that admits only items of one class family and copies by
// cloning. Descendants narrow the family by overriding AcceptsItem and
// ItemClassName (TScPersistentObjectListOf does both).
class TScPersistentObjectList {
 public:
  TScPersistentObjectList() = default;
  virtual ~TScPersistentObjectList() = default;
  TScPersistentObjectList(const TScPersistentObjectList&) = delete;
  TScPersistentObjectList& operator=(const TScPersistentObjectList&) = delete;

  // Name of the class every item must be or descend from.
  virtual const char* ItemClassName() const { return "TScPersistent"; }
  // Whether the item belongs to the family.
  virtual bool AcceptsItem(const TScPersistent& /*item*/) const { return true; }

  // Checks the class, appends, and returns the index. A null item raises
  // EScError seInvalidInputArgs; a foreign one seInvalidObjectClass. On
  // failure the list is unchanged.
  int Add(std::unique_ptr<TScPersistent> item);
  void CheckItemClass(const TScPersistent& item) const;

  // Replaces the content by clones of Source's items in order; empty slots
  // are skipped. Null raises EScError seInvalidInputArgs; Source == this does
  // nothing.
  virtual void Assign(const TScPersistentObjectList* source);

  void Clear() { items_.clear(); }
  void Delete(int index);
  std::unique_ptr<TScPersistent> Extract(int index);
  // Puts Item in slot Index (may be null, leaving the slot empty); the old
  // item is freed. No class check beyond Add's rules for a non-null item.
  void SetItem(int index, std::unique_ptr<TScPersistent> item);

  int Count() const { return static_cast<int>(items_.size()); }
  // Raises Exception "List index out of bounds (%d)" outside 0..Count-1.
  // May return null for an empty slot.
  TScPersistent* Items(int index) const;

 protected:
  void CheckIndex(int index) const;

 private:
  std::vector<std::unique_ptr<TScPersistent>> items_;
};

// The list narrowed to T and its descendants, with typed access.
template <class T>
class TScPersistentObjectListOf : public TScPersistentObjectList {
 public:
  explicit TScPersistentObjectListOf(const char* itemClassName) : itemClassName_(itemClassName) {}

  const char* ItemClassName() const override { return itemClassName_; }
  bool AcceptsItem(const TScPersistent& item) const override { return IsClass<T>(&item); }
  T* Items(int index) const { return static_cast<T*>(TScPersistentObjectList::Items(index)); }

 private:
  const char* itemClassName_;
};

// A list that frees what is deleted from it; Extract hands an item out
// without freeing it.
template <class T>
class TCRObjectList {
 public:
  TCRObjectList() = default;
  virtual ~TCRObjectList() = default;
  TCRObjectList(TCRObjectList&&) noexcept = default;
  TCRObjectList& operator=(TCRObjectList&&) noexcept = default;

  int Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  void Insert(int index, std::unique_ptr<T> item) {
    if (index < 0 || index > Count()) IndexError(index);
    items_.insert(items_.begin() + index, std::move(item));
  }
  void Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
  }
  std::unique_ptr<T> Extract(int index) {
    CheckIndex(index);
    auto item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].get() == item) return static_cast<int>(i);
    }
    return -1;
  }
  // Deletes (and frees) the item; returns its former index or -1.
  int Remove(const T* item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
  }
  void Clear() { items_.clear(); }

  int Count() const { return static_cast<int>(items_.size()); }
  T* Items(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].get();
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
  }
  [[noreturn]] static void IndexError(int index);

  std::vector<std::unique_ptr<T>> items_;
};

// Raises Exception "List index out of bounds (%d)".
[[noreturn]] void RaiseListIndexError(int index);

template <class T>
void TCRObjectList<T>::IndexError(int index) {
  RaiseListIndexError(index);
}

class TScCollection;

// An item of a TScCollection that converts to and from text.
class TScCollectionItem {
 public:
  explicit TScCollectionItem(TScCollection* collection) : collection_(collection) {}
  virtual ~TScCollectionItem() = default;
  TScCollectionItem(const TScCollectionItem&) = delete;
  TScCollectionItem& operator=(const TScCollectionItem&) = delete;

  virtual std::string GetAsString() const { return {}; }
  virtual void SetAsString(const std::string& /*text*/) {}

  TScCollection* Collection() const { return collection_; }
  int Index() const;

 protected:
  // Tells the collection that this item is about to change (its owner may
  // refuse by raising), and that it changed.
  void Changing();
  void Changed();

 private:
  TScCollection* collection_;
};

// An owned collection: items are made by the collection's factory, and every
// change of the collection or an item calls OnChanged, once per outer
// BeginUpdate/EndUpdate pair.
class TScCollection {
 public:
  using TItemFactory = std::function<std::unique_ptr<TScCollectionItem>(TScCollection*)>;

  TScCollection(const void* owner, TItemFactory itemFactory)
      : owner_(owner), factory_(std::move(itemFactory)) {}
  virtual ~TScCollection() = default;
  TScCollection(const TScCollection&) = delete;
  TScCollection& operator=(const TScCollection&) = delete;

  std::function<void(TScCollection& sender)> OnChanged;
  // Called before every change of the collection or an item; raising
  // refuses the change, which then does not happen.
  std::function<void(TScCollection& sender)> OnChanging;

  const void* Owner() const { return owner_; }

  TScCollectionItem* Add();
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TScCollectionItem* Items(int index) const;
  int IndexOf(const TScCollectionItem* item) const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

 protected:
  // Called after every change; raises OnChanged unless an update is open.
  virtual void Update(TScCollectionItem* item);
  // Called before every change; raises OnChanging.
  void Changing();

 private:
  friend class TScCollectionItem;

  const void* owner_;
  TItemFactory factory_;
  std::vector<std::unique_ptr<TScCollectionItem>> items_;
  int updateCount_ = 0;
};

// A collection of items of type T (constructed with the collection pointer).
template <class T>
class TScCollectionOf : public TScCollection {
 public:
  explicit TScCollectionOf(const void* owner = nullptr)
      : TScCollection(owner, [](TScCollection* c) { return std::make_unique<T>(c); }) {}
  T* Add() { return static_cast<T*>(TScCollection::Add()); }
  T* Items(int index) const { return static_cast<T*>(TScCollection::Items(index)); }
};

}  // namespace orvelle
