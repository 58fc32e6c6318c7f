// What the view asks of a shown document: hover, presses and clicks, focus
// and keys, text selection and copying, and the editing operations of the
// user interface. Every input operation holds the event guard, so handlers
// that remove elements or ask for a rebuild never free what a calling frame
// still holds.

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tree_builder.h"
#include "html/dom/render_item.h"

namespace orvelle {

namespace {

// True when Element is Root or lies inside Root's subtree.
bool InSubtree(const TVellumElement* element, const TVellumElement* root) {
  // Null counts as outside every subtree, so unset members can be passed straight in. The equality
  // test is needed because IsAncestor starts at the parent.
  return element != nullptr && (element == root || element->IsAncestor(root));
}

// Clears a pseudo-class on Element and all its ancestors; true when any changed.
bool ClearUpTheChain(TVellumElement* element, int32_t id) {
  bool changed = false;
  for (TVellumElement* e = element; e != nullptr; e = e->Parent()) {
    if (e->SetPseudoClass(id, false)) changed = true;
  }
  return changed;
}

}  // namespace

// --- Mouse -------------------------------------------------------------------

bool TVellumDocument::OnMouseOver(std::vector<TVellumPosition>&, float x, float y, float client_x,
                                  float client_y) {
  if (root_ == nullptr || !root_render_item_) return false;
  EventGuard guard(*this);
  TVellumElement* hit = GetElementByPoint(x, y, client_x, client_y);
  bool changed = false;
  // State changes only when another element comes under the pointer; a move within the same one
  // just sets the cursor again.
  if (hit != hovered_) {
    TVellumElement* old = hovered_;
    if (old != nullptr) {
      for (TVellumElement* e = old; e != nullptr; e = e->Parent()) {
        // Elements that contain both the old and the new target keep their state. Going from one
        // list item to the next clears only the item left behind; the list must be skipped here,
        // because the second loop would not give it hover back.
        if (e == hit || (hit != nullptr && hit->IsAncestor(e))) continue;
        if (e->SetPseudoClass(vsid_hover, false)) changed = true;
        if (e->SetPseudoClass(vsid_active, false)) changed = true;
      }
      if (container_ != nullptr) container_->OnMouseEvent(old, TVellumMouseEvent::meLeave);
    }
    if (hit != nullptr) {
      for (TVellumElement* e = hit; e != nullptr; e = e->Parent()) {
        if (old != nullptr && (e == old || old->IsAncestor(e))) continue;
        if (e->SetPseudoClass(vsid_hover, true)) changed = true;
      }
      if (container_ != nullptr) container_->OnMouseEvent(hit, TVellumMouseEvent::meEnter);
    }
    hovered_ = hit;
  }
  if (container_ != nullptr) {
    const std::string& cursor = hit != nullptr ? hit->Css().Cursor : std::string();
    container_->SetCursor(cursor.empty() ? std::string("auto") : cursor);
  }
  // One pass from the root, after all flags are set: a rule such as "div:hover p" restyles
  // elements other than the one whose state changed.
  if (changed) TVellumElement::UpdateDynamicStyles(root_);
  return changed;
}

bool TVellumDocument::OnMouseLeave(std::vector<TVellumPosition>&) {
  EventGuard guard(*this);
  bool changed = false;
  if (hovered_ != nullptr) {
    TVellumElement* old = hovered_;
    hovered_ = nullptr;
    if (old->OnMouseLeave()) changed = true;
    if (container_ != nullptr) container_->OnMouseEvent(old, TVellumMouseEvent::meLeave);
  }
  if (pressed_ != nullptr) {
    TVellumElement* old = pressed_;
    pressed_ = nullptr;
    // False ends the press without a click, and with pressed_ null a later release cannot become
    // one either.
    if (old->OnLButtonUp(false)) changed = true;
  }
  if (container_ != nullptr) container_->SetCursor("auto");
  if (changed && root_ != nullptr) TVellumElement::UpdateDynamicStyles(root_);
  return changed;
}

bool TVellumDocument::OnLButtonDown(std::vector<TVellumPosition>&, float x, float y, float client_x,
                                    float client_y) {
  if (root_ == nullptr || !root_render_item_) return false;
  EventGuard guard(*this);
  TVellumElement* hit = GetElementByPoint(x, y, client_x, client_y);
  mouse_down_x_ = x;
  mouse_down_y_ = y;
  // A press on empty space or on an element that cannot take focus drops the current focus, and
  // its OnBlur runs before the press handler. For a focusable hit nothing is done about focus
  // here.
  if (hit == nullptr || !hit->IsFocusable()) SetFocus(nullptr);
  const bool changed = hit != nullptr && hit->OnLButtonDown();
  // Overwritten even by null, so an earlier press whose release never arrived cannot pair with the
  // next release.
  pressed_ = hit;
  if (changed && root_ != nullptr) TVellumElement::UpdateDynamicStyles(root_);
  return changed;
}

bool TVellumDocument::OnLButtonUp(std::vector<TVellumPosition>&, float x, float y, float client_x,
                                  float client_y) {
  if (root_ == nullptr || !root_render_item_) return false;
  EventGuard guard(*this);
  TVellumElement* hit = GetElementByPoint(x, y, client_x, client_y);
  TVellumElement* pressed = pressed_;
  pressed_ = nullptr;
  // Press and release must lie on one line of descent but need not hit the same element: pressing
  // a bold word in a link and releasing on the link counts, pressing one list item and releasing
  // on its neighbour does not.
  const bool is_click = hit != nullptr && pressed != nullptr &&
                        (hit == pressed || pressed->IsAncestor(hit) || hit->IsAncestor(pressed));
  bool changed = false;
  if (hit != nullptr && hit->OnLButtonUp(is_click)) changed = true;
  if (pressed != nullptr && pressed != hit && pressed->OnLButtonUp(false)) changed = true;
  // A click handler may have cleared the root (a new page loaded into this
  // document); the elements themselves live until the guard is released.
  if (changed && root_ != nullptr) TVellumElement::UpdateDynamicStyles(root_);
  return changed;
}

bool TVellumDocument::OnMouseWheel(int32_t delta, float x, float y) {
  if (root_ == nullptr || !root_render_item_) return false;
  EventGuard guard(*this);
  TVellumElement* hit = GetElementByPoint(x, y, x, y);
  return hit != nullptr && hit->OnMouseWheel(delta);
}

// --- Focus and keys ----------------------------------------------------------

void TVellumDocument::SetFocus(TVellumElement* element) {
  if (element == focused_) return;
  EventGuard guard(*this);
  // While OnBlur runs focused_ is null, and when OnFocus runs it already names the new element.
  // Each side restyles only its own subtree.
  if (TVellumElement* old = focused_; old != nullptr) {
    focused_ = nullptr;
    old->SetPseudoClass(vsid_focus, false);
    old->OnBlur();
    TVellumElement::UpdateDynamicStyles(old);
  }
  focused_ = element;
  if (element != nullptr) {
    element->SetPseudoClass(vsid_focus, true);
    element->OnFocus();
    TVellumElement::UpdateDynamicStyles(element);
  }
}

bool TVellumDocument::GetFocusedCaret(float& x, float& y, float& height) const {
  return focused_ != nullptr && focused_->GetCaretPos(x, y, height);
}

bool TVellumDocument::KeyDown(TVirtualKey key, TShiftState shift) {
  if (focused_ == nullptr) return false;
  EventGuard guard(*this);
  return focused_->OnKeyDown(key, shift);
}

bool TVellumDocument::TextInput(std::string_view text) {
  if (focused_ == nullptr) return false;
  EventGuard guard(*this);
  return focused_->OnTextInput(text);
}

bool TVellumDocument::DoubleClickFocused() {
  if (focused_ == nullptr) return false;
  EventGuard guard(*this);
  return focused_->OnDoubleClick();
}

bool TVellumDocument::MouseMoveFocused(float x, float y) {
  if (focused_ == nullptr) return false;
  EventGuard guard(*this);
  return focused_->OnMouseMove(x, y);
}

bool TVellumDocument::MoveFocus(int step, TVellumFocusWrap wrap) {
  // Only the sign of step matters; zero counts as backwards. Elements are tried in registration
  // order.
  if (elements_.empty()) return false;
  EventGuard guard(*this);
  const size_t n = elements_.size();
  // n means that nothing is focused. The next line also rejects an index that does not lead back
  // to the focused element.
  const size_t here = focused_ != nullptr ? focused_->RegistryIndex() : n;
  const bool has_focus = here < n && elements_[here].get() == focused_;
  // Forwards from just after the focused element (from the first without
  // one) to the end, backwards from just before it (from the last) to the
  // first; wrapping, on from the other end up to the focused element itself.
  const size_t count = wrap == TVellumFocusWrap::fwAround ? n
                       : !has_focus                       ? n
                       : step > 0                         ? n - 1 - here
                                                          : here;
  // With 5 elements and focus at 3, going forwards starts at 4 and tries 1 element, or 4, 0, 1, 2,
  // 3 when wrapping; going backwards tries 2, 1, 0. Adding n first keeps the unsigned value from
  // dropping below zero when the focus is at 0.
  const size_t first =
      has_focus ? (step > 0 ? (here + 1) % n : (here + n - 1) % n) : (step > 0 ? 0 : n - 1);
  for (size_t k = 0; k < count; ++k) {
    const size_t at = step > 0 ? (first + k) % n : (first + n - k) % n;
    TVellumElement* e = elements_[at].get();
    if (e != nullptr && e->IsFocusable()) {
      // If wrapping comes back to the focused element, SetFocus does nothing and the result is
      // still true.
      SetFocus(e);
      return true;
    }
  }
  return false;
}

bool TVellumDocument::FocusNext(TVellumFocusWrap wrap) {
  return MoveFocus(1, wrap);
}

bool TVellumDocument::FocusPrevious(TVellumFocusWrap wrap) {
  return MoveFocus(-1, wrap);
}

// --- Text offsets and selection ---------------------------------------------

size_t TVellumDocument::TextOffsetAt(const TVellumElement* element, float x) const {
  // The result is an index into the run's display text; without a container, box, parent or font
  // to measure with it is 0.
  if (element == nullptr || container_ == nullptr) return 0;
  const TVellumRenderItem* item = element->RenderItem();
  const TVellumElement* parent = element->Parent();
  if (item == nullptr || parent == nullptr || parent->Css().Font == 0) return 0;
  // Takes away each box's position and adds back its scroll offset. With boxes at 5, 20 and 100,
  // an x of 140 becomes 15, or 45 if one of them is scrolled by 30.
  for (const TVellumRenderItem* b = item; b != nullptr; b = b->Parent()) {
    x -= b->Pos.X - b->ScrollOffsetX();
  }
  return TextIndexAtX(*container_, element->GetDisplayText(), parent->Css().Font, x);
}

TVellumElement* TVellumDocument::TextElementAt(float x, float y) const {
  if (!root_render_item_) return nullptr;
  TVellumElement* e = root_render_item_->GetTextElementAt(x, y);
  // The nearest run stands in when none is hit, so a drag through a margin can still move the
  // selection.
  return e != nullptr ? e : root_render_item_->FindNearestText(x, y);
}

void TVellumDocument::SelectionStart(float x, float y, float, float) {
  if (root_ == nullptr || !root_render_item_) return;
  TVellumElement* e = TextElementAt(x, y);
  selected_set_.clear();
  // Without an end GetSelectionRange reports nothing until SelectionExtend sets one; if no text
  // was found, the null start makes extending a no-op.
  sel_start_ = e;
  sel_end_ = nullptr;
  sel_start_offset_ = sel_end_offset_ = 0;
  sel_start_index_ = sel_end_index_ = -1;
  selecting_ = true;
  if (e != nullptr) sel_start_offset_ = TextOffsetAt(e, x);
}

bool TVellumDocument::SelectionExtend(float x, float y, float, float) {
  if (!selecting_ || sel_start_ == nullptr || root_ == nullptr) return false;
  TVellumElement* e = TextElementAt(x, y);
  if (e == nullptr) return false;
  const size_t offset = TextOffsetAt(e, x);
  if (e == sel_end_ && offset == sel_end_offset_) return false;
  sel_end_ = e;
  sel_end_offset_ = offset;
  RecomputeSelectedSet();
  return true;
}

bool TVellumDocument::SelectionExtendFromAnchor(float x, float y, float, float) {
  if (!selecting_ || word_anchor_ == nullptr || root_ == nullptr) return false;
  TVellumElement* e = TextElementAt(x, y);
  if (e == nullptr) return false;
  const auto index_of = [&](const TVellumElement* el) -> std::ptrdiff_t {
    const size_t i = el->RegistryIndex();
    return i < elements_.size() && elements_[i].get() == el ? static_cast<std::ptrdiff_t>(i) : -1;
  };
  const std::ptrdiff_t here = index_of(e), anchor = index_of(word_anchor_);
  if (here < 0 || anchor < 0) return false;
  // The word that comes first gives its first run and the other its last run, so the selection
  // covers both whole words. With the anchor at 7 and the pointer at 4 it starts with the word of
  // run 4. word_anchor_ stays put, so the drag can turn round.
  sel_start_ = WordRuns(here < anchor ? e : word_anchor_).first;
  sel_end_ = WordRuns(here < anchor ? word_anchor_ : e).second;
  sel_start_offset_ = 0;
  sel_end_offset_ = sel_end_->GetDisplayText().size();
  RecomputeSelectedSet();
  return true;
}

bool TVellumDocument::SelectElementText(float x, float y) {
  if (root_ == nullptr || !root_render_item_) return false;
  TVellumElement* e = root_render_item_->GetTextElementAt(x, y);
  if (e == nullptr || e->IsSpace()) return false;
  // Must come first, since it also resets the anchor and the selecting flag set next.
  ClearSelection();
  word_anchor_ = e;
  selecting_ = true;
  const auto [first, last] = WordRuns(e);
  if (first != last) {
    SetSelectionEnds(first, 0, last, last->GetDisplayText().size());
    return true;
  }
  // A single run is put into the set directly and the indices stay at -1, which works because
  // GetSelectionRange looks only at the offsets when both ends are one element.
  sel_start_ = sel_end_ = e;
  sel_start_offset_ = 0;
  sel_end_offset_ = e->GetDisplayText().size();
  selected_set_.insert(e);
  return true;
}

// The runs of one word are registered one after another, each continuation
// right after the run before it.
std::pair<TVellumElement*, TVellumElement*> TVellumDocument::WordRuns(TVellumElement* run) const {
  size_t first = run->RegistryIndex();
  if (first >= elements_.size() || elements_[first].get() != run) return {run, run};
  const auto joined = [&](size_t i) {  // run i continues run i - 1
    const TVellumElement* e = elements_[i].get();
    const TVellumElement* before = elements_[i - 1].get();
    return e != nullptr && before != nullptr && e->ContinuesWord() && before->IsText() &&
           before->Parent() == e->Parent();
  };
  // If runs 6 and 7 continue run 5, starting at 6 widens first to 5 and last to 7, so each run of
  // a word gives the same pair.
  size_t last = first;
  while (first > 0 && joined(first)) --first;
  while (last + 1 < elements_.size() && joined(last + 1)) ++last;
  return {elements_[first].get(), elements_[last].get()};
}

void TVellumDocument::ClearSelection() {
  selected_set_.clear();
  sel_start_ = sel_end_ = word_anchor_ = nullptr;
  sel_start_offset_ = sel_end_offset_ = 0;
  sel_start_index_ = sel_end_index_ = -1;
  selecting_ = false;
}

void TVellumDocument::SetSelectionEnds(TVellumElement* start, size_t start_offset,
                                       TVellumElement* end, size_t end_offset) {
  sel_start_ = start;
  sel_start_offset_ = start_offset;
  sel_end_ = end;
  sel_end_offset_ = end_offset;
  RecomputeSelectedSet();
}

void TVellumDocument::SelectAll() {
  TVellumElement* first = nullptr;
  TVellumElement* last = nullptr;
  for (const auto& e : elements_) {
    if (!e->IsText()) continue;
    if (first == nullptr) first = e.get();
    last = e.get();
  }
  if (first == nullptr || first == last) return;
  SetSelectionEnds(first, 0, last, last->GetDisplayText().size());
}

void TVellumDocument::RecomputeSelectedSet() {
  // The set is derived from the two ends, so this must run again after either one changes. An end
  // that is not found in elements_ gets index -1 and leaves the set empty.
  selected_set_.clear();
  sel_start_index_ = sel_end_index_ = -1;
  if (sel_start_ == nullptr || sel_end_ == nullptr) return;
  const auto index_of = [&](const TVellumElement* e) -> std::ptrdiff_t {
    const size_t i = e->RegistryIndex();
    return i < elements_.size() && elements_[i].get() == e ? static_cast<std::ptrdiff_t>(i) : -1;
  };
  sel_start_index_ = index_of(sel_start_);
  sel_end_index_ = index_of(sel_end_);
  if (sel_start_index_ < 0 || sel_end_index_ < 0) return;
  // minmax returns references to the two members, which outlive the loop. The members keep their
  // own order, so a start at 9 and an end at 4 still tells GetSelectionRange that the selection
  // runs backwards.
  const auto [from, to] = std::minmax(sel_start_index_, sel_end_index_);
  for (std::ptrdiff_t i = from; i <= to; ++i) {
    const TVellumElement* e = elements_[static_cast<size_t>(i)].get();
    // Only runs that are shown: attached, with a box that paints.
    if (e->IsText() && e->Parent() != nullptr &&
        e->Parent()->Css().Display != TVellumCssDisplay::None && e->RenderItem() != nullptr &&
        !e->RenderItem()->Skip) {
      selected_set_.insert(e);
    }
  }
}

bool TVellumDocument::GetSelectionRange(const TVellumElement* element, size_t& start,
                                        size_t& end) const {
  start = end = 0;
  if (sel_start_ == nullptr || sel_end_ == nullptr || selected_set_.count(element) == 0) {
    return false;
  }
  if (sel_start_ == sel_end_) {
    if (element == sel_start_) {
      // Dragging left within a run puts the end offset below the start: 8 then 3 gives 3 to 8.
      start = std::min(sel_start_offset_, sel_end_offset_);
      end = std::max(sel_start_offset_, sel_end_offset_);
      return start != end;
    }
    end = element->GetDisplayText().size();
    return end != 0;
  }
  // For a selection from offset 2 of run 9 back to offset 6 of run 4, run 4 yields 6 to its end,
  // the runs between are whole, and run 9 yields 0 to 2.
  const bool end_first = sel_end_index_ < sel_start_index_;
  const TVellumElement* first = end_first ? sel_end_ : sel_start_;
  const TVellumElement* last = end_first ? sel_start_ : sel_end_;
  const size_t first_offset = end_first ? sel_end_offset_ : sel_start_offset_;
  const size_t last_offset = end_first ? sel_start_offset_ : sel_end_offset_;
  if (element == first) {
    start = first_offset;
    end = element->GetDisplayText().size();
  } else if (element == last) {
    end = last_offset;
  } else {
    end = element->GetDisplayText().size();
  }
  return start < end;
}

std::string TVellumDocument::GetSelectedText() const {
  std::string text;
  if (selected_set_.empty()) return text;
  const TVellumElement* last_block = nullptr;
  // Going through elements_ instead of the set gives the text in registration order.
  for (const auto& owned : elements_) {
    const TVellumElement* e = owned.get();
    if (e == nullptr || !e->IsText()) continue;
    size_t start = 0, end = 0;
    if (!GetSelectionRange(e, start, end)) continue;
    const TVellumElement* block = e->Parent();
    while (block != nullptr && !block->IsBlockLevel()) block = block->Parent();
    // A new block starts a new line, unless the text is empty or already ends with one.
    if (last_block != nullptr && block != last_block && !text.empty() && text.back() != '\n') {
      text += '\n';
    }
    if (block != nullptr) last_block = block;
    const std::string shown = e->GetDisplayText();
    // Offsets refer to the display text, so a partly selected run is cut from that; a whole run
    // adds what CollectText gives.
    if (start == 0 && end >= shown.size()) {
      e->CollectText(text);
    } else {
      text.append(shown, start, end - start);
    }
  }
  return text;
}

// --- Finding and editing -----------------------------------------------------

TVellumElement* TVellumDocument::GetElementById(std::string_view id) const {
  const int32_t atom = InternStringId(id);
  if (id.empty()) return nullptr;
  for (const auto& e : elements_) {
    if (e != nullptr && e->GetId() == atom) return e.get();
  }
  return nullptr;
}

TVellumElement* TVellumDocument::FindAnchor(std::string_view name) const {
  // An id takes precedence over a name attribute, whatever their order in the document.
  if (TVellumElement* e = GetElementById(name)) return e;
  if (name.empty()) return nullptr;
  for (const auto& e : elements_) {
    if (e == nullptr) continue;
    const std::string* value = e->FindAttribute("name");
    if (value != nullptr && *value == name) return e.get();
  }
  return nullptr;
}

void TVellumDocument::SetInnerHtml(TVellumElement* element, std::string_view html) {
  if (element == nullptr) return;
  // Has to happen before the children are cleared, since ReleaseStateIn finds out by parent links
  // what lies under each child.
  for (TVellumElement* child : element->Children()) ReleaseStateIn(child);
  element->ClearChildren();
  if (!html.empty()) {
    std::string context = element->GetTagName();
    if (context.empty()) context = "div";
    const TVellumHtmlNodePtr tree = ParseHtmlFragment(html, context);
    // Each fragment is parsed on its own: fragments set into one another
    // would nest past the tree builder's limit without this budget.
    // An element past the limit (one the limit left without open children)
    // takes none.
    size_t depth = 0;
    // The element itself counts, so one without a parent has depth 1. The test in the next line
    // keeps the unsigned subtraction from wrapping round.
    for (const TVellumElement* e = element; e != nullptr; e = e->Parent()) ++depth;
    const size_t budget = depth < kMaxOpenElements ? kMaxOpenElements - depth : 0;
    std::vector<TVellumElement*> made;
    if (tree && depth <= kMaxOpenElements) {
      for (const auto& child : tree->Children) CreateNodes(*child, made, false, true, budget);
    }
    for (TVellumElement* e : made) {
      // Nodes the element refuses, as the base AppendChild does, are given up with Forget instead
      // of being left over outside the tree.
      if (!element->AppendChild(e)) Forget(e);
    }
  }
  RequestRebuild();
}

void TVellumDocument::ReleaseStateIn(TVellumElement* element) {
  if (element == nullptr) return;
  if (InSubtree(hovered_, element)) {
    // Hover was set on the whole chain, so it is cleared beyond the subtree as well; this needs
    // the parent links to be intact.
    ClearUpTheChain(hovered_, vsid_hover);
    ClearUpTheChain(hovered_, vsid_active);
    hovered_ = nullptr;
  }
  if (InSubtree(pressed_, element)) {
    ClearUpTheChain(pressed_, vsid_active);
    pressed_ = nullptr;
  }
  if (InSubtree(focused_, element)) SetFocus(nullptr);
  // Ranges are measured from the ends, so losing one of them, or the word anchor, drops the whole
  // selection.
  if (InSubtree(sel_start_, element) || InSubtree(sel_end_, element) ||
      InSubtree(word_anchor_, element)) {
    ClearSelection();
  } else {
    // Runs of the subtree leave the selection; its ends stay where they are.
    for (auto it = selected_set_.begin(); it != selected_set_.end();) {
      it = InSubtree(*it, element) ? selected_set_.erase(it) : std::next(it);
    }
  }
}

void TVellumDocument::ReleaseInteractionState() {
  ClearUpTheChain(hovered_, vsid_hover);
  ClearUpTheChain(hovered_, vsid_active);
  ClearUpTheChain(pressed_, vsid_active);
  // Focus is dropped without SetFocus, so no OnBlur runs and no styles are recomputed.
  if (focused_ != nullptr) focused_->SetPseudoClass(vsid_focus, false);
  hovered_ = pressed_ = focused_ = nullptr;
  ClearSelection();
}

}  // namespace orvelle
