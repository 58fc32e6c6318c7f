/*
 * Keeps name/value texts in a vector, with a hash index from upper-cased name to position, and
 * moves them between memory and the SETTING table. Load builds a fresh pair of containers from the
 * rows and swaps them in; the getters and setters then work on memory alone, until Save writes a
 * snapshot back. One mutex guards both containers and is not held during database work. Typed
 * values are texts underneath: integers go through TryParseSettingInt, booleans through integers.
 */
#include "core/storage/settings.h"

#include <charconv>

#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "security/runtime/installed_service.h"

namespace orvelle {

namespace {

std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

TInstalledService<TSettingsManager, TSettingsManager>& InstalledSettings() {
  static TInstalledService<TSettingsManager, TSettingsManager> service;
  return service;
}

}  // namespace

// Value is written only on success. "+5" gives 5, while "5 ", "12a" and "2147483648" are refused.
bool TryParseSettingInt(std::string_view text, int& value) {
  // from_chars takes a leading "-" but not a "+".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this, "+-5" would lose its plus and be read as -5.
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  int parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

TSettingsManager::TSettingsManager() : TSettingsManager(GetDatabase()) {}

TSettingsManager::TSettingsManager(TSQLiteDBEx& db) : db_(db) {
  Load();
}

void TSettingsManager::Load(TLanguageSwitch language) {
  TValues loaded;
  TIndex index;
  {
    TDatabaseLock lock(db_);
    db_.Prepare("SELECT NAME, VALUE FROM SETTING");
    // The statement is finalized on both paths while the database lock is still held, since
    // FinalizeStatement checks for it.
    try {
      while (db_.Step()) {
        std::string name = db_.ColumnText(0);
        std::string value = db_.ColumnText(1);
        // Names differing only in case are one setting; the later row wins.
        Put(loaded, index, std::move(name), std::move(value));
      }
    } catch (...) {
      db_.FinalizeStatement();
      throw;
    }
    db_.FinalizeStatement();
  }
  {
    // Reached only after every row was read, so a failed load leaves the old values in place; a
    // successful one drops unsaved changes.
    std::lock_guard<std::mutex> guard(mutex_);
    values_ = std::move(loaded);
    index_ = std::move(index);
  }
  if (language == TLanguageSwitch::lsKeep) return;
  // GetString takes mutex_, which is not recursive, so the guard above must have ended first.
  GetLanguage().SetLanguage(GetString(settings::kLanguage, TLanguage::DefaultLanguageName()));
}

void TSettingsManager::Save() {
  // Written from a copy, so readers on other threads never wait for the disk
  // and the settings lock is never held together with the database lock.
  TValues snapshot;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    snapshot = values_;
  }
  TDatabaseLock lock(db_);
  // A throw in the body needs no cleanup here: RunTransaction finalizes the statement and rolls
  // back.
  db_.RunTransaction([&] {
    db_.Prepare("INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES (:NAME, :VALUE)");
    for (const auto& [name, value] : snapshot) {
      db_.BindTextByName("NAME", name);
      if (value.empty()) {
        db_.BindNullByName("VALUE");
      } else {
        db_.BindTextByName("VALUE", value);
      }
      db_.ExecPrepared();
    }
    db_.FinalizeStatement();
  });
}

void TSettingsManager::Put(TValues& values, TIndex& index, std::string name, std::string value) {
  // The size before insertion is the new pair's position: with three entries, a new name gets 3.
  // Entries are never removed singly, so positions stay valid.
  auto [it, added] = index.try_emplace(NameKey(name), values.size());
  if (added) {
    values.emplace_back(std::move(name), std::move(value));
  } else {
    // The stored spelling of the name stays, so Save replaces its row.
    values[it->second].second = std::move(value);
  }
}

std::string TSettingsManager::Value(std::string_view name) const {
  const std::string key = NameKey(name);
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = index_.find(key);
  return it == index_.end() ? std::string() : values_[it->second].second;
}

std::string TSettingsManager::GetString(std::string_view name,
                                        std::string_view defaultValue) const {
  std::string value = Value(name);
  if (value.empty()) return std::string(defaultValue);
  return value;
}

int TSettingsManager::GetInt(std::string_view name, int defaultValue) const {
  int result = defaultValue;
  std::string value = Value(name);
  if (!value.empty() && !TryParseSettingInt(value, result)) result = defaultValue;
  return result;
}

// Any nonzero integer is true, so "2" reads as true; "TRUE" is no integer and gives the default.
bool TSettingsManager::GetBool(std::string_view name, bool defaultValue) const {
  return GetInt(name, defaultValue ? 1 : 0) != 0;
}

void TSettingsManager::SetString(std::string_view name, std::string_view value) {
  // Put takes no lock itself, so it is held here across both containers.
  std::lock_guard<std::mutex> guard(mutex_);
  Put(values_, index_, std::string(name), std::string(value));
}

void TSettingsManager::SetInt(std::string_view name, int value) {
  SetString(name, std::to_string(value));
}

void TSettingsManager::SetBool(std::string_view name, bool value) {
  SetInt(name, value ? 1 : 0);
}

TSettingsManager& GetSettings() {
  // The slot keeps the object alive until FreeSettings.
  return *InstalledSettings().Get();
}

void FreeSettings() {
  InstalledSettings().Set(nullptr);
}

}  // namespace orvelle
