// Keyboard input: navigation with Shift selection and Ctrl scrolling, the
// command keys (check boxes, select all, expand and collapse, the context
// menu, help) and incremental search. One Qt key event is the key-down
// message followed by its character.

#include <QKeyEvent>

#include "security/runtime/utf8.h"
#include "widgets/base/qt_keys.h"
#include "widgets/tree/base_tree.h"
#include "widgets/tree/platform.h"
#include "widgets/tree/tree_text.h"

namespace orvelle {

namespace {

// The navigation a key asks for; naNone for every other key.
TArborNavigation NavigationOfKey(TVirtualKey key, TShiftState shift) {
  using enum TVirtualKey;
  // Only Tab looks at the modifiers here. For the other keys Ctrl, Shift and Alt are interpreted
  // later by the Navigate methods, where they choose between moving, scrolling and extending the
  // selection.
  switch (key) {
    case vkBack:
      return TArborNavigation::naParent;
    case vkTab:
      return shift.contains(TShiftStateFlag::ssShift) ? TArborNavigation::naPreviousCell
                                                      : TArborNavigation::naNextCell;
    case vkPrior:
      return TArborNavigation::naPageUp;
    case vkNext:
      return TArborNavigation::naPageDown;
    case vkHome:
      return TArborNavigation::naHome;
    case vkEnd:
      return TArborNavigation::naEnd;
    case vkLeft:
      return TArborNavigation::naLeft;
    case vkRight:
      return TArborNavigation::naRight;
    case vkUp:
      return TArborNavigation::naUp;
    case vkDown:
      return TArborNavigation::naDown;
    default:
      return TArborNavigation::naNone;
  }
}

// HandleKeyDown asks this only when the key is no navigation or the tree is empty. The named keys
// win over searching; CommandKey hands some of them back to a running search.
TArborCommand CommandOfKey(TVirtualKey key, TShiftState shift) {
  using enum TVirtualKey;
  const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
  const bool alt = shift.contains(TShiftStateFlag::ssAlt);
  switch (key) {
    case vkEscape:
      return TArborCommand::caCancel;
    case vkSpace:
      return TArborCommand::caCheckOrSearch;
    case vkApps:
      return TArborCommand::caContextMenu;
    case vkMultiply:
      return TArborCommand::caFullExpand;
    case vkAdd:
      return TArborCommand::caExpand;
    case vkSubtract:
      return TArborCommand::caCollapse;
    case vkDivide:
      return TArborCommand::caFullCollapse;
    case vkF1:
      return TArborCommand::caHelp;
    default:
      if (key == vkA && ctrl) return TArborCommand::caSelectAll;
      // A character typed alone or with AltGr (Ctrl+Alt) searches.
      if (key >= vkSpace && ((!alt && !ctrl) || (alt && ctrl))) return TArborCommand::caSearch;
      return TArborCommand::caNone;
  }
}

// The text without its last character (a whole UTF-8 sequence).
std::string DropLastCharacter(const std::string& text) {
  // Counts characters, not bytes: "aé" is three bytes but two characters, so it is cut at byte 1
  // and leaves "a". Empty text comes back unchanged.
  const size_t count = Utf8CharCount(text);
  if (count == 0) return text;
  return text.substr(0, Utf8CharOffset(text, count - 1));
}

}  // namespace

// ---- Qt events ---------------------------------------------------------------------

bool TBaseArborTree::focusNextPrevChild(bool next) {
  // With WantTabs the Tab key moves inside the tree.
  if (wantTabs_) return false;
  // Qt passes Tab on to keyPressEvent only when this function answers false, so the early return
  // above is what lets NavigateAcrossCells see the key.
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void TBaseArborTree::keyPressEvent(QKeyEvent* event) {
  try {
    const int qtKey = event->key();
    const TShiftState shift = KeyShiftStateFromQt(qtKey, event->modifiers());
    if (qtKey == Qt::Key_F10 && shift == TShiftState{TShiftStateFlag::ssShift}) {
      // The platform turns Shift+F10 into the context-menu message.
      ContextMenuMessage(TPoint{-1, -1}, true);
      event->accept();
      return;
    }
    TVirtualKey key = VirtualKeyFromQtKey(qtKey);
    if (key == TVirtualKey::vkNone) {
      // Keys without a virtual key go to the base class. Returning here skips the accept() at the
      // end, so the base class decides whether the event travels on to the parent widget.
      QAbstractScrollArea::keyPressEvent(event);
      return;
    }
    TArborMessage m;
    m.Kind = TArborMessageKind::amKeyDown;
    m.Key = key;
    m.Shift = shift;
    // The header has first refusal; a key it handles reaches neither the tree nor the key press
    // handlers.
    if (!header_->HandleHeaderMessage(m)) {
      // Must run before CharacterMessage, because it sets tsIncrementalSearchPending, which tells
      // CharacterMessage that the character belongs to the search. The character is delivered even
      // if OnKeyDown cleared the key.
      HandleKeyDown(key, shift);
      CharacterMessage(event->text());
    }
  } catch (...) {
    // Exceptions from handlers stop here because Qt does not support throwing through its event
    // loop. The event still counts as accepted.
    ReportEventException("key press");
  }
  event->accept();
}

void TBaseArborTree::CharacterMessage(QString text) {
  if (!text.isEmpty() && text.front().isPrint() && OnUTF8KeyPress) {
    std::string utf8 = text.toStdString();
    OnUTF8KeyPress(this, utf8);
    text = QString::fromStdString(utf8);
  }
  // A character of one byte (ASCII and the control characters) also goes to
  // OnKeyPress; a handler that sets it to 0 swallows it.
  if (text.size() == 1 && text.front().unicode() < 0x80 && OnKeyPress) {
    char key = static_cast<char>(text.front().unicode());
    OnKeyPress(this, key);
    // The step through uint8_t stops a negative char from being sign-extended: a handler's 0xE9
    // becomes U+00E9 and not U+FFE9.
    text = key == 0 ? QString() : QString(QChar(static_cast<char16_t>(static_cast<uint8_t>(key))));
  }
  // The tree's own share: the character of a key that started a search step.
  if (InState(TArborTreeState::tsIncrementalSearchPending)) {
    // The state is left whether or not a character remains, so a swallowed character also cancels
    // the search step instead of leaving it to the next key.
    LeaveState(TArborTreeState::tsIncrementalSearchPending);
    if (!text.isEmpty()) HandleIncrementalSearch(static_cast<char32_t>(text.toUcs4().front()));
  }
}

void TBaseArborTree::keyReleaseEvent(QKeyEvent* event) {
  try {
    // A held key produces releases marked as auto-repeat. Ignoring them keeps a held Space from
    // finishing its check press before the key is really let go.
    if (!event->isAutoRepeat()) {
      TShiftState shift = ShiftStateFromQt(event->modifiers());
      TVirtualKey key = VirtualKeyFromQtKey(event->key());
      if (key != TVirtualKey::vkNone) {
        if (OnKeyUp) OnKeyUp(this, key, shift);
        // The key is tested again because OnKeyUp may have set it to vkNone to keep the release
        // from the tree.
        if (key != TVirtualKey::vkNone) HandleKeyUp(key, shift);
      }
    }
  } catch (...) {
    ReportEventException("key release");
  }
  event->accept();
}

// ---- Key down ------------------------------------------------------------------------

void TBaseArborTree::HandleKeyDown(TVirtualKey& key, TShiftState shift) {
  // The handler sees the key first and may replace it or set it to vkNone to end the processing.
  // After that DoKeyAction can still stop it.
  if (OnKeyDown) {
    OnKeyDown(this, key, shift);
    if (key == TVirtualKey::vkNone) return;
  }
  if (!DoKeyAction(key, shift)) return;
  // Space starts a check press that its release completes. Another key in between ends it with
  // false, so the release of Space finds nothing pending.
  if (InState(TArborTreeState::tsKeyCheckPending) && key != TVirtualKey::vkSpace) {
    FinishCheckPress(false);
  }
  const TArborNavigation navigation = NavigationOfKey(key, shift);
  // In an empty tree there is nothing to navigate, so even arrow keys fall through to CommandKey.
  if (navigation != TArborNavigation::naNone && TotalCount() > 0) {
    NavigationKey(navigation, shift);
  } else {
    CommandKey(CommandOfKey(key, shift), shift);
  }
}

// Works in three steps: note the focus and range anchor as they were, let one Navigate method move
// the focus or scroll, then bring the selection into line with the new focus. The old state has to
// be read first because the later steps compare against it.
void TBaseArborTree::NavigationKey(TArborNavigation action, TShiftState shift) {
  using enum TArborNavigation;
  const TArborSelectionOptions so = options_->SelectionOptions();
  const bool multi = so.contains(TArborSelectionOption::toMultiSelect);
  const bool gridExtensions = options_->MiscOptions().contains(TArborMiscOption::toGridExtensions);
  const bool shiftKey = shift.contains(TShiftStateFlag::ssShift);
  const bool anyModifier =
      shiftKey || shift.contains(TShiftStateFlag::ssCtrl) || shift.contains(TShiftStateFlag::ssAlt);
  const bool shiftSelect = shiftKey && multi;
  const bool movesFar =
      action == naPageUp || action == naPageDown || action == naHome || action == naEnd;
  const bool movesCell = action == naNextCell || action == naPreviousCell;
  bool rangeSelect = shiftSelect && movesFar;
  // Decided before the move, since the selection count may have changed by the time the repaint is
  // due.
  const bool repaintAll = rangeSelect || selectionCount_ > 1;
  bool clearBefore = true;
  // Keeps the old selection in multi-select mode when a modifier is held. With toGridExtensions
  // only Shift does this; otherwise Ctrl or Alt is enough, so Ctrl+Down scrolls without dropping
  // the selection.
  if (multi && action != naParent && !movesCell && (gridExtensions ? shiftKey : anyModifier)) {
    clearBefore = false;
  }
  PArborNode lastFocused = focusedNode_;
  // With a modifier and no focus, the first visible node stands in as the place the move started
  // from, which gives a Shift range its other end.
  if (lastFocused == nullptr && anyModifier)
    lastFocused = GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
  // The anchor is the fixed end of a Shift range. Without one, the first selected node serves, or
  // else the first node of the tree.
  if (rangeAnchor_ == nullptr) {
    rangeAnchor_ = GetFirstSelected(TChildrenAbove::caIgnore);
    if (rangeAnchor_ == nullptr) rangeAnchor_ = GetFirst(TChildrenAbove::caIgnore);
  }

  switch (action) {
    case naNone:
      break;
    case naParent:
      NavigateToParent();
      break;
    case naNextCell:
    case naPreviousCell:
      NavigateAcrossCells(action == naPreviousCell);
      break;
    case naPageUp:
    case naPageDown:
      NavigatePage(action == naPageUp, shift);
      break;
    case naHome:
    case naEnd:
      NavigateToEnd(action == naHome, shift);
      break;
    case naLeft:
    case naRight:
      // A sideways move can skip over siblings, so NavigateSideways reports whether the whole
      // stretch has to be toggled below.
      if (NavigateSideways(action == naLeft, shift)) rangeSelect = true;
      break;
    case naUp:
    case naDown:
      NavigateRow(action == naUp, shift, lastFocused);
      break;
  }

  // Afterwards: the selection follows the focus.
  bool cleared = false;
  // Skipped when the focus stayed put and exactly one node is selected, so pressing Up on the
  // first row does not clear and rebuild the selection.
  if (clearBefore && (focusedNode_ != lastFocused || selectionCount_ != 1)) {
    ClearSelection();
    cleared = true;
  }
  // A plain move restarts the range at the new focus. Moves with a modifier leave the anchor
  // alone, so repeated Shift moves grow or shrink the same range.
  if (!anyModifier) {
    rangeAnchor_ = focusedNode_;
    selectionLevel_ = focusedNode_ != nullptr ? static_cast<int>(GetNodeLevel(focusedNode_)) : -1;
  }
  if (focusedNode_ != nullptr) {
    if (rangeSelect) ToggleSelection(lastFocused, focusedNode_);
    if ((focusedNode_ != lastFocused || cleared) && !Selected(focusedNode_)) {
      AddToSelection(focusedNode_);
    }
  }
  if (repaintAll) Invalidate();
}

void TBaseArborTree::NavigateToParent() {
  // While a search runs, Backspace belongs to it: the pending state sends the character 8 that
  // follows to HandleIncrementalSearch. Otherwise a top-level node stays focused, because its
  // parent is the internal root.
  if (InState(TArborTreeState::tsIncrementalSearching)) {
    DoStateChange(TArborTreeState::tsIncrementalSearchPending);
  } else if (focusedNode_ != nullptr && focusedNode_->Parent != root_) {
    SetFocusedNode(focusedNode_->Parent);
  }
}

void TBaseArborTree::NavigateAcrossCells(bool backwards) {
  if (!options_->SelectionOptions().contains(TArborSelectionOption::toExtendedFocus) ||
      !header_->UseColumns()) {
    return;
  }
  TArborTreeColumns& columns = header_->Columns();
  PArborNode node = focusedNode_;
  TColumnIndex column = focusedColumn_;
  if (node == nullptr)
    node = GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
  // The guard ends the walk when no cell accepts the focus: with 3 columns at most 8 cells are
  // tried, instead of running through the whole tree.
  for (int guard = 0; node != nullptr && guard < columns.Count() * 2 + 2; ++guard) {
    TColumnIndex next =
        backwards ? columns.PreviousVisibleColumn(column) : columns.NextVisibleColumn(column);
    // Past the last column the walk enters the next visible row at its first column; backwards it
    // enters the previous row at its last.
    if (next < 0) {
      node = backwards ? GetPreviousVisible(node, TChildrenAbove::caConsider)
                       : GetNextVisible(node, TChildrenAbove::caConsider);
      if (node == nullptr) break;
      next = backwards ? columns.LastVisibleColumn() : columns.FirstVisibleColumn();
    }
    column = next;
    // A column that does not allow focus, or a change that DoFocusChanging refuses, is passed over
    // and the walk goes on from there.
    if (column >= 0 && header_->AllowFocus(column) &&
        DoFocusChanging(focusedNode_, node, focusedColumn_, column)) {
      SetFocusedNodeAndColumn(node, column);
      break;
    }
  }
}

// The modifiers choose the kind of page: Ctrl+Shift scrolls sideways, Shift+Alt moves the focused
// column, Ctrl scrolls vertically, and otherwise the focused node moves by a page.
void TBaseArborTree::NavigatePage(bool up, TShiftState shift) {
  const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
  const bool shiftKey = shift.contains(TShiftStateFlag::ssShift);
  if (ctrl && shiftKey) {
    SetOffsetX(offsetX_ + (up ? 1 : -1) * ClientWidth());
  } else if (shiftKey && shift.contains(TShiftStateFlag::ssAlt)) {
    if (!header_->UseColumns()) return;
    TArborTreeColumns& columns = header_->Columns();
    TColumnIndex column = focusedColumn_ >= 0 ? focusedColumn_ : columns.FirstVisibleColumn();
    // Fixed columns take room from the page, so their width is counted first. With 300 pixels, 50
    // of them fixed, and columns of 100, the sums are 150, 250 and 350, so the focus moves two
    // columns.
    int width = columns.VisibleFixedWidth();
    for (;;) {
      const TColumnIndex next =
          up ? columns.PreviousVisibleColumn(column) : columns.NextVisibleColumn(column);
      if (next < 0 || columns.Items(next)->Fixed()) break;
      width += columns.Items(next)->Width();
      if (width >= ClientWidth()) break;
      column = next;
    }
    if (column >= 0 && column != focusedColumn_) SetFocusedColumn(column);
  } else if (ctrl) {
    SetOffsetY(offsetY_ + (up ? 1 : -1) * ClientHeight());
  } else {
    PArborNode node = focusedNode_;
    if (node == nullptr) {
      node = up ? GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip)
                : GetLastVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
    } else {
      int sum = 0;
      for (;;) {
        PArborNode next = up ? GetPreviousVisible(node, TChildrenAbove::caConsider)
                             : GetNextVisible(node, TChildrenAbove::caConsider);
        if (next == nullptr) break;
        // Adds the height of the row being left, so the old row still fits on the page: with a
        // client height of 100 and rows of 20 the sum reaches 100 at the fifth step and the focus
        // moves four rows.
        sum += static_cast<int>(NodeHeight(node));
        if (sum >= ClientHeight()) break;
        node = next;
      }
    }
    if (node != nullptr) SetFocusedNode(node);
  }
}

void TBaseArborTree::NavigateToEnd(bool home, TShiftState shift) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  const bool gridExtensions = options_->MiscOptions().contains(TArborMiscOption::toGridExtensions);
  const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
  TArborTreeColumns& columns = header_->Columns();
  const bool forwards = home != UseRightToLeftAlignment();
  PArborNode node =
      forwards ? GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip)
               : GetLastVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
  TColumnIndex column = kNoColumn;
  if (header_->UseColumns()) {
    for (TColumnIndex c = forwards ? columns.FirstVisibleColumn() : columns.LastVisibleColumn();
         c >= 0; c = forwards ? columns.NextVisibleColumn(c) : columns.PreviousVisibleColumn(c)) {
      // Takes the first column that DoFocusChanging accepts, coming from the chosen end, so a
      // refused outer column does not block the key.
      if (DoFocusChanging(focusedNode_, focusedNode_, focusedColumn_, c)) {
        column = c;
        break;
      }
    }
  }
  // Ctrl without grid extensions only scrolls; focus stays where it is.
  if (ctrl && !gridExtensions) {
    if (node != nullptr) {
      ScrollIntoView(node, so.contains(TArborSelectionOption::toCenterScrollIntoView), true);
    }
    // Horizontal offsets run from 0 downwards, so 0 shows the start and a negative value lies
    // towards the end.
    SetOffsetX(home ? 0 : -rangeX_);
  } else {
    // With grid extensions, Home and End alone stay in the row and change the column; Ctrl is
    // needed to change the node as well.
    if (node != nullptr && (!gridExtensions || ctrl)) SetFocusedNode(node);
    if (gridExtensions && !so.contains(TArborSelectionOption::toFullRowSelect) && column >= 0) {
      SetFocusedColumn(column);
    }
  }
}

