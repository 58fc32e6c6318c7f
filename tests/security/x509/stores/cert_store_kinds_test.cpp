// The system certificate storage through each kind of store: certificates
// saved, found again by a new storage, renamed, deleted and cleared, in the
// folders and files the README names (all inside a temporary folder), in
// the text form openssl reads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/runtime/user_folders.h"
#include "security/support/error_codes.h"
#include "security/support/store_folders.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/certificate_text.h"
#include "security/x509/stores/support/file_modes.h"
#include "security/x509/stores/system_cert_storage.h"
#include "security/x509/support/x509_test_support.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using security_test::CodeOf;
using security_test::MessageOf;
using security_test::StoreFolders;
using x509_test::Chains;
using x509_test::ReadTextFile;
using x509_test::RunCommand;
using x509_test::WriteFileText;
using Code = TScErrorCode;
using Kind = TScCertProviderType;
using Location = TScCertLocation;

#define REQUIRE_STORE_CHAINS() \
  if (!Chains::Available()) GTEST_SKIP() << "openssl cannot make the test chains"

std::shared_ptr<TScCertificate> NamedCertificate(const char* fixture, const std::string& name) {
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(Chains::Der(fixture));
  certificate->SetName(name);
  return certificate;
}

std::vector<std::string> NamesOf(TScCryptoAPIStorage& storage) {
  std::vector<std::string> names;
  auto list = storage.GetCertificates();
  for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetName(i));
  return names;
}

// The files of a folder, by name, but for hidden ones (a store's lock
// file); none for a missing folder.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) continue;
    files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// How many certificates openssl finds in a file.
std::string OpenSslCount(const std::string& file) {
  const std::string out = RunCommand("openssl storeutl -noout -certs '" + file + "' 2>&1");
  const size_t at = out.find("Total found: ");
  return at == std::string::npos ? out : out.substr(at + 13, out.find('\n', at) - at - 13);
}

// How many lines a file holds.
size_t LinesOf(const std::string& file) {
  const std::string text = ReadTextFile(file);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Text with every line end LineEnd.
std::string Ended(const std::string& text, const std::string& lineEnd) {
  std::string out;
  for (const char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
  return out;
}

std::string Crlf(const std::string& text) {
  return Ended(text, "\r\n");
}

// A PEM block with blanks around each of its lines and its Base64 text cut
// into lines of 76 characters, as some tools write it.
std::string Loose(const std::string& pem) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < pem.size();) {
    const size_t end = pem.find('\n', at);
    lines.push_back(pem.substr(at, end - at));
    at = end == std::string::npos ? pem.size() : end + 1;
  }
  std::string base64;
  for (size_t i = 1; i + 1 < lines.size(); ++i) base64 += lines[i];
  std::string out = "  " + lines.front() + " \t\n";
  for (size_t at = 0; at < base64.size(); at += 76) out += "\t" + base64.substr(at, 76) + "  \n";
  return out + "  " + lines.back() + "  \n";
}

// Whether every line end of Text is LineEnd: without them it holds no
// carriage return or line feed.
bool EveryLineEndIs(std::string text, const std::string& lineEnd) {
  for (size_t at = 0; (at = text.find(lineEnd, at)) != std::string::npos;) {
    text.erase(at, lineEnd.size());
  }
  return text.find_first_of("\r\n") == std::string::npos;
}

struct KindCase {
  const char* name;
  Kind kind;
  Location location;
  // CertStoreName; a ptFile name is a file of the temporary folder.
  const char* store;
  // Where the certificates go, under the temporary folder; '' for memory.
  const char* place;
};
const KindCase kKindCases[] = {
    {"current user's MY", Kind::ptSystem, Location::clCurrentUser, "MY",
     "data/orvelle/certificate-stores/current-user/my"},
    {"same store through the registry kind", Kind::ptSystemRegistry, Location::clCurrentUser, "my",
     "data/orvelle/certificate-stores/current-user/my"},
    {"physical, group policy", Kind::ptPhysical, Location::clCurrentUserGroupPolicy, "Trust/../x",
     "data/orvelle/certificate-stores/current-user-group-policy/trust%2F..%2Fx"},
    {"machine's Root", Kind::ptSystem, Location::clLocalMachine, "Root",
     "machine/certificate-stores/local-machine/root"},
    {"services", Kind::ptSystem, Location::clServices, "..",
     "machine/certificate-stores/services/%2E%2E"},
    {"memory", Kind::ptMemory, Location::clCurrentUser, "", ""},
    {"file", Kind::ptFile, Location::clCurrentUser, "store.pem", "store.pem"},
    {"registry, current user", Kind::ptRegistry, Location::clCurrentUser,
     "Software\\Orvelle\\\\Certs\\",
     "config/orvelle/certificate-registry/current-user/software/orvelle/certs"},
    {"registry, machine", Kind::ptRegistry, Location::clLocalMachine, "\\Certs",
     "machine/certificate-registry/local-machine/certs"},
    {"registry, users", Kind::ptRegistry, Location::clUsers, "a\\..\\b",
     "machine/certificate-registry/users/a/%2E%2E/b"},
};

