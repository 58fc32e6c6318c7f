/*
 * Checks the helpers around the operating system: restarting the program, facts about files, disk
 * and memory, expanding variables, and telling a dark desktop from a light one. They run against
 * real folders, processes and environment variables. The toolkit's answers come through hooks set
 * with SetOSUtilHooks, which are shared by the whole process, so a test that sets them clears them
 * at its end.
 */
#include "core/os_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/storage/support/temp_folder.h"
#include "core/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;

// How long the restart test waits for the program and its restarted copy:
// a bound for one that never ends or writes, far above what a busy machine
// takes.
constexpr auto kRestartWaitLimit = 60s;

using testing::TempFolder;

TEST(OSUtil, RestartArgumentsDropEverySwitchAndKeepTheRest) {
  // The program path is left out, "/restart" comes first, and the old switch is dropped in
  // whatever case it was written, so it does not pile up over several restarts. "-restart" is not
  // the switch and stays.
  EXPECT_EQ(RestartArguments({"/opt/orvelle", "-x", "a b", "/RESTART"}),
            (std::vector<std::string>{"/restart", "-x", "a b"}));
  EXPECT_EQ(RestartArguments({"/opt/orvelle"}), (std::vector<std::string>{"/restart"}));
  EXPECT_EQ(RestartArguments({"p", "/restart", "/ReStArT", "-restart"}),
            (std::vector<std::string>{"/restart", "-restart"}));
}

TEST(OSUtil, RestartStartsTheProgramAgainAndEndsWithZero) {
  TempFolder folder;
  const std::string record = folder.File("argv.txt");
  // The record path travels in the environment, because the arguments themselves are what is being
  // tested.
  testing::ChildProcess child({ORVELLE_INSTANCE_HELPER, "-x", "a b", "/RESTART"},
                              {{"ORVELLE_TEST_RESTART_RECORD", record}});
  EXPECT_EQ(child.WaitExit(kRestartWaitLimit), 0);
  // The exit code belongs to the first process; the restarted copy runs on its own and may write
  // its record later.
  ASSERT_TRUE(
      testing::WaitUntil([&] { return std::filesystem::exists(record); }, kRestartWaitLimit));
  std::string text;
  testing::WaitUntil(
      [&] {
        // The file can exist before its content is written, so existence alone is not enough to
        // compare the text.
        text = testing::ReadFile(record);
        return !text.empty();
      },
      kRestartWaitLimit);
  // One argument per line shows that "a b" arrived as one argument, not split at its blank.
  EXPECT_EQ(text, "/restart\n-x\na b\n");
}

TEST(OSUtil, FolderWritableLeavesNothingBehind) {
  TempFolder folder;
  TPlatformOSUtil os;
  EXPECT_TRUE(os.IsFolderWritable(folder.Path().string()));
  // A trial file used to find out whether the folder is writable must be gone again.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  EXPECT_FALSE(os.IsFolderWritable(folder.File("missing")));
  // Tests run as root, so file modes prove nothing: /proc refuses new files
  // for everyone.
  EXPECT_FALSE(os.IsFolderWritable("/proc"));
}

TEST(OSUtil, FirstDayOfWeekFollowsTheLocale) {
  // The C locale's week starts on Sunday.
  EXPECT_EQ(TPlatformOSUtil().GetFirstDayOfWeek(), 7);
}

TEST(OSUtil, ExpandEnvironment) {
  const orvelle_test::ScopedEnv one("ORVELLE_T1", "one");
  const orvelle_test::ScopedEnv unset("ORVELLE_UNSET", std::nullopt);
  struct Case {
    const char* in;
    const char* out;
  };
  // An unset variable becomes nothing, and its name ends at the hyphen. A name cannot start with a
  // digit, so "$5" stays, as do an unclosed brace, a lone dollar sign and "$(", which is kept as
  // text.
  const Case cases[] = {
      {"$ORVELLE_T1/x", "one/x"},       {"${ORVELLE_T1}x", "onex"},
      {"a$ORVELLE_UNSET-b", "a-b"},     {"cost $5", "cost $5"},
      {"${ORVELLE_T1", "${ORVELLE_T1"}, {"$(rm -rf /)", "$(rm -rf /)"},
      {"trailing $", "trailing $"},
  };
  TPlatformOSUtil os;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(os.ExpandEnvironment(c.in), c.out);
  }
}

