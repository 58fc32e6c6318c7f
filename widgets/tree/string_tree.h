#pragma once

// The text-showing trees: every cell shows a text that the owner supplies
// through OnGetText, optionally followed by a static text.

#include <set>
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
  // Line height and ellipsis width of the tree's font.
  int TextHeight() const { return textHeight_; }
  int EllipsisWidth() const { return ellipsisWidth_; }
  // The cell's font (the given one as the cell's paint-text handler leaves
  // it), its normal text, and its text rectangle narrowed to one line of
  // that font in the middle.
  void GetTextInfo(PArborNode node, TColumnIndex column, QFont& font, TRect& r,
                   std::string& text) override;
  // The height a multi-line text needs in the cell.
  virtual int ComputeNodeHeight(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                const std::string* text = nullptr);
  TRect InvalidateNode(PArborNode node) override;
  void ReinitNode(PArborNode node, bool recursive) override;
  PArborNode AddChild(PArborNode parent, void* userData = nullptr) override;

 protected:
  virtual void PaintNormalText(TArborPaintContext& context, uint32_t textOutFlags,
                               std::string text);
  virtual void PaintStaticText(TArborPaintContext& context, uint32_t textOutFlags,
                               const std::string& text);
  virtual int CalculateStaticTextWidth(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                       const std::string& text);
  virtual int CalculateTextWidth(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                 const std::string& text);
  virtual std::string DoShortenString(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                      const std::string& s, int width, int ellipsisWidth);
  virtual void DoTextDrawing(TArborPaintContext& context, const std::string& text,
                             const TRect& cellRect, uint32_t drawFlags);
  virtual TSize DoTextMeasuring(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                const std::string& text);
  void DoPaintNode(TArborPaintContext& context) override;
  int DoGetNodeWidth(PArborNode node, TColumnIndex column, TArborCanvas* canvas) override;
  int DoGetNodeExtraWidth(PArborNode node, TColumnIndex column, TArborCanvas* canvas) override;
  TColumnIndex AdjustPaintCellRect(TArborPaintContext& context) override;
  void MainColumnChanged() override;
  bool AddToSelection(PArborNode node) override;
  void RemoveFromSelection(PArborNode node) override;
  void changeEvent(QEvent* event) override;
  std::unique_ptr<TCustomArborTreeOptions> GetOptionsClass() override;
  // The colours of a cell's text (before the normal text is painted).
  void ApplyTextColors(TArborPaintContext& context);
  // The cached width of the node's main-column text (nullptr: none).
  uint32_t* TextWidthCache(PArborNode node);
  void ResetAllTextWidths();
  void MeasureFontMetrics();

  virtual void DoNewText(PArborNode node, TColumnIndex column, const std::string& text);
  virtual void DoPaintText(PArborNode node, TArborCanvas& canvas, TColumnIndex column,
                           TVSTTextType textType);
  int DoIncrementalSearch(PArborNode node, const std::string& text) override;
  void PrepareTooltipFont(TArborCanvas& canvas, PArborNode node, TColumnIndex column) override;
  bool ColumnIsEmpty(PArborNode node, TColumnIndex column) override;
  std::string DoGetNodeHint(PArborNode node, TColumnIndex column,
                            TArborTooltipLineBreakStyle& lineBreakStyle) override;
  std::string DoGetNodeTooltip(PArborNode node, TColumnIndex column,
                               TArborTooltipLineBreakStyle& lineBreakStyle) override;

  int TextWidthDataOffset() const { return textWidthDataOffset_; }

 private:
  std::string defaultText_;
  int textWidthDataOffset_ = 0;
  int textHeight_ = 0;
  int ellipsisWidth_ = 0;
  // Column-0 texts of the selected nodes, case-insensitive (toRestoreSelection).
  struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::unique_ptr<std::set<std::string, CaseInsensitiveLess>> selectedTexts_;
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
  std::unique_ptr<TCustomArborTreeOptions> GetOptionsClass() override;
};

}  // namespace orvelle
