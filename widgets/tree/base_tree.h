#pragma once

// TBaseArborTree: the owner-data tree and grid control. The control keeps no
// item objects: every node is one zero-filled block (record, internal data
// areas, user data) that it allocates and frees itself, and the application
// answers events for the content. A tree that was never shown has no window
// and behaves as a pure model: nothing is painted or invalidated.

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QScreen>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "security/runtime/exceptions.h"
#include "widgets/tree/drag_manager.h"
#include "widgets/tree/image_list.h"
#include "widgets/tree/lazy_part.h"
#include "widgets/tree/node_enumeration.h"
#include "widgets/tree/paint_context.h"
#include "widgets/tree/tree_canvas.h"
#include "widgets/tree/tree_colors.h"
#include "widgets/tree/tree_events.h"
#include "widgets/tree/tree_header.h"
#include "widgets/tree/tree_messages.h"
#include "widgets/tree/tree_options.h"
#include "widgets/tree/tree_renderer.h"
#include "widgets/tree/tree_types.h"

#include <QAction>
#include <QMenu>
#include <QRect>

namespace orvelle {

class IArborTimerService;

// The failures of the tree's structure operations.
ORVELLE_EXCEPTION_CLASS(EArborTreeError, Exception);

// The tree that owns Node: the tree of the hidden root reached by walking up;
// nullptr for nullptr.
TBaseArborTree* TreeFromNode(PArborNode node);

// Timer numbers of the tree.
inline constexpr unsigned kExpandTimer = 1;
inline constexpr unsigned kScrollTimer = 4;
inline constexpr unsigned kChangeTimer = 5;
inline constexpr unsigned kStructureChangeTimer = 6;
inline constexpr unsigned kSearchTimer = 7;

// The scroll bars that DoShowScrollBar and OnShowScrollBar name.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;

// A position cache entry: a visible node and its absolute top.
struct TArborCacheEntry {
  PArborNode Node = nullptr;
  uint32_t AbsoluteTop = 0;
};

// Trees with more visible nodes than this keep a position cache with one
// entry per this many visible nodes.
inline constexpr uint32_t kCacheThreshold = 2000;

// The QCursor of a cursor value: Qt's shape of the same meaning, a drawn
// one for the two Qt has none of (crMultiDrag, crSQLWait), the arrow for
// crDefault and for a number that names no standard cursor.
QCursor CursorFromArbor(TCursor cursor);

// The standard edit actions a window hands to the tree.
enum class TArborEditAction : uint8_t { SelectAll, Delete, Other };

// What a navigation key does, from the key and its modifiers (Backspace:
// to the parent; Tab and Shift+Tab: to the next and previous cell; the
// arrows, Page Up and Down, Home and End).
enum class TArborNavigation : uint8_t {
  naNone,
  naParent,
  naNextCell,
  naPreviousCell,
  naPageUp,
  naPageDown,
  naHome,
  naEnd,
  naLeft,
  naRight,
  naUp,
  naDown
};

// What a key that does not navigate does: Escape ends a rubber-band
// selection; Space presses the check box (or starts a search); Ctrl+A selects
// all; the menu key opens the context menu; the keypad's *, +, - and / expand
// and collapse; F1 asks for help; a printable key starts a search.
enum class TArborCommand : uint8_t {
  caNone,
  caCancel,
  caCheckOrSearch,
  caSelectAll,
  caContextMenu,
  caFullExpand,
  caExpand,
  caCollapse,
  caFullCollapse,
  caHelp,
  caSearch
};

// A check state with its box held down, and back.
TCheckState PressedCheckState(TCheckState state);
TCheckState UnpressedCheckState(TCheckState state);

class TArborTreeHintWindow;
struct TArborHintInfo;
struct TArborHintData;

class TBaseArborTree : public QAbstractScrollArea,
                       public IArborDragTarget,
                       public IArborDragSource {
  Q_OBJECT

 public:
  explicit TBaseArborTree(QWidget* owner = nullptr);
  ~TBaseArborTree() override;
  TBaseArborTree(const TBaseArborTree&) = delete;
  TBaseArborTree& operator=(const TBaseArborTree&) = delete;

  // Creates the hidden root when there is none (the constructor already did).
  virtual void AfterConstruction();

  // Copies the settings of another tree (not its nodes: NodeDataSize and
  // RootNodeCount recreate empty nodes). A read-only tree takes nothing:
  // raises EConvertError "Cannot assign a <source> to a <tree>".
  virtual void Assign(const TBaseArborTree& source);
  // Scales the tree by M / D: its own font (unless it follows its parent's)
  // and, with toAutoChangeScale, DefaultNodeHeight and the header.
  void ChangeScale(int m, int d);
  // The automatic layout adjustment for a new resolution: every row height,
  // and each size that differs from its default at the tree's resolution,
  // is multiplied by the proportion (X for widths, Y for heights) and
  // rounded; the header adjusts itself too.
  virtual void DoAutoAdjustLayout(double xProportion, double yProportion);
  // The tree's logical resolution becomes PixelsPerInch: the layout and the
  // fonts sized in pixels follow (a font in points follows by itself). The
  // window calls it when it shows and whenever its screen's logical
  // resolution changes.
  void ChangeResolution(int pixelsPerInch);
  // Fonts made for DesignTimePPI pixels per inch (a stored layout's) are
  // fixed to the tree's resolution: the tree's own font when sized in
  // pixels, then the header's (FixDesignFontPPI with the same value).
  virtual void FixDesignFontPPI(int designTimePPI);
  // Raises DefaultNodeHeight to the font's line height (with toAutoChangeScale).
  virtual void AutoScale();

  // ---- Window, loading and destruction ---------------------------------
  // The tree has a native window (it was shown or created).
  bool HandleAllocated() const;
  // Loading bracket: property writes only store; Loaded applies them.
  void BeginLoad();
  virtual void Loaded();
  bool IsLoading() const { return loading_; }
  bool IsDestroying() const { return destroying_; }

  // ---- Options and owned objects ---------------------------------------
  TCustomArborTreeOptions& TreeOptions() { return *options_; }
  const TCustomArborTreeOptions& TreeOptions() const { return *options_; }
  TArborHeader& Header() { return *header_; }
  const TArborHeader& Header() const { return *header_; }
  TArborCanvas& Canvas() { return canvas_; }
  TArborColors& Colors() { return *colors_; }
  TScrollBarOptions& ScrollBarOptions() { return *scrollBarOptions_; }
  TTreeRenderer& Renderer() { return *renderer_; }
  // The tree's brush colour and font colour.
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor value);
  ArborImageList* Images() const { return images_; }
  void SetImages(ArborImageList* value);
  ArborImageList* StateImages() const { return stateImages_; }
  void SetStateImages(ArborImageList* value);
  int ImagesWidth() const { return imagesWidth_; }
  void SetImagesWidth(int value);
  int StateImagesWidth() const { return stateImagesWidth_; }
  void SetStateImagesWidth(int value);
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* value) { popupMenu_ = value; }
  // The shared check image list of the CheckImageKind (nil for ckSystem).
  ArborImageList* CheckImages() const { return GetCheckImageListFor(checkImageKind_); }
  // The shared check image list of a kind: nil for ckSystem and any kind
  // without a list of its own.
  virtual ArborImageList* GetCheckImageListFor(TCheckImageKind kind) const;

  // ---- Structure (node record and tree structure) ----------------------
  PArborNode RootNode() const { return root_; }
  // While the tree loads, a count set waits for Loaded (and reads back as
  // set); the nodes the tree has stay as they are until then.
  uint32_t RootNodeCount() const;
  void SetRootNodeCount(uint32_t value);
  uint32_t GetChildCount(PArborNode node) const;
  void SetChildCount(PArborNode node, uint32_t newCount);
  PArborNode GetNodeParent(PArborNode node) const;
  uint32_t GetNodeLevel(PArborNode node) const;
  // How many indentation levels Node2 lies deeper than Node1 (negative when
  // it lies higher); 0 when either is missing.
  virtual int CountLevelDifference(PArborNode node1, PArborNode node2) const;
  bool HasAncestor(PArborNode node, PArborNode ancestor) const;
  int CompareTreeOrder(PArborNode node1, PArborNode node2, TChildrenAbove childrenAbove) const;
  // Number of nodes (the root not counted).
  uint32_t TotalCount() const { return root_->TotalCount - 1; }
  // Nodes that are shown: visible, unfiltered, with a visible, expanded path.
  uint32_t VisibleCount() const { return visibleCount_; }
  bool IsFilteredOut(PArborNode node) const;
  bool IsVisibleAndUnfiltered(PArborNode node) const;
  bool HasVisiblePath(PArborNode node) const;
  bool IsFullyVisible(PArborNode node) const;
  virtual uint32_t CountVisibleDescendants(PArborNode node) const;
  virtual void UpdateAllChildrenHidden(PArborNode node);
  virtual void UpdateAllChildrenHiddenForAll();

  // ---- Initialisation and user data ------------------------------------
  int NodeDataSize() const { return nodeDataSize_; }
  void SetNodeDataSize(int value);
  // The node's user data; nil for nil, the root or without user data. Marks
  // the node so that OnFreeNode is raised for it.
  void* GetNodeData(PArborNode node) {
    if (node == nullptr || node == root_ || nodeDataSize_ <= 0) return nullptr;
    if (!node->States.contains(TArborNodeState::vsOnFreeNodeCallRequired)) {
      node->States.insert(TArborNodeState::vsOnFreeNodeCallRequired);
    }
    return reinterpret_cast<char*>(node) + userDataOffset_;
  }
  template <class T>
  T* GetNodeData(PArborNode node) {
    return static_cast<T*>(GetNodeData(node));
  }
  virtual void ReinitNode(PArborNode node, bool recursive);
  virtual void ReinitChildren(PArborNode node, bool recursive);
  void EnsureNodeInitialized(PArborNode node, bool recursive = false);
  void EnsureChildrenInitialized(PArborNode node, bool recursive = false);
  virtual void ResetNode(PArborNode node);

  // ---- Heights, expansion and visibility -------------------------------
  uint32_t NodeHeight(PArborNode node);
  void SetNodeHeight(PArborNode node, uint32_t value);
  virtual void MeasureItemHeight(TArborCanvas& canvas, PArborNode node);
  uint32_t DefaultNodeHeight() const { return defaultNodeHeight_; }
  void SetDefaultNodeHeight(uint32_t value);
  TArborDensity Density() const { return density_; }
  void SetDensity(TArborDensity value);
  bool GetExpanded(PArborNode node) const;
  void ToggleNode(PArborNode node);
  virtual void FullExpand(PArborNode node = nullptr);
  virtual void FullCollapse(PArborNode node = nullptr);
  bool GetVisible(PArborNode node);
  void SetVisible(PArborNode node, bool value);
  bool HasVisibleNextSibling(PArborNode node) const;
  bool HasVisiblePreviousSibling(PArborNode node) const;
  bool IsFirstVisibleChild(PArborNode parent, PArborNode node) const;
  bool IsLastVisibleChild(PArborNode parent, PArborNode node) const;
  void InvalidatePositionCache();
  virtual void ValidatePositionCache();
  void StopCacheValidation();
  bool IsValidationStopRequested();
  virtual bool BuildPositionCache();
  const std::vector<TArborCacheEntry>& PositionCache() const { return positionCache_; }
  PArborNode FindPositionCacheEntry(PArborNode node, uint32_t& top) const;
  PArborNode FindPositionCacheEntryAt(uint32_t position, uint32_t& top) const;
  PArborNode GetNodeAt(int x, int y, bool relative, int& nodeTop);
  PArborNode GetNodeAt(int x, int y);
  PArborNode GetTopNode();
  PArborNode GetBottomNode();
  // The absolute top of a visible node's row (0 for nil or the root).
  uint32_t NodeTop(PArborNode node);

  // ---- Iteration -------------------------------------------------------
  PArborNode GetFirst(TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetFirstNoInit(TChildrenAbove childrenAbove = TChildrenAbove::caIgnore) const;
  PArborNode GetNext(PArborNode node, TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetNextNoInit(PArborNode node,
                           TChildrenAbove childrenAbove = TChildrenAbove::caIgnore) const;
  PArborNode GetPrevious(PArborNode node, TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetPreviousNoInit(PArborNode node,
                               TChildrenAbove childrenAbove = TChildrenAbove::caIgnore) const;
  PArborNode GetLast(PArborNode node = nullptr,
                     TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetLastNoInit(PArborNode node = nullptr,
                           TChildrenAbove childrenAbove = TChildrenAbove::caIgnore) const;
  PArborNode GetFirstChild(PArborNode node);
  PArborNode GetFirstChildNoInit(PArborNode node) const;
  PArborNode GetLastChild(PArborNode node);
  PArborNode GetLastChildNoInit(PArborNode node) const;
  PArborNode GetNextSibling(PArborNode node);
  PArborNode GetNextSiblingNoInit(PArborNode node) const;
  PArborNode GetPreviousSibling(PArborNode node);
  PArborNode GetPreviousSiblingNoInit(PArborNode node) const;
  PArborNode GetFirstVisible(PArborNode node = nullptr,
                             TChildrenAbove childrenAbove = TChildrenAbove::caConsider,
                             TFilteredNodes filtered = TFilteredNodes::fnSkip);
  PArborNode GetFirstVisibleNoInit(PArborNode node = nullptr,
                                   TChildrenAbove childrenAbove = TChildrenAbove::caConsider,
                                   TFilteredNodes filtered = TFilteredNodes::fnSkip) const;
  PArborNode GetNextVisible(PArborNode node,
                            TChildrenAbove childrenAbove = TChildrenAbove::caConsider);
  PArborNode GetNextVisibleNoInit(PArborNode node,
                                  TChildrenAbove childrenAbove = TChildrenAbove::caConsider) const;
  PArborNode GetPreviousVisible(PArborNode node,
                                TChildrenAbove childrenAbove = TChildrenAbove::caConsider);
  PArborNode GetPreviousVisibleNoInit(
      PArborNode node, TChildrenAbove childrenAbove = TChildrenAbove::caConsider) const;
  PArborNode GetLastVisible(PArborNode node = nullptr,
                            TChildrenAbove childrenAbove = TChildrenAbove::caConsider,
                            TFilteredNodes filtered = TFilteredNodes::fnSkip);
  PArborNode GetLastVisibleNoInit(PArborNode node = nullptr,
                                  TChildrenAbove childrenAbove = TChildrenAbove::caConsider,
                                  TFilteredNodes filtered = TFilteredNodes::fnSkip) const;
  PArborNode GetFirstVisibleChild(PArborNode node,
                                  TFilteredNodes filtered = TFilteredNodes::fnSkip);
  PArborNode GetFirstVisibleChildNoInit(PArborNode node,
                                        TFilteredNodes filtered = TFilteredNodes::fnSkip) const;
  PArborNode GetNextVisibleSibling(PArborNode node,
                                   TFilteredNodes filtered = TFilteredNodes::fnSkip);
  PArborNode GetNextVisibleSiblingNoInit(PArborNode node,
                                         TFilteredNodes filtered = TFilteredNodes::fnSkip) const;
  PArborNode GetPreviousVisibleSibling(PArborNode node,
                                       TFilteredNodes filtered = TFilteredNodes::fnSkip);
  PArborNode GetPreviousVisibleSiblingNoInit(
      PArborNode node, TFilteredNodes filtered = TFilteredNodes::fnSkip) const;
  PArborNode GetFirstSelected(TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetNextSelected(PArborNode node,
                             TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetFirstChecked(TCheckState state = TCheckState::csCheckedNormal,
                             TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetNextChecked(PArborNode node, TCheckState state = TCheckState::csCheckedNormal,
                            TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  PArborNode GetFirstInitialized(TChildrenAbove childrenAbove = TChildrenAbove::caIgnore) const;
  PArborNode GetNextInitialized(PArborNode node,
                                TChildrenAbove childrenAbove = TChildrenAbove::caIgnore) const;
  PArborNode GetFirstLeaf();
  PArborNode GetNextLeaf(PArborNode node);
  PArborNode GetFirstLevel(uint32_t level);
  PArborNode GetNextLevel(PArborNode node, uint32_t level);
  PArborNode GetVisibleParent(PArborNode node,
                              TFilteredNodes filtered = TFilteredNodes::fnSkip) const;

  TNodeEnumeration Nodes(TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  TNodeEnumeration SelectedNodes(TChildrenAbove childrenAbove = TChildrenAbove::caIgnore);
  TNodeEnumeration VisibleNodes(PArborNode node = nullptr,
                                TChildrenAbove childrenAbove = TChildrenAbove::caConsider,
                                TFilteredNodes filtered = TFilteredNodes::fnSkip);

  // ---- Adding, deleting and moving -------------------------------------
  virtual PArborNode AddChild(PArborNode parent, void* userData = nullptr);
  void DeleteNode(PArborNode node, bool reindex = true);
  void DeleteChildren(PArborNode node, bool resetHasChildren = false);
  virtual void DeleteSelectedNodes();
  virtual void Clear();
  void MoveTo(PArborNode source, PArborNode target, TArborNodeAttachMode mode, bool childrenOnly);

  // ---- Sorting ---------------------------------------------------------
  virtual void Sort(PArborNode node, TColumnIndex column, TSortDirection direction,
                    bool doInit = true);
  virtual void SortTree(TColumnIndex column, TSortDirection direction, bool doInit = true);
  // Automatic sorting (toAutoSort) re-sorts by the header's sort column,
  // also when there is none: the compare event then orders the nodes for
  // column -1, as a tree without columns sorts. A tree that keeps the order
  // its nodes were added in leaves toAutoSort out.
  bool AutoSortWanted() const;
  void StartOperation(TArborOperationKind kind);
  void EndOperation(TArborOperationKind kind);
  bool OperationCanceled() const { return operationCanceled_ && operationCount_ > 0; }

  // ---- Update batching and states --------------------------------------
  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  TArborTreeStates TreeStates() const;
  uint32_t ChangeDelay() const { return changeDelay_; }
  void SetChangeDelay(uint32_t value) { changeDelay_ = value; }
  // The worker's request to enter and leave the four validation states
  // (bits 1 stop, 2 use cache, 4 validating, 8 validation needed).
  void HandleChangeStateRequest(uint32_t enterBits, uint32_t leaveBits);

  // ---- Selection and focus ---------------------------------------------
  bool Selected(PArborNode node) const;
  void SetSelected(PArborNode node, bool value);
  int SelectedCount() const { return selectionCount_; }
  void ClearSelection();
  void SelectAll(bool visibleOnly);
  std::vector<PArborNode> GetSortedSelection(bool resolve);
  PArborNode FocusedNode() const { return focusedNode_; }
  void SetFocusedNode(PArborNode value);
  TColumnIndex FocusedColumn() const { return focusedColumn_; }
  void SetFocusedColumn(TColumnIndex value);
  bool SelectionLocked() const { return selectionLocked_; }
  void SetSelectionLocked(bool value) { selectionLocked_ = value; }
  PArborNode RangeAnchor() const { return rangeAnchor_; }
  PArborNode DropTargetNode() const { return dropTargetNode_; }
  TDropMode LastDropMode() const { return lastDropMode_; }
  // The node a drag would drop on, with the drop mode, repainting both rows.
  void SetDropTarget(PArborNode node, TDropMode mode);
  PArborNode HotNode() const { return hotNode_; }
  TColumnIndex HotColumn() const { return hotColumn_; }
  virtual void EnsureNodeSelected();
  // Select all (the selection options permitting) or delete the selected
  // nodes; answers whether the action was handled.
  virtual bool ExecuteAction(TArborEditAction action);

  // ---- Check states --------------------------------------------------------
  TCheckState CheckState(PArborNode node) const { return node->CheckState; }
  // Changes a node's check state as a click would (asking OnChecking).
  void SetCheckState(PArborNode node, TCheckState value);
  // The change itself, with tri-state and radio propagation; answers
  // whether it was made.
  bool ChangeCheckState(PArborNode node, TCheckState value);

  // ---- Hit testing -----------------------------------------------------------
  // What lies at (X, Y): viewport coordinates when Relative, else absolute
  // tree coordinates.
  virtual void GetHitTestInfoAt(int x, int y, bool relative, THitInfo& hitInfo);
  // The last point a node was clicked at (viewport coordinates).
  TPoint LastClickPos() const { return lastClickPos_; }

  // ---- Drag and drop -------------------------------------------------------
  // The cursor while a node drag is over a place that takes the drop (over
  // any other the refusal cursor, crNoDrop, shows).
  TCursor DragCursor() const { return dragCursor_; }
  void SetDragCursor(TCursor value) { dragCursor_ = value; }
  // The sorted selection while a drag of the whole selection runs.
  const std::vector<PArborNode>& DragSelection() const { return dragSelection_; }
  // A drag of the whole selection, started by the owner (a drag of this tree
  // normally starts from a press, see DragMode).
  virtual void DoDragging(TPoint p);

  // ---- Hints -------------------------------------------------------------
  TArborTreeHintWindow* HintWindow() const { return hintWindow_.get(); }
  TRect LastHintRect() const { return lastHintRect_; }

  // ---- Properties --------------------------------------------------------
  uint32_t Indent() const { return indent_; }
  void SetIndent(uint32_t value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int TextMargin() const { return textMargin_; }
  void SetTextMargin(int value);
  int DragHeight() const { return dragHeight_; }
  void SetDragHeight(int value) { dragHeight_ = value; }
  int DragWidth() const { return dragWidth_; }
  void SetDragWidth(int value) { dragWidth_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  uint32_t AnimationDuration() const { return animationDuration_; }
  void SetAnimationDuration(uint32_t value);
  uint32_t AutoExpandDelay() const { return autoExpandDelay_; }
  void SetAutoExpandDelay(uint32_t value) { autoExpandDelay_ = value; }
  uint32_t AutoScrollDelay() const { return autoScrollDelay_; }
  void SetAutoScrollDelay(uint32_t value) { autoScrollDelay_ = value; }
  uint32_t AutoScrollInterval() const { return autoScrollInterval_; }
  void SetAutoScrollInterval(uint32_t value) { autoScrollInterval_ = value; }
  uint32_t BottomSpace() const { return bottomSpace_; }
  void SetBottomSpace(uint32_t value);
  TArborButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TArborButtonStyle value);
  TCheckImageKind CheckImageKind() const { return checkImageKind_; }
  void SetCheckImageKind(TCheckImageKind value);
  TArborNodeAttachMode DefaultPasteMode() const { return defaultPasteMode_; }
  void SetDefaultPasteMode(TArborNodeAttachMode value) { defaultPasteMode_ = value; }
  TArborDrawSelectionMode DrawSelectionMode() const { return drawSelectionMode_; }
  void SetDrawSelectionMode(TArborDrawSelectionMode value) { drawSelectionMode_ = value; }
  const std::string& EmptyListMessage() const { return emptyListMessage_; }
  void SetEmptyListMessage(const std::string& value);
  TArborHintMode HintMode() const { return hintMode_; }
  void SetHintMode(TArborHintMode value) { hintMode_ = value; }
  TCursor HotCursor() const { return hotCursor_; }
  void SetHotCursor(TCursor value) { hotCursor_ = value; }
  TArborIncrementalSearch IncrementalSearch() const { return incrementalSearch_; }
  void SetIncrementalSearch(TArborIncrementalSearch value);
  TArborSearchDirection IncrementalSearchDirection() const { return incrementalSearchDirection_; }
  void SetIncrementalSearchDirection(TArborSearchDirection value) {
    incrementalSearchDirection_ = value;
  }
  TArborSearchStart IncrementalSearchStart() const { return incrementalSearchStart_; }
  void SetIncrementalSearchStart(TArborSearchStart value) { incrementalSearchStart_ = value; }
  uint32_t IncrementalSearchTimeout() const { return incrementalSearchTimeout_; }
  void SetIncrementalSearchTimeout(uint32_t value) { incrementalSearchTimeout_ = value; }
  TArborLineMode LineMode() const { return lineMode_; }
  void SetLineMode(TArborLineMode value);
  TArborNodeAlignment NodeAlignment() const { return nodeAlignment_; }
  void SetNodeAlignment(TArborNodeAlignment value);
  uint8_t SelectionBlendFactor() const { return selectionBlendFactor_; }
  void SetSelectionBlendFactor(uint8_t value) { selectionBlendFactor_ = value; }
  uint32_t SelectionCurveRadius() const { return selectionCurveRadius_; }
  void SetSelectionCurveRadius(uint32_t value);
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool value) { wantTabs_ = value; }
  // While ParentShowHint holds, ShowHint is the parent's: a parent tree's,
  // or, under a plain Qt widget (which has no ShowHint of its own), that of
  // the nearest tree above it; true without one, as Qt shows every widget's
  // tool tip. Setting ShowHint makes it the tree's own and ends the link.
  bool ShowHint() const;
  void SetShowHint(bool value);
  // Ending the link keeps the value followed last as the tree's own.
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool value);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }
  TArborDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TArborDragMode value) { dragMode_ = value; }
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode value);

  // ---- Properties of the control platform, on their Qt counterparts ----
  // BorderStyle is the frame (QFrame's shape, shadow and line widths):
  // bsNone without one, bsSingle (a sunken panel when set) with one;
  // BorderWidth the room between the frame and the client area (the
  // viewport's margins); Constraints the minimum and maximum size.
  TBorderStyle BorderStyle() const;
  void SetBorderStyle(TBorderStyle value);
  int BorderWidth() const { return viewportMargins().left(); }
  void SetBorderWidth(int value);
  // Align places the tree in its parent's client area (the parent's
  // contents rectangle) and keeps it there as the parent resizes: along an
  // edge at its own height or width, or over what the aligned trees before
  // it left (top, bottom, left and right ones first, in their stacking
  // order). Anchors (without Align) keep the distances of the chosen edges
  // to the parent's; an axis anchored on neither side keeps the tree's
  // centre at its relative place. BorderSpacing is the least room both
  // leave between the tree and the parent's edges. Where the parent has a
  // Qt layout, the layout places the tree and the three are only kept.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors value);
  const TControlBorderSpacing& BorderSpacing() const { return borderSpacing_; }
  void SetBorderSpacing(const TControlBorderSpacing& value);
  // The action whose enabled state, visibility and tool tip (as Hint) the
  // tree follows, and which a click on the tree triggers unless OnClick is
  // set: a handler of the tree's own (linking copies no handler into it);
  // nullptr for none.
  QAction* Action() const { return action_; }
  void SetAction(QAction* value);
  // The tree's Color is its parent's background colour (a parent tree's
  // Color), also as that changes; setting Color ends it.
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  // Following the parent's font and reading direction is Qt's propagation
  // of the font and the layout direction to a widget that has none of its
  // own; a tree that follows its parent again drops its own.
  bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
  void SetParentFont(bool value);
  bool ParentBiDiMode() const { return !testAttribute(Qt::WA_SetLayoutDirection); }
  void SetParentBiDiMode(bool value);
  // The place among the parent's children in the tab chain (Qt's focus
  // chain), from 0; -1 without a parent.
  int TabOrder() const;
  void SetTabOrder(int value);
  // The Tab key reaches the tree (a click focuses it either way).
  bool TabStop() const;
  void SetTabStop(bool value);
  // A press starts a node drag only in a tree of the kind dkDrag: a dock
  // drag is the platform's, and Qt docks no plain widget.
  TDragKind DragKind() const { return dragKind_; }
  void SetDragKind(TDragKind value) { dragKind_ = value; }
  // Qt's layout direction of a reading order.
  static Qt::LayoutDirection LayoutDirectionOf(TBiDiMode mode) {
    return mode == TBiDiMode::bdLeftToRight ? Qt::LeftToRight : Qt::RightToLeft;
  }
  // The logical resolution the tree's sizes are laid out for: 96 until the
  // window shows on a screen of another logical resolution. Qt draws
  // logical pixels at the screen's device pixel ratio itself.
  int PixelsPerInch() const { return pixelsPerInch_; }
  // A design value at 96 dpi scaled to the font's resolution.
  int ScaleToFont(int value) const { return value * PixelsPerInch() / 96; }

  // Events.
  TArborAddToSelectionEvent OnAddToSelection;
  TArborAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;
  TArborHeaderColumnEvent OnAfterAutoFitColumn;
  TArborHeaderEvent OnAfterAutoFitColumns;
  TArborAfterCellPaintEvent OnAfterCellPaint;
  TArborHeaderColumnEvent OnAfterColumnWidthTracking;
  TArborAfterGetMaxColumnWidthEvent OnAfterGetMaxColumnWidth;
  TArborHeaderEvent OnAfterHeaderHeightTracking;
  TArborItemEvent OnAfterItemErase;
  TArborItemEvent OnAfterItemPaint;
  TArborPaintEvent OnAfterPaint;
  TArborBeforeAutoFitColumnEvent OnBeforeAutoFitColumn;
  TArborBeforeAutoFitColumnsEvent OnBeforeAutoFitColumns;
  TArborBeforeCellPaintEvent OnBeforeCellPaint;
  TArborBeforeColumnWidthTrackingEvent OnBeforeColumnWidthTracking;
  TArborBeforeDrawLineImageEvent OnBeforeDrawTreeLine;
  TArborBeforeGetMaxColumnWidthEvent OnBeforeGetMaxColumnWidth;
  TArborBeforeHeaderHeightTrackingEvent OnBeforeHeaderHeightTracking;
  TArborBeforeItemEraseEvent OnBeforeItemErase;
  TArborBeforeItemPaintEvent OnBeforeItemPaint;
  TArborPaintEvent OnBeforePaint;
  TArborCanSplitterResizeColumnEvent OnCanSplitterResizeColumn;
  TArborCanSplitterResizeHeaderEvent OnCanSplitterResizeHeader;
  TArborCanSplitterResizeNodeEvent OnCanSplitterResizeNode;
  TArborChangeEvent OnChange;
  TArborChangeEvent OnChecked;
  TArborCheckChangingEvent OnChecking;
  TArborTreeEvent OnClick;
  TArborChangeEvent OnCollapsed;
  TArborChangingEvent OnCollapsing;
  TArborColumnClickEvent OnColumnClick;
  TArborColumnClickEvent OnColumnDblClick;
  TArborHeaderColumnEvent OnColumnResize;
  TArborColumnWidthDblClickResizeEvent OnColumnWidthDblClickResize;
  TArborColumnWidthTrackingEvent OnColumnWidthTracking;
  TArborCompareEvent OnCompareNodes;
  TArborContextPopupEvent OnContextPopup;
  TArborTreeEvent OnDblClick;
  TArborDragAllowedEvent OnDragAllowed;
  TArborDragOverEvent OnDragOver;
  TArborDragDropEvent OnDragDrop;
  TArborDrawHintEvent OnDrawHint;
  TArborDrawTextEvent OnDrawText;
  // Never raised: Qt docks no plain widget, so no dock drag starts or ends.
  TArborEndDragEvent OnEndDock;
  TArborEndDragEvent OnEndDrag;
  TArborOperationEvent OnEndOperation;
  TArborTreeEvent OnEnter;
  TArborTreeEvent OnExit;
  TArborChangeEvent OnExpanded;
  TArborChangingEvent OnExpanding;
  TArborFocusChangeEvent OnFocusChanged;
  TArborFocusChangingEvent OnFocusChanging;
  TArborFreeNodeEvent OnFreeNode;
  TArborGetCellIsEmptyEvent OnGetCellIsEmpty;
  TArborGetCursorEvent OnGetCursor;
  TArborGetHeaderCursorEvent OnGetHeaderCursor;
  TVSTGetTextEvent OnGetText;
  TArborPaintText OnPaintText;
  TArborHelpContextEvent OnGetHelpContext;
  TArborHintKindEvent OnGetHintKind;
  TArborGetHintSizeEvent OnGetHintSize;
  TArborGetImageEvent OnGetImageIndex;
  TArborGetImageExEvent OnGetImageIndexEx;
  TArborGetImageTextEvent OnGetImageText;
  TArborGetHintEvent OnGetHint;
  TArborGetNodeDataSizeEvent OnGetNodeDataSize;
  TArborPopupEvent OnGetPopupMenu;
  TArborHeaderClickEvent OnHeaderClick;
  TArborHeaderClickEvent OnHeaderDblClick;
  TArborHeaderDraggedEvent OnHeaderDragged;
  TArborHeaderDraggedOutEvent OnHeaderDraggedOut;
  TArborHeaderDraggingEvent OnHeaderDragging;
  TArborHeaderPaintEvent OnHeaderDraw;
  TArborHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
  TArborHeaderHeightTrackingEvent OnHeaderHeightDblClickResize;
  TArborHeaderHeightTrackingEvent OnHeaderHeightTracking;
  TArborHeaderMouseEvent OnHeaderMouseDown;
  TArborHeaderMouseMoveEvent OnHeaderMouseMove;
  TArborHeaderMouseEvent OnHeaderMouseUp;
  TArborHotNodeChangeEvent OnHotChange;
  TArborIncrementalSearchEvent OnIncrementalSearch;
  TArborInitChildrenEvent OnInitChildren;
  TArborInitNodeEvent OnInitNode;
  TArborKeyActionEvent OnKeyAction;
  TArborKeyEvent OnKeyDown;
  TArborKeyPressEvent OnKeyPress;
  TArborKeyEvent OnKeyUp;
  TArborMeasureItemEvent OnMeasureItem;
  TArborMeasureTextEvent OnMeasureTextWidth;
  TArborMeasureTextEvent OnMeasureTextHeight;
  TArborMouseEvent OnMouseDown;
  TArborMouseMoveEvent OnMouseMove;
  TArborMouseEvent OnMouseUp;
  TArborMouseWheelEvent OnMouseWheel;
  TArborTreeEvent OnMouseEnter;
  TArborTreeEvent OnMouseLeave;
  TVSTNewTextEvent OnNewText;
  TArborNodeClickEvent OnNodeClick;
  TArborNodeCopiedEvent OnNodeCopied;
  TArborNodeCopyingEvent OnNodeCopying;
  TArborNodeClickEvent OnNodeDblClick;
  TArborNodeHeightDblClickResizeEvent OnNodeHeightDblClickResize;
  TArborNodeHeightTrackingEvent OnNodeHeightTracking;
  TArborNodeMovedEvent OnNodeMoved;
  TArborNodeMovingEvent OnNodeMoving;
  TArborBackgroundPaintEvent OnPaintBackground;
  TArborRemoveFromSelectionEvent OnRemoveFromSelection;
  TArborChangeEvent OnResetNode;
  TArborTreeEvent OnResize;
  TArborScrollEvent OnScroll;
  TVSTShortenStringEvent OnShortenString;
  TArborScrollBarShowEvent OnShowScrollBar;
  // Never raised (see OnEndDock).
  TArborStartDragEvent OnStartDock;
  TArborStartDragEvent OnStartDrag;
  TArborOperationEvent OnStartOperation;
  TArborStateChangeEvent OnStateChange;
  TArborStructureChangeEvent OnStructureChange;
  TArborUpdatingEvent OnUpdating;
  TArborUTF8KeyPressEvent OnUTF8KeyPress;

  // ---- Invalidation (no effect without a window) ------------------------
  void Invalidate();
  virtual TRect InvalidateNode(PArborNode node);
  void InvalidateToBottom(PArborNode node);
  void InvalidateChildren(PArborNode node, bool recursive);

  // The header band at the top of the viewport (empty without hoVisible).
  TRect HeaderRect() const;
  virtual void UpdateHeaderRect();
  // The horizontal scroll offset as a positive distance.
  int EffectiveOffsetX() const {
    return UseRightToLeftAlignment() ? rangeX_ + offsetX_ - ClientWidth() : -offsetX_;
  }
  bool UseRightToLeftAlignment() const { return biDiMode_ == TBiDiMode::bdRightToLeft; }
  virtual int GetRightToLeftOffset(bool header = false);
  // The widest content of a column, for auto-fitting.
  virtual int GetMaxColumnWidth(TColumnIndex column, bool useSmartColumnWidth = false);
  // The font, the text rectangle and the text of a cell: a tree without
  // texts of its own answers with its font, an empty rectangle and an
  // empty text.
  virtual void GetTextInfo(PArborNode node, TColumnIndex column, QFont& font, TRect& r,
                           std::string& text);
  // The width Column needs for Node alone, measured as GetMaxColumnWidth
  // measures each row; 0 for nil or the root.
  int GetColumnWidthOf(PArborNode node, TColumnIndex column);
  void UpdateHorizontalScrollBar(bool doRepaint);
  // Re-applies what depends on the window style (the scroll-bar policies).
  virtual void RecreateWindow();
  void InvalidateRect(const TRect& r);
  // The keyboard and mouse state as a shift state.
  TShiftState CurrentShiftState() const;
  virtual TCheckState NextCheckState(TCheckType checkType, TCheckState checkState) const;
  void AdvanceColumnCheckState(TArborTreeColumn* column);
  // The header band painted at R with the horizontal offset.
  void PaintHeader(TArborCanvas& canvas, const TRect& r, int hOffset);
  // A column's header check box at (X, Y).
  void PaintColumnCheckBox(TArborCanvas& canvas, TArborTreeColumn* column, int x, int y);
  void QueryHeaderElements(THeaderPaintInfo& info, THeaderPaintElements& elements) {
    DoHeaderDrawQueryElements(info, elements);
  }
  void AdvancedHeaderDraw(THeaderPaintInfo& info, THeaderPaintElements elements) {
    DoAdvancedHeaderDraw(info, elements);
  }
  void HeaderDraw(TArborCanvas& canvas, TArborTreeColumn* column, const TRect& r, bool hover,
                  bool pressed, TArborDropMarkMode dropMark) {
    DoHeaderDraw(canvas, column, r, hover, pressed, dropMark);
  }
  void PaintHeaderDropMark(TArborCanvas& canvas, const TRect& r, TArborDropMarkMode mode) {
    DoPaintHeaderDropMark(canvas, r, mode);
  }
  // What the header's column set reports to the tree.
  void HeaderClick(const TArborHeaderHitInfo& hitInfo) { DoHeaderClick(hitInfo); }
  void HeaderDblClick(const TArborHeaderHitInfo& hitInfo) { DoHeaderDblClick(hitInfo); }
  void ColumnResized(TColumnIndex column) { DoColumnResize(column); }
  void ColumnResizedWhileUpdating(TColumnIndex column);
  void NotifyMainColumnChanged() { MainColumnChanged(); }
  void SetFocusedColumnDirectly(TColumnIndex column) { focusedColumn_ = column; }
  // The window's timer message.
  void TimerMessage(unsigned id);
  // The room the window frame takes: none, the frame lies outside the
  // viewport that holds header and rows.
  virtual TSize GetBorderDimensions() const { return TSize{0, 0}; }
  // The button size for the font's resolution (odd, 13 at 96 dpi).
  virtual TSize GetButtonSize();

  // Height of the client area below the header band.
  int ClientHeight() const;
  int ClientWidth() const;

  // ---- Painting ---------------------------------------------------------
  // Paints the part Window (content coordinates) of the tree into Target at
  // TargetPoint. Nested calls (from inside a handler) do nothing.
  virtual void PaintTree(TArborCanvas& target, const TRect& window, TPoint targetPoint,
                         TArborTreePaintOptions options);
  // The tree's logical-to-device factor at the last paint (at least 1).
  double CanvasScaleFactor() const { return canvasScaleFactor_; }
  virtual int DetermineLineImages(PArborNode node, TLineImage& lines);
  void DetermineVerticalOffsets(bool imagesOn, bool stateImagesOn, PArborNode node, int& vAlign,
                                int& buttonY);
  // The check image index (1..24) of a node, or of the given state without
  // a node; -1 for no check box.
  virtual int GetCheckImage(PArborNode node, TCheckType checkType = TCheckType::ctNone,
                            TCheckState checkState = TCheckState::csUncheckedNormal,
                            bool enabled = true);
  // The button size for a resolution: MulDiv(13, PPI, 96), less 1 when even.
  static TSize ButtonSizeForResolution(int pixelsPerInch);
  uint32_t GetBandIndex(PArborNode node);
  virtual TSize GetImageSize();
  virtual bool HasImage(PArborNode node, TArborImageKind kind, TColumnIndex column);
  // The size of the check images at the current resolution.
  TSize CheckImageSize();

  // ---- Scrolling --------------------------------------------------------
  // Offsets of the virtual canvas: 0 or negative.
  int OffsetX() const { return offsetX_; }
  int OffsetY() const { return offsetY_; }
  void SetOffsetX(int value);
  void SetOffsetY(int value);
  virtual bool DoSetOffsetXY(TPoint value,
                             TScrollUpdateOptions options = kDefaultScrollUpdateOptions,
                             const TRect* clipRect = nullptr);
  int RangeX() const { return rangeX_; }
  int RangeY() const { return rangeY_; }
  void SetTopNode(PArborNode node);
  void SetBottomNode(PArborNode node);
  bool ScrollIntoView(PArborNode node, bool center, bool horizontally = false);
  bool ScrollIntoView(TColumnIndex column, bool center);
  TRect GetDisplayRect(PArborNode node, TColumnIndex column, bool textOnly, bool unclipped = false,
                       bool applyCellContentMargin = false);
  virtual void UpdateScrollBars(bool doRepaint);
  void UpdateVerticalScrollBar(bool doRepaint);
  void UpdateHorizontalRange();
  void UpdateVerticalRange();
  void UpdateRanges();
  virtual int GetMaxRightExtend();
  void InvalidateColumn(TColumnIndex column);
  void RepaintNode(PArborNode node);
  // One animation: Callback gets the step number and size and answers whether
  // to go on; a last call with (0, 0) ends it.
  virtual void Animate(uint32_t steps, uint32_t duration,
                       const std::function<bool(uint32_t step, uint32_t stepSize)>& callback);
  virtual bool CanAutoScroll();
  virtual TScrollDirections DetermineScrollDirections(int x, int y);
  virtual void DoAutoScroll(int x, int y);
  virtual void DoTimerScroll();
  uint64_t ScrollStartTick() const { return scrollStartTick_; }

 protected:
  // ---- Hooks of the class chain ------------------------------------------
  // The class hooks: each makes the part of the class this tree uses, so a
  // descendant substitutes its own class by overriding one. The tree calls
  // them where it needs the part first (after construction, so the
  // descendant's override is the one that runs): the header and the options
  // object on first use, a column when the column set adds one, the hint
  // window when a hint first shows.
  virtual std::unique_ptr<TArborTreeColumn> GetColumnClass(TArborTreeColumns* owner);
  virtual std::unique_ptr<TArborHeader> GetHeaderClass();
  virtual std::unique_ptr<TArborTreeHintWindow> GetHintWindowClass();
  virtual std::unique_ptr<TCustomArborTreeOptions> GetOptionsClass();
  void PrepareRootNode(size_t oldSize);
  virtual int AllocateInternalDataArea(int size);
  PArborNode NewNodeRecord();
  void FreeNodeRecord(PArborNode node);
  size_t NodeBlockSize() const;
  size_t UserDataOffset() const;

  virtual void InternalConnectNode(PArborNode node, PArborNode destination, TBaseArborTree* target,
                                   TArborNodeAttachMode mode);
  virtual void InternalDisconnectNode(PArborNode node, bool keepFocus, bool reindex = true);
  void ChangeTotalCount(PArborNode node, int64_t value, bool relative);
  void ChangeTotalHeight(PArborNode node, int64_t value, bool relative);
  void ChangeVisibleCount(int64_t delta);

  virtual void InitNode(PArborNode node);
  virtual void InitChildren(PArborNode node);
  // Creates the children of an initialised node on demand.
  void EnsureChildrenCreated(PArborNode node);
  void EnsureInitialized(PArborNode node) const;

  // The position cache builder: until a worker takes over, a requested cache
  // is built on the UI thread by the first lookup that would walk further
  // than one cache step.
  virtual void RequestPositionCacheBuild();
  void BuildPendingPositionCache();
  bool positionCacheBuildPending_ = false;
  // The worker: a build was handed over and its end not yet seen; the run
  // number that marks events of the current build.
  void FinishWorkerBuildNow();
  void HandleWorkerStateEvent(uint32_t enterBits, uint32_t leaveBits, uint64_t run, bool final,
                              bool built);
  bool workerBuildRequested_ = false;
  uint64_t validationRun_ = 0;

  virtual void AdviseChangeEvent(bool structureChange, PArborNode node, TChangeReason reason);
  virtual void StructureChange(PArborNode node, TChangeReason reason);
  virtual void Change(PArborNode node);
  virtual void UpdateDesigner() {}
  // Timer delivery by number.
  virtual void HandleTimer(unsigned id);
  bool StartTimer(unsigned id, uint32_t intervalMs);
  bool StopTimer(unsigned id);

  // Selection core.
  virtual bool AddToSelection(PArborNode node);
  virtual bool AddNodesToSelection(PArborNode* nodes, int count, bool forceInsert);
  virtual void RemoveFromSelection(PArborNode node);
  virtual void InternalRemoveFromSelection(PArborNode node);
  virtual void InternalClearSelection();
  virtual bool FindNodeInSelection(PArborNode node, int& index, int lowBound, int highBound) const;
  virtual void ResetRangeAnchor();
  virtual void UpdateNextNodeToSelect(PArborNode node);
  virtual void InternalCacheNode(PArborNode node);
  virtual void ClearTempCache();
  bool InternalAddToSelection(PArborNode* items, int count, bool forceInsert);
  void PackArray();
  virtual void SetFocusedNodeAndColumn(PArborNode node, TColumnIndex column);

  // Selection gestures.
  virtual void SelectNodes(PArborNode startNode, PArborNode endNode, bool addOnly);
  virtual void RemoveSelectionRange(PArborNode startNode, PArborNode endNode);
  void HandleClickSelection(PArborNode lastFocused, PArborNode newNode, TShiftState shift,
                            bool dragPending);
  virtual void ToggleSelection(PArborNode startNode, PArborNode endNode);
  // The rubber band: the moving corner follows (X, Y) in viewport
  // coordinates; answers whether the rectangle changed.
  virtual bool CalculateSelectionRect(int x, int y);
  bool HandleDrawSelection();
  bool CollectSelectedNodesLTR(TColumnIndex mainColumn, int nodeLeft, const TRect& newRect,
                               const TRect& oldRect, TAlignment alignment, int maxRight);
  bool CollectSelectedNodesRTL(TColumnIndex mainColumn, int nodeRight, const TRect& newRect,
                               const TRect& oldRect, TAlignment alignment, int minLeft);
  TRect NewSelRect() const { return newSelRect_; }

  // Hit positions within a cell (X and Right relative to the cell's left).
  virtual void DetermineHitPositionLTR(THitInfo& hitInfo, int x, int right, TAlignment alignment);
  virtual void DetermineHitPositionRTL(THitInfo& hitInfo, int x, int right, TAlignment alignment);

  // Mouse input: every message goes to the header first, then here.
  void WindowProc(TArborMessage& message);
  virtual void HandleMouseDown(TArborMessage& message, THitInfo& hitInfo);
  // The steps of HandleMouseDown: what the press hit and may do, node-height
  // tracking from a row's border, the selection before the focus moves (and
  // the start of a rubber band: answered), and the focus on the hit node.
  struct MousePress;
  MousePress ClassifyMousePress(const TArborMessage& message, const THitInfo& hitInfo);
  bool StartNodeHeightTracking(const TArborMessage& message, const THitInfo& hitInfo);
  bool PrepareMouseSelection(const MousePress& press, const TArborMessage& message,
                             const THitInfo& hitInfo);
  void FocusPressedNode(const MousePress& press);
  virtual void HandleMouseUp(TShiftState keys, const THitInfo& hitInfo);
  virtual void HandleMouseDblClick(TArborMessage& message, const THitInfo& hitInfo);
  virtual void HandleHotTrack(int x, int y);
  bool CanSplitterResizeNode(TPoint p, PArborNode node, TColumnIndex column);
  void ButtonDown(TArborMessage& message);
  void ButtonUp(TArborMessage& message);
  void ButtonDblClick(TArborMessage& message);
  void MouseMove(TArborMessage& message);
  void MouseEnter();
  void MouseLeave();
  // The context-menu message: from the mouse at a screen point, or from the
  // keyboard (FromKeyboard).
  void ContextMenuMessage(TPoint screenPos, bool fromKeyboard);
  void CancelMode();
  void FocusLost();
  void FocusGained();
  // Shows the menu OnGetPopupMenu gives for Node and Column at P (viewport).
  virtual void DoPopupMenu(PArborNode node, TColumnIndex column, TPoint p);
  // A pop-up menu would show for Node and Column at P: the control's own
  // PopupMenu, or one that OnGetPopupMenu gives.
  virtual bool HasPopupMenu(PArborNode node, TColumnIndex column, TPoint p);
  // Sets the viewport's cursor.
  void ApplyCursor(TCursor cursor);

  // Keyboard input.
  virtual void HandleKeyDown(TVirtualKey& key, TShiftState shift);
  // Moves the focus for Action, then lets the selection follow it.
  void NavigationKey(TArborNavigation action, TShiftState shift);
  // One function per action; each moves the focus or scrolls.
  void NavigateToParent();
  void NavigateAcrossCells(bool backwards);
  void NavigatePage(bool up, TShiftState shift);
  void NavigateToEnd(bool home, TShiftState shift);
  // True when a Shift move to the parent selects the range it passes.
  bool NavigateSideways(bool left, TShiftState shift);
  void NavigateRow(bool up, TShiftState shift, PArborNode lastFocused);
  void CommandKey(TArborCommand command, TShiftState shift);
  void HandleKeyUp(TVirtualKey key, TShiftState shift);
  // The character a key typed: OnUTF8KeyPress, then OnKeyPress for a
  // one-byte character (either handler may change or swallow it), then the
  // pending incremental search step.
  void CharacterMessage(QString text);
  // One typed character (a code point; 8 for Backspace).
  virtual void HandleIncrementalSearch(char32_t charCode);
  void ShowHelp();
  PArborNode SearchFirst(bool forward);
  PArborNode SearchStep(PArborNode node, bool forward);

  // Check states.
  virtual void DoCheckClick(PArborNode node, TCheckState newCheckState);
  virtual bool CheckParentCheckState(PArborNode node, TCheckState newCheckState);
  // Ends a pending check-box press: completes it with the pending state when
  // Complete, else shows the box unpressed again.
  void FinishCheckPress(bool complete);
  // Starts a press on Node's check box (mouse or Space).
  bool StartCheckPress(PArborNode node, TArborTreeState pendingState);

  // Drag and drop.
  void DragMessage(TArborDragMessage& message) override;
  void DragStarted(QObject*& dragObject) override;
  void DragEnded(QObject* target, TPoint screenPos) override;
  // DragCursor over a place that takes the drop, crNoDrop elsewhere.
  QCursor GetDragCursor(bool accepted) const override;
  virtual bool DragOver(QObject* source, TShiftState keyState, TDragState state, TPoint pt);
  virtual TDropMode DetermineDropMode(TPoint p, const THitInfo& hitInfo, const TRect& nodeRect);
  virtual void DoDragExpand();
  virtual void DragLeave();
  virtual void DragFinished();
  virtual void EnsureNodeFocused();
  // System-wide drag and drop is not supported: answers the failure code.
  virtual int SystemDragEnter(uint32_t keyState, TPoint pt, uint32_t& effect);
  virtual void DoStartDrag(QObject*& dragObject);
  virtual void DoEndDrag(QObject* target, int x, int y);

  // Hints.
  // The hint decision for the pointer at Info's cursor position; answers
  // whether to show, with Info filled.
  virtual bool HintShow(TArborHintInfo& info);
  // The steps of HintShow: whether the tree is idle enough for a hint, the
  // hint of a header column, the control's own hint, the place of a node's
  // hint (of a tooltip over a cut-off text), and granting or refusing.
  struct HintRequest;
  bool ReadyForHint();
  bool PlaceHeaderHint(TArborHintInfo& info, HintRequest& request);
  bool ShowControlHint(TArborHintInfo& info);
  bool PlaceNodeHint(TArborHintInfo& info, const THitInfo& hit, HintRequest& request);
  bool PlaceTooltip(TArborHintInfo& info, const THitInfo& hit, int left, int right,
                    HintRequest& request);
  bool GrantHint(TArborHintInfo& info, HintRequest& request);
  bool RefuseHint();
  virtual TArborHintKind GetDefaultHintKind() const { return TArborHintKind::vhkText; }
  void DoGetHintKind(PArborNode node, TColumnIndex column, TArborHintKind& kind);
  void DoDrawHint(TArborCanvas& canvas, PArborNode node, const TRect& r, TColumnIndex column);
  // Shows the hint for a help event at P (viewport) and Global (screen).
  void ShowHintAt(TPoint p, TPoint global);
  // Styles a node tooltip's font like the cell's text (the string tree
  // asks its paint-text handler).
  virtual void PrepareTooltipFont(TArborCanvas& canvas, PArborNode node, TColumnIndex column) {
    (void)canvas;
    (void)node;
    (void)column;
  }
  TArborHintData* CurrentHintData() { return hintData_.get(); }
  friend class TArborTreeHintWindow;

  // After a bracket that only counted (no BeginUpdate): catches up with the
  // hidden-children flags that were deferred meanwhile.
  void FinishInternalUpdate();

  // ---- Event raisers -----------------------------------------------------
  virtual void DoAdvancedHeaderDraw(THeaderPaintInfo& paintInfo, THeaderPaintElements elements);
  virtual void DoAfterCellPaint(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                const TRect& cellRect);
  virtual void DoAfterItemErase(TArborCanvas& canvas, PArborNode node, const TRect& itemRect);
  virtual void DoAfterItemPaint(TArborCanvas& canvas, PArborNode node, const TRect& itemRect);
  virtual void DoAfterPaint(TArborCanvas& canvas);
  virtual bool DoBeforeDrag(PArborNode node, TColumnIndex column);
  virtual void DoBeforeCellPaint(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                 TArborCellPaintMode mode, const TRect& cellRect,
                                 TRect& contentRect);
  virtual void DoBeforeItemErase(TArborCanvas& canvas, PArborNode node, const TRect& itemRect,
                                 TColor& color, TItemEraseAction& eraseAction);
  virtual bool DoBeforeItemPaint(TArborCanvas& canvas, PArborNode node, const TRect& itemRect);
  virtual void DoBeforePaint(TArborCanvas& canvas);
  virtual void DoCanSplitterResizeNode(TPoint p, PArborNode node, TColumnIndex column,
                                       bool& allowed);
  virtual void DoChange(PArborNode node);
  virtual void DoChecked(PArborNode node);
  virtual bool DoChecking(PArborNode node, TCheckState& newCheckState);
  virtual void DoCollapsed(PArborNode node);
  virtual bool DoCollapsing(PArborNode node);
  virtual void DoColumnClick(TColumnIndex column, TShiftState shift);
  virtual void DoColumnDblClick(TColumnIndex column, TShiftState shift);
  virtual void DoColumnResize(TColumnIndex column);
  virtual int DoCompare(PArborNode node1, PArborNode node2, TColumnIndex column);
  virtual void DoBeforeDrawLineImage(PArborNode node, int level, int& posX);
  virtual bool DoDragOver(QObject* source, TShiftState shift, TDragState state, TPoint pt,
                          TDropMode mode);
  virtual void DoDragDrop(QObject* source, TShiftState shift, TPoint pt, TDropMode mode);
  virtual void DoEndOperation(TArborOperationKind kind);
  virtual void DoExpanded(PArborNode node);
  virtual bool DoExpanding(PArborNode node);
  virtual void DoFocusChange(PArborNode node, TColumnIndex column);
  virtual bool DoFocusChanging(PArborNode oldNode, PArborNode newNode, TColumnIndex oldColumn,
                               TColumnIndex newColumn);
  virtual void DoFocusNode(PArborNode node, bool ask);
  virtual void DoFreeNode(PArborNode node);
  virtual TCursor DoGetCursor(TCursor cursor);
  virtual TCursor DoGetHeaderCursor(TCursor cursor);
  virtual void DoGetHintSize(PArborNode node, TColumnIndex column, TRect& r);
  virtual ArborImageList* DoGetImageIndex(PArborNode node, TArborImageKind kind,
                                          TColumnIndex column, bool& ghosted, int& index);
  virtual void DoGetImageText(PArborNode node, TArborImageKind kind, TColumnIndex column,
                              std::string& imageText);
  virtual std::string DoGetNodeHint(PArborNode node, TColumnIndex column,
                                    TArborTooltipLineBreakStyle& lineBreakStyle);
  virtual std::string DoGetNodeTooltip(PArborNode node, TColumnIndex column,
                                       TArborTooltipLineBreakStyle& lineBreakStyle);
  virtual int DoGetNodeExtraWidth(PArborNode node, TColumnIndex column, TArborCanvas* canvas);
  virtual int DoGetNodeWidth(PArborNode node, TColumnIndex column, TArborCanvas* canvas);
  virtual QMenu* DoGetPopupMenu(PArborNode node, TColumnIndex column, TPoint position);
  virtual void DoGetNodeDataSize(int& size);
  virtual void DoHeaderClick(const TArborHeaderHitInfo& hitInfo);
  virtual void DoHeaderDblClick(const TArborHeaderHitInfo& hitInfo);
  virtual void DoHeaderDragged(TColumnIndex column, int oldPosition);
  virtual void DoHeaderDraggedOut(TColumnIndex column, TPoint dropPosition);
  virtual bool DoHeaderDragging(TColumnIndex column);
  virtual void DoHeaderDraw(TArborCanvas& canvas, TArborTreeColumn* column, const TRect& r,
                            bool hover, bool pressed, TArborDropMarkMode dropMark);
  virtual void DoHeaderDrawQueryElements(THeaderPaintInfo& paintInfo,
                                         THeaderPaintElements& elements);
  virtual void DoHeaderMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoHeaderMouseMove(TShiftState shift, int x, int y);
  virtual void DoHeaderMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoHotChange(PArborNode oldNode, PArborNode newNode);
  virtual int DoIncrementalSearch(PArborNode node, const std::string& text);
  virtual bool DoInitChildren(PArborNode node, uint32_t& childCount);
  virtual void DoInitNode(PArborNode parent, PArborNode node, TArborNodeInitStates& initStates);
  virtual bool DoKeyAction(TVirtualKey& charCode, TShiftState& shift);
  virtual void DoMeasureItem(TArborCanvas& canvas, PArborNode node, int& nodeHeight);
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  virtual void DoNodeCopied(PArborNode node);
  virtual bool DoNodeCopying(PArborNode node, PArborNode newParent);
  virtual void DoNodeClick(const THitInfo& hitInfo);
  virtual void DoNodeDblClick(const THitInfo& hitInfo);
  virtual bool DoNodeHeightDblClickResize(PArborNode node, TColumnIndex column, TShiftState shift,
                                          TPoint p);
  virtual bool DoNodeHeightTracking(PArborNode node, TColumnIndex column, TShiftState shift,
                                    TPoint& trackPoint, TPoint p);
  virtual void DoNodeMoved(PArborNode node);
  virtual bool DoNodeMoving(PArborNode node, PArborNode newParent);
  virtual bool DoPaintBackground(TArborCanvas& canvas, const TRect& r);
  virtual void DoRemoveFromSelection(PArborNode node);
  virtual void DoReset(PArborNode node);
  virtual void DoScroll(int deltaX, int deltaY);
  virtual void DoShowScrollBar(int bar, bool show);
  virtual void DoStartOperation(TArborOperationKind kind);
  virtual void DoStateChange(TArborTreeStates enter, TArborTreeStates leave = {});
  virtual void DoStructureChange(PArborNode node, TChangeReason reason);
  virtual void DoUpdating(TArborUpdateState state);
  virtual bool ColumnIsEmpty(PArborNode node, TColumnIndex column);
  virtual void MainColumnChanged() {}
  void DoStateChange(TArborTreeState enter) { DoStateChange(TArborTreeStates{enter}, {}); }
  void LeaveState(TArborTreeState leave) { DoStateChange({}, TArborTreeStates{leave}); }
  bool InState(TArborTreeState s) const { return states_.contains(s); }

  // The top-level row numbering used for row bands must be rebuilt.
  virtual void RowNumberingChanged() { bandIndexDirty_ = true; }
  // Hides a showing hint window.
  virtual void CancelHint();
  // Frees every node while the most derived tree still exists; destructors
  // of descendants call it first.
  void FreeAllNodesOnDestroy();

  // Painting steps.
  void Paint(TArborCanvas& canvas, const TRect& updateRect);
  // The steps of PaintTree: what the call keeps from row to row, the first
  // row, one row (in place or composed in the row buffer), its content, its
  // cells, one cell and its images, and the message of an empty tree.
  struct TreePaintRun;
  PArborNode StartTreePaint(TreePaintRun& run);
  void PaintTreeRow(TreePaintRun& run, PArborNode node);
  void BeginBufferedRow(TreePaintRun& run, QPainter& rowPainter, int height);
  void CopyBufferedRow(TreePaintRun& run, int height);
  void PaintRowContent(TreePaintRun& run, PArborNode node, int height);
  void PaintRowCells(TreePaintRun& run, PArborNode node, int height);
  // Column, reading order, alignment and paint options of the cell at the
  // context's position; answers whether its column is visible.
  bool BeginPaintCell(TreePaintRun& run, bool selected);
  void PaintCell(TreePaintRun& run, PArborNode node, bool isMain, bool selected);
  void PlaceCellImages(TreePaintRun& run, PArborNode node, bool isMain, bool selected);
  void PaintEmptyListMessage(TArborCanvas& target, const TRect& window, TPoint targetPoint);
  void PaintRowBackground(TArborPaintContext& context, bool moveToRow, TRect r);
  void InitFirstPaintColumn(TArborPaintContext& context);
  void PaintEmptyArea(TArborCanvas& target, TArborCanvas& rowCanvas, TPoint target0,
                      const TRect& window, int maxRight, int maxBottom, TColumnIndex firstColumn,
                      TArborTreePaintOptions options, bool drawSelRect);
  void ApplyIndent(TArborPaintContext& context, int levels);
  virtual void GetImageIndex(TArborPaintContext& context, TArborImageKind kind,
                             ArborImageList* defaultList, TArborPaintImageInfo& entry);
  virtual void PlaceImage(ArborImageList* list, TBiDiMode bidiMode, TArborPaintImageInfo& entry,
                          TRect& contentRect, int vAlign);
  void PlaceImageSized(int width, int height, TBiDiMode bidiMode, int vAlign, TRect& contentRect,
                       TArborPaintImageInfo& entry);
  int GetImagesWidthFor(const ArborImageList* list) const;
  virtual void PaintTreeLines(TArborPaintContext& context, int vAlign, int levels,
                              const TLineImage& lines);
  void DrawLineImage(TArborPaintContext& context, int x, int top, int height, int anchor,
                     TArborLineType type, bool reverse);
  virtual void DrawHorzLine(TArborPaintContext& context, int x1, int x2, int y);
  virtual void DrawVertLine(TArborPaintContext& context, int y1, int y2, int x);
  virtual void PaintNodeButton(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                               const TRect& cellRect, int buttonX, int buttonY, TBiDiMode bidiMode);
  virtual void PaintCheckImage(TArborCanvas& canvas, const TArborPaintImageInfo& entry,
                               bool selected);
  virtual void PaintImage(TArborPaintContext& context, TArborImageInfoIndex which, bool doOverlay);
  virtual TColumnIndex AdjustPaintCellRect(TArborPaintContext& context);
  virtual void DoPaintNode(TArborPaintContext& context);
  virtual void PaintCellBackground(TArborPaintContext& context, int originX, int width);
  virtual void PaintSelectionRectangle(TArborCanvas& canvas, int originX, const TRect& selRect,
                                       const TRect& targetRect);
  virtual void DoPaintDropMark(TArborCanvas& canvas, PArborNode node, const TRect& r);
  virtual void DoPaintHeaderDropMark(TArborCanvas& canvas, const TRect& r, TArborDropMarkMode mode);
  void PaintGridLines(TArborPaintContext& context, const TLineImage& lines, const TRect& window);
  void BlendHighlight(TArborCanvas& canvas, TRect r, int originX, int width, TColor color);
  virtual TPoint DoGetCellContentMargin(PArborNode node, TColumnIndex column,
                                        TArborContentMarginKind kind, TArborCanvas* canvas);
  // The canvas font watch used while text is painted.
  virtual void HookCanvasFont(TArborCanvas& canvas);
  virtual void UnhookCanvasFont(TArborCanvas& canvas);
  // The hooked font changed: sets fontChanged_, then passes the change on to
  // the notification the hook replaced.
  virtual void CanvasFontChanged(TArborFont& font);
  bool fontChanged_ = false;
  // Waits until the tick count reaches Tick (the animation's pause).
  virtual void WaitUntil(uint64_t tick);
  // Reports an exception that a Qt event handler caught.
  void ReportEventException(const char* where) noexcept;

  // Qt.
  void changeEvent(QEvent* event) override;
  void HandleChange(QEvent* event);
  // BiDiMode takes the reading order of the inherited layout direction.
  void FollowParentBiDiMode();
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The steps of a new window: themes, scaling, constraints, scroll bars.
  void WindowCreated();
  bool windowInitialised_ = false;
  // Moves the band below (above with toChildrenAbove) Node's row by Delta
  // pixels in animation steps; the final state does not depend on it.
  void AnimateToggle(PArborNode node, int delta);
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  // The message of a Qt mouse event.
  static TArborMessage MouseMessage(TArborMessageKind kind, const QMouseEvent& event);
  // The platform's click of the control (a left-button press and release on
  // it): OnClick when set, else the linked action is triggered.
  void Click();

 private:
  friend class TCustomArborTreeOptions;
  friend class TArborHeader;
  friend class TArborTreeColumns;
  friend struct TNodeEnumeration;

  // One row's share of GetMaxColumnWidth, before the grid line: margin,
  // indent and check box in the main column, the images, the content and
  // its margins. WithImage leaves room for the normal image.
  int NodeColumnExtent(PArborNode node, TColumnIndex column, bool withImage);

  void ApplyPaintOptionChanges(TArborPaintOptions oldOptions, TArborPaintOptions newOptions);
  void ApplySelectionOptionChanges(TArborSelectionOptions oldOptions,
                                   TArborSelectionOptions newOptions);
  void ApplyMiscOptionChanges(TArborMiscOptions oldOptions, TArborMiscOptions newOptions);
  void ApplyAutoOptionChanges(TArborAutoOptions oldOptions, TArborAutoOptions newOptions);
  void SortChildren(PArborNode node, TColumnIndex column, TSortDirection direction);
  void SortSubtree(PArborNode node, TColumnIndex column, TSortDirection direction, bool doInit);
  // Set by SortChildren: every sorted child was an initialized leaf.
  bool sortedLeavesOnly_ = false;
  PArborNode WalkToRow(uint32_t position, uint32_t& top);
  // A walk uses the children-above order: asked to, and the paint option set.
  bool WalksChildrenAbove(TChildrenAbove childrenAbove) const;
  // Node counts for a walk: filtered nodes are included or it is not filtered out.
  bool PassesFilter(PArborNode node, TFilteredNodes filtered) const;

  // Nodes and counters.
  PArborNode root_ = nullptr;
  int internalDataSize_ = 0;
  size_t userDataOffset_ = 0;
  int nodeDataSize_ = -1;
  uint32_t visibleCount_ = 0;
  uint32_t defaultNodeHeight_ = 25;
  TArborDensity density_ = TArborDensity::vdStandard;

  // States, guarded for the cache worker.
  mutable std::mutex stateLock_;
  TArborTreeStates states_;
  // The RootNodeCount set while loading (tsNeedRootCountUpdate).
  uint32_t loadedRootCount_ = 0;

  // Position cache.
  std::vector<TArborCacheEntry> positionCache_;
  size_t startIndex_ = 0;

  // Update batching and notifications.
  int updateCount_ = 0;
  uint32_t changeDelay_ = 0;
  PArborNode lastChangedNode_ = nullptr;
  PArborNode lastStructureChangeNode_ = nullptr;
  TChangeReason lastStructureChangeReason_ = TChangeReason::crIgnore;
  int operationCount_ = 0;
  bool operationCanceled_ = false;

  // Selection and focus.
  std::vector<PArborNode> selection_;
  int selectionCount_ = 0;
  bool selectionLocked_ = false;
  PArborNode rangeAnchor_ = nullptr;
  int selectionLevel_ = -1;
  PArborNode nextNodeToSelect_ = nullptr;
  PArborNode focusedNode_ = nullptr;
  TColumnIndex focusedColumn_ = kNoColumn;
  std::vector<PArborNode> tempNodeCache_;
  int tempNodeCount_ = 0;

 protected:
  // Node references of the interaction Parts, cleared when nodes go.
  PArborNode hotNode_ = nullptr;
  PArborNode dropTargetNode_ = nullptr;
  TDropMode lastDropMode_ = TDropMode::dmNowhere;
  PArborNode checkNode_ = nullptr;
  TCheckState pendingCheckState_ = TCheckState::csUncheckedNormal;
  int checkPropagationDepth_ = 0;
  TColumnIndex hotColumn_ = kNoColumn;
  PArborNode lastHintNode_ = nullptr;
  TColumnIndex lastHintColumn_ = kNoColumn;
  TPoint lastClickPos_;
  PArborNode heightTrackNode_ = nullptr;
  TColumnIndex heightTrackColumn_ = kNoColumn;
  TPoint heightTrackPoint_;
  PArborNode savedDropTarget_ = nullptr;
  std::vector<PArborNode> dragSelection_;
  TCursor dragCursor_ = crDrag;
  TPoint dragEndScreenPos_;
  bool dragEndKnown_ = false;
  std::unique_ptr<TArborTreeHintWindow> hintWindow_;
  // The font under the canvas font watch and the notification it replaced.
  TArborFont* hookedFont_ = nullptr;
  std::function<void()> keptFontChange_;
  std::unique_ptr<TArborHintData> hintData_;
  PArborNode lastSearchNode_ = nullptr;
  std::string searchBuffer_;

  int offsetX_ = 0;
  int offsetY_ = 0;
  int rangeX_ = 0;
  int rangeY_ = 0;
  double canvasScaleFactor_ = 1.0;
  TScrollDirections scrollDirections_;
  uint64_t scrollStartTick_ = 0;
  TRect lastHintRect_;
  TRect newSelRect_;
  TRect lastSelRect_;
  TShiftState drawSelShiftState_;
  bool hotButton_ = false;
  // Wheel deltas not yet turned into whole pixels.
  double wheelRemainderX_ = 0;
  double wheelRemainderY_ = 0;

 private:
  LazyPart<TCustomArborTreeOptions> options_{[this] { return GetOptionsClass(); }};
  LazyPart<TArborHeader> header_{[this] { return GetHeaderClass(); }};
  std::unique_ptr<TArborColors> colors_;
  std::unique_ptr<TScrollBarOptions> scrollBarOptions_;
  std::unique_ptr<TTreeRenderer> renderer_;
  TArborCanvas canvas_;
  TColor color_ = clWindow;
  TColor fontColor_ = clWindowText;
  QPointer<ArborImageList> images_;
  QPointer<ArborImageList> stateImages_;
  int imagesWidth_ = 0;
  int stateImagesWidth_ = 0;
  QPointer<QMenu> popupMenu_;
  std::thread::id uiThread_ = std::this_thread::get_id();
  bool loading_ = false;
  bool destroying_ = false;

  // Properties.
  uint32_t indent_ = 18;
  int margin_ = 4;
  int textMargin_ = 4;
  int dragHeight_ = 350;
  int dragWidth_ = 200;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  uint32_t animationDuration_ = 200;
  uint32_t autoExpandDelay_ = 1000;
  uint32_t autoScrollDelay_ = 1000;
  uint32_t autoScrollInterval_ = 1;
  uint32_t bottomSpace_ = 0;
  TArborButtonStyle buttonStyle_ = TArborButtonStyle::bsRectangle;
  TCheckImageKind checkImageKind_ = TCheckImageKind::ckSystem;
  TArborNodeAttachMode defaultPasteMode_ = TArborNodeAttachMode::amAddChildLast;
  TArborDrawSelectionMode drawSelectionMode_ = TArborDrawSelectionMode::smDottedRectangle;
  std::string emptyListMessage_;
  TArborHintMode hintMode_ = TArborHintMode::hmTooltip;
  TCursor hotCursor_ = crDefault;
  TArborIncrementalSearch incrementalSearch_ = TArborIncrementalSearch::isNone;
  TArborSearchDirection incrementalSearchDirection_ = TArborSearchDirection::sdForward;
  TArborSearchStart incrementalSearchStart_ = TArborSearchStart::ssFocusedNode;
  uint32_t incrementalSearchTimeout_ = 1000;
  TArborLineMode lineMode_ = TArborLineMode::lmNormal;
  TArborNodeAlignment nodeAlignment_ = TArborNodeAlignment::naProportional;
  uint8_t selectionBlendFactor_ = 128;
  uint32_t selectionCurveRadius_ = 0;
  bool wantTabs_ = false;
  // The constructor writes ShowHint true, which ends ParentShowHint. The
  // tree's own value, read while ParentShowHint does not hold.
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TDragKind dragKind_ = TDragKind::dkDrag;
  std::string hint_;
  TArborDragMode dragMode_ = TArborDragMode::dmManual;
  int pixelsPerInch_ = 96;
  // The screen whose resolution changes the tree follows.
  QPointer<QScreen> watchedScreen_;
  QMetaObject::Connection screenResolutionWatch_;
  void FollowScreen();
  // Gives every node the height NewHeight(its height), keeping the subtree
  // heights right; the root's own height becomes the DefaultNodeHeight.
  void SetEveryNodeHeight(const std::function<uint32_t(uint32_t)>& newHeight);
  // Band index of each top-level node, by its Index; rebuilt on demand.
  std::vector<uint32_t> bandIndex_;
  bool bandIndexDirty_ = true;
  void ConnectScrollBars();
  void HandleScrollBarAction(bool vertical, int action);
  TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;

  // The control platform's placement, colour and action link.
  TAlign align_ = TAlign::alNone;
  TAnchors anchors_{TAnchorKind::akLeft, TAnchorKind::akTop};
  TControlBorderSpacing borderSpacing_;
  bool parentColor_ = false;
  QPointer<QAction> action_;
  QMetaObject::Connection actionWatch_;
  // What the anchors keep: the tree's bounds and the parent's client
  // rectangle they were taken in; and the bounds the tree last gave itself
  // (bounds that differ were set by someone else and become the new rules).
  QRect anchorBounds_;
  QRect anchorClient_;
  QRect placedBounds_;
  bool placing_ = false;
  // Watches the parent's resizes, contents margins and palette.
  std::unique_ptr<QObject> parentWatch_;
  QPointer<QWidget> watchedParent_;
  void WatchParent();
  void ParentEvent(QEvent::Type type);
  // The tree's own move, resize, show and hide.
  void PlacementEvent(QEvent::Type type);
  // The parent's client rectangle, when the tree places itself in it
  // (there is a parent without a layout).
  bool PlacementClient(QRect& client) const;
  void TakeAnchorRules(const QRect& client);
  // Places the tree by its Align or Anchors, and its aligned siblings.
  void Realign();
  void PlaceByAnchors(const QRect& client);
  void PlaceAt(const QRect& bounds);
  static void AlignTrees(QWidget* parent, const QRect& client);
  void FollowParentColor();
  // Color without ending ParentColor.
  void ApplyColor(TColor value);
  void FollowAction();
};

}  // namespace orvelle
