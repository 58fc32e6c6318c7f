#include "security/x509/stores/system_cert_storage.h"

#include "security/runtime/exceptions.h"
#include "security/x509/stores/storage_lists.h"
#include "security/x509/stores/trust_bundle.h"

namespace orvelle {

namespace {

const char* ProviderTypeName(TScCertProviderType type) {
  switch (type) {
    case TScCertProviderType::ptMemory:
      return "ptMemory";
    case TScCertProviderType::ptFile:
      return "ptFile";
    case TScCertProviderType::ptRegistry:
      return "ptRegistry";
    case TScCertProviderType::ptSystem:
      return "ptSystem";
    case TScCertProviderType::ptSystemRegistry:
      return "ptSystemRegistry";
    case TScCertProviderType::ptPhysical:
      return "ptPhysical";
  }
  return "?";
}

// Where the DER of a store comes from.
TScTrustBundle ReadStore(const std::string& name) {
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

}  // namespace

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

int TScCryptoAPIStorage::SkippedCount() const {
  TCriticalSectionGuard guard(Lock());
  return skipped_;
}

void TScCryptoAPIStorage::Invalidate() {
  // Let go after the lock (see TakeLists); a setter calls this without it.
  TLists lists;
  TCriticalSectionGuard guard(Lock());
  lists = TakeLists();
  skipped_ = 0;
}

void TScCryptoAPIStorage::Flush() {
  RaiseReadOnly();
}

void TScCryptoAPIStorage::RaiseReadOnly() {
  throw EScError(TScErrorCode::seChangingReadOnlyStorage);
}

std::vector<TScCryptoAPIStorage::TNamedCertificate> TScCryptoAPIStorage::ReadCertificates() {
  switch (providerType_) {
    case TScCertProviderType::ptSystem:
    case TScCertProviderType::ptSystemRegistry:
    case TScCertProviderType::ptPhysical:
    case TScCertProviderType::ptMemory:
      break;
    case TScCertProviderType::ptFile:
    case TScCertProviderType::ptRegistry:
      throw InvalidOperationException(
          FormatMessage("Certificate stores of the kind %s are not supported on this system",
                        {std::string(ProviderTypeName(providerType_))}));
  }
  if (storeName_.empty() && providerType_ != TScCertProviderType::ptMemory) {
    throw EScError(TScErrorCode::seEmptyStorageName);
  }
  std::vector<TNamedCertificate> certificates;
  skipped_ = 0;
  if (providerType_ == TScCertProviderType::ptMemory) return certificates;  // a new memory store
  TScTrustBundle bundle = ReadStore(storeName_);
  skipped_ = bundle.Skipped;
  certificates.reserve(bundle.Certificates.size());
  for (const TBytes& der : bundle.Certificates) {
    auto certificate = std::make_shared<TScCertificate>();
    std::string name;
    try {
      certificate->SetRawData(der);
      name = certificate->GetSubject();
    } catch (const Exception&) {
      ++skipped_;
      continue;
    }
    certificates.push_back({std::move(name), std::move(certificate)});
  }
  return certificates;
}

void TScCryptoAPIStorage::InternalLoad(TScStorageItem& item) {
  auto* certificate = dynamic_cast<TScCertificate*>(&item);
  if (certificate == nullptr) throw EScError(TScErrorCode::seNotOverriddenMethod);
  const std::string name = item.Name();
  if (name.empty()) throw EScError(TScErrorCode::seNullName);
  // The DER a certificate keeps after its data was dropped finds it again
  // even among namesakes.
  const TBytes kept = certificate->GetRawData();
  const TScCertificate* found = nullptr;
  const auto candidates = ReadCertificates();
  for (const auto& candidate : candidates) {
    if (!kept.empty() && candidate.Certificate->RawData() == kept) {
      found = candidate.Certificate.get();
      break;
    }
    if (found == nullptr && candidate.Name == name) found = candidate.Certificate.get();
  }
  // Not found: the item stays without data, which its owner reports.
  if (found != nullptr) certificate->SetRawData(found->RawData());
}

void TScCryptoAPIStorage::InternalSave(TScStorageItem& /*item*/) {
  RaiseReadOnly();
}

void TScCryptoAPIStorage::InternalDelete(TScStorageItem& /*item*/) {
  RaiseReadOnly();
}

void TScCryptoAPIStorage::InternalRename(TScStorageItem& /*item*/, const std::string& /*newName*/,
                                         bool /*checkExists*/) {
  RaiseReadOnly();
}

void TScCryptoAPIStorage::InternalClear() {
  RaiseReadOnly();
}

void TScCryptoAPIStorage::InternalGetNames(TScStorageItemClass itemClass,
                                           TScStorageNameList& list) {
  if (itemClass == StorageItemClassOf<TScKey>()) return;
  if (itemClass != StorageItemClassOf<TScCertificate>()) {
    throw EScError(TScErrorCode::seNotOverriddenMethod);
  }
  for (auto& entry : ReadCertificates()) {
    entry.Certificate->SetName(entry.Name);  // still free: no list to rename it in
    list.push_back({std::move(entry.Name), std::move(entry.Certificate)});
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
