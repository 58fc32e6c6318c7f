/*
 * Runs TLanguage on small tables written in the tests and on the shipped one: splitting a text
 * into sections, choosing a section, looking texts up in it, and turning locale names into section
 * names. The constructor parses the table and already picks a section from the locale variables,
 * so a test that needs a certain language calls SetLanguage before Translate. A successful reload
 * clears that choice, a failed one keeps it. The last tests set the locale variables themselves,
 * since the result otherwise depends on the machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/i18n/language.h"
#include "core/i18n/languages_resource.h"
#include "security/runtime/exceptions.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using orvelle_test::ScopedEnv;

// The odd lines are parser cases. A key before the first header belongs to no language, "a = b =
// c" splits at its first equals sign, and blanks and tabs around key and value are dropped. A
// semicolon or bracket is special only in the first column: with a blank before it, " ;not a
// comment=" is an ordinary key. " [not a section]" has no equals sign and is skipped; were it
// taken as a header, "Empty" would no longer be in German.
const char kTable[] =
    "; a comment line=with an equals sign\n"
    "before=any section\n"
    "[English]\n"
    "Add Host=Add Host\n"
    "[German]\n"
    "Add Host = Host hinzufügen \t\n"
    "Checking=Wird geprüft\n"
    "a = b = c\n"
    " ;not a comment=kein Kommentar\n"
    " [not a section]\n"
    "no equals sign here\n"
    "\n"
    "Empty=\n";

TEST(Language, TranslateInASmallSection) {
  TLanguage language(kTable);
  language.SetLanguage("German");
  ASSERT_EQ(language.CurrentLanguage(), "German");
  struct Case {
    const char* text;
    const char* translation;
  };
  // Three dots at the end are taken off for the lookup and put back: "Checking..." finds
  // "Checking" and gives "Wird geprüft...". Two dots are part of the text, so "Add Host.." is not
  // found and comes back as it is. Blanks are trimmed in the table but not in the text asked for,
  // and case counts. "Empty" gives "" because a key with an empty value is found, unlike a missing
  // key, which gives the text itself.
  const Case cases[] = {
      {"Add Host", "Host hinzufügen"},
      {"Add Host...", "Host hinzufügen..."},
      {"Checking...", "Wird geprüft..."},
      {"...", "..."},
      {"Add Host..", "Add Host.."},
      {"add host", "add host"},
      {" Add Host", " Add Host"},
      {"Add Host ", "Add Host "},
      {"Not a key at all", "Not a key at all"},
      {"a", "b = c"},
      {";not a comment", "kein Kommentar"},
      {"before", "before"},
      {"Empty", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(language.Translate(c.text), c.translation);
  }
}

// A text with two meanings has a key per meaning; the plain key keeps the
// other one, and a missing key in context never falls back to it.
TEST(Language, TranslateInContext) {
  TLanguage language(
      "[English]\nOK=OK\nstatus::OK=OK\n[Chinese]\nOK=确定\nstatus::OK=正常\n[Thin]\nOK=Bon\n");
  struct Case {
    const char* language;
    const char* button;
    const char* status;
  };
  // Thin has no status::OK, so the status column expects the bare text without its "status::"
  // prefix.
  const Case cases[] = {
      {"English", "OK", "OK"},
      {"Chinese", "确定", "正常"},
      {"Thin", "Bon", "OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    language.SetLanguage(c.language);
    EXPECT_EQ(language.Translate("OK"), c.button);
    EXPECT_EQ(language.TranslateIn("status", "OK"), c.status);
  }
  language.SetLanguage("Chinese");
  // The plain key 确定 exists here, yet button::OK does not, so the English text is the answer.
  EXPECT_EQ(language.TranslateIn("button", "OK"), "OK");
  EXPECT_EQ(language.TranslateIn("status", "Expired"), "Expired");
  EXPECT_EQ(TLanguage::ContextKey("status", "OK"), "status::OK");
}

// The check thread translates while the window switches the language and
// even reloads the table; every answer is one of the table's texts.
TEST(Language, TranslatesOnOneThreadWhileAnotherSwitches) {
  TLanguage language(kTable);
  std::atomic<bool> stop{false};
  // The reader only counts wrong answers; the one assertion on them runs in the main thread after
  // the join.
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const std::string t = language.Translate("Add Host");
      // The key itself is a right answer in English and also in the gap after a reload, when no
      // section is chosen.
      if (t != "Add Host" && t != "Host hinzufügen") bad.fetch_add(1);
      const std::string current = language.CurrentLanguage();
      // An empty name is allowed because a reload drops the current section until the next
      // SetLanguage.
      if (current != "" && current != "English" && current != "German") bad.fetch_add(1);
    }
  });
  // Even rounds choose German, odd ones English. The table is reloaded in rounds 0, 50, 100, 150,
  // 200 and 250, each time just after German was chosen, so the reader can meet the state without
  // a section.
  for (int i = 0; i < 300; ++i) {
    language.SetLanguage(i % 2 == 0 ? "German" : "English");
    if (i % 50 == 0) language.ParseLanguageLines(kTable);
  }
  // The flag has to be set before the join, or the reader's loop would not end.
  stop.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(Language, SetLanguageFallsBackToEnglish) {
  TLanguage language(kTable);
  language.SetLanguage("German");
  // Section names are compared with their case, so "german" is as unknown as "Klingon". German is
  // chosen first each time, so that the change to English can be seen.
  language.SetLanguage("german");
  EXPECT_EQ(language.CurrentLanguage(), "English");
  language.SetLanguage("German");
  language.SetLanguage("Klingon");
  EXPECT_EQ(language.CurrentLanguage(), "English");
  EXPECT_EQ(language.Translate("Add Host..."), "Add Host...");

  // With no English section to fall back to, an unknown name leaves the current section in place.
  TLanguage noEnglish("[German]\nAdd Host=Host hinzufügen\n");
  noEnglish.SetLanguage("German");
  noEnglish.SetLanguage("French");
  EXPECT_EQ(noEnglish.CurrentLanguage(), "German");
}

TEST(Language, NoSectionTranslatesNothing) {
  // A table without sections is not an error: the constructor does not throw, and lookups return
  // their text, dots included.
  TLanguage language("; nothing but a comment\n");
  EXPECT_EQ(language.CurrentLanguage(), "");
  EXPECT_EQ(language.Translate("Add Host..."), "Add Host...");
  EXPECT_TRUE(language.ListLanguages().empty());
}

TEST(Language, WindowsLineEnds) {
  // The carriage return must go from headers and values alike. Left in place, it would follow the
  // closing bracket of "[German]" and end up at the tail of the translation.
  TLanguage language("[English]\r\n[German]\r\nAdd Host=Host hinzufügen\r\n");
  language.SetLanguage("German");
  EXPECT_EQ(language.CurrentLanguage(), "German");
  EXPECT_EQ(language.Translate("Add Host"), "Host hinzufügen");
}

TEST(Language, ListLanguagesIgnoresCase) {
  // Sorting by bytes would put "beta" last, after all the capitals; ignoring case it comes second.
  TLanguage language("[beta]\n[Alpha]\n[Gamma]\n[Chinese (Traditional)]\n[Chinese (Simplified)]\n");
  EXPECT_EQ(language.ListLanguages(),
            (std::vector<std::string>{"Alpha", "beta", "Chinese (Simplified)",
                                      "Chinese (Traditional)", "Gamma"}));
}

TEST(Language, BadTablesAreRejectedAndTheOldOneKept) {
  // In order: a section given twice, a key given twice in one section, a header without its
  // closing bracket, and a lone bracket. The second pair of keys differs only in the blanks around
  // the equals sign, so duplicates are found after trimming.
  const char* bad[] = {
      "[English]\n[German]\n[English]\n",
      "[German]\nAdd Host=Host hinzufügen\nAdd Host = Rechner hinzufügen\n",
      "[German\nAdd Host=Host hinzufügen\n",
      "[\n",
  };
  TLanguage language(kTable);
  language.SetLanguage("German");
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(language.ParseLanguageLines(text), InvalidDataException);
    // The exception must leave both the entries and the chosen section as they were, so a new
    // table may replace the old one only once it has been parsed to the end.
    EXPECT_EQ(language.CurrentLanguage(), "German");
    EXPECT_EQ(language.Translate("Add Host"), "Host hinzufügen");
  }
}

TEST(Language, ReloadingDropsTheCurrentSection) {
  TLanguage language(kTable);
  language.SetLanguage("German");
  // The new table has a German section too, but the choice is not carried over: until SetLanguage
  // is called again, texts come back untranslated.
  language.ParseLanguageLines("[German]\nAdd Host=Rechner hinzufügen\n");
  EXPECT_EQ(language.CurrentLanguage(), "");
  EXPECT_EQ(language.Translate("Add Host"), "Add Host");
  language.SetLanguage("German");
  EXPECT_EQ(language.Translate("Add Host"), "Rechner hinzufügen");
}

// Every text the core itself translates must be a key of the shipped table.
TEST(Language, ShippedEnglishSection) {
  TLanguage language;
  const TLanguage::TSection* english = language.FindSection("English");
  ASSERT_NE(english, nullptr);
  // The count has to change together with the table; the test of the shipped translations expects
  // the same number.
  EXPECT_EQ(english->size(), 244u);
  for (const auto& [key, value] : *english) {
    SCOPED_TRACE(key);
    // A text in context maps to the text alone.
    const size_t context = key.find("::");
    // For "status::OK" the separator is found at 6, so the value must equal the rest from 8 on,
    // "OK".
    EXPECT_EQ(context == std::string::npos ? key : key.substr(context + 2), value);
    // Translate handles the three dots itself, so one key serves both "Add Host" and "Add
    // Host...".
    EXPECT_FALSE(key.ends_with("..."));
  }
  const char* used[] = {
      "OK",
      "status::OK",
      "Expiring Soon",
      "Expired",
      "Chain Error",
      "Mismatch",
      "Unreachable",
      "TLS Error",
      "Pending",
      "Checking",
      "Unknown",
      "Today",
      "1 day",
      "%d days",
      "Not yet valid",
      "Expired %s ago",
      "Not yet valid (from %s)",
      "Certificate has expired",
      "Certificate is not yet valid (from %s)",
      "Certificate chain validation failed",
      "Hostname does not match certificate",
      "Host is unreachable",
      "TLS version: %s",
      "Self-signed certificate (capped at B)",
      "Weak key: %s %d-bit (capped at C)",
      "Weak signature: %s (capped at C)",
      "Expires in %d days (forced F)",
      "Expires in %d days (-2 grade penalty)",
      "Expires in %d days (-1 grade penalty)",
      "Grade %s",
      "Portable mode requires a writable location.",
      "The file cannot be imported: %s",
      "The file %s cannot be imported: %s",
      "it is the database in use",
      "it is not a regular file",
      "it cannot be opened (%s)",
      "it is not a readable SQLite database (%s)",
      "it fails the integrity check (%s)",
      "it cannot be brought up to date (%s)",
      "it is empty",
      "it has no table %s",
      "its table %s has no column %s",
      "its table %s cannot be read (%s)",
      "its table %s cannot be stored (%s)",
      "its table %s holds a row that cannot be stored (%s)",
      "its table %s holds a row without %s",
      "its table %s holds rows with the same %s",
      "its table %s holds a row whose %s is not a whole number",
      "its table %s, row %s: %s is empty",
      "its table %s, row %s: %s %s is not a whole number from %d to %d",
      "its table %s, row %s: %s %s is not a known status (%d to %d)",
      "its table %s, row %s: %s %s is not a grade (A, B, C, D, F or -)",
      "its table %s, row %s: %s %s is not a date and time (yyyy-mm-dd hh:nn:ss)",
      "its table %s, row %s: %s is not a text",
      "it is a link to %s, which does not exist",
      "it is a link to %s, which cannot be reached (%s)",
      "The database cannot be exported onto itself",
      "The file %s cannot be moved to %s: %s",
      "The autostart entry %s cannot be written (%s).",
      "The autostart entry %s cannot be removed (%s).",
  };
  for (const char* key : used) {
    SCOPED_TRACE(key);
    // The lookup is exact, so a placeholder or full stop changed on one side only fails here.
    EXPECT_TRUE(english->contains(key));
  }
  EXPECT_TRUE(LanguagesResource().starts_with("[English]\n"));
}

TEST(Language, LocaleToSection) {
  struct Case {
    const char* locale;
    const char* section;
  };
  // Encoding and modifier are ignored: "de_AT.UTF-8@euro" is read as "de". Case does not matter,
  // and a hyphen separates as an underscore does. The country matters for Chinese, where TW gives
  // Traditional, while HK, CN and no country give Simplified. The language code must match as a
  // whole, so "deu" is not German and ends up as English, like the languages without a section.
  const Case cases[] = {
      {"", "English"},
      {"C", "English"},
      {"POSIX", "English"},
      {"C.UTF-8", "English"},
      {"en_GB.UTF-8", "English"},
      {"bg_BG.UTF-8", "Bulgarian"},
      {"zh_TW.UTF-8", "Chinese (Traditional)"},
      {"zh_tw", "Chinese (Traditional)"},
      {"zh_HK.UTF-8", "Chinese (Simplified)"},
      {"zh_CN.GB18030", "Chinese (Simplified)"},
      {"zh", "Chinese (Simplified)"},
      {"cs_CZ", "Czech"},
      {"da_DK", "Danish"},
      {"de_AT.UTF-8@euro", "German"},
      {"de", "German"},
      {"DE_de", "German"},
      {"de-CH", "German"},
      {"el_GR", "Greek"},
      {"es_MX", "Spanish"},
      {"fi_FI", "Finnish"},
      {"fr_CA.UTF-8", "French"},
      {"hu_HU", "Hungarian"},
      {"it_IT", "Italian"},
      {"ja_JP.eucJP", "Japanese"},
      {"ko_KR", "Korean"},
      {"nl_BE", "Dutch"},
      {"nb_NO", "Norwegian"},
      {"nn_NO", "Norwegian"},
      {"no_NO", "Norwegian"},
      {"pl_PL", "Polish"},
      {"pt_BR", "Portuguese"},
      {"ro_RO", "Romanian"},
      {"ru_RU.KOI8-R", "Russian"},
      {"sk_SK", "Slovak"},
      {"sl_SI", "Slovenian"},
      {"sv_FI", "Swedish"},
      {"tr_TR", "Turkish"},
      {"uk_UA", "Ukrainian"},
      {"sr_RS@latin", "English"},
      {"ca_ES@valencia", "English"},
      {"deu", "English"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(LanguageNameForLocale(c.locale), c.section);
  }
}

// Each section names the locale its translation files are found under
// (Qt's "qtbase_<locale>.qm"), and that locale leads back to the section.
TEST(Language, EverySectionHasItsLocale) {
  // The reverse mapping gives one locale per section: nb, nn and no all lead to Norwegian, but
  // only nb comes back. An unknown section gives "en".
  const struct {
    const char* section;
    const char* locale;
  } cases[] = {
      {"German", "de"},
      {"Norwegian", "nb"},
      {"Portuguese", "pt_BR"},
      {"Chinese (Simplified)", "zh_CN"},
      {"Chinese (Traditional)", "zh_TW"},
      {"English", "en"},
      {"Klingon", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(LocaleNameForLanguage(c.section), c.locale);
  }
  TLanguage language;
  // A section added to the table without a locale of its own would get "en", lead back to English
  // and fail here.
  for (const std::string& section : language.ListLanguages()) {
    SCOPED_TRACE(section);
    EXPECT_EQ(LanguageNameForLocale(LocaleNameForLanguage(section)), section);
  }
}

TEST(Language, LocaleVariablesInPriorityOrder) {
  struct Case {
    const char* name;
    // std::nullopt leaves the variable unset, while an empty string sets it to nothing; both have
    // to be passed over.
    std::optional<std::string> language, lcAll, lcMessages, lang;
    const char* locale;
    const char* section;
  };
  // Only the first entry of the LANGUAGE list counts. With ":de" that entry is empty, so the whole
  // variable is skipped and LANG decides; the "de" behind the colon is not tried.
  const Case cases[] = {
      {"LANGUAGE list, first entry", "fr_FR:de_DE", "ja_JP.UTF-8", "ko_KR", "ru_RU", "fr_FR",
       "French"},
      {"empty LANGUAGE is skipped", "", "ja_JP.UTF-8", "ko_KR", "ru_RU", "ja_JP.UTF-8", "Japanese"},
      {"LANGUAGE starting with a colon", ":de", std::nullopt, std::nullopt, "ru_RU", "ru_RU",
       "Russian"},
      {"LC_MESSAGES", std::nullopt, std::nullopt, "ko_KR", "ru_RU", "ko_KR", "Korean"},
      {"LANG", std::nullopt, "", std::nullopt, "uk_UA.UTF-8", "uk_UA.UTF-8", "Ukrainian"},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", "English"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All four variables are set or unset in each case, so none from the machine running the test
    // can decide the result.
    ScopedEnv language("LANGUAGE", c.language);
    ScopedEnv lcAll("LC_ALL", c.lcAll);
    ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(UserInterfaceLocale(), c.locale);
    EXPECT_EQ(TLanguage::DefaultLanguageName(), c.section);
  }
}

TEST(Language, StartsInTheLocaleLanguage) {
  ScopedEnv language("LANGUAGE", "de_DE");
  TLanguage table(kTable);
  EXPECT_EQ(table.CurrentLanguage(), "German");
  // LANGUAGE outranks the other variables, so setting it alone is enough. kTable has no French
  // section, and the constructor falls back to English as SetLanguage does.
  ScopedEnv other("LANGUAGE", "fr_FR");
  TLanguage fallback(kTable);
  EXPECT_EQ(fallback.CurrentLanguage(), "English");
}

}  // namespace
}  // namespace orvelle
