// The settings dialog over a real database in a temporary folder: what it
// shows for stored values, what OK writes, the restart question, the tile
// preview, the colour scheme on a dark desktop and the autostart entry.

#include "ui/dialogs/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/auto_start.h"
#include "core/os_util.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/color_schemes.h"
#include "ui/dialogs/number_spin_box.h"
#include "ui/dialogs/support/modal_script.h"
#include "ui/dialogs/support/number_box_script.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/test_output.h"
#include "ui/support/theme_answer.h"

namespace orvelle {
namespace {

namespace s = settings;

using ThemeAnswer = testing::TThemeAnswer;

// Gives each test its own temporary folder holding the configuration directory and the database, a
// desktop that answers "light", and an autostart object. The settings, the database and the OS
// helper are process-wide, so SetUp replaces them and TearDown takes them away again. Tests either
// build a dialog with Dialog() and call StoreSettings themselves, or run the modal
// ShowSettingsDialog with a script queued beforehand; both then read the outcome through Stored()
// or a fresh settings object.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
    if (xdg != nullptr) oldXdg_ = xdg;
    // Kept apart from the text so that TearDown can tell a variable that was unset from one that
    // was set but empty.
    hadXdg_ = xdg != nullptr;
    // Has to happen before a test asks for the autostart entry's path, so that the entry lands in
    // the temporary folder and not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
    SetOSUtil(std::make_unique<ThemeAnswer>(false));
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("settings.db")));
    // Drops a settings object left from before, so the next GetSettings() starts from the database
    // just installed.
    FreeSettings();
    autoStart_ = std::make_unique<TAutoStart>("/usr/bin/orvelle");
  }
  // The settings go before the database they are read from. All of this runs before the fixture's
  // members are destroyed, so the database is released while folder_ still exists.
  void TearDown() override {
    FreeSettings();
    SetDatabase(nullptr);
    SetOSUtil(nullptr);
    if (hadXdg_) {
      setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // What a fresh settings object reads from the database.
  std::string Stored(const char* name) {
    // Without this the answer could come from values held in memory and never saved. Dialogs built
    // earlier were given the old object, so call this only after their StoreSettings. A name that
    // is not stored gives an empty string, and numbers come back as their decimal text.
    FreeSettings();
    return GetSettings().GetString(name, "");
  }
  // The dialog is built but not shown; a test can set its controls and call StoreSettings
  // directly, with no event loop running.
  std::unique_ptr<TfmSettings> Dialog() {
    return std::make_unique<TfmSettings>(nullptr, GetSettings(), *autoStart_);
  }

  testing::TempFolder folder_;
  std::unique_ptr<TAutoStart> autoStart_;
  std::string oldXdg_;
  bool hadXdg_ = false;
};

TEST(SettingsDialogConversions, IntervalsAndRetention) {
  struct {
    // An interval takes the first choice that is not shorter than it: 3600000 ms (1 hour) gives
    // index 0, the 6-hour choice, and one millisecond over 6 hours already gives index 1. Anything
    // past 24 hours falls to index 3, the 48-hour choice.
    int interval, index;
  } intervals[] = {{3600000, 0},  {21600000, 0}, {21600001, 1}, {43200000, 1},
                   {43200001, 2}, {86400000, 2}, {86400001, 3}, {172800000, 3}};
  for (auto c : intervals) EXPECT_EQ(IntervalToIndex(c.interval), c.index) << c.interval;
  const int back[] = {21600000, 43200000, 86400000, 172800000};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(IndexToInterval(i), back[i]);
  // An index of -1, which a combo box reports when nothing is selected, gives 24 hours.
  EXPECT_EQ(IndexToInterval(-1), 86400000);
  struct {
    // Retention also rounds up, so 45 days become the 90-day choice. Zero, negative counts and
    // anything above 90 all mean index 3, keep forever.
    int days, index;
  } retention[] = {{-5, 3}, {0, 3},  {1, 0},  {7, 0},  {8, 1},
                   {30, 1}, {31, 2}, {45, 2}, {90, 2}, {91, 3}};
  for (auto c : retention) EXPECT_EQ(RetentionToIndex(c.days), c.index) << c.days;
  // Index 3 is written as 0, whatever number led to it: 91 days read as index 3 and go back as 0.
  // An index outside the list gives 90.
  const int days[] = {7, 30, 90, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(IndexToRetention(i), days[i]);
  EXPECT_EQ(IndexToRetention(9), 90);
}

// Nothing is touched between opening and storing, so a stored value that matches no choice is
// replaced by the one shown. An interval of 1 hour, for example, shows as 6 hours and is written
// as 21600000.
TEST_F(SettingsDialogTest, StoredValuesShowAndOkWritesThemBack) {
  struct Case {
    const char* name;
    int stored;
    const char* shown;  // the combo box text, or the time-out box's
    int written;
  } cases[] = {
      {s::kCheckInterval, 3600000, "Every 6 hours", 21600000},
      {s::kDataRetentionDays, 0, "Forever", 0},
      {s::kDataRetentionDays, 45, "90 days", 90},
      {s::kDataRetentionDays, 91, "Forever", 0},
      {s::kTimeout, 30000, "30", 30000},
      // Outside the box's 5 to 120 seconds: the box shows its nearest end,
      // and that is what OK stores.
      {s::kTimeout, 2000, "5", 5000},
      {s::kTimeout, 500000, "120", 120000},
  };
  for (const Case& c : cases) {
    // No Save() is needed here, because the dialog is given this same settings object.
    GetSettings().SetInt(c.name, c.stored);
    auto d = Dialog();
    // The names are wrapped in std::string so that == compares their text and not two pointers.
    const std::string shown =
        std::string(c.name) == s::kCheckInterval ? d->cbCheckInterval->currentText().toStdString()
        : std::string(c.name) == s::kTimeout     ? d->seTimeout->text().toStdString()
                                                 : d->cbRetention->currentText().toStdString();
    EXPECT_EQ(shown, c.shown) << c.name << " " << c.stored;
    d->StoreSettings();
    EXPECT_EQ(Stored(c.name), std::to_string(c.written)) << c.name << " " << c.stored;
  }
  auto d = Dialog();
  // The box counts seconds while the setting is in milliseconds, so 5 is stored as 5000.
  d->seTimeout->SetNumber(5);
  d->StoreSettings();
  EXPECT_EQ(Stored(s::kTimeout), "5000");
}

// The time-out box stores what it shows, or nothing: every text typed into
// it stays as typed, and one that is no whole number of seconds from 5 to 120
// keeps the dialog open with a message, whether OK is clicked or Return
// pressed in the box.
TEST_F(SettingsDialogTest, TheTimeoutBoxStoresWhatItShowsOrRefusesIt) {
  const struct {
    const char* name;
    const char* typed;
    int backspaces;     // pressed after typing
    const char* shown;  // what the box then shows
    // Zero can serve as the mark for a refusal because the smallest accepted value is 5000.
    int stored;         // in milliseconds; 0: refused, the dialog stays open
  } cases[] = {
      {"below the smallest", "4", 0, "4", 0},
      {"zero", "0", 0, "0", 0},
      {"empty", "", 0, "", 0},
      {"over the largest", "121", 0, "121", 0},
      {"typed past the largest, then deleted", "200", 3, "", 0},
      {"letters", "abc", 0, "abc", 0},
      {"negative", "-30", 0, "-30", 0},
      {"the smallest", "5", 0, "5", 5000},
      {"the largest", "120", 0, "120", 120000},
      {"leading zero and blanks", " 045 ", 0, " 045 ", 45000},
  };
  constexpr const char* kBadTimeout =
      "The timeout must be a whole number of seconds from 5 to 120.";
  for (const bool byReturn : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byReturn ? ", Return in the box" : ", OK clicked"));
      // Saved before each case, because a refusal is proved by reading 30000 back from the
      // database, and an accepted case before it leaves another number there.
      GetSettings().SetInt(s::kTimeout, 30000);
      GetSettings().Save();
      // New for each case, so the count of messages below starts at zero.
      testing::ScopedFakePrompts prompts;
      bool stayedOpen = false;
      // When the box refuses the text, the dialog is still visible after the script and WhenModal
      // rejects it. That is how ShowSettingsDialog returns, with false.
      testing::WhenModal<TfmSettings>([&](TfmSettings& d) {
        stayedOpen = testing::TypeNumberAndConfirm(d, d.seTimeout, d.btOK, c.typed, c.backspaces,
                                                   c.shown, byReturn);
      });
      const bool saved = ShowSettingsDialog(nullptr, GetSettings(), *autoStart_, [] {});
      if (c.stored == 0) {
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(saved);
        EXPECT_EQ(Stored(s::kTimeout), "30000");
        // Exactly one message, so a Return handled both by the box and by the default button would
        // fail here.
        EXPECT_EQ(prompts.Prompts().Calls.size(), 1u);
        for (const auto& call : prompts.Prompts().Calls) {
          EXPECT_EQ(call.Text, kBadTimeout);
          EXPECT_EQ(call.Caption, "Settings");
        }
      } else {
        EXPECT_FALSE(stayedOpen);
        EXPECT_TRUE(saved);
        EXPECT_EQ(Stored(s::kTimeout), std::to_string(c.stored));
        EXPECT_TRUE(prompts.Prompts().Calls.empty());
      }
    }
  }
}

