#pragma once

#include <cstddef>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvelle {

// The translation table: one section per language, each mapping an English
// text to its translation. Every user-visible text is written in English in
// the code and passed through Translate before it is shown.
//
// Readable from any thread: the check thread translates while the window
// may switch the language. Readers share a lock; changing the language or
// the table takes it alone.
class TLanguage {
 public:
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using TSection = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

  // Loads the compiled-in table and selects the language of the user's locale.
  TLanguage();
  // Loads the given table text instead of the compiled-in one.
  explicit TLanguage(std::string_view tableText);

  TLanguage(const TLanguage&) = delete;
  TLanguage& operator=(const TLanguage&) = delete;

  // Reloads the compiled-in table and selects the locale's language.
  void LoadLanguages();

  // Replaces the whole table with the sections in Text (lines separated by
  // LF or CR LF). No language is current afterwards. Raises
  // InvalidDataException on a duplicate section or key, or a section line
  // without its closing bracket; the table is left unchanged then.
  void ParseLanguageLines(std::string_view text);

  // The translation of Text in the current language, Text itself when there
  // is none. A trailing "..." stays outside the lookup.
  std::string Translate(std::string_view text) const;

  // The translation of Text where the same English text has a meaning of
  // its own (Context), as "OK" has for a status and for a button: the
  // entry "Context::Text" of the current language. Text itself when there
  // is none.
  std::string TranslateIn(std::string_view context, std::string_view text) const;
  // The key of Text in Context ("status::OK"); in the English section it
  // maps to Text.
  static std::string ContextKey(std::string_view context, std::string_view text);

  // Selects the section Name; an unknown name selects "English", and when
  // that is missing too nothing changes.
  void SetLanguage(std::string_view name);

  // The section names, sorted without regard to ASCII case.
  std::vector<std::string> ListLanguages() const;

  // The name of the section in use; empty while none is.
  std::string CurrentLanguage() const;

  // The section name that fits the user's locale (see LanguageNameForLocale).
  static std::string DefaultLanguageName();

  // The section Name, or nullptr. The pointer stays valid until the table is
  // next replaced (ParseLanguageLines, LoadLanguages).
  const TSection* FindSection(std::string_view name) const;

 private:
  using TSections = std::unordered_map<std::string, TSection, StringHash, std::equal_to<>>;

  // Parses Text into a table aside (raising as ParseLanguageLines does).
  static TSections ParseTable(std::string_view text);
  // Selects Name as SetLanguage does; the caller holds the lock alone.
  void SelectLocked(std::string_view name);

  mutable std::shared_mutex lock_;
  TSections sections_;
  std::string currentLanguage_;
  const TSection* currentSection_ = nullptr;
};

// The one translation table of the process, loaded on the first call.
TLanguage& GetLanguage();

// The section name for a POSIX locale name such as "de_AT.UTF-8" or
// "zh_TW"; "English" for C, POSIX, English and every language without a
// section.
std::string LanguageNameForLocale(std::string_view locale);

// The locale name (ISO 639 language, "_" and ISO 3166 territory where the
// section is written for one) of section Language, as Qt and gettext name
// their translation files: "de", "pt_BR", "zh_TW"; "en" for English and for
// a name without a section.
std::string LocaleNameForLanguage(std::string_view language);

// The locale that names the user's interface language: the first entry of
// LANGUAGE, else LC_ALL, else LC_MESSAGES, else LANG; empty when none is set.
std::string UserInterfaceLocale();

}  // namespace orvelle
