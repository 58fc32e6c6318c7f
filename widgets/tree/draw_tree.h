#pragma once

// The owner-drawn tree: the owner paints each cell's content in OnDrawCell
// and measures it in OnMeasureCellWidth; hints are owner-drawn (OnGetHintSize
// and OnDrawHint) by default.

#include <string>

#include "widgets/tree/base_tree.h"

namespace orvelle {

class TCustomArborDrawTree : public TBaseArborTree {
  Q_OBJECT

 public:
  explicit TCustomArborDrawTree(QWidget* owner = nullptr);
  ~TCustomArborDrawTree() override;

  TArborDrawCellEvent OnDrawCell;
  TArborGetContentMarginEvent OnGetContentMargin;
  TArborMeasureCellWidthEvent OnMeasureCellWidth;

 protected:
  TPoint DoGetCellContentMargin(PArborNode node, TColumnIndex column, TArborContentMarginKind kind,
                                TArborCanvas* canvas) override;
  std::string DoGetNodeHint(PArborNode node, TColumnIndex column,
                            TArborTooltipLineBreakStyle& lineBreakStyle) override;
  int DoGetNodeWidth(PArborNode node, TColumnIndex column, TArborCanvas* canvas) override;
  void DoPaintNode(TArborPaintContext& context) override;
  TArborHintKind GetDefaultHintKind() const override { return TArborHintKind::vhkOwnerDraw; }
};

}  // namespace orvelle
