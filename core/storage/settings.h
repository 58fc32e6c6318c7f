#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/storage/sqlite_db.h"

namespace orvelle {

// Setting names and the defaults their readers pass.
namespace settings {
inline constexpr const char* kLanguage = "LANGUAGE";
inline constexpr const char* kCheckInterval = "CHECK_INTERVAL";
inline constexpr const char* kTimeout = "TIMEOUT";
inline constexpr const char* kDataRetentionDays = "DATA_RETENTION_DAYS";
inline constexpr const char* kStartMinimised = "START_MINIMISED";
inline constexpr const char* kDarkMode = "DARK_MODE";
inline constexpr const char* kMinimiseToTray = "MINIMISE_TO_TRAY";
inline constexpr const char* kAlertNotifications = "ALERT_NOTIFICATIONS";
inline constexpr const char* kAlertOnExpiring = "ALERT_ON_EXPIRING";
inline constexpr const char* kAlertOnExpired = "ALERT_ON_EXPIRED";
inline constexpr const char* kAlertOnError = "ALERT_ON_ERROR";
inline constexpr const char* kAlertOnRecovery = "ALERT_ON_RECOVERY";
inline constexpr const char* kTileSize = "TILE_SIZE";
inline constexpr const char* kColorScheme = "COLOR_SCHEME";

inline constexpr int kDefaultCheckInterval = 86400000;  // ms
inline constexpr int kDefaultTimeout = 30000;           // ms
inline constexpr int kDefaultDataRetentionDays = 90;
inline constexpr bool kDefaultStartMinimised = false;
inline constexpr int kDefaultDarkMode = 2;
inline constexpr bool kDefaultMinimiseToTray = false;
inline constexpr bool kDefaultAlertNotifications = true;
inline constexpr bool kDefaultAlertOnExpiring = true;
inline constexpr bool kDefaultAlertOnExpired = true;
inline constexpr bool kDefaultAlertOnError = true;
inline constexpr bool kDefaultAlertOnRecovery = false;
inline constexpr int kDefaultTileSize = 1;
}  // namespace settings

// Whether loading the settings switches the translation table to the stored
// language (a start) or leaves the language in use (settings taken while the
// program runs, whose language waits for the next start: the open windows
// are not translated again).
enum class TLanguageSwitch : uint8_t { lsSwitch, lsKeep };

// The program's settings as name/value texts: read with typed defaults,
// changed in memory, written to the SETTING table only by Save. Names compare
// without regard to ASCII case; an empty value counts as missing. Safe to
// use from several threads.
class TSettingsManager {
 public:
  // Over the single database.
  TSettingsManager();
  // Over a given database (tests, tools). Loads at once.
  explicit TSettingsManager(TSQLiteDBEx& db);

  TSettingsManager(const TSettingsManager&) = delete;
  TSettingsManager& operator=(const TSettingsManager&) = delete;

  // Reads every stored setting, replacing what is in memory, and switches
  // the translation table to the stored language unless Language keeps it.
  void Load(TLanguageSwitch language = TLanguageSwitch::lsSwitch);
  // Writes every setting in memory in one transaction; on failure nothing is
  // written and the values in memory stay as they are.
  void Save();

  std::string GetString(std::string_view name, std::string_view defaultValue) const;
  // The stored integer; the default when the value is missing, empty or not
  // a whole decimal 32-bit number. Any integer is given as stored: each
  // reader treats the values its setting does not name.
  int GetInt(std::string_view name, int defaultValue) const;
  bool GetBool(std::string_view name, bool defaultValue) const;

  // An empty text is kept (and saved as NULL), so it reads as missing.
  void SetString(std::string_view name, std::string_view value);
  void SetInt(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);

 private:
  using TValues = std::vector<std::pair<std::string, std::string>>;
  // Position in values_ by the ASCII upper-case name, so that loading and
  // finding stay linear in the number of settings.
  using TIndex = std::unordered_map<std::string, size_t>;

  // Raw stored text, empty when missing.
  std::string Value(std::string_view name) const;
  // Sets Name's value in Values, keeping the stored spelling of a name that
  // is there already.
  static void Put(TValues& values, TIndex& index, std::string name, std::string value);

  TSQLiteDBEx& db_;
  mutable std::mutex mutex_;
  TValues values_;
  TIndex index_;
};

// Parses a whole decimal 32-bit integer with an optional sign; false for
// anything else.
bool TryParseSettingInt(std::string_view text, int& value);

// The single settings object, created and loaded on first use.
TSettingsManager& GetSettings();
// Frees the single settings object (program end, tests); no implicit save.
void FreeSettings();

}  // namespace orvelle
