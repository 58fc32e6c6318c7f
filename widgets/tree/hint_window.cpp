/*
 * Sizes, places and paints the popup that carries a tree's hint. CalcHintRect comes first: it
 * copies the request, settles font, colour, alignment and reading direction, measures the text and
 * shifts the requested position. ActivateHint then stores the text, moves the rectangle onto the
 * screen and shows the window, and paintEvent draws from what those two left behind. Hiding wipes
 * the copied request and the text, so a hide between the two calls would leave the paint without
 * its node.
 */
#include "widgets/tree/hint_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <climits>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/draw_tree.h"
#include "widgets/tree/platform.h"

namespace orvelle {

namespace {

// Room around the text inside the frame.
constexpr int kHintPaddingX = 3;
constexpr int kHintPaddingY = 1;

}  // namespace

// A node's tooltip lies over the node's own text, right under the pointer, so the window must
// neither take the focus from the tree nor catch mouse events meant for it.
TArborTreeHintWindow::TArborTreeHintWindow() : QWidget(nullptr, Qt::ToolTip) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName("arborHintWindow");
  font_ = QToolTip::font();
}

TRect TArborTreeHintWindow::CalcHintRect(int maxWidth, const std::string& hint,
                                         const TArborHintData* data) {
  if (data == nullptr) return TRect{};
  hintData_ = *data;
  TBaseArborTree* tree = hintData_.Tree;
  if (tree == nullptr) return TRect{};
  // An owner-drawn hint brings its size with the request; returning here also leaves HintPos, font
  // and colour untouched.
  if (hintData_.Node != nullptr && hintData_.HintKind == TArborHintKind::vhkOwnerDraw &&
      dynamic_cast<TCustomArborDrawTree*>(tree) != nullptr) {
    return hintData_.HintRect;
  }
  // Reading direction and alignment of the node's column.
  TArborTreeColumns& columns = tree->Header().Columns();
  if (hintData_.Column <= kNoColumn || !columns.IsValidColumn(hintData_.Column)) {
    rightToLeft_ = tree->UseRightToLeftAlignment();
    alignment_ = tree->Alignment();
  } else {
    const TArborTreeColumn* c = columns.Items(hintData_.Column);
    rightToLeft_ = c->UsesRightToLeftReading();
    alignment_ = c->Alignment();
  }
  // A node's tooltip looks like its cell: the tree's font as the cell's
  // text handler styles it, in the tooltip colour.
  const QPalette tipPalette = QToolTip::palette();
  textColor_ = tipPalette.color(QPalette::ToolTipText);
  if (hintData_.Node != nullptr && tree->HintMode() == TArborHintMode::hmTooltip) {
    TArborCanvas canvas;
    canvas.Font().Assign(tree->font(), clInfoText);
    tree->PrepareTooltipFont(canvas, hintData_.Node, hintData_.Column);
    font_ = canvas.Font().Font();
  } else {
    font_ = QToolTip::font();
  }
  const QFontMetrics metrics(font_);
  const QString text = QString::fromStdString(hint);
  // Padding of 3 and a frame of 1 on each side come off the wrapping width: a maxWidth of 200
  // leaves 192 for the text. The lower bound of 1 keeps tiny widths valid.
  const int width = std::max(1, maxWidth - 2 * kHintPaddingX - 2);
  const QRect bounds =
      metrics.boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap | Qt::AlignLeft, text);
  // Text of 100 by 15 gives a window of 108 by 19; paintEvent's insets of 4 and 2 per side lead
  // back to 100 by 15.
  TRect r{0, 0, bounds.width() + 2 * kHintPaddingX + 2, bounds.height() + 2 * kHintPaddingY + 2};

  // Position.
  if (TArborHintInfo* info = hintData_.HintInfo; info != nullptr) {
    const int treeWidth = tree->viewport()->width();
    const bool tooltip = tree->HintMode() == TArborHintMode::hmTooltip;
    if (!(tooltip && r.Width() >= treeWidth)) {
      const QPoint origin = tree->viewport()->mapToGlobal(QPoint(0, 0));
      if (!rightToLeft_) {
        info->HintPos.X = std::max(info->HintPos.X, origin.x());
      } else if (tooltip && hintData_.Node != nullptr) {
        const QPoint right = tree->viewport()->mapToGlobal(
            QPoint(std::min(info->CursorRect.Right, tree->ClientWidth()), 0));
        info->HintPos.X = std::max(info->HintPos.X, right.x() - r.Width());
      } else {
        // Leaves the right edge 20 pixels right of the old position: a width of 120 moves X by
        // -100.
        info->HintPos.X -= r.Width() - 20;
      }
    }
  }
  return r;
}

