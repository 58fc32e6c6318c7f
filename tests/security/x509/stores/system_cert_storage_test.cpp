// The system certificate stores over a fixture bundle and folder made in a
// temporary folder, and over the real system bundle when there is one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "security/runtime/exceptions.h"
#include "security/support/store_folders.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/key.h"
#include "security/x509/stores/storage_lists.h"
#include "security/x509/stores/support/threads_at_once.h"
#include "security/x509/stores/system_cert_storage.h"
#include "security/x509/stores/trust_bundle.h"
#include "security/x509/support/x509_test_support.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using asn1_test::ErrorOf;
using security_test::StoreFolders;
using x509_test::Chains;
using x509_test::ReadTextFile;
using x509_test::TempDir;
using x509_test::WriteFileText;
using E = TScErrorCode;
using orvelle_test::ScopedEnv;

#define REQUIRE_CHAINS() \
  if (!Chains::Available()) GTEST_SKIP() << "openssl cannot make the test chains"

std::string Pem(std::string_view name) {
  return ReadTextFile(Chains::PemPath(name));
}

std::string Relabel(std::string pem, const std::string& label) {
  for (const char* marker : {"-----BEGIN ", "-----END "}) {
    const std::string from = std::string(marker) + "CERTIFICATE-----";
    pem.replace(pem.find(from), from.size(), std::string(marker) + label + "-----");
  }
  return pem;
}

// A bundle of PEM, TRUSTED and X509 blocks, a malformed block, a private
// key, a duplicate and a block cut off at the end.
std::string FixtureBundle() {
  return "# a comment\n" + Pem("root") + Relabel(Pem("inter"), "X509 CERTIFICATE") +
         "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n" +
         ReadTextFile(Chains::Dir() + "/p256.key") +
         x509_test::RunCommand("openssl x509 -in '" + Chains::PemPath("root_p256") +
                               "' -trustout -addtrust serverAuth") +
         Pem("root") + "-----BEGIN CERTIFICATE-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOC\n";
}

std::unique_ptr<TScCryptoAPIStorage> Store(const std::string& name) {
  auto storage = std::make_unique<TScCryptoAPIStorage>();
  storage->SetCertStoreName(name);
  return storage;
}

TEST(SystemCertStorage, FixtureBundle) {
  REQUIRE_CHAINS();
  StoreFolders folders;
  TempDir dir;
  WriteFileText(dir.File("bundle.pem"), FixtureBundle());
  ScopedEnv file("SSL_CERT_FILE", dir.File("bundle.pem"));

  auto storage = Store("Root");
  auto list = storage->GetCertificates();
  ASSERT_EQ(list->GetCount(), 4);
  EXPECT_EQ(storage->SkippedCount(), 2);  // the malformed block, the cut block
  const char* kNames[] = {"Orvelle Test Root", "Orvelle Test Inter", "Orvelle P-256 Root",
                          "Orvelle Test Root"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->GetName(i), kNames[i]);
    EXPECT_TRUE(list->GetCertificate(i)->Ready());
  }
  EXPECT_EQ(list->GetCertificate(2)->GetRawData(), Chains::Der("root_p256"));
  EXPECT_EQ(list->FindCertificate("orvelle test inter")->GetRawData(), Chains::Der("inter"));

  // An item that dropped its data finds it again.
  auto item = list->GetCertificate(1);
  item->SetReady(false);
  EXPECT_EQ(item->GetSubject(), "Orvelle Test Inter");
}

