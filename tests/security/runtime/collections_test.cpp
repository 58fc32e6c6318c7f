/*
 * Tests the runtime's containers and its class checks: key/value lists that ignore case in keys,
 * lists that own their objects, a collection whose items report changes, and two ways to ask for
 * an object's class. Small classes derived from TScPersistent, TPersistent and TScCollectionItem
 * serve as contents and are shared by several tests. The main rules are order and duplicates in
 * sorted lists, one notification per update block, and who owns or copies an object.
 */
#include <gtest/gtest.h>

#include "security/runtime/exceptions.h"
#include "security/runtime/persistent.h"
#include "security/runtime/value_lists.h"

namespace orvelle {
namespace {

TEST(CompareText, FoldsAsciiOnly) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Letters are folded to upper case: '[' (0x5B) lies above 'A' (0x41) but below 'a' (0x61), so
  // folding to lower case would flip the sign of that row.
  const Case cases[] = {
      {"abc", "ABC", 0},           {"a", "B", -1}, {"B", "a", 1},
      {"ab", "abc", -1},           {"", "", 0},    {"[", "a", 1},  // '[' (0x5B) > 'A'
      {"\xC3\xA4", "\xC3\x84", 1},                                 // non-ASCII bytes compare raw
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = CompareText(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since only its sign is expected.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

TEST(StrValueStringList, SortedFindAndInsertPosition) {
  TStrValueStringList list;
  list.Add("B", "2");
  list.Add("a", "1");
  list.Sort();
  EXPECT_EQ(list.Keys(0), "a");
  EXPECT_EQ(list.Keys(1), "B");
  EXPECT_EQ(list.IndexOf("A"), 0);

  struct Case {
    const char* key;
    bool found;
    int index;
  };
  // For an absent key, index tells where it would be inserted: "0" goes to 0 before the rest, "aa"
  // to 1 between a and B, "C" to 2 at the end.
  const Case cases[] = {
      {"b", true, 1}, {"A", true, 0}, {"C", false, 2}, {"0", false, 0}, {"aa", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A value that no search gives, so that an index left unset is noticed.
    int index = -7;
    EXPECT_EQ(list.Find(c.key, index), c.found);
    EXPECT_EQ(index, c.index);
  }
  // Sorted insertion keeps the order.
  EXPECT_EQ(list.Add("aa", "x"), 1);
  EXPECT_EQ(list.Keys(1), "aa");
}

// Without a call to Sort, Add appends and accepts K beside k, although lookups treat the two as
// equal and give the first.
TEST(StrValueStringList, UnsortedKeepsDuplicates) {
  TStrValueStringList list;
  list.Add("k", "first");
  list.Add("K", "second");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf("k"), 0);
  EXPECT_EQ(list.GetValueOf("K"), "first");
  int index = 5;
  EXPECT_FALSE(list.Find("missing", index));
  // An unsorted list has no insert position to offer, so a miss sets -1.
  EXPECT_EQ(index, -1);
}

TEST(StrValueStringList, DuplicateInSortedListRaisesWithKeyAsGiven) {
  TStrValueStringList list;
  list.Add("AB", "1");
  list.Sort();
  // EScError derives from Exception, so its clause has to come first to be reached at all.
  try {
    list.Add("ab", "2");
    FAIL() << "no exception";
  } catch (const EScError&) {
    FAIL() << "must be a plain Exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "Exception");
    // The text quotes the key passed to Add, "ab", and not the stored "AB".
    EXPECT_EQ(e.Message(), "String \"ab\" is already in the list");
  }
  // The refused Add must leave both the count and the stored value as they were.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Values(0), "1");
}

TEST(StrValueStringList, SetValueOfAndNotifications) {
  TStrValueStringList list;
  int changes = 0;
  list.OnChange = [&](TStrValueStringList&) { ++changes; };
  list.Add("x", "1");
  EXPECT_EQ(changes, 1);
  // "X" matches the stored "x", so the value is replaced without a new entry, and that counts as
  // one change.
  list.SetValueOf("X", "2");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetValueOf("x"), "2");
  EXPECT_EQ(changes, 2);
  list.SetValueOf("y", "3");  // absent: added
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetValueOf("none"), "");

  changes = 0;
  // Changes are held back until EndUpdate, so the ten additions come out as a single call.
  list.BeginUpdate();
  for (int i = 0; i < 10; ++i) list.Add("k" + std::to_string(i), "v");
  EXPECT_EQ(changes, 0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
}

TEST(StrValueStringList, AssignToSortedDestinationRefusesDuplicates) {
  TStrValueStringList source;
  source.Add("b", "1");
  source.Add("a", "2");
  TStrValueStringList dest;
  dest.Add("old", "x");
  dest.Sort();
  int changes = 0;
  dest.OnChange = [&](TStrValueStringList&) { ++changes; };
  source.AssignTo(dest);
  // Dropping the old entry and adding two new ones is reported once.
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(dest.Count(), 2);
  EXPECT_EQ(dest.Keys(0), "a");  // dest stays sorted

  // The unsorted source takes "A" beside "a"; the sorted dest regards them as the same key, so the
  // copy raises.
  source.Add("A", "dup");
  EXPECT_THROW(source.AssignTo(dest), Exception);

  source.AssignTo(source);  // assigning a list to itself keeps it
  EXPECT_EQ(source.Count(), 3);
}

TEST(StrValueStringList, IndexOutOfRange) {
  TStrValueStringList list;
  try {
    (void)list.Keys(0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (0)");
  }
}

TEST(IntValueStringList, SameRules) {
  TIntValueStringList list;
  list.Add("two", 2);
  list.Add("One", 1);
  list.Sort();
  int index;
  // Sorted without regard to case, the list is One, two, so "ONE" is found at index 0 with the
  // value 1.
  ASSERT_TRUE(list.Find("ONE", index));
  EXPECT_EQ(list.Values(index), 1);
  EXPECT_THROW(list.Add("TWO", 3), Exception);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Holds a single int, so that a copy can be compared with its original by value and by address.
class TTestValue : public TScPersistent {
 public:
  explicit TTestValue(int v = 0) : value(v) {}
  const char* ClassName() const override { return "TTestValue"; }
  // It has a descendant: it adds its own name to the chain.
  bool IsClassOrDescendantOf(std::string_view name) const override {
    // A child's ClassName no longer says TTestValue, so without this comparison a child would not
    // be recognised as one. The call to the base covers the ancestors.
    return name == "TTestValue" || TScPersistent::IsClassOrDescendantOf(name);
  }
  std::unique_ptr<TScPersistent> Clone() const override {
    // Copies through Assign, so the two cannot drift apart when a field is added.
    auto c = std::make_unique<TTestValue>();
    c->Assign(this);
    return c;
  }
  void Assign(const TScPersistent* source) override {
    // AssignSource raises for null or an unrelated class before value is touched.
    value = AssignSource<TTestValue>(source)->value;
  }
  int value;
};

// Does not override IsClassOrDescendantOf: its own name has to be recognised from ClassName alone,
// while TTestValue answers for the names above it.
class TTestValueChild : public TTestValue {
 public:
  using TTestValue::TTestValue;
  const char* ClassName() const override { return "TTestValueChild"; }
};

// Shares only the root class with TTestValue, which makes it the source or item of the wrong
// class. Its own Assign refuses whatever it is given.
class TOtherValue : public TScPersistent {
 public:
  const char* ClassName() const override { return "TOtherValue"; }
  std::unique_ptr<TScPersistent> Clone() const override { return std::make_unique<TOtherValue>(); }
  void Assign(const TScPersistent* source) override { AssignError(source); }
};

// The target's class is named last in the text, the source's first, and a null source is called "a
// nil".
TEST(ScPersistent, AssignErrorTexts) {
  TTestValue v;
  TOtherValue other;
  struct Case {
    const TScPersistent* source;
    const char* text;
  };
  const Case cases[] = {{nullptr, "Cannot assign a nil to a TTestValue"},
                        {&other, "Cannot assign a TOtherValue to a TTestValue"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      v.Assign(c.source);
      FAIL();
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), TScErrorCode::seAssignError);
      EXPECT_EQ(e.Message(), c.text);
    }
  }
}

TEST(IsClass, ClassOrDescendantInBothHierarchies) {
  const TTestValue value(3);
  const TTestValueChild child(5);
  const TOtherValue other;
  const EScError scError(TScErrorCode::seBrokenKey);
  const OperationCanceledException canceled;
  const Exception plain("x");
  // The casts to a root type make IsClass judge the object itself and not the static type of the
  // pointer. EXPECT_EQ lets the loop go on, so each wrong row is reported by name.
  const struct {
    const char* name;
    bool actual;
    bool expected;
  } cases[] = {
      {"nil", IsClass<TTestValue>(static_cast<const TScPersistent*>(nullptr)), false},
      {"own class", IsClass<TTestValue>(&value), true},
      {"descendant", IsClass<TTestValue>(&child), true},
      {"ancestor", IsClass<TTestValueChild>(&value), false},
      {"unrelated", IsClass<TTestValue>(&other), false},
      {"root", IsClass<TScPersistent>(&other), true},
      {"EScError is an Exception", IsClass<Exception>(&scError), true},
      {"EScError as itself", IsClass<EScError>(static_cast<const Exception*>(&scError)), true},
      {"plain Exception", IsClass<EScError>(&plain), false},
      {"sibling exception", IsClass<EScError>(static_cast<const Exception*>(&canceled)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

  // Assign takes a descendant through the same test.
  TTestValue target;
  target.Assign(&child);
  EXPECT_EQ(target.value, 5);
  TScPersistentObjectListOf<TTestValue> list("TTestValue");
  // The list's own class check accepts a descendant too; 0 is the index of the new item.
  EXPECT_EQ(list.Add(std::make_unique<TTestValueChild>(6)), 0);
}

// A three-level exception family made by the macro.
ORVELLE_EXCEPTION_CLASS(ETestConvertChild, EConvertError);

// Overrides ClassName and nothing else, so it shows what TPersistent does by default.
class TTestSettings : public TPersistent {
 public:
  const char* ClassName() const override { return "TTestSettings"; }
};

// Unlike list keys, class names are compared with exact case. The search goes upwards only: an
// object answers to its own class and its ancestors, not to siblings or descendants.
TEST(InheritsFromClassName, ClassOrAncestorNamedExactly) {
  const TTestValueChild child(5);
  const TOtherValue other;
  const ETestConvertChild convert("x");
  const EScError scError(TScErrorCode::seBrokenKey);
  const Exception plain("x");
  const TTestSettings settings;
  const struct {
    const char* name;
    bool actual;
    bool expected;
  } cases[] = {
      {"nil", InheritsFromClassName(static_cast<const TScPersistent*>(nullptr), "TScPersistent"),
       false},
      {"own class", InheritsFromClassName(&child, "TTestValueChild"), true},
      {"parent", InheritsFromClassName(&child, "TTestValue"), true},
      {"root", InheritsFromClassName(&child, "TScPersistent"), true},
      {"case differs", InheritsFromClassName(&child, "ttestvalue"), false},
      {"sibling", InheritsFromClassName(&other, "TTestValue"), false},
      {"descendant's name", InheritsFromClassName(&other, "TTestValueChild"), false},
      {"macro exception", InheritsFromClassName(&convert, "ETestConvertChild"), true},
      {"its parent", InheritsFromClassName(&convert, "EConvertError"), true},
      {"its root", InheritsFromClassName(&convert, "Exception"), true},
      {"not an EScError", InheritsFromClassName(&convert, "EScError"), false},
      {"EScError", InheritsFromClassName(&scError, "EScError"), true},
      {"EScError's root", InheritsFromClassName(&scError, "Exception"), true},
      {"plain Exception", InheritsFromClassName(&plain, "EScError"), false},
      {"settings", InheritsFromClassName(&settings, "TTestSettings"), true},
      {"settings' root", InheritsFromClassName(&settings, "TPersistent"), true},
      {"empty name", InheritsFromClassName(&settings, ""), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(InheritsFromClassName, PersistentAssignToRefusesByDefault) {
  TTestSettings a;
  TTestSettings b;
  try {
    // Refused even though both are of the same class: copying has to be provided by an override,
    // and TTestSettings has none.
    a.Assign(b);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TTestSettings to a TTestSettings");
  }
}

TEST(ScPersistentObjectList, ClassCheckAndAssignByCloning) {
  TScPersistentObjectListOf<TTestValue> list("TTestValue");
  EXPECT_EQ(list.Add(std::make_unique<TTestValue>(1)), 0);
  try {
    // The item's class is checked at run time, and a refused one does not enter the list: the
    // count below stays 1.
    list.Add(std::make_unique<TOtherValue>());
    FAIL();
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seInvalidObjectClass);
    EXPECT_EQ(e.Message(), "Invalid object class: TTestValue expected instead of TOtherValue");
  }
  EXPECT_EQ(list.Count(), 1);

  TScPersistentObjectListOf<TTestValue> source("TTestValue");
  source.Add(std::make_unique<TTestValue>(0));
  source.SetItem(0, nullptr);  // an empty slot
  source.Add(std::make_unique<TTestValue>(7));
  source.Add(std::make_unique<TTestValue>(8));
  // The old item goes, the empty slot is passed over, and 7 and 8 are cloned, so three source
  // slots become two items.
  list.Assign(&source);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->value, 7);
  EXPECT_EQ(list.Items(1)->value, 8);
  // Slot 0 of source is the empty one, so the original of the 7 is at index 1.
  EXPECT_NE(list.Items(0), source.Items(1));  // copies, not shared
  EXPECT_EQ(source.Count(), 3);

  try {
    // Null must be refused before the list is emptied, so that its two items survive. Assigning
    // the list to itself keeps them as well.
    list.Assign(nullptr);
    FAIL();
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seInvalidInputArgs);
  }
  EXPECT_EQ(list.Count(), 2);
  list.Assign(&list);
  EXPECT_EQ(list.Count(), 2);
}

// Counts destructions in an int that belongs to the test, so the count can still be read when the
// objects are gone.
struct Tracked {
  explicit Tracked(int* counter) : freed(counter) {}
  ~Tracked() { ++*freed; }
  int* freed;
};

TEST(CRObjectList, FreesDeletedButNotExtracted) {
  int freed = 0;
  TCRObjectList<Tracked> list;
  for (int i = 0; i < 3; ++i) list.Add(std::make_unique<Tracked>(&freed));
  // Of the three objects, Delete destroys one (1), Extract hands one to the caller (still 1),
  // Clear destroys the last (2) and kept.reset() the extracted one (3).
  list.Delete(0);
  EXPECT_EQ(freed, 1);
  auto kept = list.Extract(0);
  EXPECT_EQ(freed, 1);
  list.Clear();
  EXPECT_EQ(freed, 2);
  kept.reset();
  EXPECT_EQ(freed, 3);
  EXPECT_THROW(list.Delete(0), Exception);
}

class TNamedItem : public TScCollectionItem {
 public:
  using TScCollectionItem::TScCollectionItem;
  std::string GetAsString() const override { return name_; }
  void SetAsString(const std::string& text) override {
    name_ = text;
    // Reports the new text to the owning collection; without this call OnChanged would not run for
    // edits to an item.
    Changed();
  }

 private:
  std::string name_;
};

TEST(ScCollection, ChangesNotifyOncePerUpdate) {
  TScCollectionOf<TNamedItem> c;
  int changes = 0;
  c.OnChanged = [&](TScCollection& sender) {
    EXPECT_EQ(&sender, &c);
    ++changes;
  };
  c.Add()->SetAsString("one");
  EXPECT_EQ(changes, 2);  // the addition and the item's change
  c.BeginUpdate();
  // An addition, a new text and a deletion in one update block are reported together, taking
  // changes from 2 to 3.
  c.Add()->SetAsString("two");
  c.Delete(0);
  c.EndUpdate();
  EXPECT_EQ(changes, 3);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c.Items(0)->GetAsString(), "two");
  // Deleting item 0 moves "two" down, and its Index must follow.
  EXPECT_EQ(c.Items(0)->Index(), 0);
}

}  // namespace
}  // namespace orvelle
