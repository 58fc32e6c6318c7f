#pragma once

// The text-showing trees: every cell shows a text that the owner supplies
// through OnGetText, optionally followed by a static text.

#include <string>

#include "widgets/tree/base_tree.h"

namespace orvelle {

class TCustomArborStringTree : public TBaseArborTree {
  Q_OBJECT

 public:
  explicit TCustomArborStringTree(QWidget* owner = nullptr);
  ~TCustomArborStringTree() override;

  TCustomStringTreeOptions& TreeOptions() {
    return static_cast<TCustomStringTreeOptions&>(TBaseArborTree::TreeOptions());
  }
  // Assigns the given options' settings to the tree's own options object.
  void SetTreeOptions(const TCustomStringTreeOptions& value) { TreeOptions().Assign(value); }

  const std::string& DefaultText() const { return defaultText_; }
  void SetDefaultText(const std::string& value);

  // The normal text of a cell (initialising the node first).
  std::string GetText(PArborNode node, TColumnIndex column);
  std::string GetStaticText(PArborNode node, TColumnIndex column);

  // The cell text query other code calls; raises OnGetText.
  virtual void DoGetText(PArborNode node, TColumnIndex column, TVSTTextType textType,
                         std::string& text);

 protected:
  virtual void DoNewText(PArborNode node, TColumnIndex column, const std::string& text);
  virtual void DoPaintText(PArborNode node, TArborCanvas& canvas, TColumnIndex column,
                           TVSTTextType textType);
  int DoIncrementalSearch(PArborNode node, const std::string& text) override;
  bool ColumnIsEmpty(PArborNode node, TColumnIndex column) override;
  std::string DoGetNodeHint(PArborNode node, TColumnIndex column,
                            TArborTooltipLineBreakStyle& lineBreakStyle) override;
  std::string DoGetNodeTooltip(PArborNode node, TColumnIndex column,
                               TArborTooltipLineBreakStyle& lineBreakStyle) override;

  int TextWidthDataOffset() const { return textWidthDataOffset_; }

 private:
  std::string defaultText_;
  int textWidthDataOffset_ = 0;
};

// The string tree the program uses.
class TArborStringTree : public TCustomArborStringTree {
  Q_OBJECT

 public:
  explicit TArborStringTree(QWidget* owner = nullptr);

  TStringTreeOptions& TreeOptions() {
    return static_cast<TStringTreeOptions&>(TBaseArborTree::TreeOptions());
  }

 protected:
  void DoNodeDblClick(const THitInfo& hitInfo) override;
};

}  // namespace orvelle