TEST(CertStoreKinds, SaveFindRenameDeleteClear) {
  REQUIRE_STORE_CHAINS();
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.name);
    StoreFolders folders;
    const bool memory = c.kind == Kind::ptMemory;
    const std::string place = folders.File(c.place);
    const std::string storeName = c.kind == Kind::ptFile ? folders.File(c.store) : c.store;
    auto open = [&] {
      auto storage = std::make_unique<TScCryptoAPIStorage>();
      storage->SetCertProviderType(c.kind);
      storage->SetCertLocation(c.location);
      storage->SetCertStoreName(storeName);
      return storage;
    };
    auto first = open();
    // What a later storage sees; a memory store is seen only by itself.
    std::vector<std::unique_ptr<TScCryptoAPIStorage>> later;
    auto reopen = [&]() -> TScCryptoAPIStorage& {
      if (memory) return *first;
      later.push_back(open());
      return *later.back();
    };

    auto list = first->GetCertificates();
    EXPECT_EQ(list->GetCount(), 0);
    list->Add(NamedCertificate("root", "Orvelle root"));
    list->Add(NamedCertificate("inter", "second"));
    // A namesake, as a list takes it when asked not to check.
    list->Add(NamedCertificate("leaf", "ORVELLE ROOT"), false);
    // The same certificate again, under another name: the store refuses it.
    EXPECT_EQ(CodeOf([&] { list->Add(NamedCertificate("root", "again")); }),
              Code::seObjectAlreadyExists);
    EXPECT_EQ(list->GetCount(), 3);

    if (!memory) {
      if (c.kind == Kind::ptFile) {
        EXPECT_EQ(OpenSslCount(place), "3");
      } else {
        // One file per certificate, each one openssl reads with its name
        // beside it.
        const std::vector<std::string> files = FilesIn(place);
        ASSERT_EQ(files.size(), 3u);
        for (const std::string& file : files) EXPECT_EQ(OpenSslCount(file), "1") << file;
        EXPECT_NE(ReadTextFile(files[1]).find("    friendlyName: second\n-----BEGIN CERTIFICATE"),
                  std::string::npos);
      }
    }

    // Found again in the order they came; a search by name finds the first.
    TScCryptoAPIStorage& second = reopen();
    EXPECT_EQ(NamesOf(second),
              (std::vector<std::string>{"Orvelle root", "second", "ORVELLE ROOT"}));
    auto namesake = second.GetCertificates()->FindCertificate("orvelle root");
    ASSERT_NE(namesake, nullptr);
    EXPECT_EQ(namesake->GetRawData(), Chains::Der("root"));
    auto root = second.GetCertificates()->GetCertificate(0);

    second.GetCertificates()->GetCertificate(1)->SetName("renamed");
    TScCryptoAPIStorage& third = reopen();
    EXPECT_EQ(NamesOf(third),
              (std::vector<std::string>{"Orvelle root", "renamed", "ORVELLE ROOT"}));
    EXPECT_EQ(third.GetCertificates()->GetCertificate(1)->GetRawData(), Chains::Der("inter"));

    // Deleted by its digest: the namesake stays.
    auto thirdList = third.GetCertificates();
    thirdList->Remove(thirdList->GetCertificate(0).get());
    EXPECT_EQ(NamesOf(third), (std::vector<std::string>{"renamed", "ORVELLE ROOT"}));
    TScCryptoAPIStorage& fourth = reopen();
    EXPECT_EQ(NamesOf(fourth), (std::vector<std::string>{"renamed", "ORVELLE ROOT"}));
    EXPECT_EQ(fourth.GetCertificates()->GetCertificate(1)->GetRawData(), Chains::Der("leaf"));
    if (!memory) {
      // An item whose certificate has gone meanwhile stays listed where it
      // was asked to go.
      auto staleList = root->StorageList();
      ASSERT_NE(staleList, nullptr);
      EXPECT_EQ(CodeOf([&] { staleList->Remove(root.get()); }), Code::seCannotFindCertificate);
      EXPECT_EQ(staleList->IndexOf("Orvelle root"), 0);
    }

    fourth.Clear();
    EXPECT_EQ(fourth.GetCertificates()->GetCount(), 0);
    EXPECT_EQ(reopen().GetCertificates()->GetCount(), 0);
    if (c.kind == Kind::ptFile) {
      EXPECT_TRUE(fs::exists(place));
      EXPECT_EQ(ReadTextFile(place), "");
    } else if (!memory && c.kind != Kind::ptRegistry) {
      EXPECT_FALSE(fs::exists(place));
    }
    later.clear();
    first.reset();
    // A memory store keeps nothing once freed.
    if (memory) {
      EXPECT_EQ(open()->GetCertificates()->GetCount(), 0);
    }
  }
}

TEST(CertStoreKinds, UserFoldersFollowTheEnvironment) {
  REQUIRE_STORE_CHAINS();
  StoreFolders folders;
  auto saveInto = [](TScCryptoAPIStorage& storage) {
    storage.GetCertificates()->Add(NamedCertificate("root", "root"));
  };
  {
    // The default storage is the current user's "MY".
    TScCryptoAPIStorage storage;
    saveInto(storage);
    EXPECT_EQ(FilesIn(folders.Data() + "/orvelle/certificate-stores/current-user/my").size(), 1u);
  }
  {
    // A relative XDG_DATA_HOME is passed over for the home folder's.
    orvelle_test::ScopedEnv relative("XDG_DATA_HOME", "relative/data");
    TScCryptoAPIStorage storage;
    saveInto(storage);
    EXPECT_EQ(
        FilesIn(folders.Home() + "/.local/share/orvelle/certificate-stores/current-user/my").size(),
        1u);
  }
  {
    orvelle_test::ScopedEnv relative("XDG_CONFIG_HOME", std::nullopt);
    TScCryptoAPIStorage storage;
    storage.SetCertProviderType(Kind::ptRegistry);
    storage.SetCertStoreName("Key");
    saveInto(storage);
    EXPECT_EQ(
        FilesIn(folders.Home() + "/.config/orvelle/certificate-registry/current-user/key").size(),
        1u);
  }
  EXPECT_EQ(UserDataFolder(), folders.Data());
  EXPECT_EQ(UserConfigFolder(), folders.Config());
  EXPECT_EQ(MachineCertStoresFolder(), folders.Machine() + "/certificate-stores");
  {
    orvelle_test::ScopedEnv machine("ORVELLE_MACHINE_DIR", std::nullopt);
    EXPECT_EQ(MachineCertStoresFolder(), "/etc/orvelle/certificate-stores");
    EXPECT_EQ(MachineCertRegistryFolder(), "/etc/orvelle/certificate-registry");
  }
}

