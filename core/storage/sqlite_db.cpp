#include "core/storage/sqlite_db.h"

#include <cstring>

#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

// Digits only: a sign, blank or letter inside a field makes the text
// unreadable.
bool ReadField(std::string_view text, size_t pos, size_t len, int& out) {
  out = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

void AppendPadded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

}  // namespace

EOSError::EOSError(int errorCode)
    : Exception(errorCode == 0 ? std::string("An operating system call failed.")
                               : FormatMessage("System error, (OS Code %d):\n%s",
                                               {static_cast<long long>(errorCode),
                                                std::string(std::strerror(errorCode))})),
      code_(errorCode) {}

EDatabaseImportError::EDatabaseImportError(std::string reason)
    : ESQLiteException(TranslatedText("The file cannot be imported: %s", {reason})),
      reason_(std::move(reason)) {}

std::string TranslatedText(std::string_view format, std::initializer_list<TFormatArg> args) {
  return FormatMessage(GetLanguage().Translate(format), args);
}

TWriteFault WriteFaultOf(const ESQLiteException& e) {
  // SQLite cannot create the journal it writes through: the user has to
  // make the folder writable, not the file.
  if (e.ResultCode() == SQLITE_READONLY_DIRECTORY) return TWriteFault::wfFolderReadOnly;
  // The primary code, also of an extended one.
  switch (e.ResultCode() & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return TWriteFault::wfReadOnly;
    case SQLITE_FULL:
      return TWriteFault::wfDiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return TWriteFault::wfLocked;
    default:
      return TWriteFault::wfOther;
  }
}

std::string DateTimeToSQLText(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  std::string out;
  out.reserve(19);
  AppendPadded(out, p.Year, 4);
  out += '-';
  AppendPadded(out, p.Month, 2);
  out += '-';
  AppendPadded(out, p.Day, 2);
  out += ' ';
  AppendPadded(out, p.Hour, 2);
  out += ':';
  AppendPadded(out, p.Minute, 2);
  out += ':';
  AppendPadded(out, p.Second, 2);
  return out;
}

namespace {

// Earlier versions wrote a local time past either end of the calendar as it
// fell: year 0 ("0000-12-31 19:00:00" for the first second of year 1, seen
// west of UTC) or year 10000 ("10000-01-01 00:59:59" for the last second of
// 9999, seen east of it). Such a text reads as the end it went past, the
// value that is written today (ClampToCalendar), so that the files those
// versions wrote open and import.
constexpr std::string_view kYearPastTheLast = "10000";
constexpr int kYearBeforeTheFirst = 0;
// A leap year, as years 0 and 10000 are, for checking the other fields.
constexpr int kLeapYear = 2000;

}  // namespace

bool TryReadSQLDateTime(std::string_view text, TDateTime& value) {
  const bool pastTheLast = text.starts_with(kYearPastTheLast);
  // Read past the year's fifth digit as if it had four.
  const std::string_view fields = pastTheLast ? text.substr(1) : text;
  if (fields.size() != 19 && fields.size() != 10) return false;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!ReadField(fields, 0, 4, year) || !ReadField(fields, 5, 2, month) ||
      !ReadField(fields, 8, 2, day)) {
    return false;
  }
  if (fields.size() == 19 &&
      (!ReadField(fields, 11, 2, hour) || !ReadField(fields, 14, 2, minute) ||
       !ReadField(fields, 17, 2, second))) {
    return false;
  }
  const bool beforeTheFirst = !pastTheLast && year == kYearBeforeTheFirst;
  try {
    value = EncodeDateTime(pastTheLast || beforeTheFirst ? kLeapYear : year, month, day, hour,
                           minute, second);
  } catch (const Exception&) {
    return false;
  }
  if (pastTheLast) value = kLastDateTime;
  if (beforeTheFirst) value = kFirstDateTime;
  return true;
}

TDateTime SQLTextToDateTime(std::string_view text) {
  TDateTime value = 0;
  return TryReadSQLDateTime(text, value) ? value : 0;
}

// ---------------------------------------------------------------------------
// Connection and errors

