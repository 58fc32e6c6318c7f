// The values of a file's rows, judged before the program opens the file as
// its database or takes it over in an import. An import takes only values
// the program's tables hold and the program reads as it means them; an
// opening refuses only rows without their keys. One pass per table; the
// first value that fails names its table, row and column.

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/schema_examination.h"
#include "core/storage/sqlite_db.h"
#include "core/storage/sqlite_statement.h"
#include "core/types.h"

namespace orvelle {

namespace {

// How much of a value a message shows: characters of a text, bytes of
// binary data.
constexpr size_t kShownCharacters = 40;
constexpr int kShownBytes = 16;

constexpr int64_t kLowestPort = 1;
constexpr int64_t kHighestPort = 65535;

// The grades the program stores, NoGrade among them.
constexpr char kStoredGrades[] = {'A', 'B', 'C', 'D', 'F', NoGrade};

std::string_view StoredText(sqlite3_stmt* stmt, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  return text == nullptr
             ? std::string_view()
             : std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
}

// A value of the cell for a message: a number as it stands, a text in
// quotes, binary data as an SQL literal; long ones shortened.
std::string ShownValue(sqlite3_stmt* stmt, int i, int type) {
  switch (type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return std::string(StoredText(stmt, i));
    case SQLITE_TEXT: {
      const std::string_view text = StoredText(stmt, i);
      std::string out = "\"";
      size_t characters = 0;
      for (size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if ((byte & 0xC0) != 0x80 && characters++ == kShownCharacters) {
          out += "\u2026";
          break;
        }
        // A line break or tab would break the message's line.
        out += byte < 0x20 || byte == 0x7F ? ' ' : text[k];
      }
      return out + "\"";
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      const int size = sqlite3_column_bytes(stmt, i);
      constexpr char kHex[] = "0123456789abcdef";
      std::string out = "X'";
      for (int k = 0; k < size && k < kShownBytes; ++k) {
        out += kHex[bytes[k] >> 4];
        out += kHex[bytes[k] & 0x0F];
      }
      return out + (size > kShownBytes ? "\u2026'" : "'");
    }
    default:
      return "NULL";
  }
}

std::optional<int64_t> WholeNumberOf(double value) {
  // int64_t holds [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(value) || value != std::floor(value) || value < -kLimit || value >= kLimit) {
    return std::nullopt;
  }
  return static_cast<int64_t>(value);
}

bool IsNumeralBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A numeral as a whole-number column takes it: blanks around it, a sign,
// decimal digits, maybe a fraction of zeros or an exponent.
std::optional<int64_t> WholeOfNumeral(std::string_view text) {
  while (!text.empty() && IsNumeralBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsNumeralBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // from_chars takes a "-" but not a "+".
  std::string_view digits = text;
  const bool plus = digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  if (!digits.empty() && !(plus && digits.front() == '-')) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc() && end == digits.data() + digits.size()) return n;
  }
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return std::nullopt;
    }
  }
  const std::string copy(text);
  char* stop = nullptr;
  const double value = std::strtod(copy.c_str(), &stop);
  if (stop != copy.c_str() + copy.size()) return std::nullopt;
  return WholeNumberOf(value);
}

// The cell as the program's whole-number column stores it: an integer, and
// a real or a text that is one (SQLite's INTEGER affinity); none for
// anything else.
std::optional<int64_t> StoredWholeNumber(sqlite3_stmt* stmt, int i, int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT:
      return WholeNumberOf(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
      return WholeOfNumeral(StoredText(stmt, i));
    default:
      return std::nullopt;
  }
}

bool IsStoredGrade(std::string_view text) {
  if (text.size() != 1) return false;
  for (char grade : kStoredGrades) {
    if (text.front() == grade) return true;
  }
  return false;
}

