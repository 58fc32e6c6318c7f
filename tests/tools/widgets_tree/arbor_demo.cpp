// Shows a string tree offscreen and writes a screenshot:
//   arbor_demo out.png [rows] [columns]

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "widgets/tree/platform.h"
#include "widgets/tree/string_tree.h"

using namespace orvelle;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: arbor_demo <out.png> [rows] [columns]\n");
    return 2;
  }
  const int rows = argc > 2 ? std::atoi(argv[2]) : 30;
  const int columnCount = argc > 3 ? std::atoi(argv[3]) : 4;
  QApplication app(argc, argv);
  InitArborTreePlatform();
  int result = 0;
  {
    TArborStringTree tree;
    tree.resize(640, 400);
    TArborHeader& header = tree.Header();
    header.SetOptions(header.Options() + TArborHeaderOption::hoVisible);
    const char* captions[] = {"Name", "Host", "Grade", "Expires", "Status", "Notes"};
    for (int c = 0; c < columnCount; ++c) {
      TArborTreeColumn* column = header.Columns().Add();
      // The captions repeat after six columns, so a seventh is headed "Name" again.
      column->SetText(captions[c % 6]);
      column->SetWidth(c == 0 ? 180 : 120);
    }
    header.SetSortColumn(0);
    auto& o = tree.TreeOptions();
    o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toMultiSelect);
    // The tree stores no texts of its own here: it asks these handlers for child flags, child
    // counts and cell texts. They are set before SetRootNodeCount creates the rows, so that no row
    // is initialised without them.
    tree.OnInitNode = [](TBaseArborTree*, PArborNode parent, PArborNode node,
                         TArborNodeInitStates& s) {
      // Top-level rows 0, 4, 8 and so on can be expanded. The test on parent keeps their children
      // from having children, which ends the tree at the second level.
      if (parent == nullptr && node->Index % 4 == 0) s.insert(TArborNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [](TBaseArborTree*, PArborNode, uint32_t& count) { count = 2; };
    tree.OnGetText = [](TBaseArborTree* t, PArborNode node, TColumnIndex column, TVSTTextType,
                        std::string& text) {
      text = "Row " + std::to_string(node->Index) + " level " +
             std::to_string(t->GetNodeLevel(node)) + " column " + std::to_string(column);
    };
    tree.Colors().Set(TArborColors::OddRowColor, RGBColor(0xF4, 0xF8, 0xFF));
    tree.SetRootNodeCount(static_cast<uint32_t>(rows));
    tree.ToggleNode(tree.GetFirst());
    // NextSibling stays on the top level and passes over the children of the row just expanded, so
    // these two calls select Row 2 and Row 4; toMultiSelect lets both stay selected.
    tree.SetSelected(tree.GetFirst()->NextSibling->NextSibling, true);
    tree.SetSelected(tree.GetFirst()->NextSibling->NextSibling->NextSibling->NextSibling, true);
    tree.show();
    // Lets the shown window handle its pending events before its sizes are printed and the picture
    // is taken.
    app.processEvents();
    std::fprintf(stderr, "created %d range %d client %d bar max %d visible %d\n",
                 tree.HandleAllocated(), tree.RangeY(), tree.ClientHeight(),
                 tree.verticalScrollBar()->maximum(), tree.verticalScrollBar()->isVisible());
    const QPixmap shot = tree.grab();
    result = shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  return result;
}
