// The main window in every language at its default size: each tool-bar
// caption and each status-bar text is shown whole, and the status texts of
// the table are not cut. Leaves pictures of the main window and the About
// box in English and German for a reviewer. A CJK language is drawn with its
// own face of the CJK font, and its dark menus keep shortcuts apart.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QMenu>
#include <QRawFont>
#include <QStatusBar>
#include <QTest>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/language_fonts.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/menu_ink.h"
#include "ui/support/page_picture.h"
#include "ui/support/test_output.h"
#include "ui/theme/dark_palette.h"
#include "ui/theme/dark_style.h"
#include "ui/views/common_tree.h"
#include "ui/views/detail_panel.h"
#include "ui/views/table_view.h"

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
    UseLanguageFonts("English");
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
    // The longest status and expiry texts in the table.
    GetHostManager().Lock();
    const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
    const TCertStatus statuses[] = {TCertStatus::csExpired, TCertStatus::csMismatch,
                                    TCertStatus::csChainError, TCertStatus::csUnreachable};
    for (size_t i = 0; i < std::size(statuses); ++i) {
      THost* host = GetHostManager().FindHost(hosts[i].ID);
      host->Status = statuses[i];
      TCertificateInfo expired = host->Certificate();
      expired.NotAfter = Now() - 5.5;
      host->SetCertificate(expired);
    }
    GetHostManager().Unlock();
    w->RefreshViews();
    QApplication::processEvents();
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
    // Neighbouring panels' texts keep apart.
    for (size_t i = 0; i + 1 < w->sbPanels.size(); ++i) {
      const QLabel* left = w->sbPanels[i];
      const QLabel* right = w->sbPanels[i + 1];
      const int leftEnd = left->x() + left->contentsRect().left() +
                          left->fontMetrics().horizontalAdvance(left->text());
      EXPECT_GE(right->x() + right->contentsRect().left() - leftEnd, 8)
          << left->text().toStdString() << " | " << right->text().toStdString();
    }
    // Every expiry and status text whole, and the table no wider than its
    // view.
    ui::TCommonStringTree* tree = w->TableTree;
    const TArborTreeColumns& columns = tree->Header().Columns();
    int total = 0;
    for (int c = 0; c < columns.Count(); ++c) total += columns.Items(c)->Width();
    EXPECT_LE(total, tree->ClientWidth());
    for (TColumnIndex c : {table_column::kExpires, table_column::kStatus}) {
      EXPECT_GE(columns.Items(c)->Width(), tree->GetMaxColumnWidth(c)) << "column " << c;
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

// The glyph runs of Text in Font: the family of each run and whether every
// glyph is a real one (glyph 0 is the font's "missing" box).
struct TGlyphRun {
  QString Family;
  bool AllGlyphs = true;
};
std::vector<TGlyphRun> GlyphRuns(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  std::vector<TGlyphRun> runs;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    TGlyphRun r{run.rawFont().familyName(), true};
    for (quint32 glyph : run.glyphIndexes()) r.AllGlyphs = r.AllGlyphs && glyph != 0;
    runs.push_back(r);
  }
  return runs;
}

bool HasHan(const QString& text) {
  for (QChar c : text) {
    if (c.script() == QChar::Script_Han || c.script() == QChar::Script_Katakana) return true;
  }
  return false;
}

// The part of a page picture that text covers (its ink), for comparing glyph
// shapes wherever they stand.
QImage Ink(const QImage& picture) {
  const QColor paper = picture.pixelColor(0, 0);
  QRect ink;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixelColor(x, y) != paper) ink |= QRect(x, y, 1, 1);
    }
  }
  return picture.copy(ink);
}

// The CJK language of the next test: Japanese, or the one the variable
// ORVELLE_TEST_CJK_LANGUAGE names (CTest runs the test once more for Chinese
// in a process of its own: Qt keeps the fonts it made for the first
// fallback list of a family).
std::string CjkTestLanguage() {
  const char* language = std::getenv("ORVELLE_TEST_CJK_LANGUAGE");
  return language != nullptr && *language != '\0' ? language : "Japanese";
}

