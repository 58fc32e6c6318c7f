/*
 * Gives each event a callable type through which the tree or its header hands control to the
 * application and takes an answer back. Since the callables all return void, a handler answers by
 * writing to a reference parameter: the caller fills it with a default, runs the handler and reads
 * it again, so an untouched parameter keeps the default. Values and const references are input
 * only. Aliases of one signature, such as the change and free-node events, are a single C++ type,
 * so their handlers are interchangeable and cannot be told apart by overloading. An empty
 * std::function throws when called, so a caller has to test it first.
 */
#pragma once

// The signatures of the tree's events. Every event is a std::function member
// of the tree named as the event; Sender is the tree, or the header for the
// header's events.

#include <cstdint>
#include <functional>
#include <string>

#include "widgets/tree/tree_color.h"
#include "widgets/tree/tree_types.h"

namespace orvelle {
// Declared ahead because the two header paint events take it by reference, for which the full
// definition is not needed. It sits in a namespace block of its own, before the global Qt classes,
// and must stay in orvelle to name the same struct as its definition. The events differ in the
// elements that go with it: the query event gets them by reference, so a handler can choose which
// parts it will draw, while the advanced paint event gets a plain copy, where a change would be
// lost.
struct THeaderPaintInfo;
}  // namespace orvelle

// Must be declared outside the orvelle namespace; inside it the line would introduce a separate
// orvelle::QMenu that has nothing to do with Qt's class. The popup event takes a reference to the
// menu pointer, so a handler supplies a menu by assigning the pointer and not by filling an
// existing object. The pointer is a raw one and by itself transfers no ownership. A handler that
// builds or changes a menu has to include the Qt header itself.
class QMenu;
// The common base through which drag and drop names its partners, so a source or target can be any
// Qt object and not just a tree. The drag-over, drop and end-drag events receive a plain pointer,
// and a handler that needs the real type can use qobject_cast, which gives null for another type.
// The start-drag event differs: it takes a reference to the pointer, so the handler can put its
// own drag object there.
class QObject;

namespace orvelle {

// Passed by non-const reference to the painting and measuring events, because drawing or choosing
// a font alters the canvas. Several of these events carry a flag beside it, such as customDraw,
// defaultDraw, handled or done, through which the handler tells the caller what it did or wants.
// Measuring events return their result in an int reference instead, such as nodeHeight, extent or
// nodeWidth. The rectangles are mostly input; in the before-cell-paint event cellRect is a copy,
// while contentRect is a reference the handler can alter.
class TArborCanvas;
// The sender of the header's events, where the tree's events pass the tree. The splitter check in
// TArborTreeColumns shows the exchange: it passes its header, the point, the column and the flag
// allowed, which already holds the built-in answer. For a visible, resizable column that is true;
// if the handler writes false, SplitterResizeAllowed returns false, and with no handler set it
// stays true.
class TArborHeader;
// Only the header paint event hands out the column object itself; the other column events pass a
// TColumnIndex. The two behave differently over time. An index is the column's place in the set,
// not its position on screen, and it shifts when a lower one is deleted: after column 1 is
// removed, the former column 3 has index 2. A pointer keeps naming the same column but dangles
// once that column is deleted. Neither should be kept across changes to the columns without
// allowing for this.
class TArborTreeColumn;
// Needed by the extended image event, which takes a reference to the list pointer besides the
// image index. A handler can thus choose the list as well as the image in it, and the index has to
// fit the list it leaves in the pointer. The plain image event has no such parameter, so its
// handler can set just the index and the ghosted flag.
class ArborImageList;
// Reaches the draw-cell event as a const reference, so a handler can read the state of the
// painting but cannot replace its fields, and the event has no flag to report back with. Declaring
// it here spares the users of this header the definition; a handler that looks inside must include
// the one that defines it. The keyword struct should match that definition, as some compilers warn
// about a mix with class.
struct TArborPaintContext;

using TArborTreeEvent = std::function<void(TBaseArborTree* sender)>;
using TArborNodeEvent = std::function<void(TBaseArborTree* sender, PArborNode node)>;
using TArborNodeAllowEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, bool& allowed)>;
using TArborHeaderEvent = std::function<void(TArborHeader* sender)>;
using TArborHeaderColumnEvent = std::function<void(TArborHeader* sender, TColumnIndex column)>;

