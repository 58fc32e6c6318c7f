/*
 * Tests the switch that starts the program at login, kept as a .desktop file in the autostart
 * folder. Each fixture test points XDG_CONFIG_HOME at a temporary folder, switches the entry on or
 * off through TAutoStart, and checks the file or the exception's text. The escaping of the Exec
 * line is tested by itself as well, in both directions.
 */
#include "core/auto_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/i18n/language.h"
#include "core/process.h"
#include "core/storage/support/temp_folder.h"
#include "tests/core/support/scoped_language.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using testing::TempFolder;

class AutoStartTest : public ::testing::Test {
 protected:
  std::string Entry() const { return config_.File("autostart/velmora-orvelle.desktop"); }

  // Must stay before configHome_, whose initializer uses its path; members are destroyed in
  // reverse, so the override also ends before the folder does.
  TempFolder config_;
  orvelle_test::ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.Path().string()};
};

TEST_F(AutoStartTest, EnableWritesOnceAndDisableRemoves) {
  TAutoStart autoStart("/opt/orvelle/orvelle");
  EXPECT_EQ(TAutoStart::EntryFileName(), Entry());
  EXPECT_FALSE(autoStart.GetEnabled());
  autoStart.SetEnabled(false);  // nothing there, nothing to do
  EXPECT_FALSE(std::filesystem::exists(Entry()));

  autoStart.SetEnabled(true);
  ASSERT_TRUE(autoStart.GetEnabled());
  const std::string text = testing::ReadFile(Entry());
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The line ends on both sides make the search match a whole line, so a key such as GenericName
  // or a longer value does not pass.
  EXPECT_NE(text.find("\nName=Velmora Orvelle\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/orvelle/orvelle\"\n"), std::string::npos);

  // A second enable must not write: mark the file and see the mark stay.
  testing::WriteFile(Entry(), text + "# kept\n");
  // The added line is a comment in the desktop-file format, so the entry still names this program
  // and is still on.
  autoStart.SetEnabled(true);
  EXPECT_NE(testing::ReadFile(Entry()).find("# kept"), std::string::npos);

  autoStart.SetEnabled(false);
  EXPECT_FALSE(std::filesystem::exists(Entry()));
  EXPECT_FALSE(autoStart.GetEnabled());
}

// An entry counts as on only when its Exec line names this very program. The old path therefore
// reads as off, and enabling has to replace the file although one exists.
TEST_F(AutoStartTest, EntryOfAnotherCopyIsRewrittenWhenEnabling) {
  std::filesystem::create_directories(config_.Path() / "autostart");
  testing::WriteFile(Entry(), "[Desktop Entry]\nType=Application\nExec=\"/old/place/orvelle\"\n");
  TAutoStart autoStart("/new/place/orvelle");
  EXPECT_FALSE(autoStart.GetEnabled()) << "a dead entry does not show as on";
  autoStart.SetEnabled(true);
  EXPECT_TRUE(autoStart.GetEnabled());
  EXPECT_NE(testing::ReadFile(Entry()).find("Exec=\"/new/place/orvelle\""), std::string::npos);
}

TEST_F(AutoStartTest, DesktopSwitchedOffEntryIsOff) {
  std::filesystem::create_directories(config_.Path() / "autostart");
  testing::WriteFile(Entry(),
                     "[Desktop Entry]\nExec=\"/p/orvelle\"\nX-GNOME-Autostart-enabled=false\n");
  // The Exec line matches the program, so only the desktop's own key can turn the answer to false.
  EXPECT_FALSE(TAutoStart("/p/orvelle").GetEnabled());
}