// A store that cannot be written: the system's error with the file, and
// nothing changed. Running as root, permissions refuse nothing; a folder
// path through a plain file refuses everybody.
TEST(CertStoreKinds, AWriteWithoutRightsChangesNothing) {
  REQUIRE_STORE_CHAINS();
  struct Case {
    const char* name;
    bool throughFile;
    const char* reason;
  };
  const Case cases[] = {
      {"a plain file where a folder belongs", true, "Not a directory"},
      {"a folder without write permission", false, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.throughFile && ::geteuid() == 0) {
      std::printf("(%s: not tried, as root every folder takes writes)\n", c.name);
      continue;
    }
    StoreFolders folders;
    std::string machine;
    if (c.throughFile) {
      WriteFileText(folders.File("plain"), "not a folder");
      machine = folders.File("plain/machine");
    } else {
      machine = folders.File("locked");
      fs::create_directory(machine);
      fs::permissions(machine, fs::perms::owner_read | fs::perms::owner_exec);
    }
    orvelle_test::ScopedEnv variable("ORVELLE_MACHINE_DIR", machine);
    TScCryptoAPIStorage storage;
    storage.SetCertLocation(Location::clLocalMachine);
    storage.SetCertStoreName("Root");
    auto list = storage.GetCertificates();
    const int before = list->GetCount();
    const std::string message = MessageOf([&] { list->Add(NamedCertificate("leaf", "leaf")); });
    EXPECT_EQ(message.rfind(
                  "Cannot write file \"" + machine + "/certificate-stores/local-machine/root/", 0),
              0u)
        << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(list->GetCount(), before);
    EXPECT_EQ(FilesIn(machine).size(), 0u);
    if (!c.throughFile) fs::permissions(machine, fs::perms::owner_all);
  }
}

TEST(CertStoreKinds, AssignCopiesTheSettings) {
  StoreFolders folders;
  TScCryptoAPIStorage source;
  source.SetCertProviderType(Kind::ptRegistry);
  source.SetCertLocation(Location::clUsers);
  source.SetCertStoreName("Software\\Certs");
  source.SetReadOnly(true);
  TScCryptoAPIStorage target;
  auto old = target.GetCertificates();
  target.Assign(source);
  EXPECT_EQ(target.CertProviderType(), Kind::ptRegistry);
  EXPECT_EQ(target.CertLocation(), Location::clUsers);
  EXPECT_EQ(target.CertStoreName(), "Software\\Certs");
  EXPECT_EQ(target.ProviderName(), "");
  EXPECT_TRUE(target.ReadOnly());
  // The lists go with the old settings; a read-only registry storage does
  // not make a missing key.
  EXPECT_EQ(CodeOf([&] { target.GetCertificates(); }), Code::seCannotOpenRegistry);
  EXPECT_FALSE(fs::exists(folders.Machine()));
  // Other locations have no hive.
  target.SetReadOnly(false);
  target.SetCertLocation(Location::clServices);
  EXPECT_EQ(CodeOf([&] { target.GetCertificates(); }), Code::seCannotOpenRegistry);
}