using TArborAddToSelectionEvent = TArborNodeEvent;
using TArborRemoveFromSelectionEvent = TArborNodeEvent;
using TArborChangeEvent = TArborNodeEvent;
using TArborChangingEvent = TArborNodeAllowEvent;
using TArborFreeNodeEvent = TArborNodeEvent;
using TArborNodeMovedEvent = TArborNodeEvent;
using TArborNodeCopiedEvent = TArborNodeEvent;
using TArborAdvancedHeaderPaintEvent = std::function<void(
    TArborHeader* sender, THeaderPaintInfo& paintInfo, THeaderPaintElements elements)>;
using TArborHeaderPaintQueryElementsEvent = std::function<void(
    TArborHeader* sender, THeaderPaintInfo& paintInfo, THeaderPaintElements& elements)>;
using TArborAfterCellPaintEvent =
    std::function<void(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                       TColumnIndex column, const TRect& cellRect)>;
using TArborAfterGetMaxColumnWidthEvent =
    std::function<void(TArborHeader* sender, TColumnIndex column, int& maxWidth)>;
using TArborItemEvent = std::function<void(TBaseArborTree* sender, TArborCanvas& canvas,
                                           PArborNode node, const TRect& itemRect)>;
using TArborPaintEvent = std::function<void(TBaseArborTree* sender, TArborCanvas& canvas)>;
using TArborBeforeAutoFitColumnEvent = std::function<void(
    TArborHeader* sender, TColumnIndex column, TSmartAutoFitType& fitType, bool& allowed)>;
using TArborBeforeAutoFitColumnsEvent =
    std::function<void(TArborHeader* sender, TSmartAutoFitType& fitType)>;
using TArborBeforeCellPaintEvent = std::function<void(
    TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node, TColumnIndex column,
    TArborCellPaintMode mode, TRect cellRect, TRect& contentRect)>;
using TArborBeforeColumnWidthTrackingEvent =
    std::function<void(TArborHeader* sender, TColumnIndex column, TShiftState shift)>;
using TArborBeforeDrawLineImageEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, int level, int& posX)>;
using TArborBeforeGetMaxColumnWidthEvent =
    std::function<void(TArborHeader* sender, TColumnIndex column, bool& useSmartColumnWidth)>;
using TArborBeforeHeaderHeightTrackingEvent =
    std::function<void(TArborHeader* sender, TShiftState shift)>;
using TArborBeforeItemEraseEvent =
    std::function<void(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                       const TRect& itemRect, TColor& itemColor, TItemEraseAction& eraseAction)>;
using TArborBeforeItemPaintEvent =
    std::function<void(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                       const TRect& itemRect, bool& customDraw)>;
using TArborCanSplitterResizeColumnEvent =
    std::function<void(TArborHeader* sender, TPoint p, TColumnIndex column, bool& allowed)>;
using TArborCanSplitterResizeHeaderEvent =
    std::function<void(TArborHeader* sender, TPoint p, bool& allowed)>;
using TArborCanSplitterResizeNodeEvent = std::function<void(
    TBaseArborTree* sender, TPoint p, PArborNode node, TColumnIndex column, bool& allowed)>;
using TArborCheckChangingEvent = std::function<void(TBaseArborTree* sender, PArborNode node,
                                                    TCheckState& newState, bool& allowed)>;
using TArborColumnClickEvent =
    std::function<void(TBaseArborTree* sender, TColumnIndex column, TShiftState shift)>;
using TArborColumnWidthDblClickResizeEvent = std::function<void(
    TArborHeader* sender, TColumnIndex column, TShiftState shift, TPoint p, bool& allowed)>;
using TArborColumnWidthTrackingEvent =
    std::function<void(TArborHeader* sender, TColumnIndex column, TShiftState shift,
                       TPoint& trackPoint, TPoint p, bool& allowed)>;
using TArborCompareEvent = std::function<void(TBaseArborTree* sender, PArborNode node1,
                                              PArborNode node2, TColumnIndex column, int& result)>;
using TArborContextPopupEvent =
    std::function<void(TBaseArborTree* sender, TPoint mousePos, bool& handled)>;