void TArborTreeHintWindow::ActivateHint(TRect r, const std::string& hint) {
  hint_ = hint;
  QRect rect(r.Left, r.Top, r.Width(), r.Height());
  // Inside the screen the tree is on.
  QScreen* screen = QGuiApplication::screenAt(rect.topLeft());
  if (screen == nullptr && hintData_.Tree != nullptr) screen = hintData_.Tree->screen();
  if (screen != nullptr) {
    // Left and top are corrected last, so a hint larger than the screen keeps its top-left corner
    // visible. With an area ending at 1919, a hint 100 wide at 1900 moves to 1820.
    const QRect area = screen->availableGeometry();
    if (rect.right() > area.right()) rect.moveRight(area.right());
    if (rect.bottom() > area.bottom()) rect.moveBottom(area.bottom());
    if (rect.left() < area.left()) rect.moveLeft(area.left());
    if (rect.top() < area.top()) rect.moveTop(area.top());
  }
  setGeometry(rect);
  show();
  update();
}

void TArborTreeHintWindow::paintEvent(QPaintEvent* event) {
  (void)event;
  // Painting can run an OnDrawHint handler, and its exceptions must not unwind through Qt's event
  // dispatch.
  try {
    QPainter painter(this);
    TBaseArborTree* tree = hintData_.Tree;
    if (tree != nullptr && hintData_.Node != nullptr &&
        hintData_.HintKind == TArborHintKind::vhkOwnerDraw) {
      if (dynamic_cast<TCustomArborDrawTree*>(tree) != nullptr) {
        TArborCanvas canvas;
        canvas.SetPainter(&painter);
        canvas.Font().Assign(font(), clInfoText);
        tree->DoDrawHint(canvas, hintData_.Node, TRect{0, 0, width() - 2, height() - 2},
                         hintData_.Column);
        canvas.SetPainter(nullptr);
        return;
      }
    }
    const QPalette tipPalette = QToolTip::palette();
    painter.fillRect(rect(), tipPalette.color(QPalette::ToolTipBase));
    painter.setPen(tipPalette.color(QPalette::ToolTipText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(font_);
    painter.setPen(textColor_.isValid() ? textColor_ : tipPalette.color(QPalette::ToolTipText));
    // The switch mirrors left and right itself; without AlignAbsolute Qt would mirror them a
    // second time for a right-to-left painter.
    Qt::Alignment align = Qt::AlignTop | Qt::AlignAbsolute;
    switch (alignment_) {
      case TAlignment::taLeftJustify:
        align |= rightToLeft_ ? Qt::AlignRight : Qt::AlignLeft;
        break;
      case TAlignment::taRightJustify:
        align |= rightToLeft_ ? Qt::AlignLeft : Qt::AlignRight;
        break;
      case TAlignment::taCenter:
        align |= Qt::AlignHCenter;
        break;
    }
    painter.setLayoutDirection(rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(rect().adjusted(1 + kHintPaddingX, 1 + kHintPaddingY, -1 - kHintPaddingX,
                                     -1 - kHintPaddingY),
                     static_cast<int>(align) | Qt::TextWordWrap, QString::fromStdString(hint_));
  } catch (...) {
    ReportArborException("hint paint", "unexpected exception");
  }
}

void TArborTreeHintWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  hintData_ = TArborHintData{};
  hint_.clear();
}

}  // namespace orvelle
