#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/runtime/types.h"

namespace orvelle {

// Every failure of the database layer; the message is the whole error text.
class ESQLiteException : public Exception {
 public:
  // ResultCode: SQLite's result code when SQLite failed, else 0.
  explicit ESQLiteException(std::string message, int resultCode = 0)
      : Exception(std::move(message)), resultCode_(resultCode) {}

  int ResultCode() const { return resultCode_; }

  const char* ClassName() const override { return "ESQLiteException"; }
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "ESQLiteException" || Exception::IsClassOrDescendantOf(name);
  }
  std::unique_ptr<Exception> Clone() const override {
    return std::make_unique<ESQLiteException>(Message(), resultCode_);
  }
  [[noreturn]] void Raise() const override { throw *this; }

 private:
  int resultCode_;
};

// A file refused for a configuration import: "The file cannot be imported:
// <reason>" in the program's language.
class EDatabaseImportError : public ESQLiteException {
 public:
  // Reason: what is wrong with the file, as a clause in the program's
  // language ("it is empty").
  explicit EDatabaseImportError(std::string reason);

  const std::string& Reason() const { return reason_; }

  const char* ClassName() const override { return "EDatabaseImportError"; }
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "EDatabaseImportError" || ESQLiteException::IsClassOrDescendantOf(name);
  }
  std::unique_ptr<Exception> Clone() const override {
    return std::make_unique<EDatabaseImportError>(*this);
  }
  [[noreturn]] void Raise() const override { throw *this; }

 private:
  std::string reason_;
};

// Translates Format and fills its placeholders: the texts of the database
// layer that the user reads.
std::string TranslatedText(std::string_view format, std::initializer_list<TFormatArg> args = {});

// Why the database refuses to be written while the program runs, in the
// words the user is told.
enum class TWriteFault : uint8_t {
  wfReadOnly,        // the file may not be written
  wfFolderReadOnly,  // the file may, but its folder takes no journal beside it
  wfDiskFull,        // no room left on the disk
  wfLocked,          // another program holds a lock on the file
  wfOther,           // anything else; the database's own message says what
};

// The write fault behind a failure of the database layer.
TWriteFault WriteFaultOf(const ESQLiteException& e);

// A failed operating-system call, with the system's text.
class EOSError : public Exception {
 public:
  // From an errno value; 0 gives the generic text.
  explicit EOSError(int errorCode);
  EOSError(std::string message, int errorCode) : Exception(std::move(message)), code_(errorCode) {}

  int ErrorCode() const { return code_; }

  const char* ClassName() const override { return "EOSError"; }
  std::unique_ptr<Exception> Clone() const override {
    return std::make_unique<EOSError>(Message(), code_);
  }
  [[noreturn]] void Raise() const override { throw *this; }

 private:
  int code_;
};

// "yyyy-mm-dd hh:nn:ss", always with ":" between the time fields. The
// program's dates lie within the calendar (the zone conversion holds a
// certificate's to it), so the text has a four-digit year, orders by time and
// reads back as the same second.
std::string DateTimeToSQLText(TDateTime value);
// Reads the 19-character date-time or the 10-character date by position
// (separators are not examined, so files written with another time separator
// still read); anything else, or a field out of range, gives 0.
TDateTime SQLTextToDateTime(std::string_view text);
// Whether Text reads as SQLTextToDateTime reads it, into Value: the test for
// a stored date, whose reading may be 0 (the text of 1899-12-30 00:00:00).
bool TryReadSQLDateTime(std::string_view text, TDateTime& value);

// A complete, checked copy of a file to import, beside the database it is
// for (TSQLiteDB::PrepareImport); removed when it dies unless RestoreFrom
// made it the database.
class TImportCopy {
 public:
  TImportCopy() = default;
  explicit TImportCopy(std::string fileName) : fileName_(std::move(fileName)) {}
  ~TImportCopy();
  TImportCopy(TImportCopy&& other) noexcept : fileName_(std::move(other.fileName_)) {
    other.fileName_.clear();
  }
  TImportCopy& operator=(TImportCopy&& other) noexcept;
  TImportCopy(const TImportCopy&) = delete;
  TImportCopy& operator=(const TImportCopy&) = delete;

  // Empty once the copy is the database.
  const std::string& FileName() const { return fileName_; }
  // The file is the database now: it stays.
  void Release() { fileName_.clear(); }

 private:
  std::string fileName_;
};

// One SQLite connection with at most one current prepared statement.
// Users run prepare, bind, step and finalize as one unit.
class TSQLiteDB {
 public:
  // Opens (creating when missing) the file and registers the collations and
  // functions. The most-derived constructor calls InitSchema, because a base
  // constructor cannot reach the derived override.
  explicit TSQLiteDB(std::string fileName);
  virtual ~TSQLiteDB();

  TSQLiteDB(const TSQLiteDB&) = delete;
  TSQLiteDB& operator=(const TSQLiteDB&) = delete;