TEST(SystemCertStorage, StoreNamesAndSources) {
  REQUIRE_CHAINS();
  StoreFolders folders;
  TempDir dir;
  std::filesystem::create_directory(dir.File("ca"));
  WriteFileText(dir.File("ca/inter.pem"), Pem("inter"));
  std::filesystem::create_symlink("inter.pem", dir.File("ca/5a1e2f3c.0"));
  WriteFileText(dir.File("ca/README"), "not a certificate\n");
  {
    std::ofstream der(dir.File("root.der"), std::ios::binary);
    const TBytes bytes = Chains::Der("root");
    der.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ScopedEnv file("SSL_CERT_FILE", dir.File("root.der"));
  ScopedEnv ca("ORVELLE_CA_DIR", dir.File("ca"));

  // Names without regard to case, every location alike.
  auto storage = Store("rOOt");
  storage->SetCertLocation(TScCertLocation::clLocalMachine);
  ASSERT_EQ(storage->GetCertificates()->GetCount(), 1);
  EXPECT_EQ(storage->GetCertificates()->GetCertificate(0)->GetRawData(), Chains::Der("root"));

  // A change of store drops the lists: "CA" lists the folder, one link and
  // one file of the same certificate counted once, the README skipped.
  auto old = storage->GetCertificates();
  storage->SetCertStoreName("CA");
  auto list = storage->GetCertificates();
  EXPECT_NE(list, old);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetName(0), "Orvelle Test Inter");
  EXPECT_EQ(storage->SkippedCount(), 1);

  storage->SetCertStoreName("MY");
  EXPECT_EQ(storage->GetCertificates()->GetCount(), 0);
  {
    ScopedEnv noCa("ORVELLE_CA_DIR", std::nullopt);
    EXPECT_EQ(Store("CA")->GetCertificates()->GetCount(), 0);
  }
  {
    ScopedEnv missing("SSL_CERT_FILE", dir.File("missing.pem"));
    EXPECT_EQ(Store("Root")->GetCertificates()->GetCount(), 0);
  }
  // An empty store name fails at first use, not when it is set.
  storage->SetCertStoreName("");
  EXPECT_EQ(ErrorOf([&] { storage->GetCertificates(); }), E::seEmptyStorageName);
  storage->SetCertProviderType(TScCertProviderType::ptFile);
  EXPECT_EQ(ErrorOf([&] { storage->GetCertificates(); }), E::seEmptyStorageName);
  storage->SetCertProviderType(TScCertProviderType::ptRegistry);
  EXPECT_EQ(ErrorOf([&] { storage->GetCertificates(); }), E::seEmptyStorageName);
  // A memory store needs no name, and holds nothing of the system's.
  storage->SetCertProviderType(TScCertProviderType::ptMemory);
  EXPECT_EQ(storage->GetCertificates()->GetCount(), 0);
  storage->SetCertStoreName("Root");
  EXPECT_EQ(storage->GetCertificates()->GetCount(), 0);
}

// The store folders in a temporary folder, and the system's "Root" over a
// bundle of the test root alone.
class RootBundleScope {
 public:
  RootBundleScope() { WriteFileText(Bundle(), Pem("root")); }
  const StoreFolders& Folders() const { return folders_; }
  std::string Bundle() const { return folders_.File("bundle.pem"); }

 private:
  StoreFolders folders_;
  ScopedEnv file_{"SSL_CERT_FILE", folders_.File("bundle.pem")};
};

