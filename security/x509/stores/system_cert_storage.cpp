#include "security/x509/stores/system_cert_storage.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/user_folders.h"
#include "security/x509/key.h"
#include "security/x509/pkcs12.h"
#include "security/x509/stores/cert_store_medium.h"
#include "security/x509/stores/storage_lists.h"
#include "security/x509/stores/trust_bundle.h"

namespace orvelle {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultMachineFolder = "/etc/orvelle";
constexpr const char* kStoresFolder = "certificate-stores";
constexpr const char* kRegistryFolder = "certificate-registry";

[[noreturn]] void RaiseNoKeyContainers() {
  throw InvalidOperationException(
      "Key containers are not supported on this system: keep keys in a file storage");
}

[[noreturn]] void RaiseInvalidSetting(const char* setting, int value) {
  throw Exception(FormatMessage(sc_messages::kInternalErrorInvalidValue,
                                {std::string("TScCryptoAPIStorage.Init"), std::string(setting),
                                 static_cast<long long>(value)}));
}

// The folder name of a location; null for a value outside the enumeration.
const char* LocationFolder(TScCertLocation location) {
  switch (location) {
    case TScCertLocation::clCurrentUser:
      return "current-user";
    case TScCertLocation::clCurrentUserGroupPolicy:
      return "current-user-group-policy";
    case TScCertLocation::clLocalMachine:
      return "local-machine";
    case TScCertLocation::clLocalMachineEnterprise:
      return "local-machine-enterprise";
    case TScCertLocation::clLocalMachineGroupPolicy:
      return "local-machine-group-policy";
    case TScCertLocation::clCurrentService:
      return "current-service";
    case TScCertLocation::clServices:
      return "services";
    case TScCertLocation::clUsers:
      return "users";
  }
  return nullptr;
}

bool IsCurrentUserLocation(TScCertLocation location) {
  return location == TScCertLocation::clCurrentUser ||
         location == TScCertLocation::clCurrentUserGroupPolicy;
}

// A store name, or one key of a registry path, as one folder name: ASCII
// letters in lower case, as names compare without regard to case; "/",
// "%" and NUL as "%" and two hexadecimal digits, and the names "." and
// ".." spelt so, so that a name never leads into another folder.
std::string FolderNameOf(std::string_view name) {
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  std::string folder;
  folder.reserve(name.size());
  for (const char c : name) {
    if (c == '/' || c == '%' || c == '\0') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto octet = static_cast<unsigned char>(c);
      folder += '%';
      folder += kHex[octet >> 4];
      folder += kHex[octet & 15];
    } else if (c >= 'A' && c <= 'Z') {
      folder += static_cast<char>(c - 'A' + 'a');
    } else {
      folder += c;
    }
  }
  return folder;
}

std::string MachineFolder() {
  const char* folder = std::getenv("ORVELLE_MACHINE_DIR");
  return folder != nullptr && folder[0] != '\0' ? folder : kDefaultMachineFolder;
}

// The folder of a system store; '' when the user's data folder is unknown.
std::string SystemStoreFolder(TScCertLocation location, const std::string& name) {
  std::string base;
  if (IsCurrentUserLocation(location)) {
    const std::string data = UserDataFolder();
    if (data.empty()) return {};
    base = data + "/orvelle/" + kStoresFolder;
  } else {
    base = MachineCertStoresFolder();
  }
  return base + "/" + LocationFolder(location) + "/" + FolderNameOf(name);
}

// The folder of a registry key path under the location's hive; '' when the
// location has no hive (or the user's configuration folder is unknown).
std::string RegistryFolder(TScCertLocation location, const std::string& keyPath) {
  std::string folder;
  switch (location) {
    case TScCertLocation::clCurrentUser: {
      const std::string config = UserConfigFolder();
      if (config.empty()) return {};
      folder = config + "/orvelle/" + kRegistryFolder + "/current-user";
      break;
    }
    case TScCertLocation::clLocalMachine:
      folder = MachineCertRegistryFolder() + "/local-machine";
      break;
    case TScCertLocation::clUsers:
      folder = MachineCertRegistryFolder() + "/users";
      break;
    default:
      return {};
  }
  size_t start = 0;
  while (start <= keyPath.size()) {
    size_t end = keyPath.find('\\', start);
    if (end == std::string::npos) end = keyPath.size();
    if (end > start) {
      folder += '/';
      folder += FolderNameOf(std::string_view(keyPath).substr(start, end - start));
    }
    start = end + 1;
  }
  return folder;
}