  const std::string& FileName() const { return fileName_; }
  sqlite3* Handle() const { return handle_; }
  bool EmptyTextAsNull() const { return emptyTextAsNull_; }
  void SetEmptyTextAsNull(bool value) { emptyTextAsNull_ = value; }
  const std::vector<std::string>& ColumnNames() const { return columnNames_; }

  // Errors.
  void Check(int resultCode);
  [[noreturn]] void RaiseError(int resultCode, const char* message);
  static std::string ResultCodeText(int resultCode);
  // How long a statement waits for a file that another connection has
  // locked before it fails with "The database file is locked".
  void SetBusyTimeout(int milliseconds);
  // The time-out last set on this connection (0, no wait, when it opens).
  int BusyTimeout() const { return busyTimeout_; }

  // Statements.
  void Exec(const std::string& sql);
  void BeginTransaction() { Exec("BEGIN"); }
  void Commit() { Exec("COMMIT"); }
  void Rollback() { Exec("ROLLBACK"); }
  // Runs Body between BEGIN and COMMIT. When anything raises, the current
  // statement is finalized, the transaction rolled back (a failing rollback
  // does not hide the first failure) and the exception goes on.
  void RunTransaction(const std::function<void()>& body);
  void Prepare(const std::string& sql);
  // True for a row, false at the end; an error raises, so a failed read is
  // never mistaken for the end of the rows.
  bool Step();
  void ExecPrepared();
  void Reset();
  void FinalizeStatement();
  int64_t LastInsertRowId();
  // How many writes that changed rows this connection has committed (a
  // statement of its own or a transaction). A change of the file the
  // database could not complete is not counted, nor a write that changed
  // nothing, which need not touch the file at all. Read without the lock.
  uint64_t ChangingWrites() const { return changingWrites_.load(); }

  // Columns of the current row, from 0. An index the statement does not
  // have reads as empty, 0, false or NULL.
  std::string ColumnText(int index);
  int ColumnInt(int index);
  int64_t ColumnInt64(int index);
  bool ColumnBool(int index);
  bool ColumnIsNull(int index);
  TDateTime ColumnDateTime(int index);
  // The value's type as stored (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
  // SQLITE_BLOB or SQLITE_NULL); reading it as another type converts it.
  int ColumnType(int index);

  int ColumnIndex(std::string_view name) const;
  std::string ColumnTextByName(std::string_view name);
  int ColumnIntByName(std::string_view name);
  bool ColumnBoolByName(std::string_view name);
  bool ColumnIsNullByName(std::string_view name);
  TDateTime ColumnDateTimeByName(std::string_view name);

  // Parameters; names are given without the leading colon.
  int ParamIndex(std::string_view name);
  void BindText(int index, std::string_view text);
  void BindInt(int index, int value);
  void BindInt64(int index, int64_t value);
  void BindBool(int index, bool value) { BindInt(index, value ? 1 : 0); }
  void BindNull(int index);
  // A zero date binds the text of 1899-12-30; callers that want NULL bind it.
  void BindDateTime(int index, TDateTime value);

  void BindTextByName(std::string_view name, std::string_view text);
  void BindIntByName(std::string_view name, int value);
  void BindInt64ByName(std::string_view name, int64_t value);
  void BindBoolByName(std::string_view name, bool value);
  void BindNullByName(std::string_view name);
  void BindDateTimeByName(std::string_view name, TDateTime value);

  // Copies of the whole database; the caller holds the lock.
  // Writes a complete copy to FileName; any failure raises.
  void BackupTo(const std::string& fileName, bool vacuum);
  // Replaces this database by a checked copy of FileName: PrepareImport,
  // then RestoreFrom of the copy.
  void RestoreFrom(const std::string& fileName);
  // Examines FileName for an import and copies what the import takes into a
  // new file beside this database (FillImportCopy). Raises
  // EDatabaseImportError for a file it refuses, EOSError for one it cannot
  // reach and any failure of the copy (a full disk). Touches neither this
  // connection nor its file, so it needs no lock: whatever uses the
  // database goes on meanwhile, and nothing has changed when it raises.
  TImportCopy PrepareImport(const std::string& fileName);
  // Replaces this database by Copy. The live file is replaced only by the
  // complete copy; on any failure it stays as it was and the connection is
  // open with every setting applied.
  void RestoreFrom(TImportCopy& copy);

 protected:
  // Raises when the caller may not run a statement now.
  virtual void CheckAccess() {}
  // Applies the connection settings and creates what is missing of the
  // schema; runs after every opening of the connection.
  virtual void InitSchema() = 0;
  // Raises EDatabaseImportError when an import source (opened read-only and
  // already past the integrity check) lacks what the program needs.
  virtual void CheckImportSource(sqlite3* /*source*/) {}
  // Fills Copy, a new empty database, with what an import takes from Source
  // (already checked). By default a page-by-page copy of the whole file.
  virtual void FillImportCopy(sqlite3* source, sqlite3* copy) { CopyDatabase(source, copy); }

  // Copies the whole main database of source into target (another
  // connection); a failure raises with target's message.
  void CopyDatabase(sqlite3* source, sqlite3* target);

