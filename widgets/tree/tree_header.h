#pragma once

// The header of a tree: its columns (with their display order, widths and
// interaction state), the sort column and direction, the main and the
// auto-size column, the header height with its limits, and the header's
// events.

#include <QFont>
#include <QImage>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "widgets/tree/image_list.h"
#include "widgets/tree/lazy_part.h"
#include "widgets/tree/tree_color.h"
#include "widgets/tree/tree_colors.h"
#include "widgets/tree/tree_types.h"

#include <QMenu>

namespace orvelle {

class TBaseArborTree;
class TArborHeader;
class TArborTreeColumns;
class ArborImageList;

enum class TArborHeaderOption : uint8_t {
  hoAutoResize,
  hoColumnResize,
  hoDblClickResize,
  hoDrag,
  hoGroupView,
  hoHotTrack,
  hoOwnerDraw,
  hoShowHint,
  hoShowImages,
  hoShowSortGlyphs,
  hoVisible,
  hoAutoSpring,
  hoFullRepaintOnResize,
  hoHeightResize,
  hoHeightDblClickResize,
  hoHeaderClickAutoSort,
};
using TArborHeaderOptions = TEnumSet<TArborHeaderOption, uint16_t>;
inline constexpr TArborHeaderOptions kDefaultHeaderOptions{554};

enum class TArborColumnOption : uint8_t {
  coAllowClick,
  coDraggable,
  coEnabled,
  coParentBidiMode,
  coParentColor,
  coResizable,
  coShowDropMark,
  coVisible,
  coAutoSpring,
  coFixed,
  coArborResize,
  coAllowFocus,
  coWrapCaption,
  coUseCaptionAlignment,
  coEditable,
};
using TArborColumnOptions = TEnumSet<TArborColumnOption, uint16_t>;
inline constexpr TArborColumnOptions kDefaultColumnOptions{0x48FF};

enum class TArborHeaderColumnLayout : uint8_t {
  blGlyphLeft,
  blGlyphRight,
  blGlyphTop,
  blGlyphBottom
};
enum class TArborTreeColumnStyle : uint8_t { vsText, vsOwnerDraw };
enum class TArborHeaderStyle : uint8_t { hsThickButtons, hsFlatButtons, hsPlates };

// Header states.
enum class THeaderState : uint8_t {
  hsAutoSizing,
  hsDragging,
  hsDragPending,
  hsLoading,
  hsColumnWidthTracking,
  hsColumnWidthTrackPending,
  hsHeightTracking,
  hsHeightTrackPending,
  hsResizing,
  hsScaling,
  hsNeedScaling,
};
using THeaderStates = TEnumSet<THeaderState, uint16_t>;

class TArborCanvas;
class IArborTextMeasurer;

// Font with its size (in points or pixels, whichever it is given in)
// multiplied by M and divided by D.
QFont ScaledFont(const QFont& font, int m, int d);
struct TArborMessage;

// What the header painting hands to the advanced owner-draw events.
struct THeaderPaintInfo {
  TArborCanvas* TargetCanvas = nullptr;
  class TArborTreeColumn* Column = nullptr;
  TRect PaintRectangle;
  TRect TextRectangle;
  bool IsHoverIndex = false;
  bool IsDownIndex = false;
  bool IsEnabled = false;
  bool ShowHeaderGlyph = false;
  bool ShowSortGlyph = false;
  bool ShowRightBorder = false;
  TArborDropMarkMode DropMark = TArborDropMarkMode::dmmNone;
  TPoint GlyphPos;
  TPoint SortGlyphPos;
};

// One column of the header. Cells hold no data: the tree's events give it.
class TArborTreeColumn {
 public:
  explicit TArborTreeColumn(TArborTreeColumns* owner);
  virtual ~TArborTreeColumn() = default;
  TArborTreeColumn(const TArborTreeColumn&) = delete;
  TArborTreeColumn& operator=(const TArborTreeColumn&) = delete;