// What the system trusts already, under a store of that name.
TScTrustBundle SystemBase(const std::string& name) {
  if (SameStorageName(name, "Root")) {
    const std::string file = SystemTrustBundleFile();
    if (!file.empty()) return ReadTrustBundleFile(file);
    return ReadTrustBundleFolders(SystemTrustFolders());
  }
  if (SameStorageName(name, "CA")) {
    const std::string folders = IntermediateCertificateFolders();
    if (!folders.empty()) return ReadTrustBundleFolders(folders);
  }
  return {};
}

// The first certificate of a PKCS #12 file without a password, tried with
// the empty password and then with none (exporting programs mean one or
// the other); nullopt when Data is no PKCS #12 file or holds no
// certificate. A PKCS #12 file that neither opens raises seNonCertificate
// with the reader's reason (damaged, another password needed, a scheme not
// read).
std::optional<TBytes> FirstCertificateOfPKCS12(const TBytes& data) {
  std::optional<std::string> reason;
  for (const TPKCS12Password& password : {TPKCS12Password::FromUtf8(""), TPKCS12Password::None()}) {
    try {
      std::vector<TPKCS12Certificate> certificates = ReadPKCS12Certificates(data, password);
      if (certificates.empty()) return std::nullopt;
      return std::move(certificates.front().Der);
    } catch (const EScError& e) {
      if (e.ErrorCode() == TScErrorCode::seWrongPKCS12Context) return std::nullopt;
      reason = e.Message();
    }
  }
  throw EScError("%s: %s", {ScErrorText(TScErrorCode::seNonCertificate), *reason},
                 TScErrorCode::seNonCertificate);
}

// The name a certificate is listed under: its friendly name, else its
// subject's display text; nullopt for data that is no certificate.
std::optional<std::string> ListedName(const TScNamedCertificate& certificate) {
  if (!certificate.FriendlyName.empty()) return certificate.FriendlyName;
  TScCertificate decoded;
  try {
    decoded.SetRawData(certificate.Der);
    return decoded.GetSubject();
  } catch (const Exception&) {
    return std::nullopt;
  }
}

TBytes Sha1Of(const TBytes& der) {
  return CipherFactory::CreateHash(TScHashAlgorithm::haSHA1)->ComputeHash(der);
}

// The entry of the certificate with Digest that a change finds: among the
// changeable ones, the first listed under Name, else the first; a
// read-only one only when there is no other. Null when the store does not
// hold the certificate.
const TScStoreEntry* FindEntry(const std::vector<TScStoreEntry>& entries, const TBytes& digest,
                               const std::string& name) {
  const TScStoreEntry* found = nullptr;
  int rank = 0;  // 3 changeable and named, 2 changeable, 1 read-only
  for (const TScStoreEntry& entry : entries) {
    if (Sha1Of(entry.Certificate.Der) != digest) continue;
    const int here = entry.ReadOnly ? 1 : entry.Certificate.FriendlyName == name ? 3 : 2;
    if (here > rank) {
      rank = here;
      found = &entry;
    }
  }
  return found;
}

// The entry of the certificate Der, listed under Name, that a change acts
// on; null when the store does not hold it. One the store never changes
// raises seChangingReadOnlyStorage.
const TScStoreEntry* EntryToChange(const std::vector<TScStoreEntry>& entries, const TBytes& der,
                                   const std::string& name) {
  const TScStoreEntry* entry = der.empty() ? nullptr : FindEntry(entries, Sha1Of(der), name);
  if (entry != nullptr && entry->ReadOnly) RefuseChange(*entry);
  return entry;
}

}  // namespace