using TArborDragAllowedEvent = std::function<void(TBaseArborTree* sender, PArborNode node,
                                                  TColumnIndex column, bool& allowed)>;
using TArborDragOverEvent =
    std::function<void(TBaseArborTree* sender, QObject* source, TShiftState shift, TDragState state,
                       TPoint pt, TDropMode mode, bool& accept)>;
using TArborDragDropEvent = std::function<void(TBaseArborTree* sender, QObject* source,
                                               TShiftState shift, TPoint pt, TDropMode mode)>;
using TArborDrawHintEvent = std::function<void(TBaseArborTree* sender, TArborCanvas& hintCanvas,
                                               PArborNode node, TRect r, TColumnIndex column)>;
using TArborDrawTextEvent = std::function<void(
    TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node, TColumnIndex column,
    const std::string& cellText, const TRect& cellRect, bool& defaultDraw)>;
using TArborEndDragEvent =
    std::function<void(TBaseArborTree* sender, QObject* target, int x, int y)>;
using TArborStartDragEvent = std::function<void(TBaseArborTree* sender, QObject*& dragObject)>;
using TArborOperationEvent =
    std::function<void(TBaseArborTree* sender, TArborOperationKind operation)>;
using TArborFocusChangeEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TColumnIndex column)>;
using TArborFocusChangingEvent =
    std::function<void(TBaseArborTree* sender, PArborNode oldNode, PArborNode newNode,
                       TColumnIndex oldColumn, TColumnIndex newColumn, bool& allowed)>;
using TArborGetCellIsEmptyEvent = std::function<void(TBaseArborTree* sender, PArborNode node,
                                                     TColumnIndex column, bool& isEmpty)>;
using TArborGetCursorEvent = std::function<void(TBaseArborTree* sender, TCursor& cursor)>;
using TArborGetHeaderCursorEvent = std::function<void(TArborHeader* sender, TCursor& cursor)>;
using TVSTGetTextEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TColumnIndex column,
                       TVSTTextType textType, std::string& cellText)>;
using TArborPaintText =
    std::function<void(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                       TColumnIndex column, TVSTTextType textType)>;
using TArborHelpContextEvent = std::function<void(TBaseArborTree* sender, PArborNode node,
                                                  TColumnIndex column, int& helpContext)>;
using TArborHintKindEvent = std::function<void(TBaseArborTree* sender, PArborNode node,
                                               TColumnIndex column, TArborHintKind& kind)>;
using TArborGetHintSizeEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TColumnIndex column, TRect& r)>;
using TArborGetImageEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TArborImageKind kind,
                       TColumnIndex column, bool& ghosted, int& imageIndex)>;
using TArborGetImageExEvent = std::function<void(
    TBaseArborTree* sender, PArborNode node, TArborImageKind kind, TColumnIndex column,
    bool& ghosted, int& imageIndex, ArborImageList*& imageList)>;
using TArborGetImageTextEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TArborImageKind kind,
                       TColumnIndex column, std::string& imageText)>;
using TArborGetHintEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TColumnIndex column,
                       TArborTooltipLineBreakStyle& lineBreakStyle, std::string& hintText)>;
using TArborGetNodeDataSizeEvent = std::function<void(TBaseArborTree* sender, int& nodeDataSize)>;
using TArborPopupEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TColumnIndex column, TPoint p,
                       bool& askParent, QMenu*& popupMenu)>;
using TArborHeaderClickEvent =
    std::function<void(TArborHeader* sender, const TArborHeaderHitInfo& hitInfo)>;
using TArborHeaderDraggedEvent =
    std::function<void(TArborHeader* sender, TColumnIndex column, int oldPosition)>;
using TArborHeaderDraggedOutEvent =
    std::function<void(TArborHeader* sender, TColumnIndex column, TPoint dropPosition)>;
using TArborHeaderDraggingEvent =
    std::function<void(TArborHeader* sender, TColumnIndex column, bool& allowed)>;
using TArborHeaderPaintEvent =
    std::function<void(TArborHeader* sender, TArborCanvas& canvas, TArborTreeColumn* column,
                       const TRect& r, bool hover, bool pressed, TArborDropMarkMode dropMark)>;
using TArborHeaderHeightTrackingEvent =
    std::function<void(TArborHeader* sender, TPoint& p, TShiftState shift, bool& allowed)>;
