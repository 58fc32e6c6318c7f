// Qt's own texts follow the program's language: the context menu Qt gives a
// text field and the labels of Qt's own file dialog, which show where the
// desktop offers no dialog of its own.

#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <memory>
#include <string>

#include "core/i18n/language.h"

namespace orvelle {
namespace {

class QtTranslationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    ASSERT_TRUE(folder.exists("qtbase_de.qm"))
        << "Qt's translations are missing from " << folder.path().toStdString()
        << ": install the Debian package qt6-translations-l10n";
  }
  void TearDown() override {
    GetLanguage().SetLanguage("English");
    UseQtTranslations("English");
  }

  // The program's language chosen as at start-up.
  static void StartIn(const std::string& language) {
    GetLanguage().SetLanguage(language);
    UseQtTranslations(GetLanguage().CurrentLanguage());
  }

  static QString FirstContextMenuText() {
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QAction* first = menu->actions().value(0);
    // "&Undo\tCtrl+Z": the shortcut's key names are Qt's texts too.
    return first != nullptr ? first->text() : QString();
  }

  static QString FileDialogLabel(const char* name) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QLabel* label = dialog.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QString();
  }
};

TEST_F(QtTranslationsTest, QtTextsFollowTheLanguage) {
  const struct {
    const char* language;
    const char* undo;
    const char* lookIn;
    const char* fileName;
  } cases[] = {
      {"German", "&Rückgängig\tStrg+Z", "Suchen in:", "Datei&name:"},
      {"Japanese", "元に戻す(&U)\tCtrl+Z", "アドレス:", "ファイル名(&N):"},
      {"English", "&Undo\tCtrl+Z", "Look in:", "File &name:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    StartIn(c.language);
    EXPECT_EQ(FirstContextMenuText().toStdString(), c.undo);
    EXPECT_EQ(FileDialogLabel("lookInLabel").toStdString(), c.lookIn);
    EXPECT_EQ(FileDialogLabel("fileNameLabel").toStdString(), c.fileName);
  }
}

// Every language of the table gets Qt's translation where Qt has one; one
// without (Swedish, Greek) keeps Qt's English, and switching never stacks
// one language's texts over another's.
TEST_F(QtTranslationsTest, EveryLanguageStartsAndALanguageWithoutQtTextsKeepsEnglish) {
  StartIn("German");
  for (const std::string& language : GetLanguage().ListLanguages()) {
    SCOPED_TRACE(language);
    StartIn(language);
    EXPECT_FALSE(FirstContextMenuText().isEmpty());
  }
  StartIn("Russian");
  EXPECT_EQ(FirstContextMenuText().toStdString(), "&Отменить действие\tCtrl+Z");
  for (const char* language : {"Swedish", "Greek"}) {
    SCOPED_TRACE(language);
    StartIn(language);
    EXPECT_EQ(FirstContextMenuText().toStdString(), "&Undo\tCtrl+Z");
  }
}

}  // namespace
}  // namespace orvelle
