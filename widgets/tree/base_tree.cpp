/*
 * Implements the base of the tree control: node memory, settings, scaling to the screen, and the
 * handling of window events and timers. A node record holds its header, an internal data area and
 * the user data in one block, and the hidden root's block also carries the tree's address, which
 * is how a node finds its tree. Many setters store a value and repaint only when loading is over
 * and a window exists; Loaded applies what had to wait. The first show runs WindowCreated, which
 * adopts the screen's resolution before the row height is measured.
 */
#include "widgets/tree/base_tree.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/base/qt_keys.h"
#include "widgets/tree/check_images.h"
#include "widgets/tree/hint_window.h"
#include "widgets/tree/platform.h"
#include "widgets/tree/tree_timers.h"
#include "widgets/tree/worker_thread.h"

namespace orvelle {
namespace {

// The hidden root is preceded by the address of its tree, so that a node
// leads to its tree without a tree pointer in every node.
constexpr size_t kRootPrefix = alignof(std::max_align_t) > sizeof(void*) ? alignof(std::max_align_t)
                                                                         : sizeof(void*);

// Steps over the prefix to the node. With 16-byte alignment and 8-byte pointers the prefix is 16
// bytes, of which the tree's address fills the first 8, and the root keeps the alignment malloc
// gave the block.
PArborNode RootFromBlock(void* block) {
  return reinterpret_cast<PArborNode>(static_cast<char*>(block) + kRootPrefix);
}

// The address that realloc and free must be given for the root. Records from NewNodeRecord have no
// prefix, so passing one here would point in front of its block.
void* BlockFromRoot(PArborNode root) {
  return reinterpret_cast<char*>(root) - kRootPrefix;
}

// A tree's class name for messages: its Qt class without the namespace.
std::string ClassNameOf(const TBaseArborTree& tree) {
  const std::string_view name = tree.metaObject()->className();
  // Finds the second colon of the last "::", so "orvelle::TBaseArborTree" gives "TBaseArborTree";
  // a name without a namespace is kept whole.
  const size_t colon = name.rfind(':');
  return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

}  // namespace

// Climbs the Parent links to the root and reads the tree's address from the prefix, so the cost
// grows with the node's depth. The node must already be linked into a tree: a record fresh from
// NewNodeRecord has no Parent and would be taken for a root, though it has no prefix.
TBaseArborTree* TreeFromNode(PArborNode node) {
  if (node == nullptr) return nullptr;
  while (node->Parent != nullptr) node = node->Parent;
  TBaseArborTree* tree;
  std::memcpy(&tree, BlockFromRoot(node), sizeof(tree));
  return tree;
}

TBaseArborTree::TBaseArborTree(QWidget* owner) : QAbstractScrollArea(owner) {
  // The whole viewport is the client area; the tree paints everything itself.
  setViewportMargins(0, 0, 0, 0);
  // Qt no longer erases the viewport before a paint event, so the tree's painting has to cover
  // every pixel of the exposed area.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  resize(200, 100);
  SetShowHint(true);
  defaultNodeHeight_ = static_cast<uint32_t>(ScaleToFont(25));
  indent_ = static_cast<uint32_t>(ScaleToFont(18));
  margin_ = ScaleToFont(4);
  textMargin_ = ScaleToFont(4);
  dragHeight_ = ScaleToFont(350);
  dragWidth_ = ScaleToFont(200);
  scrollBarOptions_ = std::make_unique<TScrollBarOptions>(this);
  renderer_ = std::make_unique<TTreeRenderer>(GetButtonSize(), 1.0, buttonStyle_);
  colors_ = std::make_unique<TArborColors>(this);
  canvas_.Font().Assign(font(), clWindowText);
  // A stored copy of UserDataOffset(), to be refreshed whenever internalDataSize_ changes, as
  // AllocateInternalDataArea does.
  userDataOffset_ = UserDataOffset();
  ConnectScrollBars();
  viewport()->setAttribute(Qt::WA_StaticContents, false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  // A new tree reads in the direction it inherits from its parent.
  FollowParentBiDiMode();
  WatchParent();
  AfterConstruction();
  TWorkerThread::AddThreadReference();
}

// The parent filter and the action connection go first, so that neither calls into a tree being
// taken apart. The nodes are cleared while the options and helper objects still exist; then the
// worker thread, drag manager, hint window and timers let go of the tree, and the root's block is
// freed after all of them.
TBaseArborTree::~TBaseArborTree() {
  if (watchedParent_ != nullptr) watchedParent_->removeEventFilter(parentWatch_.get());
  QObject::disconnect(actionWatch_);
  FreeAllNodesOnDestroy();
  TWorkerThread::ReleaseThreadReference(this);
  if (DragManager* drags = DragManager::Find(); drags != nullptr) drags->Abandon(this);
  hintWindow_.reset();
  ForgetWindowTimers(this);
  std::free(BlockFromRoot(root_));
  root_ = nullptr;
}

// Clears the nodes once; a second call returns at once through destroying_. A derived class that
// needs its own overrides called while nodes are freed must call this in its own destructor,
// because virtual calls from the base destructor no longer reach them.
void TBaseArborTree::FreeAllNodesOnDestroy() {
  if (root_ == nullptr || destroying_) return;
  destroying_ = true;
  StopCacheValidation();
  TArborMiscOptions misc = options_->MiscOptions();
  misc.erase(TArborMiscOption::toReadOnly);
  options_->SetMiscOptions(misc);
  Clear();
}

void TBaseArborTree::AfterConstruction() {
  if (root_ == nullptr) PrepareRootNode(0);
}

std::unique_ptr<TArborTreeColumn> TBaseArborTree::GetColumnClass(TArborTreeColumns* owner) {
  return std::make_unique<TArborTreeColumn>(owner);
}

std::unique_ptr<TArborHeader> TBaseArborTree::GetHeaderClass() {
  return std::make_unique<TArborHeader>(this);
}

std::unique_ptr<TArborTreeHintWindow> TBaseArborTree::GetHintWindowClass() {
  return std::make_unique<TArborTreeHintWindow>();
}

std::unique_ptr<TCustomArborTreeOptions> TBaseArborTree::GetOptionsClass() {
  return std::make_unique<TCustomArborTreeOptions>(this);
}

// Tells whether Qt has created the widget yet, which happens at the latest when it is first shown.
bool TBaseArborTree::HandleAllocated() const {
  return testAttribute(Qt::WA_WState_Created);
}

void TBaseArborTree::BeginLoad() {
  loading_ = true;
}

// Ends the loading phase and applies what had to wait for it: the root node count, column
// positions, reading order and header constraints. Column positions are repaired before the
// reading order rearranges them.
void TBaseArborTree::Loaded() {
  loading_ = false;
  if (InState(TArborTreeState::tsNeedRootCountUpdate)) {
    LeaveState(TArborTreeState::tsNeedRootCountUpdate);
    // Also a tree that had nodes before it loaded: it ends up with the
    // count, as a RootNodeCount set outside loading would leave it.
    if (loadedRootCount_ != root_->ChildCount) {
      // Read-only is lifted just for this change. The options and the update lock are restored on
      // an exception as well, otherwise the tree would stay writable and locked in its update.
      const TArborMiscOptions misc = options_->MiscOptions();
      options_->SetMiscOptions(misc - TArborMiscOption::toReadOnly);
      BeginUpdate();
      try {
        SetChildCount(root_, loadedRootCount_);
      } catch (...) {
        EndUpdate();
        options_->SetMiscOptions(misc);
        throw;
      }
      EndUpdate();
      options_->SetMiscOptions(misc);
    }
  }
  TArborTreeColumns& columns = header_->Columns();
  if (columns.NeedPositionsFix) columns.RebuildPositions();
  if (options_->AutoOptions().contains(TArborAutoOption::toAutoBidiColumnOrdering)) {
    columns.ResetPositions(UseRightToLeftAlignment());
  }
  header_->SetMainColumn(header_->MainColumn());
  if (header_->States().contains(THeaderState::hsNeedScaling)) header_->ApplyFixedAreaConstraints();
}

// ---- Root node and memory ------------------------------------------------

size_t TBaseArborTree::UserDataOffset() const {
  // Rounds the header and internal area up to the strictest alignment, so that user data can hold
  // any ordinary type: with a = 16, 100 bytes give (100 + 15) / 16 * 16 = 112.
  const size_t a = alignof(std::max_align_t);
  return (sizeof(TArborNode) + static_cast<size_t>(internalDataSize_) + a - 1) / a * a;
}

size_t TBaseArborTree::NodeBlockSize() const {
  const size_t data = nodeDataSize_ > 0 ? static_cast<size_t>(nodeDataSize_) : 0;
  return UserDataOffset() + data;
}

// Creates the root, or resizes its block to the current internalDataSize_, then sets its links,
// states and totals to those of a root alone. The old size matters only when resizing. Because
// realloc may move the block and the totals start again, it has to run before nodes are attached.
void TBaseArborTree::PrepareRootNode(size_t oldSize) {
  const size_t newSize = sizeof(TArborNode) + static_cast<size_t>(internalDataSize_);
  if (root_ == nullptr) {
    void* block = std::calloc(1, kRootPrefix + newSize);
    if (block == nullptr) throw std::bad_alloc();
    TBaseArborTree* self = this;
    std::memcpy(block, &self, sizeof(self));
    root_ = RootFromBlock(block);
  } else {
    void* block = std::realloc(BlockFromRoot(root_), kRootPrefix + newSize);
    if (block == nullptr) throw std::bad_alloc();
    root_ = RootFromBlock(block);
    if (newSize > oldSize) {
      // Only calloc clears memory; the bytes realloc adds are cleared here so that a new internal
      // area starts as zeros.
      std::memset(reinterpret_cast<char*>(root_) + oldSize, 0, newSize - oldSize);
    }
  }
  root_->Parent = nullptr;
  root_->PrevSibling = root_;
  root_->NextSibling = root_;
  root_->States = TArborNodeStates{TArborNodeState::vsInitialized, TArborNodeState::vsExpanded,
                                   TArborNodeState::vsHasChildren, TArborNodeState::vsVisible};
  root_->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
  root_->TotalHeight = defaultNodeHeight_;
  root_->TotalCount = 1;
  root_->Align = 50;
}

// Reserves Size bytes in every node and returns their offset from the start of the record. The
// size is rounded up to a multiple of 4, so 5 takes 8 and the next area starts 8 bytes further on.
// Records made before the call lack the space, so reserve before adding nodes.
int TBaseArborTree::AllocateInternalDataArea(int size) {
  const int result = static_cast<int>(sizeof(TArborNode)) + internalDataSize_;
  const size_t oldSize = sizeof(TArborNode) + static_cast<size_t>(internalDataSize_);
  internalDataSize_ += (size + 3) / 4 * 4;
  userDataOffset_ = UserDataOffset();
  PrepareRootNode(oldSize);
  return result;
}

// Allocates an unattached node. calloc zeroes the links, internal area and user data;
// vsInitialized is absent, unlike on the root, and Parent stays null until the caller links the
// node. A data size of -1 is settled by DoGetNodeDataSize on the first node and kept for later
// ones.
PArborNode TBaseArborTree::NewNodeRecord() {
  if (nodeDataSize_ == -1) {
    int size = 0;
    DoGetNodeDataSize(size);
    // A negative answer would shrink the block under the record.
    nodeDataSize_ = size < 0 ? 0 : size;
  }
  auto* node = static_cast<PArborNode>(std::calloc(1, NodeBlockSize()));
  if (node == nullptr) throw std::bad_alloc();
  node->TotalCount = 1;
  node->TotalHeight = defaultNodeHeight_;
  node->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
  node->States = TArborNodeStates{TArborNodeState::vsVisible};
  node->Align = 50;
  return node;
}

void TBaseArborTree::FreeNodeRecord(PArborNode node) {
  std::free(node);
}

// Existing records are not resized: the nodes are cleared and the same number of top-level nodes
// is asked for anew, so deeper levels and user data are lost. Values below -1 mean -1, which has
// the size asked for at the next new node. While loading, only the value is stored.
void TBaseArborTree::SetNodeDataSize(int value) {
  if (value < -1) value = -1;
  if (value == nodeDataSize_) return;
  nodeDataSize_ = value;
  if (loading_) return;
  const uint32_t count = root_->ChildCount;
  Clear();
  SetRootNodeCount(count);
}

// ---- Copying and scaling ---------------------------------------------------

void TBaseArborTree::Assign(const TBaseArborTree& source) {
  // Copies settings and the number of top-level nodes, not the nodes' contents. The read-only test
  // comes before the first change to this tree.
  if (&source == this) return;
  if (options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) {
    RaiseAssignError(ClassNameOf(source), ClassNameOf(*this));
  }
  SetAlign(source.align_);
  SetAnchors(source.anchors_);
  autoScrollDelay_ = source.autoScrollDelay_;
  autoScrollInterval_ = source.autoScrollInterval_;
  if (source.ParentBiDiMode()) {
    SetParentBiDiMode(true);
  } else {
    biDiMode_ = source.biDiMode_;
    setLayoutDirection(LayoutDirectionOf(biDiMode_));
  }
  setFrameStyle(source.frameStyle());
  setLineWidth(source.lineWidth());
  setMidLineWidth(source.midLineWidth());
  SetBorderWidth(source.BorderWidth());
  changeDelay_ = source.changeDelay_;
  SetCheckImageKind(source.checkImageKind_);
  SetColor(source.color_);
  // The Qt side of the colours (frame, scroll bars): a palette of its own
  // only where the source has one, so that a copy of a tree that follows
  // its parent's keeps following its own parent.
  if (source.testAttribute(Qt::WA_SetPalette)) {
    setPalette(source.palette());
  } else if (testAttribute(Qt::WA_SetPalette)) {
    // A palette that resolves nothing is Qt's way back to the inherited one.
    setPalette(QPalette());
  }
  colors_->Assign(*source.colors_);
  setMinimumSize(source.minimumSize());
  setMaximumSize(source.maximumSize());
  SetDefaultNodeHeight(source.defaultNodeHeight_);
  defaultPasteMode_ = source.defaultPasteMode_;
  dragCursor_ = source.dragCursor_;
  dragKind_ = source.dragKind_;
  dragMode_ = source.dragMode_;
  // The source's own settings, not what its parent makes of them: a source
  // not shown yet, or under a disabled parent, is still visible and enabled.
  setEnabled(!source.testAttribute(Qt::WA_ForceDisabled));
  SetFontColor(source.fontColor_);
  header_->Assign(*source.header_);
  hintMode_ = source.hintMode_;
  hotCursor_ = source.hotCursor_;
  SetImages(source.images_);
  SetIndent(source.indent_);
  SetMargin(source.margin_);
  SetNodeAlignment(source.nodeAlignment_);
  SetNodeDataSize(source.nodeDataSize_);
  options_->Assign(*source.options_);
  // After SetColor, which has cleared parentColor_; the reverse order would break the link to the
  // parent's colour.
  SetParentColor(source.parentColor_);
  // A font of its own only where the source has one (as the palette).
  if (source.ParentFont()) {
    SetParentFont(true);
  } else {
    setFont(source.font());
  }
  // Set as a field, since SetShowHint would clear parentShowHint_.
  parentShowHint_ = source.parentShowHint_;
  SetPopupMenu(source.popupMenu_);
  SetRootNodeCount(source.RootNodeCount());
  scrollBarOptions_->Assign(*source.scrollBarOptions_);
  showHint_ = source.showHint_;
  SetStateImages(source.stateImages_);
  SetTabOrder(source.TabOrder());
  setFocusPolicy(source.focusPolicy());
  if (isHidden() != source.isHidden()) setVisible(!source.isHidden());
  SetSelectionCurveRadius(source.selectionCurveRadius_);
  selectionBlendFactor_ = source.selectionBlendFactor_;
  SetEmptyListMessage(source.emptyListMessage_);
  SetImagesWidth(source.imagesWidth_);
  SetStateImagesWidth(source.stateImagesWidth_);
}

void TBaseArborTree::ChangeScale(int m, int d) {
  if (m == d || d == 0) return;
  // The control's own share: a font of its own (one inherited from the
  // parent is scaled with the parent).
  if (testAttribute(Qt::WA_SetFont)) setFont(ScaledFont(font(), m, d));
  if (!options_->AutoOptions().contains(TArborAutoOption::toAutoChangeScale)) return;
  SetDefaultNodeHeight(static_cast<uint32_t>(static_cast<int64_t>(defaultNodeHeight_) * m / d));
  header_->ScaleBy(m, d);
}

// Scales the stored measures by the change in resolution. pixelsPerInch_ must already be the new
// one: a measure that equals its default at that resolution is taken as already right and left
// alone, the others are multiplied and rounded. Going from 96 to 144 pixels per inch, a margin of
// 10 becomes 15, while one of 6 stays if ScaleToFont(4) gives 6.
void TBaseArborTree::DoAutoAdjustLayout(double xProportion, double yProportion) {
  auto scaled = [](auto value, double proportion) {
    return static_cast<decltype(value)>(std::lround(static_cast<double>(value) * proportion));
  };
  BeginUpdate();
  try {
    if (defaultNodeHeight_ != static_cast<uint32_t>(ScaleToFont(25))) {
      defaultNodeHeight_ = std::max<uint32_t>(1, scaled(defaultNodeHeight_, yProportion));
    }
    // Rows have no default of their own: each was made at the default
    // height or measured at the old resolution.
    SetEveryNodeHeight([&](uint32_t height) { return scaled(height, yProportion); });
    if (indent_ != static_cast<uint32_t>(ScaleToFont(18))) indent_ = scaled(indent_, xProportion);
    if (margin_ != ScaleToFont(4)) margin_ = scaled(margin_, xProportion);
    if (textMargin_ != ScaleToFont(4)) textMargin_ = scaled(textMargin_, xProportion);
    if (selectionCurveRadius_ != 0) {
      selectionCurveRadius_ = scaled(selectionCurveRadius_, xProportion);
    }
    if (dragHeight_ != ScaleToFont(350)) dragHeight_ = scaled(dragHeight_, yProportion);
    if (dragWidth_ != ScaleToFont(200)) dragWidth_ = scaled(dragWidth_, xProportion);
    header_->AdjustLayoutScale(yProportion, xProportion);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TBaseArborTree::ChangeResolution(int pixelsPerInch) {
  if (pixelsPerInch <= 0 || pixelsPerInch == pixelsPerInch_) return;
  const int old = pixelsPerInch_;
  const double proportion = static_cast<double>(pixelsPerInch) / old;
  // The defaults the layout compares with are those of the new resolution.
  pixelsPerInch_ = pixelsPerInch;
  renderer_->SetButtonSize(GetButtonSize());
  DoAutoAdjustLayout(proportion, proportion);
  header_->RecalculateHeaderArea();
  // After the layout: the font change measures the rows again (AutoScale).
  // The fonts sized for the old resolution are fixed as a design's are.
  FixDesignFontPPI(old);
}

void TBaseArborTree::FixDesignFontPPI(int designTimePPI) {
  const int ppi = PixelsPerInch();
  // Only a font set on this tree with a pixel size is converted; Qt reports a pixel size of -1 for
  // fonts given in points, which follow the resolution by themselves.
  if (designTimePPI > 0 && designTimePPI != ppi && testAttribute(Qt::WA_SetFont) &&
      font().pixelSize() > 0) {
    setFont(ScaledFont(font(), ppi, designTimePPI));
  }
  header_->FixDesignFontPPI(designTimePPI);
}

// Moves the resolution watch to the screen the tree is on now, then adopts that screen's
// resolution. The signal calls this method again; while the screen is still the same one, no
// second connection is made.
void TBaseArborTree::FollowScreen() {
  QScreen* current = screen();
  if (current != watchedScreen_) {
    QObject::disconnect(screenResolutionWatch_);
    watchedScreen_ = current;
    if (current != nullptr) {
      screenResolutionWatch_ = connect(current, &QScreen::logicalDotsPerInchChanged, this, [this] {
        try {
          FollowScreen();
        } catch (...) {
          ReportEventException("screen resolution");
        }
      });
    }
  }
  ChangeResolution(logicalDpiY());
  // A new device pixel ratio changes no logical size, but every cached
  // pixel of rows, header and glyphs is drawn again at the new ratio.
  Invalidate();
  header_->InvalidateColumn(kNoColumn);
}

// Raises the default row height to fit the font; it does not lower it, so a smaller font keeps the
// old height. The canvas gets the new font first, because the measurement uses it. "Tg" has both
// an ascender and a descender.
void TBaseArborTree::AutoScale() {
  if (!HandleAllocated() ||
      !options_->AutoOptions().contains(TArborAutoOption::toAutoChangeScale)) {
    return;
  }
  canvas_.Font().Assign(font(), canvas_.Font().Color());
  const int height = canvas_.TextHeight("Tg");
  if (height > static_cast<int>(defaultNodeHeight_)) SetDefaultNodeHeight(height);
}

// ---- Properties ------------------------------------------------------------

void TBaseArborTree::SetIndent(uint32_t value) {
  if (indent_ == value) return;
  indent_ = value;
  if (!loading_ && updateCount_ == 0 && HandleAllocated()) {
    UpdateScrollBars(true);
    Invalidate();
  }
}

void TBaseArborTree::SetMargin(int value) {
  if (margin_ == value) return;
  margin_ = value;
  if (HandleAllocated() && !loading_) Invalidate();
}

void TBaseArborTree::SetTextMargin(int value) {
  if (textMargin_ == value) return;
  textMargin_ = value;
  if (!loading_) Invalidate();
}

void TBaseArborTree::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  if (!loading_) Invalidate();
}

void TBaseArborTree::SetAnimationDuration(uint32_t value) {
  animationDuration_ = value;
  TArborAnimationOptions a = options_->AnimationOptions();
  // The duration overrides the option: 0 switches animated toggling off, and any other value
  // switches it on even if it was off.
  a.set(TArborAnimationOption::toAnimatedToggle, value != 0);
  options_->SetAnimationOptions(a);
}

void TBaseArborTree::SetBottomSpace(uint32_t value) {
  if (bottomSpace_ == value) return;
  bottomSpace_ = value;
  // A tree without a window has no bar, only the range.
  UpdateVerticalRange();
  UpdateVerticalScrollBar(true);
}

void TBaseArborTree::SetButtonStyle(TArborButtonStyle value) {
  if (buttonStyle_ == value) return;
  buttonStyle_ = value;
  renderer_->SetButtonStyle(value);
  if (HandleAllocated() && !loading_) Invalidate();
}

void TBaseArborTree::SetCheckImageKind(TCheckImageKind value) {
  if (checkImageKind_ == value) return;
  checkImageKind_ = value;
  if (HandleAllocated() && updateCount_ == 0 && !loading_) Invalidate();
}

void TBaseArborTree::SetEmptyListMessage(const std::string& value) {
  if (emptyListMessage_ == value) return;
  emptyListMessage_ = value;
  Invalidate();
}

void TBaseArborTree::SetIncrementalSearch(TArborIncrementalSearch value) {
  if (incrementalSearch_ == value) return;
  incrementalSearch_ = value;
  if (value == TArborIncrementalSearch::isNone) {
    StopTimer(kSearchTimer);
    searchBuffer_.clear();
    lastSearchNode_ = nullptr;
  }
}

void TBaseArborTree::SetLineMode(TArborLineMode value) {
  if (lineMode_ == value) return;
  lineMode_ = value;
  if (HandleAllocated() && !loading_) Invalidate();
}

void TBaseArborTree::SetNodeAlignment(TArborNodeAlignment value) {
  if (nodeAlignment_ == value) return;
  nodeAlignment_ = value;
  if (HandleAllocated() && !loading_) Invalidate();
}

void TBaseArborTree::SetSelectionCurveRadius(uint32_t value) {
  if (selectionCurveRadius_ == value) return;
  selectionCurveRadius_ = value;
  if (HandleAllocated() && !loading_) Invalidate();
}

void TBaseArborTree::SetBiDiMode(TBiDiMode value) {
  if (biDiMode_ == value) return;
  biDiMode_ = value;
  setLayoutDirection(LayoutDirectionOf(value));
}

// With parentShowHint_ set, the nearest enclosing tree decides, which may in turn ask its own;
// without one inside the window, hints are on.
bool TBaseArborTree::ShowHint() const {
  if (!parentShowHint_) return showHint_;
  // Up to the window the tree lies in, not to the window that owns that.
  const QWidget* w = this;
  while (!w->isWindow() && (w = w->parentWidget()) != nullptr) {
    if (const auto* tree = qobject_cast<const TBaseArborTree*>(w); tree != nullptr) {
      return tree->ShowHint();
    }
  }
  return true;
}

void TBaseArborTree::SetShowHint(bool value) {
  showHint_ = value;
  parentShowHint_ = false;
}

void TBaseArborTree::SetParentShowHint(bool value) {
  if (value == parentShowHint_) return;
  // Freezes the inherited answer before the link is cut; after the flag changes, ShowHint would
  // return the old showHint_ instead.
  if (!value) showHint_ = ShowHint();
  parentShowHint_ = value;
}

// ---- Properties of the control platform ------------------------------------

void TBaseArborTree::SetBorderWidth(int value) {
  value = std::max(0, value);
  if (value == BorderWidth()) return;
  setViewportMargins(value, value, value, value);
}

void TBaseArborTree::SetParentFont(bool value) {
  if (value == ParentFont()) return;
  if (value) {
    // A default QFont has nothing resolved, which makes Qt inherit everything again. The other
    // branch marks every property as set, so that the present look stays when the parent's font
    // changes.
    setFont(QFont());
  } else {
    QFont own = font();
    own.setResolveMask(QFont::AllPropertiesResolved);
    setFont(own);
  }
}

void TBaseArborTree::SetParentBiDiMode(bool value) {
  if (value) {
    unsetLayoutDirection();
    FollowParentBiDiMode();
  } else if (ParentBiDiMode()) {
    // Setting the direction the tree already has changes nothing on screen but makes it the tree's
    // own, so that the parent's no longer reaches it.
    setLayoutDirection(layoutDirection());
  }
}

void TBaseArborTree::FollowParentBiDiMode() {
  // The inherited direction decides only between the two reading orders; a
  // right-to-left variant stays while the parent reads right to left.
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  if (rightToLeft != (biDiMode_ != TBiDiMode::bdLeftToRight)) {
    biDiMode_ = rightToLeft ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight;
  }
}

namespace {

// The direct children of Parent in the order of its tab chain.
std::vector<QWidget*> TabSiblings(QWidget* parent) {
  // The focus chain is a ring through the whole window, deeper descendants included; one lap from
  // the parent meets each child once, and the parentWidget test keeps the direct ones.
  std::vector<QWidget*> siblings;
  for (QWidget* w = parent->nextInFocusChain(); w != nullptr && w != parent;
       w = w->nextInFocusChain()) {
    if (w->parentWidget() == parent) siblings.push_back(w);
  }
  return siblings;
}

}  // namespace

// Counts from 0 and gives -1 without a parent. SetTabOrder ignores negative values, so Assign from
// a parentless tree leaves the order as it is.
int TBaseArborTree::TabOrder() const {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return -1;
  const std::vector<QWidget*> siblings = TabSiblings(parent);
  const auto at = std::find(siblings.begin(), siblings.end(), this);
  return at == siblings.end() ? -1 : static_cast<int>(at - siblings.begin());
}

void TBaseArborTree::SetTabOrder(int value) {
  QWidget* parent = parentWidget();
  if (parent == nullptr || value < 0) return;
  std::vector<QWidget*> order = TabSiblings(parent);
  const auto at = std::find(order.begin(), order.end(), this);
  if (at == order.end()) return;
  // The tree is taken out first, so that Value is its final position: from A, B, tree, C, value 1
  // gives A, tree, B, C, and a value past the end puts it last.
  order.erase(at);
  const size_t place = std::min(static_cast<size_t>(value), order.size());
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), this);
  // Qt moves only widgets that take the focus, and reads its chain as a
  // ring that skips the others: the parent and the siblings take part for
  // the moment, so that each lands right after the one before it.
  std::vector<QWidget*> lent;
  for (QWidget* w : order) {
    if (w->focusPolicy() == Qt::NoFocus) lent.push_back(w);
  }
  if (parent->focusPolicy() == Qt::NoFocus) lent.push_back(parent);
  for (QWidget* w : lent) w->setFocusPolicy(Qt::TabFocus);
  QWidget* previous = parent;
  for (QWidget* w : order) {
    QWidget::setTabOrder(previous, w);
    previous = w;
  }
  for (QWidget* w : lent) w->setFocusPolicy(Qt::NoFocus);
}

// An explicit colour ends following the parent. ApplyColor leaves parentColor_ alone, so a
// followed colour can pass through it without cutting the link.
void TBaseArborTree::SetColor(TColor value) {
  parentColor_ = false;
  ApplyColor(value);
}

void TBaseArborTree::ApplyColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  for (int i = 0; i < header_->Columns().Count(); ++i)
    header_->Columns().Items(i)->SyncParentColor();
  if (HandleAllocated() && !loading_) Invalidate();
  // Trees inside this one that follow its colour.
  for (TBaseArborTree* child : findChildren<TBaseArborTree*>(Qt::FindDirectChildrenOnly)) {
    child->FollowParentColor();
  }
}

void TBaseArborTree::SetFontColor(TColor value) {
  if (fontColor_ == value) return;
  fontColor_ = value;
  canvas_.Font().SetColor(value);
  if (HandleAllocated() && !loading_) Invalidate();
}

namespace {

// Hooks an image list: its changes repaint the tree, its destruction clears
// the reference.
void HookImageList(TBaseArborTree* tree, QPointer<ArborImageList>& slot, ArborImageList* value) {
  if (slot == value) return;
  if (slot != nullptr) QObject::disconnect(slot, nullptr, tree, nullptr);
  slot = value;
  if (value != nullptr) {
    QObject::connect(value, &ArborImageList::changed, tree, [tree] {
      if (!tree->IsDestroying()) tree->Invalidate();
    });
    // The QPointer is already null when destroyed is emitted, so a repaint is enough here.
    QObject::connect(value, &QObject::destroyed, tree, [tree] {
      if (!tree->IsDestroying()) tree->Invalidate();
    });
  }
}

}  // namespace

void TBaseArborTree::SetImages(ArborImageList* value) {
  HookImageList(this, images_, value);
  if (!loading_) Invalidate();
}

void TBaseArborTree::SetStateImages(ArborImageList* value) {
  HookImageList(this, stateImages_, value);
  if (HandleAllocated() && !loading_) Invalidate();
}

void TBaseArborTree::SetImagesWidth(int value) {
  if (imagesWidth_ == value) return;
  imagesWidth_ = value;
  Invalidate();
}

void TBaseArborTree::SetStateImagesWidth(int value) {
  if (stateImagesWidth_ == value) return;
  stateImagesWidth_ = value;
  Invalidate();
}

ArborImageList* TBaseArborTree::GetCheckImageListFor(TCheckImageKind kind) const {
  return CheckImageList(kind);
}

// ---- Window notifications ----------------------------------------------------

void TBaseArborTree::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  try {
    // A widget can be shown many times, but the window set-up runs on the first show only.
    // Exceptions end here, as in the timer and change handlers, because Qt does not support them
    // passing through its event dispatch.
    if (!windowInitialised_) WindowCreated();
  } catch (...) {
    ReportEventException("show");
  }
}

