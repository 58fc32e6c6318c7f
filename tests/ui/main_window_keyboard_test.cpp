// The main window as a keyboard user has it: every command's key does its
// own command (on the desktops' key bindings too: the program runs once more
// on the X11 platform under xvfb-run with the generic, KDE and GNOME
// themes), and Tab goes around the whole window, through the detail panel's
// tabs, and back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/host_manager.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/paint/qt/html_view.h"
#include "ui/main_window.h"
#include "ui/support/main_window_fixture.h"
#include "ui/support/test_output.h"
#include "ui/views/common_tree.h"
#include "ui/views/detail_panel.h"

namespace orvelle {
namespace {

class MainWindowKeys : public testing::MainWindowFixture {
 protected:
  // The window shown and active with one host, selected; no check runs, so
  // the pages change only when the test changes them.
  TfmMain& ActiveWindowWithAHost() {
    GetHostManager().AddHost("a.example", 443, "");
    TfmMain& w = Window();
    GetHostManager().StopWorker();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    ui::TCommonStringTree* tree = w.TableTree;
    tree->SetSelected(tree->GetFirst(), true);
    tree->SetFocusedNode(tree->GetFirst());
    QApplication::processEvents();
    EXPECT_TRUE(w.DetailPanel->Snapshot().has_value());
    return w;
  }
  TVellumHtmlView& DetailView() { return *Window().DetailPanel->View(); }
  // Where the keyboard is: the focused widget and, in the detail panel,
  // the focused element of its page.
  std::string Where() {
    QWidget* w = QApplication::focusWidget();
    if (w == nullptr) return "<none>";
    std::string where = w->objectName().toStdString();
    if (w == &DetailView() && DetailView().GetDocument() != nullptr) {
      const TVellumElement* e = DetailView().GetDocument()->FocusedElement();
      where += "/" + (e != nullptr ? e->GetAttr("id") : std::string("-"));
    }
    return where;
  }
  std::string Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    return Where();
  }
};

class MainWindowShortcuts : public MainWindowKeys {};

// Qt expands a standard key by the desktop's keyboard scheme; on X11 (and so
// under KDE and GNOME) Delete is Delete and Ctrl+D, which also is the
// Details command's key. A key that two commands answer to runs neither.
TEST_F(MainWindowShortcuts, NoKeyServesTwoCommandsAndEachDoesItsOwn) {
  if (std::getenv("ORVELLE_TEST_DESKTOP_KEYS") != nullptr) {
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::Delete)
                    .contains(QKeySequence(Qt::CTRL | Qt::Key_D)))
        << "the platform did not give the desktops' key bindings";
  }
  TfmMain& w = ActiveWindowWithAHost();
  std::map<std::string, std::string> owner;
  for (const QAction* action : w.findChildren<QAction*>()) {
    for (const QKeySequence& key : action->shortcuts()) {
      if (key.isEmpty()) continue;
      const std::string text = key.toString(QKeySequence::PortableText).toStdString();
      const std::string name = action->objectName().toStdString();
      const auto [it, first] = owner.emplace(text, name);
      EXPECT_TRUE(first) << text << " serves both " << it->second << " and " << name;
    }
  }
  EXPECT_EQ(owner.count("Ctrl+D"), 1u);
  EXPECT_EQ(owner.count("Del"), 1u);

  // The keys themselves, pressed on the table as a user would.
  w.TableTree->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(w.DetailPanelVisible);
  Press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_FALSE(w.DetailPanelVisible) << "Ctrl+D hides the details";
  EXPECT_FALSE(w.pnDetail->isVisible());
  Press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(w.DetailPanelVisible) << "and shows them again";
  EXPECT_EQ(fakes_.Prompts().Calls.size(), 0u);
  fakes_.Prompts().Answers = {false};
  w.TableTree->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_Delete);
  ASSERT_EQ(fakes_.Prompts().Calls.size(), 1u) << "Delete asks to remove the host";
  EXPECT_EQ(fakes_.Prompts().Calls[0].Text, "Remove 1 selected host(s)?");
  EXPECT_EQ(GetHostManager().GetSnapshots().size(), 1u) << "answered No";
}