std::string MachineCertStoresFolder() {
  return MachineFolder() + "/" + kStoresFolder;
}

std::string MachineCertRegistryFolder() {
  return MachineFolder() + "/" + kRegistryFolder;
}

TBytes CertificateDerOf(const TBytes& data) {
  if (data.empty()) throw EScError(TScErrorCode::seNonCertificate);
  if (!TScCertificate::ReadingFault(data).Found()) return data;
  if (std::optional<TBytes> der = FirstCertificateOfPKCS12(data)) return *der;
  throw EScError(TScErrorCode::seNonCertificate);
}

TScCryptoAPIStorage::TScCryptoAPIStorage() = default;

TScCryptoAPIStorage::~TScCryptoAPIStorage() {
  NotifyDestroying();
  Invalidate();
}

TScCertProviderType TScCryptoAPIStorage::CertProviderType() const {
  TCriticalSectionGuard guard(Lock());
  return providerType_;
}

void TScCryptoAPIStorage::SetCertProviderType(TScCertProviderType value) {
  {
    TCriticalSectionGuard guard(Lock());
    if (providerType_ == value) return;
    providerType_ = value;
  }
  Invalidate();
}

TScCertLocation TScCryptoAPIStorage::CertLocation() const {
  TCriticalSectionGuard guard(Lock());
  return location_;
}

void TScCryptoAPIStorage::SetCertLocation(TScCertLocation value) {
  {
    TCriticalSectionGuard guard(Lock());
    if (location_ == value) return;
    location_ = value;
  }
  Invalidate();
}

std::string TScCryptoAPIStorage::CertStoreName() const {
  TCriticalSectionGuard guard(Lock());
  return storeName_;
}

void TScCryptoAPIStorage::SetCertStoreName(const std::string& value) {
  {
    TCriticalSectionGuard guard(Lock());
    if (storeName_ == value) return;
    storeName_ = value;
  }
  Invalidate();
}

std::string TScCryptoAPIStorage::ProviderName() const {
  TCriticalSectionGuard guard(Lock());
  return providerName_;
}

void TScCryptoAPIStorage::SetProviderName(const std::string& value) {
  {
    TCriticalSectionGuard guard(Lock());
    if (providerName_ == value) return;
  }
  Invalidate();
  if (!value.empty()) throw EScError(TScErrorCode::seCannotFindProviderName);
  TCriticalSectionGuard guard(Lock());
  cryptoProviderType_ = 1;
  providerName_ = value;
}

int32_t TScCryptoAPIStorage::ProviderType() const {
  TCriticalSectionGuard guard(Lock());
  return cryptoProviderType_;
}

void TScCryptoAPIStorage::Assign(const TScCryptoAPIStorage& source) {
  if (&source == this) return;
  TScCertProviderType providerType;
  TScCertLocation location;
  std::string storeName;
  std::string providerName;
  {
    TCriticalSectionGuard guard(source.Lock());
    providerType = source.providerType_;
    location = source.location_;
    storeName = source.storeName_;
    providerName = source.providerName_;
  }
  SetReadOnly(source.ReadOnly());
  SetProviderName(providerName);
  SetCertProviderType(providerType);
  SetCertLocation(location);
  SetCertStoreName(storeName);
}

std::shared_ptr<TScCertificate> TScCryptoAPIStorage::ImportCertificate(const std::string& name,
                                                                       const TBytes& data) {
  // A read-only storage refuses before the data is even looked at.
  CheckReadOnly();
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(CertificateDerOf(data));
  certificate->SetName(name);
  GetCertificates()->Add(certificate);
  return certificate;
}

int TScCryptoAPIStorage::SkippedCount() const {
  TCriticalSectionGuard guard(Lock());
  return skipped_;
}

void TScCryptoAPIStorage::Invalidate() {
  // Let go after the lock (see TakeLists); a setter calls this without it.
  TLists lists;
  std::unique_ptr<TScCertStoreMedium> store;
  TCriticalSectionGuard guard(Lock());
  lists = TakeLists();
  store = std::move(store_);
  skipped_ = 0;
}

