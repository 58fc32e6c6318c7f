// The input half of the view core: keys, mouse, wheel, selection, the
// scroll bar's thumb and track, auto-scrolling and the caret.
//
// A true answer of the document's mouse operations means that :hover,
// :active or :focus changed; rules of those states may change sizes (a bold
// hovered link), so the view lays out again before it paints.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/paint/html_view_core.h"

namespace orvelle {

namespace {

// Holds the document's event guard for one input operation, so that what a
// click or key handler frees or loads waits until the operation is over.
class TInputScope {
 public:
  // A null document leaves the guard empty, so KeyDown and TextInput can open a scope before they
  // have checked document_.
  explicit TInputScope(TVellumDocument* document) {
    if (document != nullptr) guard_.emplace(*document);
  }

 private:
  // Released when the scope's block closes. The callers open a block of their own for it, so that
  // RunDeferred runs after the release.
  std::optional<TVellumDocument::EventGuard> guard_;
};

}  // namespace

// Turns host pixels into the view's unscaled pixels by dividing by the effective scale and
// rounding to the nearest integer: at scale 1.5, x = 100 becomes 67. The scale must not be zero.
// Adding the rounded scroll_y_ to dy then gives the y inside the document.
void TVellumHtmlViewCore::ViewPoint(int x, int y, int& dx, int& dy) const {
  const double scale = GetEffectiveScale();
  dx = static_cast<int>(std::lround(x / scale));
  dy = static_cast<int>(std::lround(y / scale));
}

// Tells MouseDown and ApplyDrag whether a press or drag belongs to the focused element's own text
// or to the page's selection.
bool TVellumHtmlViewCore::FocusedInput() const {
  if (!document_) return false;
  const TVellumElement* focused = document_->Focused();
  return focused != nullptr && focused->IsFocusable();
}

// Called after typing or a press may have moved the caret, so that the input method's window can
// follow it. Host callbacks are optional, hence the test.
void TVellumHtmlViewCore::UpdateIme() {
  if (Host.UpdateImePosition) Host.UpdateImePosition();
}

// Offers the key in a fixed order: Tab moves the focus, then the document's focused content may
// take it, then come the Ctrl shortcuts and last the scroll keys. Asking the document before the
// rest lets an edit field use Ctrl+A or the arrows for itself. False tells the host that the key
// is still free.
bool TVellumHtmlViewCore::KeyDown(TVirtualKey key, TShiftState shift, bool ctrl) {
  bool handled = false;
  {
    TInputScope scope(document_.get());
    if (key == TVirtualKey::vkTab && document_) {
      // Wrapping around inside the page would keep the keyboard in it for
      // good: past its last element the focus leaves for the host's next
      // control.
      const bool moved = shift.contains(TShiftStateFlag::ssShift)
                             ? document_->FocusPrevious(TVellumFocusWrap::fwStop)
                             : document_->FocusNext(TVellumFocusWrap::fwStop);
      if (moved) {
        RestartCaret();
      } else {
        // Drops the focus, so that no element of the page stays focused once the host's next
        // control has the keyboard; the false result lets the host move on.
        document_->SetFocus(nullptr);
      }
      Invalidate();
      handled = moved;
    } else if (document_ && document_->KeyDown(key, shift)) {
      RestartCaret();
      UpdateIme();
      Invalidate();
      handled = true;
    } else if (ctrl && key == TVirtualKey::vkA) {
      // The shortcut counts as handled even without a document.
      if (document_) {
        document_->SelectAll();
        Invalidate();
      }
      handled = true;
    } else if (ctrl && key == TVirtualKey::vkC) {
      // Without a selection the clipboard keeps its content, yet the key is still consumed.
      if (document_ && document_->HasSelection() && Host.CopyToClipboard) {
        Host.CopyToClipboard(document_->GetSelectedText());
      }
      handled = true;
    } else if (ctrl && key == TVirtualKey::vk0) {
      SetZoom(1.0);
      handled = true;
    } else {
      const float h = ViewHeight();
      // The largest scroll offset: content of 1000 in a view of 300 gives 700, and content shorter
      // than the view gives 0.
      const float range = std::max(0.0f, content_height_ - h);
      // Stays empty for a key that does not scroll, which leaves the key unhandled.
      std::optional<float> offset;
      switch (key) {
        case TVirtualKey::vkPrior:
          offset = scroll_y_ - h;
          break;
        case TVirtualKey::vkNext:
          offset = scroll_y_ + h;
          break;
        case TVirtualKey::vkUp:
          offset = scroll_y_ - kArrowKeyPixels;
          break;
        case TVirtualKey::vkDown:
          offset = scroll_y_ + kArrowKeyPixels;
          break;
        case TVirtualKey::vkHome:
          offset = 0;
          break;
        case TVirtualKey::vkEnd:
          offset = range;
          break;
        default:
          break;
      }
      if (offset) {
        // Keeps the target within the page: with a range of 700 and a view of 300, Page Down at
        // 500 asks for 800 and gets 700.
        const float value = std::clamp(*offset, 0.0f, range);
        const bool fading = scrollbar_.Mode == TVellumScrollbarMode::smFading;
        // At the end of the page nothing moves and nothing is repainted, but the key below still
        // counts as handled.
        if (value != scroll_y_) {
          if (fading) ShowScrollbar();
          SetScrollY(value);
          Invalidate();
        }
        if (fading) StartScrollbarFade();
        handled = true;
      }
    }
  }
  // Has to come after the scope's block: work held back by the guard can run now, and what it
  // loads may replace the document. From here on the method uses just its local result.
  RunDeferred();
  return handled;
}

// Empty text is refused before the document sees it. True means that the document took the text,
// and then the caret is shown at once and the view repainted.
bool TVellumHtmlViewCore::TextInput(const std::string& text) {
  bool handled = false;
  {
    TInputScope scope(document_.get());
    if (!text.empty() && document_ && document_->TextInput(text)) {
      RestartCaret();
      UpdateIme();
      Invalidate();
      handled = true;
    }
  }
  RunDeferred();
  return handled;
}

// Tests the scroll bar before the page, so a press on it neither reaches an element nor starts a
// selection. A press on the page goes to the document first; the focus that results decides
// whether a drag selects in the focused element or in the page.
void TVellumHtmlViewCore::MouseDown(bool left, bool double_click, int x, int y) {
  // Comes before the button test, so a press of another button focuses the view too.
  if (Host.SetFocus) Host.SetFocus();
  if (!left || !document_) return;
  int dx = 0, dy = 0;
  ViewPoint(x, y, dx, dy);
  const float w = ViewWidth(), h = ViewHeight();
  // The sensitive strip is the bar plus its margin on both sides: with a view width of 800, a bar
  // of 8 and margins of 2 it starts at x = 788.
  if (ScrollbarVisible() && h < content_height_ &&
      dx >= std::lround(w) - scrollbar_.Width - 2 * scrollbar_.Margin) {
    const TVellumScrollbarGeometry g = ScrollbarGeometry();
    if (g.ThumbTop <= dy && dy < g.ThumbTop + g.ThumbLength) {
      thumb_dragging_ = true;
      // Remembers where the thumb was gripped: a press at 130 on a thumb starting at 100 stores
      // 30. MouseMove subtracts it, so the thumb does not jump to the pointer.
      thumb_grab_offset_ = static_cast<float>(dy) - g.ThumbTop;
    } else {
      // A press on the track moves by one view height towards the pointer; ClampScroll stops it at
      // the page's ends.
      const float offset = dy < g.ThumbTop ? scroll_y_ - h : scroll_y_ + h;
      SetScrollY(ClampScroll(offset));
    }
    Invalidate();
    return;
  }
  {
    TInputScope scope(document_.get());
    TVellumDocument& document = *document_;
    const int doc_y = dy + static_cast<int>(std::lround(scroll_y_));
    // A drag's horizontal moves count from the press, not from where an
    // earlier drag ended (they speed auto-scrolling up).
    last_mouse_x_ = dx;
    last_mouse_y_ = dy;
    // The list is a member shared by the mouse operations, so boxes of an earlier one must go
    // first.
    redraw_boxes_.clear();
    if (document.OnLButtonDown(redraw_boxes_, dx, doc_y, dx, dy)) InvalidateLayout();
    // Asked after OnLButtonDown, because that call may have moved the focus.
    if (FocusedInput()) {
      if (double_click) document.DoubleClickFocused();
      selecting_ = true;
      RestartCaret();
      UpdateIme();
      Invalidate();
    } else if (document.Pressed() == nullptr || !document.Pressed()->IsReplaced()) {
      // A press on a replaced element does not get here: the page's selection stays and no drag
      // begins.
      if (document.HasSelection()) {
        document.ClearSelection();
        Invalidate();
      }
      if (double_click) {
        if (document.SelectElementText(dx, doc_y)) {
          // Makes ApplyDrag extend from the anchor of the text just selected for as long as the
          // button is held.
          word_select_ = true;
          selecting_ = true;
          Invalidate();
        }
      } else {
        word_select_ = false;
        document.SelectionStart(dx, doc_y, dx, dy);
        selecting_ = true;
      }
    }
  }
  RunDeferred();
}

// Extends the selection to a point of the view. MouseMove calls it with the pointer's position,
// the auto-scroll timer with the last known one. As it reads scroll_y_ anew, the same point
// reaches further after scrolling: dy = 290 means 390 at offset 100 and 410 at offset 120. The
// callers make sure that document_ is set.
bool TVellumHtmlViewCore::ApplyDrag(int dx, int dy) {
  const int doc_y = dy + static_cast<int>(std::lround(scroll_y_));
  if (FocusedInput()) return document_->MouseMoveFocused(dx, doc_y);
  if (word_select_) {
    return document_->SelectionExtendFromAnchor(dx, doc_y, dx, dy);
  }
  return document_->SelectionExtend(dx, doc_y, dx, dy);
}

// While the thumb is dragged the page sees no moves at all. Otherwise the move updates the bar's
// hover state, the document's hover state and the cursor, and extends a running selection.
void TVellumHtmlViewCore::MouseMove(int x, int y) {
  int dx = 0, dy = 0;
  ViewPoint(x, y, dx, dy);
  const float w = ViewWidth(), h = ViewHeight();
  if (thumb_dragging_) {
    const TVellumScrollbarGeometry g = ScrollbarGeometry();
    const float m = static_cast<float>(scrollbar_.Margin);
    // The std::max keeps the upper bound from falling below the lower one when the thumb is longer
    // than the track; std::clamp requires that order.
    const float top = std::clamp(static_cast<float>(dy) - thumb_grab_offset_, m,
                                 std::max(m, m + g.TrackLength - g.ThumbLength));
    // Maps the thumb's place to a scroll offset: with margin 2, track 200, thumb 50 and range 600,
    // a top of 77 gives 75 / 150 * 600 = 300. A thumb that fills the track gives 0 instead of a
    // division by zero.
    const float offset = g.ThumbLength < g.TrackLength
                             ? (top - m) / (g.TrackLength - g.ThumbLength) * g.Range
                             : 0.0f;
    const float value = ClampScroll(offset);
    if (value != scroll_y_) {
      SetScrollY(value);
      Invalidate();
    }
    return;
  }
  if (!document_) return;
  if (scrollbar_.Mode == TVellumScrollbarMode::smFading) {
    // The hover strip may be wider than the strip that takes presses, so the bar can appear before
    // the pointer reaches it.
    const long zone = std::max<long>(kScrollbarHoverZone, scrollbar_.Width + 2 * scrollbar_.Margin);
    const bool over = h < content_height_ && dx >= std::lround(w) - zone;
    // Acts on entering and leaving only, so moves inside the strip do not start the show or the
    // fade again.
    if (over && !scrollbar_hovered_) {
      scrollbar_hovered_ = true;
      ShowScrollbar();
    } else if (!over && scrollbar_hovered_) {
      scrollbar_hovered_ = false;
      StartScrollbarFade();
    }
  }
  {
    TInputScope scope(document_.get());
    const int doc_y = dy + static_cast<int>(std::lround(scroll_y_));
    redraw_boxes_.clear();
    if (document_->OnMouseOver(redraw_boxes_, dx, doc_y, dx, dy)) InvalidateLayout();
    // Follows OnMouseOver, so that a cursor set during that call is the one shown.
    UpdateCursor();
    if (selecting_) {
      // Must be taken before last_mouse_x_ is overwritten.
      const int delta = std::abs(dx - last_mouse_x_);
      last_mouse_x_ = dx;
      last_mouse_y_ = dy;
      UpdateAutoScroll(dy, delta, h);
      if (ApplyDrag(dx, dy)) Invalidate();
    }
  }
  RunDeferred();
}

// Ends whichever drag MouseDown began. A thumb drag ends without telling the document, which did
// not see its press either.
void TVellumHtmlViewCore::MouseUp(bool left, int x, int y) {
  if (!left) return;
  if (thumb_dragging_) {
    thumb_dragging_ = false;
    if (scrollbar_.Mode == TVellumScrollbarMode::smFading) StartScrollbarFade();
    return;
  }
  if (!document_) return;
  int dx = 0, dy = 0;
  ViewPoint(x, y, dx, dy);
  {
    TInputScope scope(document_.get());
    StopAutoScroll();
    selecting_ = false;
    word_select_ = false;
    // The selection is closed first; whether it holds text then decides between a finished drag
    // and a click.
    document_->SelectionEnd();
    if (document_->HasSelection()) {
      // A drag that selected text is not a click.
      Invalidate();
    } else {
      const int doc_y = dy + static_cast<int>(std::lround(scroll_y_));
      redraw_boxes_.clear();
      if (document_->OnLButtonUp(redraw_boxes_, dx, doc_y, dx, dy)) InvalidateLayout();
    }
  }
  RunDeferred();
}

// Stops the auto-scroll but keeps selecting_, so a drag goes on when the pointer comes back with
// further moves.
void TVellumHtmlViewCore::MouseLeave() {
  StopAutoScroll();
  if (scrollbar_hovered_) {
    scrollbar_hovered_ = false;
    if (scrollbar_.Mode == TVellumScrollbarMode::smFading) StartScrollbarFade();
  }
  if (document_) {
    {
      TInputScope scope(document_.get());
      redraw_boxes_.clear();
      if (document_->OnMouseLeave(redraw_boxes_)) InvalidateLayout();
    }
    RunDeferred();
  }
  // Also runs without a document.
  if (Host.SetCursor) Host.SetCursor(TVellumCursorKind::ckDefault);
}

bool TVellumHtmlViewCore::MouseWheel(int delta, bool ctrl, int x, int y) {
  // A stamp of 0 means no block. While one lasts, wheel events are swallowed and each renews the
  // stamp, so the block ends only after a pause of at least kWheelBlockMs.
  if (wheel_block_stamp_ != 0 && Host.GetTickCount) {
    const uint64_t now = Host.GetTickCount();
    if (now - wheel_block_stamp_ < kWheelBlockMs) {
      wheel_block_stamp_ = now;
      return true;
    }
    wheel_block_stamp_ = 0;
  }
  if (ctrl) {
    SetZoom(delta > 0 ? zoom_ * kWheelZoomFactor : zoom_ / kWheelZoomFactor);
    return true;
  }
  if (document_) {
    bool scrolled = false;
    {
      TInputScope scope(document_.get());
      // The document goes first, so that something scrollable inside the page can use the wheel;
      // otherwise the whole view scrolls below.
      scrolled = document_->OnMouseWheel(delta, x, y + static_cast<int>(std::lround(scroll_y_)));
    }
    if (scrolled) {
      Invalidate();
      RunDeferred();
      return true;
    }
  }
  // A positive delta scrolls up. Dividing as float lets fine wheels that send less than a full
  // notch move by a matching part of kWheelNotchPixels.
  const float offset =
      ClampScroll(scroll_y_ - static_cast<float>(delta) / kWheelNotchDelta * kWheelNotchPixels);
  const bool fading = scrollbar_.Mode == TVellumScrollbarMode::smFading;
  if (offset != scroll_y_) {
    if (fading) ShowScrollbar();
    SetScrollY(offset);
    Invalidate();
  }
  if (fading) StartScrollbarFade();
  return true;
}

// --- Auto-scroll -------------------------------------------------------------------------

void TVellumHtmlViewCore::UpdateAutoScroll(int y, int delta, float h) {
  // In such a low view the upper and lower edge zones would meet or overlap: with an edge of 20, a
  // height up to 40 starts nothing.
  if (h <= 2.0f * auto_scroll_edge_) return;
  int direction = 0;
  if (y < auto_scroll_edge_) {
    direction = -1;
  } else if (y > std::lround(h) - auto_scroll_edge_) {
    direction = 1;
  } else {
    StopAutoScroll();
    return;
  }
  // Sideways shaking of the pointer raises the speed, one level for each move that is wide enough.
  if (delta >= auto_scroll_move_threshold_ && auto_scroll_level_ < auto_scroll_max_level_) {
    ++auto_scroll_level_;
  }
  // With a base of 4 and level 2, the step is (2 + 1) * 4 = 12 downwards or -12 upwards.
  auto_scroll_step_ = static_cast<float>((auto_scroll_level_ + 1) * auto_scroll_base_ * direction);
  if (!auto_scroll_timer_->Running()) auto_scroll_timer_->Start();
}

// Resets step and level as well, so the next auto-scroll begins at the base speed. May be called
// when the timer is not running.
void TVellumHtmlViewCore::StopAutoScroll() {
  if (auto_scroll_timer_->Running()) auto_scroll_timer_->Stop();
  auto_scroll_step_ = 0;
  auto_scroll_level_ = 0;
}

// Scrolls by one step and then repeats the drag at the last pointer position, so the selection
// grows even while the mouse rests.
void TVellumHtmlViewCore::AutoScrollTimerTick() {
  if (!document_ || !selecting_) {
    StopAutoScroll();
    return;
  }
  const float offset = ClampScroll(scroll_y_ + auto_scroll_step_);
  // The clamped offset did not change: the page's end is reached.
  if (offset == scroll_y_) {
    StopAutoScroll();
    return;
  }
  SetScrollY(offset);
  // The speed decays by one level per tick unless new sideways moves renew it: with base 4 and
  // level 3 the steps are 16, 12, 8 and then 4.
  if (auto_scroll_level_ > 0) {
    --auto_scroll_level_;
    const float sign = auto_scroll_step_ < 0 ? -1.0f : 1.0f;
    auto_scroll_step_ = static_cast<float>((auto_scroll_level_ + 1) * auto_scroll_base_) * sign;
  }
  {
    TInputScope scope(document_.get());
    // Must follow SetScrollY, whose offset it uses. Its answer is not needed, since the scrolling
    // requires a repaint anyway.
    ApplyDrag(last_mouse_x_, last_mouse_y_);
  }
  Invalidate();
  RunDeferred();
}

// --- Caret and cursor ----------------------------------------------------------------------

bool TVellumHtmlViewCore::GetFocusedCaret(float& x, float& y, float& height) const {
  return document_ && document_->GetFocusedCaret(x, y, height);
}

// Shows the caret at once and restarts the blink timer, so it does not vanish right after a key or
// click. Repainting is left to the caller.
void TVellumHtmlViewCore::RestartCaret() {
  if (container_) container_->SetCaretVisible(true);
  if (Host.RestartCaretTimer) Host.RestartCaretTimer();
}

// The counterpart to Tab leaving the page in KeyDown. Clearing the focus first makes the search
// start from the page's beginning or end, not from an element focused earlier.
void TVellumHtmlViewCore::EnterFocus(TVellumFocusEntry entry) {
  if (!document_) return;
  {
    TInputScope scope(document_.get());
    document_->SetFocus(nullptr);
    const bool taken = entry == TVellumFocusEntry::feFirst
                           ? document_->FocusNext(TVellumFocusWrap::fwStop)
                           : document_->FocusPrevious(TVellumFocusWrap::fwStop);
    if (taken) RestartCaret();
    Invalidate();
  }
  RunDeferred();
}

// The flag flips even when nothing is focused; a repaint is requested only when an element has the
// focus.
void TVellumHtmlViewCore::ToggleCaret() {
  if (!container_) return;
  container_->SetCaretVisible(!container_->CaretVisible());
  if (document_ && document_->Focused() != nullptr) Invalidate();
}

// Compares the CSS keyword exactly; one without a match here, such as "wait", shows the default
// cursor.
void TVellumHtmlViewCore::UpdateCursor() {
  if (!Host.SetCursor || !container_) return;
  const std::string& cursor = container_->Cursor();
  TVellumCursorKind kind = TVellumCursorKind::ckDefault;
  if (cursor == "pointer") {
    kind = TVellumCursorKind::ckPointer;
  } else if (cursor == "text") {
    kind = TVellumCursorKind::ckText;
  } else if (cursor == "crosshair") {
    kind = TVellumCursorKind::ckCrosshair;
  } else if (cursor == "move") {
    kind = TVellumCursorKind::ckMove;
  }
  Host.SetCursor(kind);
}

}  // namespace orvelle
