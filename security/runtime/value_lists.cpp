/*
 * Keeps key/value pairs in one vector, in insertion order until Sort switches the list to key
 * order. Lookups and keyed writes go through Find, whose result also tells InsertPair where a new
 * pair belongs in a sorted list. Changes to the pairs end in Notify, which the string list holds
 * back while its update count is above zero.
 */
#include "security/runtime/value_lists.h"

#include <algorithm>

#include "security/runtime/exceptions.h"
#include "security/runtime/persistent.h"

namespace orvelle {
namespace {

unsigned char FoldAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

}  // namespace

// Bytes are compared unsigned, so those from 0x80 up sort after ASCII. Letters fold to upper case,
// which puts "_" (95) after "a" (folded to 65).
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(FoldAscii(static_cast<unsigned char>(a[i]))) -
                  static_cast<int>(FoldAscii(static_cast<unsigned char>(b[i])));
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <class V>
const typename TKeyValueList<V>::Item& TKeyValueList<V>::At(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<size_t>(index)];
}

template <class V>
typename TKeyValueList<V>::Item& TKeyValueList<V>::At(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<size_t>(index)];
}

template <class V>
bool TKeyValueList<V>::Find(std::string_view key, int& index) const {
  if (!sorted_) {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (CompareText(items_[i].Key, key) == 0) {
        index = static_cast<int>(i);
        return true;
      }
    }
    index = -1;
    return false;
  }
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = CompareText(items_[static_cast<size_t>(middle)].Key, key);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        // Puts low above high, so the first hit ends the loop. Among equal keys kept from before
        // Sort it need not be the earliest: "b" in A, B, B, C, D gives 2.
        low = middle;
      }
    }
  }
  // Without a match, low is the first larger key: D in A, C, E gives 2.
  index = low;
  return found;
}

template <class V>
int TKeyValueList<V>::IndexOf(std::string_view key) const {
  int index;
  return Find(key, index) ? index : -1;
}

template <class V>
int TKeyValueList<V>::InsertPair(const std::string& key, V value) {
  int index = Count();
  if (sorted_) {
    if (Find(key, index)) {
      // Thrown before Inserting and Notify, so a refused pair triggers neither.
      throw Exception("String \"" + key + "\" is already in the list");
    }
  }
  Inserting(key, value);
  items_.insert(items_.begin() + index, Item{key, std::move(value)});
  Notify();
  return index;
}

template <class V>
int TKeyValueList<V>::Add(const std::string& key, V value) {
  return InsertPair(key, std::move(value));
}

template <class V>
void TKeyValueList<V>::Sort() {
  // Stable, so equal keys keep their insertion order.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const Item& a, const Item& b) { return CompareText(a.Key, b.Key) < 0; });
  sorted_ = true;
}

template <class V>
void TKeyValueList<V>::Clear() {
  items_.clear();
  Notify();
}

template class TKeyValueList<std::string>;
template class TKeyValueList<int32_t>;

std::string TStrValueStringList::GetValueOf(std::string_view key) const {
  int index;
  return Find(key, index) ? items_[static_cast<size_t>(index)].Value : std::string();
}

void TStrValueStringList::SetValueOf(const std::string& key, const std::string& value) {
  int index;
  if (Find(key, index)) {
    items_[static_cast<size_t>(index)].Value = value;
    Notify();
  } else {
    InsertPair(key, value);
  }
}

void TStrValueStringList::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  Notify();
}

void TStrValueStringList::AssignTo(TStrValueStringList& dest) const {
  // Clearing the destination would otherwise empty the source too.
  if (&dest == this) return;
  dest.BeginUpdate();
  try {
    dest.Clear();
    for (const auto& item : items_) dest.Add(item.Key, item.Value);
  } catch (...) {
    // Keeps the update count balanced; pairs added before the failure stay in the destination.
    dest.EndUpdate();
    throw;
  }
  dest.EndUpdate();
}

void TStrValueStringList::Changed() {
  if (OnChange) OnChange(*this);
}

void TStrValueStringList::Notify() {
  if (updateCount_ == 0) Changed();
}

}  // namespace orvelle
