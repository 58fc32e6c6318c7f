#include "core/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_instance.h"
#include "core/os_util.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using testing::TempFolder;

// The platform's utilities with the folder test answered by the test.
class TFolderAnswer : public TPlatformOSUtil {
 public:
  // Asked, when given, collects the folders asked about: the start-up
  // frees the utilities before it returns.
  explicit TFolderAnswer(bool writable, std::vector<std::string>* asked = nullptr)
      : writable_(writable), asked_(asked) {}
  bool IsFolderWritable(const std::string& folder) override {
    if (asked_ != nullptr) asked_->push_back(folder);
    return writable_;
  }

 private:
  bool writable_;
  std::vector<std::string>* asked_;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(folder_.Path() / "run");
    chmod((folder_.Path() / "run").c_str(), 0700);
    runtime_.emplace("XDG_RUNTIME_DIR", (folder_.Path() / "run").string());
    config_.emplace("XDG_CONFIG_HOME", folder_.Path().string());
  }

  TempFolder folder_;
  // Given back before the folder goes: no later case looks for its runtime
  // files in a folder that is gone.
  std::optional<orvelle_test::ScopedEnv> runtime_, config_;
};

// The warning names the folder it tried, on a line of its own after the
// sentence.
TEST_F(StartupTest, ReadOnlyFolderOnlyWarnsAndCreatesNoDatabase) {
  std::vector<std::string> asked;
  SetOSUtil(std::make_unique<TFolderAnswer>(false, &asked));
  std::string warning, caption;
  bool windowMade = false;
  TStartupHooks hooks;
  hooks.ShowWarning = [&](const std::string& t, const std::string& c) { warning = t, caption = c; };
  hooks.RunMainWindow = [&](bool) { return windowMade = true, 0; };
  EXPECT_EQ(RunApplication({"orvelle"}, hooks), 1);
  const std::string folder = std::filesystem::path(ExecutablePath()).parent_path().string();
  ASSERT_EQ(asked, std::vector<std::string>{folder});
  EXPECT_FALSE(folder.empty());
  EXPECT_EQ(warning, "Portable mode requires a writable location.\n\n" + folder);
  EXPECT_EQ(caption, "Orvelle");
  EXPECT_FALSE(windowMade);
  EXPECT_FALSE(std::filesystem::exists(DefaultDatabaseFile()));
  EXPECT_EQ(AppInstanceObject(), nullptr) << "the guard is gone again";
}

TEST_F(StartupTest, StartMinimisedHidesTheWindowAtStart) {
  for (bool minimised : {false, true}) {
    SCOPED_TRACE(minimised);
    SetOSUtil(std::make_unique<TFolderAnswer>(true));
    const std::string file = folder_.File(minimised ? "min.db" : "normal.db");
    {
      TOrvelleDB db(file);
      TSettingsManager settings(db);
      settings.SetBool(settings::kStartMinimised, minimised);
      settings.Save();
    }
    SetDatabase(std::make_unique<TOrvelleDB>(file));
    std::optional<bool> shown;
    bool servicesUp = false, servicesDown = false;
    TStartupHooks hooks;
    hooks.InitializeServices = [&] { servicesUp = true; };
    hooks.FinalizeServices = [&] { servicesDown = true; };
    hooks.RunMainWindow = [&](bool show) {
      shown = show;
      EXPECT_NE(AppInstanceObject(), nullptr);
      EXPECT_TRUE(AppInstanceObject()->IsPrimary());
      return 7;
    };
    EXPECT_EQ(RunApplication({"orvelle"}, hooks), 7);
    EXPECT_EQ(shown, !minimised);
    EXPECT_TRUE(servicesUp && servicesDown);
  }
}

}  // namespace
}  // namespace orvelle