// Ctrl scrolls, and extended focus with grid extensions moves between cells. Otherwise left
// collapses or goes to the parent, and right expands or goes to the first child. True tells
// NavigationKey to toggle the range between old and new focus.
bool TBaseArborTree::NavigateSideways(bool left, TShiftState shift) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
  const bool anyModifier =
      ctrl || shift.contains(TShiftStateFlag::ssShift) || shift.contains(TShiftStateFlag::ssAlt);
  const bool shiftSelect =
      shift.contains(TShiftStateFlag::ssShift) && so.contains(TArborSelectionOption::toMultiSelect);
  TArborTreeColumns& columns = header_->Columns();
  bool rangeSelect = false;
  if (ctrl) {
    const int direction = UseRightToLeftAlignment() ? -1 : 1;
    SetOffsetX(offsetX_ + (left ? 1 : -1) * direction * columns.AverageScrollWidth());
  } else if (so.contains(TArborSelectionOption::toExtendedFocus) &&
             options_->MiscOptions().contains(TArborMiscOption::toGridExtensions)) {
    const TColumnIndex next = left ? columns.PreviousVisibleColumn(focusedColumn_, true)
                                   : columns.NextVisibleColumn(focusedColumn_, true);
    if (next >= 0 && DoFocusChanging(focusedNode_, focusedNode_, focusedColumn_, next)) {
      SetFocusedColumn(next);
    }
  } else if (focusedNode_ == nullptr) {
    SetFocusedNode(GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip));
  } else if (left) {
    PArborNode node = focusedNode_;
    // Only a plain key collapses. With a modifier held, the focus leaves an expanded node for its
    // parent at once.
    if (node->States.contains(TArborNodeState::vsExpanded) &&
        node->States.contains(TArborNodeState::vsHasChildren) && !anyModifier) {
      ToggleNode(node);
    } else if (node->Parent != root_) {
      if (shiftSelect) {
        // With siblings above, the jump to the parent passes over them, so the range is toggled as
        // a whole. For a first child nothing lies between, and the node is just deselected when
        // the parent is still below the anchor, as the range is then shrinking.
        if (node->PrevSibling != nullptr) {
          rangeSelect = true;
        } else if (CompareTreeOrder(node->Parent, rangeAnchor_, TChildrenAbove::caConsider) > 0) {
          RemoveFromSelection(node);
        }
      }
      SetFocusedNode(node->Parent);
    }
  } else {
    PArborNode node = focusedNode_;
    if (!node->States.contains(TArborNodeState::vsExpanded) &&
        node->States.contains(TArborNodeState::vsHasChildren) && !anyModifier) {
      ToggleNode(node);
    } else {
      PArborNode child = GetFirstVisibleChild(node);
      if (child != nullptr) {
        // A child that comes before the anchor means the focus is moving down towards it, so the
        // node being left drops out of the range.
        if (shiftSelect && CompareTreeOrder(child, rangeAnchor_, TChildrenAbove::caConsider) < 0) {
          RemoveFromSelection(node);
        }
        SetFocusedNode(child);
      }
    }
  }
  return rangeSelect;
}