// The order matters: the screen's resolution first, since it rescales the measures; then
// AutoScale, which measures the font; then the header's constraints and the auto-size column.
// windowInitialised_ is set at the start, so a failure on the way does not bring the set-up back
// at the next show.
void TBaseArborTree::WindowCreated() {
  windowInitialised_ = true;
  DoStateChange(TArborTreeState::tsWindowCreating);
  LeaveState(TArborTreeState::tsWindowCreating);
  if (options_->PaintOptions().contains(TArborPaintOption::toThemeAware)) {
    DoStateChange(TArborTreeState::tsUseThemes);
  } else {
    LeaveState(TArborTreeState::tsUseThemes);
  }
  FollowScreen();
  AutoScale();
  if (header_->States().contains(THeaderState::hsNeedScaling)) header_->ApplyFixedAreaConstraints();
  if (header_->Options().contains(TArborHeaderOption::hoAutoResize)) {
    header_->Columns().FitAutoSizeColumn(kInvalidColumn, false);
  }
  RecreateWindow();
  UpdateHeaderRect();
}

void TBaseArborTree::TimerMessage(unsigned id) {
  try {
    HandleTimer(id);
  } catch (...) {
    ReportEventException("timer");
  }
}

void TBaseArborTree::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  try {
    HandleChange(event);
  } catch (...) {
    ReportEventException("change");
  }
}

