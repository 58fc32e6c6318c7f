#include "core/storage/schema_examination.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "core/storage/integrity_check.h"
#include "core/storage/sqlite_db.h"
#include "core/storage/sqlite_statement.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

constexpr const char* kCreateSetting =
    "CREATE TABLE IF NOT EXISTS SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT)";
constexpr const char* kCreateHost =
    "CREATE TABLE IF NOT EXISTS HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, DISPLAY_NAME "
    "TEXT, PORT INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, SORT_ORDER INTEGER DEFAULT 0, "
    "CREATED_AT TEXT DEFAULT (datetime('now')))";
constexpr const char* kCreateHistory =
    "CREATE TABLE IF NOT EXISTS CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID "
    "INTEGER NOT NULL, "
    "FIRST_SEEN TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, CHECK_COUNT INTEGER "
    "DEFAULT 1, STATUS "
    "INTEGER NOT NULL, GRADE TEXT, SUBJECT_CN TEXT, ISSUER TEXT, SERIAL_NUMBER "
    "TEXT, NOT_BEFORE "
    "TEXT, NOT_AFTER TEXT, SANS TEXT, FINGERPRINT TEXT, KEY_ALGORITHM TEXT, "
    "KEY_SIZE INTEGER, "
    "SIGNATURE_ALGORITHM TEXT, IS_SELF_SIGNED INTEGER DEFAULT 0, TLS_VERSION "
    "TEXT, CIPHER_SUITE "
    "TEXT, ERROR_MESSAGE TEXT, FOREIGN KEY (HOST_ID) REFERENCES HOST(ID) ON "
    "DELETE CASCADE)";

// The hosts' creation time is written by the program in local time; the
// column's default (UTC) serves no row the program makes.
constexpr const char* kCreatedAt = "CREATED_AT";

bool HasColumnNamed(const std::vector<FileColumn>& have, const char* column) {
  for (const FileColumn& c : have) {
    if (SameTextAscii(c.name, column)) return true;
  }
  return false;
}

bool IsProgramColumn(const RequiredTable& table, const std::string& name) {
  for (const SchemaColumn& column : table.columns) {
    if (SameTextAscii(name, column.name)) return true;
  }
  return false;
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// A word of a type name as SQLite reads one: not a number ("1x" is no
// token at all) and no keyword. The keywords include every word that
// begins a constraint or ends the type (CONSTRAINT, PRIMARY, NOT, NULL,
// UNIQUE, CHECK, DEFAULT, COLLATE, REFERENCES, GENERATED, AS), which would
// turn a type text into a live constraint, or into no statement, when it
// is written after a column's name.
bool IsTypeWord(std::string_view word) {
  if (word.empty() || !IsAsciiLetter(word.front())) return false;
  for (char c : word) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return false;
  }
  return sqlite3_keyword_check(word.data(), static_cast<int>(word.size())) == 0;
}

// A size of a type as SQLite reads one: a whole number with a sign or
// without, blanks around it.
bool IsTypeSize(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsAsciiDigit(c)) return false;
  }
  return true;
}

// A declared type that can be written again after a column's name and
// means only a type there: words of a plain type name ("UNSIGNED BIG
// INT"), and at most one or two sizes in parentheses at the end
// ("VARCHAR(20)", "NUMERIC(10, 2)"). Anything else is left out; the column
// then takes every value as it comes, so nothing it holds is changed, and
// no constraint of the file comes with it.
bool IsPlainType(std::string_view type) {
  const size_t open = type.find('(');
  std::string_view words = type.substr(0, open);
  if (open != std::string_view::npos) {
    std::string_view sizes = type.substr(open + 1);
    if (sizes.empty() || sizes.back() != ')') return false;
    sizes.remove_suffix(1);
    const size_t comma = sizes.find(',');
    if (!IsTypeSize(sizes.substr(0, comma))) return false;
    if (comma != std::string_view::npos && !IsTypeSize(sizes.substr(comma + 1))) return false;
  }
  bool anyWord = false;
  while (!words.empty()) {
    const size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    if (!word.empty()) {
      if (!IsTypeWord(word)) return false;
      anyWord = true;
    }
    words.remove_prefix(blank == std::string_view::npos ? words.size() : blank + 1);
  }
  return anyWord;
}