TSQLiteDB::TSQLiteDB(std::string fileName) : fileName_(std::move(fileName)) {
  Open();
}

TSQLiteDB::~TSQLiteDB() {
  Close();
}

void TSQLiteDB::Open() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(fileName_.c_str(), &db);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    RaiseError(rc, message.c_str());
  }
  try {
    RegisterCollations(db);
    RegisterFunctions(db);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  handle_ = db;
  // A new connection does not wait for locks until it is told to.
  busyTimeout_ = 0;
  // A commit may still fail after its hook ran: whether it took effect is
  // known only when its statement ends (NoteStatementEnd).
  commitBegun_ = false;
  changesAtEnd_ = 0;
  sqlite3_commit_hook(
      db,
      [](void* self) {
        static_cast<TSQLiteDB*>(self)->commitBegun_ = true;
        return 0;
      },
      this);
  sqlite3_rollback_hook(
      db, [](void* self) { static_cast<TSQLiteDB*>(self)->commitBegun_ = false; }, this);
}

void TSQLiteDB::NoteStatementEnd(bool succeeded) {
  if (handle_ == nullptr || sqlite3_get_autocommit(handle_) == 0) return;
  const int64_t changes = sqlite3_total_changes64(handle_);
  if (succeeded && commitBegun_ && changes != changesAtEnd_) ++changingWrites_;
  commitBegun_ = false;
  changesAtEnd_ = changes;
}

void TSQLiteDB::Close() noexcept {
  if (stmt_ != nullptr) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  columnNames_.clear();
  if (handle_ != nullptr) {
    sqlite3_close(handle_);
    handle_ = nullptr;
  }
}

namespace {

// Code as the connection's last failure has it in detail: the calls return
// SQLite's primary codes, while the extended one tells, for one, a folder
// that takes no journal from a read-only file.
int WithExtendedCode(sqlite3* db, int code) {
  if (db == nullptr || code == SQLITE_OK) return code;
  const int extended = sqlite3_extended_errcode(db);
  return (extended & 0xff) == code ? extended : code;
}

}  // namespace

void TSQLiteDB::Check(int resultCode) {
  if (resultCode == SQLITE_OK || resultCode == SQLITE_ROW || resultCode == SQLITE_DONE) return;
  RaiseError(WithExtendedCode(handle_, resultCode),
             handle_ != nullptr ? sqlite3_errmsg(handle_) : nullptr);
}

void TSQLiteDB::RaiseError(int resultCode, const char* message) {
  // An extended code reads as its primary one.
  std::string text = ResultCodeText(resultCode > 0 ? resultCode & 0xff : resultCode);
  if (message != nullptr) {
    text += ": ";
    text += message;
  }
  throw ESQLiteException(std::move(text), resultCode);
}

std::string TSQLiteDB::ResultCodeText(int resultCode) {
  static constexpr const char* kTexts[] = {
      "Successful result",
      "SQL error or missing database",
      "An internal logic error in SQLite",
      "Access permission denied",
      "Callback routine requested an abort",
      "The database file is locked",
      "A table in the database is locked",
      "A malloc() failed",
      "Attempt to write a readonly database",
      "Operation terminated by sqlite_interrupt()",
      "Disk I/O error occurred",
      "The database disk image is malformed",
      "(Internal Only) Table or record not found",
      "Insertion failed because database is full",
      "Unable to open the database file",
      "Database lock protocol error",
      "(Internal Only) Database table is empty",
      "The database schema changed",
      "Too much data for one row of a table",
      "Abort due to constraint violation",
      "Data type mismatch",
      "Library used incorrectly",
      "Used OS features not supported on host",
      "Authorization denied",
  };
  if (resultCode >= 0 && resultCode < static_cast<int>(std::size(kTexts))) {
    return kTexts[resultCode];
  }
  if (resultCode == SQLITE_ROW) return "sqlite_step() has another row ready";
  if (resultCode == SQLITE_DONE) return "sqlite_step() has finished executing";
  return FormatMessage("Unknown DB error (%d)", {static_cast<long long>(resultCode)});
}

void TSQLiteDB::SetBusyTimeout(int milliseconds) {
  Check(sqlite3_busy_timeout(handle_, milliseconds));
  busyTimeout_ = milliseconds;
}