void TBaseArborTree::NavigateRow(bool up, TShiftState shift, PArborNode lastFocused) {
  // Ctrl scrolls by one default row height and leaves focus and selection to stay as they are.
  if (shift.contains(TShiftStateFlag::ssCtrl)) {
    SetOffsetY(offsetY_ + (up ? 1 : -1) * static_cast<int>(defaultNodeHeight_));
    return;
  }
  const bool shiftSelect =
      shift.contains(TShiftStateFlag::ssShift) &&
      options_->SelectionOptions().contains(TArborSelectionOption::toMultiSelect);
  PArborNode node;
  if (focusedNode_ != nullptr) {
    node = up ? GetPreviousVisible(focusedNode_, TChildrenAbove::caConsider)
              : GetNextVisible(focusedNode_, TChildrenAbove::caConsider);
  } else {
    node = up ? GetLastVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip)
              : GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
  }
  if (node != nullptr) {
    if (shiftSelect && lastFocused != nullptr && rangeAnchor_ != nullptr) {
      // Moving towards the anchor shrinks the range. With the anchor on row 3 and the focus on row
      // 6, Shift+Up deselects row 6 and focuses row 5; moving away from the anchor removes
      // nothing, and NavigationKey adds the new row.
      const int order = CompareTreeOrder(lastFocused, rangeAnchor_, TChildrenAbove::caConsider);
      if (up ? order > 0 : order < 0) RemoveFromSelection(lastFocused);
    }
    // Gives the focus a column before the node is set, so that keyboard use without an earlier
    // click still lands in the main column.
    if (focusedColumn_ < 0 && header_->UseColumns()) focusedColumn_ = header_->MainColumn();
    SetFocusedNode(node);
  } else if (focusedNode_ != nullptr) {
    InvalidateNode(focusedNode_);
  }
}

