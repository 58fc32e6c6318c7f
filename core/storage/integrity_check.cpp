#include "core/storage/integrity_check.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "core/storage/sqlite_statement.h"

namespace orvelle {

namespace {

// Takes the decimal number at the start of Text off it.
bool TakeNumber(std::string_view& text, uint64_t& number) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool TakeWords(std::string_view& text, std::string_view words) {
  if (!text.starts_with(words)) return false;
  text.remove_prefix(words.size());
  return true;
}

// The line that heads the findings of a file's pages.
bool IsHeading(std::string_view line) {
  return line.starts_with("*** in database ") && line.ends_with(" ***");
}

// Whether a finding is only about pages that hold no data, which SQLite
// never reads and never hands out again:
// - "Page 9 is never used": no table, index or list of free pages names it.
// - "Main freelist: size is 97 but should be 9": the list of free pages
//   holds more than the header counts. SQLite takes only the pages counted
//   from it; the rest are never used. The other way round (fewer pages than
//   counted) SQLite looks for free pages that are not there, and its writes
//   fail: that counts.
bool IsUnusedPagesOnly(std::string_view line) {
  uint64_t page = 0;
  std::string_view rest = line;
  if (TakeWords(rest, "Page ") && TakeNumber(rest, page)) return rest == " is never used";
  rest = line;
  uint64_t listed = 0;
  uint64_t counted = 0;
  return TakeWords(rest, "Main freelist: size is ") && TakeNumber(rest, listed) &&
         TakeWords(rest, " but should be ") && TakeNumber(rest, counted) && rest.empty() &&
         listed > counted;
}

IntegrityVerdict NotRun(sqlite3* db) {
  return {.state = IntegrityVerdict::State::NotRun,
          .code = sqlite3_extended_errcode(db) & 0xff,
          .text = sqlite3_errmsg(db)};
}

}  // namespace

IntegrityVerdict CheckIntegrity(sqlite3* db, TIntegrityCheck check) {
  // SQLite stops after as many findings as it is told. Unused pages are at
  // most one finding per page and one for the list of free pages: told
  // more than that, a check that finds nothing else has run to its end.
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &raw, nullptr);
  Statement pages(raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW) return NotRun(db);
  const int64_t limit =
      std::min<int64_t>(sqlite3_column_int64(raw, 0) + 2, std::numeric_limits<int32_t>::max());
  pages.reset();

  const char* const pragma =
      check == TIntegrityCheck::icQuick ? "PRAGMA quick_check(" : "PRAGMA integrity_check(";
  const std::string sql = pragma + std::to_string(limit) + ")";
  raw = nullptr;
  rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  Statement findings(raw);
  if (rc != SQLITE_OK) return NotRun(db);
  IntegrityVerdict verdict;
  std::string first;
  int64_t count = 0;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const unsigned char* value = sqlite3_column_text(raw, 0);
    std::string_view text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    if (text == "ok") continue;
    // The findings of the pages come as one text, a line each.
    while (!text.empty()) {
      const size_t end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(std::min(end + 1, text.size()));
      if (IsHeading(line)) continue;
      ++count;
      if (first.empty()) first = line;
      if (verdict.state == IntegrityVerdict::State::Sound && !IsUnusedPagesOnly(line)) {
        verdict.state = IntegrityVerdict::State::Damaged;
        verdict.text = line;
      }
    }
  }
  if (rc != SQLITE_DONE) return NotRun(db);
  // A check cut short tells nothing about what it did not reach.
  if (verdict.state == IntegrityVerdict::State::Sound && count >= limit) {
    verdict.state = IntegrityVerdict::State::Damaged;
    verdict.text = first;
  }
  return verdict;
}

}  // namespace orvelle