void TBaseArborTree::HandleChange(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      canvas_.Font().Assign(font(), canvas_.Font().Color());
      if (!loading_) {
        AutoScale();
        Invalidate();
      }
      header_->ParentFontChanged();
      break;
    case QEvent::PaletteChange:
      if (HandleAllocated() && !loading_) Invalidate();
      break;
    case QEvent::EnabledChange:
      Invalidate();
      break;
    case QEvent::LayoutDirectionChange:
      if (ParentBiDiMode()) FollowParentBiDiMode();
      // The reading order decides the column order when asked to and the
      // effective horizontal offset.
      if (options_->AutoOptions().contains(TArborAutoOption::toAutoBidiColumnOrdering)) {
        header_->Columns().ResetPositions(layoutDirection() == Qt::RightToLeft);
      }
      header_->InvalidateColumn(kNoColumn);
      UpdateHorizontalScrollBar(true);
      break;
    default:
      break;
  }
}

// ---- Invalidation and scrolling ----------------------------------------------

TRect TBaseArborTree::HeaderRect() const {
  // In viewport coordinates. The header occupies the top of the viewport and does not count as
  // client area: 300 pixels with a header of 24 leave a ClientHeight of 276.
  if (!header_->Options().contains(TArborHeaderOption::hoVisible)) return TRect{};
  return TRect{0, 0, viewport()->width(), header_->Height()};
}

