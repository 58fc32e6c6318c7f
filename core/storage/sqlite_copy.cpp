// Export and import of the whole database. The import is the dangerous one:
// it replaces the user's only copy of the configuration, so the live file is
// replaced only by a complete, checked copy, and the connection always comes
// back with every setting applied.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/storage/integrity_check.h"
#include "core/storage/sqlite_db.h"
#include "core/storage/sqlite_statement.h"

namespace orvelle {

namespace {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Reason: a format of the translation table and its arguments.
[[noreturn]] void Refuse(std::string_view reason, std::initializer_list<TFormatArg> args = {}) {
  throw EDatabaseImportError(TranslatedText(reason, args));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Makes the bytes of a finished copy durable before it replaces anything.
int SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// A new empty file named after Path plus Pattern (ending in XXXXXX), with
// the access rights of Path.
std::string ReserveFileBeside(const std::string& path, const char* pattern) {
  std::string name = path + pattern;
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw EOSError(errno);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  ::close(fd);
  return name;
}

void SyncFolderOf(const std::string& path) {
  std::string folder =
      path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (folder.empty()) folder = '.';
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void TSQLiteDB::CopyDatabase(sqlite3* source, sqlite3* target) {
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (backup == nullptr) RaiseError(sqlite3_errcode(target), sqlite3_errmsg(target));
  int step = sqlite3_backup_step(backup, -1);
  int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE) RaiseError(step, sqlite3_errmsg(target));
  if (finish != SQLITE_OK) RaiseError(finish, sqlite3_errmsg(target));
}

void TSQLiteDB::BackupTo(const std::string& fileName, bool vacuum) {
  if (SameFile(fileName, fileName_)) {
    throw ESQLiteException(TranslatedText("The database cannot be exported onto itself"));
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open(fileName.c_str(), &raw);
  Connection target(raw);
  if (rc != SQLITE_OK) RaiseError(rc, raw != nullptr ? sqlite3_errmsg(raw) : nullptr);
  RegisterCollations(raw);

  CopyDatabase(handle_, raw);

  if (vacuum) {
    char* message = nullptr;
    rc = sqlite3_exec(raw, "VACUUM", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string text = message != nullptr ? message : "";
      sqlite3_free(message);
      RaiseError(rc, text.c_str());
    }
  }
  rc = sqlite3_close(target.release());
  if (rc != SQLITE_OK) RaiseError(rc, nullptr);
}

sqlite3* TSQLiteDB::OpenImportSource(const std::string& fileName) {
  // 1. The source must be another file that exists.
  struct stat sourceStat {};
  if (::stat(fileName.c_str(), &sourceStat) != 0) {
    const int code = errno;
    std::string why = std::strerror(code);
    struct stat linkStat {};
    std::error_code ec;
    const std::string target =
        ::lstat(fileName.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)
            ? std::filesystem::read_symlink(fileName, ec).string()
            : std::string();
    if (!target.empty() && !ec) {
      why = code == ENOENT
                ? TranslatedText("it is a link to %s, which does not exist", {target})
                : TranslatedText("it is a link to %s, which cannot be reached (%s)", {target, why});
    }
    throw EOSError(TranslatedText("The file %s cannot be imported: %s", {fileName, why}), code);
  }
  if (SameFile(fileName, fileName_)) Refuse("it is the database in use");
  if (!S_ISREG(sourceStat.st_mode)) Refuse("it is not a regular file");

  // 2. It must be a sound SQLite database with what the program needs.
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(fileName.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection source(raw);
  if (rc != SQLITE_OK) {
    Refuse("it cannot be opened (%s)",
           {std::string(raw != nullptr ? sqlite3_errmsg(raw) : "out of memory")});
  }
  // Indexes of the source may use our collations; without them the check
  // would fail for the wrong reason.
  RegisterCollations(raw);
  // Judged as a file opened in place is, with every index compared too.
  const IntegrityVerdict verdict = CheckIntegrity(raw, TIntegrityCheck::icFull);
  switch (verdict.state) {
    case IntegrityVerdict::State::Sound:
      break;
    case IntegrityVerdict::State::NotRun:
      Refuse("it is not a readable SQLite database (%s)", {verdict.text});
    case IntegrityVerdict::State::Damaged:
      Refuse("it fails the integrity check (%s)", {verdict.text});
  }
  CheckImportSource(raw);
  return source.release();
}

TImportCopy::~TImportCopy() {
  if (!fileName_.empty()) ::unlink(fileName_.c_str());
}

TImportCopy& TImportCopy::operator=(TImportCopy&& other) noexcept {
  if (this != &other) {
    if (!fileName_.empty()) ::unlink(fileName_.c_str());
    fileName_ = std::move(other.fileName_);
    other.fileName_.clear();
  }
  return *this;
}

TImportCopy TSQLiteDB::PrepareImport(const std::string& fileName) {
  // 1. and 2. The file must be one an import takes.
  Connection source(OpenImportSource(fileName));

  // 3. Copy it completely into a new file beside the live one; the copy
  //    goes again on any failure (its connection closes first).
  TImportCopy copy(ReserveFileBeside(fileName_, "-import-XXXXXX"));
  sqlite3* copyRaw = nullptr;
  int rc = sqlite3_open(copy.FileName().c_str(), &copyRaw);
  Connection target(copyRaw);
  if (rc != SQLITE_OK) RaiseError(rc, copyRaw != nullptr ? sqlite3_errmsg(copyRaw) : nullptr);
  RegisterCollations(copyRaw);
  FillImportCopy(source.get(), copyRaw);
  rc = sqlite3_close(target.release());
  if (rc != SQLITE_OK) RaiseError(rc, nullptr);
  if (int err = SyncFile(copy.FileName()); err != 0) throw EOSError(err);
  return copy;
}

void TSQLiteDB::RestoreFrom(const std::string& fileName) {
  TImportCopy copy = PrepareImport(fileName);
  RestoreFrom(copy);
}

void TSQLiteDB::RestoreFrom(TImportCopy& copy) {
  const std::string temp = copy.FileName();
  // 4. Swap the files while the live connection is closed. The old file is
  //    kept aside until the copy has opened with every setting and schema
  //    step applied, so a copy that cannot be brought up to date is rolled
  //    back rather than left as the only database.
  const std::string previous = ReserveFileBeside(fileName_, "-previous-XXXXXX");
  Close();
  int swapError = 0;
  bool havePrevious = false;
  if (::rename(fileName_.c_str(), previous.c_str()) == 0) {
    havePrevious = true;
  } else if (errno != ENOENT) {
    swapError = errno;
  }
  if (swapError == 0) {
    if (::rename(temp.c_str(), fileName_.c_str()) == 0) {
      copy.Release();
    } else {
      swapError = errno;
      if (havePrevious) havePrevious = ::rename(previous.c_str(), fileName_.c_str()) != 0;
    }
  }
  if (swapError != 0) {
    // The copy goes with its owner. Still there only when the old file
    // could not be put back.
    if (!havePrevious) ::unlink(previous.c_str());
    Open();
    InitSchema();
    throw EOSError(swapError);
  }
  SyncFolderOf(fileName_);
  try {
    Open();
    InitSchema();
  } catch (const Exception& e) {
    Close();
    // With no live file before the swap, the refused copy must not stay as
    // the database either: back to no file, which opens as a fresh one.
    if (!havePrevious) ::unlink(fileName_.c_str());
    if (!havePrevious || ::rename(previous.c_str(), fileName_.c_str()) == 0) {
      ::unlink(previous.c_str());
    }
    Open();
    InitSchema();
    Refuse("it cannot be brought up to date (%s)", {e.Message()});
  }
  ::unlink(previous.c_str());
}

}  // namespace orvelle