// A store file: created when missing, read only when read-only, listed
// whatever it holds, and written unless a write would lose some of it.
TEST(CertStoreFiles, OpeningAndWriting) {
  REQUIRE_STORE_CHAINS();
  StoreFolders folders;
  auto fileStore = [](const std::string& name, bool readOnly) {
    auto storage = std::make_unique<TScCryptoAPIStorage>();
    storage->SetCertProviderType(Kind::ptFile);
    storage->SetCertStoreName(name);
    storage->SetReadOnly(readOnly);
    return storage;
  };
  const std::string missing = folders.File("missing.pem");
  EXPECT_EQ(MessageOf([&] { fileStore(missing, true)->GetCertificates(); }),
            "Cannot open file \"" + missing + "\": No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(fileStore(missing, false)->GetCertificates()->GetCount(), 0);
  EXPECT_TRUE(fs::exists(missing));
  // A name that starts with "." lies in the program's folder.
  const std::string beside = ".orvelle-test-no-such-store.pem";
  EXPECT_EQ(
      MessageOf([&] { fileStore(beside, true)->GetCertificates(); }),
      "Cannot open file \"" + ProgramFolder() + "/" + beside + "\": No such file or directory");

  // A file that holds a key beside its certificate is read, not written.
  const std::string mixed = folders.File("mixed.pem");
  const std::string mixedText =
      ReadTextFile(Chains::PemPath("root")) + ReadTextFile(Chains::Dir() + "/p256.key");
  WriteFileText(mixed, mixedText);
  EXPECT_EQ(fileStore(mixed, true)->GetCertificates()->GetCount(), 1);
  auto mixedStore = fileStore(mixed, false);
  EXPECT_EQ(NamesOf(*mixedStore), std::vector<std::string>{"Orvelle Test Root"});
  EXPECT_EQ(MessageOf([&] { mixedStore->GetCertificates()->Add(NamedCertificate("leaf", "l")); }),
            "Cannot write file \"" + mixed +
                "\": it holds a block labelled PRIVATE KEY (its line " +
                std::to_string(LinesOf(Chains::PemPath("root")) + 1) + "): a write would lose it");
  EXPECT_EQ(ReadTextFile(mixed), mixedText);

  // A file in the form the store writes (openssl writes its certificates
  // so too) is written back as it stands: Flush leaves it, an add appends.
  const std::string made = folders.File("made.pem");
  const std::string madeText = "Bag Attributes\n    friendlyName: from openssl\n" +
                               ReadTextFile(Chains::PemPath("root")) +
                               ReadTextFile(Chains::PemPath("inter"));
  WriteFileText(made, madeText);
  auto storage = fileStore(made, false);
  EXPECT_EQ(NamesOf(*storage), (std::vector<std::string>{"from openssl", "Orvelle Test Inter"}));
  storage->Flush();
  EXPECT_EQ(ReadTextFile(made), madeText);
  storage->GetCertificates()->Add(NamedCertificate("leaf", "leaf"));
  const std::vector<TScNamedCertificate> added = {{"leaf", Chains::Der("leaf")}};
  EXPECT_EQ(ReadTextFile(made), madeText + CertificateText(added));
  EXPECT_EQ(OpenSslCount(made), "3");
  // A read-only storage refuses to flush.
  EXPECT_EQ(CodeOf([&] { fileStore(made, true)->Flush(); }), Code::seChangingReadOnlyStorage);
}

// PEM text in the forms people keep it in: a store at its defaults lists
// every certificate of it, takes an add, a rename and a removal, and keeps
// every other certificate, in the file's own line ends. So does a store
// folder with such a file among its own.
TEST(CertStoreFiles, FormsOfPemTextAStoreWrites) {
  REQUIRE_STORE_CHAINS();
  const std::string root = ReadTextFile(Chains::PemPath("root"));
  const std::string inter = ReadTextFile(Chains::PemPath("inter"));
  const std::string named = "Bag Attributes\n    friendlyName: my inter\n" + inter;
  const std::string unended = named.substr(0, named.size() - 1);
  struct Form {
    const char* name;
    std::string text;
    std::string lineEnd;  // the line end it keeps
  };
  const Form forms[] = {
      {"line ends of two characters", Crlf(root + named), "\r\n"},
      {"blank lines between blocks", "\n" + root + "\n\n" + named + "\n \n", "\n"},
      {"no line end after the last line", root + unended, "\n"},
      {"no line end after the last line, of two characters", Crlf(root + unended), "\r\n"},
      {"line ends of both kinds", root + Crlf(named), "\n"},
      {"all of these", Crlf("\n" + root + "\n\n" + unended), "\r\n"},
      {"blanks around lines, Base64 in lines of 76",
       Loose(root) + "Bag Attributes\n  friendlyName: my inter\n" + Loose(inter), "\n"},
      {"line ends of a carriage return alone", Ended(root + "\n" + named, "\r"), "\r"},
      // As a text of two-character line ends comes out when they are
      // converted once more.
      {"line ends of two carriage returns and a line feed", Ended(root + named, "\r\r\n"),
       "\r\r\n"},
      // As an editor saves UTF-8, and as cat joins two such files.
      {"byte order marks", "\xEF\xBB\xBF" + Crlf(root + "\xEF\xBB\xBF" + named), "\r\n"},
  };
  struct Place {
    const char* name;
    Kind kind;
  };
  const Place places[] = {{"a store file", Kind::ptFile},
                          {"a file in a store folder", Kind::ptSystem}};
  for (const Place& place : places) {
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(place.name) + ", " + form.name);
      StoreFolders folders;
      const std::string folder = folders.Data() + "/orvelle/certificate-stores/current-user/my";
      const bool inFolder = place.kind != Kind::ptFile;
      const std::string file = inFolder ? folder + "/placed.pem" : folders.File("store.pem");
      fs::create_directories(fs::path(file).parent_path());
      WriteFileText(file, form.text);
      auto open = [&] {
        auto storage = std::make_unique<TScCryptoAPIStorage>();
        storage->SetCertProviderType(place.kind);
        storage->SetCertStoreName(inFolder ? "MY" : file);
        return storage;
      };
      auto storage = open();
      EXPECT_EQ(NamesOf(*storage), (std::vector<std::string>{"Orvelle Test Root", "my inter"}));
      EXPECT_EQ(storage->SkippedCount(), 0);
      auto list = storage->GetCertificates();
      list->Add(NamedCertificate("leaf", "leaf"));
      list->FindCertificate("my inter")->SetName("renamed inter");
      list->Remove(list->FindCertificate("Orvelle Test Root").get());

      auto again = open();
      std::vector<std::string> names = NamesOf(*again);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"leaf", "renamed inter"}));
      auto listed = again->GetCertificates();
      EXPECT_EQ(listed->FindCertificate("leaf")->GetRawData(), Chains::Der("leaf"));
      EXPECT_EQ(listed->FindCertificate("renamed inter")->GetRawData(), Chains::Der("inter"));
      // The file holds what is left of it, which openssl reads, in its own
      // line ends (openssl takes lines that end in a carriage return alone
      // for one).
      const std::string text = ReadTextFile(file);
      EXPECT_TRUE(EveryLineEndIs(text, form.lineEnd)) << text;
      if (form.lineEnd != "\r") {
        EXPECT_EQ(OpenSslCount(file), inFolder ? "1" : "2");
      }
      const TScCertificateText parsed = ParseCertificateText(text);
      ASSERT_EQ(parsed.Certificates.size(), inFolder ? 1u : 2u);
      EXPECT_EQ(parsed.Certificates[0].FriendlyName, "renamed inter");
      EXPECT_EQ(parsed.Certificates[0].Der, Chains::Der("inter"));
    }
  }
}