TEST(SystemCertStorage, DefaultsAndRefusals) {
  REQUIRE_CHAINS();
  RootBundleScope scope;

  TScCryptoAPIStorage storage;
  EXPECT_EQ(storage.CertProviderType(), TScCertProviderType::ptSystem);
  EXPECT_EQ(storage.CertLocation(), TScCertLocation::clCurrentUser);
  EXPECT_EQ(storage.CertStoreName(), "MY");
  EXPECT_EQ(storage.ProviderName(), "");
  EXPECT_EQ(storage.ProviderType(), 1);
  EXPECT_FALSE(storage.ReadOnly());
  EXPECT_EQ(ErrorOf([&] { storage.SetProviderName("Microsoft Base Cryptographic Provider"); }),
            E::seCannotFindProviderName);
  EXPECT_EQ(storage.ProviderName(), "");

  EXPECT_EQ(ErrorOf([&] { storage.GetCRLs(); }), E::seCryptoAPIStorageNotSupportCRLs);
  EXPECT_EQ(ErrorOf([&] { storage.GetUsers(); }), E::seCryptoAPIStorageNotSupportUsers);
  // No key containers: the list is empty and takes no key.
  EXPECT_EQ(storage.GetKeys()->GetCount(), 0);
  auto key = std::make_shared<TScKey>();
  key->GenerateEC(TScECName::secp256r1);
  key->SetName("key");
  EXPECT_THROW(storage.GetKeys()->Add(key), InvalidOperationException);
  EXPECT_EQ(storage.GetKeys()->GetCount(), 0);

  // What the system trusts is never changed, whether or not the storage is
  // marked read-only.
  storage.SetCertStoreName("Root");
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    storage.SetReadOnly(readOnly);
    auto list = storage.GetCertificates();
    auto root = list->GetCertificate(0);
    EXPECT_EQ(ErrorOf([&] { root->SetName("renamed"); }), E::seChangingReadOnlyStorage);
    EXPECT_EQ(ErrorOf([&] { list->Remove(root.get()); }), E::seChangingReadOnlyStorage);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetName(0), "Orvelle Test Root");
  }
  // Marked read-only, it refuses every change.
  auto list = storage.GetCertificates();
  auto extra = std::make_shared<TScCertificate>();
  extra->SetRawData(Chains::Der("leaf"));
  extra->SetName("extra");
  EXPECT_EQ(ErrorOf([&] { list->Add(extra); }), E::seChangingReadOnlyStorage);
  EXPECT_EQ(ErrorOf([&] { storage.ImportCertificate("extra", Chains::Der("leaf")); }),
            E::seChangingReadOnlyStorage);
  EXPECT_EQ(ErrorOf([&] { list->Clear(); }), E::seChangingReadOnlyStorage);
  EXPECT_EQ(ErrorOf([&] { storage.Clear(); }), E::seChangingReadOnlyStorage);
  EXPECT_EQ(ErrorOf([&] { storage.Flush(); }), E::seChangingReadOnlyStorage);
  EXPECT_EQ(list->GetCount(), 1);
  // Nothing was written anywhere, and the bundle is as it was.
  EXPECT_FALSE(std::filesystem::exists(scope.Folders().Data()));
  EXPECT_FALSE(std::filesystem::exists(scope.Folders().Home()));
  EXPECT_EQ(ReadTextFile(scope.Bundle()), Pem("root"));

  // Not marked, it takes certificates of its own beside the system's; a
  // clear removes those and leaves the system's.
  storage.SetReadOnly(false);
  storage.GetCertificates()->Add(extra);
  EXPECT_EQ(ErrorOf([&] { storage.ImportCertificate("again", Chains::Der("root")); }),
            E::seObjectAlreadyExists);
  EXPECT_NO_THROW(storage.Flush());
  storage.SetCertStoreName("CA");
  storage.SetCertStoreName("Root");
  ASSERT_EQ(storage.GetCertificates()->GetCount(), 2);
  EXPECT_EQ(storage.GetCertificates()->GetName(1), "extra");
  storage.Clear();
  ASSERT_EQ(storage.GetCertificates()->GetCount(), 1);
  EXPECT_EQ(storage.GetCertificates()->GetName(0), "Orvelle Test Root");
  EXPECT_EQ(ReadTextFile(scope.Bundle()), Pem("root"));
}

// The checker's storage: the machine's "Root", read-only. An add is refused
// before anything is looked up or written.
TEST(SystemCertStorage, CheckersRootRefusesAnAddBeforeTouchingAnything) {
  REQUIRE_CHAINS();
  RootBundleScope scope;
  TScCryptoAPIStorage storage;
  storage.SetCertProviderType(TScCertProviderType::ptSystem);
  storage.SetCertStoreName("Root");
  storage.SetCertLocation(TScCertLocation::clLocalMachine);
  storage.SetReadOnly(true);
  auto leaf = std::make_shared<TScCertificate>();
  leaf->SetRawData(Chains::Der("leaf"));
  leaf->SetName("leaf");
  // Straight to the storage, as the list would after its own checks.
  EXPECT_EQ(ErrorOf([&] { storage.SaveItem(*leaf); }), E::seChangingReadOnlyStorage);
  EXPECT_EQ(ErrorOf([&] { storage.GetCertificates()->Add(leaf); }), E::seChangingReadOnlyStorage);
  EXPECT_EQ(storage.GetCertificates()->GetCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(scope.Folders().Machine()));
}

TEST(SystemCertStorage, FindsTheIssuersOfAChain) {
  REQUIRE_CHAINS();
  StoreFolders folders;
  TempDir dir;
  WriteFileText(dir.File("bundle.pem"), Pem("root_p256") + Pem("root"));
  std::filesystem::create_directory(dir.File("ca"));
  WriteFileText(dir.File("ca/inter.pem"), Pem("inter_impostor") + Pem("inter"));
  ScopedEnv file("SSL_CERT_FILE", dir.File("bundle.pem"));
  ScopedEnv ca("ORVELLE_CA_DIR", dir.File("ca"));
  auto root = Store("Root");
  auto intermediates = Store("CA");

  TScCertificate leaf;
  leaf.SetRawData(Chains::Der("leaf"));
  auto inter =
      intermediates->GetCertificates()->FindCertificateBySubject(*leaf.GetIssuerName(), &leaf);
  ASSERT_NE(inter, nullptr);
  EXPECT_EQ(inter->GetRawData(), Chains::Der("inter"));  // the namesake that signed it
  auto anchor = root->GetCertificates()->FindCertificateBySubject(*inter->GetIssuerName());
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->GetRawData(), Chains::Der("root"));
  EXPECT_EQ(root->GetCertificates()->FindCertificateBySubject(*leaf.GetSubjectName()), nullptr);
}

