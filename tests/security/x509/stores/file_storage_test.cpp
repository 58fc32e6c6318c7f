// The file storage's keys and users: written to the folder, read back by a
// new storage over it, found by name, renamed and removed; openssl as the
// other reader and writer of key files; damaged files.

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "security/runtime/exceptions.h"
#include "security/support/error_codes.h"
#include "security/x509/key.h"
#include "security/x509/stores/file_storage.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage_lists.h"
#include "security/x509/support/key_test_support.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using key_test::KeyFixture;
using key_test::PemFixture;
using security_test::CodeOf;
using security_test::MessageOf;
using x509_test::HaveOpenSsl;
using x509_test::ReadTextFile;
using x509_test::RunCommand;
using x509_test::TempDir;
using x509_test::WriteFileText;
using Code = TScErrorCode;

// A key from a fixture: PKCS #8 for a private one, SubjectPublicKeyInfo for
// a public one.
std::shared_ptr<TScKey> FixtureKey(const std::string& fixture, bool isPublic) {
  auto key = std::make_shared<TScKey>();
  const TBytes der = PemFixture(fixture);
  if (isPublic) {
    key->DecodeSubjectPublicKeyInfo(der);
  } else {
    key->LoadFromBytes(der, TScKeyImportFormat::kfPKCS8, TScAsymmetricAlgorithm::aaRSA, false);
  }
  return key;
}

unsigned ModeOf(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Text(const TSecureBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct KeyCase {
  const char* name;
  const char* fixture;
  bool isPublic;
};
const KeyCase kKeyCases[] = {
    {"rsa", "rsa2048.pkcs8.pem", false},
    {"rsa-public", "rsa2048.spki.pem", true},
    {"p256", "ec_prime256v1.pkcs8.pem", false},
    {"p256 public", "ec_prime256v1.spki.pem", true},
    {"sect163k1.explicit", "ec_sect163k1_explicit.pkcs8.pem", false},
    {"ed25519", "Ed25519.pkcs8.pem", false},
    {"ed25519-public", "Ed25519.spki.pem", true},
    {"x25519", "X25519.pkcs8.pem", false},
    {"dsa", "dsa.pkcs8.pem", false},
};

TEST(FileStorage, KeysGoThroughTheFolder) {
  TempDir dir;
  const std::string folder = dir.File("keys");
  auto fileOf = [&](const std::string& name) { return folder + "/" + name + ".key"; };
  {
    TScFileStorage storage(folder);
    for (const KeyCase& c : kKeyCases) {
      auto key = FixtureKey(c.fixture, c.isPublic);
      key->SetName(c.name);
      storage.GetKeys()->Add(key);
    }
  }
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    // PKCS #8 and SubjectPublicKeyInfo as openssl writes them; a private key
    // for its owner's eyes only.
    EXPECT_EQ(ReadTextFile(fileOf(c.name)), ReadTextFile(KeyFixture(c.fixture)));
    if (!c.isPublic) {
      EXPECT_EQ(ModeOf(fileOf(c.name)), 0600u);
    }
  }

  // A new storage over the folder finds each key by its name, without
  // regard to case.
  TScFileStorage reader(folder);
  auto keys = reader.GetKeys();
  EXPECT_EQ(keys->GetCount(), static_cast<int>(std::size(kKeyCases)));
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    auto found = keys->FindKey(Upper(c.name));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->Ready());
    EXPECT_EQ(found->GetIsPrivate(), !c.isPublic);
    EXPECT_TRUE(found->IsEqual(*FixtureKey(c.fixture, c.isPublic)));
  }

  // Renamed and removed through one storage; the next one sees the change.
  keys->FindKey("rsa")->SetName("rsa-renamed");
  EXPECT_FALSE(fs::exists(fileOf("rsa")));
  EXPECT_EQ(ModeOf(fileOf("rsa-renamed")), 0600u);
  keys->Remove(keys->FindKey("p256").get());
  EXPECT_FALSE(fs::exists(fileOf("p256")));
  TScFileStorage third(folder);
  EXPECT_EQ(third.GetKeys()->GetCount(), static_cast<int>(std::size(kKeyCases)) - 1);
  EXPECT_EQ(third.GetKeys()->FindKey("rsa"), nullptr);
  EXPECT_EQ(third.GetKeys()->FindKey("p256"), nullptr);
  ASSERT_NE(third.GetKeys()->FindKey("rsa-renamed"), nullptr);
  EXPECT_TRUE(
      third.GetKeys()->FindKey("rsa-renamed")->IsEqual(*FixtureKey("rsa2048.pkcs8.pem", false)));

  third.Clear();
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(TScFileStorage(folder).GetKeys()->GetCount(), 0);
}

