#pragma once

// Types into a dialog's whole-number box and confirms the dialog, as a user
// would: the box's text replaced, Backspace pressed, then Return in the box
// or a click on OK.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <string>

#include "ui/dialogs/number_spin_box.h"

namespace orvelle::testing {

// Replaces the text of Box with Typed, presses Backspace that many times and
// expects the box to show Shown; then presses Return in the box (ByReturn)
// or clicks OK. Answers whether Dialog stayed open; a dialog that did must
// have left the box as it was shown, with the focus.
inline bool TypeNumberAndConfirm(QDialog& dialog, TNumberSpinBox* box, QPushButton* ok,
                                 const char* typed, int backspaces, const char* shown,
                                 bool byReturn) {
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, typed);
  for (int i = 0; i < backspaces; ++i) QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->text().toStdString(), shown);
  if (byReturn) {
    QTest::keyClick(box, Qt::Key_Return);
  } else {
    QTest::mouseClick(ok, Qt::LeftButton);
  }
  const bool stayedOpen = dialog.isVisible();
  if (stayedOpen) {
    EXPECT_EQ(box->text().toStdString(), shown);
    EXPECT_TRUE(box->hasFocus());
  }
  return stayedOpen;
}

}  // namespace orvelle::testing
