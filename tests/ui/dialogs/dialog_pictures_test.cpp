// Pictures of every window for a reviewer, in the light look and then in the
// dark look (which stays for the rest of this program), in test-output/ui:
// host-add, host-edit, settings-general, settings-notifications,
// settings-appearance, legend and about, each also with "-dark".

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/auto_start.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/host_dialog.h"
#include "ui/dialogs/legend_window.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/status_image_list.h"
#include "ui/support/scoped_look.h"
#include "ui/support/test_output.h"
#include "ui/theme/dark_mode.h"

namespace orvelle {
namespace {

// The mean lightness of a picture, 0 to 255.
int MeanLightness(const QImage& image) {
  int64_t sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) sum += QColor(image.pixel(x, y)).lightness();
  }
  return static_cast<int>(sum / std::max(1, image.width() * image.height()));
}

QImage Picture(QWidget& window) {
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  return window.grab().toImage();
}

// Every window, by name.
std::vector<std::pair<std::string, QImage>> AllPictures(TAutoStart& autoStart,
                                                        ArborImageList* images) {
  std::vector<std::pair<std::string, QImage>> out;
  {
    TfmHostDialog d;
    d.SelectPortPreset(443);
    out.emplace_back("host-add", Picture(d));
  }
  {
    TfmHostDialog d;
    d.LoadForEdit(THostFields{1, "mail.example.com", "Mail server", 993});
    out.emplace_back("host-edit", Picture(d));
  }
  const char* tabs[] = {"settings-general", "settings-notifications", "settings-appearance"};
  for (int i = 0; i < 3; ++i) {
    TfmSettings d(nullptr, GetSettings(), autoStart);
    d.pcSettings->setCurrentIndex(i);
    out.emplace_back(tabs[i], Picture(d));
  }
  {
    QPointer<TfmLegend> legend;
    TfmLegend* w = ShowLegend(nullptr, legend, images);
    out.emplace_back("legend", Picture(*w));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  {
    TfmAbout d;
    out.emplace_back("about", Picture(d));
  }
  return out;
}

TEST(DialogPictures, EveryWindowLightAndDark) {
  // The dark look stays for the rest of the process (no way back without a
  // restart): a second run in one process has no light pictures to compare.
  if (DarkModeApplied()) GTEST_SKIP() << "the dark look is already in place in this process";
  testing::ScopedLook look;
  testing::TempFolder folder;
  SetDatabase(std::make_unique<TOrvelleDB>(folder.File("pictures.db")));
  FreeSettings();
  TAutoStart autoStart("/usr/bin/orvelle");
  std::unique_ptr<ArborImageList> images = CreateStatusImageList();

  const auto light = AllPictures(autoStart, images.get());
  TDarkMode dark;
  dark.ApplyDarkMode();
  const auto darkPictures = AllPictures(autoStart, images.get());
  ASSERT_EQ(light.size(), 7u);
  ASSERT_EQ(darkPictures.size(), 7u);
  for (size_t i = 0; i < light.size(); ++i) {
    testing::SaveTestPicture(light[i].second, QString::fromStdString(light[i].first));
    testing::SaveTestPicture(darkPictures[i].second,
                             QString::fromStdString(darkPictures[i].first + "-dark"));
    EXPECT_LT(MeanLightness(darkPictures[i].second) + 60, MeanLightness(light[i].second))
        << light[i].first;
  }
  FreeSettings();
  SetDatabase(nullptr);
}

}  // namespace
}  // namespace orvelle
