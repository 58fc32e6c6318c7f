#pragma once

// A storage of keys, users, certificates and CRLs as files in one folder,
// one file per item, named after the item: NAME.key, NAME.user, NAME.crt
// and NAME.crl. A name is one file of the folder, never a path into
// another: a name with a path separator or a NUL, and the names "." and
// "..", are refused.
//
// - NAME.crt and NAME.crl hold the item's DER.
// - NAME.key holds a PEM block: a private key as PKCS #8 ("PRIVATE KEY"), a
//   public key as SubjectPublicKeyInfo ("PUBLIC KEY"), as `openssl pkey`
//   writes them. The older forms openssl writes ("RSA PRIVATE KEY",
//   "EC PRIVATE KEY", "DSA PRIVATE KEY", "RSA PUBLIC KEY") are read too;
//   an encrypted key is refused.
// - NAME.user holds the user's text form (TScUser); the password line only
//   while StoreUserPassword is set.
//
// Files that may hold a secret (private keys, users) are created readable
// and writable by their owner only. A file is written beside its place,
// synced to the disk and renamed over it (WriteFileDurably), so a reader
// never sees half a file and a crash never leaves an empty one. A file that
// cannot be read raises with the file's name and the reason; the other
// files of the folder stay readable. A file that cannot be removed raises
// with its name and the system's reason, and its item stays listed. The
// folder is made when the first item is saved, so a storage nobody writes
// to leaves nothing behind.

#include <cstddef>
#include <string>

#include "security/x509/stores/storage.h"

namespace orvelle {

class TScFileStorage final : public TScStorage {
 public:
  // The longest key file read.
  static constexpr size_t kMaxKeyFileSize = 64 * 1024;

  explicit TScFileStorage(std::string path);
  ~TScFileStorage() override;

  const std::string& Path() const { return path_; }

 protected:
  void InternalLoad(TScStorageItem& item) override;
  void InternalSave(TScStorageItem& item) override;
  void InternalDelete(TScStorageItem& item) override;
  void InternalRename(TScStorageItem& item, const std::string& newName, bool checkExists) override;
  void InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) override;
  // Removes every item file it can, then drops the lists so that they show
  // what is left; raises for the first file that could not be removed.
  void InternalClear() override;

 private:
  std::string FileOf(const TScStorageItem& item, const std::string& name) const;

  std::string path_;
};

}  // namespace orvelle