// Whether Column is the file's row id (an INTEGER PRIMARY KEY of a table
// with row ids), which SQLite keeps whole and unique by itself.
bool IsRowIdAlias(sqlite3* db, const char* table, const std::vector<FileColumn>& have,
                  const FileColumn& column) {
  if (column.pk != 1 || !SameTextAscii(column.type, "INTEGER")) return false;
  for (const FileColumn& c : have) {
    if (c.pk > 1) return false;
  }
  // A table without row ids keeps its primary key in an index of its own.
  sqlite3_stmt* raw = nullptr;
  const std::string sql = "SELECT 1 FROM pragma_index_list(?1) WHERE origin = 'pk'";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return false;
  }
  Statement stmt(raw);
  sqlite3_bind_text(raw, 1, table, -1, SQLITE_TRANSIENT);
  return sqlite3_step(raw) == SQLITE_DONE;
}

// Whether any row of Table matches Condition (a query's tail after FROM).
// Raises nothing: a query that fails answers Failure with SQLite's message.
bool AnyRow(sqlite3* db, const std::string& tail, std::string& failure) {
  sqlite3_stmt* raw = nullptr;
  int rc =
      sqlite3_prepare_v2(db, ("SELECT 1 FROM " + tail + " LIMIT 1").c_str(), -1, &raw, nullptr);
  Statement stmt(raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) failure = sqlite3_errmsg(db);
  return false;
}

// Why the program's table could not take every row of the file's Table;
// empty when it could. What the file's own declaration guarantees is not
// looked at again, so the program's own files cost no reading here.
std::string UnfitRows(sqlite3* db, const RequiredTable& table,
                      const std::vector<FileColumn>& have) {
  const std::string from = QuotedIdentifier(table.name);
  std::string failure;
  for (const SchemaColumn& rule : table.columns) {
    const FileColumn* column = FindColumn(have, rule.name);
    if (column == nullptr || rule.rule == TValueRule::vrAny) continue;
    const std::string name = QuotedIdentifier(column->name);
    bool sole = column->pk == 1;
    for (const FileColumn& c : have) sole = sole && c.pk <= 1;
    switch (rule.rule) {
      case TValueRule::vrAny:
        break;
      case TValueRule::vrRowId:
        if (IsRowIdAlias(db, table.name, have, *column)) break;
        if (AnyRow(db, from + " WHERE " + name + " IS NULL", failure)) {
          return TranslatedText("its table %s holds a row without %s", {table.name, rule.name});
        }
        if (AnyRow(db, from + " WHERE typeof(" + name + ") <> 'integer'", failure)) {
          return TranslatedText("its table %s holds a row whose %s is not a whole number",
                                {table.name, rule.name});
        }
        [[fallthrough]];
      case TValueRule::vrUnique:
        if (rule.rule == TValueRule::vrUnique && sole) break;
        if (AnyRow(db,
                   from + " WHERE " + name + " IS NOT NULL GROUP BY " + name +
                       " COLLATE BINARY HAVING count(*) > 1",
                   failure)) {
          return TranslatedText("its table %s holds rows with the same %s",
                                {table.name, rule.name});
        }
        break;
    }
    if (!failure.empty()) {
      return TranslatedText("its table %s cannot be read (%s)", {table.name, failure});
    }
  }
  return {};
}

// Whether every page of DB reads (SQLite's quick check); when not,
// Result says why, as Unreadable.
bool PagesRead(sqlite3* db, SchemaExamination& result) {
  const IntegrityVerdict verdict = CheckIntegrity(db, TIntegrityCheck::icQuick);
  switch (verdict.state) {
    case IntegrityVerdict::State::Sound:
      return true;
    case IntegrityVerdict::State::NotRun:
      result.code = verdict.code;
      result.reason = TranslatedText("it is not a readable SQLite database (%s)", {verdict.text});
      break;
    case IntegrityVerdict::State::Damaged:
      result.code = SQLITE_CORRUPT;
      result.reason = TranslatedText("it fails the integrity check (%s)", {verdict.text});
      break;
  }
  result.state = SchemaExamination::State::Unreadable;
  return false;
}

}  // namespace