// A certificate saved on its own (SaveToStorage, as Assign does), one
// reloaded (its lock held while the storage loads it) and one renamed in
// its list, all at once: every path takes the item's lock before the
// storage's, so this finishes.
TEST(SystemCertStorage, ItemLocksComeBeforeTheStorages) {
  REQUIRE_CHAINS();
  TScCryptoAPIStorage storage;
  storage.SetCertProviderType(TScCertProviderType::ptMemory);
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(Chains::Der("leaf"));
  certificate->SetName("leaf");
  storage.GetCertificates()->Add(certificate);
  constexpr int kRounds = 200;
  stores_test::RunAtOnce(
      3,
      [&](int which) {
        for (int i = 0; i < kRounds; ++i) {
          try {
            if (which == 0) certificate->SaveToStorage();  // the store holds it: refused
            if (which == 1) {
              certificate->SetReady(false);
              certificate->CheckReady();
            }
            if (which == 2) certificate->SetName(i % 2 == 0 ? "leaf renamed" : "leaf");
          } catch (const EScError&) {
          }
        }
      },
      "a certificate and its storage deadlocked");
  certificate->CheckReady();
  EXPECT_EQ(certificate->GetRawData(), Chains::Der("leaf"));
  EXPECT_EQ(storage.GetCertificates()->GetCount(), 1);
}

TEST(SystemCertStorage, SystemBundle) {
  StoreFolders folders;
  ScopedEnv file("SSL_CERT_FILE", std::nullopt);
  const std::string path = SystemTrustBundleFile();
  if (path.empty()) GTEST_SKIP() << "no system trust bundle";
  const std::string text = ReadTextFile(path);
  int blocks = 0;
  for (size_t at = 0; (at = text.find("-----BEGIN CERTIFICATE-----", at)) != std::string::npos;
       ++at) {
    ++blocks;
  }
  auto storage = Store("Root");
  auto list = storage->GetCertificates();
  EXPECT_EQ(list->GetCount(), blocks);
  EXPECT_EQ(storage->SkippedCount(), 0);
}

TEST(TrustBundle, Limits) {
  TempDir dir;
  // One byte over the file limit: skipped as a whole, without reading it.
  { std::ofstream big(dir.File("big.pem")); }
  std::filesystem::resize_file(dir.File("big.pem"), kMaxTrustFileBytes + 1);
  TScTrustBundle big = ReadTrustBundleFile(dir.File("big.pem"));
  EXPECT_EQ(big.Certificates.size(), 0u);
  EXPECT_EQ(big.Skipped, 1);

  // A folder with one entry too many: the rest is not read.
  std::filesystem::create_directory(dir.File("many"));
  for (size_t i = 0; i < kMaxTrustFolderFiles; ++i) {
    std::ofstream(dir.File("many/" + std::to_string(i)));
  }
  EXPECT_EQ(ReadTrustBundleFolders(dir.File("many")).Skipped, 0);
  std::ofstream(dir.File("many/one-more"));
  EXPECT_EQ(ReadTrustBundleFolders(dir.File("many")).Skipped, 1);
}

TEST(TrustBundle, TextAfterTheLastBlockIsNotDer) {
  const std::string block = "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n";
  TScTrustBundle b = ParseTrustBundle(block + "\x30\x03\x02\x01\x01 trailing");
  ASSERT_EQ(b.Certificates.size(), 1u);
  EXPECT_EQ(b.Certificates[0], asn1_test::Hex("3003020101"));
  // Without any block the text is DER.
  b = ParseTrustBundle("\x30\x03\x02\x01\x01");
  EXPECT_EQ(b.Certificates.size(), 1u);
  // Other labels are passed over; a block without its end is counted.
  b = ParseTrustBundle("-----BEGIN PRIVATE KEY-----\nAA==\n-----END PRIVATE KEY-----\n" + block +
                       "-----BEGIN CERTIFICATE-----\nMAMC");
  EXPECT_EQ(b.Certificates.size(), 1u);
  EXPECT_EQ(b.Skipped, 1);
}

}  // namespace
}  // namespace orvelle
