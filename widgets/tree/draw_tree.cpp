/*
 * Passes the questions about a cell's content, its margin, width, hint text and painting, on to
 * the owner's events, with a zero margin or two text margins as the answer when no handler is set.
 */
#include "widgets/tree/draw_tree.h"

namespace orvelle {

TCustomArborDrawTree::TCustomArborDrawTree(QWidget* owner) : TBaseArborTree(owner) {}

TCustomArborDrawTree::~TCustomArborDrawTree() {
  // The nodes go while the events of this class still exist.
  FreeAllNodesOnDestroy();
}

TPoint TCustomArborDrawTree::DoGetCellContentMargin(PArborNode node, TColumnIndex column,
                                                    TArborContentMarginKind kind,
                                                    TArborCanvas* canvas) {
  TPoint margin{0, 0};
  if (OnGetContentMargin) {
    OnGetContentMargin(this, canvas != nullptr ? *canvas : Canvas(), node, column, kind, margin);
  }
  return margin;
}

std::string TCustomArborDrawTree::DoGetNodeHint(PArborNode node, TColumnIndex column,
                                                TArborTooltipLineBreakStyle& lineBreakStyle) {
  std::string hint = TBaseArborTree::DoGetNodeHint(node, column, lineBreakStyle);
  TArborHintKind kind = TArborHintKind::vhkText;
  DoGetHintKind(node, column, kind);
  // OnGetHint may replace the base text only for a text hint; for another kind the base text goes
  // back unchanged.
  if (kind == TArborHintKind::vhkText && OnGetHint) {
    OnGetHint(this, node, column, lineBreakStyle, hint);
  }
  return hint;
}

int TCustomArborDrawTree::DoGetNodeWidth(PArborNode node, TColumnIndex column,
                                         TArborCanvas* canvas) {
  // The handler gets the two margins as its starting width and may add to or replace them; a null
  // canvas means the control's own.
  int width = 2 * TextMargin();
  if (OnMeasureCellWidth) {
    OnMeasureCellWidth(this, canvas != nullptr ? *canvas : Canvas(), node, column, width);
  }
  return width;
}

void TCustomArborDrawTree::DoPaintNode(TArborPaintContext& context) {
  if (OnDrawCell) OnDrawCell(this, context);
}

}  // namespace orvelle