// Several commands share keys with printable characters. While a search runs, those for expanding
// and collapsing only set the pending state, so that the character which follows extends the
// search text.
void TBaseArborTree::CommandKey(TArborCommand command, TShiftState shift) {
  using enum TArborCommand;
  const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
  const bool searching = InState(TArborTreeState::tsIncrementalSearching);
  const bool reverse =
      options_->MiscOptions().contains(TArborMiscOption::toReverseFullExpandHotKey);
  switch (command) {
    case caCancel:
      if (InState(TArborTreeState::tsDrawSelPending) || InState(TArborTreeState::tsDrawSelecting)) {
        // The first argument names states to enter, here none, and the second those to leave.
        DoStateChange({}, TArborTreeStates{TArborTreeState::tsDrawSelPending,
                                           TArborTreeState::tsDrawSelecting});
        Invalidate();
      }
      break;
    case caCheckOrSearch:
      if (options_->MiscOptions().contains(TArborMiscOption::toCheckSupport) &&
          focusedNode_ != nullptr && focusedNode_->CheckType != TCheckType::ctNone) {
        // Only starts the press; HandleKeyUp finishes it when Space is released. On a node without
        // a check box Space is an ordinary search character.
        StartCheckPress(focusedNode_, TArborTreeState::tsKeyCheckPending);
      } else {
        DoStateChange(TArborTreeState::tsIncrementalSearchPending);
      }
      break;
    case caSelectAll:
      SelectAll(true);
      break;
    case caContextMenu:
      if (focusedNode_ != nullptr) {
        TRect r = GetDisplayRect(focusedNode_, focusedColumn_, true);
        int right = r.Right;
        if (header_->Columns().IsValidColumn(focusedColumn_)) {
          int left = 0;
          int columnRight = 0;
          header_->Columns().ColumnBounds(focusedColumn_, left, columnRight);
          // The menu opens at the centre of the part of the cell inside its column and the window.
          // Text from 10 to 400 in a column ending at 150 gives x = 80.
          right = std::min(right, columnRight);
        }
        right = std::min(right, ClientWidth());
        DoPopupMenu(focusedNode_, focusedColumn_,
                    TPoint{(r.Left + right) / 2, (r.Top + r.Bottom) / 2});
      } else {
        DoPopupMenu(nullptr, kNoColumn, TPoint{-1, -1});
      }
      // The key was the menu request itself: no context-menu message follows.
      LeaveState(TArborTreeState::tsPopupMenuShown);
      break;
    case caFullExpand:
      if (searching) {
        DoStateChange(TArborTreeState::tsIncrementalSearchPending);
      } else if (focusedNode_ != nullptr) {
        FullExpand(focusedNode_);
      }
      break;
    case caExpand:
      if (searching) {
        DoStateChange(TArborTreeState::tsIncrementalSearchPending);
      } else if (ctrl) {
        if (shift.contains(TShiftStateFlag::ssShift) && !reverse) {
          FullExpand(nullptr);
        } else {
          header_->AutoFitColumns(TSmartAutoFitType::smaUseColumnOption);
        }
      } else if (focusedNode_ != nullptr &&
                 !focusedNode_->States.contains(TArborNodeState::vsExpanded)) {
        // ToggleNode flips the state, so the test for vsExpanded is what keeps this key from
        // collapsing an open node.
        ToggleNode(focusedNode_);
      }
      break;
    case caCollapse:
      if (searching) {
        DoStateChange(TArborTreeState::tsIncrementalSearchPending);
      } else if (ctrl) {
        if (shift.contains(TShiftStateFlag::ssShift) && !reverse) {
          FullCollapse(nullptr);
        } else {
          header_->RestoreColumns();
        }
      } else if (focusedNode_ != nullptr &&
                 focusedNode_->States.contains(TArborNodeState::vsExpanded)) {
        ToggleNode(focusedNode_);
      }
      break;
    case caFullCollapse:
      if (searching) {
        DoStateChange(TArborTreeState::tsIncrementalSearchPending);
      } else if (focusedNode_ != nullptr) {
        FullCollapse(focusedNode_);
      }
      break;
    case caHelp:
      ShowHelp();
      break;
    case caSearch:
      DoStateChange(TArborTreeState::tsIncrementalSearchPending);
      break;
    case caNone:
      break;
  }
}