  TArborTreeColumns* Owner() const { return owner_; }
  TBaseArborTree* Tree() const;
  int Index() const;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode value);
  // The alignment of the caption: CaptionAlignment with coUseCaptionAlignment.
  TAlignment CaptionAlignment() const {
    return options_.contains(TArborColumnOption::coUseCaptionAlignment) ? captionAlignment_
                                                                        : alignment_;
  }
  void SetCaptionAlignment(TAlignment value);
  const std::string& CaptionText() const { return captionText_; }
  TCheckType CheckType() const { return checkType_; }
  void SetCheckType(TCheckType value);
  TCheckState CheckState() const { return checkState_; }
  void SetCheckState(TCheckState value);
  bool CheckBox() const { return checkBox_; }
  void SetCheckBox(bool value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TSortDirection DefaultSortDirection() const { return defaultSortDirection_; }
  void SetDefaultSortDirection(TSortDirection value) { defaultSortDirection_ = value; }
  const std::string& GroupText() const { return groupText_; }
  void SetGroupText(const std::string& value) { groupText_ = value; }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  TArborHeaderColumnLayout Layout() const { return layout_; }
  void SetLayout(TArborHeaderColumnLayout value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int value);
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int value);
  TArborColumnOptions Options() const { return options_; }
  void SetOptions(TArborColumnOptions value);
  TColumnPosition Position() const { return position_; }
  void SetPosition(TColumnPosition value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  TArborTreeColumnStyle Style() const { return style_; }
  void SetStyle(TArborTreeColumnStyle value);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t value) { tag_ = value; }
  virtual std::string GetText() const { return text_; }
  virtual void SetText(const std::string& value);
  const std::string& Text() const { return text_; }
  bool Fixed() const { return options_.contains(TArborColumnOption::coFixed); }
  void SetFixed(bool value);
  bool Visible() const { return options_.contains(TArborColumnOption::coVisible); }
  void SetVisible(bool value);
  int Width() const { return width_; }
  void SetWidth(int value);

  // Layout state kept by the column set and the header.
  int AbsoluteLeft() const { return absoluteLeft_; }
  int PreviousWidth() const { return previousWidth_; }
  bool ExtraPixelGiven = false;
  float SpringRemainder = 0;
  TRect GlyphRect;
  bool HasGlyphRect = false;
  // The caption as last laid out (wrapped lines with coWrapCaption).
  void SetCaptionText(const std::string& value) { captionText_ = value; }

  // "Column %d" for a column without text.
  virtual std::string GetDisplayName() const;
  // The column's rectangle in the header band, without scrolling.
  virtual TRect CellRect() const;
  void GetBounds(int& left, int& right) const;
  // AbsoluteLeft, less the horizontal offset unless the column is fixed.
  int Left() const;
  bool UsesRightToLeftReading() const { return biDiMode_ != TBiDiMode::bdLeftToRight; }
  void RestorePreviousWidth();
  void SyncParentBiDiMode();
  void SyncParentColor();
  virtual bool Equals(const TArborTreeColumn& other) const;
  virtual void Assign(const TArborTreeColumn& source);

  // Places caption, header glyph and sort glyph inside Client (canvas
  // coordinates), measuring with Measurer.
  void LayoutHeaderCell(IArborTextMeasurer& measurer, const TRect& client, uint32_t drawFormat,
                        TRect& textBounds, TSize& sortGlyphSize, TPoint& sortGlyphPos,
                        TPoint& glyphPos, bool useSortGlyph, bool useHeaderGlyph);

 private:
  friend class TArborTreeColumns;
  friend class TArborHeader;
  void Changed();
  // The steps of LayoutHeaderCell: the caption's size, the vertical and the
  // horizontal places of caption and glyphs, and the fit inside the margins.
  struct HeaderCellLayout;
  TSize MeasureHeaderCaption(IArborTextMeasurer& measurer, int w, int h, uint32_t drawFormat,
                             bool rtl);
  void PlaceHeaderCellVertically(HeaderCellLayout& l, TPoint& glyphPos) const;
  void PlaceHeaderCellHorizontally(HeaderCellLayout& l, TPoint& sortGlyphPos,
                                   TPoint& glyphPos) const;
  void FitHeaderCell(IArborTextMeasurer& measurer, const TRect& client, uint32_t drawFormat,
                     HeaderCellLayout& l, TRect& textBounds, TPoint& sortGlyphPos,
                     TPoint& glyphPos);

  TArborTreeColumns* owner_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
  TAlignment captionAlignment_ = TAlignment::taLeftJustify;
  std::string captionText_;
  TCheckType checkType_ = TCheckType::ctCheckBox;
  TCheckState checkState_ = TCheckState::csUncheckedNormal;
  bool checkBox_ = false;
  TColor color_ = clWindow;
  TSortDirection defaultSortDirection_ = TSortDirection::sdAscending;
  std::string groupText_;
  std::string hint_;
  int imageIndex_ = -1;
  TArborHeaderColumnLayout layout_ = TArborHeaderColumnLayout::blGlyphLeft;
  int margin_ = 4;
  int maxWidth_ = 10000;
  int minWidth_ = 10;
  TArborColumnOptions options_ = kDefaultColumnOptions;
  TColumnPosition position_ = 0;
  int spacing_ = 3;
  TArborTreeColumnStyle style_ = TArborTreeColumnStyle::vsText;
  intptr_t tag_ = 0;
  std::string text_;
  int width_ = 50;
  int absoluteLeft_ = 0;
  int previousWidth_ = 50;
};

