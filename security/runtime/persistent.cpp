/*
 * Implements class-checked copying, an owning list of cloneable objects and a collection that
 * reports its changes. The object list checks an index or item before it touches its storage, so a
 * refused call leaves it as it was. The collection brackets each change between Changing, where a
 * handler can refuse by raising, and Update, which notifies unless an update is open. Items send
 * their own changes through the same two calls on their collection.
 */
#include "security/runtime/persistent.h"

#include "security/runtime/exceptions.h"

namespace orvelle {

void TScPersistent::AssignError(const TScPersistent* source) const {
  // The arguments follow the order of the placeholders in the message: source first, then the
  // object being assigned to.
  RaiseScError(TScErrorCode::seAssignError,
               {std::string(source ? source->ClassName() : "nil"), std::string(ClassName())});
}

// Reached when the source's class has no AssignTo of its own, or when its override passes an
// unsupported destination on to the base. Since Assign calls source.AssignTo(*this), this object
// is the source and is named first.
void TPersistent::AssignTo(TPersistent& dest) const {
  RaiseAssignError(ClassName(), dest.ClassName());
}

void RaiseListIndexError(int index) {
  throw Exception(FormatMessage(sc_messages::kListIndexError, {static_cast<long long>(index)}));
}

void TScPersistentObjectList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

void TScPersistentObjectList::CheckItemClass(const TScPersistent& item) const {
  if (!AcceptsItem(item)) {
    // The expected class goes first and the actual one second, to match "%s expected instead of
    // %s".
    RaiseScError(TScErrorCode::seInvalidObjectClass,
                 {std::string(ItemClassName()), std::string(item.ClassName())});
  }
}

int TScPersistentObjectList::Add(std::unique_ptr<TScPersistent> item) {
  if (!item) throw EScError(TScErrorCode::seInvalidInputArgs);
  // Checked before the append, so a refused item never enters the list. The list already owns it
  // through the parameter, so it's freed as the exception leaves.
  CheckItemClass(*item);
  items_.push_back(std::move(item));
  return Count() - 1;
}

void TScPersistentObjectList::Assign(const TScPersistentObjectList* source) {
  if (source == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  // Going on would replace each item by its own clone and free the originals, leaving pointers
  // obtained from Items dangling.
  if (source == this) return;
  // Clone first so that a failing Clone leaves this list as it was.
  std::vector<std::unique_ptr<TScPersistent>> copies;
  copies.reserve(source->items_.size());
  for (const auto& item : source->items_) {
    // Skipping empty slots moves later items down: a source holding A, empty, B gives two clones
    // at indices 0 and 1.
    if (item) copies.push_back(item->Clone());
  }
  // The old items are freed here, after every clone has succeeded.
  items_ = std::move(copies);
}

void TScPersistentObjectList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

std::unique_ptr<TScPersistent> TScPersistentObjectList::Extract(int index) {
  CheckIndex(index);
  // Ownership is moved out first, so the erase destroys only an empty pointer. Later items move
  // down by one.
  auto item = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return item;
}

void TScPersistentObjectList::SetItem(int index, std::unique_ptr<TScPersistent> item) {
  CheckIndex(index);
  if (item) CheckItemClass(*item);
  items_[static_cast<size_t>(index)] = std::move(item);
}

TScPersistent* TScPersistentObjectList::Items(int index) const {
  CheckIndex(index);
  // The list keeps ownership; the pointer is valid until the item is deleted, replaced or cleared.
  return items_[static_cast<size_t>(index)].get();
}

int TScCollectionItem::Index() const {
  // Found by a linear search on each call, so the result follows deletions of earlier items. An
  // item without a collection, or not yet stored in it, gives -1.
  return collection_ ? collection_->IndexOf(this) : -1;
}

void TScCollectionItem::Changing() {
  if (collection_) collection_->Changing();
}

void TScCollectionItem::Changed() {
  if (collection_) collection_->Update(this);
}

TScCollectionItem* TScCollection::Add() {
  // Comes before the factory runs, so a handler that raises leaves nothing to undo.
  Changing();
  items_.push_back(factory_(this));
  // Taken before Update, because a handler may add further items and back() would then be a
  // different one. The pointer survives growth of the vector, which moves only the owning
  // pointers.
  TScCollectionItem* item = items_.back().get();
  // Null stands for a change to the collection as a whole; TScCollectionItem::Changed passes the
  // item instead.
  Update(nullptr);
  return item;
}

void TScCollection::Delete(int index) {
  // The index is checked before Changing, so handlers aren't told of a change that can't happen.
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  Changing();
  items_.erase(items_.begin() + index);
  Update(nullptr);
}

void TScCollection::Clear() {
  // Clearing an empty collection changes nothing, so neither handler is called.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Update(nullptr);
}

TScCollectionItem* TScCollection::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<size_t>(index)].get();
}

int TScCollection::IndexOf(const TScCollectionItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item) return static_cast<int>(i);
  }
  return -1;
}

// Pairs may nest: after two BeginUpdate calls, the first EndUpdate takes the count from 2 to 1 and
// stays silent, and the second reaches 0 and calls OnChanged once. It is called even if nothing
// changed in between. An unmatched call leaves the count at 0 but still notifies.
void TScCollection::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  Update(nullptr);
}

void TScCollection::Changing() {
  // Not held back by an open update: a handler must be able to refuse each change, while OnChanged
  // can be merged into one call.
  if (OnChanging) OnChanging(*this);
}

// The base ignores which item changed; the parameter is there for overrides, which must call the
// base if OnChanged is still to be raised.
void TScCollection::Update(TScCollectionItem* /*item*/) {
  if (updateCount_ == 0 && OnChanged) OnChanged(*this);
}

}  // namespace orvelle
