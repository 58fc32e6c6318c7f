// Collations and SQL functions that follow the user's locale rather than
// SQLite's byte order and ASCII-only case folding.

#include <cwchar>
#include <cwctype>
#include <string>

#include "core/storage/sqlite_db.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

// Gives SQLite locale-aware text comparison and case conversion through C callbacks. Both paths
// decode UTF-8 one code point at a time: the collations compare the resulting wide strings with
// wcscoll, while the functions encode the converted characters back to UTF-8. Results therefore
// depend on the process's C locale. Registration belongs to one connection, so each newly opened
// one needs it before running SQL that names these collations or functions.
std::wstring Widen(const void* data, int size, bool foldCase) {
  std::string_view text(static_cast<const char*>(data), size > 0 ? static_cast<size_t>(size) : 0);
  std::wstring out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    wchar_t c = static_cast<wchar_t>(DecodeUtf8(text, pos));
    out += foldCase ? static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))) : c;
  }
  return out;
}

int Collate(const void* a, int aSize, const void* b, int bSize, bool foldCase) {
  std::wstring x = Widen(a, aSize, foldCase);
  std::wstring y = Widen(b, bSize, foldCase);
  // wcscoll reads up to the first zero character, so texts that differ only after an embedded NUL
  // compare as equal.
  int r = std::wcscoll(x.c_str(), y.c_str());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CollateUser(void*, int aSize, const void* a, int bSize, const void* b) {
  return Collate(a, aSize, b, bSize, false);
}

int CollateUserNoCase(void*, int aSize, const void* a, int bSize, const void* b) {
  return Collate(a, aSize, b, bSize, true);
}

template <bool Upper>
void ChangeCase(sqlite3_context* context, int argc, sqlite3_value** argv) {
  std::string_view text;
  if (argc > 0) {
    // The text is fetched before its byte count, because this call may convert the value to UTF-8
    // and change its length. SQL NULL yields a null pointer, leaving the text empty, so the result
    // is '' and not NULL.
    const unsigned char* raw = sqlite3_value_text(argv[0]);
    if (raw != nullptr) {
      text = std::string_view(reinterpret_cast<const char*>(raw),
                              static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    }
  }
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    wint_t c = static_cast<wint_t>(DecodeUtf8(text, pos));
    c = Upper ? std::towupper(c) : std::towlower(c);
    AppendUtf8(out, static_cast<char32_t>(c));
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local buffer dies on return.
  sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void TSQLiteDB::RegisterCollations(sqlite3* db) {
  int rc = sqlite3_create_collation_v2(db, "USER", SQLITE_UTF8, nullptr, CollateUser, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_collation_v2(db, "USERNOCASE", SQLITE_UTF8, nullptr, CollateUserNoCase,
                                     nullptr);
  }
  if (rc != SQLITE_OK) RaiseError(rc, sqlite3_errmsg(db));
}

void TSQLiteDB::RegisterFunctions(sqlite3* db) {
  // SQLITE_DETERMINISTIC promises equal results for equal arguments, which lets SQLite factor out
  // constant calls and accept the functions in index expressions.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function_v2(db, "uupper", 1, flags, nullptr, ChangeCase<true>, nullptr,
                                      nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "ulower", 1, flags, nullptr, ChangeCase<false>, nullptr,
                                    nullptr, nullptr);
  }
  if (rc != SQLITE_OK) RaiseError(rc, sqlite3_errmsg(db));
}

}  // namespace orvelle
