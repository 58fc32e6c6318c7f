#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "security/runtime/exceptions.h"
#include "security/support/error_codes.h"
#include "security/x509/key.h"
#include "security/x509/key_utils.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage.h"
#include "security/x509/stores/storage_lists.h"
#include "security/x509/stores/support/threads_at_once.h"

namespace orvelle {
namespace {

// A ready public RSA key with a tiny modulus: enough for storage tests,
// which never compute with it.
std::shared_ptr<TScKey> MakeKey(const std::string& name, int64_t modulus = 3233) {
  auto key = std::make_shared<TScKey>();
  TScRSAParameters params;
  params.PubExp = TBigInteger::CreateFromInt64(17);
  params.PubMod = TBigInteger::CreateFromInt64(modulus);
  TScKeyUtils::SetRSAParameters(*key, std::move(params));
  key->SetName(name);
  return key;
}

// A storage over an in-memory "medium": items are written as copies and
// read back lazily, so the tests see what reaches the medium.
class TDictionaryStorage final : public TScStorage {
 public:
  std::map<std::string, std::shared_ptr<TScStorageItem>> medium;
  int loads = 0;

 protected:
  void InternalLoad(TScStorageItem& item) override {
    ++loads;
    auto it = medium.find(item.Name());
    if (it == medium.end()) throw EScError(TScErrorCode::seObjectNotFound);
    item.AssignData(*it->second);
  }
  void InternalSave(TScStorageItem& item) override { medium[item.Name()] = item.CloneItem(); }
  void InternalDelete(TScStorageItem& item) override { medium.erase(item.Name()); }
  void InternalRename(TScStorageItem& item, const std::string& newName, bool) override {
    auto node = medium.extract(item.Name());
    if (!node.empty()) {
      node.key() = newName;
      medium.insert(std::move(node));
    }
  }
  void InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) override {
    for (const auto& [name, item] : medium) {
      if (itemClass->IsInstance(*item)) list.push_back({name, nullptr});
    }
  }
  void InternalClear() override { medium.clear(); }
};

using security_test::CodeOf;
using security_test::MessageOf;

TEST(Storage, RefusalsTable) {
  struct Case {
    const char* name;
    std::function<void(TScMemoryStorage&)> action;
    TScErrorCode code;
  };
  const Case cases[] = {
      {"case-only duplicate",
       [](TScMemoryStorage& s) {
         s.GetKeys()->Add(MakeKey("Alpha"));
         s.GetKeys()->Add(MakeKey("ALPHA"));
       },
       TScErrorCode::seDuplicateObjName},
      {"empty name", [](TScMemoryStorage& s) { s.GetKeys()->Add(MakeKey("")); },
       TScErrorCode::seObjNameMissing},
      {"read-only storage",
       [](TScMemoryStorage& s) {
         s.SetReadOnly(true);
         s.GetKeys()->Add(MakeKey("k"));
       },
       TScErrorCode::seChangingReadOnlyStorage},
      {"read-only flush",
       [](TScMemoryStorage& s) {
         s.SetReadOnly(true);
         s.GetKeys()->Flush();
       },
       TScErrorCode::seChangingReadOnlyStorage},
      {"rename onto another name",
       [](TScMemoryStorage& s) {
         s.GetKeys()->Add(MakeKey("one"));
         auto two = MakeKey("two");
         s.GetKeys()->Add(two);
         two->SetName("ONE");
       },
       TScErrorCode::seDuplicateObjName},
      {"rename a null item", [](TScMemoryStorage& s) { s.GetKeys()->RenameItem(nullptr, "x"); },
       TScErrorCode::seInvalidInputArgs},
      {"wrong item class",
       [](TScMemoryStorage& s) {
         auto user = std::make_shared<TScUser>();
         user->SetName("u");
         s.GetKeys()->Add(user);
       },
       TScErrorCode::seInvalidObjectClass},
      {"free key that is not ready",
       [](TScMemoryStorage& s) {
         auto key = std::make_shared<TScKey>();
         key->SetName("empty");
         s.GetKeys()->Add(key);
       },
       TScErrorCode::seStorageNoSet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScMemoryStorage storage;
    EXPECT_EQ(CodeOf([&] { c.action(storage); }), c.code);
  }
}

TEST(Storage, Messages) {
  TScMemoryStorage storage;
  auto keys = storage.GetKeys();
  auto key = MakeKey("x");
  keys->Add(key);
  // Detached, the list keeps the name without an object; asking for it
  // again makes the memory storage look for it.
  key->SetStorageList(nullptr);
  EXPECT_EQ(key->StorageList(), nullptr);
  ASSERT_EQ(keys->GetCount(), 1);
  EXPECT_EQ(MessageOf([&] { keys->FindItem("X"); }), "Key \"x\" not found");

  auto user = std::make_shared<TScUser>();
  user->SetName("u");
  EXPECT_EQ(MessageOf([&] { keys->Add(user); }),
            "Invalid object class: TScKey expected instead of TScUser");
  EXPECT_EQ(MessageOf([] { TScKey().CheckReady(); }), "TScKey is not ready");
}

TEST(Storage, UserCheckEventsDecideWithTheStorage) {
  TScMemoryStorage storage;
  EXPECT_FALSE(storage.OnCheckUserPass);
  EXPECT_FALSE(storage.OnCheckUserKey);
  auto alice = std::make_shared<TScUser>();
  alice->SetName("alice");
  storage.GetUsers()->Add(alice);
  storage.GetKeys()->Add(MakeKey("alice"));
  // An owner that keeps passwords elsewhere and each user's key under the
  // user's name in the same storage.
  storage.OnCheckUserPass = [](TScStorage&, TScUser& user, std::string_view password,
                               bool& accept) {
    accept = user.Name() == "alice" && password == "s3cret";
  };
  storage.OnCheckUserKey = [](TScStorage& sender, TScUser& user, TScKey& key, bool& accept) {
    const auto stored = sender.GetKeys()->FindKey(user.Name());
    accept = stored != nullptr && stored->IsEqual(key);
  };
  storage.SetReadOnly(true);  // the handlers stay

  auto mallory = std::make_shared<TScUser>();
  mallory->SetName("mallory");
  const auto aliceKey = MakeKey("presented");
  const auto otherKey = MakeKey("presented", 3127);
  const struct {
    const char* name;
    TScUser& user;
    const char* password;
    TScKey& key;
    bool passAccepted, keyAccepted;
  } cases[] = {
      {"the right user", *alice, "s3cret", *aliceKey, true, true},
      {"wrong password and key", *alice, "S3CRET", *otherKey, false, false},
      {"an unknown user", *mallory, "s3cret", *aliceKey, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool accept = false;
    storage.OnCheckUserPass(storage, c.user, c.password, accept);
    EXPECT_EQ(accept, c.passAccepted);
    accept = false;
    storage.OnCheckUserKey(storage, c.user, c.key, accept);
    EXPECT_EQ(accept, c.keyAccepted);
  }
}

TEST(Storage, ReadOnlyKeepsMemoryListsReadable) {
  TScMemoryStorage storage;
  storage.GetKeys()->Add(MakeKey("kept"));
  storage.SetReadOnly(true);
  auto keys = storage.GetKeys();
  ASSERT_EQ(keys->GetCount(), 1);
  EXPECT_TRUE(keys->FindKey("KEPT")->Ready());
  EXPECT_EQ(CodeOf([&] { keys->Remove(keys->FindItem("kept").get()); }),
            TScErrorCode::seChangingReadOnlyStorage);
}

TEST(Storage, MoveLeavesACopy) {
  TScMemoryStorage first;
  TScMemoryStorage second;
  auto key = MakeKey("moving");
  first.GetKeys()->Add(key);
  key->SetStorageList(second.GetKeys());

  EXPECT_EQ(key->StorageList(), second.GetKeys());
  auto copy = first.GetKeys()->FindKey("moving");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, key);
  EXPECT_EQ(copy->StorageList(), first.GetKeys());
  EXPECT_TRUE(copy->IsEqual(*key));
  EXPECT_EQ(second.GetKeys()->FindKey("moving"), key);
}

TEST(Storage, LazyItemsFromTheMedium) {
  TDictionaryStorage storage;
  storage.GetKeys()->Add(MakeKey("a", 3233));
  storage.GetKeys()->Add(MakeKey("b", 3127));
  ASSERT_EQ(storage.medium.size(), 2u);

  // A new list reads the names only; items load when asked for.
  storage.Invalidate();
  auto keys = storage.GetKeys();
  EXPECT_EQ(keys->GetCount(), 2);
  EXPECT_EQ(storage.loads, 0);
  auto b = keys->FindKey("B");
  EXPECT_EQ(storage.loads, 1);
  EXPECT_EQ(b->GetRSAParameters().PubMod->ToString(), "3127");
  EXPECT_EQ(keys->FindKey("b"), b);  // cached
  EXPECT_EQ(storage.loads, 1);

  // A rename reaches the medium.
  b->SetName("c");
  EXPECT_EQ(storage.medium.count("b"), 0u);
  EXPECT_EQ(storage.medium.count("c"), 1u);
  EXPECT_EQ(keys->GetName(1), "c");

  // Clear deletes what is stored, also items never loaded.
  keys->Clear();
  EXPECT_EQ(keys->GetCount(), 0);
  EXPECT_TRUE(storage.medium.empty());
  EXPECT_EQ(b->StorageList(), nullptr);
}

TEST(Storage, ClearOfAMemoryStorageEmptiesEveryList) {
  TScMemoryStorage storage;
  storage.GetKeys()->Add(MakeKey("a"));
  auto user = std::make_shared<TScUser>();
  user->SetName("u");
  storage.GetUsers()->Add(user);
  storage.Clear();
  EXPECT_EQ(storage.GetKeys()->GetCount(), 0);
  EXPECT_EQ(storage.GetUsers()->GetCount(), 0);
}

TEST(Storage, ItemsOutliveTheirListAndStorage) {
  std::shared_ptr<TScKey> key;
  {
    TScMemoryStorage storage;
    key = MakeKey("k");
    storage.GetKeys()->Add(key);
  }
  EXPECT_EQ(key->StorageList(), nullptr);
  EXPECT_TRUE(key->Ready());
  key->SetName("renamed");  // a free item renames itself only
  EXPECT_EQ(key->Name(), "renamed");
}

// Adding an item to one list, moving it to another and detaching it run
// at once; every path takes list locks before the item's lock, so this
// finishes, and the item ends up in at most one list.
TEST(Storage, ConcurrentAddMoveAndDetach) {
  TScMemoryStorage first;
  TScMemoryStorage second;
  auto key = MakeKey("shared");
  constexpr int kRounds = 300;
  stores_test::RunAtOnce(
      3,
      [&](int which) {
        for (int i = 0; i < kRounds; ++i) {
          try {
            if (which == 0) first.GetKeys()->Add(key, false);
            if (which == 1) second.GetKeys()->Add(key, false);
            if (which == 2) key->SetStorageList(nullptr);
          } catch (const EScError&) {
          }
        }
      },
      "storage lists deadlocked");
  int holders = 0;
  for (auto* storage : {&first, &second}) {
    auto keys = storage->GetKeys();
    for (int i = 0; i < keys->GetCount(); ++i) {
      try {
        if (keys->GetKey(i) == key) ++holders;
      } catch (const EScError&) {
        // a detached entry: its name stays, the memory storage cannot load it
      }
    }
  }
  EXPECT_LE(holders, 1);
  if (key->StorageList()) {
    EXPECT_EQ(holders, 1);
  }
}

TEST(PemText, ExtractBlock) {
  const std::string text =
      "junk\n-----BEGIN CERTIFICATE-----\r\n  TUlJ\nQkFE \n-----END CERTIFICATE-----\nrest";
  TScPEMBlock block = ExtractPEMBlock(text, "CERTIFICATE");
  EXPECT_EQ(block.Body, "TUlJ\nQkFE");
  EXPECT_EQ(text.substr(block.EndPosition), "\nrest");

  TScPEMBlock none = ExtractPEMBlock(text, "PRIVATE KEY");
  EXPECT_EQ(none.Body, "");
  EXPECT_EQ(none.EndPosition, 0u);
  EXPECT_EQ(CodeOf([] { ExtractPEMBlock("-----BEGIN X-----\nAAAA\n-----END Y-----", "X"); }),
            TScErrorCode::seUnexpectedEndStorageContent);
}

TEST(PemText, WrappedLines) {
  std::ostringstream plain;
  WriteWrappedLines(plain, "abcdefghij", 4, false);
  EXPECT_EQ(plain.str(), "abcd\nefgh\nij\n");
  std::ostringstream marked;
  WriteWrappedLines(marked, "abcdefghij", 4, true);
  EXPECT_EQ(marked.str(), "abc\\\ndef\\\nghi\\\nj\n");
  // More than one buffer's worth comes out whole.
  std::ostringstream big;
  const std::string data(kWrapBufferSize * 2 + 5, 'x');
  WriteWrappedLines(big, data, 64, false);
  EXPECT_EQ(big.str().size(), data.size() + (data.size() + 63) / 64);
}

}  // namespace
}  // namespace orvelle