// Why the cell I of a row cannot stand in Column, empty when it can.
// Table and Row name where it is.
std::string UnfitValue(sqlite3_stmt* stmt, int i, const SchemaColumn& column, const char* table,
                       const std::string& row) {
  // The type as stored: reading a cell as another type converts it.
  const int type = sqlite3_column_type(stmt, i);
  if (type == SQLITE_NULL || (type == SQLITE_TEXT && sqlite3_column_bytes(stmt, i) == 0)) {
    return column.required
               ? TranslatedText("its table %s, row %s: %s is empty", {table, row, column.name})
               : std::string();
  }
  auto outOfRange = [&](int64_t min, int64_t max) {
    return TranslatedText("its table %s, row %s: %s %s is not a whole number from %d to %d",
                          {table, row, column.name, ShownValue(stmt, i, type), min, max});
  };
  switch (column.kind) {
    case TValueKind::vkAny:
      return {};
    case TValueKind::vkText:
      if (type != SQLITE_BLOB) return {};
      return TranslatedText("its table %s, row %s: %s is not a text", {table, row, column.name});
    case TValueKind::vkWholeNumber:
    case TValueKind::vkHostID: {
      // A host ID that names no host of the file is history of a host that
      // is gone, which the copy leaves out.
      const std::optional<int64_t> n = StoredWholeNumber(stmt, i, type);
      if (!n || *n < column.min || *n > column.max) return outOfRange(column.min, column.max);
      return {};
    }
    case TValueKind::vkPort: {
      const std::optional<int64_t> n = StoredWholeNumber(stmt, i, type);
      if (n && (*n == 0 || (*n >= kLowestPort && *n <= kHighestPort))) return {};
      return outOfRange(kLowestPort, kHighestPort);
    }
    case TValueKind::vkStatus: {
      const std::optional<int64_t> n = StoredWholeNumber(stmt, i, type);
      constexpr auto kLast = static_cast<int64_t>(TCertStatus::csChecking);
      if (n && *n >= 0 && *n <= kLast) return {};
      return TranslatedText("its table %s, row %s: %s %s is not a known status (%d to %d)",
                            {table, row, column.name, ShownValue(stmt, i, type), 0, kLast});
    }
    case TValueKind::vkGrade:
      if (type != SQLITE_BLOB && IsStoredGrade(StoredText(stmt, i))) return {};
      return TranslatedText("its table %s, row %s: %s %s is not a grade (A, B, C, D, F or -)",
                            {table, row, column.name, ShownValue(stmt, i, type)});
    case TValueKind::vkDateTime: {
      TDateTime value = 0;
      if (type != SQLITE_BLOB && TryReadSQLDateTime(StoredText(stmt, i), value)) return {};
      return TranslatedText(
          "its table %s, row %s: %s %s is not a date and time (yyyy-mm-dd hh:nn:ss)",
          {table, row, column.name, ShownValue(stmt, i, type)});
    }
  }
  return {};
}

// How a column's values are judged.
enum class TJudgement : uint8_t {
  jNone,      // not read
  jPresence,  // there must be a value (not NULL)
  jFull,      // the value must be one of the column's kind
};

// The column that names the rows is judged in full for any purpose: a row
// is told by it, and a host by its ID.
TJudgement JudgementOf(const SchemaColumn& column, bool namesRows, TExaminationPurpose purpose) {
  if (namesRows) return TJudgement::jFull;
  if (purpose == TExaminationPurpose::epOpen) {
    return column.key ? TJudgement::jPresence : TJudgement::jNone;
  }
  return column.kind == TValueKind::vkAny ? TJudgement::jNone : TJudgement::jFull;
}

}  // namespace

std::string UnfitValues(sqlite3* db, const RequiredTable& table,
                        const std::vector<FileColumn>& have, TExaminationPurpose purpose) {
  // The table's first column names its rows; then every column whose
  // values are judged. A column an older copy lacks gets its default in
  // the upgrade.
  struct Judged {
    const SchemaColumn* column;
    TJudgement judgement;
  };
  std::vector<Judged> read;
  std::string select;
  for (const SchemaColumn& column : table.columns) {
    const bool names = read.empty();
    const FileColumn* found = FindColumn(have, column.name);
    if (found == nullptr) continue;
    const TJudgement judgement = JudgementOf(column, names, purpose);
    if (judgement == TJudgement::jNone) continue;
    select += (names ? "SELECT " : ", ") + QuotedIdentifier(found->name);
    read.push_back({&column, judgement});
  }
  if (read.empty()) return {};
  sqlite3_stmt* raw = nullptr;
  const std::string sql = select + " FROM " + QuotedIdentifier(table.name);
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  Statement stmt(raw);
  const char* const naming = read[0].column->name;
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) break;
    const int keyType = sqlite3_column_type(raw, 0);
    if (keyType == SQLITE_NULL || (keyType == SQLITE_TEXT && sqlite3_column_bytes(raw, 0) == 0)) {
      return TranslatedText("its table %s holds a row without %s", {table.name, naming});
    }
    const std::string row = std::string(naming) + " " + ShownValue(raw, 0, keyType);
    for (size_t i = 0; i < read.size(); ++i) {
      const int cell = static_cast<int>(i);
      const SchemaColumn& column = *read[i].column;
      if (read[i].judgement == TJudgement::jPresence) {
        if (sqlite3_column_type(raw, cell) != SQLITE_NULL) continue;
        return TranslatedText("its table %s, row %s: %s is empty", {table.name, row, column.name});
      }
      std::string why = UnfitValue(raw, cell, column, table.name, row);
      if (!why.empty()) return why;
    }
  }
  if (rc == SQLITE_DONE) return {};
  return TranslatedText("its table %s cannot be read (%s)",
                        {table.name, std::string(sqlite3_errmsg(db))});
}

}  // namespace orvelle
