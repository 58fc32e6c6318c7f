#include <cstdlib>
#include <string>
#include <string_view>

#include "core/i18n/language.h"

namespace orvelle {

namespace {

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

struct LanguageCode {
  const char* code;
  const char* section;
};

// ISO 639-1 codes of the languages the table has a section for. Chinese is
// decided by region below.
constexpr LanguageCode kLanguageCodes[] = {
    {"bg", "Bulgarian"}, {"cs", "Czech"},      {"da", "Danish"},    {"de", "German"},
    {"el", "Greek"},     {"es", "Spanish"},    {"fi", "Finnish"},   {"fr", "French"},
    {"hu", "Hungarian"}, {"it", "Italian"},    {"ja", "Japanese"},  {"ko", "Korean"},
    {"nl", "Dutch"},     {"nb", "Norwegian"},  {"nn", "Norwegian"}, {"no", "Norwegian"},
    {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},
    {"sk", "Slovak"},    {"sl", "Slovenian"},  {"sv", "Swedish"},   {"tr", "Turkish"},
    {"uk", "Ukrainian"},
};

// The sections written for one territory: the Portuguese section is
// Brazilian Portuguese ("arquivo", "banco de dados"), and each Chinese
// section is written for the region LanguageNameForLocale reads it for.
constexpr LanguageCode kTerritoryLocales[] = {
    {"pt_BR", "Portuguese"},
    {"zh_CN", "Chinese (Simplified)"},
    {"zh_TW", "Chinese (Traditional)"},
};

}  // namespace

std::string LocaleNameForLanguage(std::string_view language) {
  for (const auto& entry : kTerritoryLocales) {
    if (language == entry.section) return entry.code;
  }
  // The first code of a section is its usual one ("nb" for Norwegian).
  for (const auto& entry : kLanguageCodes) {
    if (language == entry.section) return entry.code;
  }
  return "en";
}

std::string LanguageNameForLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]; a BCP 47 tag ("de-AT") is
  // read the same way.
  locale = locale.substr(0, locale.find_first_of(".@"));
  const size_t sep = locale.find_first_of("_-");
  const std::string language = LowerAscii(locale.substr(0, sep));
  const std::string territory =
      sep == std::string_view::npos ? std::string() : LowerAscii(locale.substr(sep + 1));
  if (language == "zh") {
    // Only Taiwan gets the traditional script; Hong Kong, Macao and
    // Singapore read the simplified section, as the table always did.
    return territory == "tw" ? "Chinese (Traditional)" : "Chinese (Simplified)";
  }
  for (const auto& entry : kLanguageCodes) {
    if (language == entry.code) return entry.section;
  }
  return "English";
}

std::string UserInterfaceLocale() {
  // LANGUAGE is a colon-separated priority list; its first entry counts.
  if (const char* v = std::getenv("LANGUAGE"); v != nullptr && *v != '\0') {
    std::string_view list(v);
    std::string_view first = list.substr(0, list.find(':'));
    if (!first.empty()) return std::string(first);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return v;
  }
  return {};
}

}  // namespace orvelle