void TScCryptoAPIStorage::Flush() {
  TCriticalSectionGuard guard(Lock());
  CheckReadOnly();
  if (store_) store_->Flush();
}

std::unique_ptr<TScCertStoreMedium> TScCryptoAPIStorage::OpenStore() {
  const auto kind = static_cast<int>(providerType_);
  if (kind > static_cast<int>(TScCertProviderType::ptPhysical)) {
    RaiseInvalidSetting("CertProviderType", kind);
  }
  if (storeName_.empty() && providerType_ != TScCertProviderType::ptMemory) {
    throw EScError(TScErrorCode::seEmptyStorageName);
  }
  switch (providerType_) {
    case TScCertProviderType::ptMemory:
      return OpenMemoryStore();
    case TScCertProviderType::ptFile: {
      std::string path = storeName_;
      const std::string programFolder = ProgramFolder();
      if (path[0] == '.' && !programFolder.empty()) path = programFolder + "/" + path;
      return OpenStoreFile(path, ReadOnly());
    }
    case TScCertProviderType::ptRegistry: {
      const std::string folder = RegistryFolder(location_, storeName_);
      if (folder.empty()) throw EScError(TScErrorCode::seCannotOpenRegistry);
      std::error_code ec;
      if (!fs::is_directory(folder, ec)) {
        // A key that is missing is made, unless nothing may be written.
        if (ReadOnly() || !fs::create_directories(folder, ec) || ec) {
          throw EScError(TScErrorCode::seCannotOpenRegistry);
        }
      }
      return OpenStoreFolder(folder, {}, 0);
    }
    case TScCertProviderType::ptSystem:
    case TScCertProviderType::ptSystemRegistry:
    case TScCertProviderType::ptPhysical:
      break;
  }
  if (LocationFolder(location_) == nullptr) {
    RaiseInvalidSetting("CertLocation", static_cast<int>(location_));
  }
  TScTrustBundle base = SystemBase(storeName_);
  return OpenStoreFolder(SystemStoreFolder(location_, storeName_), std::move(base.Certificates),
                         base.Skipped);
}

TScCertStoreMedium& TScCryptoAPIStorage::Store() {
  if (!store_) store_ = OpenStore();
  return *store_;
}

void TScCryptoAPIStorage::InternalLoad(TScStorageItem& item) {
  auto* certificate = dynamic_cast<TScCertificate*>(&item);
  if (certificate == nullptr) throw EScError(TScErrorCode::seNotOverriddenMethod);
  const std::string name = item.Name();
  if (name.empty()) throw EScError(TScErrorCode::seNullName);
  // The DER a certificate keeps after its data was dropped finds it again
  // even among namesakes; else the first certificate listed under the name.
  const TBytes kept = certificate->GetRawData();
  std::optional<TBytes> found;
  for (const TScStoreEntry& entry : Store().Entries()) {
    const TBytes& der = entry.Certificate.Der;
    if (!kept.empty() && der == kept) {
      found = der;
      break;
    }
    if (!found && ListedName(entry.Certificate) == name) found = der;
  }
  // Not found: the item stays without data, which its owner reports.
  if (found) certificate->SetRawData(*found);
}

void TScCryptoAPIStorage::InternalSave(TScStorageItem& item) {
  if (dynamic_cast<TScKey*>(&item) != nullptr) RaiseNoKeyContainers();
  auto* certificate = dynamic_cast<TScCertificate*>(&item);
  if (certificate == nullptr) throw EScError(TScErrorCode::seNotOverriddenMethod);
  const bool ready = certificate->Ready();
  const TBytes der =
      ready ? certificate->GetRawData() : CertificateDerOf(certificate->GetRawData());
  Store().Add({item.Name(), der});
  // An item that came with other data holds the certificate stored.
  if (!ready) certificate->SetRawData(der);
}

