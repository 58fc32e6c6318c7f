/*
 * Holds a tree's behaviour flags as five typed sets, plus a sixth for string trees, and lets one
 * tree's flags be copied to another. Getters hand out a set by value and setters take a whole new
 * one, so changing one flag means reading the set, altering the copy and passing it back. Assign
 * calls the source's virtual AssignTo, which writes through the destination's setters, so copied
 * flags take effect there just as directly set ones do.
 */
#pragma once

// The behaviour switches of a tree, grouped in one options object that the
// tree owns. Every setter acts at once on the owning tree.

#include <cstdint>

#include "security/runtime/enum_set.h"

namespace orvelle {

class TBaseArborTree;

enum class TArborPaintOption : uint8_t {
  toHideFocusRect,
  toHideSelection,
  toHotTrack,
  toPopupMode,
  toShowButtons,
  toShowDropmark,
  toShowHorzGridLines,
  toShowRoot,
  toShowRootTreeLines,
  toShowTreeLines,
  toShowVertGridLines,
  toThemeAware,
  toUseBlendedImages,
  toGhostedIfUnfocused,
  toFullVertGridLines,
  toAlwaysHideSelection,
  toUseBlendedSelection,
  toChildrenAbove,
  toFixedIndent,
  // While set, IsFilteredOut answers false even for nodes marked vsFiltered, so they enter the
  // visible row count.
  toShowFilteredNodes,
};
using TArborPaintOptions = TEnumSet<TArborPaintOption, uint32_t>;

enum class TArborAnimationOption : uint8_t { toAnimatedToggle, toAdvancedAnimatedToggle };
using TArborAnimationOptions = TEnumSet<TArborAnimationOption, uint8_t>;

enum class TArborAutoOption : uint8_t {
  toAutoDropExpand,
  toAutoExpand,
  toAutoScroll,
  toAutoScrollOnExpand,
  // Automatic sorting also needs a sort column that passes AutoSortWanted. With this flag on,
  // SortSubtree descends into expanded children and leaves collapsed ones alone.
  toAutoSort,
  toAutoSpanColumns,
  toAutoTristateTracking,
  toAutoHideButtons,
  toAutoDeleteMovedNodes,
  toAutoChangeScale,
  toAutoFreeOnCollapse,
  toAutoBidiColumnOrdering,
};
using TArborAutoOptions = TEnumSet<TArborAutoOption, uint16_t>;

enum class TArborSelectionOption : uint8_t {
  toDisableDrawSelection,
  toExtendedFocus,
  toFullRowSelect,
  toLevelSelectConstraint,
  toMiddleClickSelect,
  toMultiSelect,
  toRightClickSelect,
  toSiblingSelectConstraint,
  toCenterScrollIntoView,
  toSimpleDrawSelection,
  toAlwaysSelectNode,
  toRestoreSelection,
};
using TArborSelectionOptions = TEnumSet<TArborSelectionOption, uint16_t>;

enum class TArborMiscOption : uint8_t {
  toCheckSupport,
  toFullRepaintOnResize,
  toGridExtensions,
  toToggleOnDblClick,
  // SetChildCount returns silently while this is set, so neither adding nor removing nodes through
  // it has an effect, the root's children included.
  toReadOnly,
  toVariableNodeHeight,
  toFullRowDrag,
  toNodeHeightResize,
  toNodeHeightDblClickResize,
  toReverseFullExpandHotKey,
};
using TArborMiscOptions = TEnumSet<TArborMiscOption, uint16_t>;

enum class TArborStringOption : uint8_t { toShowStaticText, toAutoAcceptEditChange };
using TArborStringOptions = TEnumSet<TArborStringOption, uint8_t>;

// The numeric defaults depend on the enumerators' ordinals, so reordering or inserting enumerators
// above means checking these values too.
inline constexpr TArborPaintOptions kDefaultPaintOptions{0x1AB1};
inline constexpr TArborAnimationOptions kDefaultAnimationOptions{0};
inline constexpr TArborAutoOptions kDefaultAutoOptions{0x359};
inline constexpr TArborSelectionOptions kDefaultSelectionOptions{0x244};
inline constexpr TArborMiscOptions kDefaultMiscOptions{0x0A};
inline constexpr TArborStringOptions kDefaultStringOptions{
    TArborStringOptions{TArborStringOption::toAutoAcceptEditChange}};

// The five flag sets of every tree.
class TCustomArborTreeOptions {
 public:
  explicit TCustomArborTreeOptions(TBaseArborTree* owner);
  virtual ~TCustomArborTreeOptions() = default;
  // A copied object would carry the owner pointer of another tree. Assign copies the flags and
  // leaves the owner as it is.
  TCustomArborTreeOptions(const TCustomArborTreeOptions&) = delete;
  TCustomArborTreeOptions& operator=(const TCustomArborTreeOptions&) = delete;

  TBaseArborTree* Owner() const { return owner_; }

  TArborPaintOptions PaintOptions() const { return paintOptions_; }
  TArborAnimationOptions AnimationOptions() const { return animationOptions_; }
  TArborAutoOptions AutoOptions() const { return autoOptions_; }
  TArborSelectionOptions SelectionOptions() const { return selectionOptions_; }
  TArborMiscOptions MiscOptions() const { return miscOptions_; }

  void SetPaintOptions(TArborPaintOptions value);
  void SetAnimationOptions(TArborAnimationOptions value);
  void SetAutoOptions(TArborAutoOptions value);
  void SetSelectionOptions(TArborSelectionOptions value);
  void SetMiscOptions(TArborMiscOptions value);

  // Copies the sets into Dest through its setters (paint, animation, auto,
  // selection, misc), with their side effects on Dest's tree.
  virtual void AssignTo(TCustomArborTreeOptions& dest) const;
  void Assign(const TCustomArborTreeOptions& source) { source.AssignTo(*this); }

 private:
  TBaseArborTree* owner_;
  // Initialized directly rather than through the setters, so the defaults are in place before the
  // constructor body runs.
  TArborPaintOptions paintOptions_ = kDefaultPaintOptions;
  TArborAnimationOptions animationOptions_ = kDefaultAnimationOptions;
  TArborAutoOptions autoOptions_ = kDefaultAutoOptions;
  TArborSelectionOptions selectionOptions_ = kDefaultSelectionOptions;
  TArborMiscOptions miscOptions_ = kDefaultMiscOptions;
};

// The options of a string tree: the five sets plus the string options.
class TCustomStringTreeOptions : public TCustomArborTreeOptions {
 public:
  explicit TCustomStringTreeOptions(TBaseArborTree* owner) : TCustomArborTreeOptions(owner) {}

  TArborStringOptions StringOptions() const { return stringOptions_; }
  void SetStringOptions(TArborStringOptions value);

  // The parameter is the base type, which has no string options, so handing them over depends on
  // Dest really being a string tree's options object.
  void AssignTo(TCustomArborTreeOptions& dest) const override;

 private:
  TArborStringOptions stringOptions_ = kDefaultStringOptions;
};

// The published options class of TArborStringTree.
class TStringTreeOptions : public TCustomStringTreeOptions {
 public:
  using TCustomStringTreeOptions::TCustomStringTreeOptions;
};

}  // namespace orvelle