// A CJK language as a user sees it: the window's own texts and the detail
// page are drawn with the language's face of the CJK font, not as boxes (the
// picture is left for a reviewer), and in the dark look each menu's
// shortcuts keep clear of their captions.
TEST_F(TranslatedWindowTest, CjkLanguageIsDrawnWithItsOwnFace) {
  const std::string language = CjkTestLanguage();
  const QString face = QString::fromStdString(CjkFontFamily(language));
  ASSERT_FALSE(face.isEmpty()) << language;
  // Another face, whose Han characters differ from this one's.
  const QString other = face.endsWith("JP") ? "Noto Sans CJK SC" : "Noto Sans CJK JP";
  ASSERT_TRUE(QFontDatabase::hasFamily(face))
      << "the CJK font is missing: install the Debian package fonts-noto-cjk";
  GetHostManager().AddHost("www.example.com", 443, "");
  UseLanguageFonts(language);
  std::unique_ptr<TfmMain> w = StartIn(language);
  w->TableTree->SetSelected(w->TableTree->GetFirst(), true);
  w->UpdateDetailPanel();
  QApplication::processEvents();
  testing::SaveTestPicture(w->grab().toImage(), "main-window-" + face.right(2).toLower());

  // The window's texts: tool buttons, status-bar panels, menus.
  std::vector<std::pair<QString, QFont>> texts;
  for (QToolButton* button : w->tbMain->findChildren<QToolButton*>()) {
    texts.emplace_back(button->text(), button->font());
  }
  for (QLabel* panel : w->sbPanels) texts.emplace_back(panel->text(), panel->font());
  for (QMenu* menu : {w->miFile, w->miView, w->miHelp}) {
    for (QAction* action : menu->actions()) texts.emplace_back(action->text(), menu->font());
  }
  int han = 0;
  for (const auto& [text, font] : texts) {
    if (!HasHan(text)) continue;
    ++han;
    SCOPED_TRACE(text.toStdString());
    for (const TGlyphRun& run : GlyphRuns(text, font)) {
      EXPECT_TRUE(run.AllGlyphs) << run.Family.toStdString();
    }
    bool ownFace = false;
    for (const TGlyphRun& run : GlyphRuns(text, font)) ownFace |= run.Family == face;
    EXPECT_TRUE(ownFace);
  }
  EXPECT_GT(han, 10);

  // The detail page: its text ("Certificate" translated) has the shapes of
  // the language's face (直 is drawn differently in Japanese and Chinese),
  // not boxes.
  TDetailPanelHelper& panel = *w->DetailPanel;
  EXPECT_NE(panel.LastPage().find(GetLanguage().Translate("Certificate")), std::string::npos);
  EXPECT_TRUE(HasHan(QString::fromStdString(GetLanguage().Translate("Certificate"))));
  auto page = [](const QString& style) {
    return Ink(testing::PagePicture(
        "<html><body style=\"font: 40px " + style.toStdString() + "\">\xE7\x9B\xB4</body></html>",
        QSize(120, 80)));
  };
  const QImage asShown = page("system-ui, sans-serif");
  EXPECT_EQ(asShown, page("'" + face + "'"));
  EXPECT_NE(asShown, page("'" + other + "'"));
  EXPECT_NE(asShown,
            Ink(testing::PagePicture(
                "<html><body style=\"font: 40px sans-serif\">\xF3\xB0\x80\x81</body></html>",
                QSize(120, 80))))
      << "drawn as the box of a missing glyph";

  // Dark menus: every shortcut clear of its caption.
  TDarkStyle style;
  for (QMenu* menu : {w->miFile, w->miView, w->miHelp}) {
    SCOPED_TRACE(menu->title().toStdString());
    menu->setStyle(&style);
    menu->setPalette(DarkPalette());
    menu->resize(menu->sizeHint());
    const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    testing::SaveTestPicture(shot, "menu-" + face.right(2).toLower() + "-" + menu->objectName());
    for (QAction* action : menu->actions()) {
      if (action->shortcut().isEmpty() || !action->isVisible()) continue;
      SCOPED_TRACE(action->text().toStdString());
      EXPECT_GE(testing::ShortcutGap(shot, menu->actionGeometry(action)), 16);
    }
    menu->setStyle(nullptr);
  }
}

}  // namespace
}  // namespace orvelle