// From the filter, Tab reaches the table, the detail panel's two tabs and
// every other stop of the window, and comes back to the filter; Shift+Tab
// goes the same way backwards.
TEST_F(MainWindowKeys, TabGoesAroundTheWholeWindowAndBackToTheFilter) {
  TfmMain& w = ActiveWindowWithAHost();
  w.TableFilterEdit->setFocus(Qt::OtherFocusReason);
  const std::string filter = Where();
  ASSERT_EQ(filter, w.TableFilterEdit->objectName().toStdString());

  std::vector<std::string> forwards;
  for (int i = 0; i < 30 && (forwards.empty() || forwards.back() != filter); ++i) {
    forwards.push_back(Press(Qt::Key_Tab));
  }
  ASSERT_FALSE(forwards.empty());
  ASSERT_EQ(forwards.back(), filter) << ::testing::PrintToString(forwards);
  const std::string table = w.TableTree->objectName().toStdString();
  const std::string cert = DetailView().objectName().toStdString() + "/tab-cert";
  const std::string history = DetailView().objectName().toStdString() + "/tab-history";
  ASSERT_GE(forwards.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(forwards.begin(), forwards.begin() + 3),
            (std::vector<std::string>{table, cert, history}))
      << ::testing::PrintToString(forwards);

  // Backwards: the same stops in the opposite order, back to the filter.
  std::vector<std::string> expected(forwards.rbegin() + 1, forwards.rend());
  expected.push_back(filter);
  std::vector<std::string> backwards;
  for (size_t i = 0; i < expected.size(); ++i) {
    backwards.push_back(Press(Qt::Key_Backtab, Qt::ShiftModifier));
  }
  EXPECT_EQ(backwards, expected);
  EXPECT_FALSE(w.DetailPanel->HistoryTabActive()) << "Tab alone switches nothing";
}

// The tabs take the focus with a mark, and Space or Enter on the focused
// tab switches to it; the new page keeps the focus on the same tab.
TEST_F(MainWindowKeys, TheHistoryTabIsReachedAndOpenedByKeyboard) {
  TfmMain& w = ActiveWindowWithAHost();
  w.TableTree->setFocus(Qt::OtherFocusReason);
  const std::string view = DetailView().objectName().toStdString();
  ASSERT_EQ(Press(Qt::Key_Tab), view + "/tab-cert");
  const QImage marked = DetailView().grab().toImage();
  testing::SaveTestPicture(marked, "detail-focus-on-certificate-tab");
  ASSERT_EQ(Press(Qt::Key_Tab), view + "/tab-history");
  EXPECT_NE(DetailView().grab().toImage(), marked) << "the focus mark moved";

  const int loads = w.DetailPanel->LoadCount();
  EXPECT_EQ(Press(Qt::Key_Space), view + "/tab-history") << "the focus stays on the tab";
  EXPECT_TRUE(w.DetailPanel->HistoryTabActive());
  EXPECT_EQ(w.DetailPanel->LoadCount(), loads + 1);
  EXPECT_NE(w.DetailPanel->LastPage().find("id=\"tab-history\" class=\"tab active\""),
            std::string::npos);
  testing::SaveTestPicture(DetailView().grab().toImage(), "detail-focus-on-opened-history-tab");

  EXPECT_EQ(Press(Qt::Key_Backtab, Qt::ShiftModifier), view + "/tab-cert");
  EXPECT_EQ(Press(Qt::Key_Return), view + "/tab-cert");
  EXPECT_FALSE(w.DetailPanel->HistoryTabActive()) << "Enter goes back to the certificate";
  EXPECT_EQ(Press(Qt::Key_Space), view + "/tab-cert") << "the active tab stays as it is";
  EXPECT_FALSE(w.DetailPanel->HistoryTabActive());
}

}  // namespace
}  // namespace orvelle