using TArborHeaderMouseEvent =
    std::function<void(TArborHeader* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TArborHeaderMouseMoveEvent =
    std::function<void(TArborHeader* sender, TShiftState shift, int x, int y)>;
using TArborHotNodeChangeEvent =
    std::function<void(TBaseArborTree* sender, PArborNode oldNode, PArborNode newNode)>;
using TArborIncrementalSearchEvent = std::function<void(
    TBaseArborTree* sender, PArborNode node, const std::string& searchText, int& result)>;
using TArborInitChildrenEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, uint32_t& childCount)>;
using TArborInitNodeEvent =
    std::function<void(TBaseArborTree* sender, PArborNode parentNode, PArborNode node,
                       TArborNodeInitStates& initialStates)>;
using TArborKeyActionEvent = std::function<void(TBaseArborTree* sender, TVirtualKey& charCode,
                                                TShiftState& shift, bool& doDefault)>;
using TArborKeyEvent =
    std::function<void(TBaseArborTree* sender, TVirtualKey& key, TShiftState shift)>;
using TArborKeyPressEvent = std::function<void(TBaseArborTree* sender, char& key)>;
using TArborUTF8KeyPressEvent = std::function<void(TBaseArborTree* sender, std::string& utf8Key)>;
using TArborMeasureItemEvent = std::function<void(TBaseArborTree* sender, TArborCanvas& canvas,
                                                  PArborNode node, int& nodeHeight)>;
using TArborMeasureTextEvent =
    std::function<void(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                       TColumnIndex column, const std::string& cellText, int& extent)>;
using TArborMouseEvent = std::function<void(TBaseArborTree* sender, TMouseButton button,
                                            TShiftState shift, int x, int y)>;
using TArborMouseMoveEvent =
    std::function<void(TBaseArborTree* sender, TShiftState shift, int x, int y)>;
using TArborMouseWheelEvent = std::function<void(TBaseArborTree* sender, TShiftState shift,
                                                 int wheelDelta, TPoint mousePos, bool& handled)>;
using TVSTNewTextEvent = std::function<void(TBaseArborTree* sender, PArborNode node,
                                            TColumnIndex column, const std::string& newText)>;
using TArborNodeClickEvent = std::function<void(TBaseArborTree* sender, const THitInfo& hitInfo)>;
using TArborNodeCopyingEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, PArborNode target, bool& allowed)>;
using TArborNodeMovingEvent = TArborNodeCopyingEvent;
using TArborNodeHeightDblClickResizeEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TColumnIndex column,
                       TShiftState shift, TPoint p, bool& allowed)>;
using TArborNodeHeightTrackingEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TColumnIndex column,
                       TShiftState shift, TPoint& trackPoint, TPoint p, bool& allowed)>;
using TArborBackgroundPaintEvent = std::function<void(TBaseArborTree* sender, TArborCanvas& canvas,
                                                      const TRect& r, bool& handled)>;
using TArborScrollEvent = std::function<void(TBaseArborTree* sender, int deltaX, int deltaY)>;
using TVSTShortenStringEvent = std::function<void(
    TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node, TColumnIndex column,
    const std::string& s, int textSpace, std::string& result, bool& done)>;
using TArborScrollBarShowEvent = std::function<void(TBaseArborTree* sender, int bar, bool show)>;
using TArborStateChangeEvent =
    std::function<void(TBaseArborTree* sender, TArborTreeStates enter, TArborTreeStates leave)>;
using TArborStructureChangeEvent =
    std::function<void(TBaseArborTree* sender, PArborNode node, TChangeReason reason)>;
using TArborUpdatingEvent = std::function<void(TBaseArborTree* sender, TArborUpdateState state)>;
using TArborDrawCellEvent =
    std::function<void(TBaseArborTree* sender, const TArborPaintContext& paintInfo)>;
using TArborGetContentMarginEvent =
    std::function<void(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                       TColumnIndex column, TArborContentMarginKind marginType, TPoint& margin)>;
using TArborMeasureCellWidthEvent =
    std::function<void(TBaseArborTree* sender, TArborCanvas& canvas, PArborNode node,
                       TColumnIndex column, int& nodeWidth)>;

}  // namespace orvelle