// The header's columns: owns them, keeps their display order (the position
// map) and the interaction state of the header row.
class TArborTreeColumns {
 public:
  explicit TArborTreeColumns(TArborHeader* header);
  virtual ~TArborTreeColumns();
  TArborTreeColumns(const TArborTreeColumns&) = delete;
  TArborTreeColumns& operator=(const TArborTreeColumns&) = delete;

  TArborHeader* Header() const { return header_; }
  TBaseArborTree* Tree() const;
  int Count() const { return static_cast<int>(items_.size()); }
  TArborTreeColumn* Items(int index) const { return items_[static_cast<size_t>(index)].get(); }
  TArborTreeColumn* operator[](int index) const { return Items(index); }
  virtual TArborTreeColumn* Add();
  // Deletes one column (its index fix-ups run first).
  void Delete(int index);
  virtual void Clear();
  // Changes inside the bracket are applied once when it ends.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  virtual void Assign(const TArborTreeColumns& source);
  virtual bool Equals(const TArborTreeColumns& other) const;

  bool IsValidColumn(TColumnIndex column) const { return column >= 0 && column < Count(); }
  TColumnIndex FirstVisibleColumn(bool considerAllowFocus = false) const;
  TColumnIndex LastVisibleColumn(bool considerAllowFocus = false) const;
  TColumnIndex NextColumn(TColumnIndex column) const;
  TColumnIndex PreviousColumn(TColumnIndex column) const;
  TColumnIndex NextVisibleColumn(TColumnIndex column, bool considerAllowFocus = false) const;
  TColumnIndex PreviousVisibleColumn(TColumnIndex column, bool considerAllowFocus = false) const;
  int VisibleFixedWidth() const;
  int TotalVisibleWidth() const;
  int AverageScrollWidth() const;
  void ColumnBounds(TColumnIndex column, int& left, int& right) const;
  virtual TColumnIndex ColumnFromPoint(TPoint p, bool relative = true) const;
  virtual TColumnIndex ColumnAtPosition(TColumnPosition position) const;
  TColumnIndex ColumnAndBoundsFromPoint(TPoint p, int& columnLeft, int& columnRight,
                                        bool relative = true) const;
  bool UpdateHoverColumn(TPoint p);
  TColumnIndex UpdateDownColumn(TPoint p);
  bool SplitterResizeAllowed(TPoint p, TColumnIndex column);
  virtual void DoCanSplitterResize(TPoint p, TColumnIndex column, bool& allowed);
  virtual void HandleClick(TPoint p, TMouseButton button, bool force, bool dblClick);
  void FitAutoSizeColumn(TColumnIndex currentIndex, bool force);
  void ResizeColumnTo(TColumnIndex column, int newWidth);
  void RebuildPositions();
  void ResetPositions(bool rightToLeft);
  void SyncPositionMap();
  void MovePosition(TColumnIndex column, TColumnPosition newPosition);
  void AdjustPositionMap(TColumnIndex index);
  void UpdatePositions(bool force = false);
  // Called after every change notification (Item nil: many columns).
  virtual void Update(TArborTreeColumn* item);
  // Composes the header row for R (header band coordinates) with the
  // horizontal offset and draws it at R's top-left corner.
  virtual void PaintHeader(TArborCanvas& target, const TRect& r, int hOffset);
  // Paints the columns that intersect R at Target.
  virtual void PaintHeaderRow(TArborCanvas& target, TRect r, TPoint targetPoint, int rtlOffset);
  void DrawHeaderText(TArborCanvas& canvas, std::string caption, const TRect& bounds, bool enabled,
                      bool hot, uint32_t drawFormat, bool wrapCaption);

  const std::vector<TColumnIndex>& PositionMap() const { return positionMap_; }
  QImage& HeaderBitmap() { return headerBitmap_; }
  int DefaultWidth() const { return defaultWidth_; }
  void SetDefaultWidth(int value) { defaultWidth_ = value; }
  bool Clearing() const { return clearing_; }

