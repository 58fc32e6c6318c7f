#pragma once

// A shown string tree laid out like the main window's host table (five
// columns, a visible header, multi-selection with full rows), with texts of
// a fixed width per character, and helpers that click, drag and type on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle::test {

// Leaves a picture for a reviewer in $ORVELLE_TEST_OUTPUT, else in
// test-output/tree below the folder the test runs in.
inline void SaveTestPicture(const QImage& image, const char* name) {
  const char* dir = std::getenv("ORVELLE_TEST_OUTPUT");
  const QString folder = dir != nullptr && *dir != '\0' ? QString::fromUtf8(dir)
                                                        : QDir::currentPath() + "/test-output/tree";
  QDir().mkpath(folder);
  image.save(folder + "/" + name + ".png");
}

// Every character of a cell text is this wide.
inline constexpr int kCharWidth = 7;

// The modifiers the keyboard and click tests hold.
inline constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
inline constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

class InteractionTree : public ProbeTree {
 public:
  explicit InteractionTree(int rows = 20, bool columns = true) {
    SetDefaultText("");
    // The rows are made here, before a subclass's OnInitNode is in place.
    KeepAddedOrder(*this);
    auto& o = TreeOptions();
    o.SetPaintOptions(o.PaintOptions() - TArborPaintOption::toShowRoot -
                      TArborPaintOption::toShowTreeLines - TArborPaintOption::toShowButtons);
    o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toMultiSelect);
    o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toFullRowDrag);
    if (columns) {
      const char* names[] = {"Host", "Status", "Grade", "Expires", "Days"};
      const int widths[] = {150, 100, 60, 100, 60};
      for (int i = 0; i < 5; ++i) {
        TArborTreeColumn* c = Header().Columns().Add();
        c->SetText(names[i]);
        c->SetWidth(widths[i]);
      }
      Header().SetMainColumn(0);
      Header().SetOptions(Header().Options() + TArborHeaderOption::hoVisible);
    }
    OnGetText = [this](TBaseArborTree*, PArborNode node, TColumnIndex column, TVSTTextType,
                       std::string& text) {
      auto it = texts.find({node->Index, column});
      if (it != texts.end()) {
        text = it->second;
      } else {
        text = "row" + std::to_string(node->Index);
      }
    };
    OnMeasureTextWidth = [](TBaseArborTree*, TArborCanvas&, PArborNode, TColumnIndex,
                            const std::string& text,
                            int& extent) { extent = static_cast<int>(text.size()) * kCharWidth; };
    SetRootNodeCount(static_cast<uint32_t>(rows));
  }

  void Show(int width = 500, int height = 300) {
    resize(width, height);
    show();
    QApplication::setActiveWindow(this);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(this));
    resize(width + this->width() - viewport()->width(),
           height + this->height() - viewport()->height());
    setFocus();
    QApplication::processEvents();
  }

  int HeaderHeight() const { return HeaderRect().Height(); }
  // A point in row Row (counted from the top of the rows) at X.
  QPoint RowPoint(int row, int x = 300) const {
    return QPoint(x, HeaderHeight() + row * static_cast<int>(DefaultNodeHeight()) +
                         static_cast<int>(DefaultNodeHeight()) / 2 + OffsetY());
  }
  // The top-level node of that index.
  PArborNode Row(int index) {
    PArborNode n = GetFirstChild(RootNode());
    for (int i = 0; i < index && n != nullptr; ++i) n = GetNextSibling(n);
    return n;
  }
  std::vector<uint32_t> SelectedIndexes() {
    std::vector<uint32_t> result;
    for (PArborNode n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
      result.push_back(n->Index);
    }
    return result;
  }

  void Press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier,
             Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(viewport(), b, m, p);
  }
  void Release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier,
               Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(viewport(), b, m, p);
  }
  void Click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier,
             Qt::MouseButton b = Qt::LeftButton) {
    Press(p, m, b);
    Release(p, m, b);
  }
  // A move with the left button held (QTest moves carry no buttons).
  void Drag(QPoint p, Qt::MouseButtons buttons = Qt::LeftButton,
            Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), viewport()->mapToGlobal(QPointF(p)),
                     Qt::NoButton, buttons, m);
    QApplication::sendEvent(viewport(), &move);
  }
  void Move(QPoint p) { Drag(p, Qt::NoButton); }
  void Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(this, key, m); }
  void Type(char c, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(this, c, m); }

  QImage Shot() { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  std::map<std::pair<uint32_t, TColumnIndex>, std::string> texts;

  using TBaseArborTree::GetHitTestInfoAt;
  using TBaseArborTree::HandleIncrementalSearch;
  using TBaseArborTree::InState;
  using TBaseArborTree::NewSelRect;
};

}  // namespace orvelle::test
