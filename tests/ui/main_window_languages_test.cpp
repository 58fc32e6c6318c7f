// The main window in every language at its default size: each tool-bar
// caption and each status-bar text is shown whole. Leaves pictures of the
// main window and the About box in English and German for a reviewer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/test_output.h"

namespace orvelle {
namespace {

using testing::TempFolder;

class TranslatedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("orvelle.db")));
    oldPrompts_ = SetPrompts(std::make_shared<testing::FakePrompts>());
    TfmMain::SetTrayAvailableForTests(0);
  }
  void TearDown() override {
    TfmMain::SetTrayAvailableForTests(-1);
    SetPrompts(oldPrompts_);
    FreeHostManager();
    FreeSettings();
    SetDatabase(nullptr);
    GetLanguage().SetLanguage("English");
  }
  // The window as the program starts it in Language: the setting read at
  // start, the window shown at its default size.
  std::unique_ptr<TfmMain> StartIn(const std::string& language) {
    GetSettings().SetString(settings::kLanguage, language);
    GetLanguage().SetLanguage(language);
    auto window = std::make_unique<TfmMain>();
    // Statuses change only when a test changes them.
    GetHostManager().StopWorker();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    return window;
  }

  TempFolder folder_;
  std::shared_ptr<TPrompts> oldPrompts_;
};

TEST_F(TranslatedWindowTest, EveryCaptionAndPanelTextFitsInEveryLanguage) {
  // Counts of two digits, as a real list has.
  for (int i = 0; i < 12; ++i) {
    GetHostManager().AddHost("host" + std::to_string(i) + ".example", 443, "");
  }
  const std::vector<std::string> languages = GetLanguage().ListLanguages();
  EXPECT_EQ(languages.size(), 26u);
  for (const std::string& language : languages) {
    SCOPED_TRACE(language);
    std::unique_ptr<TfmMain> w = StartIn(language);
    EXPECT_EQ(w->size(), QSize(800, 500));
    auto* extension = w->tbMain->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(extension == nullptr || !extension->isVisible()) << "buttons left out";
    int buttons = 0;
    for (QToolButton* button : w->tbMain->findChildren<QToolButton*>()) {
      if (!button->objectName().startsWith("tbt")) continue;
      ++buttons;
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_TRUE(button->isVisible());
      EXPECT_GE(button->width(), button->sizeHint().width()) << "caption cut";
      EXPECT_GE(button->width(), 60);
      EXPECT_GE(button->height(), 48);
    }
    EXPECT_EQ(buttons, 6);
    for (QLabel* panel : w->sbPanels) {
      SCOPED_TRACE(panel->text().toStdString());
      EXPECT_TRUE(panel->isVisible());
      EXPECT_GE(panel->contentsRect().width(),
                panel->fontMetrics().horizontalAdvance(panel->text()))
          << "text cut";
      EXPECT_LE(panel->geometry().right(), w->sbMain->width());
    }
    if (language == "English" || language == "German") {
      const QString suffix = language == "English" ? "en" : "de";
      testing::SaveTestPicture(w->grab().toImage(), "main-window-" + suffix);
      TfmAbout about(w.get());
      about.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&about));
      QApplication::processEvents();
      testing::SaveTestPicture(about.grab().toImage(), "about-" + suffix);
    }
  }
}

}  // namespace
}  // namespace orvelle