// ---------------------------------------------------------------------------
// Statements

void TSQLiteDB::Exec(const std::string& sql) {
  CheckAccess();
  char* message = nullptr;
  int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message);
  rc = WithExtendedCode(handle_, rc);
  NoteStatementEnd(rc == SQLITE_OK);
  if (rc != SQLITE_OK) {
    std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    RaiseError(rc, message != nullptr ? text.c_str() : nullptr);
  }
}

void TSQLiteDB::RunTransaction(const std::function<void()>& body) {
  BeginTransaction();
  try {
    body();
    Commit();
  } catch (...) {
    try {
      if (stmt_ != nullptr) FinalizeStatement();
      Rollback();
    } catch (const Exception&) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
}

void TSQLiteDB::Prepare(const std::string& sql) {
  CheckAccess();
  // A forgotten statement would keep the connection from closing.
  if (stmt_ != nullptr) FinalizeStatement();
  Check(sqlite3_prepare_v2(handle_, sql.c_str(), -1, &stmt_, nullptr));
  int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    columnNames_.emplace_back(name != nullptr ? name : "");
  }
}

bool TSQLiteDB::Step() {
  CheckAccess();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Check(rc);
  return false;
}

void TSQLiteDB::ExecPrepared() {
  CheckAccess();
  int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    // Keep the message of the failed step; the reset leaves the statement
    // usable for the caller's next row.
    std::string message = sqlite3_errmsg(handle_);
    rc = WithExtendedCode(handle_, rc);
    sqlite3_reset(stmt_);
    NoteStatementEnd(false);
    RaiseError(rc, message.c_str());
  }
  rc = sqlite3_reset(stmt_);
  NoteStatementEnd(rc == SQLITE_OK);
  Check(rc);
}

void TSQLiteDB::Reset() {
  CheckAccess();
  Check(sqlite3_reset(stmt_));
}

void TSQLiteDB::FinalizeStatement() {
  CheckAccess();
  sqlite3_stmt* stmt = stmt_;
  stmt_ = nullptr;
  columnNames_.clear();
  // sqlite3_finalize only repeats the error of the last failed step, which
  // Step and ExecPrepared have already raised; raising it again here would
  // make finalizing in a cleanup path replace the original failure.
  sqlite3_finalize(stmt);
}

int64_t TSQLiteDB::LastInsertRowId() {
  CheckAccess();
  return sqlite3_last_insert_rowid(handle_);
}

// ---------------------------------------------------------------------------
// Columns

bool TSQLiteDB::HasColumn(int index) const {
  return stmt_ != nullptr && index >= 0 && index < sqlite3_column_count(stmt_);
}

