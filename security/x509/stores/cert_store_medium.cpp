/*
 * Keeps certificates in memory, in one PEM file or in a folder of PEM files, behind one interface.
 * The base class lists, adds, removes and renames; the derived classes supply locking, reading,
 * appending and writing. A change takes the lock first, reads the store again, edits a copy of the
 * affected file, writes it, and only then replaces the copy in memory, so a failed write leaves
 * that as it was. Entries point into files_ by index, and a file whose rewriting would lose
 * content carries a refusal text that blocks writes.
 */
#include "security/x509/stores/cert_store_medium.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/runtime/system_error.h"
#include "security/x509/certificate.h"
#include "security/x509/pkcs12.h"
#include "security/x509/stores/storage_files.h"
#include "security/x509/stores/trust_bundle.h"

namespace orvelle {

namespace {

namespace fs = std::filesystem;

// Certificates are no secret: a new store file is readable as the umask
// allows; a rewritten one keeps the mode and owner it had.
constexpr mode_t kNewStoreFileMode = 0666;

// The span borrows the text, so a temporary passed in must be used up within the same full
// expression, as the callers here do.
std::span<const uint8_t> Octets(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A store file's text as the store reads it.
struct TReadText {
  // The certificates this system reads, in text order.
  std::vector<TScNamedCertificate> Certificates;
  // Certificate blocks and texts that are no certificate this system reads.
  int Skipped = 0;
  // What writing the text back from Certificates would lose, in words, as a
  // message goes on; '' when a write changes no more than its form.
  std::string Loss;
};

// What a text that is no PEM is, for a message.
std::string WhatDerIs(std::string_view text, bool certificate) {
  if (certificate) return "it is a DER certificate, not PEM text: a write would replace it";
  if (StartsAsPFX(Octets(std::string(text)))) {
    return "it is a PKCS #12 file, not PEM text: a write would replace it";
  }
  return "it is no PEM text: a write would replace it";
}

TReadText ReadStoreText(std::string_view text) {
  TScCertificateText parsed = ParseCertificateText(text);
  TReadText read;
  read.Skipped = parsed.Skipped;
  for (TScNamedCertificate& certificate : parsed.Certificates) {
    // A block can parse as PEM and still hold a certificate that cannot be read. It is left out of
    // Certificates, so a write would drop it; counting it as skipped is what leads to the refusal
    // below.
    if (TScCertificate::ReadingFault(certificate.Der).Found()) {
      ++read.Skipped;
    } else {
      read.Certificates.push_back(std::move(certificate));
    }
  }
  if (parsed.Der) {
    read.Loss = WhatDerIs(text, !read.Certificates.empty());
  } else if (read.Skipped > 0) {
    read.Loss = read.Skipped == 1
                    ? "it holds a certificate block that cannot be read: a write would lose it"
                    : FormatMessage(
                          "it holds %d certificate blocks that cannot be read: a write would "
                          "lose them",
                          {static_cast<long long>(read.Skipped)});
  } else if (const TScWriteLoss loss = WhatAWriteWouldLose(text, read.Certificates);
             loss.Line != 0) {
    read.Loss = FormatMessage("it holds %s (its line %d): a write would lose it",
                              {loss.What, static_cast<long long>(loss.Line)});
  }
  return read;
}

// The message of a write that Loss refuses.
std::string RefusalOf(const std::string& path, const std::string& loss) {
  // An empty result marks the file as writable for RefuseWrite, so the prefix must not be added
  // when there is no loss.
  if (loss.empty()) return {};
  return "Cannot write file \"" + path + "\": " + loss;
}

// The number a store file's name starts with (0 for none).
unsigned long long LeadingNumber(const std::string& name) {
  unsigned long long number = 0;
  for (const char c : name) {
    // The limit is tested before multiplying, so the result stays below about ten million million
    // and neither this nor the caller's + 1 can overflow. "0000000012-ab.pem" gives 12, and a name
    // without leading digits gives 0.
    if (c < '0' || c > '9' || number > 1'000'000'000'000ULL) break;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

class TMemoryStore final : public TScCertStoreMedium {
 public:
  // One file entry without a path exists from the start, because Append and Clear index files_[0]
  // directly.
  TMemoryStore() { files_.push_back({}); }

  void Clear() override { files_[0].Certificates.clear(); }

 protected:
  void Append(const TScNamedCertificate& certificate) override {
    files_[0].Certificates.push_back(certificate);
  }
  // Nothing to store: Remove and Rename put the changed copy into files_ themselves once this
  // returns.
  void Write(TStoreFile& /*file*/) override {}
};

class TFileStore final : public TScCertStoreMedium {
 public:
  TFileStore(std::string path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {
    // Reading at once makes a file that cannot be opened or read fail at construction, and gives
    // files_ its single element.
    Reload();
  }

  void Clear() override {
    const TFileLock lock = LockForChange(TMakeFolder::No);
    Reload();
    // The copy keeps the line ending and the refusal text, so Write can still refuse to empty a
    // file whose other content would be lost.
    TStoreFile changed = files_[0];
    changed.Certificates.clear();
    Write(changed);
    files_[0] = std::move(changed);
  }
  // Changes are written as they are made, so nothing is pending; this reads the file again under
  // the lock.
  void Flush() override {
    const TFileLock lock = LockForChange(TMakeFolder::No);
    Reload();
  }

 protected:
  // Beside the file, hidden: ".<name>.lock".
  TFileLock LockForChange(TMakeFolder makeFolder) override {
    // "/data/certs.pem" is locked through "/data/.certs.pem.lock".
    const fs::path file(path_);
    return TFileLock::Take(
        (file.parent_path() / ("." + file.filename().string() + ".lock")).string(), makeFolder);
  }
  void Append(const TScNamedCertificate& certificate) override {
    TStoreFile changed = files_[0];
    changed.Certificates.push_back(certificate);
    Write(changed);
    files_[0] = std::move(changed);
  }

  // Read whole at every use, so that two storages over one file see each
  // other's changes.
  void Reload() override {
    // A store that may be written is created when missing.
    const TFileDescriptor file(
        ::open(path_.c_str(), readOnly_ ? O_RDONLY | O_CLOEXEC : O_RDWR | O_CREAT | O_CLOEXEC,
               kNewStoreFileMode));
    if (file.Fd < 0) RaiseFileError("open", path_, SystemErrorText(errno));
    std::string text;
    const int error = ReadOpenFile(file.Fd, kMaxTrustFileBytes, text);
    if (error == EFBIG) {
      RaiseFileError("read", path_,
                     FormatMessage("The file is longer than %d octets",
                                   {static_cast<long long>(kMaxTrustFileBytes)}));
    }
    if (error != 0) RaiseFileError("read", path_, SystemErrorText(error));
    TReadText read = ReadStoreText(text);
    skipped_ = read.Skipped;
    // There is one element even for an empty file, which keeps files_[0] valid. It is replaced
    // only after reading and parsing succeeded.
    files_.assign(1, {path_, std::move(read.Certificates), std::string(LineEndOf(text)),
                      RefusalOf(path_, read.Loss)});
  }

  void Write(TStoreFile& file) override {
    RefuseWrite(file);
    WriteFileDurably(file.Path, Octets(CertificateText(file.Certificates, file.LineEnd)),
                     kNewStoreFileMode, TKeepFile::ModeAndOwner);
  }

 private:
  std::string path_;
  bool readOnly_;
};

class TFolderStore final : public TScCertStoreMedium {
 public:
  TFolderStore(std::string folder, std::vector<TBytes> base, int baseSkipped)
      : folder_(std::move(folder)) {
    base_.reserve(base.size());
    // Base certificates get no name and no file. They are listed with the stored ones but are not
    // part of what Clear removes.
    for (TBytes& der : base) base_.push_back({{}, std::move(der)});
    baseSkipped_ = baseSkipped;
  }

  void Clear() override {
    TFileLock lock = LockForChange(TMakeFolder::No);
    if (!lock.Held()) return;  // no folder: nothing stored
    Reload();
    std::optional<Exception> failure;
    for (const TStoreFile& file : files_) {
      // A file with content that this store cannot represent is kept, which also keeps the folder.
      if (!file.Refusal.empty()) continue;
      try {
        RemoveFileDurably(file.Path);
      } catch (const Exception& e) {
        // The first failure is remembered and thrown at the end, so one file that cannot be
        // removed does not keep the others from being removed.
        if (!failure) failure = e;
      }
    }
    // The store itself goes with its last file; a folder that still holds
    // anything stays.
    lock.RemoveFile();
    // The lock file had to go first, since fs::remove deletes only an empty directory. The error
    // code takes the failure for a folder that still has content, which would otherwise throw.
    std::error_code ignored;
    fs::remove(folder_, ignored);
    if (failure) throw *failure;
  }

 protected:
  // In the folder, hidden: ".lock".
  TFileLock LockForChange(TMakeFolder makeFolder) override {
    if (!folder_.empty()) return TFileLock::Take(folder_ + "/.lock", makeFolder);
    // Adding needs a place to write and fails without a folder. Other changes go on without a
    // lock, as there are no stored files to protect.
    if (makeFolder == TMakeFolder::Yes) {
      throw InvalidOperationException(
          "The certificate store has no folder: the user's home folder is unknown");
    }
    return {};
  }

  void Append(const TScNamedCertificate& certificate) override {
    // Numbered in the order they came, so a search meets namesakes in
    // that order; the digest tells the files apart at a glance.
    char number[24];
    // Padding to ten digits makes the order of names the order of numbers: 12 becomes
    // "0000000012". The buffer holds the 20 digits of the largest 64-bit value and the terminator.
    // The number is current because Add lists the entries, and so reloads, under the same lock
    // before appending.
    std::snprintf(number, sizeof number, "%010llu", nextNumber_);
    const std::string file =
        (fs::path(folder_) /
         (std::string(number) + "-" +
          BytesToHex(
              CipherFactory::CreateHash(TScHashAlgorithm::haSHA1)->ComputeHash(certificate.Der)) +
          ".pem"))
            .string();
    // The new file is not put into files_; the next reload picks it up from the folder.
    TStoreFile added{file, {certificate}, "\n", {}};
    Write(added);
    ++nextNumber_;
  }

  void Reload() override {
    files_.clear();
    skipped_ = baseSkipped_;
    nextNumber_ = 1;
    if (folder_.empty()) return;
    bool cut = false;
    for (const fs::path& path : SortedFolderEntries(folder_, kMaxTrustFolderFiles, cut)) {
      const std::string name = path.filename().string();
      if (name.empty() || name[0] == '.') continue;  // temporary files of a write
      // Done before the file is examined, so names of unreadable files count too. With files
      // numbered 3 and 7 the next one is 8, and numbers missing in between are not filled.
      nextNumber_ = std::max(nextNumber_, LeadingNumber(name) + 1);
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) continue;
      const std::optional<std::string> text = ReadCertificateFileText(path);
      if (!text) {
        ++skipped_;
        continue;
      }
      TReadText read = ReadStoreText(*text);
      skipped_ += read.Skipped;
      // A file without a readable certificate stays out of files_, so Clear does not delete it;
      // what was skipped in it has already been counted.
      if (read.Certificates.empty()) continue;
      files_.push_back({path.string(), std::move(read.Certificates), std::string(LineEndOf(*text)),
                        RefusalOf(path.string(), read.Loss)});
    }
    // A folder with more entries than the limit adds one to the count, however many were left out.
    if (cut) ++skipped_;
  }

  void Write(TStoreFile& file) override {
    RefuseWrite(file);
    // Removing the last certificate deletes the file instead of leaving an empty one. Its element
    // stays in files_, so the file indexes of other entries remain valid.
    if (file.Certificates.empty()) {
      RemoveFileDurably(file.Path);
    } else {
      WriteFileDurably(file.Path, Octets(CertificateText(file.Certificates, file.LineEnd)),
                       kNewStoreFileMode, TKeepFile::ModeAndOwner);
    }
  }

 private:
  std::string folder_;
  unsigned long long nextNumber_ = 1;
};

}  // namespace

// Always throws. The refusal goes in as an argument to "%s" because it contains a path, whose
// percent signs must not be read as format directives.
void RefuseChange(const TScStoreEntry& entry) {
  if (entry.Refusal.empty()) throw EScError(TScErrorCode::seChangingReadOnlyStorage);
  throw EScError("%s", {entry.Refusal}, TScErrorCode::seChangingReadOnlyStorage);
}

void TScCertStoreMedium::RefuseWrite(const TStoreFile& file) {
  if (!file.Refusal.empty()) {
    throw EScError("%s", {file.Refusal}, TScErrorCode::seChangingReadOnlyStorage);
  }
}

std::vector<TScStoreEntry> TScCertStoreMedium::Entries() {
  Reload();
  std::vector<TScStoreEntry> entries;
  entries.reserve(base_.size());
  for (const TScNamedCertificate& certificate : base_) {
    // The zeros point to no file of this entry. A base entry must not reach Remove or Rename,
    // which would take them as the first block of files_[0].
    entries.push_back({certificate, true, {}, 0, 0});
  }
  for (size_t file = 0; file < files_.size(); ++file) {
    const TStoreFile& stored = files_[file];
    for (size_t block = 0; block < stored.Certificates.size(); ++block) {
      entries.push_back(
          {stored.Certificates[block], !stored.Refusal.empty(), stored.Refusal, file, block});
    }
  }
  return entries;
}

void TScCertStoreMedium::Add(const TScNamedCertificate& certificate) {
  // Taken before the listing, so another holder of the lock cannot add the same certificate
  // between the check and the append. Duplicates are found by their DER bytes, base certificates
  // included; the friendly name plays no part.
  const TFileLock lock = LockForChange(TMakeFolder::Yes);
  for (const TScStoreEntry& entry : Entries()) {
    if (entry.Certificate.Der == certificate.Der) {
      throw EScError(TScErrorCode::seObjectAlreadyExists);
    }
  }
  Append(certificate);
}

void TScCertStoreMedium::Change(
    const std::function<void(const std::vector<TScStoreEntry>&)>& change) {
  // Held until the callback returns. Remove and Rename take no lock themselves, so they belong
  // inside this callback, with entries from the list it receives.
  const TFileLock lock = LockForChange(TMakeFolder::No);
  change(Entries());
}

// Later blocks of the same file move down by one: after block 0 of three is removed, the former
// block 1 is block 0. To remove several entries of one listing, go from the highest block to the
// lowest.
void TScCertStoreMedium::Remove(const TScStoreEntry& entry) {
  TStoreFile changed = files_.at(entry.File);
  changed.Certificates.erase(changed.Certificates.begin() +
                             static_cast<std::ptrdiff_t>(entry.Block));
  Write(changed);
  files_[entry.File] = std::move(changed);
}

void TScCertStoreMedium::Rename(const TScStoreEntry& entry, const std::string& friendlyName) {
  TStoreFile changed = files_.at(entry.File);
  // Only the name kept beside the certificate changes, so block positions stay as they were. An
  // index out of range throws before anything is written.
  changed.Certificates.at(entry.Block).FriendlyName = friendlyName;
  Write(changed);
  files_[entry.File] = std::move(changed);
}

std::unique_ptr<TScCertStoreMedium> OpenMemoryStore() {
  return std::make_unique<TMemoryStore>();
}

// Reads the file immediately and throws when that fails; a writable store creates a missing file.
std::unique_ptr<TScCertStoreMedium> OpenStoreFile(const std::string& path, bool readOnly) {
  return std::make_unique<TFileStore>(path, readOnly);
}

// Does not touch the folder yet: it is read at the first listing or change, and created, if need
// be, when a certificate is added.
std::unique_ptr<TScCertStoreMedium> OpenStoreFolder(const std::string& folder,
                                                    std::vector<TBytes> base, int baseSkipped) {
  return std::make_unique<TFolderStore>(folder, std::move(base), baseSkipped);
}

}  // namespace orvelle