TEST(OSUtil, FileFactsAndMissingFiles) {
  TempFolder folder;
  const std::string file = folder.File("f.bin");
  testing::WriteFile(file, std::string(1234, 'x'));
  TPlatformOSUtil os;
  TDateTime created = 0, modified = 0;
  int64_t size = 0;
  ASSERT_TRUE(os.GetFileInfo(file, created, modified, size));
  EXPECT_EQ(size, 1234);
  EXPECT_GT(modified, 40000.0);  // after the year 2009
  EXPECT_GT(created, 40000.0);
  EXPECT_FALSE(os.GetFileInfo(folder.File("none"), created, modified, size));

  int64_t free = -1, total = -1;
  ASSERT_TRUE(os.GetDiskSpace(folder.Path().string(), free, total));
  EXPECT_GT(total, 0);
  EXPECT_LE(free, total);
  // No successful call could give -7, so a write on the failure path would show.
  free = total = -7;
  EXPECT_FALSE(os.GetDiskSpace(folder.File("none"), free, total));
  EXPECT_EQ(free, -7) << "outputs untouched on failure";

  int64_t available = 0, memory = 0;
  ASSERT_TRUE(os.GetMemoryStatus(available, memory));
  EXPECT_GT(memory, 0);
  EXPECT_FALSE(os.GetUserName().empty());
  EXPECT_FALSE(os.GetComputerName().empty());
  // An empty document name and a missing sound file are reported by the return value, not by an
  // exception.
  EXPECT_FALSE(os.OpenDocument(""));
  EXPECT_FALSE(os.PlaySoundFile(folder.File("none.wav")));
}

TEST(OSUtil, DarkThemeFromDesktopSettingsFiles) {
  struct Case {
    const char* name;
    const char* file;
    const char* content;
    std::optional<bool> dark;
  };
  // No value means that the files say nothing, which differs from false, a scheme known to be
  // light. A key counts only in its own group: ColorScheme under [Other] decides nothing.
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, std::nullopt},
      {"GTK prefers dark", "gtk-3.0/settings.ini",
       "[Settings]\ngtk-application-prefer-dark-theme=1\n", true},
      {"GTK dark theme name", "gtk-4.0/settings.ini", "[Settings]\ngtk-theme-name = Adwaita-dark\n",
       true},
      {"KDE dark scheme", "kdeglobals", "[General]\nColorScheme=BreezeDark\n", true},
      {"KDE light scheme", "kdeglobals", "[General]\nColorScheme=BreezeLight\n", false},
      {"key in another group", "kdeglobals", "[Other]\nColorScheme=BreezeDark\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps the settings file of the one before from answering.
    TempFolder config;
    if (c.file) {
      // The GTK files lie in a subfolder, which has to exist before the file can be written.
      std::filesystem::create_directories((config.Path() / c.file).parent_path());
      testing::WriteFile(config.File(c.file), c.content);
    }
    EXPECT_EQ(DarkThemeFromDesktopFiles(config.Path().string()), c.dark);
  }
}

TEST(OSUtil, WindowColourAndToolkitHooks) {
  EXPECT_TRUE(IsColorDark({0x20, 0x20, 0x20}));
  EXPECT_FALSE(IsColorDark({0xF0, 0xF0, 0xF0}));
  // Pure blue is dark, pure green is light: the weights are not equal.
  EXPECT_TRUE(IsColorDark({0, 0, 255}));
  EXPECT_FALSE(IsColorDark({0, 255, 0}));

  TPlatformOSUtil os;
  EXPECT_FALSE(os.IsWindowColorDark()) << "no toolkit: a light window";
  TOSUtilHooks hooks;
  hooks.WindowColor = [] { return TRGBColor{0x1E, 0x1E, 0x1E}; };
  hooks.SystemDarkTheme = []() -> std::optional<bool> { return true; };
  // The object made before this call must see the hooks as well, since they are not stored per
  // object.
  SetOSUtilHooks(hooks);
  EXPECT_TRUE(os.IsWindowColorDark());
  EXPECT_TRUE(os.IsSystemDarkTheme());
  SetOSUtilHooks({});
}

TEST(OSUtil, WindowColourDecidesTheThemeWhenNeitherToolkitNorPortalAnswers) {
  // No session bus: the portal cannot answer.
  const orvelle_test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  // Without the bus address, D-Bus clients may look for a socket in this folder, so it has to be
  // unset too.
  const orvelle_test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  TPlatformOSUtil os;
  for (const auto& [color, dark] : {std::pair{TRGBColor{0x2A, 0x2A, 0x2A}, true},
                                    std::pair{TRGBColor{0xEF, 0xEF, 0xEF}, false}}) {
    TOSUtilHooks hooks;
    // An empty answer means that the toolkit does not know, so the decision passes on, in the end
    // to the window colour.
    hooks.SystemDarkTheme = []() -> std::optional<bool> { return std::nullopt; };
    // The hook keeps its own copy of the colour instead of referring to the loop's variable.
    hooks.WindowColor = [color = color] { return color; };
    SetOSUtilHooks(hooks);
    EXPECT_EQ(os.IsSystemDarkTheme(), dark);
  }
  SetOSUtilHooks({});
}

}  // namespace
}  // namespace orvelle
