#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/runtime/types.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

// Kinds of certificate store.
enum class TScCertProviderType : uint8_t {
  ptMemory,
  ptFile,
  ptRegistry,
  ptSystem,
  ptSystemRegistry,
  ptPhysical,
};

// Where a system store lives. This system keeps one set of trust anchors for
// everybody, so every location names the same stores.
enum class TScCertLocation : uint8_t {
  clCurrentUser,
  clCurrentUserGroupPolicy,
  clLocalMachine,
  clLocalMachineEnterprise,
  clLocalMachineGroupPolicy,
  clCurrentService,
  clServices,
  clUsers,
};

// The system certificate stores, read only:
//   "Root" - the system trust bundle: the file SSL_CERT_FILE names, else the
//            first of the usual distribution files, else the certificates
//            of SSL_CERT_DIR or /etc/ssl/certs, duplicates dropped;
//   "CA"   - intermediate certificates from the folder ORVELLE_CA_DIR names
//            (none when it is not set);
//   any other store is empty. Store names compare without regard to case.
//
// The certificates are read on first use (the first chain check), each
// listed as a ready certificate under its subject's display text; several
// may share a name. A block of the bundle that is not a certificate this
// system reads is skipped and counted, never breaking the others. Every
// change of a store setting drops the lists, so the next use reads afresh.
//
// Nothing is ever written: saving, deleting, renaming, clearing and
// flushing raise seChangingReadOnlyStorage. The store has no keys, users or
// CRLs.
class TScCryptoAPIStorage final : public TScStorage {
 public:
  TScCryptoAPIStorage();
  ~TScCryptoAPIStorage() override;

  TScCertProviderType CertProviderType() const;
  void SetCertProviderType(TScCertProviderType value);
  TScCertLocation CertLocation() const;
  void SetCertLocation(TScCertLocation value);
  // "MY" by default.
  std::string CertStoreName() const;
  void SetCertStoreName(const std::string& value);
  // No cryptographic providers are installed on this system: any name but
  // '' raises seCannotFindProviderName (after dropping the lists).
  std::string ProviderName() const;
  void SetProviderName(const std::string& value);
  // 1 while no provider is named.
  int32_t ProviderType() const;

  // Certificate blocks of the last read that were not certificates this
  // system reads.
  int SkippedCount() const;

  void Invalidate() override;
  // Raises seChangingReadOnlyStorage: these stores are never written.
  void Flush() override;

 protected:
  // Certificates are found again by their DER, else by name; keys raise
  // seNotOverriddenMethod.
  void InternalLoad(TScStorageItem& item) override;
  void InternalSave(TScStorageItem& item) override;
  void InternalDelete(TScStorageItem& item) override;
  void InternalRename(TScStorageItem& item, const std::string& newName, bool checkExists) override;
  // Certificates: every certificate of the store, ready; keys: none.
  void InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) override;
  void InternalClear() override;
  // The user and CRL lists do not exist here.
  std::shared_ptr<TScStorageList> CreateList(TScStorageListKind kind) override;

 private:
  struct TNamedCertificate {
    std::string Name;
    std::shared_ptr<TScCertificate> Certificate;
  };
  // Reads the store as configured now: every certificate ready, under its
  // subject's display text. The caller holds the storage's lock.
  std::vector<TNamedCertificate> ReadCertificates();
  [[noreturn]] static void RaiseReadOnly();

  TScCertProviderType providerType_ = TScCertProviderType::ptSystem;
  TScCertLocation location_ = TScCertLocation::clCurrentUser;
  std::string storeName_ = "MY";
  std::string providerName_;
  int32_t cryptoProviderType_ = 1;
  int skipped_ = 0;
};

}  // namespace orvelle
