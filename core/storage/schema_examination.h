#pragma once

// Internal to core/storage: what the program's schema demands of a
// database file, read without writing anything, and how the rows of an
// older or foreign copy come over into the program's tables. Opening a file
// in place and importing it share these rules, so the same file gets the
// same answer both ways.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// What the program's table demands of a column as a whole.
enum class TValueRule : uint8_t {
  vrAny,
  vrRowId,   // INTEGER PRIMARY KEY: a whole number, one per row
  vrUnique,  // PRIMARY KEY of a text: no two rows alike
};

// What each value of a column must be for the program to read it as the
// program means it. Values are judged as the program's table stores them:
// a number in a text column is its text, a numeral in a whole-number column
// its number.
enum class TValueKind : uint8_t {
  vkAny,          // read as it comes
  vkText,         // a text (not binary data)
  vkWholeNumber,  // a whole number from Min to Max
  vkPort,         // a port from 1 to 65535, or 0, which reads as 443
  vkStatus,       // a certificate status ordinal
  vkGrade,        // a grade letter or NoGrade
  vkDateTime,     // a text SQLTextToDateTime reads
  vkHostID,       // the ID of a host, a whole number from Min to Max
};

// What an examination is for, and so what it judges.
enum class TExaminationPurpose : uint8_t {
  // The program opens its database: only what it cannot work with is
  // refused, rows without their keys. Every other value is read as it
  // stands (an unknown status keeps its number, a date that does not read
  // counts as none), and history of a host that is gone stays, unshown.
  epOpen,
  // A file is imported: every value must be one the program writes. History
  // of a host that is not in the file is left out of the copy.
  epImport,
};

// A column the program reads or writes. A key identifies a row (the keys
// proper, and values without which a row means nothing): every copy of the
// program's database has them, while an older copy may lack the others.
struct SchemaColumn {
  const char* name;
  bool key = false;
  TValueRule rule = TValueRule::vrAny;
  TValueKind kind = TValueKind::vkAny;
  // NULL or an empty text is refused on import (at an opening, a key that
  // is NULL); elsewhere it reads as the column's none (an empty text, 0, no
  // date, no grade, port 443).
  bool required = false;
  // vkWholeNumber, vkHostID: the values the program's reader takes.
  int64_t min = 0;
  int64_t max = 0;
};

struct RequiredTable {
  const char* name;
  const char* create;  // the table's statement in kSchemaStatements
  std::initializer_list<SchemaColumn> columns;
};

// The connection settings and schema statements, in the order they run:
// the first kConnectionStatements are the settings (PRAGMAs).
extern const char* const kSchemaStatements[9];
inline constexpr size_t kConnectionStatements = 3;
// The program's tables, hosts before their history, which refers to them.
extern const RequiredTable kRequiredTables[3];

// A column of a table of the file, as the file declares it.
struct FileColumn {
  std::string name;
  std::string type;  // the declared type, maybe empty
  bool notNull = false;
  int pk = 0;  // position in the primary key, 0 when not part of it
};

// The columns of a table of any connection, in order; empty when there is
// no table of that name (a view does not count).
std::vector<FileColumn> FileColumns(sqlite3* db, const char* table);

// What a file holds, read without writing anything.
struct SchemaExamination {
  enum class State {
    Usable,      // the program's database or an older copy of it
    Empty,       // no schema at all
    Unreadable,  // not an SQLite file, or its schema cannot be read
    NotOurs,     // lacks a table or a column that identifies a row
    UnfitRows,   // holds rows the purpose refuses, or a table that cannot be read
  };
  State state = State::Usable;
  // Unreadable: SQLite's result code.
  int code = SQLITE_OK;
  // Every state but Usable and Empty: why, translated.
  std::string reason;
  // Usable: the columns each table of the file has (empty: no such table).
  std::vector<std::vector<FileColumn>> columns;
};

// Whether DB is (an older copy of) the program's database: a HOST table
// with ADDRESS, every table it has of the program's with the columns that
// identify a row, every row readable, and no row that the program's tables
// would refuse or that Purpose refuses. Reads every row once; writes
// nothing.
SchemaExamination ExamineSchema(sqlite3* db, TExaminationPurpose purpose);

// Why a row of the file's Table holds a value its column may not have for
// Purpose (the table, the row and the column named), or why the table
// cannot be read; empty when neither. Reads the table once.
std::string UnfitValues(sqlite3* db, const RequiredTable& table,
                        const std::vector<FileColumn>& have, TExaminationPurpose purpose);

// A name as an SQL identifier, quoted.
std::string QuotedIdentifier(std::string_view name);
// The column of Have named Column (ASCII case ignored), or nullptr.
const FileColumn* FindColumn(const std::vector<FileColumn>& have, const char* column);

// Whether a table of the file lacks some of the program's columns.
bool LacksColumns(const RequiredTable& table, const std::vector<FileColumn>& have);

// How the rows of a table of an older or foreign copy come over: the
// program's columns that the copy has and every column the program does not
// know, selected and inserted by name; a program's column it lacks takes its
// default, a host's creation time the time of the copy (bound last, as the
// text CreatedAtNow).
struct RowTransfer {
  std::string selected;  // "\"A\", \"B\""
  std::string inserted;  // the same, plus CREATED_AT when it is filled
  int count = 0;         // columns selected
  bool createdAtNow = false;
  // The statements that add the columns the program does not know to the
  // new table (each "ALTER TABLE <new> ADD COLUMN ..."): plain columns
  // with their declared type, without constraints or defaults.
  std::vector<std::string> addExtraColumns;
};
RowTransfer TransferOf(const RequiredTable& table, const std::vector<FileColumn>& have,
                       const std::string& newTable);

}  // namespace orvelle