// openssl as the other side: it reads the private key files written here
// and derives from them the public key files written here, and the keys it
// makes (in its current and its older forms) are read.
TEST(FileStorage, KeyFilesAgreeWithOpenSsl) {
  if (!HaveOpenSsl()) GTEST_SKIP() << "openssl is missing";
  TempDir dir;
  auto fileOf = [&](const std::string& name) { return dir.File(name + ".key"); };
  auto publicPem = [](TScKey& key) {
    return Text(EncodePEMBlock(key.EncodeSubjectPublicKeyInfo(), "PUBLIC KEY"));
  };
  int status = -1;
  {
    TScFileStorage storage(dir.Path());
    auto fresh = std::make_shared<TScKey>();
    fresh->GenerateEC(TScECName::secp384r1);
    fresh->SetName("fresh");
    storage.GetKeys()->Add(fresh);
    auto freshPublic = std::make_shared<TScKey>();
    freshPublic->DecodeSubjectPublicKeyInfo(fresh->EncodeSubjectPublicKeyInfo());
    freshPublic->SetName("fresh-public");
    storage.GetKeys()->Add(freshPublic);
    for (const char* fixture : {"rsa2048.pkcs8.pem", "Ed25519.pkcs8.pem", "dsa.pkcs8.pem"}) {
      auto key = FixtureKey(fixture, false);
      key->SetName(std::string("from-") + fixture);
      storage.GetKeys()->Add(key);
    }
  }
  RunCommand("openssl pkey -in '" + fileOf("fresh") + "' -noout 2>&1", &status);
  EXPECT_EQ(status, 0);
  RunCommand("openssl pkey -pubin -in '" + fileOf("fresh-public") + "' -noout 2>&1", &status);
  EXPECT_EQ(status, 0);
  for (const std::string name :
       {"fresh", "from-rsa2048.pkcs8.pem", "from-Ed25519.pkcs8.pem", "from-dsa.pkcs8.pem"}) {
    SCOPED_TRACE(name);
    const std::string derived =
        RunCommand("openssl pkey -in '" + fileOf(name) + "' -pubout 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(derived, publicPem(*TScFileStorage(dir.Path()).GetKeys()->FindKey(name)));
  }
  EXPECT_EQ(ReadTextFile(fileOf("fresh-public")),
            RunCommand("openssl pkey -in '" + fileOf("fresh") + "' -pubout 2>/dev/null"));

  const std::vector<std::pair<std::string, std::string>> made = {
      {"made-ed25519", "openssl genpkey -algorithm ED25519 -out '" + fileOf("made-ed25519") + "'"},
      {"made-rsa", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" +
                       fileOf("made-rsa") + "'"},
      {"made-ec-sec1",
       "openssl ecparam -name prime256v1 -genkey -noout -out '" + fileOf("made-ec-sec1") + "'"},
      {"made-rsa-pkcs1", "openssl pkey -in '" + fileOf("made-rsa") + "' -traditional -out '" +
                             fileOf("made-rsa-pkcs1") + "'"},
      {"made-public", "openssl pkey -in '" + fileOf("made-rsa") + "' -pubout -out '" +
                          fileOf("made-public") + "'"},
  };
  for (const auto& [name, command] : made) {
    RunCommand(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command;
  }
  EXPECT_NE(ReadTextFile(fileOf("made-ec-sec1")).find("BEGIN EC PRIVATE KEY"), std::string::npos);
  EXPECT_NE(ReadTextFile(fileOf("made-rsa-pkcs1")).find("BEGIN RSA PRIVATE KEY"),
            std::string::npos);
  TScFileStorage reader(dir.Path());
  for (const auto& [name, command] : made) {
    SCOPED_TRACE(name);
    auto key = reader.GetKeys()->FindKey(name);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetIsPrivate(), name != "made-public");
    const std::string derived =
        RunCommand("openssl pkey -in '" + fileOf(name) + "'" +
                   (name == "made-public" ? " -pubin" : "") + " -pubout 2>/dev/null");
    EXPECT_EQ(publicPem(*key), derived);
  }
}

TEST(FileStorage, UsersGoThroughTheFolder) {
  TempDir dir;
  const std::string folder = dir.File("users");
  auto fileOf = [&](const std::string& name) { return folder + "/" + name + ".user"; };
  const std::string password = "s3cret \xC3\xBC\nsecond line";
  const auto aliceKey = FixtureKey("Ed25519.spki.pem", true);
  const auto carolKey = FixtureKey("rsa2048.pkcs8.pem", false);
  {
    TScFileStorage storage(folder);
    auto users = storage.GetUsers();
    auto alice = std::make_shared<TScUser>();
    alice->SetName("alice");
    alice->SetPassword(password);
    alice->SetKey(aliceKey);
    users->Add(alice);
    auto bob = std::make_shared<TScUser>();
    bob->SetName("bob");
    users->Add(bob);
    auto carol = std::make_shared<TScUser>();
    carol->SetName("carol");
    users->Add(carol);
    // Changed in its list: saved again.
    carol->SetKey(carolKey);
  }
  for (const char* name : {"alice", "bob", "carol"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ModeOf(fileOf(name)), 0600u);
  }
  EXPECT_EQ(ReadTextFile(fileOf("bob")), "orvelle-user 1\n");

  TScFileStorage reader(folder);
  auto users = reader.GetUsers();
  EXPECT_EQ(users->GetCount(), 3);
  auto alice = users->FindUser("ALICE");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(Text(alice->Password()), password);
  ASSERT_NE(alice->Key(), nullptr);
  EXPECT_TRUE(alice->Key()->IsEqual(*aliceKey));
  auto bob = users->FindUser("bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_TRUE(bob->Password().empty());
  EXPECT_EQ(bob->Key(), nullptr);
  // A user keeps the public part of its key: what a presented key is
  // checked against.
  auto carol = users->FindUser("carol");
  ASSERT_NE(carol, nullptr);
  ASSERT_NE(carol->Key(), nullptr);
  EXPECT_FALSE(carol->Key()->GetIsPrivate());
  EXPECT_TRUE(carol->Key()->IsEqual(*carolKey));

  alice->SetName("alicia");
  EXPECT_FALSE(fs::exists(fileOf("alice")));
  EXPECT_EQ(ModeOf(fileOf("alicia")), 0600u);
  users->Remove(bob.get());
  EXPECT_FALSE(fs::exists(fileOf("bob")));
  TScFileStorage third(folder);
  EXPECT_EQ(third.GetUsers()->GetCount(), 2);
  EXPECT_EQ(third.GetUsers()->FindUser("alice"), nullptr);
  EXPECT_EQ(third.GetUsers()->FindUser("bob"), nullptr);
  ASSERT_NE(third.GetUsers()->FindUser("alicia"), nullptr);
  EXPECT_TRUE(third.GetUsers()->FindUser("alicia")->IsEqual(*alice));

  third.Clear();
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(FileStorage, UserFilesFollowThePasswordSettingAndTheKey) {
  TempDir dir;
  TScFileStorage storage(dir.Path());
  storage.SetStoreUserPassword(false);
  auto key = std::make_shared<TScKey>();
  key->GenerateEC(TScECName::secp256r1);
  auto dave = std::make_shared<TScUser>();
  dave->SetName("dave");
  dave->SetPassword("never written");
  dave->SetKey(key);
  storage.GetUsers()->Add(dave);
  EXPECT_EQ(ReadTextFile(dir.File("dave.user")).find("password"), std::string::npos);

  // The user follows its key: when the key changes, the user is saved again.
  key->GenerateEC(TScECName::secp256r1);
  auto read = TScFileStorage(dir.Path()).GetUsers()->FindUser("dave");
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->Password().empty());
  ASSERT_NE(read->Key(), nullptr);
  EXPECT_TRUE(read->Key()->IsEqual(*key));
}

// Each damaged file raises with its name and the reason when its item is
// asked for, and again when the item is asked to be ready (it is never an
// empty item that looks fine); the other files of the folder stay readable.
TEST(FileStorage, DamagedFilesAreReportedAndHideNothing) {
  TempDir dir;
  const std::string goodKey = ReadTextFile(KeyFixture("ec_prime256v1.pkcs8.pem"));
  const size_t keyLimit = TScFileStorage::kMaxKeyFileSize;
  const size_t userLimit = TScUser::kMaxUserTextSize;
  const std::string userHeader = "orvelle-user 1\n";
  struct Case {
    const char* file;
    std::string content;
    Code code;
    const char* reason;
  };
  const Case damaged[] = {
      {"unfinished.key", "-----BEGIN PRIVATE KEY-----\nMIGHAgEA\n",
       Code::seUnexpectedEndStorageContent, "Unexpected end of storage item content"},
      {"garbage.key", "-----BEGIN PRIVATE KEY-----\nAAAAAAAA\n-----END PRIVATE KEY-----\n",
       Code::seBrokenKey, "Key is broken"},
      {"empty.key", "", Code::seWrongDataFormat, "The file holds no key block"},
      {"encrypted.key",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n",
       Code::seWrongDataFormat, "The key is encrypted; a key file holds an unencrypted key"},
      {"too-long.key", goodKey + std::string(keyLimit + 1 - goodKey.size(), '\n'),
       Code::seWrongDataFormat, "The file is longer than 65536 octets"},
      {"no-header.user", "key: AAAA\n", Code::seWrongDataFormat,
       "The user text is damaged: it does not begin with \"orvelle-user 1\""},
      {"empty.user", "", Code::seWrongDataFormat, "The user text is damaged: it is empty"},
      {"repeated.user", userHeader + "password: cHc=\npassword: cHc=\n", Code::seWrongDataFormat,
       "The user text is damaged: line 3 repeats the password"},
      {"not-base64.user", userHeader + "password: cHc\n", Code::seWrongDataFormat,
       "The user text is damaged: line 2 is not Base64 on one line"},
      {"unknown.user", userHeader + "name: x\n", Code::seWrongDataFormat,
       "The user text is damaged: line 2 is no field of a user"},
      {"bad-key.user", userHeader + "key: AAAA\n", Code::seBrokenKey, "Key is broken"},
      {"too-long.user", userHeader + std::string(userLimit + 1 - userHeader.size(), '\n'),
       Code::seWrongDataFormat, "The file is longer than 65536 octets"},
  };
  for (const Case& c : damaged) WriteFileText(dir.File(c.file), c.content);
  // Exactly at the limits, read.
  WriteFileText(dir.File("at-limit.key"), goodKey + std::string(keyLimit - goodKey.size(), '\n'));
  WriteFileText(dir.File("at-limit.user"),
                userHeader + std::string(userLimit - userHeader.size(), '\n'));

  TScFileStorage storage(dir.Path());
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.file);
    const fs::path file = dir.File(c.file);
    const bool isKey = file.extension() == ".key";
    auto list = isKey ? storage.GetList(TScStorageListKind::slKeys)
                      : storage.GetList(TScStorageListKind::slUsers);
    const std::string name = file.stem().string();
    ASSERT_GE(list->IndexOf(name), 0);
    try {
      list->FindItem(name);
      ADD_FAILURE() << "read without an error";
    } catch (const EScError& e) {
      EXPECT_EQ(e.Message(), "Cannot read file \"" + file.string() + "\": " + c.reason);
      EXPECT_EQ(e.ErrorCode(), c.code);
    }
    // Kept in the list, not ready; asked to be ready, it reads the file again.
    auto item = list->FindItem(name);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->Ready());
    EXPECT_EQ(CodeOf([&] { item->CheckReady(); }), c.code);
  }
  auto atLimitKey = storage.GetKeys()->FindKey("at-limit");
  ASSERT_NE(atLimitKey, nullptr);
  EXPECT_TRUE(atLimitKey->GetIsPrivate());
  auto atLimitUser = storage.GetUsers()->FindUser("at-limit");
  ASSERT_NE(atLimitUser, nullptr);
  EXPECT_TRUE(atLimitUser->Ready());
}

