/*
 * Holds settings as plain values behind setters that tell the tree or a listener what changed.
 * Colours and scroll-bar options reach the tree through an owner pointer given at construction,
 * while the constraints report through the OnChange callback. Colours are kept as unresolved
 * TColor values, so system colours follow whichever table is installed when they are drawn.
 */
#pragma once

// Three small objects a tree owns: its colours, its scroll-bar options and
// the header's fixed-area constraints.

#include <array>
#include <cstdint>
#include <functional>

#include "widgets/tree/tree_color.h"

namespace orvelle {

// Declared only, since pointers suffice here; the source file includes the full tree.
class TBaseArborTree;
class TArborHeader;

// The colours the painting uses besides the tree's own colour and font.
class TArborColors {
 public:
  // The values are positions in colors_ and must stay in step with the list in the constructor, so
  // a new colour needs a place in both and a larger kCount.
  enum Index : int {
    DisabledColor = 0,
    DropMarkColor = 1,
    DropTargetColor = 2,
    FocusedSelectionColor = 3,
    GridLineColor = 4,
    TreeLineColor = 5,
    UnfocusedSelectionColor = 6,
    BorderColor = 7,
    HotColor = 8,
    FocusedSelectionBorderColor = 9,
    UnfocusedSelectionBorderColor = 10,
    DropTargetBorderColor = 11,
    SelectionRectangleBlendColor = 12,
    SelectionRectangleBorderColor = 13,
    HeaderHotColor = 14,
    SelectionTextColor = 15,
    UnfocusedColor = 16,
    OddRowColor = 17,
    EvenRowColor = 18,
  };
  // One more than the last index, 18.
  static constexpr int kCount = 19;

  explicit TArborColors(TBaseArborTree* owner);

  // The index is not range-checked, and the result may be a system colour or clNone, so resolve it
  // before using its bytes.
  TColor Get(Index index) const { return colors_[static_cast<size_t>(index)]; }
  // Stores a changed colour and repaints the tree (the frame for BorderColor).
  void Set(Index index, TColor value);
  // Copies the colours but not the owner, so each object stays tied to its own tree.
  void Assign(const TArborColors& source);

  TColor BackgroundColor() const;
  TColor HeaderFontColor() const;
  TColor NodeFontColor() const;

 private:
  // Not owned. Set and Assign accept nullptr, the three font and background getters do not.
  TBaseArborTree* owner_;
  std::array<TColor, kCount> colors_;
};

enum class TScrollStyle : uint8_t {
  ssNone,
  ssHorizontal,
  ssVertical,
  ssBoth,
  ssAutoHorizontal,
  ssAutoVertical,
  ssAutoBoth
};
enum class TArborScrollBarStyle : uint8_t { sbmRegular, sbm3D };

// Visibility and the choice of bars recreate the tree's window when changed; the style and
// increments are merely stored.
class TScrollBarOptions {
 public:
  explicit TScrollBarOptions(TBaseArborTree* owner) : owner_(owner) {}

  bool AlwaysVisible() const { return alwaysVisible_; }
  void SetAlwaysVisible(bool value);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  TArborScrollBarStyle ScrollBarStyle() const { return scrollBarStyle_; }
  void SetScrollBarStyle(TArborScrollBarStyle value) { scrollBarStyle_ = value; }
  uint16_t HorizontalIncrement() const { return horizontalIncrement_; }
  void SetHorizontalIncrement(uint16_t value) { horizontalIncrement_ = Clamp(value); }
  uint16_t VerticalIncrement() const { return verticalIncrement_; }
  void SetVerticalIncrement(uint16_t value) { verticalIncrement_ = Clamp(value); }
  void Assign(const TScrollBarOptions& source);

 private:
  // Keeps an increment between 1 and 10000, so a scroll step is never zero: 0 becomes 1 and 20000
  // becomes 10000.
  static uint16_t Clamp(uint16_t v) { return v < 1 ? 1 : v > 10000 ? 10000 : v; }
  bool alwaysVisible_ = false;
  TBaseArborTree* owner_;
  TScrollStyle scrollBars_ = TScrollStyle::ssBoth;
  TArborScrollBarStyle scrollBarStyle_ = TArborScrollBarStyle::sbmRegular;
  uint16_t horizontalIncrement_ = 20;
  uint16_t verticalIncrement_ = 20;
};

// Percentages of the client area that limit the header height and the width
// of the fixed columns; 0 switches a limit off.
class TArborFixedAreaConstraints {
 public:
  explicit TArborFixedAreaConstraints(TArborHeader* header) : header_(header) {}

  uint8_t MaxHeightPercent() const { return maxHeightPercent_; }
  uint8_t MaxWidthPercent() const { return maxWidthPercent_; }
  uint8_t MinHeightPercent() const { return minHeightPercent_; }
  uint8_t MinWidthPercent() const { return minWidthPercent_; }
  // Each setter caps its value at 100 and, if minimum and maximum would cross, moves the opposite
  // limit too, so the last call wins and the order of calls matters.
  void SetMaxHeightPercent(uint8_t value);
  void SetMaxWidthPercent(uint8_t value);
  void SetMinHeightPercent(uint8_t value);
  void SetMinWidthPercent(uint8_t value);
  void Assign(const TArborFixedAreaConstraints& source);

  // Called after the values are stored, so it can read the new ones; a setter given the current
  // value does not call it.
  std::function<void()> OnChange;

 private:
  void Change() {
    if (OnChange) OnChange();
  }
  TArborHeader* header_;
  uint8_t maxHeightPercent_ = 0;
  uint8_t maxWidthPercent_ = 0;
  uint8_t minHeightPercent_ = 0;
  uint8_t minWidthPercent_ = 0;
};

}  // namespace orvelle