const char* const kSchemaStatements[9] = {
    "PRAGMA foreign_keys = ON",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA journal_mode = DELETE",
    kCreateSetting,
    kCreateHost,
    "CREATE INDEX IF NOT EXISTS IDX_HOST_ADDRESS ON HOST(ADDRESS)",
    kCreateHistory,
    "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_HOST_FIRST ON "
    "CHECK_HISTORY(HOST_ID, "
    "FIRST_SEEN)",
    "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_SERIAL ON "
    "CHECK_HISTORY(HOST_ID, SERIAL_NUMBER)",
};

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// A text column; Required: not NULL, not empty.
constexpr SchemaColumn TextColumn(const char* name, bool key = false, bool required = false) {
  return {.name = name, .key = key, .kind = TValueKind::vkText, .required = required};
}
constexpr SchemaColumn WholeNumberColumn(const char* name, int64_t min, int64_t max,
                                         bool required = false) {
  return {.name = name,
          .kind = TValueKind::vkWholeNumber,
          .required = required,
          .min = min,
          .max = max};
}
constexpr SchemaColumn DateColumn(const char* name, bool key = false, bool required = false) {
  return {.name = name, .key = key, .kind = TValueKind::vkDateTime, .required = required};
}

}  // namespace

// The values are those the program writes and reads back as it wrote them;
// NULL where the program reads it as none (an older copy's missing column
// is NULL in its upgrade too).
const RequiredTable kRequiredTables[3] = {
    {"SETTING",
     kCreateSetting,
     {{.name = "NAME",
       .key = true,
       .rule = TValueRule::vrUnique,
       .kind = TValueKind::vkText,
       .required = true},
      TextColumn("VALUE")}},
    {"HOST",
     kCreateHost,
     {{.name = "ID",
       .key = true,
       .rule = TValueRule::vrRowId,
       .kind = TValueKind::vkWholeNumber,
       .min = 1,
       .max = kInt32Max},
      TextColumn("ADDRESS", true, true),
      TextColumn("DISPLAY_NAME"),
      {.name = "PORT", .kind = TValueKind::vkPort},
      WholeNumberColumn("ENABLED", 0, 1),
      WholeNumberColumn("SORT_ORDER", kInt32Min, kInt32Max),
      DateColumn(kCreatedAt)}},
    {"CHECK_HISTORY",
     kCreateHistory,
     {{.name = "ID", .key = true, .rule = TValueRule::vrRowId},
      {.name = "HOST_ID",
       .key = true,
       .kind = TValueKind::vkHostID,
       .required = true,
       .min = 1,
       .max = kInt32Max},
      DateColumn("FIRST_SEEN", true, true),
      DateColumn("LAST_SEEN", true, true),
      // A count of none would stay none: NULL + 1 is NULL.
      WholeNumberColumn("CHECK_COUNT", 1, kInt32Max, true),
      {.name = "STATUS", .key = true, .kind = TValueKind::vkStatus, .required = true},
      {.name = "GRADE", .kind = TValueKind::vkGrade},
      TextColumn("SUBJECT_CN"),
      TextColumn("ISSUER"),
      TextColumn("SERIAL_NUMBER"),
      DateColumn("NOT_BEFORE"),
      DateColumn("NOT_AFTER"),
      TextColumn("SANS"),
      TextColumn("FINGERPRINT"),
      TextColumn("KEY_ALGORITHM"),
      WholeNumberColumn("KEY_SIZE", 0, kInt32Max),
      TextColumn("SIGNATURE_ALGORITHM"),
      WholeNumberColumn("IS_SELF_SIGNED", 0, 1),
      TextColumn("TLS_VERSION"),
      TextColumn("CIPHER_SUITE"),
      TextColumn("ERROR_MESSAGE")}},
};

std::string QuotedIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

const FileColumn* FindColumn(const std::vector<FileColumn>& have, const char* column) {
  for (const FileColumn& c : have) {
    if (SameTextAscii(c.name, column)) return &c;
  }
  return nullptr;
}

