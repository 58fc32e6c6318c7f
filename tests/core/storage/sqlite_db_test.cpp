/*
 * Runs the SQLite wrapper against a real file in a temporary folder and checks what it stores,
 * returns and throws. TestDB supplies the table T, the fixture owns one open TestDB per test, and
 * much of what is written through the wrapper is read back with RawQuery, which gets only the file
 * path and so does not depend on the wrapper's own column readers. Statements need the wrapper's
 * lock, which is counted and belongs to a thread; SQLite's lock on the file is a separate thing.
 * Tests of the first kind of contention therefore use a second thread, and those of the second
 * kind a second raw sqlite3 connection.
 */
#include "core/storage/sqlite_db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "tests/support/posix_time_zones.h"

namespace orvelle {
namespace {

using testing::RawExec;
using testing::RawQuery;
using testing::TempFolder;

// The wrapper with a one-table schema of its own.
class TestDB : public TSQLiteDBEx {
 public:
  // InitSchema is called from this body because a virtual call made in the base constructor would
  // not reach the override below. The members have their initial values by then, so the count
  // starts from 0.
  explicit TestDB(std::string file) : TSQLiteDBEx(std::move(file)) { InitSchema(); }

  // Counts the runs of InitSchema. Tests compare it before and after an operation to see whether
  // the schema was set up again.
  int schema_runs = 0;
  // Runs where a timed try has found the lock held and is about to wait.
  std::function<void()> onTryLockMissed;

 protected:
  // Runs on the thread that is trying for the lock. The check is needed because calling an empty
  // std::function throws std::bad_function_call.
  void TryLockMissed() override {
    if (onTryLockMissed) onTryLockMissed();
  }
  // Takes the lock itself, since Exec refuses to run without it. IF NOT EXISTS lets it run again
  // on a file that already has the table.
  void InitSchema() override {
    TDatabaseLock lock(*this);
    ++schema_runs;
    // SQLite keeps this setting in the connection and not in the file, so it has to be given again
    // for each newly opened connection.
    Exec("PRAGMA foreign_keys = ON");
    // The UNIQUE name is what the tests use to provoke a constraint failure; several NULL names do
    // not collide. ID is an INTEGER PRIMARY KEY and so the same value as SQLite's rowid.
    Exec(
        "CREATE TABLE IF NOT EXISTS T (ID INTEGER PRIMARY KEY, NAME TEXT UNIQUE, N INTEGER, AT "
        "TEXT)");
  }
};

class SQLiteDBTest : public ::testing::Test {
 protected:
  // The condition is appended straight after the table name, so it must begin with a space, as in
  // " WHERE NAME = 'new'". The count comes back as text.
  std::string Count(const std::string& where = "") {
    return RawQuery(file_, "SELECT count(*) FROM T" + where);
  }

  // The order of these three matters: the path is built from the folder and the database is opened
  // from the path. Destruction runs the other way round, so the database is closed before the
  // folder object goes.
  TempFolder folder_;
  std::string file_ = folder_.File("test.db");
  TestDB db_{file_};
};

// Turns a throw into a string that can be compared. The text returned when nothing was thrown
// makes an unexpected success show up as a mismatch; an exception not derived from Exception
// passes through and fails the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST_F(SQLiteDBTest, StatementsRequireTheLockAndBalancedUnlocks) {
  EXPECT_EQ(MessageOf([&] { db_.Prepare("SELECT 1"); }), "Database access requires locking");
  EXPECT_EQ(MessageOf([&] { db_.Exec("SELECT 1"); }), "Database access requires locking");

  // The depth goes 1, 2, 1 here, so the statement is still allowed after one Unlock. The second
  // Unlock brings it to 0 and access is refused again.
  db_.Lock();
  db_.Lock();
  db_.Unlock();
  EXPECT_EQ(db_.LockDepth(), 1);
  EXPECT_NO_THROW(db_.Exec("INSERT INTO T (NAME) VALUES ('a')"));
  db_.Unlock();
  EXPECT_EQ(MessageOf([&] { db_.Exec("SELECT 1"); }), "Database access requires locking");
  // One Unlock too many does not throw by itself. It leaves the depth at -1, and the next
  // statement reports the imbalance with a message of its own.
  db_.Unlock();
  EXPECT_EQ(db_.LockDepth(), -1);
  EXPECT_EQ(MessageOf([&] { db_.Exec("SELECT 1"); }), "Database locking is not balanced");
}

TEST_F(SQLiteDBTest, LockHeldByAnotherThreadDoesNotCount) {
  std::mutex m;
  std::condition_variable cv;
  bool locked = false, release = false;
  std::thread holder([&] {
    db_.Lock();
    {
      std::unique_lock<std::mutex> l(m);
      locked = true;
      cv.notify_all();
      // The wait is bounded so that the holder gives up the lock even if the signal never comes.
      // The predicate covers a notification sent before the wait began.
      cv.wait_for(l, std::chrono::seconds(10), [&] { return release; });
    }
    db_.Unlock();
  });
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return locked; }));
  }
  // The holder is known to have the lock at this point, so the refusal shows that ownership is
  // checked by thread and not merely by a depth above 0.
  EXPECT_EQ(MessageOf([&] { db_.Exec("SELECT 1"); }), "Database access requires locking");
  {
    std::lock_guard<std::mutex> l(m);
    release = true;
  }
  cv.notify_all();
  holder.join();
  TDatabaseLock lock(db_);
  EXPECT_NO_THROW(db_.Exec("SELECT 1"));
}

