/*
 * Checks how filter strings made of name|mask pairs become Qt's file dialog filters, and how a
 * chosen filter leads back to a number and a file suffix. ConvertFileFilter yields one string
 * joined by ";;", while FileFilterList keeps the entries apart. FileFilterIndex turns an entry of
 * that list into an index counted from 1, the same counting DefaultSuffixFor expects. The last
 * test covers the scripted file prompt that stands in for the real dialog.
 */
#include <gtest/gtest.h>

#include "core/i18n/language.h"
#include "ui/prompts.h"
#include "ui/support/fake_prompts.h"

namespace orvelle {
namespace {

// A parenthesis in the name that merely repeats the masks is replaced by Qt's form, with blanks
// between masks: "(*.htm;*.html)" becomes "(*.htm *.html)". Other parentheses, such as "(UTF-8)",
// stay and the masks follow them. Both "*.*" and an empty mask become "*".
TEST(FileFilter, EveryFilterOfTheCommandsConverts) {
  struct Case {
    const char* filter;
    const char* qt;
  };
  const Case cases[] = {
      // Importing host lists.
      {"Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|All files (*.*)|*.*",
       "Text files (*.txt);;CSV files (*.csv);;All files (*)"},
      // Reports.
      {"HTML (*.htm)|*.htm|CSV (*.csv)|*.csv|Text files (*.txt)|*.txt|XML (*.xml)|*.xml|"
       "JSON (*.json)|*.json",
       "HTML (*.htm);;CSV (*.csv);;Text files (*.txt);;XML (*.xml);;JSON (*.json)"},
      // Configuration export and import.
      {"SQLite files (*.db)|*.db|All files (*.*)|*.*", "SQLite files (*.db);;All files (*)"},
      // Saving the table's rows.
      {"Text files (*.txt)|*.txt|All files (*.*)|*.*", "Text files (*.txt);;All files (*)"},
      // Names without their masks, several masks, a translated name with
      // parentheses and semicolons of its own.
      {"Web pages|*.htm;*.html", "Web pages (*.htm *.html)"},
      {"Pages (*.htm;*.html)|*.htm;*.html", "Pages (*.htm *.html)"},
      {"Fichiers texte (UTF-8)|*.txt", "Fichiers texte (UTF-8) (*.txt)"},
      {"Texte; Tabellen (*.csv)|*.csv", "Texte; Tabellen (*.csv)"},
      {"Alles|", "Alles (*)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ConvertFileFilter(c.filter).toStdString(), c.qt);
  }
}

TEST(FileFilter, ListKeepsSemicolonNamesWholeAndMapsIndexes) {
  // The first name contains Qt's own separator, so splitting a joined string at ";;" would cut it
  // in two.
  const QStringList list = FileFilterList("A;;B|*.a|C|*.c");
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toStdString(), "A;;B (*.a)");
  EXPECT_EQ(FileFilterIndex(list, list[0]), 1);
  EXPECT_EQ(FileFilterIndex(list, list[1]), 2);
  // A filter that is not in the list counts as the first one.
  EXPECT_EQ(FileFilterIndex(list, "Unknown (*.u)"), 1);
}

TEST(FileFilter, TranslatedFilterKeepsItsIndexes) {
  TLanguage language(
      "[Deutsch]\n"
      "Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|All files (*.*)|*.*="
      "Textdateien (Klartext; *.txt)|*.txt|CSV-Dateien (*.csv)|*.csv|Alle Dateien (*.*)|*.*\n");
  language.SetLanguage("Deutsch");
  const std::string translated =
      language.Translate("Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|All files (*.*)|*.*");
  const QStringList list = FileFilterList(translated);
  ASSERT_EQ(list.size(), 3);
  // The parenthesis holds a word besides the mask, so it is kept as part of the name and the mask
  // is added after it.
  EXPECT_EQ(list[0].toStdString(), "Textdateien (Klartext; *.txt) (*.txt)");
  EXPECT_EQ(list[2].toStdString(), "Alle Dateien (*)");
  EXPECT_EQ(FileFilterIndex(list, list[1]), 2);
}

TEST(FileFilter, DefaultSuffixFollowsTheChosenFilter) {
  const char* reports =
      "HTML (*.htm)|*.htm|CSV (*.csv)|*.csv|Text files (*.txt)|*.txt|XML (*.xml)|*.xml|"
      "JSON (*.json)|*.json";
  EXPECT_EQ(DefaultSuffixFor(reports, 1, ".htm"), "htm");
  EXPECT_EQ(DefaultSuffixFor(reports, 2, ".htm"), "csv");
  EXPECT_EQ(DefaultSuffixFor(reports, 5, ".htm"), "json");
  // There is no ninth filter, so the given default is used, without its dot. The same happens
  // below for "*.*", which names no suffix.
  EXPECT_EQ(DefaultSuffixFor(reports, 9, ".htm"), "htm");
  EXPECT_EQ(DefaultSuffixFor("SQLite files (*.db)|*.db|All files (*.*)|*.*", 2, ".db"), "db");
  EXPECT_EQ(DefaultSuffixFor("All|*.*", 1, ""), "");
}

TEST(FileFilter, FakeFilePromptAnswersWithTheScriptedIndex) {
  testing::ScopedFakePrompts fakes;
  // One answer for two calls: the second finds the script empty and returns no result, yet it is
  // still recorded in Asked.
  fakes.Files().Answers.push_back(TFilePromptResult{"/tmp/r.csv", 2});
  TFilePromptOptions options;
  options.Kind = TFileDialogKind::fdSave;
  options.Filter = "HTML (*.htm)|*.htm|CSV (*.csv)|*.csv";
  auto answer = GetFilePrompt()->Execute(options);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->FilterIndex, 2);
  EXPECT_FALSE(GetFilePrompt()->Execute(options)) << "cancelled once the script is done";
  EXPECT_EQ(fakes.Files().Asked.size(), 2u);
}

}  // namespace
}  // namespace orvelle