std::vector<FileColumn> FileColumns(sqlite3* db, const char* table) {
  std::vector<FileColumn> columns;
  sqlite3_stmt* raw = nullptr;
  // A view of the same name lists columns too, but cannot be written to.
  // What an object is comes from its statement, as SQLite reads it, not
  // from the type column of sqlite_schema, which a damaged file may hold
  // another word in.
  if (sqlite3_prepare_v2(db,
                         "SELECT p.name, p.type, p.\"notnull\", p.pk FROM pragma_table_list AS t, "
                         "pragma_table_info(t.name) AS p WHERE t.schema = 'main' AND t.type = "
                         "'table' AND t.name = ?1 COLLATE NOCASE",
                         -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return columns;
  }
  Statement stmt(raw);
  sqlite3_bind_text(raw, 1, table, -1, SQLITE_TRANSIENT);
  auto text = [&](int i) {
    const unsigned char* value = sqlite3_column_text(raw, i);
    return std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "");
  };
  while (sqlite3_step(raw) == SQLITE_ROW) {
    columns.push_back(
        {text(0), text(1), sqlite3_column_int(raw, 2) != 0, sqlite3_column_int(raw, 3)});
  }
  return columns;
}

SchemaExamination ExamineSchema(sqlite3* db, TExaminationPurpose purpose) {
  SchemaExamination result;
  {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &raw, nullptr);
    Statement count(raw);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) {
      result.state = SchemaExamination::State::Unreadable;
      result.code = sqlite3_extended_errcode(db) & 0xff;
      result.reason = TranslatedText("it is not a readable SQLite database (%s)",
                                     {std::string(sqlite3_errmsg(db))});
      return result;
    }
    // An import has checked every page already (integrity_check). At an
    // opening, a damaged page would fail the program later, in the middle
    // of a write, also in a file without a schema: every page must read.
    if (purpose == TExaminationPurpose::epOpen && !PagesRead(db, result)) return result;
    if (sqlite3_column_int64(raw, 0) == 0) {
      result.state = SchemaExamination::State::Empty;
      return result;
    }
  }
  for (const RequiredTable& table : kRequiredTables) {
    result.columns.push_back(FileColumns(db, table.name));
    const std::vector<FileColumn>& have = result.columns.back();
    const bool identifying = std::string_view(table.name) == "HOST";
    if (have.empty()) {
      if (!identifying) continue;
      result.state = SchemaExamination::State::NotOurs;
      result.reason = TranslatedText("it has no table %s", {table.name});
      return result;
    }
    for (const SchemaColumn& column : table.columns) {
      if (column.key && !HasColumnNamed(have, column.name)) {
        result.state = SchemaExamination::State::NotOurs;
        result.reason = TranslatedText("its table %s has no column %s", {table.name, column.name});
        return result;
      }
    }
  }
  for (size_t i = 0; i < result.columns.size(); ++i) {
    if (result.columns[i].empty()) continue;
    std::string reason = UnfitRows(db, kRequiredTables[i], result.columns[i]);
    if (reason.empty()) reason = UnfitValues(db, kRequiredTables[i], result.columns[i], purpose);
    if (reason.empty()) continue;
    result.state = SchemaExamination::State::UnfitRows;
    result.reason = std::move(reason);
    return result;
  }
  return result;
}

bool LacksColumns(const RequiredTable& table, const std::vector<FileColumn>& have) {
  for (const SchemaColumn& column : table.columns) {
    if (!HasColumnNamed(have, column.name)) return true;
  }
  return false;
}

RowTransfer TransferOf(const RequiredTable& table, const std::vector<FileColumn>& have,
                       const std::string& newTable) {
  RowTransfer t;
  auto select = [&](const std::string& name) {
    t.selected += (t.count++ == 0 ? "" : ", ") + QuotedIdentifier(name);
  };
  for (const SchemaColumn& column : table.columns) {
    if (HasColumnNamed(have, column.name)) {
      select(column.name);
    } else if (std::string_view(column.name) == kCreatedAt) {
      t.createdAtNow = true;
    }
  }
  for (const FileColumn& column : have) {
    if (IsProgramColumn(table, column.name)) continue;
    select(column.name);
    std::string definition = QuotedIdentifier(column.name);
    if (!column.type.empty() && IsPlainType(column.type)) definition += " " + column.type;
    t.addExtraColumns.push_back("ALTER TABLE " + QuotedIdentifier(newTable) + " ADD COLUMN " +
                                definition);
  }
  t.inserted = t.selected;
  if (t.createdAtNow) t.inserted += std::string(", ") + QuotedIdentifier(kCreatedAt);
  return t;
}

}  // namespace orvelle