 private:
  void Open();
  void Close() noexcept;
  void RegisterCollations(sqlite3* db);
  void RegisterFunctions(sqlite3* db);
  bool HasColumn(int index) const;
  // Opens FileName read-only for an import and refuses it unless it is
  // another regular file, a sound SQLite database and a source
  // CheckImportSource takes. The caller closes the connection.
  sqlite3* OpenImportSource(const std::string& fileName);
  // Bookkeeping of ChangingWrites after a statement ran (Succeeded: without
  // an error); a statement inside a transaction waits for its end.
  void NoteStatementEnd(bool succeeded);

  sqlite3_stmt* stmt_ = nullptr;
  std::vector<std::string> columnNames_;
  sqlite3* handle_ = nullptr;
  std::string fileName_;
  bool emptyTextAsNull_ = false;
  int busyTimeout_ = 0;
  std::atomic<uint64_t> changingWrites_{0};
  // A commit began since the last statement ended outside a transaction.
  bool commitBegun_ = false;
  // The connection's count of changed rows when that statement ended.
  int64_t changesAtEnd_ = 0;
};

// TSQLiteDB shared between threads: every statement operation requires the
// calling thread to hold the lock. The lock is re-entrant and counts depth.
class TSQLiteDBEx : public TSQLiteDB {
 public:
  explicit TSQLiteDBEx(std::string fileName) : TSQLiteDB(std::move(fileName)) {}

  void Lock();
  // Lock, unless another thread holds the lock for longer than Wait; false
  // then, and nothing is held.
  bool TryLock(std::chrono::milliseconds wait);
  void Unlock();
  int LockDepth() const { return depth_.load(); }

 protected:
  void CheckAccess() override;
  // A timed try found the lock held by another thread and is about to wait
  // for its release; nothing here. Tests play the other thread in this
  // moment.
  virtual void TryLockMissed() {}

 private:
  // Bookkeeping once the mutex is held.
  void Entered();

  // A plain recursive mutex and a gate that counts full releases, in place of
  // a timed mutex: its timed wait is pthread_mutex_clocklock, which
  // ThreadSanitizer does not see, so every unlock after a timed lock would be
  // reported as an unlock of an unlocked mutex and the lock itself ignored.
  std::recursive_mutex mutex_;
  std::mutex gate_;
  std::condition_variable released_;
  uint64_t releases_ = 0;
  // Depth as Lock and Unlock count it; an Unlock too many makes it negative.
  std::atomic<int> depth_{0};
  // The thread that holds the mutex and how often; touched only by it.
  std::atomic<std::thread::id> owner_{};
  int held_ = 0;
};

// Holds the database lock for a scope.
class TDatabaseLock {
 public:
  explicit TDatabaseLock(TSQLiteDBEx& db) : db_(db) { db_.Lock(); }
  ~TDatabaseLock() { db_.Unlock(); }
  TDatabaseLock(const TDatabaseLock&) = delete;
  TDatabaseLock& operator=(const TDatabaseLock&) = delete;

 private:
  TSQLiteDBEx& db_;
};

// Holds the database lock for a scope when it is free within Wait, for a
// caller that must not wait long (the window's refresh): see Held.
class TDatabaseTryLock {
 public:
  TDatabaseTryLock(TSQLiteDBEx& db, std::chrono::milliseconds wait)
      : db_(db), held_(db.TryLock(wait)) {}
  ~TDatabaseTryLock() {
    if (held_) db_.Unlock();
  }
  TDatabaseTryLock(const TDatabaseTryLock&) = delete;
  TDatabaseTryLock& operator=(const TDatabaseTryLock&) = delete;
  bool Held() const { return held_; }

 private:
  TSQLiteDBEx& db_;
  bool held_;
};

// Sets the connection's busy time-out for a scope and puts the previous one
// back. The connection is shared: the caller holds the database lock for
// longer than this scope.
class TBusyTimeoutScope {
 public:
  TBusyTimeoutScope(TSQLiteDB& db, int milliseconds) : db_(db), previous_(db.BusyTimeout()) {
    db_.SetBusyTimeout(milliseconds);
  }
  ~TBusyTimeoutScope() {
    try {
      db_.SetBusyTimeout(previous_);
    } catch (...) {
      // Setting a time-out on an open connection does not fail.
    }
  }
  TBusyTimeoutScope(const TBusyTimeoutScope&) = delete;
  TBusyTimeoutScope& operator=(const TBusyTimeoutScope&) = delete;

 private:
  TSQLiteDB& db_;
  int previous_;
};

// Finalizes the current statement when the scope ends, also when a step
// raised. The caller holds the database lock for longer than this scope.
class TStatementScope {
 public:
  explicit TStatementScope(TSQLiteDB& db) : db_(db) {}
  ~TStatementScope() { db_.FinalizeStatement(); }
  TStatementScope(const TStatementScope&) = delete;
  TStatementScope& operator=(const TStatementScope&) = delete;

 private:
  TSQLiteDB& db_;
};

}  // namespace orvelle