TEST_F(SQLiteDBTest, ErrorsCarrySQLiteText) {
  TDatabaseLock lock(db_);
  std::string message = MessageOf([&] { db_.Exec("SELEKT 1"); });
  // A find at position 0 only, that is, a test for the prefix. The prefix is the wrapper's text
  // for the result code, and SQLite's own message follows it.
  EXPECT_EQ(message.rfind("SQL error or missing database: ", 0), 0u) << message;
  EXPECT_NE(message.find("syntax error"), std::string::npos) << message;

  message = MessageOf([&] { db_.Prepare("SELECT * FROM NO_SUCH_TABLE"); });
  EXPECT_EQ(message, "SQL error or missing database: no such table: NO_SUCH_TABLE");
}

TEST(SQLiteDB, ResultCodeTexts) {
  struct Case {
    int code;
    const char* text;
  };
  // A code without a text of its own falls back to one that shows the number, negative ones too.
  // 100 and 101 are not errors but the two normal results of a step.
  const Case cases[] = {
      {0, "Successful result"},
      {1, "SQL error or missing database"},
      {5, "The database file is locked"},
      {11, "The database disk image is malformed"},
      {19, "Abort due to constraint violation"},
      {23, "Authorization denied"},
      {24, "Unknown DB error (24)"},
      {26, "Unknown DB error (26)"},
      {-1, "Unknown DB error (-1)"},
      {100, "sqlite_step() has another row ready"},
      {101, "sqlite_step() has finished executing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(TSQLiteDB::ResultCodeText(c.code), c.text);
  }
}

// A refused write tells why, whichever statement met it; the kind of fault
// comes from SQLite's result code, extended ones included.
TEST_F(SQLiteDBTest, FailuresCarryTheResultCodeAndItsWriteFault) {
  TDatabaseLock lock(db_);
  // Makes SQLite refuse writes on this connection with SQLITE_READONLY, without any change to the
  // file's permissions.
  db_.Exec("PRAGMA query_only = ON");
  try {
    db_.Exec("INSERT INTO T (NAME) VALUES ('x')");
    ADD_FAILURE() << "written";
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(e.ResultCode(), SQLITE_READONLY);
    EXPECT_EQ(WriteFaultOf(e), TWriteFault::wfReadOnly);
    EXPECT_EQ(e.Clone()->Message(), e.Message());
    // The cast to a reference throws std::bad_cast if the clone were only a base-class copy, so
    // this checks that the derived type survives along with the code.
    EXPECT_EQ(dynamic_cast<ESQLiteException&>(*e.Clone()).ResultCode(), SQLITE_READONLY);
  }
  db_.Exec("PRAGMA query_only = OFF");

  struct Case {
    int code;
    TWriteFault fault;
  };
  // An extended code carries its primary code in the low eight bits: SQLITE_BUSY_TIMEOUT is 773,
  // and 773 & 255 is 5, SQLITE_BUSY. SQLITE_READONLY_DIRECTORY must be told apart before any such
  // reduction, because its fault differs from that of plain SQLITE_READONLY.
  const Case cases[] = {
      {SQLITE_READONLY, TWriteFault::wfReadOnly},
      {SQLITE_READONLY_DIRECTORY, TWriteFault::wfFolderReadOnly},
      {SQLITE_PERM, TWriteFault::wfReadOnly},
      {SQLITE_FULL, TWriteFault::wfDiskFull},
      {SQLITE_BUSY, TWriteFault::wfLocked},
      {SQLITE_BUSY_TIMEOUT, TWriteFault::wfLocked},
      {SQLITE_LOCKED, TWriteFault::wfLocked},
      {SQLITE_IOERR, TWriteFault::wfOther},
      {SQLITE_CONSTRAINT, TWriteFault::wfOther},
      {0, TWriteFault::wfOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(WriteFaultOf(ESQLiteException("refused", c.code)), c.fault);
  }
}

TEST_F(SQLiteDBTest, StepRaisesOnErrorInsteadOfEndingTheRows) {
  TDatabaseLock lock(db_);
  // The second N is -9223372036854775808. Its absolute value is one more than a signed 64-bit
  // integer can hold, so abs() fails on that row and not before.
  db_.Exec("INSERT INTO T (NAME, N) VALUES ('ok', 1), ('overflows', -9223372036854775807 - 1)");
  // The first row reads; the second fails while stepping, which must not
  // look like the end of the rows.
  db_.Prepare("SELECT abs(N) FROM T ORDER BY ID");
  ASSERT_TRUE(db_.Step());
  EXPECT_EQ(db_.ColumnInt(0), 1);
  EXPECT_EQ(MessageOf([&] { db_.Step(); }), "SQL error or missing database: integer overflow");
  db_.FinalizeStatement();

  // The contrasting case: a query that really has no rows ends with false and does not throw.
  db_.Prepare("SELECT 1 WHERE 0");
  EXPECT_FALSE(db_.Step());
  db_.FinalizeStatement();
}

TEST_F(SQLiteDBTest, FailedExecPreparedLeavesTheStatementUsable) {
  TDatabaseLock lock(db_);
  // One statement serves all three inserts. The first "x" goes in, the second breaks the UNIQUE
  // rule, and "y" must still bind and run without a new Prepare, which leaves two rows.
  db_.Prepare("INSERT INTO T (NAME) VALUES (:NAME)");
  db_.BindTextByName("NAME", "x");
  db_.ExecPrepared();
  db_.BindTextByName("NAME", "x");
  std::string message = MessageOf([&] { db_.ExecPrepared(); });
  EXPECT_EQ(message, "Abort due to constraint violation: UNIQUE constraint failed: T.NAME");
  db_.BindTextByName("NAME", "y");
  EXPECT_NO_THROW(db_.ExecPrepared());
  db_.FinalizeStatement();
  EXPECT_EQ(Count(), "2");
}

TEST_F(SQLiteDBTest, TransactionRollsBackOnError) {
  {
    TDatabaseLock lock(db_);
    db_.Exec("INSERT INTO T (NAME) VALUES ('kept')");
    // The row 'kept' is already committed when the transaction starts. The duplicate undoes only
    // its own statement, so 'new' stays pending until Rollback removes it; one row is left.
    db_.BeginTransaction();
    try {
      db_.Exec("INSERT INTO T (NAME) VALUES ('new')");
      db_.Exec("INSERT INTO T (NAME) VALUES ('kept')");  // unique violation
      db_.Commit();
      ADD_FAILURE() << "the duplicate was accepted";
    } catch (const ESQLiteException&) {
      db_.Rollback();
    }
  }
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(Count(" WHERE NAME = 'new'"), "0");
}

// What ChangingWrites counts: a committed write that changed rows, alone or
// as a transaction; not one that changed nothing, was rolled back or
// failed, nor a statement of a transaction before its commit.
TEST_F(SQLiteDBTest, ChangingWritesCountCommittedChangesOnly) {
  struct Case {
    const char* name;
    std::function<void()> run;
    uint64_t counted;
  };
  auto prepared = [&](const char* sql) {
    TStatementScope statement(db_);
    db_.Prepare(sql);
    db_.ExecPrepared();
  };
  auto fails = [&](const std::function<void()>& f) { EXPECT_THROW(f(), ESQLiteException); };
  // The cases run in this order on one table and build on each other: the first insert gives the
  // update a row to change and makes the later inserts of 'a' fail. Only 'a', 'b' and 'c' remain,
  // hence the count of 3 at the end.
  const Case cases[] = {
      {"an insert", [&] { prepared("INSERT INTO T (NAME) VALUES ('a')"); }, 1},
      {"an update by Exec", [&] { db_.Exec("UPDATE T SET N = 1"); }, 1},
      {"a delete of nothing", [&] { prepared("DELETE FROM T WHERE NAME = 'none'"); }, 0},
      {"a read", [&] { db_.Exec("SELECT count(*) FROM T"); }, 0},
      {"a failed insert", [&] { fails([&] { prepared("INSERT INTO T (NAME) VALUES ('a')"); }); },
       0},
      {"a transaction of two",
       [&] {
         db_.RunTransaction([&] {
           db_.Exec("INSERT INTO T (NAME) VALUES ('b')");
           // The 2 stands for the insert and the update of the first two cases; the open
           // transaction has added nothing yet. It is an absolute count, so another counted case
           // placed before this one changes it.
           EXPECT_EQ(db_.ChangingWrites(), 2u);
           db_.Exec("INSERT INTO T (NAME) VALUES ('c')");
         });
       },
       1},
      {"a transaction rolled back",
       [&] {
         fails([&] {
           // The insert of 'd' succeeds and the duplicate 'a' then throws. RunTransaction lets the
           // exception out, and 'd' must be neither stored nor counted.
           db_.RunTransaction([&] {
             db_.Exec("INSERT INTO T (NAME) VALUES ('d')");
             db_.Exec("INSERT INTO T (NAME) VALUES ('a')");
           });
         });
       },
       0},
      {"a commit kept from the file by a reader",
       [&] {
         db_.BeginTransaction();
         db_.Exec("INSERT INTO T (NAME) VALUES ('e')");
         sqlite3* reader = nullptr;
         ASSERT_EQ(sqlite3_open(file_.c_str(), &reader), SQLITE_OK);
         // The SELECT makes the reader take a shared lock on the file and BEGIN keeps it. The
         // writer can still hold its pending insert but cannot get the exclusive lock that its
         // commit needs.
         EXPECT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM T", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         // The transaction stays open when its commit fails.
         fails([&] { db_.Commit(); });
         // Closing the reader ends its transaction. The Rollback after it then drops 'e', so the
         // next use of the connection does not start inside an open transaction.
         sqlite3_close(reader);
         db_.Rollback();
       },
       0},
  };
  TDatabaseLock lock(db_);
  uint64_t expected = db_.ChangingWrites();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    expected += c.counted;
    EXPECT_EQ(db_.ChangingWrites(), expected);
  }
  EXPECT_EQ(Count(), "3");
}

TEST_F(SQLiteDBTest, EmptyTextAsNull) {
  TDatabaseLock lock(db_);
  db_.Prepare("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
  db_.BindIntByName("ID", 1);
  db_.BindTextByName("NAME", "");
  db_.ExecPrepared();
  // Changed while the statement is already prepared: the empty name bound before it is stored as
  // text, the one bound after it as NULL.
  db_.SetEmptyTextAsNull(true);
  db_.BindIntByName("ID", 2);
  db_.BindTextByName("NAME", "");
  db_.ExecPrepared();
  db_.FinalizeStatement();

  // typeof is asked because the wrapper's ColumnText gives an empty string for NULL as well and
  // could not tell the two rows apart.
  EXPECT_EQ(RawQuery(file_, "SELECT typeof(NAME) FROM T WHERE ID = 1"), "text");
  EXPECT_EQ(RawQuery(file_, "SELECT typeof(NAME) FROM T WHERE ID = 2"), "null");
  db_.Prepare("SELECT NAME FROM T WHERE ID = 2");
  ASSERT_TRUE(db_.Step());
  EXPECT_TRUE(db_.ColumnIsNull(0));
  EXPECT_EQ(db_.ColumnText(0), "");
  db_.FinalizeStatement();
}

TEST(SQLiteDateText, ReadByPosition) {
  struct Case {
    const char* text;
    TDateTime expected;
  };
  // A text that cannot be read gives 0, which is also the value of 1899-12-30 00:00:00. Only the
  // years 0 and 10000 are held to the calendar's ends, and only if the rest is valid: 10000-01-01
  // becomes kLastDateTime, while 10000-01-32 and the year 10001 give 0. 0000-02-29 is accepted
  // because year 0 counts as a leap year.
  const Case cases[] = {
      {"2026-03-05 14:07:09", EncodeDateTime(2026, 3, 5, 14, 7, 9)},
      {"2026-03-05", EncodeDateTime(2026, 3, 5, 0, 0, 0)},
      // Written with another time separator by older versions: still read.
      {"2026-03-05 14.07.09", EncodeDateTime(2026, 3, 5, 14, 7, 9)},
      {"1899-12-30 00:00:00", 0},
      {"2026-3-5", 0},
      {"2026-03-05 14:07", 0},
      {"", 0},
      {"2026-02-30", 0},
      {"2026-03-05 24:00:00", 0},
      {"2026-13-01 10:00:00", 0},
      {"abcd-03-05 10:00:00", 0},
      {"2026-03-05 1x:00:00", 0},
      {"2026-03-05 -1:00:00", 0},
      // Past the calendar's ends, as earlier versions wrote a certificate's
      // dates there: held to the end they went past.
      {"10000-01-01 00:59:59", kLastDateTime},
      {"10000-01-01", kLastDateTime},
      {"0000-12-31 19:00:00", kFirstDateTime},
      {"0000-02-29", kFirstDateTime},
      {"10000-01-32 00:59:59", 0},
      {"0000-12-31 25:00:00", 0},
      {"10001-01-01 00:00:00", 0},
      {"100000-01-01 00:00:00", 0},
      {"1000-01-01 00:00:00x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SQLTextToDateTime(c.text), c.expected);
  }
}

TEST(SQLiteDateText, WrittenWithColons) {
  EXPECT_EQ(DateTimeToSQLText(EncodeDateTime(2026, 3, 5, 4, 7, 9)), "2026-03-05 04:07:09");
  // The year is padded to four digits, so 987 becomes 0987; the reader goes by position and
  // depends on that width.
  EXPECT_EQ(DateTimeToSQLText(EncodeDateTime(987, 12, 31, 23, 59, 59)), "0987-12-31 23:59:59");
  EXPECT_EQ(DateTimeToSQLText(0), "1899-12-30 00:00:00");
}

// A certificate's dates in local time, at both ends of the calendar and on
// both sides of UTC: the text keeps a four-digit year and reads back as the
// date that was written.
TEST(SQLiteDateText, CertificateDatesAtTheCalendarsEndsReadBack) {
  struct Case {
    const char* zone;
    const char* notBefore;
    const char* notAfter;
  };
  // Berlin is an hour ahead of UTC, so the first moment becomes 01:00:00 and the last would fall
  // into the year 10000; it is held at 23:59:59. New York is five hours behind, so the first
  // moment would fall before year 1 and is held at 00:00:00, while the last becomes 18:59:59.
  const Case cases[] = {
      {orvelle_test::kBerlinRules, "0001-01-01 01:00:00", "9999-12-31 23:59:59"},
      {orvelle_test::kNewYorkRules, "0001-01-01 00:00:00", "9999-12-31 18:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone tz(c.zone);
    const TDateTime notBefore = UtcToLocal(EncodeDateTime(1, 1, 1, 0, 0, 0));
    const TDateTime notAfter = UtcToLocal(EncodeDateTime(9999, 12, 31, 23, 59, 59));
    EXPECT_EQ(DateTimeToSQLText(notBefore), c.notBefore);
    EXPECT_EQ(DateTimeToSQLText(notAfter), c.notAfter);
    for (TDateTime value : {notBefore, notAfter}) {
      // Starts at a value that neither date has, so a reader that reported success without setting
      // it would fail the comparison.
      TDateTime read = 0;
      EXPECT_TRUE(TryReadSQLDateTime(DateTimeToSQLText(value), read));
      EXPECT_EQ(read, value);
    }
  }
}

TEST_F(SQLiteDBTest, DateTimeColumnsRoundTrip) {
  TDateTime when = EncodeDateTime(2026, 3, 5, 14, 7, 9);
  {
    TDatabaseLock lock(db_);
    db_.Prepare("INSERT INTO T (ID, AT) VALUES (:ID, :AT)");
    db_.BindIntByName("ID", 1);
    db_.BindDateTimeByName("AT", when);
    db_.ExecPrepared();
    db_.BindIntByName("ID", 2);
    db_.BindNullByName("AT");
    db_.ExecPrepared();
    db_.FinalizeStatement();
  }
  EXPECT_EQ(RawQuery(file_, "SELECT AT FROM T WHERE ID = 1"), "2026-03-05 14:07:09");
  TDatabaseLock lock(db_);
  db_.Prepare("SELECT ID, AT FROM T ORDER BY ID");
  ASSERT_TRUE(db_.Step());
  // Column names are matched without regard to case. The NULL date of the second row, read by its
  // zero-based index, comes back as 0.
  EXPECT_EQ(db_.ColumnDateTimeByName("at"), when);
  ASSERT_TRUE(db_.Step());
  EXPECT_EQ(db_.ColumnDateTime(1), 0);
  EXPECT_FALSE(db_.Step());
  db_.FinalizeStatement();
}

TEST_F(SQLiteDBTest, ColumnsByNameAndIndex) {
  TDatabaseLock lock(db_);
  db_.Exec("INSERT INTO T (ID, NAME, N) VALUES (7, 'seven', 1)");
  // An alias replaces the column's own name: NAME is found only as Label, in any case.
  db_.Prepare("SELECT ID, NAME AS Label, N FROM T");
  EXPECT_EQ(db_.ColumnNames(), (std::vector<std::string>{"ID", "Label", "N"}));
  ASSERT_TRUE(db_.Step());
  EXPECT_EQ(db_.ColumnIntByName("id"), 7);
  EXPECT_EQ(db_.ColumnTextByName("LABEL"), "seven");
  EXPECT_TRUE(db_.ColumnBoolByName("n"));
  // Names and indexes the statement does not have read as empty values.
  EXPECT_EQ(db_.ColumnIntByName("MISSING"), 0);
  EXPECT_EQ(db_.ColumnTextByName("MISSING"), "");
  EXPECT_TRUE(db_.ColumnIsNullByName("MISSING"));
  EXPECT_EQ(db_.ColumnDateTimeByName("MISSING"), 0);
  EXPECT_EQ(db_.ColumnText(3), "");
  EXPECT_EQ(db_.ColumnInt(-1), 0);
  db_.FinalizeStatement();
  EXPECT_TRUE(db_.ColumnNames().empty());
  // The id given in the insert is the rowid, so it is what SQLite reports as last inserted; the
  // SELECT in between does not change it.
  EXPECT_EQ(db_.LastInsertRowId(), 7);
}

TEST_F(SQLiteDBTest, UnknownParameterNameRaises) {
  TDatabaseLock lock(db_);
  db_.Prepare("INSERT INTO T (NAME) VALUES (:NAME)");
  // Parameters are counted from 1 and named without their colon, so 0 is free to mean "not found".
  // Binding to index 0 makes SQLite answer with code 25, which has no text of its own in the
  // wrapper.
  EXPECT_EQ(db_.ParamIndex("NAME"), 1);
  EXPECT_EQ(db_.ParamIndex("OTHER"), 0);
  EXPECT_EQ(MessageOf([&] { db_.BindTextByName("OTHER", "x"); }),
            "Unknown DB error (25): column index out of range");
  db_.FinalizeStatement();
}

TEST_F(SQLiteDBTest, LocaleCollationsAndCaseFunctions) {
  TDatabaseLock lock(db_);
  struct Case {
    const char* sql;
    const char* expected;
  };
  // In the hex case the byte FF can never occur in UTF-8 and becomes U+FFFD, which is EF BF BD;
  // the 61 after it is "a" and is upper-cased to 41.
  const Case cases[] = {
      {"SELECT uupper('Hello, World')", "HELLO, WORLD"},
      {"SELECT ulower('MiXeD 42')", "mixed 42"},
      {"SELECT uupper(NULL)", ""},
      // Broken UTF-8 is repaired, not passed through or crashed on.
      {"SELECT hex(uupper(X'FF61'))", "EFBFBD41"},
      {"SELECT 'abc' = 'ABC' COLLATE USERNOCASE", "1"},
      {"SELECT 'abc' = 'ABC' COLLATE USER", "0"},
      {"SELECT 'b' > 'A' COLLATE USERNOCASE", "1"},
      {"SELECT 'x' = 'x' COLLATE USER", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    db_.Prepare(c.sql);
    ASSERT_TRUE(db_.Step());
    EXPECT_EQ(db_.ColumnText(0), c.expected);
    db_.FinalizeStatement();
  }
}

TEST_F(SQLiteDBTest, BusyDatabaseIsWaitedForWithinTheTimeOut) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The other connection lets go while this one is still inside its time-out.
  std::thread releaser([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  db_.SetBusyTimeout(10000);
  {
    TDatabaseLock lock(db_);
    EXPECT_NO_THROW(db_.Exec("INSERT INTO T (NAME) VALUES ('after wait')"));
  }
  // The thread still uses the other connection, so it has to finish before that connection is
  // closed.
  releaser.join();
  sqlite3_close(other);
  EXPECT_EQ(Count(), "1");
}

TEST_F(SQLiteDBTest, BusyDatabaseRaisesAfterTheTimeOut) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  db_.SetBusyTimeout(100);
  {
    TDatabaseLock lock(db_);
    // The message joins the wrapper's text for the result code and SQLite's own wording of the
    // same error.
    EXPECT_EQ(MessageOf([&] { db_.Exec("INSERT INTO T (NAME) VALUES ('blocked')"); }),
              "The database file is locked: database is locked");
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// For a caller that must not wait: a free lock or one the thread holds
// already is taken, one that another thread holds is not.
TEST_F(SQLiteDBTest, TryLockTakesAFreeOrOwnLockOnly) {
  {
    TDatabaseTryLock outer(db_, std::chrono::milliseconds(0));
    TDatabaseTryLock inner(db_, std::chrono::milliseconds(0));
    EXPECT_TRUE(outer.Held() && inner.Held());
    EXPECT_EQ(db_.LockDepth(), 2);
    EXPECT_NO_THROW(db_.Exec("SELECT 1"));
  }
  EXPECT_EQ(db_.LockDepth(), 0);
  std::promise<void> taken, release;
  std::future<void> isTaken = taken.get_future();
  std::thread holder([this, &taken, released = release.get_future()] {
    TDatabaseLock lock(db_);
    taken.set_value();
    // Bounded, so that the holder lets go of the lock by itself if the release is never signalled.
    released.wait_for(std::chrono::seconds(30));
  });
  isTaken.wait();
  {
    TDatabaseTryLock lock(db_, std::chrono::milliseconds(20));
    EXPECT_FALSE(lock.Held());
    // The depth belongs to the database and not to the calling thread: the 1 is the holder's lock,
    // and the failed try added nothing.
    EXPECT_EQ(db_.LockDepth(), 1);
  }
  release.set_value();
  holder.join();
  EXPECT_EQ(db_.LockDepth(), 0);
}

// A timed try waits for a lock that another thread holds until its deadline
// and no longer: it takes a lock released within the wait at once, gives up
// at the deadline on one held throughout, and keeps the deadline under
// steady contention, here the hardest kind: another thread releases the
// lock and takes it again each time the try has missed it.
TEST_F(SQLiteDBTest, TryLockKeepsItsDeadline) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  enum class Holder { ReleasesAfter50ms, HoldsThroughout, TakesItAgainAfterEveryMiss };
  struct Case {
    const char* name;
    Holder holder;
    milliseconds wait;
    bool held;
    // Long after the try should have returned, for a loaded machine.
    milliseconds latest;
  };
  // A wait of 10 s with a limit of 5 s shows that the released lock was taken well before the
  // deadline. The other two must fail no sooner than 200 ms, with 3 s to spare for a slow machine.
  const Case cases[] = {
      {"released after 50 ms", Holder::ReleasesAfter50ms, milliseconds(10000), true,
       milliseconds(5000)},
      {"held throughout", Holder::HoldsThroughout, milliseconds(200), false, milliseconds(3200)},
      {"taken again after every miss", Holder::TakesItAgainAfterEveryMiss, milliseconds(200), false,
       milliseconds(3200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Misses of the try that the holder has answered, and a stop.
    std::mutex relayLock;
    std::condition_variable relay;
    // Both are guarded by relayLock. The trying thread raises misses, and the holder sets answered
    // to the same number once it has the database lock again.
    int misses = 0;
    int answered = 0;
    bool done = false;
    std::promise<void> taken;
    std::thread holder([&] {
      TDatabaseLock lock(db_);
      taken.set_value();
      if (c.holder == Holder::ReleasesAfter50ms) {
        std::this_thread::sleep_for(milliseconds(50));
        return;
      }
      // Bounded, so that a try that never gives up still returns.
      const auto end = Clock::now() + std::chrono::seconds(10);
      std::unique_lock<std::mutex> guard(relayLock);
      for (;;) {
        relay.wait(guard, [&] { return done || misses != answered; });
        if (done) return;
        // After the end time the holder keeps the database lock but still answers, so the trying
        // thread is never left waiting in its hook.
        if (Clock::now() < end) {
          // The relay's lock is never held while the database lock is
          // taken.
          guard.unlock();
          db_.Unlock();
          db_.Lock();
          guard.lock();
        }
        answered = misses;
        relay.notify_all();
      }
    });
    if (c.holder == Holder::TakesItAgainAfterEveryMiss) {
      db_.onTryLockMissed = [&] {
        std::unique_lock<std::mutex> guard(relayLock);
        const int miss = ++misses;
        relay.notify_all();
        // Keeps the trying thread here until the holder has released the lock and taken it back.
        // The moment when the lock is free thus falls between two attempts.
        relay.wait(guard, [&] { return answered >= miss; });
      };
    }
    taken.get_future().wait();
    const auto start = Clock::now();
    const bool held = db_.TryLock(c.wait);
    const auto took = Clock::now() - start;
    // The hook refers to variables of this round of the loop, while db_ outlives them, so it is
    // removed before they go.
    db_.onTryLockMissed = nullptr;
    if (held) db_.Unlock();
    {
      std::lock_guard<std::mutex> guard(relayLock);
      // Set under relayLock so that the holder cannot miss it between testing its condition and
      // going to sleep. In the first case the holder returns without looking at it.
      done = true;
    }
    relay.notify_all();
    holder.join();
    EXPECT_EQ(held, c.held);
    EXPECT_LT(took, c.latest);
    if (!held) {
      EXPECT_GE(took, c.wait);
    }
    EXPECT_EQ(db_.LockDepth(), 0);
  }
}

// Inside the scope a file that another connection has locked fails at
// once; afterwards the connection waits for it again.
TEST_F(SQLiteDBTest, BusyTimeoutScopeFailsAtOnceAndPutsTheWaitBack) {
  EXPECT_EQ(db_.BusyTimeout(), 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  db_.SetBusyTimeout(60000);
  TDatabaseLock lock(db_);
  {
    TBusyTimeoutScope noWait(db_, 0);
    EXPECT_EQ(db_.BusyTimeout(), 0);
    const auto start = std::chrono::steady_clock::now();
    // Even a read fails here, because the other connection's exclusive lock shuts out readers too.
    // The limit of 5 s lies far below the 60 s set outside the scope.
    EXPECT_EQ(MessageOf([&] { db_.Exec("SELECT count(*) FROM T"); }),
              "The database file is locked: database is locked");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  EXPECT_EQ(db_.BusyTimeout(), 60000);
  std::thread releaser([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  // The file is released only after 300 ms, so this insert succeeds only if the longer wait is
  // really in force again.
  EXPECT_NO_THROW(db_.Exec("INSERT INTO T (NAME) VALUES ('after wait')"));
  releaser.join();
  sqlite3_close(other);
  EXPECT_EQ(Count(), "1");
}

TEST_F(SQLiteDBTest, BackupWithVacuumIsACompleteCompactCopy) {
  {
    TDatabaseLock lock(db_);
    db_.Exec("CREATE TABLE BULK (V TEXT)");
    // Writes 2000 rows of 500 characters, about a million bytes, of which the delete leaves ten
    // rows. The emptied pages stay in the file as free pages.
    db_.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO BULK SELECT printf('%0500d', i) FROM n");
    db_.Exec("DELETE FROM BULK WHERE rowid > 10");
    db_.Exec("INSERT INTO T (NAME) VALUES ('kept')");
  }
  // Without free pages in the source, finding none in the copy would prove nothing about the
  // compacting.
  ASSERT_NE(RawQuery(file_, "PRAGMA freelist_count"), "0");
  std::string copy = folder_.File("copy.db");
  {
    TDatabaseLock lock(db_);
    db_.BackupTo(copy, true);
  }
  int status = 0;
  EXPECT_EQ(testing::RunCommand("sqlite3 '" + copy + "' 'PRAGMA integrity_check'", &status),
            "ok\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RawQuery(copy, "PRAGMA freelist_count"), "0");
  EXPECT_EQ(RawQuery(copy, "SELECT count(*) FROM BULK"), "10");
  EXPECT_EQ(RawQuery(copy, "SELECT NAME FROM T"), "kept");
}

TEST_F(SQLiteDBTest, FailedBackupIsReportedAsFailure) {
  TDatabaseLock lock(db_);
  EXPECT_THROW(db_.BackupTo(folder_.File("no/such/folder/copy.db"), false), ESQLiteException);
  EXPECT_EQ(MessageOf([&] { db_.BackupTo(file_, false); }),
            "The database cannot be exported onto itself");
  // A target that is not a database cannot take the pages.
  std::string junk = folder_.File("junk.db");
  // The file exists and can be written, but it does not start with SQLite's header and so is not
  // recognised as a database.
  testing::WriteFile(junk, std::string(4096, 'x'));
  EXPECT_THROW(db_.BackupTo(junk, false), ESQLiteException);
}

TEST_F(SQLiteDBTest, RestoreFromMissingFileKeepsTheConnectionAsItWas) {
  {
    TDatabaseLock lock(db_);
    db_.Exec("INSERT INTO T (NAME) VALUES ('kept')");
  }
  int runs = db_.schema_runs;
  std::string message;
  try {
    TDatabaseLock lock(db_);
    db_.RestoreFrom(folder_.File("missing.db"));
  } catch (const EOSError& e) {
    // If nothing is thrown the message stays empty, and the comparison after the block fails.
    message = e.Message();
    EXPECT_EQ(e.ErrorCode(), ENOENT);
  }
  EXPECT_EQ(message, "The file " + folder_.File("missing.db") +
                         " cannot be imported: No such file or directory");
  EXPECT_EQ(db_.schema_runs, runs);
  TDatabaseLock lock(db_);
  db_.Prepare("SELECT NAME FROM T");
  ASSERT_TRUE(db_.Step());
  EXPECT_EQ(db_.ColumnText(0), "kept");
  db_.FinalizeStatement();
  // The setting is lost when a connection is closed. Finding it still on, with no further run of
  // InitSchema, points to the first connection being still in use.
  db_.Prepare("PRAGMA foreign_keys");
  ASSERT_TRUE(db_.Step());
  EXPECT_EQ(db_.ColumnInt(0), 1);
  db_.FinalizeStatement();
}

TEST(SQLiteDB, OpeningAFolderRaises) {
  TempFolder folder;
  try {
    // The exception leaves the constructor, so no TestDB object comes into being; the temporary
    // folder is still cleaned up by its own destructor.
    TestDB db(folder.Path().string());
    ADD_FAILURE() << "a folder opened as a database";
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Unable to open the database file: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace orvelle
