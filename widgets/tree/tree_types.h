#pragma once

// The value types of the tree control: node record, node and tree states,
// and the small enumerations its operations and events share. Free of Qt.

#include <cstdint>

#include "security/runtime/enum_set.h"
#include "security/runtime/key_codes.h"
#include "widgets/tree/tree_geometry.h"

namespace orvelle {

class TBaseArborTree;

// A column index: -1 means no column, -2 an invalid column (a point beside
// every column, the end of a column walk).
using TColumnIndex = int32_t;
using TColumnPosition = uint32_t;
inline constexpr TColumnIndex kNoColumn = -1;
inline constexpr TColumnIndex kInvalidColumn = -2;

enum class TArborNodeState : uint8_t {
  vsInitialized,
  vsChecking,
  vsDisabled,
  vsDeleting,
  vsExpanded,
  vsHasChildren,
  vsVisible,
  vsSelected,
  vsOnFreeNodeCallRequired,
  vsAllChildrenHidden,
  vsClearing,
  vsMultiline,
  vsHeightMeasured,
  vsToggling,
  vsFiltered,
};
// The background position-cache builder reads these while the UI thread
// changes members it does not walk by (selection, hot, initialised).
using TArborNodeStates = TEnumSet<TArborNodeState, uint16_t, true>;

enum class TCheckState : uint8_t {
  csUncheckedNormal,
  csUncheckedPressed,
  csCheckedNormal,
  csCheckedPressed,
  csMixedNormal,
  csMixedPressed,
};

enum class TCheckType : uint8_t { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton };

// The fixed part of every node. The internal data areas and the user data
// follow it in the same block, which never moves while the node lives. The
// states sit at the end, next to the user data that sorting and painting
// read together with them.
struct TArborNode {
  TArborNode* Parent;  // nullptr only for the hidden root
  TArborNode* PrevSibling;
  TArborNode* NextSibling;
  TArborNode* FirstChild;
  TArborNode* LastChild;
  uint32_t Index;        // position among its siblings
  uint32_t ChildCount;   // children linked under the node
  uint32_t TotalCount;   // nodes in the subtree including this one
  uint32_t TotalHeight;  // displayed height of the subtree
  uint16_t NodeHeight;   // height of the node's own row
  uint8_t Align;         // vertical anchor of button and lines, 0..100
  TCheckState CheckState;
  TCheckType CheckType;
  uint8_t Reserved;
  TArborNodeStates States;
};
using PArborNode = TArborNode*;

enum class TArborNodeInitState : uint8_t {
  ivsDisabled,
  ivsExpanded,
  ivsHasChildren,
  ivsMultiline,
  ivsSelected,
  ivsFiltered,
  ivsReInit,
};
using TArborNodeInitStates = TEnumSet<TArborNodeInitState, uint8_t>;

enum class TArborNodeAttachMode : uint8_t {
  amNoWhere,
  amInsertBefore,
  amInsertAfter,
  amAddChildFirst,
  amAddChildLast,
};

enum class TChangeReason : uint8_t {
  crIgnore,
  crAccumulated,
  crChildAdded,
  crChildDeleted,
  crNodeAdded,
  crNodeCopied,
  crNodeMoved,
};

enum class TArborUpdateState : uint8_t {
  usBegin,
  usBeginSynch,
  usSynch,
  usUpdate,
  usEnd,
  usEndSynch
};

// What the tree is doing; reported by OnStateChange. The order is fixed.
enum class TArborTreeState : uint8_t {
  tsCancelHintAnimation,
  tsChangePending,
  tsCheckPropagation,
  tsCollapsing,
  tsToggleFocusedSelection,
  tsClearPending,
  tsDrawSelPending,
  tsDrawSelecting,
  tsExpanding,
  tsNodeHeightTracking,
  tsNodeHeightTrackPending,
  tsHint,
  tsInAnimation,
  tsIncrementalSearching,
  tsIncrementalSearchPending,
  tsIterating,
  tsKeyCheckPending,
  tsLeftButtonDown,
  tsLeftDblClick,
  tsMouseCheckPending,
  tsMiddleButtonDown,
  tsMiddleDblClick,
  tsNeedRootCountUpdate,
  tsPainting,
  tsRightButtonDown,
  tsRightDblClick,
  tsPopupMenuShown,
  tsScrolling,
  tsScrollPending,
  tsSizing,
  tsStopValidation,
  tsStructureChangePending,
  tsSynchMode,
  tsThumbTracking,
  tsWheelScrolling,
  tsToggling,
  tsUpdateHiddenChildrenNeeded,
  tsUpdating,
  tsUseCache,
  tsUserDragObject,
  tsUseThemes,
  tsValidating,
  tsPreviouslySelectedLocked,
  tsValidationNeeded,
  tsDragging,
  tsDragPending,
  tsDragFinished,
  tsWindowCreating,
};
inline constexpr int kArborTreeStateCount = 48;
using TArborTreeStates = TEnumSet<TArborTreeState, uint64_t>;

enum class TSortDirection : uint8_t { sdAscending, sdDescending, sdNone };

enum class TArborOperationKind : uint8_t {
  okAutoFitColumns,
  okGetMaxColumnWidth,
  okSortNode,
  okSortTree
};

enum class TArborDensity : uint8_t { vdCompact, vdStandard, vdExpanded };

enum class TArborHintMode : uint8_t { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum class TArborHintKind : uint8_t { vhkText, vhkOwnerDraw };
enum class TArborTooltipLineBreakStyle : uint8_t {
  hlbDefault,
  hlbForceSingleLine,
  hlbForceMultiLine
};

// Node walks: whether a walk takes the order of the paint option
// toChildrenAbove (a node's children before the node) when it is set, or
// always walks depth-first.
enum class TChildrenAbove : bool { caIgnore, caConsider };
// Walks over visible nodes: whether nodes that a filter hides count.
enum class TFilteredNodes : bool { fnSkip, fnInclude };

enum class TArborIncrementalSearch : uint8_t { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum class TArborSearchDirection : uint8_t { sdForward, sdBackward };
enum class TArborSearchStart : uint8_t { ssAlwaysStartOver, ssLastHit, ssFocusedNode };

enum class TArborNodeAlignment : uint8_t { naFromBottom, naFromTop, naProportional };
enum class TArborLineMode : uint8_t { lmNormal, lmBands };
enum class TArborDrawSelectionMode : uint8_t { smDottedRectangle, smBlendedRectangle };
enum class TCheckImageKind : uint8_t { ckLight, ckDark, ckSystem };
enum class TArborButtonStyle : uint8_t { bsRectangle, bsTriangle };

enum class TArborImageKind : uint8_t { ikNormal, ikSelected, ikState, ikOverlay };

enum class TVSTTextType : uint8_t { ttNormal, ttStatic };

enum class TDropMode : uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum class TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum class TArborDragMode : uint8_t { dmManual, dmAutomatic };
enum class TDragKind : uint8_t { dkDrag, dkDock };
enum class TArborDropMarkMode : uint8_t { dmmNone, dmmLeft, dmmRight };

enum class TArborCellPaintMode : uint8_t { cpmPaint, cpmGetContentMargin };
enum class TArborContentMarginKind : uint8_t { cmkAllSides, cmkTopLeft, cmkBottomRight };

enum class TItemEraseAction : uint8_t { eaColor, eaDefault, eaNone };

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TBiDiMode : uint8_t {
  bdLeftToRight,
  bdRightToLeft,
  bdRightToLeftNoAlign,
  bdRightToLeftReadingOnly,
};

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// The control platform's placement of a control in its parent's client area.
enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAnchorKind : uint8_t { akTop, akLeft, akRight, akBottom };
using TAnchors = TEnumSet<TAnchorKind, uint8_t>;
// The room a control keeps between itself and its parent's edges: Around
// on every side plus each side's own.
struct TControlBorderSpacing {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Around = 0;
  friend bool operator==(const TControlBorderSpacing&, const TControlBorderSpacing&) = default;
};
enum class TBorderStyle : uint8_t { bsNone, bsSingle };

// Mouse cursors as the properties and events exchange them: the platform's
// cursor numbers. crDefault leaves the choice to the control; the standard
// shapes are negative. CursorFromArbor (base_tree.h) gives the QCursor.
using TCursor = int32_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crSizeNW = -23;
inline constexpr TCursor crSizeN = -24;
inline constexpr TCursor crSizeNE = -25;
inline constexpr TCursor crSizeW = -26;
inline constexpr TCursor crSizeE = -27;
inline constexpr TCursor crSizeSW = -28;
inline constexpr TCursor crSizeS = -29;
inline constexpr TCursor crSizeSE = -30;

enum class THitPosition : uint8_t {
  hiAbove,
  hiBelow,
  hiNowhere,
  hiOnItem,
  hiOnItemButton,
  hiOnItemButtonExact,
  hiOnItemCheckbox,
  hiOnItemIndent,
  hiOnItemLabel,
  hiOnItemLeft,
  hiOnItemRight,
  hiOnNormalIcon,
  hiOnStateIcon,
  hiToLeft,
  hiToRight,
  hiUpperSplitter,
  hiLowerSplitter,
};
using THitPositions = TEnumSet<THitPosition, uint32_t>;

// What lies under a point of the tree.
struct THitInfo {
  PArborNode HitNode = nullptr;
  THitPositions HitPositions;
  TColumnIndex HitColumn = kNoColumn;
  TPoint HitPoint;  // absolute tree coordinates
};

enum class TArborHeaderHitPosition : uint8_t { hhiNoWhere, hhiOnColumn, hhiOnIcon, hhiOnCheckbox };
using TArborHeaderHitPositions = TEnumSet<TArborHeaderHitPosition, uint8_t>;

// What a header click hit.
struct TArborHeaderHitInfo {
  int X = 0;
  int Y = 0;
  TMouseButton Button = TMouseButton::mbLeft;
  TShiftState Shift;
  TColumnIndex Column = kNoColumn;
  TArborHeaderHitPositions HitPosition;
};

enum class THeaderPaintElement : uint8_t {
  hpeBackground,
  hpeDropMark,
  hpeHeaderGlyph,
  hpeSortGlyph,
  hpeText
};
using THeaderPaintElements = TEnumSet<THeaderPaintElement, uint8_t>;

enum class TSmartAutoFitType : uint8_t { smaAllColumns, smaNoColumn, smaUseColumnOption };

}  // namespace orvelle