// Files that hold more than the certificates and names a store writes, or
// are no PEM text: a store lists them as far as they hold certificates,
// however it was opened; a write that would lose some of them is refused,
// saying what it would lose, and none of them is ever changed.
TEST(CertStoreFiles, WhatAStoreWouldNotWriteBackStaysAsItIs) {
  REQUIRE_STORE_CHAINS();
  StoreFolders folders;
  const std::string root = ReadTextFile(Chains::PemPath("root"));
  const std::string trusted = RunCommand("openssl x509 -in '" + Chains::PemPath("root_p256") +
                                         "' -trustout -addtrust serverAuth");
  int status = -1;
  RunCommand("openssl pkcs12 -export -in '" + Chains::PemPath("leaf") + "' -inkey '" +
                 Chains::Dir() + "/leaf.key' -passout pass: -out '" + folders.File("leaf.p12") +
                 "' 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  const TBytes rootDer = Chains::Der("root");
  const std::string lineAfterRoot = std::to_string(LinesOf(Chains::PemPath("root")) + 1);
  const std::string lost = ": a write would lose it";
  const std::string replaced = ", not PEM text: a write would replace it";
  std::string relabelled = root;
  for (const char* marker : {"-----BEGIN ", "-----END "}) {
    relabelled.replace(relabelled.find(marker), std::string(marker).size() + 11,
                       std::string(marker) + "X509 CERTIFICATE");
  }
  struct Case {
    const char* name;
    std::string content;
    size_t listed;  // certificates read from it
    std::string loss;
  };
  const Case cases[] = {
      {"a comment and a trusted certificate", "# my roots\n" + root + trusted, 2,
       "it holds a comment line (its line 1)" + lost},
      {"a trusted certificate", trusted, 1,
       "it holds a trusted certificate's trust settings (its line 1)" + lost},
      {"openssl's attributes",
       "Bag Attributes\n    localKeyID: 01 02\n    friendlyName: from openssl\nsubject=/CN=x\n" +
           root,
       1, "it holds an attribute other than a friendly name (its line 2)" + lost},
      {"a second name", "Bag Attributes\n    friendlyName: a\r\n    friendlyName: b\n" + root, 1,
       "it holds a second friendly name of one certificate (its line 2)" + lost},
      {"text after the last block", root + "\nmore\n", 1,
       "it holds text after its last block (its line " +
           std::to_string(LinesOf(Chains::PemPath("root")) + 2) + ")" + lost},
      {"a key", root + ReadTextFile(Chains::Dir() + "/p256.key"), 1,
       "it holds a block labelled PRIVATE KEY (its line " + lineAfterRoot + ")" + lost},
      {"the old label", relabelled, 1, "it holds the label X509 CERTIFICATE (its line 1)" + lost},
      {"a damaged certificate block",
       root + "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n", 1,
       "it holds a certificate block that cannot be read" + lost},
      {"a PKCS #12 file", ReadTextFile(folders.File("leaf.p12")), 0,
       "it is a PKCS #12 file" + replaced},
      {"a DER certificate", std::string(rootDer.begin(), rootDer.end()), 1,
       "it is a DER certificate" + replaced},
      {"a text that is no certificate", "not a certificate\n", 0,
       "it is no PEM text: a write would replace it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As a store file, at the storage's defaults and read-only.
    const std::string file = folders.File("store.pem");
    WriteFileText(file, c.content);
    const std::string refused = "Cannot write file \"" + file + "\": " + c.loss;
    TScCryptoAPIStorage writable;
    writable.SetCertProviderType(Kind::ptFile);
    writable.SetCertStoreName(file);
    auto list = writable.GetCertificates();
    EXPECT_EQ(list->GetCount(), static_cast<int>(c.listed));
    auto expectRefused = [&](const std::function<void()>& change) {
      EXPECT_EQ(CodeOf(change), Code::seChangingReadOnlyStorage);
      EXPECT_EQ(MessageOf(change), refused);
    };
    expectRefused([&] { list->Add(NamedCertificate("leaf", "leaf")); });
    if (c.listed > 0) {
      auto first = list->GetCertificate(0);
      expectRefused([&] { first->SetName("renamed"); });
      expectRefused([&] { list->Remove(first.get()); });
    }
    expectRefused([&] { writable.Clear(); });
    // Nothing waits to be written.
    writable.Flush();
    EXPECT_EQ(ReadTextFile(file), c.content);
    TScCryptoAPIStorage reader;
    reader.SetCertProviderType(Kind::ptFile);
    reader.SetCertStoreName(file);
    reader.SetReadOnly(true);
    EXPECT_EQ(reader.GetCertificates()->GetCount(), static_cast<int>(c.listed));

    // Beside a certificate of the store's own in a store folder.
    const std::string folder = folders.Data() + "/orvelle/certificate-stores/current-user/my";
    TScCryptoAPIStorage storage;
    storage.GetCertificates()->Add(NamedCertificate("leaf", "own"));
    const std::string placed = folder + "/placed";
    WriteFileText(placed, c.content);
    storage.Invalidate();
    auto inFolder = storage.GetCertificates();
    ASSERT_EQ(inFolder->GetCount(), static_cast<int>(c.listed) + 1);
    if (c.listed > 0) {
      // After the store's own, whose file is numbered.
      auto first = inFolder->GetCertificate(1);
      const std::string refusedThere = "Cannot write file \"" + placed + "\": " + c.loss;
      for (const auto& change : std::vector<std::function<void()>>{
               [&] { first->SetName("renamed"); }, [&] { inFolder->Remove(first.get()); }}) {
        EXPECT_EQ(CodeOf(change), Code::seChangingReadOnlyStorage);
        EXPECT_EQ(MessageOf(change), refusedThere);
      }
    }
    storage.Clear();
    EXPECT_EQ(storage.GetCertificates()->GetCount(), static_cast<int>(c.listed));
    EXPECT_EQ(ReadTextFile(placed), c.content);
    fs::remove_all(folder);
  }
}

// A rewritten store file keeps its mode bits exactly, whatever the umask,
// and, written by root, its owner: a shared file stays shared, a private
// one private. A new file takes the umask's mode.
TEST(CertStoreFiles, ARewriteKeepsTheModeAndOwner) {
  REQUIRE_STORE_CHAINS();
  const stores_test::ScopedUmask umask(022);
  const bool root = ::geteuid() == 0;
  struct Place {
    const char* name;
    Kind kind;
  };
  const Place places[] = {{"a store file", Kind::ptFile}, {"a store folder", Kind::ptSystem}};
  for (const Place& place : places) {
    for (const unsigned mode : {0664u, 0666u, 0600u, 0640u}) {
      SCOPED_TRACE(std::string(place.name) + ", mode " + std::to_string(mode));
      StoreFolders folders;
      const std::string folder = folders.Data() + "/orvelle/certificate-stores/current-user/my";
      auto open = [&] {
        auto storage = std::make_unique<TScCryptoAPIStorage>();
        storage->SetCertProviderType(place.kind);
        storage->SetCertStoreName(place.kind == Kind::ptFile ? folders.File("store.pem") : "MY");
        return storage;
      };
      auto storage = open();
      storage->GetCertificates()->Add(NamedCertificate("root", "root"));
      const std::string file =
          place.kind == Kind::ptFile ? folders.File("store.pem") : FilesIn(folder).at(0);
      EXPECT_EQ(stores_test::ModeBits(file), 0644u);
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
      if (root) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
      }
      storage->GetCertificates()->FindCertificate("root")->SetName("renamed root");
      if (place.kind == Kind::ptFile)
        storage->GetCertificates()->Add(NamedCertificate("leaf", "leaf"));
      EXPECT_EQ(NamesOf(*open()).size(), place.kind == Kind::ptFile ? 2u : 1u);
      EXPECT_EQ(stores_test::ModeBits(file), mode);
      if (root) {
        EXPECT_EQ(stores_test::StatOf(file).st_uid, 65534u);
        EXPECT_EQ(stores_test::StatOf(file).st_gid, 65534u);
      }
    }
  }
}

// A folder store lists what it can read and keeps its hands off the rest:
// an unreadable file is skipped and counted, a file that holds a key is
// listed but never changed.
TEST(CertStoreFiles, FolderFilesThatAreNotTheStoresOwn) {
  REQUIRE_STORE_CHAINS();
  StoreFolders folders;
  const std::string folder = folders.Data() + "/orvelle/certificate-stores/current-user/my";
  fs::create_directories(folder);
  WriteFileText(folder + "/a-broken.pem", "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n");
  const std::string keyed =
      ReadTextFile(Chains::PemPath("inter")) + ReadTextFile(Chains::Dir() + "/p256.key");
  WriteFileText(folder + "/b-keyed.pem", keyed);
  WriteFileText(folder + "/c-der.cer", ReadTextFile(Chains::PemPath("root")));
  WriteFileText(folder + "/.hidden.pem.tmp", ReadTextFile(Chains::PemPath("leaf")));
  TScCryptoAPIStorage storage;
  EXPECT_EQ(NamesOf(storage),
            (std::vector<std::string>{"Orvelle Test Inter", "Orvelle Test Root"}));
  EXPECT_EQ(storage.SkippedCount(), 1);
  auto list = storage.GetCertificates();
  EXPECT_EQ(CodeOf([&] { list->GetCertificate(0)->SetName("x"); }),
            Code::seChangingReadOnlyStorage);
  EXPECT_EQ(CodeOf([&] { list->Remove(list->GetCertificate(0).get()); }),
            Code::seChangingReadOnlyStorage);
  list->GetCertificate(1)->SetName("renamed root");
  // A new one comes after the others.
  list->Add(NamedCertificate("leaf", "leaf"));
  // Files listed by their names: the store's own, numbered, in the order
  // they came, before files put there by other hands.
  EXPECT_EQ(NamesOf(*std::make_unique<TScCryptoAPIStorage>()),
            (std::vector<std::string>{"leaf", "Orvelle Test Inter", "renamed root"}));
  storage.Clear();
  EXPECT_EQ(NamesOf(storage), (std::vector<std::string>{"Orvelle Test Inter"}));
  EXPECT_EQ(ReadTextFile(folder + "/b-keyed.pem"), keyed);
  EXPECT_TRUE(fs::exists(folder + "/a-broken.pem"));
}

TEST(CertStoreFiles, ImportCertificate) {
  REQUIRE_STORE_CHAINS();
  StoreFolders folders;
  TScCryptoAPIStorage storage;
  auto imported = storage.ImportCertificate("imported", Chains::Der("root"));
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->Name(), "imported");
  EXPECT_EQ(imported->StorageList(), storage.GetCertificates());
  EXPECT_EQ(NamesOf(*std::make_unique<TScCryptoAPIStorage>()),
            (std::vector<std::string>{"imported"}));
  // Data that holds no certificate, PKCS #12 or not.
  for (const TBytes& data : {TBytes{}, TBytes{0x30, 0x03, 0x02, 0x01, 0x01},
                             x509_test::Str(ReadTextFile(Chains::PemPath("leaf")))}) {
    EXPECT_EQ(CodeOf([&] { storage.ImportCertificate("nothing", data); }), Code::seNonCertificate);
    EXPECT_EQ(MessageOf([&] { storage.ImportCertificate("nothing", data); }),
              "Data does not contain a certificate");
  }
  EXPECT_EQ(storage.GetCertificates()->GetCount(), 1);
}