void TBaseArborTree::ShowHelp() {
  // Without a handler no help is shown, not even for a helpContext property on a widget.
  if (!OnGetHelpContext) return;
  int context = 0;
  // Zero means no context yet. The focused node is asked first, then its ancestors up to but not
  // including the root, and the first nonzero answer ends the search.
  for (PArborNode node = focusedNode_; node != nullptr && node != root_ && context == 0;
       node = node->Parent) {
    OnGetHelpContext(this, node, std::max(focusedColumn_, 0), context);
  }
  for (QWidget* w = this; w != nullptr && context == 0; w = w->parentWidget()) {
    // A widget without the property yields 0, so the walk moves on to its parent.
    context = w->property("helpContext").toInt();
  }
  if (context != 0) ArborShowHelp(context);
}

void TBaseArborTree::HandleKeyUp(TVirtualKey key, TShiftState shift) {
  (void)shift;
  // When Tab brings the focus in from another widget, the press went to that widget and only the
  // release arrives here.
  if (key == TVirtualKey::vkTab) EnsureNodeFocused();
  if (key == TVirtualKey::vkSpace && InState(TArborTreeState::tsKeyCheckPending)) {
    // The press counts only if the node it began on still has the focus.
    FinishCheckPress(checkNode_ != nullptr && checkNode_ == focusedNode_);
  }
}