std::string TSQLiteDB::ColumnText(int index) {
  CheckAccess();
  if (!HasColumn(index)) return {};
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

int TSQLiteDB::ColumnInt(int index) {
  CheckAccess();
  return HasColumn(index) ? sqlite3_column_int(stmt_, index) : 0;
}

int64_t TSQLiteDB::ColumnInt64(int index) {
  CheckAccess();
  return HasColumn(index) ? sqlite3_column_int64(stmt_, index) : 0;
}

bool TSQLiteDB::ColumnBool(int index) {
  return ColumnInt64(index) != 0;
}

bool TSQLiteDB::ColumnIsNull(int index) {
  return ColumnType(index) == SQLITE_NULL;
}

int TSQLiteDB::ColumnType(int index) {
  CheckAccess();
  return HasColumn(index) ? sqlite3_column_type(stmt_, index) : SQLITE_NULL;
}

TDateTime TSQLiteDB::ColumnDateTime(int index) {
  if (ColumnIsNull(index)) return 0;
  return SQLTextToDateTime(ColumnText(index));
}

int TSQLiteDB::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < columnNames_.size(); ++i) {
    if (SameTextAscii(columnNames_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TSQLiteDB::ColumnTextByName(std::string_view name) {
  return ColumnText(ColumnIndex(name));
}
int TSQLiteDB::ColumnIntByName(std::string_view name) {
  return ColumnInt(ColumnIndex(name));
}
bool TSQLiteDB::ColumnBoolByName(std::string_view name) {
  return ColumnBool(ColumnIndex(name));
}
bool TSQLiteDB::ColumnIsNullByName(std::string_view name) {
  return ColumnIsNull(ColumnIndex(name));
}
TDateTime TSQLiteDB::ColumnDateTimeByName(std::string_view name) {
  return ColumnDateTime(ColumnIndex(name));
}

// ---------------------------------------------------------------------------
// Parameters

int TSQLiteDB::ParamIndex(std::string_view name) {
  CheckAccess();
  std::string key = ":";
  key += name;
  return sqlite3_bind_parameter_index(stmt_, key.c_str());
}

void TSQLiteDB::BindText(int index, std::string_view text) {
  CheckAccess();
  if (text.empty() && emptyTextAsNull_) {
    Check(sqlite3_bind_null(stmt_, index));
    return;
  }
  Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT));
}

void TSQLiteDB::BindInt(int index, int value) {
  CheckAccess();
  Check(sqlite3_bind_int(stmt_, index, value));
}

void TSQLiteDB::BindInt64(int index, int64_t value) {
  CheckAccess();
  Check(sqlite3_bind_int64(stmt_, index, value));
}

void TSQLiteDB::BindNull(int index) {
  CheckAccess();
  Check(sqlite3_bind_null(stmt_, index));
}

void TSQLiteDB::BindDateTime(int index, TDateTime value) {
  BindText(index, DateTimeToSQLText(value));
}

void TSQLiteDB::BindTextByName(std::string_view name, std::string_view text) {
  BindText(ParamIndex(name), text);
}
void TSQLiteDB::BindIntByName(std::string_view name, int value) {
  BindInt(ParamIndex(name), value);
}
void TSQLiteDB::BindInt64ByName(std::string_view name, int64_t value) {
  BindInt64(ParamIndex(name), value);
}
void TSQLiteDB::BindBoolByName(std::string_view name, bool value) {
  BindBool(ParamIndex(name), value);
}
void TSQLiteDB::BindNullByName(std::string_view name) {
  BindNull(ParamIndex(name));
}
void TSQLiteDB::BindDateTimeByName(std::string_view name, TDateTime value) {
  BindDateTime(ParamIndex(name), value);
}

// ---------------------------------------------------------------------------
// TSQLiteDBEx

void TSQLiteDBEx::Lock() {
  mutex_.lock();
  Entered();
}

bool TSQLiteDBEx::TryLock(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> gate(gate_);
      seen = releases_;
    }
    if (mutex_.try_lock()) {
      Entered();
      return true;
    }
    // Each release is worth one more try, until the deadline only: under
    // steady contention another thread may take the lock again before every
    // try.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    TryLockMissed();
    // A release between the failed try and this wait has moved the count on,
    // so it is never missed. Woken or timed out, the next turn tries once
    // more.
    std::unique_lock<std::mutex> gate(gate_);
    released_.wait_until(gate, deadline, [&] { return releases_ != seen; });
  }
}

void TSQLiteDBEx::Entered() {
  ++held_;
  owner_.store(std::this_thread::get_id());
  ++depth_;
}

void TSQLiteDBEx::Unlock() {
  --depth_;
  // An Unlock without a matching Lock only shows in the depth; releasing a
  // mutex this thread does not hold would be undefined.
  if (owner_.load() != std::this_thread::get_id() || held_ == 0) return;
  if (--held_ != 0) {
    mutex_.unlock();
    return;
  }
  owner_.store(std::thread::id());
  mutex_.unlock();
  {
    std::lock_guard<std::mutex> gate(gate_);
    ++releases_;
  }
  released_.notify_all();
}

void TSQLiteDBEx::CheckAccess() {
  int depth = depth_.load();
  if (depth < 0) throw ESQLiteException("Database locking is not balanced");
  // Checking the owner, not just the depth, also catches a thread that runs a
  // statement while another thread holds the lock.
  if (depth == 0 || owner_.load() != std::this_thread::get_id()) {
    throw ESQLiteException("Database access requires locking");
  }
}

}  // namespace orvelle