// A stored tile size or theme that names none of the dialog's choices
// shows the form's own (medium, System); OK stores that choice, which for
// the theme is a change.
TEST_F(SettingsDialogTest, ValuesThatNameNoChoiceShowMediumAndSystem) {
  GetSettings().SetInt(s::kTileSize, 5);
  GetSettings().SetInt(s::kDarkMode, 7);
  auto d = Dialog();
  EXPECT_TRUE(d->rbTileMedium->isChecked());
  EXPECT_FALSE(d->rbTileSmall->isChecked() || d->rbTileLarge->isChecked());
  EXPECT_EQ(d->SelectedTileSize(), 1);
  EXPECT_TRUE(d->rbThemeSystem->isChecked());
  EXPECT_FALSE(d->rbThemeLight->isChecked() || d->rbThemeDark->isChecked());
  // The raw stored 7 is kept, not the 2 that System stands for. Storing therefore sees 2 against 7
  // and reports a changed theme although no button was touched.
  EXPECT_EQ(d->DarkModeOnOpen, 7);
  d->StoreSettings();
  EXPECT_TRUE(d->ThemeChanged);
  EXPECT_EQ(Stored(s::kTileSize), "1");
  EXPECT_EQ(Stored(s::kDarkMode), "2");
}

// The three runs build on each other: the theme stored by the second is what the cancelled third
// must leave alone, and the prompt counter is never reset.
TEST_F(SettingsDialogTest, AThemeChangeAsksToRestartASchemeChangeDoesNot) {
  int prompts = 0;
  const auto prompt = [&] { ++prompts; };
  testing::WhenModal<TfmSettings>([](TfmSettings& d) {
    d.cbColorScheme->setCurrentIndex(5);  // "Ocean"
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  EXPECT_TRUE(ShowSettingsDialog(nullptr, GetSettings(), *autoStart_, prompt));
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(Stored(s::kColorScheme), "Ocean");

  testing::WhenModal<TfmSettings>([](TfmSettings& d) {
    d.rbThemeDark->setChecked(true);
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  EXPECT_TRUE(ShowSettingsDialog(nullptr, GetSettings(), *autoStart_, prompt));
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(Stored(s::kDarkMode), "1");

  // Light differs from the stored dark theme, so only Cancel keeps the counter at 1 and the stored
  // value at "1".
  testing::WhenModal<TfmSettings>([](TfmSettings& d) {
    d.rbThemeLight->setChecked(true);
    QTest::mouseClick(d.btCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(ShowSettingsDialog(nullptr, GetSettings(), *autoStart_, prompt));
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(Stored(s::kDarkMode), "1");
}

TEST_F(SettingsDialogTest, ThePreviewFollowsTheTileSizeAndScheme) {
  auto d = Dialog();
  d->show();
  d->pcSettings->setCurrentWidget(d->tsAppearance);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  // The preview is 8 pixels wider and higher than the tile: 180 + 8 by 110 + 8.
  EXPECT_EQ(d->Preview->size(), QSize(188, 118));  // medium, 180 × 110
  d->rbTileSmall->setChecked(true);
  EXPECT_EQ(d->Preview->size(), QSize(128, 78));
  d->rbTileLarge->setChecked(true);
  EXPECT_EQ(d->Preview->size(), QSize(248, 158));
  const QRect combo = d->cbColorScheme->geometry();
  // QRect::bottom() is the last row inside the rectangle, so the + 1 reaches the first row below
  // the combo box, and 12 is the gap.
  EXPECT_EQ(d->Preview->pos(), QPoint(combo.left() + 4, combo.bottom() + 1 + 12));
  // The whole preview lies inside its group box.
  EXPECT_TRUE(d->gbColorScheme->rect().contains(d->Preview->geometry()));

  // The preview draws the scheme's card: its middle has the scheme's colour
  // mixed into the tile fill, which changes with the scheme.
  const auto middle = [&] {
    const QImage image = d->Preview->grab().toImage();
    // Sampled in the centre column but 20 pixels above the lower edge, not at half height.
    return image.pixelColor(image.width() / 2, image.height() - 20);
  };
  d->cbColorScheme->setCurrentIndex(0);
  const QColor citrus = middle();
  d->cbColorScheme->setCurrentIndex(6);
  const QColor sunset = middle();
  EXPECT_NE(citrus, sunset);
  // Lets pending layout work finish before the geometry is checked again with the large preview.
  QApplication::processEvents();
  EXPECT_TRUE(d->gbColorScheme->rect().contains(d->Preview->geometry()));
  EXPECT_LE(d->height(), 420) << d->height();  // the largest preview about fits
  testing::SaveTestPicture(d->grab().toImage(), "settings-appearance-large");
}

TEST_F(SettingsDialogTest, ADarkDesktopShowsSunsetAndOkLeavesTheSchemeUnset) {
  SetOSUtil(std::make_unique<ThemeAnswer>(true));
  auto d = Dialog();
  EXPECT_EQ(d->cbColorScheme->currentData().toString().toStdString(), "Sunset");
  // Another setting is changed so that the test also proves the save took place; an empty scheme
  // alone would look the same if nothing had been written.
  d->cbMinimiseToTray->setChecked(true);
  d->StoreSettings();
  EXPECT_EQ(Stored(s::kColorScheme), "");
  FreeSettings();
  EXPECT_TRUE(GetSettings().GetBool(s::kMinimiseToTray, false));
  // A light desktop without a stored scheme shows the first one.
  SetOSUtil(std::make_unique<ThemeAnswer>(false));
  // Because the scheme stayed unset, the default still follows the desktop and moves from Sunset
  // to Citrus.
  EXPECT_EQ(Dialog()->cbColorScheme->currentData().toString().toStdString(), "Citrus");
}

TEST_F(SettingsDialogTest, SchemesAreStoredByNameAndFoundIgnoringCase) {
  GetSettings().SetString(s::kColorScheme, "oCEAN");
  auto d = Dialog();
  EXPECT_EQ(d->cbColorScheme->currentData().toString().toStdString(), "Ocean");
  d->cbColorScheme->setCurrentIndex(1);
  d->StoreSettings();
  EXPECT_EQ(Stored(s::kColorScheme), "Frost");
  EXPECT_EQ(CurrentColorScheme().Name, "Frost");
}

TEST_F(SettingsDialogTest, StartWithSystemWritesTheAutostartEntry) {
  const std::filesystem::path entry = TAutoStart::EntryFileName();
  // rfind with position 0 tests for a prefix. The assertion stops the test before it could write
  // an entry outside the temporary folder.
  ASSERT_EQ(entry.string().rfind(folder_.Path().string(), 0), 0u) << entry;
  EXPECT_FALSE(std::filesystem::exists(entry));
  auto d = Dialog();
  EXPECT_FALSE(d->cbStartWithSystem->isChecked());
  d->cbStartWithSystem->setChecked(true);
  d->StoreSettings();
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_TRUE(autoStart_->GetEnabled());
  // A new dialog has to pick up the enabled state by itself; the one above merely holds the tick
  // it was given.
  EXPECT_TRUE(Dialog()->cbStartWithSystem->isChecked());
  auto off = Dialog();
  off->cbStartWithSystem->setChecked(false);
  off->StoreSettings();
  EXPECT_FALSE(autoStart_->GetEnabled());
}

TEST_F(SettingsDialogTest, EveryControlIsStoredInOneSave) {
  auto d = Dialog();
  d->cbStartMinimised->setChecked(true);
  d->cbCheckInterval->setCurrentIndex(3);
  d->cbAlertNotifications->setChecked(false);
  d->cbAlertOnRecovery->setChecked(true);
  d->rbTileSmall->setChecked(true);
  d->StoreSettings();
  EXPECT_TRUE(d->Saved);
  // The theme was not touched, so no change is reported, although its value 2 is written below all
  // the same.
  EXPECT_FALSE(d->ThemeChanged);
  FreeSettings();
  TSettingsManager& fresh = GetSettings();
  // Each default passed from here on differs from the expected value, so a setting that was never
  // stored fails the test and cannot pass by its default.
  EXPECT_TRUE(fresh.GetBool(s::kStartMinimised, false));
  EXPECT_EQ(fresh.GetInt(s::kCheckInterval, 0), 172800000);
  EXPECT_FALSE(fresh.GetBool(s::kAlertNotifications, true));
  EXPECT_TRUE(fresh.GetBool(s::kAlertOnRecovery, false));
  EXPECT_EQ(fresh.GetInt(s::kTileSize, 1), 0);
  EXPECT_EQ(fresh.GetInt(s::kDarkMode, -1), 2);
}

}  // namespace
}  // namespace orvelle
