#pragma once

// Where the certificates of a system certificate storage (TScCryptoAPIStorage)
// live: in memory, in one store file, or in a folder with one file per
// certificate, over a read-only base of certificates the system trusts
// already. Every file is a certificate text (certificate_text.h): PEM
// blocks with the friendly names beside them.
//
// The storage calls a medium under its own lock only.

#include <memory>
#include <string>
#include <vector>

#include "security/x509/stores/certificate_text.h"

namespace orvelle {

// One certificate of a store, as the medium found it.
struct TScStoreEntry {
  TScNamedCertificate Certificate;
  // Listed and loaded, never changed: part of what the system trusts
  // already, or of a file that a write would not give back as it stands
  // (it holds more than the certificates and names this store writes).
  bool ReadOnly = false;
  // Where a changeable entry lies: its file and its place in that file.
  size_t File = 0;
  size_t Block = 0;
};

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

  // Adds a certificate; the caller has made sure it is not there yet.
  virtual void Add(const TScNamedCertificate& certificate) = 0;
  // Removes, or renames, a changeable entry of the last Entries.
  void Remove(const TScStoreEntry& entry);
  void Rename(const TScStoreEntry& entry, const std::string& friendlyName);
  // Removes every changeable certificate; raises for the first file that
  // could not be removed, after removing the others.
  virtual void Clear() = 0;
  // Writes what the medium keeps in memory to its file.
  virtual void Flush() {}

 protected:
  TScCertStoreMedium() = default;

  // The certificates of one file, as read.
  struct TStoreFile {
    std::string Path;
    std::vector<TScNamedCertificate> Certificates;
    // Written back whole from Certificates it comes out as it stood.
    bool Writable = true;
  };
  // Reads the files again where the medium is not kept in memory.
  virtual void Reload() {}
  // Puts a changed file back.
  virtual void Write(TStoreFile& file) = 0;

  std::vector<TScNamedCertificate> base_;
  int baseSkipped_ = 0;
  std::vector<TStoreFile> files_;
  int skipped_ = 0;
};

// A store that lives only as long as the object.
std::unique_ptr<TScCertStoreMedium> OpenMemoryStore();
// A store file, read whole when opened and at every use. A read-only store
// only reads it (a missing file raises the system's error); otherwise it is
// created when missing, refused, unchanged, when a write would not give it
// back as it stands (a comment, another block, a trusted certificate's
// trust settings, a text that is not PEM), and written whole at every
// change and at Flush.
std::unique_ptr<TScCertStoreMedium> OpenStoreFile(const std::string& path, bool readOnly);
// A folder with one file per certificate, over the Base certificates (the
// system's, read only; BaseSkipped counts what of them could not be read).
// Of its files it changes and removes only those it would write back as
// they stand; the others are listed, as far as they hold certificates, and
// never changed. The folder is made when the first certificate is saved;
// Folder '' holds nothing and takes nothing.
std::unique_ptr<TScCertStoreMedium> OpenStoreFolder(const std::string& folder,
                                                    std::vector<TBytes> base, int baseSkipped);

}  // namespace orvelle