// ---- Incremental search ----------------------------------------------------------------

PArborNode TBaseArborTree::SearchFirst(bool forward) {
  switch (incrementalSearch_) {
    case TArborIncrementalSearch::isInitializedOnly: {
      if (forward) return GetFirstInitialized(TChildrenAbove::caIgnore);
      // Walks back through the nodes and tests vsInitialized itself, so the result is the last
      // initialised node, or null if there is none.
      for (PArborNode run = GetLastNoInit(nullptr, TChildrenAbove::caIgnore); run != nullptr;
           run = GetPreviousNoInit(run, TChildrenAbove::caIgnore)) {
        if (run->States.contains(TArborNodeState::vsInitialized)) return run;
      }
      return nullptr;
    }
    case TArborIncrementalSearch::isVisibleOnly:
      return forward ? GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip)
                     : GetLastVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
    default:
      return forward ? GetFirst(TChildrenAbove::caIgnore)
                     : GetLast(nullptr, TChildrenAbove::caIgnore);
  }
}

PArborNode TBaseArborTree::SearchStep(PArborNode node, bool forward) {
  PArborNode next = nullptr;
  switch (incrementalSearch_) {
    case TArborIncrementalSearch::isInitializedOnly:
      if (forward) {
        next = GetNextInitialized(node, TChildrenAbove::caIgnore);
      } else {
        // The step comes before the test, so node itself is never the answer unless the walk wraps
        // round to it.
        for (next = GetPreviousNoInit(node, TChildrenAbove::caIgnore);
             next != nullptr && !next->States.contains(TArborNodeState::vsInitialized);
             next = GetPreviousNoInit(next, TChildrenAbove::caIgnore)) {
        }
      }
      break;
    case TArborIncrementalSearch::isVisibleOnly:
      next = forward ? GetNextVisible(node, TChildrenAbove::caConsider)
                     : GetPreviousVisible(node, TChildrenAbove::caConsider);
      break;
    default:
      next = forward ? GetNext(node, TChildrenAbove::caIgnore)
                     : GetPrevious(node, TChildrenAbove::caIgnore);
      break;
  }
  // The walk wraps at the end.
  return next != nullptr ? next : SearchFirst(forward);
}