void TBaseArborTree::InvalidateRect(const TRect& r) {
  if (HandleAllocated() && !r.IsEmpty())
    viewport()->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

TShiftState TBaseArborTree::CurrentShiftState() const {
  return ShiftStateFromQt(QGuiApplication::keyboardModifiers(), QGuiApplication::mouseButtons());
}

// Three-state boxes run unchecked, checked, mixed, unchecked; a two-state box in a mixed state
// becomes checked; a radio button stays checked. Pressed states count as their normal
// counterparts, and the result is one of the normal states.
TCheckState TBaseArborTree::NextCheckState(TCheckType checkType, TCheckState checkState) const {
  using enum TCheckState;
  switch (checkType) {
    case TCheckType::ctTriStateCheckBox:
      if (checkState == csUncheckedNormal || checkState == csUncheckedPressed) {
        return csCheckedNormal;
      }
      if (checkState == csCheckedNormal || checkState == csCheckedPressed) {
        return csMixedNormal;
      }
      return csUncheckedNormal;
    case TCheckType::ctCheckBox:
      return checkState == csCheckedNormal || checkState == csCheckedPressed ? csUncheckedNormal
                                                                             : csCheckedNormal;
    case TCheckType::ctRadioButton:
      return csCheckedNormal;
    case TCheckType::ctNone:
      break;
  }
  return csMixedNormal;
}

void TBaseArborTree::AdvanceColumnCheckState(TArborTreeColumn* column) {
  column->SetCheckState(NextCheckState(column->CheckType(), column->CheckState()));
}

void TBaseArborTree::ColumnResizedWhileUpdating(TColumnIndex column) {
  DoColumnResize(column);
}

int TBaseArborTree::ClientHeight() const {
  int h = viewport()->height();
  if (header_->Options().contains(TArborHeaderOption::hoVisible)) h -= header_->Height();
  return std::max(0, h);
}

int TBaseArborTree::ClientWidth() const {
  return viewport()->width();
}

// ---- Timers ----------------------------------------------------------------------

bool TBaseArborTree::StartTimer(unsigned id, uint32_t intervalMs) {
  // Timers belong to the window: a tree without one starts none.
  if (!HandleAllocated()) return false;
  // The callback holds a plain pointer to the tree, which is why the destructor calls
  // ForgetWindowTimers.
  GetArborTimerService()->Start(this, id, intervalMs, [this, id] { HandleTimer(id); });
  return true;
}

bool TBaseArborTree::StopTimer(unsigned id) {
  return GetArborTimerService()->Stop(this, id);
}

void TBaseArborTree::HandleTimer(unsigned id) {
  switch (id) {
    case kChangeTimer:
      DoChange(lastChangedNode_);
      break;
    case kStructureChangeTimer:
      DoStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
      break;
    case kScrollTimer:
      // The first tick ends the initial wait: the timer is started again at the repeat interval
      // and the state goes from pending to scrolling. Later ticks find the pending state gone and
      // just scroll.
      if (InState(TArborTreeState::tsScrollPending)) {
        CancelHint();
        StartTimer(kScrollTimer, autoScrollInterval_);
        DoStateChange(TArborTreeStates{TArborTreeState::tsScrolling},
                      TArborTreeStates{TArborTreeState::tsScrollPending});
      }
      DoTimerScroll();
      break;
    case kExpandTimer:
      DoDragExpand();
      break;
    case kSearchTimer:
      // The search ends when this timer runs out: buffer and last node are reset, so that the next
      // one starts afresh.
      StopTimer(kSearchTimer);
      LeaveState(TArborTreeState::tsIncrementalSearching);
      searchBuffer_.clear();
      lastSearchNode_ = nullptr;
      break;
    default:
      // An id without a handler would otherwise keep firing for nothing.
      StopTimer(id);
      break;
  }
}

}  // namespace orvelle
