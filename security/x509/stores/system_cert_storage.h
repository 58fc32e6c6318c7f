#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/runtime/types.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

class TScCertStoreMedium;

// Kinds of certificate store.
enum class TScCertProviderType : uint8_t {
  ptMemory,
  ptFile,
  ptRegistry,
  ptSystem,
  ptSystemRegistry,
  ptPhysical,
};

// Where a system store lives: the first two locations are the current
// user's, the others the machine's.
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

// The system's certificate stores, and stores of the same kinds in memory,
// in a file and in a folder standing in for a registry key. A store holds
// certificates, each listed under its friendly name, or its subject's
// display text when it has none; several may share a name, and a search by
// name finds the first.
//
//   ptSystem, ptSystemRegistry, ptPhysical: one store per location and
//     name (names compare without regard to case), one file per
//     certificate in the folder <base>/<location>/<name>: for the current
//     user's locations <base> is UserDataFolder()/orvelle/certificate-stores,
//     for the machine's MachineCertStoresFolder(). Over that folder "Root"
//     lists the system trust bundle first (SSL_CERT_FILE, else the
//     distribution's bundle, else SSL_CERT_DIR or /etc/ssl/certs) and "CA"
//     the intermediates of ORVELLE_CA_DIR, at every location: those are
//     listed and loaded, never changed (seChangingReadOnlyStorage).
//   ptMemory: a store that lives until the storage is freed or a setting
//     changes.
//   ptFile: CertStoreName is a file of the same text form (a name that
//     starts with "." lies in the program's folder). A read-only storage
//     only reads it; otherwise it is created when missing and written
//     whole, durably, at every change, keeping its line ends, mode bits
//     and (as far as the writer may) its owner and group.
//
// Every change of a file or folder store reads, changes and writes it
// under a lock that all its writers take, in this process or another (a
// hidden ".<name>.lock" beside the file, ".lock" in the folder), so that no
// writer's change is lost; a writer waits up to kStoreLockWait for another
// and then raises.
//   ptRegistry: CertStoreName is a key path ("\"-separated) under the hive
//     of the location, a folder like a system store's: the current user's
//     under UserConfigFolder()/orvelle/certificate-registry/current-user,
//     the machine's and the users' under MachineCertRegistryFolder(); any
//     other location has no hive (seCannotOpenRegistry). A missing key is
//     made, unless the storage is read-only (seCannotOpenRegistry).
//
// Every file is a certificate text (certificate_text.h): PEM blocks with
// their friendly names beside them, which openssl and other tools read.
// Every file is listed as far as it holds certificates, whatever else it
// holds and however the storage was opened. A store writes back a file in
// any form (line ends, blank lines, a last line without its end), but
// never one it would lose something of (a comment, another block, a
// trusted certificate's trust settings, a file that is not PEM): such a
// change raises seChangingReadOnlyStorage, saying what would be lost, and
// leaves the file as it is.
//
// The store is opened on first use (an empty CertStoreName raises
// seEmptyStorageName then, except for ptMemory) and stays open until a
// setting changes, which drops the lists too, so the next use reads
// afresh. A certificate that cannot be read is skipped and counted, never
// breaking the others. Key containers are left out: the Keys list is
// empty; there are no Users or CRLs lists.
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

  // Takes Source's ReadOnly, ProviderName, CertProviderType, CertLocation
  // and CertStoreName.
  void Assign(const TScCryptoAPIStorage& source);

  // Saves the certificate that Data holds under Name and returns it as
  // listed: the way in for a certificate file at hand, DER, or PKCS #12
  // (.p12, .pfx) without a password as CertificateDerOf reads it. Anything
  // else raises seNonCertificate "Data does not contain a certificate".
  std::shared_ptr<TScCertificate> ImportCertificate(const std::string& name, const TBytes& data);

  // Certificate blocks and files of the last read that were not
  // certificates this system reads.
  int SkippedCount() const;

  void Invalidate() override;
  // Raises on a read-only storage; writes a ptFile store whole.
  void Flush() override;

 protected:
  // Certificates are found again by their DER, else by name; keys raise
  // seNotOverriddenMethod.
  void InternalLoad(TScStorageItem& item) override;
  // Adds the certificate under the item's name as its friendly name; one
  // the store holds already raises seObjectAlreadyExists.
  void InternalSave(TScStorageItem& item) override;
  // Finds the certificate by its SHA-1 digest; seCannotFindCertificate when
  // it is gone.
  void InternalDelete(TScStorageItem& item) override;
  // Gives the certificate the new friendly name.
  void InternalRename(TScStorageItem& item, const std::string& newName, bool checkExists) override;
  // Certificates: every certificate of the store, ready (read here, made
  // in InternalMakeItems); keys: none.
  void InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) override;
  void InternalMakeItems(TScStorageItemClass itemClass, TScStorageNameList& list) override;
  // Removes the store's own certificates (not the system's) and drops the
  // lists.
  void InternalClear() override;
  // The user and CRL lists do not exist here.
  std::shared_ptr<TScStorageList> CreateList(TScStorageListKind kind) override;

 private:
  // The store as configured now, opened on first need. The caller holds
  // the storage's lock.
  TScCertStoreMedium& Store();
  std::unique_ptr<TScCertStoreMedium> OpenStore();

  TScCertProviderType providerType_ = TScCertProviderType::ptSystem;
  TScCertLocation location_ = TScCertLocation::clCurrentUser;
  std::string storeName_ = "MY";
  std::string providerName_;
  int32_t cryptoProviderType_ = 1;
  int skipped_ = 0;
  std::unique_ptr<TScCertStoreMedium> store_;
};

// The folders of the machine-wide stores: ORVELLE_MACHINE_DIR when set,
// else /etc/orvelle, followed by "/certificate-stores" or
// "/certificate-registry".
std::string MachineCertStoresFolder();
std::string MachineCertRegistryFolder();

// The DER of the certificate that Data holds: Data itself when it is one,
// else the first certificate of a PKCS #12 file tried with the empty
// password and then with none. Anything else raises seNonCertificate "Data
// does not contain a certificate"; for a PKCS #12 file that opens under
// neither (damaged, another password needed, a scheme not read) the
// message goes on with the reason.
TBytes CertificateDerOf(const TBytes& data);

}  // namespace orvelle