// The PKCS #12 files of the reader's tests (tests/security/x509/data/
// make_pkcs12.sh): leaf, inter and root with leaf's key.
const std::string& Pkcs12Dir() {
  static const std::string dir = security_test::MadeOncePerBuild(
      std::string(ORVELLE_SOURCE_DIR) + "/tests/security/x509/data/make_pkcs12.sh", "x509-pkcs12");
  return dir;
}

TBytes Pkcs12File(const std::string& name) {
  return x509_test::ReadFileBytes(Pkcs12Dir() + "/" + name + ".p12");
}

// A PKCS #12 file exported without a password gives its first certificate,
// by ImportCertificate or carried by a certificate item; one that does not
// open says why.
TEST(CertStoreFiles, Pkcs12FilesGiveTheirFirstCertificate) {
  if (Pkcs12Dir().empty()) GTEST_SKIP() << "openssl cannot make the PKCS #12 files";
  StoreFolders folders;
  const TBytes leaf = security_test::FirstPemCertificate(Pkcs12Dir() + "/leaf.pem");
  // openssl's defaults (PBES2, AES-256-CBC, PBKDF2), -legacy (RC2-40 and
  // triple DES), and nothing encrypted.
  for (const char* file : {"empty", "empty_legacy", "plain"}) {
    SCOPED_TRACE(file);
    TScCryptoAPIStorage storage;
    storage.SetCertStoreName(file);
    auto imported = storage.ImportCertificate("from " + std::string(file), Pkcs12File(file));
    EXPECT_EQ(imported->GetRawData(), leaf);
    TScCryptoAPIStorage reader;
    reader.SetCertStoreName(file);
    ASSERT_EQ(NamesOf(reader), (std::vector<std::string>{"from " + std::string(file)}));
    EXPECT_EQ(reader.GetCertificates()->GetCertificate(0)->GetRawData(), leaf);
  }

  TScCryptoAPIStorage storage;
  auto carried = std::make_shared<TScCertificate>();
  EXPECT_EQ(CodeOf([&] { carried->SetRawData(Pkcs12File("empty")); }), Code::seWrongCertContext);
  carried->SetName("carried");
  storage.SaveItem(*carried);
  EXPECT_TRUE(carried->Ready());
  EXPECT_EQ(carried->GetRawData(), leaf);
  EXPECT_EQ(NamesOf(storage), (std::vector<std::string>{"carried"}));

  TBytes cut = Pkcs12File("empty");
  cut.resize(cut.size() / 2);
  struct Refused {
    const char* name;
    TBytes data;
    const char* reason;
  };
  const Refused refused[] = {
      {"a password", Pkcs12File("default"), ": Wrong PKCS #12 password, or the file was changed"},
      {"cut short", cut, ": PKCS #12 data is broken: "},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CodeOf([&] { storage.ImportCertificate("refused", r.data); }),
              Code::seNonCertificate);
    EXPECT_EQ(MessageOf([&] {
                storage.ImportCertificate("refused", r.data);
              }).rfind(std::string("Data does not contain a certificate") + r.reason, 0),
              0u);
  }
  EXPECT_EQ(NamesOf(storage), (std::vector<std::string>{"carried"}));
}

