#pragma once

// Where the certificates of a system certificate storage (TScCryptoAPIStorage)
// live: in memory, in one store file, or in a folder with one file per
// certificate, over a read-only base of certificates the system trusts
// already. Every file is a certificate text (certificate_text.h): PEM
// blocks with the friendly names beside them.
//
// The storage calls a medium under its own lock only; the medium's own lock
// (Change) keeps other storages over the same files, in this process or
// another, from changing them at the same time.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "security/x509/stores/certificate_text.h"
#include "security/x509/stores/storage_files.h"

namespace orvelle {

// One certificate of a store, as the medium found it.
struct TScStoreEntry {
  TScNamedCertificate Certificate;
  // Listed and loaded, never changed: part of what the system trusts
  // already, or of a file that a write would lose something of (it holds
  // more than the certificates and names this store writes).
  bool ReadOnly = false;
  // Why a write refuses the entry's file, as a message; '' for the system's.
  std::string Refusal;
  // Where a changeable entry lies: its file and its place in that file.
  size_t File = 0;
  size_t Block = 0;
};

// Raises seChangingReadOnlyStorage for a ReadOnly entry, with its Refusal
// when it has one.
[[noreturn]] void RefuseChange(const TScStoreEntry& entry);

class TScCertStoreMedium {
 public:
  virtual ~TScCertStoreMedium() = default;
  TScCertStoreMedium(const TScCertStoreMedium&) = delete;
  TScCertStoreMedium& operator=(const TScCertStoreMedium&) = delete;

  // Every certificate in the order a search meets them: the base first.
  // Files are read afresh each time.
  std::vector<TScStoreEntry> Entries();
  // Blocks and files of the last Entries that could not be read.
  int Skipped() const { return skipped_; }

  // Adds a certificate under the store's lock (see Change); one the store
  // holds already, among the system's too, raises seObjectAlreadyExists.
  void Add(const TScNamedCertificate& certificate);
  // Runs Change on the entries as they stand while holding the store's
  // lock, across the read and what Change writes by Remove and Rename. For
  // a file or folder store that is the lock of a lock file beside the file
  // or in the folder, which every writer of the store takes, in this
  // process or another, so that no writer's change is lost; a writer waits
  // up to kStoreLockWait for another, then raises.
  void Change(const std::function<void(const std::vector<TScStoreEntry>&)>& change);
  // Inside Change: removes, or renames, a changeable entry it was given.
  void Remove(const TScStoreEntry& entry);
  void Rename(const TScStoreEntry& entry, const std::string& friendlyName);
  // Removes every changeable certificate, under the store's lock; raises for
  // the first file that could not be removed, after removing the others.
  virtual void Clear() = 0;
  // Every change is written when it is made: a file store reads its file
  // again (making a missing one), under the store's lock, and writes
  // nothing, so that a file keeps the form it has.
  virtual void Flush() {}

 protected:
  TScCertStoreMedium() = default;

  // The store's lock for a change (none for a store no other writer
  // shares). MakeFolder says whether the change may make the store's folder
  // (an add), or has nothing to do without it.
  virtual TFileLock LockForChange(TMakeFolder /*makeFolder*/) { return {}; }
  // Adds a certificate that the last Entries did not hold.
  virtual void Append(const TScNamedCertificate& certificate) = 0;

  // The certificates of one file, as read.
  struct TStoreFile {
    std::string Path;
    std::vector<TScNamedCertificate> Certificates;
    // The line end it is written back with: its own.
    std::string LineEnd = "\n";
    // Why it is not written back from Certificates, as a message: what a
    // write would lose of it; '' when a write changes no more than its form.
    std::string Refusal;
  };
  // Reads the files again where the medium is not kept in memory.
  virtual void Reload() {}
  // Puts a changed file back; refuses one with a Refusal (RefuseWrite).
  virtual void Write(TStoreFile& file) = 0;
  // Raises seChangingReadOnlyStorage with File's Refusal when it has one.
  static void RefuseWrite(const TStoreFile& file);

  std::vector<TScNamedCertificate> base_;
  int baseSkipped_ = 0;
  std::vector<TStoreFile> files_;
  int skipped_ = 0;
};

// A store that lives only as long as the object.
std::unique_ptr<TScCertStoreMedium> OpenMemoryStore();
// A store file, read whole when opened and at every use, and listed as far
// as it holds certificates whatever else it holds. A read-only store only
// reads it (a missing file raises the system's error); otherwise it is
// created when missing and written whole, in its own line ends, mode and
// owner, at every change. A change that would lose anything of it but its
// form (a comment, another block, a trusted certificate's trust settings,
// a text that is not PEM) is refused, saying what, and leaves it as it is.
std::unique_ptr<TScCertStoreMedium> OpenStoreFile(const std::string& path, bool readOnly);
// A folder with one file per certificate, over the Base certificates (the
// system's, read only; BaseSkipped counts what of them could not be read).
// Its files are listed as far as they hold certificates; it changes and
// removes only those a write would lose nothing of but their form, the
// others never. The folder is made when the first certificate is saved;
// Folder '' holds nothing and takes nothing.
std::unique_ptr<TScCertStoreMedium> OpenStoreFolder(const std::string& folder,
                                                    std::vector<TBytes> base, int baseSkipped);

}  // namespace orvelle
