#pragma once
// The main window offscreen over a fresh database in a temporary folder,
// with fresh settings and host manager, English texts, no tray icon,
// scripted prompts and the window layer's exception handler; all of it put
// back when the test ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/support/fake_prompts.h"

namespace orvelle::testing {

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("orvelle.db")));
    TfmMain::SetTrayAvailableForTests(0);
    GetLanguage().SetLanguage("English");
    InstallQtExceptionHandler();
  }
  void TearDown() override {
    window_.reset();
    RemoveQtExceptionHandler();
    TfmMain::SetTrayAvailableForTests(-1);
    FreeHostManager();
    FreeSettings();
    SetDatabase(nullptr);
  }
  // Made and shown on first use.
  TfmMain& Window() {
    if (!window_) {
      window_ = std::make_unique<TfmMain>();
      window_->show();
      QApplication::processEvents();
    }
    return *window_;
  }

  TempFolder folder_;
  ScopedFakePrompts fakes_;
  std::unique_ptr<TfmMain> window_;
};

}  // namespace orvelle::testing
