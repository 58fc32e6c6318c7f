#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// Text comparison that folds only the ASCII letters a-z to A-Z and compares
// other bytes by value; a prefix sorts before the longer text. Negative, 0 or
// positive.
int CompareText(std::string_view a, std::string_view b);

// Key/value pairs with case-insensitive keys. Unsorted, duplicates are kept
// and searched linearly; after Sort the list stays sorted, searches by
// halving and refuses a second pair with an equal key.
template <class V>
class TKeyValueList {
 public:
  struct Item {
    std::string Key;
    V Value;
  };

  virtual ~TKeyValueList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Sorted() const { return sorted_; }
  // Index out of range raises Exception "List index out of bounds (%d)".
  const std::string& Keys(int index) const { return At(index).Key; }
  const V& Values(int index) const { return At(index).Value; }

  // True when found; Index is then the pair's position. When absent, Index
  // is the insertion position (sorted) or -1 (unsorted).
  bool Find(std::string_view key, int& index) const;
  int IndexOf(std::string_view key) const;

  // Index of the new pair. On a sorted list an equal key raises Exception
  // "String "<key>" is already in the list" and the list is unchanged.
  int Add(const std::string& key, V value);
  void Sort();
  void Clear();

 protected:
  const Item& At(int index) const;
  Item& At(int index);
  int InsertPair(const std::string& key, V value);

  // Called before a pair is inserted.
  virtual void Inserting(const std::string& /*key*/, const V& /*value*/) {}
  // Called after a change; the two lists notify differently.
  virtual void Notify() = 0;

  std::vector<Item> items_;
  bool sorted_ = false;
};

// String values; holds, among others, the object-identifier name table.
class TStrValueStringList : public TKeyValueList<std::string> {
 public:
  TStrValueStringList() = default;
  ~TStrValueStringList() override = default;
  TStrValueStringList(const TStrValueStringList&) = delete;
  TStrValueStringList& operator=(const TStrValueStringList&) = delete;

  // Runs after each change unless an update is open.
  std::function<void(TStrValueStringList& sender)> OnChange;

  // The value of Key, or "" when absent.
  virtual std::string GetValueOf(std::string_view key) const;
  // Replaces the value of an existing key, else adds the pair.
  virtual void SetValueOf(const std::string& key, const std::string& value);

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  // Dest.Clear, then every pair added to Dest with Dest.Add in index order,
  // inside one update of Dest (so Dest notifies once, and a sorted Dest
  // refuses duplicates).
  void AssignTo(TStrValueStringList& dest) const;

 protected:
  virtual void Changed();
  void Notify() override;

 private:
  int updateCount_ = 0;
};

// Integer values; no change handler.
class TIntValueStringList : public TKeyValueList<int32_t> {
 public:
  TIntValueStringList() = default;
  ~TIntValueStringList() override = default;
  TIntValueStringList(const TIntValueStringList&) = delete;
  TIntValueStringList& operator=(const TIntValueStringList&) = delete;

 protected:
  virtual void Changed() {}
  void Notify() override { Changed(); }
};

extern template class TKeyValueList<std::string>;
extern template class TKeyValueList<int32_t>;

}  // namespace orvelle
