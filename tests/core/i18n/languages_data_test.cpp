// Checks the shipped translation table as compiled into the program: every
// language carries every English text, with the same placeholders, and no
// text was left in English by mistake.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/display.h"
#include "core/i18n/language.h"
#include "core/i18n/languages_resource.h"

namespace orvelle {
namespace {

constexpr std::string_view kSectionOrder[] = {
    "English",
    "Russian",
    "French",
    "Spanish",
    "Italian",
    "Portuguese",
    "Polish",
    "German",
    "Dutch",
    "Swedish",
    "Norwegian",
    "Danish",
    "Finnish",
    "Czech",
    "Hungarian",
    "Romanian",
    "Bulgarian",
    "Slovak",
    "Slovenian",
    "Greek",
    "Turkish",
    "Ukrainian",
    "Japanese",
    "Korean",
    "Chinese (Simplified)",
    "Chinese (Traditional)",
};

// Texts a language legitimately writes as English does: protocol and product
// names, and words the language has borrowed unchanged. Anything else equal to
// its key is an untranslated slip.
const std::set<std::string_view> kSameEverywhere = {"SANs"};
const std::map<std::string_view, std::set<std::string_view>> kSameInLanguage = {
    {"Russian", {}},
    {"French", {"Version", "OK", "status::OK", "Port", "Notifications", "Signature"}},
    {"Spanish", {"Total: %d", "General", "Host", "Error", "No"}},
    {"Italian", {"File", "OK", "status::OK", "OK: %d", "Host", "No"}},
    {"Portuguese", {"OK", "status::OK", "Total: %d", "OK: %d", "Host", "Status"}},
    {"Polish", {"OK", "status::OK", "OK: %d", "Port", "Host"}},
    {"German",
     {"Details", "Version", "OK", "status::OK", "OK: %d", "Filter", "Optional", "Port", "System",
      "Name", "Host", "Status"}},
    {"Dutch", {"Help", "Details", "OK", "status::OK", "OK: %d", "Filter", "Host", "Status"}},
    {"Swedish",
     {"Version", "OK", "status::OK", "OK: %d", "Filter", "Port", "Data", "System", "Status"}},
    {"Norwegian", {"OK", "status::OK", "OK: %d", "Filter", "Port", "Data", "System", "Status"}},
    {"Danish",
     {"Version", "OK", "status::OK", "OK: %d", "Filter", "Port", "Data", "System", "Status"}},
    {"Finnish", {"OK", "status::OK", "OK: %d"}},
    {"Czech", {"OK", "status::OK", "OK: %d", "Port", "Data"}},
    {"Hungarian", {"OK", "status::OK", "OK: %d", "Port"}},
    {"Romanian", {"OK", "status::OK", "Total: %d", "OK: %d", "Port", "General"}},
    {"Bulgarian", {"OK", "status::OK", "OK: %d"}},
    {"Slovak", {"OK", "status::OK", "OK: %d", "Filter", "Port"}},
    {"Slovenian", {"Filter"}},
    {"Greek", {"OK", "status::OK", "OK: %d"}},
    {"Turkish", {"Port"}},
    {"Ukrainian", {"OK", "status::OK", "OK: %d"}},
    {"Japanese", {"OK"}},
    {"Korean", {}},
    {"Chinese (Simplified)", {}},
    {"Chinese (Traditional)", {}},
};

// Literal parts of a key that every translation has to carry over: names,
// the sample host and address, file types and the emoji of the About line.
constexpr std::string_view kKeptLiterals[] = {
    "Orvelle", "TLS", "CSV", "SQLite", "example.com", "192.0.2.10", "💬", "💡", "🐛",
};

// The format directives of Text in order: "%s", "%d", and anything else a
// "%" introduces, so a stray or broken directive shows up as a mismatch.
std::vector<std::string> Directives(std::string_view text) {
  std::vector<std::string> result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    result.emplace_back(text.substr(i, 2));
    ++i;
  }
  return result;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    size_t length;
    uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

TEST(LanguagesData, ResourceIsPlainUtf8WithLfLineEnds) {
  const std::string_view text = LanguagesResource();
  ASSERT_FALSE(text.empty());
  EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
  EXPECT_EQ(text.find('\t'), std::string_view::npos);
  EXPECT_TRUE(text.ends_with('\n'));
  EXPECT_TRUE(IsValidUtf8(text));
}

TEST(LanguagesData, SectionsInShippedOrder) {
  std::vector<std::string_view> sections;
  for (std::string_view line : Split(LanguagesResource(), '\n')) {
    if (line.starts_with('[')) sections.push_back(line);
  }
  std::vector<std::string> expected;
  for (std::string_view name : kSectionOrder) expected.push_back("[" + std::string(name) + "]");
  EXPECT_EQ(std::vector<std::string>(sections.begin(), sections.end()), expected);

  TLanguage language;
  EXPECT_EQ(language.ListLanguages().size(), std::size(kSectionOrder));
  EXPECT_EQ(kSameInLanguage.size() + 1, std::size(kSectionOrder));
}

TEST(LanguagesData, EveryLanguageTranslatesEveryEnglishText) {
  TLanguage language;
  const TLanguage::TSection* english = language.FindSection("English");
  ASSERT_NE(english, nullptr);
  ASSERT_EQ(english->size(), 244u);

  for (std::string_view name : kSectionOrder) {
    if (name == "English") continue;
    SCOPED_TRACE(name);
    const TLanguage::TSection* section = language.FindSection(name);
    ASSERT_NE(section, nullptr);
    const auto allowed = kSameInLanguage.find(name);
    ASSERT_NE(allowed, kSameInLanguage.end());

    for (const auto& [key, value] : *section) {
      EXPECT_TRUE(english->contains(key)) << "text without English original: " << key;
    }
    for (const auto& [key, englishText] : *english) {
      SCOPED_TRACE(key);
      const auto found = section->find(key);
      if (found == section->end()) {
        ADD_FAILURE() << "missing translation";
        continue;
      }
      const std::string& value = found->second;
      EXPECT_FALSE(value.empty());
      EXPECT_EQ(Directives(value), Directives(key));
      if (value == englishText) {
        EXPECT_TRUE(kSameEverywhere.contains(key) || allowed->second.contains(key))
            << "left in English";
      }
      for (std::string_view literal : kKeptLiterals) {
        if (key.find(literal) != std::string::npos) {
          EXPECT_NE(value.find(literal), std::string::npos) << "lost " << literal;
        }
      }
      // File-dialog filters: descriptions are translated, the patterns between
      // them must stay exactly as they are.
      if (key.find('|') != std::string::npos) {
        const auto keyParts = Split(key, '|');
        const auto valueParts = Split(value, '|');
        ASSERT_EQ(valueParts.size(), keyParts.size());
        for (size_t i = 1; i < keyParts.size(); i += 2) EXPECT_EQ(valueParts[i], keyParts[i]);
      }
    }
  }
}

// The identical-word lists name only words that really are kept, so a later
// translation of one of them is noticed and the list shrinks with it.
TEST(LanguagesData, IdenticalWordListsAreCurrent) {
  TLanguage language;
  const TLanguage::TSection* english = language.FindSection("English");
  ASSERT_NE(english, nullptr);
  for (const auto& [name, words] : kSameInLanguage) {
    SCOPED_TRACE(name);
    const TLanguage::TSection* section = language.FindSection(name);
    ASSERT_NE(section, nullptr);
    for (std::string_view word : words) {
      const auto found = section->find(word);
      ASSERT_NE(found, section->end()) << word;
      EXPECT_EQ(found->second, english->at(std::string(word)));
    }
  }
}

// "OK" is a status (the certificate is fine) and a button (confirm): each
// has its own word, and the status is the word the status bar counts with.
TEST(LanguagesData, StatusOKIsNotTheButtonsWord) {
  struct Case {
    const char* language;
    const char* status;
    const char* button;
  };
  const Case cases[] = {
      {"English", "OK", "OK"},
      {"Russian", "ОК", "ОК"},
      {"French", "OK", "OK"},
      {"Spanish", "Correcto", "Aceptar"},
      {"Italian", "OK", "OK"},
      {"Portuguese", "OK", "OK"},
      {"Polish", "OK", "OK"},
      {"German", "OK", "OK"},
      {"Dutch", "OK", "OK"},
      {"Swedish", "OK", "OK"},
      {"Norwegian", "OK", "OK"},
      {"Danish", "OK", "OK"},
      {"Finnish", "OK", "OK"},
      {"Czech", "OK", "OK"},
      {"Hungarian", "OK", "OK"},
      {"Romanian", "OK", "OK"},
      {"Bulgarian", "OK", "OK"},
      {"Slovak", "OK", "OK"},
      {"Slovenian", "V redu", "V redu"},
      {"Greek", "OK", "OK"},
      {"Turkish", "Sorunsuz", "Tamam"},
      {"Ukrainian", "OK", "OK"},
      {"Japanese", "正常", "OK"},
      {"Korean", "정상", "확인"},
      {"Chinese (Simplified)", "正常", "确定"},
      {"Chinese (Traditional)", "正常", "確定"},
  };
  ASSERT_EQ(std::size(cases), std::size(kSectionOrder));
  TLanguage& language = GetLanguage();
  const std::string before = language.CurrentLanguage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    language.SetLanguage(c.language);
    ASSERT_EQ(language.CurrentLanguage(), c.language);
    // What the table, the tiles, the detail panel and the reports show.
    EXPECT_EQ(StatusText(TCertStatus::csOK), c.status);
    EXPECT_EQ(language.Translate("OK"), c.button);
    // The status bar's count of the same hosts ("正常：%d", "Correctos: %d").
    const std::string bar = language.Translate("OK: %d");
    EXPECT_TRUE(bar.starts_with(c.status)) << bar;
  }
  language.SetLanguage(before);
}

TEST(LanguagesData, SampleTranslations) {
  struct Case {
    const char* language;
    const char* text;
    const char* translation;
  };
  const Case cases[] = {
      {"German", "Add Host...", "Host hinzufügen..."},
      {"German", "Settings", "Einstellungen"},
      {"German", "Expired %s ago", "Abgelaufen, %s überfällig"},
      {"German", "Weak key: %s %d-bit (capped at C)",
       "Schwacher Schlüssel: %s %d Bit (höchstens C)"},
      {"German", "Remove %d selected host(s)?", "Ausgewählte Hosts entfernen (%d)?"},
      {"German", "OK", "OK"},
      {"French", "Add Host...", "Ajouter un hôte..."},
      {"French", "Cancel", "Annuler"},
      {"French", "%d certificates expired: %s", "Certificats expirés (%d)\u00A0: %s"},
      {"French", "Restart now?", "Restart now?"},
      {"Japanese", "Add Host...", "ホストの追加..."},
      {"Japanese", "Settings", "設定"},
      {"Japanese", "%d days", "%d日"},
      {"Japanese", "Your changes will take effect after a restart. Restart now?",
       "変更は再起動後に有効になります。今すぐ再起動しますか？"},
      {"Russian", "Add Host...", "Добавить хост..."},
      {"Russian", "Cancel", "Отмена"},
      {"Russian", "%d days", "%d дн."},
      {"Russian", "Expires in %d days (forced F)", "Дней до истечения: %d (принудительно F)"},
      {"Russian", "add host", "add host"},
  };
  TLanguage language;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + c.text);
    language.SetLanguage(c.language);
    ASSERT_EQ(language.CurrentLanguage(), c.language);
    EXPECT_EQ(language.Translate(c.text), c.translation);
  }
}

}  // namespace
}  // namespace orvelle
