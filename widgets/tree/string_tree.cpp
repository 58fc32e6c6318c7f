#include "widgets/tree/string_tree.h"

namespace orvelle {

TCustomArborStringTree::TCustomArborStringTree(QWidget* owner) : TBaseArborTree(owner) {
  SetOptionsObject(std::make_unique<TCustomStringTreeOptions>(this));
  // Without an owner the cells show "Node" until the application answers.
  if (owner == nullptr) defaultText_ = "Node";
  textWidthDataOffset_ = AllocateInternalDataArea(sizeof(uint32_t));
}

TCustomArborStringTree::~TCustomArborStringTree() {
  FreeAllNodesOnDestroy();
}

void TCustomArborStringTree::SetDefaultText(const std::string& value) {
  if (value == defaultText_) return;
  defaultText_ = value;
  if (!IsLoading()) Invalidate();
}

std::string TCustomArborStringTree::GetText(PArborNode node, TColumnIndex column) {
  EnsureInitialized(node);
  std::string text = defaultText_;
  DoGetText(node, column, TVSTTextType::ttNormal, text);
  return text;
}

std::string TCustomArborStringTree::GetStaticText(PArborNode node, TColumnIndex column) {
  EnsureInitialized(node);
  std::string text;
  DoGetText(node, column, TVSTTextType::ttStatic, text);
  return text;
}

void TCustomArborStringTree::DoGetText(PArborNode node, TColumnIndex column, TVSTTextType textType,
                                       std::string& text) {
  if (OnGetText) OnGetText(this, node, column, textType, text);
}

void TCustomArborStringTree::DoNewText(PArborNode node, TColumnIndex column,
                                       const std::string& text) {
  if (OnNewText) OnNewText(this, node, column, text);
  if (UpdateCount() == 0) UpdateScrollBars(true);
}

void TCustomArborStringTree::DoPaintText(PArborNode node, TArborCanvas& canvas, TColumnIndex column,
                                         TVSTTextType textType) {
  if (OnPaintText) OnPaintText(this, canvas, node, column, textType);
}

int TCustomArborStringTree::DoIncrementalSearch(PArborNode node, const std::string& text) {
  if (OnIncrementalSearch) return TBaseArborTree::DoIncrementalSearch(node, text);
  const std::string cell = GetText(node, FocusedColumn());
  return cell.compare(0, text.size(), text) == 0 ? 0 : 1;
}

bool TCustomArborStringTree::ColumnIsEmpty(PArborNode node, TColumnIndex column) {
  if (!GetText(node, column).empty()) return false;
  return TBaseArborTree::ColumnIsEmpty(node, column);
}

std::string TCustomArborStringTree::DoGetNodeHint(PArborNode node, TColumnIndex column,
                                                  TArborTooltipLineBreakStyle& lineBreakStyle) {
  std::string hint = TBaseArborTree::DoGetNodeHint(node, column, lineBreakStyle);
  if (OnGetHint) OnGetHint(this, node, column, lineBreakStyle, hint);
  return hint;
}

std::string TCustomArborStringTree::DoGetNodeTooltip(PArborNode node, TColumnIndex column,
                                                     TArborTooltipLineBreakStyle& lineBreakStyle) {
  std::string hint = TBaseArborTree::DoGetNodeTooltip(node, column, lineBreakStyle);
  if (OnGetHint) {
    OnGetHint(this, node, column, lineBreakStyle, hint);
  } else {
    hint = GetText(node, column);
  }
  return hint;
}

TArborStringTree::TArborStringTree(QWidget* owner) : TCustomArborStringTree(owner) {
  SetOptionsObject(std::make_unique<TStringTreeOptions>(this));
}

void TArborStringTree::DoNodeDblClick(const THitInfo& hitInfo) {
  if (hitInfo.HitNode != nullptr && hitInfo.HitPositions.contains(THitPosition::hiOnItem) &&
      !hitInfo.HitPositions.contains(THitPosition::hiOnItemCheckbox)) {
    TCustomArborStringTree::DoNodeDblClick(hitInfo);
  }
}

}  // namespace orvelle