void TScCryptoAPIStorage::InternalDelete(TScStorageItem& item) {
  if (dynamic_cast<TScKey*>(&item) != nullptr) RaiseNoKeyContainers();
  auto* certificate = dynamic_cast<TScCertificate*>(&item);
  if (certificate == nullptr) throw EScError(TScErrorCode::seNotOverriddenMethod);
  const TBytes der = certificate->GetRawData();
  if (der.empty()) return;  // never loaded: nothing of it in the store
  const std::string name = item.Name();
  TScCertStoreMedium& store = Store();
  store.Change([&](const std::vector<TScStoreEntry>& entries) {
    const TScStoreEntry* entry = EntryToChange(entries, der, name);
    if (entry == nullptr) throw EScError(TScErrorCode::seCannotFindCertificate);
    store.Remove(*entry);
  });
}

void TScCryptoAPIStorage::InternalRename(TScStorageItem& item, const std::string& newName,
                                         bool checkExists) {
  if (dynamic_cast<TScKey*>(&item) != nullptr) RaiseNoKeyContainers();
  auto* certificate = dynamic_cast<TScCertificate*>(&item);
  if (certificate == nullptr) throw EScError(TScErrorCode::seNotOverriddenMethod);
  const TBytes der = certificate->GetRawData();
  const std::string name = item.Name();
  TScCertStoreMedium& store = Store();
  store.Change([&](const std::vector<TScStoreEntry>& entries) {
    const TScStoreEntry* entry = EntryToChange(entries, der, name);
    if (entry != nullptr) {
      store.Rename(*entry, newName);
    } else if (checkExists) {
      throw EScError(TScErrorCode::seCannotFindCertificate);
    }
  });
}

void TScCryptoAPIStorage::InternalClear() {
  // The lists show what is left, whether or not everything could go.
  try {
    TCriticalSectionGuard guard(Lock());
    Store().Clear();
  } catch (...) {
    Invalidate();
    throw;
  }
  Invalidate();
}

void TScCryptoAPIStorage::InternalGetNames(TScStorageItemClass itemClass,
                                           TScStorageNameList& list) {
  if (itemClass == StorageItemClassOf<TScKey>()) return;
  if (itemClass != StorageItemClassOf<TScCertificate>()) {
    throw EScError(TScErrorCode::seNotOverriddenMethod);
  }
  TScCertStoreMedium& store = Store();
  const std::vector<TScStoreEntry> entries = store.Entries();
  skipped_ = store.Skipped();
  for (const TScStoreEntry& entry : entries) {
    list.push_back({entry.Certificate.FriendlyName, nullptr, entry.Certificate.Der});
  }
}

void TScCryptoAPIStorage::InternalMakeItems(TScStorageItemClass itemClass,
                                            TScStorageNameList& list) {
  if (itemClass != StorageItemClassOf<TScCertificate>()) return;
  int unreadable = 0;
  TScStorageNameList made;
  made.reserve(list.size());
  for (TScStorageNameEntry& entry : list) {
    auto certificate = std::make_shared<TScCertificate>();
    std::string name = std::move(entry.Name);
    try {
      certificate->SetRawData(entry.Data);
      if (name.empty()) name = certificate->GetSubject();
    } catch (const Exception&) {
      ++unreadable;
      continue;
    }
    certificate->SetName(name);  // still free: no list to rename it in
    made.push_back({std::move(name), std::move(certificate), {}});
  }
  list = std::move(made);
  if (unreadable != 0) {
    TCriticalSectionGuard guard(Lock());
    skipped_ += unreadable;
  }
}

std::shared_ptr<TScStorageList> TScCryptoAPIStorage::CreateList(TScStorageListKind kind) {
  switch (kind) {
    case TScStorageListKind::slUsers:
      throw EScError(TScErrorCode::seCryptoAPIStorageNotSupportUsers);
    case TScStorageListKind::slCRLs:
      throw EScError(TScErrorCode::seCryptoAPIStorageNotSupportCRLs);
    case TScStorageListKind::slKeys:
    case TScStorageListKind::slCertificates:
      break;
  }
  return TScStorage::CreateList(kind);
}

}  // namespace orvelle
