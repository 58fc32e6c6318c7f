#pragma once

// The window in which a tree shows a node's hint or tooltip, a column's
// hint or an owner-drawn hint. The tree decides when it shows and with what
// (TBaseArborTree::HintShow); the window sizes itself, takes the tree's font
// for tooltips, lets a draw tree paint owner-drawn hints and stays on the
// tree's screen. Hiding it clears its data.

#include <QColor>
#include <QFont>
#include <QWidget>
#include <string>

#include "widgets/tree/tree_geometry.h"
#include "widgets/tree/tree_types.h"

namespace orvelle {

struct TArborHintInfo;

// What the tree hands to the hint window for one showing.
struct TArborHintData {
  TBaseArborTree* Tree = nullptr;
  PArborNode Node = nullptr;
  TColumnIndex Column = kNoColumn;
  TArborHintKind HintKind = TArborHintKind::vhkText;
  // The size an owner-drawn hint asked for.
  TRect HintRect;
  std::string HintText;
  std::string DefaultHint;
  TArborHintInfo* HintInfo = nullptr;
};

// The hint request of one showing: where the pointer is (viewport
// coordinates), the area the hint belongs to, where the hint goes (screen),
// its text and the data for the tree's hint window.
struct TArborHintInfo {
  TPoint CursorPos;
  TRect CursorRect;
  TPoint HintPos;
  int HintMaxWidth = 0;
  std::string HintStr;
  // The tree's own hint window shows it (else the platform's tooltip).
  bool UseTreeWindow = false;
  TArborHintData* HintData = nullptr;
};

class TArborTreeHintWindow : public QWidget {
  Q_OBJECT

 public:
  TArborTreeHintWindow();

  // The size of the hint (an empty rectangle without data). Adjusts the
  // position in Data's hint information for the reading direction.
  virtual TRect CalcHintRect(int maxWidth, const std::string& hint, const TArborHintData* data);
  // Shows the hint in R (screen coordinates), kept inside the available
  // geometry of the screen.
  void ActivateHint(TRect r, const std::string& hint);
  const TArborHintData& HintData() const { return hintData_; }
  const std::string& HintText() const { return hint_; }
  const QFont& HintFont() const { return font_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  TArborHintData hintData_;
  std::string hint_;
  QFont font_;
  QColor textColor_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool rightToLeft_ = false;
};

}  // namespace orvelle