// Names that hold what a reader takes for a block line, blanks and text
// beyond ASCII: written, they read back as they were, with nothing skipped,
// and the store stays writable.
const char* const kAwkwardNames[] = {
    "Team -----BEGIN keys",
    "-----END CERTIFICATE-----",
    "six ------BEGIN CERTIFICATE----- dashes",
    "  blanks on both sides  ",
    " ",
    "Zertifikat f\xC3\xBCr \xC3\x84rzte \xE2\x9C\x93",
};

TEST(CertificateText, AwkwardNamesReadBack) {
  REQUIRE_STORE_CHAINS();
  std::vector<TScNamedCertificate> certificates;
  for (const char* name : kAwkwardNames) certificates.push_back({name, Chains::Der("leaf")});
  const TScCertificateText parsed = ParseCertificateText(CertificateText(certificates));
  EXPECT_EQ(parsed.Skipped, 0);
  EXPECT_EQ(parsed.OtherBlocks, 0);
  ASSERT_EQ(parsed.Certificates.size(), certificates.size());
  for (size_t i = 0; i < certificates.size(); ++i) {
    EXPECT_EQ(parsed.Certificates[i].FriendlyName, certificates[i].FriendlyName);
    EXPECT_EQ(parsed.Certificates[i].Der, certificates[i].Der);
  }
}

TEST(CertStoreFiles, AwkwardNamesKeepAStoreWritable) {
  REQUIRE_STORE_CHAINS();
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {{"file", Kind::ptFile}, {"folder", Kind::ptSystem}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolders folders;
    auto open = [&] {
      auto storage = std::make_unique<TScCryptoAPIStorage>();
      storage->SetCertProviderType(c.kind);
      storage->SetCertStoreName(c.kind == Kind::ptFile ? folders.File("store.pem") : "MY");
      return storage;
    };
    open()->GetCertificates()->Add(NamedCertificate("leaf", "leaf"));
    std::string current = "leaf";
    for (const char* name : kAwkwardNames) {
      SCOPED_TRACE(name);
      auto storage = open();
      auto certificate = storage->GetCertificates()->FindCertificate(current);
      ASSERT_NE(certificate, nullptr);
      certificate->SetName(name);
      current = name;
      auto again = open();
      EXPECT_EQ(NamesOf(*again), std::vector<std::string>{name});
      EXPECT_EQ(again->SkippedCount(), 0);
    }
    // Renamed back by a new storage: nothing of it became read-only.
    open()->GetCertificates()->FindCertificate(current)->SetName("leaf");
    EXPECT_EQ(NamesOf(*open()), std::vector<std::string>{"leaf"});
  }
}