// The messages speak of the autostart entry, a .desktop file, and say why
// it cannot be written or removed, in the program's language.
TEST_F(AutoStartTest, AnEntryThatCannotBeWrittenOrRemovedIsNamedWithTheReason) {
  const orvelle_test::ScopedLanguage english("English");
  TAutoStart autoStart("/p/orvelle");
  // A plain file in the folder's place makes the write fail with "Not a directory" whatever rights
  // the test runs with; a permission bit would not stop root.
  testing::WriteFile(config_.File("autostart"), "a file where the folder should be");
  try {
    autoStart.SetEnabled(true);
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(std::string(e.what()),
              "The autostart entry " + Entry() + " cannot be written (Not a directory).");
  }

  // A folder in the entry's place cannot be removed as a file can.
  std::filesystem::remove(config_.File("autostart"));
  std::filesystem::create_directories(Entry());
  // The file inside matters: an empty folder could be removed, and no error would come.
  testing::WriteFile(Entry() + "/inside", "");
  try {
    // Called directly, so the removal is tried whatever GetEnabled says about a folder.
    autoStart.WriteRegistry(false);
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(std::string(e.what()),
              "The autostart entry " + Entry() + " cannot be removed (Directory not empty).");
  }

  // In every language of the program.
  TLanguage& language = GetLanguage();
  for (const std::string& name : language.ListLanguages()) {
    SCOPED_TRACE(name);
    language.SetLanguage(name);
    const std::string expected =
        FormatMessage(language.Translate("The autostart entry %s cannot be removed (%s)."),
                      {Entry(), std::string("Directory not empty")});
    if (name != "English") {
      // If a language had no translation and Translate gave back the English text, the expected
      // and the actual message would still agree; this check finds that case.
      EXPECT_EQ(expected.find("autostart entry"), std::string::npos);
    }
    try {
      autoStart.WriteRegistry(false);
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
  language.SetLanguage("German");
  try {
    autoStart.WriteRegistry(false);
  } catch (const ERegistryException& e) {
    // rfind with position 0 tests for a prefix. The German words are written out here, so they do
    // not depend on what Translate returns.
    EXPECT_EQ(std::string(e.what()).rfind("Der Autostart-Eintrag " + Entry(), 0), 0u) << e.what();
  }
}

// Two layers of escaping apply. Inside the quotes a backslash goes before a quote, backtick,
// dollar sign or backslash, then the file's string rule doubles each backslash: a"b becomes a\"b
// and then a\\"b, and one backslash in a path ends up as four. A percent sign is doubled because
// it starts a field code.
TEST(AutoStartExec, EscapingRoundTrips) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/orvelle/orvelle", R"("/opt/orvelle/orvelle")"},
      {"/home/me/My Apps/orvelle", R"("/home/me/My Apps/orvelle")"},
      {"/tmp/100%/orvelle", R"("/tmp/100%%/orvelle")"},
      {"/tmp/a\"b/orvelle", R"("/tmp/a\\"b/orvelle")"},
      {"/tmp/$HOME/orvelle", R"("/tmp/\\$HOME/orvelle")"},
      {"/tmp/`x`/orvelle", R"("/tmp/\\`x\\`/orvelle")"},
      {"/tmp/back\\slash/orvelle", R"("/tmp/back\\\\slash/orvelle")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DesktopExecValue(c.path), c.exec);
    EXPECT_EQ(DesktopExecProgram(DesktopExecValue(c.path)), c.path);
  }
  // Without quotes the program ends at the first blank; a quote that is never closed gives no
  // program at all.
  EXPECT_EQ(DesktopExecProgram("/usr/bin/orvelle --flag"), "/usr/bin/orvelle");
  EXPECT_EQ(DesktopExecProgram("\"/unterminated"), "");
}

TEST_F(AutoStartTest, EntryPassesTheDesktopFileValidator) {
  if (FindProgram("desktop-file-validate").empty()) {
    GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
  }
  // One path with blanks, quotes, a dollar sign and a percent sign puts several escapes before the
  // validator at once.
  TAutoStart("/tmp/odd \"dir\"/$x/100%/orvelle").SetEnabled(true);
  int status = -1;
  // The validator's error output is joined to its normal output, so a failed check shows its
  // complaints.
  std::string out = testing::RunCommand("desktop-file-validate '" + Entry() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace orvelle