// Takes one character, works out the new search text, and walks the tree once for a node that
// matches it. The timer is stopped during the work and restarted afterwards; a charCode of 0 does
// only that.
void TBaseArborTree::HandleIncrementalSearch(char32_t charCode) {
  StopTimer(kSearchTimer);
  if (incrementalSearch_ == TArborIncrementalSearch::isNone) return;
  if (charCode != 0) {
    DoStateChange(TArborTreeState::tsIncrementalSearching);
    const bool backspace = charCode == 8;
    if (backspace && searchBuffer_.empty()) {
      StartTimer(kSearchTimer, incrementalSearchTimeout_);
      return;
    }
    PArborNode start = nullptr;
    switch (incrementalSearchStart_) {
      case TArborSearchStart::ssAlwaysStartOver:
        break;
      case TArborSearchStart::ssLastHit:
        start = lastSearchNode_;
        break;
      case TArborSearchStart::ssFocusedNode:
        start = focusedNode_;
        break;
    }
    if (start != nullptr) {
      // The start node has to belong to the set that SearchStep walks. If it does not, the search
      // begins at the first node instead.
      if (incrementalSearch_ == TArborIncrementalSearch::isInitializedOnly &&
          !start->States.contains(TArborNodeState::vsInitialized)) {
        start = nullptr;
      } else if (incrementalSearch_ == TArborIncrementalSearch::isVisibleOnly &&
                 (!IsFullyVisible(start) || IsFilteredOut(start))) {
        start = nullptr;
      }
    }
    bool forward = incrementalSearchDirection_ == TArborSearchDirection::sdForward;
    // Backspace shortens the text and searches the opposite way, back towards earlier hits.
    if (backspace) forward = !forward;
    std::string character;
    if (!backspace) AppendUtf8(character, charCode);
    bool repeated = false;
    if (!backspace && Utf8CharCount(searchBuffer_) == 1 && searchBuffer_ == character) {
      // Typing "a" again after "a" is ambiguous. If the start node matches "aa", the text grows;
      // otherwise it stays "a" and the search goes on to the next match.
      repeated = !(start != nullptr && DoIncrementalSearch(start, searchBuffer_ + character) == 0);
    }
    std::string text;
    if (repeated) {
      text = searchBuffer_;
    } else if (backspace) {
      text = DropLastCharacter(searchBuffer_);
    } else {
      text = searchBuffer_ + character;
    }
    // When the text only grows, the start node may still match, as with "a" becoming "ab" on
    // "abc", so it is tested first. In the other cases the search has to move on.
    const bool skipStart = searchBuffer_.empty() || start == nullptr || repeated || backspace;
    // Every node is visited at most once: the walk ends where it began (at
    // the start node, or at its first node when there is none).
    PArborNode begin = nullptr;
    if (start == nullptr) {
      begin = SearchFirst(forward);
    } else {
      begin = skipStart ? SearchStep(start, forward) : start;
    }
    const PArborNode stop = start != nullptr ? start : begin;
    PArborNode found = nullptr;
    PArborNode run = begin;
    // The count is a second limit beside stop, so the wrapping walk ends even if it never meets
    // that node again.
    for (uint32_t visited = 0; run != nullptr && visited <= TotalCount(); ++visited) {
      if (!(skipStart && run == start) && DoIncrementalSearch(run, text) == 0) {
        found = run;
        break;
      }
      run = SearchStep(run, forward);
      if (run == stop) break;
    }
    if (found != nullptr) {
      ClearSelection();
      // The buffer changes only on a hit. After a miss the earlier text stays, so a mistyped
      // character is dropped and typing can go on.
      searchBuffer_ = text;
      lastSearchNode_ = found;
      SetFocusedNode(found);
      SetSelected(found, true);
    } else {
      ArborBeep();
    }
  }
  StartTimer(kSearchTimer, incrementalSearchTimeout_);
}

}  // namespace orvelle