TEST(CertificateText, WhatAWriteWouldLose) {
  REQUIRE_STORE_CHAINS();
  const std::string block = ReadTextFile(Chains::PemPath("root"));
  const std::string inter = ReadTextFile(Chains::PemPath("inter"));
  const size_t blockLines = std::count(block.begin(), block.end(), '\n');
  std::string withHeader = block;
  withHeader.insert(withHeader.find('\n') + 1, "Proc-Type: 4,ENCRYPTED\n");
  struct Case {
    const char* name;
    std::string text;
    size_t line;  // 0: nothing lost
    std::string what;
  };
  const Case cases[] = {
      {"as written",
       CertificateText(std::vector<TScNamedCertificate>{{"a-b", Chains::Der("root")}}), 0, ""},
      {"a name escaped otherwise", "Bag Attributes\n    friendlyName: \\x41-----END x\n" + block, 0,
       ""},
      {"a name without its Bag Attributes line", "friendlyName: a\n" + block, 0, ""},
      {"a name line indented otherwise", "Bag Attributes\n\tfriendlyName: a\n" + block, 0, ""},
      {"line ends of two characters", Crlf(block + inter), 0, ""},
      {"line ends of a carriage return alone",
       Ended("Bag Attributes\n    friendlyName: a\n" + block, "\r"), 0, ""},
      {"no line end at the end", block.substr(0, block.size() - 1), 0, ""},
      {"blank lines", "\n \n" + block + "\n\t\n" + inter + "\n", 0, ""},
      {"blanks around lines, Base64 in lines of 76", Loose(block) + Loose(inter), 0, ""},
      {"byte order marks", "\xEF\xBB\xBF" + block + "\xEF\xBB\xBF" + inter, 0, ""},
      {"a byte order mark before a name",
       "\xEF\xBB\xBF"
       "friendlyName: a\n" +
           block,
       0, ""},
      {"a second name", "Bag Attributes\n    friendlyName: a\n    friendlyName: b\n" + block, 2,
       "a second friendly name of one certificate"},
      {"a comment", block + "  # the intermediate\n" + inter, blockLines + 1, "a comment line"},
      {"text before the first block", "subject=/CN=x\n" + block, 1, "text before its first block"},
      {"text between blocks", block + "issuer=/CN=y\n" + inter, blockLines + 1,
       "text between its blocks"},
      {"an attribute", "Bag Attributes\n    localKeyID: 01\n" + block, 2,
       "an attribute other than a friendly name"},
      {"text after the last block", block + "trailing", blockLines + 1,
       "text after its last block"},
      {"a name after the last block", block + "friendlyName: x\n", blockLines + 1,
       "a friendly name after its last block"},
      {"a header inside a block", withHeader, 2,
       "text inside a certificate block besides its certificate"},
      {"another block", block + "-----BEGIN X509 CRL-----\nMAMCAQE=\n-----END X509 CRL-----\n",
       blockLines + 1, "a block labelled X509 CRL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TScNamedCertificate> read = ParseCertificateText(c.text).Certificates;
    const TScWriteLoss loss = WhatAWriteWouldLose(c.text, read);
    EXPECT_EQ(loss.Line, c.line);
    EXPECT_EQ(loss.What, c.what);
  }

  // The line end of a text is that of its first line; a text written in
  // it reads back as it was.
  EXPECT_EQ(LineEndOf(Crlf(block) + inter), "\r\n");
  EXPECT_EQ(LineEndOf(block + Crlf(inter)), "\n");
  EXPECT_EQ(LineEndOf(Ended(block, "\r") + inter), "\r");
  EXPECT_EQ(LineEndOf("no line end"), "\n");
  EXPECT_EQ(LineEndOf(Ended(block, "\r\r\n")), "\r\r\n");
  EXPECT_EQ(LineEndOf(Ended(block, "\r") + "\r\r"), "\r");
  const std::vector<TScNamedCertificate> named = {{"r", Chains::Der("root")},
                                                  {"", Chains::Der("inter")}};
  const std::string crlf = CertificateText(named, "\r\n");
  EXPECT_EQ(crlf, Crlf(CertificateText(named)));
  const TScCertificateText parsed = ParseCertificateText(crlf);
  ASSERT_EQ(parsed.Certificates.size(), 2u);
  EXPECT_EQ(parsed.Certificates[0].FriendlyName, "r");
  EXPECT_EQ(WhatAWriteWouldLose(crlf, parsed.Certificates).Line, 0u);
  // Blanks alone are no text: an empty store, not a DER certificate.
  EXPECT_EQ(ParseCertificateText("\xEF\xBB\xBF"
                                 "friendlyName: a\n" +
                                 block)
                .Certificates.at(0)
                .FriendlyName,
            "a");
  for (const char* text : {" \r\n\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF\r\n"}) {
    const TScCertificateText blank = ParseCertificateText(text);
    EXPECT_TRUE(blank.Certificates.empty());
    EXPECT_FALSE(blank.Der);
  }
}

// An end line that shares its dashes with the begin line ends no block:
// the block is counted as cut off, and reading raises nothing.
TEST(CertificateText, AnEndLineInsideTheBeginLineEndsNoBlock) {
  const TScCertificateText read =
      ParseCertificateText("-----BEGIN CERTIFICATE--------END CERTIFICATE-----\nMAMCAQE=\n");
  EXPECT_EQ(read.Certificates.size(), 0u);
  EXPECT_EQ(read.Skipped, 1);
}

TEST(CertificateText, NamesRoundTripAndOtherToolsReadThem) {
  REQUIRE_STORE_CHAINS();
  const std::vector<TScNamedCertificate> certificates = {
      {"plain name", Chains::Der("root")},
      {"line\nbreak, back\\slash \\x41, t\xC3\xA4st\t", Chains::Der("inter")},
      {"", Chains::Der("leaf")},
  };
  const std::string text = CertificateText(certificates);
  EXPECT_EQ(text.find("line\n"), std::string::npos);
  const TScCertificateText parsed = ParseCertificateText(text);
  ASSERT_EQ(parsed.Certificates.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed.Certificates[i].FriendlyName, certificates[i].FriendlyName);
    EXPECT_EQ(parsed.Certificates[i].Der, certificates[i].Der);
  }
  // A backslash that starts no escape stands for itself; the last name
  // before a block is its name.
  const TScCertificateText other =
      ParseCertificateText("friendlyName: first\r\n  friendlyName: C:\\certs\\x4\r\n" +
                           ReadTextFile(Chains::PemPath("root")));
  ASSERT_EQ(other.Certificates.size(), 1u);
  EXPECT_EQ(other.Certificates[0].FriendlyName, "C:\\certs\\x4");

  // Blocks without their end lines are counted, each looked at once.
  std::string unfinished;
  for (int i = 0; i < 100000; ++i) unfinished += "-----BEGIN CERTIFICATE-----\nMAMC\n";
  EXPECT_EQ(ParseCertificateText(unfinished).Skipped, 100000);

  // The attributes openssl writes out of a PKCS #12 file.
  StoreFolders folders;
  int status = -1;
  RunCommand("openssl pkcs12 -export -in '" + Chains::PemPath("leaf") + "' -inkey '" +
                 Chains::Dir() + "/leaf.key' -name 'Leaf of openssl' -passout pass: -out '" +
                 folders.File("leaf.p12") + "' 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  const std::string shown = RunCommand(
      "openssl pkcs12 -in '" + folders.File("leaf.p12") + "' -nokeys -passin pass: 2>/dev/null",
      &status);
  ASSERT_EQ(status, 0);
  const TScCertificateText fromOpenSsl = ParseCertificateText(shown);
  ASSERT_EQ(fromOpenSsl.Certificates.size(), 1u);
  EXPECT_EQ(fromOpenSsl.Certificates[0].FriendlyName, "Leaf of openssl");
  EXPECT_EQ(fromOpenSsl.Certificates[0].Der, Chains::Der("leaf"));
}

}  // namespace
}  // namespace orvelle
