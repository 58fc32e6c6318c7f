// The program's message boxes: Qt names its standard buttons in English,
// the boxes name them in the chosen language.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <string>

#include "core/i18n/language.h"
#include "tests/core/support/scoped_language.h"
#include "ui/dialogs/support/modal_script.h"
#include "ui/prompts.h"

namespace orvelle {
namespace {

// button() returns null for a button the box does not have. The "(none)" text then makes the
// comparison with the expected word fail readably.
std::string ButtonText(QMessageBox& box, QMessageBox::StandardButton which) {
  QAbstractButton* button = box.button(which);
  return button != nullptr ? button->text().toStdString() : "(none)";
}

TEST(MessageBoxButtons, SayTheirWordInTheChosenLanguage) {
  struct Case {
    const char* language;
    const char* yes;
    const char* no;
    const char* ok;
    const char* cancel;
  };
  const Case cases[] = {
      {"English", "Yes", "No", "OK", "Cancel"},
      {"German", "Ja", "Nein", "OK", "Abbrechen"},
      {"Japanese", "はい", "いいえ", "OK", "キャンセル"},
      {"Chinese (Simplified)", "是", "否", "确定", "取消"},
  };
  const orvelle_test::ScopedLanguage restoreLanguage;
  TQtPrompts prompts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    GetLanguage().SetLanguage(c.language);
    std::string yes, no, ok, cancel;
    // Queued before Confirm is called, because that call blocks until the box is answered. The
    // labels are copied out while the box still exists, and the click then ends the call.
    testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
      yes = ButtonText(box, QMessageBox::Yes);
      no = ButtonText(box, QMessageBox::No);
      box.button(QMessageBox::No)->click();
    });
    // No must come back as false, just as Cancel must from Question below. The two calls together
    // cover the four buttons of a case.
    EXPECT_FALSE(prompts.Confirm(nullptr, "Remove?", "Remove Host", TPromptIcon::piQuestion));
    testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
      ok = ButtonText(box, QMessageBox::Ok);
      cancel = ButtonText(box, QMessageBox::Cancel);
      box.button(QMessageBox::Cancel)->click();
    });
    EXPECT_FALSE(prompts.Question(nullptr, "Restart now?", "Orvelle", TPromptIcon::piQuestion));
    // Compared once both boxes are gone, which works because the strings are copies and not views
    // into the buttons.
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(no, c.no);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(cancel, c.cancel);
  }
}

}  // namespace
}  // namespace orvelle