// A file that cannot be removed is reported with its name and the system's
// reason, and its item stays listed. A folder that holds a file, in the
// place of an item's file, refuses the removal to everybody, root too.
TEST(FileStorage, AFailedRemovalIsReportedAndTheItemStays) {
  TempDir dir;
  TScFileStorage storage(dir.Path());
  for (const char* name : {"stuck", "free"}) {
    auto key = FixtureKey("ec_prime256v1.spki.pem", true);
    key->SetName(name);
    storage.GetKeys()->Add(key);
  }
  const std::string stuckFile = dir.File("stuck.key");
  fs::remove(stuckFile);
  fs::create_directory(stuckFile);
  WriteFileText(stuckFile + "/inside", "kept");
  const std::string refused = "Cannot remove file \"" + stuckFile + "\": Directory not empty";

  auto keys = storage.GetKeys();
  auto stuck = keys->FindKey("stuck");
  ASSERT_NE(stuck, nullptr);
  EXPECT_EQ(MessageOf([&] { keys->Remove(stuck.get()); }), refused);
  EXPECT_EQ(keys->GetCount(), 2);
  EXPECT_EQ(keys->FindKey("stuck"), stuck);
  EXPECT_EQ(stuck->StorageList(), keys);
  EXPECT_EQ(MessageOf([&] { keys->Clear(); }), refused);
  EXPECT_EQ(keys->FindKey("stuck"), stuck);

  // Clearing the storage removes what it can and reports the rest.
  auto other = FixtureKey("ec_prime256v1.spki.pem", true);
  other->SetName("other");
  keys->Add(other);
  EXPECT_EQ(MessageOf([&] { storage.Clear(); }), refused);
  EXPECT_FALSE(fs::exists(dir.File("other.key")));
  EXPECT_FALSE(fs::exists(dir.File("free.key")));
  EXPECT_EQ(ReadTextFile(stuckFile + "/inside"), "kept");
  // The lists, read again, show what is left.
  EXPECT_EQ(storage.GetKeys()->FindKey("other"), nullptr);
}

// A name is one file of the folder: names that would reach another file are
// refused, and nothing is written.
TEST(FileStorage, NamesThatAreNoFileNameAreRefused) {
  TempDir dir;
  const std::string folder = dir.File("store");
  TScFileStorage storage(folder);
  for (const std::string& name : {std::string("../escape"), std::string("sub/key"),
                                  std::string("."), std::string(".."), std::string("nul\0x", 5)}) {
    SCOPED_TRACE(name);
    auto key = FixtureKey("ec_prime256v1.pkcs8.pem", false);
    key->SetName(name);
    EXPECT_EQ(CodeOf([&] { storage.GetKeys()->Add(key); }), Code::seInvalidInputArgs);
    auto user = std::make_shared<TScUser>();
    user->SetName(name);
    EXPECT_EQ(CodeOf([&] { storage.GetUsers()->Add(user); }), Code::seInvalidInputArgs);
  }
  EXPECT_EQ(storage.GetKeys()->GetCount(), 0);
  EXPECT_EQ(storage.GetUsers()->GetCount(), 0);
  // Only the folder itself, and nothing beside it.
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
            fs::exists(folder) ? 1 : 0);
}

}  // namespace
}  // namespace orvelle