  TColumnIndex HoverIndex = kNoColumn;
  TColumnIndex DownIndex = kNoColumn;
  TColumnIndex TrackIndex = kNoColumn;
  TColumnIndex ClickIndex = kNoColumn;
  bool CheckBoxHit = false;
  TColumnIndex DragIndex = kNoColumn;
  TColumnIndex DropTarget = kNoColumn;
  bool DropBefore = false;
  bool NeedPositionsFix = false;

 private:
  friend class TArborTreeColumn;
  // The steps of PaintHeaderRow: the band's background, the group row, the
  // paint information of one cell, the cell (frame, caption and glyphs) and
  // its header glyph.
  void PaintHeaderBackground(THeaderPaintInfo& info, const TRect& r, TPoint targetPoint,
                             bool advanced);
  void PaintGroupRow(TArborCanvas& target, const TRect& r, TPoint targetPoint, int rtlOffset);
  void DescribeHeaderCell(THeaderPaintInfo& info, TColumnIndex column, const TRect& cell);
  void PaintHeaderCell(THeaderPaintInfo& info, TColumnIndex column, const TRect& cell,
                       bool advanced);
  void PaintHeaderGlyph(const THeaderPaintInfo& info, const TRect& cell);
  TArborHeader* header_;
  QImage headerBitmap_;
  std::vector<std::unique_ptr<TArborTreeColumn>> items_;
  std::vector<TColumnIndex> positionMap_;
  int defaultWidth_ = 50;
  bool clearing_ = false;
  int updateCount_ = 0;
};

class TArborHeader {
 public:
  explicit TArborHeader(TBaseArborTree* owner);
  virtual ~TArborHeader();
  TArborHeader(const TArborHeader&) = delete;
  TArborHeader& operator=(const TArborHeader&) = delete;

  TBaseArborTree* Treeview() const { return owner_; }
  TArborTreeColumns& Columns() { return *columns_; }
  const TArborTreeColumns& Columns() const { return *columns_; }
  void SetColumns(const TArborTreeColumns& value) { columns_->Assign(value); }
  virtual void Assign(const TArborHeader& source);

  TColumnIndex AutoSizeIndex() const { return autoSizeIndex_; }
  void SetAutoSizeIndex(TColumnIndex value);
  TColor Background() const { return background_; }
  void SetBackground(TColor value);
  int DefaultHeight() const { return defaultHeight_; }
  void SetDefaultHeight(int value);
  const QFont& Font() const { return font_; }
  void SetFont(const QFont& value);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor value);
  TArborFixedAreaConstraints& FixedAreaConstraints() { return *constraints_; }
  int Height() const { return height_; }
  void SetHeight(int value);
  ArborImageList* Images() const { return images_; }
  void SetImages(ArborImageList* value);
  int ImagesWidth() const { return imagesWidth_; }
  void SetImagesWidth(int value);
  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex value);
  int MaxHeight() const { return maxHeight_; }
  void SetMaxHeight(int value);
  int MinHeight() const { return minHeight_; }
  void SetMinHeight(int value);
  TArborHeaderOptions Options() const { return options_; }
  void SetOptions(TArborHeaderOptions value);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* value) { popupMenu_ = value; }
  TColumnIndex SortColumn() const { return sortColumn_; }
  void SetSortColumn(TColumnIndex value);
  TSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TSortDirection value);
  TArborHeaderStyle Style() const { return style_; }
  void SetStyle(TArborHeaderStyle value);
  THeaderStates& States() { return states_; }

  // Columns are in use: the header has at least one column.
  bool UseColumns() const { return columns_->Count() > 0; }
  bool AllowFocus(TColumnIndex column) const;
  bool HasGroupRow() const;
  void InvalidateColumn(TColumnIndex column, bool expandToBorder = false);
  void InvalidateColumnWithGroup(TColumnIndex column);
  virtual void RecalculateHeaderArea();
  bool PointInHeader(TPoint p) const;
  bool PointOnHeightSplitter(TPoint p) const;
  virtual void ScaleBy(int m, int d);
  void AdjustLayoutScale(double first, double second);
  void AutoFitColumns(TSmartAutoFitType fitType = TSmartAutoFitType::smaUseColumnOption,
                      TColumnIndex rangeStartCol = kNoColumn, TColumnIndex rangeEndCol = kNoColumn);
  // The header's own font, sized in pixels for DesignTimePPI pixels per
  // inch, is scaled to the tree's resolution (a font in points follows the
  // screen by itself; one taken from the tree follows the tree's).
  virtual void FixDesignFontPPI(int designTimePPI);
  int ResizeColumns(int changeBy, TColumnIndex rangeStartCol, TColumnIndex rangeEndCol,
                    TArborColumnOptions options = TArborColumnOptions{
                        TArborColumnOption::coVisible});
  void RestoreColumns();
  void DistributeSpring();
  void ApplyFixedAreaConstraints();
  // The row height preset of the tree's density (doubled with hoGroupView).
  void SetDensityHeight(int value);
  // The parent font changed (the tree's font, when ParentFont is set).
  void ParentFontChanged();

  // Mouse and keyboard: every message of the tree comes here first (points
  // in the tree viewport's coordinates, the header band at the top); answers
  // whether the header handled it.
  virtual bool HandleHeaderMessage(TArborMessage& message);
  // Finds the column border under P (TrackIndex and the track point).
  bool FindColumnSplitter(TPoint p);
  bool HandleMouseMoveTracking(TArborMessage& message);
  bool IsOverColumnSplitter(TPoint p);
  bool HeightSplitterAllowed(TPoint p);
  void BeginColumnDrag(TPoint p, TPoint start);
  void UpdateDropTarget(TPoint p);
  // Any of the tracking and dragging states.
  bool Busy() const;
  TPoint TrackPoint() const { return trackPoint_; }

  // Event raisers.
  virtual void DoAfterAutoFitColumn(TColumnIndex column);
  virtual void DoAfterColumnWidthTracking(TColumnIndex column);
  virtual void DoAfterHeightTracking();
  virtual bool DoBeforeAutoFitColumn(TColumnIndex column, TSmartAutoFitType fitType);
  virtual void DoBeforeColumnWidthTracking(TColumnIndex column, TShiftState shift);
  virtual void DoBeforeHeightTracking(TShiftState shift);
  virtual void DoCanSplitterResize(TPoint p, bool& allowed);
  virtual bool DoColumnWidthDblClickResize(TColumnIndex column, TPoint p, TShiftState shift);
  virtual bool DoColumnWidthTracking(TColumnIndex column, TShiftState shift, TPoint& trackPoint,
                                     TPoint p);
  virtual QMenu* DoGetPopupMenu(TColumnIndex column, TPoint p);
  virtual bool DoHeightTracking(TPoint& p, TShiftState shift);
  virtual bool DoHeightDblClickResize(TPoint& p, TShiftState shift);
  virtual void DoSetSortColumn(TColumnIndex value);

 protected:
  // The class hook of the column set: made on first use, so a descendant
  // header's override is the one that runs.
  virtual std::unique_ptr<TArborTreeColumns> ColumnsClass();

 private:
  friend class TArborTreeColumn;
  friend class TArborTreeColumns;
  void SortAfterChange();
  // The steps of HandleHeaderMessage, one per message.
  bool SizeMessage();
  bool CancelMessage(TArborMessage& message);
  bool MouseMoveMessage(TArborMessage& message);
  bool ButtonDownMessage(TArborMessage& message);
  bool RightButtonUpMessage(TArborMessage& message);
  bool LeftButtonUpMessage(TArborMessage& message);
  bool DblClickMessage(TArborMessage& message);
  // A column dropped where the pointer was released (screen coordinates).
  void FinishColumnDrag(TPoint screen);
  void EndDragCursor();

  TBaseArborTree* owner_;
  LazyPart<TArborTreeColumns> columns_{[this] { return ColumnsClass(); }};
  TColumnIndex autoSizeIndex_ = 0;
  TColor background_ = clBtnFace;
  int defaultHeight_ = 25;
  QFont font_;
  TColor fontColor_ = clBtnText;
  std::unique_ptr<TArborFixedAreaConstraints> constraints_;
  int height_ = 25;
  QPointer<ArborImageList> images_;
  int imagesWidth_ = 0;
  TColumnIndex mainColumn_ = kNoColumn;
  int maxHeight_ = 10000;
  int minHeight_ = 10;
  TArborHeaderOptions options_ = kDefaultHeaderOptions;
  bool parentFont_ = false;
  QPointer<QMenu> popupMenu_;
  TColumnIndex sortColumn_ = kNoColumn;
  TSortDirection sortDirection_ = TSortDirection::sdAscending;
  TArborHeaderStyle style_ = TArborHeaderStyle::hsFlatButtons;
  THeaderStates states_;
  int lastHeaderWidth_ = 0;
  // Where a drag started (screen), where tracking started and the point
  // from which a tracked width is measured.
  TPoint dragStart_;
  TPoint trackStart_;
  TPoint trackPoint_;
  bool dragCursorSet_ = false;
};

}  // namespace orvelle
