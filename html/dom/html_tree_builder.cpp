/*
 * Turns the tokenizer's tokens into a node tree, following the tree construction stage of the HTML
 * standard. Run reads tokens one at a time into the shared tok_, and Dispatch repeats ProcessToken
 * while a handler asks for another pass; a token goes either to the handler for mode_ or to the
 * foreign content rules. Handlers share the stack of open elements, the list of active formatting
 * elements and a buffer of pending text, which has to be flushed before the stack changes.
 * SetUpFragment prepares a context element and an html root, then calls Run. A builder serves one
 * parse, since Run gives document_ away.
 */
#include "html/dom/html_tree_builder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "html/dom/html_tag_categories.h"

namespace orvelle {

namespace {

// The five characters the HTML standard counts as white space. Vertical tab is not among them, and
// the result does not depend on the locale as isspace would.
bool IsHtmlWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace

// An empty string counts as white space, because no character speaks against it.
bool TVellumTreeBuilder::IsWhitespaceText(std::string_view s) {
  for (char c : s)
    if (!IsHtmlWhitespace(c)) return false;
  return true;
}

namespace {

bool IsMathMlTextIntegrationPoint(const TVellumHtmlNode* n) {
  if (n->Namespace != TVellumNamespace::nsMathMl) return false;
  return n->Tag == THtmlTag::mi || n->Tag == THtmlTag::mo || n->Tag == THtmlTag::mn ||
         n->Tag == THtmlTag::ms || n->Tag == THtmlTag::mtext;
}

// Changes A to Z only, so the bytes of multi-byte UTF-8 characters pass through untouched and the
// length stays the same.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return out;
}

bool IsHtmlIntegrationPoint(const TVellumHtmlNode* n) {
  if (n->Namespace == TVellumNamespace::nsSvg)
    return n->Tag == THtmlTag::foreignobject || n->Tag == THtmlTag::desc ||
           n->Tag == THtmlTag::title;
  // For annotation-xml the encoding attribute decides. Case is ignored but nothing is trimmed:
  // "Text/HTML" matches, " text/html" does not.
  if (n->Namespace == TVellumNamespace::nsMathMl && n->Tag == THtmlTag::annotation_xml) {
    const std::string enc = AsciiLower(n->GetAttribute("encoding"));
    return enc == "text/html" || enc == "application/xhtml+xml";
  }
  return false;
}

// Same count and each name present with an equal value. Attribute names are
// unique per element; sorted copies keep this linear-logarithmic even for a
// tag with thousands of attributes.
bool SameAttributes(const TVellumHtmlNode& a, const TVellumHtmlNode& b) {
  const auto& x = a.Attributes;
  const auto& y = b.Attributes;
  if (x.size() != y.size()) return false;
  if (std::equal(x.begin(), x.end(), y.begin())) return true;  // the usual case
  // Reached when the counts agree but the order or the content differs. Sorting pointers leaves
  // both elements' attribute order alone: id=a class=b equals class=b id=a here.
  std::vector<const TVellumHtmlAttribute*> sx, sy;
  sx.reserve(x.size());
  sy.reserve(y.size());
  for (const auto& e : x) sx.push_back(&e);
  for (const auto& e : y) sy.push_back(&e);
  auto byName = [](const TVellumHtmlAttribute* l, const TVellumHtmlAttribute* r) {
    return l->Name < r->Name;
  };
  std::sort(sx.begin(), sx.end(), byName);
  std::sort(sy.begin(), sy.end(), byName);
  for (size_t i = 0; i < sx.size(); ++i)
    if (sx[i]->Name != sy[i]->Name || sx[i]->Value != sy[i]->Value) return false;
  return true;
}

}  // namespace

TVellumTreeBuilder::TVellumTreeBuilder(std::string_view text)
    : pool_(TVellumNodePool::Create()),
      tokenizer_(text),
      document_(pool_->New(TVellumNodeKind::nkDocument)) {
  // InsertElementNode pushes nothing beyond kMaxOpenElements, so reserving that many up front
  // spares it any regrowth of the stack.
  stack_.reserve(kMaxOpenElements);
}

TVellumTreeBuilder::~TVellumTreeBuilder() {
  pool_->Release();
}

// ---------------------------------------------------------------------------
// Driver

// HTML standard 13.2.6, tree construction: the tokenizer's character runs
// are handed to the insertion modes one class of characters at a time (white
// space, other text), which is all the modes tell apart.
TVellumHtmlNodePtr TVellumTreeBuilder::Run() {
  for (;;) {
    tokenizer_.NextToken(tok_);
    if (tok_.Kind == TVellumTokenKind::ttCharacter) {
      // CDATA text bypasses the insertion modes. It leaves the stack unchanged, so skipping the
      // SetAllowCData call at the end of the loop loses nothing.
      if (tok_.CodePoint == kCDataCodePoint) {
        InsertCData(tok_.Data);
        continue;
      }
      // run and chars_ are views into tok_.Data. They hold only until the next NextToken call
      // refills the token, so text that must last longer has to be copied.
      std::string_view run = tok_.Data;
      if (skip_next_lf_) {
        // 13.2.6.4.7: a newline right after <pre>, <listing> or <textarea>.
        skip_next_lf_ = false;
        if (!run.empty() && run.front() == '\n') run.remove_prefix(1);
      }
      const Node* acn = AdjustedCurrentNode();
      if (!run.empty() && (mode_ == Mode::imInBody || mode_ == Mode::imInCell) &&
          (acn == nullptr || acn->Namespace == TVellumNamespace::nsHtml)) {
        // "In body" (and "in cell", which defers to it) inserts white space
        // and other characters alike, once the formatting elements are
        // reconstructed: the whole run goes in one step.
        chars_ = run;
        // For a mixed run such as " ab c" this is false, so the run as a whole counts as text.
        // Emptying run afterwards keeps the splitting loop below from dispatching it again.
        chars_ws_ = IsWhitespaceText(run);
        run = {};
        Dispatch();
      }
      // In the other modes " ab c" makes four dispatches: " ", "ab", " " and "c". Each dispatch
      // may change mode_ or the stack, so the next piece is routed afresh.
      while (!run.empty() && !stopped_) {
        const bool ws = IsHtmlWhitespace(run.front());
        size_t n = 1;
        while (n < run.size() && IsHtmlWhitespace(run[n]) == ws) ++n;
        chars_ = run.substr(0, n);
        chars_ws_ = ws;
        run.remove_prefix(n);
        Dispatch();
      }
    } else {
      // Only a newline in the very next token is dropped. This comes before Dispatch so that a
      // handler for this token can set the flag again.
      skip_next_lf_ = false;
      Dispatch();
    }
    const Node* acn = AdjustedCurrentNode();
    // Done after each dispatched token, because the tokenizer has to know before it reads on
    // whether "<![CDATA[" opens a section; that holds only when the adjusted current node is
    // foreign.
    tokenizer_.SetAllowCData(acn && acn->Namespace != TVellumNamespace::nsHtml);
    if (tok_.Kind == TVellumTokenKind::ttEndOfFile || stopped_) break;
  }
  // Text still pending has to enter the tree while its parent is open. Popping the rest then
  // clears the mkOnStack marks from the nodes that are handed out.
  FlushPendingText();
  while (!stack_.empty()) Pop();
  formatting_.clear();
  // document_ is a member, so it needs an explicit move. The builder has no document afterwards
  // and cannot run a second time.
  return std::move(document_);
}

// A handler that has changed mode_ or the stack can set reprocess_ to send the same token round
// again. The flag is cleared before each pass, so each further pass needs a new request, and
// stopped_ ends the loop even when one is pending.
void TVellumTreeBuilder::Dispatch() {
  do {
    reprocess_ = false;
    ProcessToken();
  } while (reprocess_ && !stopped_);
}

// 13.2.6, the tree construction dispatcher.
void TVellumTreeBuilder::ProcessToken() {
  // Character tokens may extend the pending text, so they must not flush it here, and
  // InsertComment flushes for itself. For all other tokens the text is in the tree before a
  // handler runs; RunAdoptionAgency relies on that when it edits stack_ directly.
  const auto kind = tok_.Kind;
  if (kind != TVellumTokenKind::ttCharacter && kind != TVellumTokenKind::ttComment)
    FlushPendingText();
  const Node* acn = AdjustedCurrentNode();
  const bool start = kind == TVellumTokenKind::ttStartTag;
  const bool chars = kind == TVellumTokenKind::ttCharacter;
  // Integration points admit start tags and characters to the HTML rules, but not end tags. Inside
  // an SVG title, <b> goes to mode_, while </title> goes to the foreign content rules, which can
  // find and close the SVG element.
  if (!acn || acn->Namespace == TVellumNamespace::nsHtml ||
      (start && IsMathMlTextIntegrationPoint(acn) && tok_.Tag != THtmlTag::mglyph &&
       tok_.Tag != THtmlTag::malignmark) ||
      (start && tok_.Tag == THtmlTag::svg && acn->Namespace == TVellumNamespace::nsMathMl &&
       acn->Tag == THtmlTag::annotation_xml) ||
      ((start || chars) && IsHtmlIntegrationPoint(acn)) ||
      (chars && IsMathMlTextIntegrationPoint(acn)) || kind == TVellumTokenKind::ttEndOfFile) {
    ProcessInMode(mode_);
  } else {
    ProcessForeignContent();
  }
}

// Takes the mode as a parameter instead of reading mode_, so a caller can apply one mode's rules
// to a token while mode_ keeps its value.
void TVellumTreeBuilder::ProcessInMode(Mode mode) {
  switch (mode) {
    case Mode::imInitial:
      return Initial();
    case Mode::imBeforeHtml:
      return BeforeHtml();
    case Mode::imBeforeHead:
      return BeforeHead();
    case Mode::imInHead:
      return InHead();
    case Mode::imInHeadNoscript:
      return InHeadNoscript();
    case Mode::imAfterHead:
      return AfterHead();
    case Mode::imInBody:
      return InBody();
    case Mode::imText:
      return Text();
    case Mode::imInTable:
      return InTable();
    case Mode::imInTableText:
      return InTableText();
    case Mode::imInCaption:
      return InCaption();
    case Mode::imInColumnGroup:
      return InColumnGroup();
    case Mode::imInTableBody:
      return InTableBody();
    case Mode::imInRow:
      return InRow();
    case Mode::imInCell:
      return InCell();
    case Mode::imInSelect:
      return InSelect();
    case Mode::imInSelectInTable:
      return InSelectInTable();
    case Mode::imInTemplate:
      return InTemplate();
    case Mode::imAfterBody:
      return AfterBody();
    case Mode::imInFrameset:
      return InFrameset();
    case Mode::imAfterFrameset:
      return AfterFrameset();
    case Mode::imAfterAfterBody:
      return AfterAfterBody();
    case Mode::imAfterAfterFrameset:
      return AfterAfterFrameset();
  }
}

bool TVellumTreeBuilder::IsStart(THtmlTag tag) const {
  return tok_.Kind == TVellumTokenKind::ttStartTag && tok_.Tag == tag;
}

bool TVellumTreeBuilder::IsEnd(THtmlTag tag) const {
  return tok_.Kind == TVellumTokenKind::ttEndTag && tok_.Tag == tag;
}

// 13.2.6.5, the rules for parsing tokens in foreign content.
void TVellumTreeBuilder::ProcessForeignContent() {
  switch (tok_.Kind) {
    case TVellumTokenKind::ttCharacter:
      // Unlike InsertCharacters, this does not reconstruct formatting elements: no HTML formatting
      // element is reopened inside foreign content.
      InsertText(chars_);
      if (!chars_ws_) frameset_ok_ = false;
      return;
    case TVellumTokenKind::ttComment:
      InsertComment();
      return;
    case TVellumTokenKind::ttDoctype:
    case TVellumTokenKind::ttEndOfFile:
      return;
    case TVellumTokenKind::ttStartTag: {
      // A font tag breaks out only if it carries color, face or size; a plain <font> stays a
      // foreign element.
      bool breakout = HasTagFlag(tok_.Tag, kBreaksOutOfForeignContent);
      if (tok_.Tag == THtmlTag::font)
        for (const auto& a : tok_.TagAttributes)
          if (a.Name == "color" || a.Name == "face" || a.Name == "size") breakout = true;
      if (breakout) {
        // Pops up to HTML content or an integration point and leaves that element open. For
        // <svg><g><div>, g and svg are popped, and the second pass then handles div by the rules
        // of mode_.
        while (CurrentNode() && CurrentNode()->Namespace != TVellumNamespace::nsHtml &&
               !IsMathMlTextIntegrationPoint(CurrentNode()) &&
               !IsHtmlIntegrationPoint(CurrentNode()))
          Pop();
        reprocess_ = true;
        return;
      }
      // Any other start tag: the adjusted current node's namespace.
      const TVellumNamespace ns = AdjustedCurrentNode()->Namespace;
      // The names must be adjusted now, because InsertHtmlElement moves the attributes out of the
      // token.
      if (ns == TVellumNamespace::nsMathMl)
        AdjustMathMlAttributes(tok_.TagAttributes);
      else if (ns == TVellumNamespace::nsSvg)
        AdjustSvgAttributes(tok_.TagAttributes);
      const bool selfClosing = tok_.SelfClosing;
      // A self-closing foreign tag such as <path/> is pushed and popped at once. At the depth
      // limit it was not pushed, and a Pop would close its parent instead.
      if (InsertHtmlElement(ns) && selfClosing) Pop();
      return;
    }
    case TVellumTokenKind::ttEndTag: {
      if (tok_.Tag == THtmlTag::br || tok_.Tag == THtmlTag::p) {
        // As the start tags that break out: back to HTML content, then the
        // current insertion mode.
        while (CurrentNode() && CurrentNode()->Namespace != TVellumNamespace::nsHtml &&
               !IsMathMlTextIntegrationPoint(CurrentNode()) &&
               !IsHtmlIntegrationPoint(CurrentNode()))
          Pop();
        ProcessInMode(mode_);
        return;
      }
      // Any other end tag.
      size_t i = stack_.size();
      // Searches downwards for an element of this name. With html, body, svg, g, path open, </g>
      // fails on path, matches g and pops both. An unmatched </div> climbs down to body, which is
      // HTML, and is left to the rules of mode_.
      if (i == 0) return;
      Node* node = stack_[i - 1];
      for (;;) {
        // Tested before the names are compared, so the element at the bottom of the stack cannot
        // be closed from here.
        if (i == 1) return;  // the topmost element: fragment case
        if (AsciiLower(node->Name) == tok_.Name) {
          PopUntilNode(node);
          return;
        }
        --i;
        node = stack_[i - 1];
        if (node->Namespace == TVellumNamespace::nsHtml) {
          ProcessInMode(mode_);
          return;
        }
      }
    }
  }
}

void TVellumTreeBuilder::InsertCData(std::string_view text) {
  // The pending text stood before the section, so it must enter the tree first; only then is
  // Children.back() really the preceding node.
  FlushPendingText();
  Node* parent = stack_.empty() ? document_.get() : CurrentNode();
  // One node for the characters of one section at one place.
  if (!parent->Children.empty() && parent->Children.back()->Kind == TVellumNodeKind::nkCData) {
    parent->Children.back()->Data.append(text);
    return;
  }
  auto node = pool_->New(TVellumNodeKind::nkCData);
  node->Data = text;
  parent->AppendChild(std::move(node));
}

// ---------------------------------------------------------------------------
// The stack of open elements

// 13.2.4.2: the context element stands in for the html element when a
// fragment is parsed.
TVellumHtmlNode* TVellumTreeBuilder::AdjustedCurrentNode() const {
  // Applies only while the root is alone on the stack. Once another element is open, that element
  // itself decides between HTML and foreign rules.
  if (context_ && stack_.size() == 1) return context_.get();
  return CurrentNode();
}

// Pending text belongs to the current node of the moment it was inserted:
// every change of the stack flushes it first.
void TVellumTreeBuilder::Push(Node* node) {
  FlushPendingText();
  // mkOnStack mirrors membership of stack_, which lets OnStack answer without a scan. Code that
  // edits stack_ directly must keep the mark in step.
  node->BuilderMarks.insert(TVellumBuilderMark::mkOnStack);
  stack_.push_back(node);
}

// The stack must not be empty. The flush comes first because pending text belongs to the element
// about to be closed.
void TVellumTreeBuilder::Pop() {
  FlushPendingText();
  stack_.back()->BuilderMarks.erase(TVellumBuilderMark::mkOnStack);
  stack_.pop_back();
}

// Takes an element out of the middle and leaves those above it open, unlike the PopUntil methods.
// A node that is not on the stack changes nothing there.
void TVellumTreeBuilder::RemoveFromStack(Node* node) {
  FlushPendingText();
  for (size_t i = stack_.size(); i > 0; --i)
    if (stack_[i - 1] == node) {
      node->BuilderMarks.erase(TVellumBuilderMark::mkOnStack);
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      return;
    }
}

bool TVellumTreeBuilder::OnStack(const Node* node) const {
  return node->BuilderMarks.contains(TVellumBuilderMark::mkOnStack);
}

// Pops the match as well. If no element has this tag the whole stack is emptied, so test the scope
// first, as CloseCell does.
void TVellumTreeBuilder::PopUntil(THtmlTag tag) {
  while (!stack_.empty()) {
    const bool found = stack_.back()->Tag == tag;
    Pop();
    if (found) return;
  }
}

void TVellumTreeBuilder::PopUntilNode(Node* node) {
  // Without this test a node that is not open would cost the whole stack.
  if (!OnStack(node)) return;
  while (!stack_.empty()) {
    const bool found = stack_.back() == node;
    Pop();
    if (found) return;
  }
}

// Stops at the nearest element flagged as a heading, whatever its level. HeadingInScope is the
// matching test; with no heading open the stack ends up empty.
void TVellumTreeBuilder::PopUntilAnyHeading() {
  while (!stack_.empty()) {
    const bool found = HasTagFlag(stack_.back()->Tag, kHeading);
    Pop();
    if (found) return;
  }
}

// ---------------------------------------------------------------------------
// Insertion

// 13.2.6.1, the appropriate place for inserting a node, with foster parenting.
TVellumTreeBuilder::Place TVellumTreeBuilder::AppropriatePlace(Node* overrideTarget) const {
  // The override replaces the current node only as the target. The foster parenting search below
  // still covers the whole stack.
  Node* target = overrideTarget ? overrideTarget : CurrentNode();
  if (!target) return {document_.get(), nullptr};
  if (!foster_parenting_ || !HasTagFlag(target->Tag, kFosterParentingTarget))
    return {target, nullptr};
  size_t lastTable = 0, lastTemplate = 0;  // 1-based; 0 means none
  for (size_t i = stack_.size(); i > 0; --i) {
    const THtmlTag t = stack_[i - 1]->Tag;
    if (t == THtmlTag::table && lastTable == 0) lastTable = i;
    if (t == THtmlTag::template_ && lastTemplate == 0) lastTemplate = i;
    if (lastTable && lastTemplate) break;
  }
  // A template opened inside the table wins, and the node goes into it. Otherwise, with html,
  // body, table, tr open and tr as the target, lastTable is 3 and the result is the table's
  // parent, before the table.
  if (lastTemplate && (!lastTable || lastTemplate > lastTable))
    return {stack_[lastTemplate - 1], nullptr};
  if (!lastTable) return {stack_.front(), nullptr};
  Node* table = stack_[lastTable - 1];
  if (table->Parent) return {table->Parent, table};
  // lastTable counts from 1, so the table is at lastTable - 1 and this is the element opened just
  // before it. It serves when the table has no parent in the tree.
  return {stack_[lastTable - 2], nullptr};
}

// Hands ownership to the parent. When before is set it must be a child of that parent, as
// AppropriatePlace ensures.
void TVellumTreeBuilder::InsertAt(const Place& place, TVellumHtmlNodePtr node) {
  if (place.before)
    place.parent->InsertBefore(std::move(node), place.before);
  else
    place.parent->AppendChild(std::move(node));
}

// 13.2.6.1, insert an HTML element (or a foreign one) for the token. Returns
// whether the element was pushed: at kMaxOpenElements it is inserted only.
bool TVellumTreeBuilder::InsertHtmlElement(TVellumNamespace ns) {
  auto node = pool_->New(TVellumNodeKind::nkElement);
  node->Name = tok_.Name;
  node->Tag = tok_.Tag;
  node->Namespace = ns;
  // The token keeps its list's capacity for the next tag; the strings move.
  node->Attributes.reserve(tok_.TagAttributes.size());
  for (auto& a : tok_.TagAttributes) node->Attributes.push_back(std::move(a));
  // The token has no attributes from here on, so a handler that needs one must read it before
  // inserting the element.
  tok_.TagAttributes.clear();
  return InsertElementNode(std::move(node));
}

// For elements that no tag in the text spells out: the name comes from the tag id, and the
// attributes and name in the token are left alone.
bool TVellumTreeBuilder::InsertElementNamed(THtmlTag tag) {
  auto node = pool_->New(TVellumNodeKind::nkElement);
  node->Name = HtmlTagName(tag);
  node->Tag = tag;
  return InsertElementNode(std::move(node));
}

// The raw pointer is taken before ownership moves into the tree, since the stack and
// last_inserted_ only borrow nodes. At the depth limit the element still enters the tree, but
// later content becomes its sibling, not its child.
bool TVellumTreeBuilder::InsertElementNode(TVellumHtmlNodePtr node) {
  FlushPendingText();
  Node* raw = node.get();
  InsertAt(AppropriatePlace(), std::move(node));
  last_inserted_ = raw;
  if (stack_.size() >= kMaxOpenElements) return false;
  Push(raw);
  return true;
}

void TVellumTreeBuilder::InsertVoidElement(TVellumNamespace ns) {
  // Pops only what was pushed; at the depth limit a plain Pop would close the parent.
  if (InsertHtmlElement(ns)) Pop();
}

// Pending text becomes one node, or joins the text node before it.
void TVellumTreeBuilder::InsertPendingText() {
  Place place;
  if (stack_.empty())
    place = {document_.get(), nullptr};
  else
    place = AppropriatePlace();
  Node* previous = nullptr;
  // With foster parenting the neighbour is the node just before the table, not the parent's last
  // child. Joining it keeps text that arrives in several pieces in one node.
  if (place.before) {
    const size_t i = place.parent->IndexOf(place.before);
    if (i > 0) previous = place.parent->Children[i - 1].get();
  } else if (!place.parent->Children.empty()) {
    previous = place.parent->Children.back().get();
  }
  if (previous && (previous->Kind == TVellumNodeKind::nkText ||
                   previous->Kind == TVellumNodeKind::nkWhitespace)) {
    previous->Data.append(pending_);
    // Only the appended part can turn white space into text.
    if (previous->Kind == TVellumNodeKind::nkWhitespace && pending_non_ws_)
      previous->Kind = TVellumNodeKind::nkText;
  } else {
    auto node =
        pool_->New(pending_non_ws_ ? TVellumNodeKind::nkText : TVellumNodeKind::nkWhitespace);
    node->Data.swap(pending_);  // the node takes the buffer; no copy
    InsertAt(place, std::move(node));
  }
  // Needed after both branches: the append above copies pending_ and leaves it filled, and a stale
  // pending_non_ws_ would turn the next white space into a text node.
  pending_.clear();
  pending_non_ws_ = false;
}

// Without an explicit parent the comment goes to the current node, or to the document when nothing
// is open. Foster parenting does not apply, as AppropriatePlace is not asked.
void TVellumTreeBuilder::InsertComment(Node* parent) {
  FlushPendingText();
  if (!parent) parent = stack_.empty() ? document_.get() : CurrentNode();
  auto node = pool_->New(TVellumNodeKind::nkComment);
  node->Data = tok_.Data;
  parent->AppendChild(std::move(node));
}

// 13.2.6.4.7 "in body", a character token other than U+0000.
void TVellumTreeBuilder::InsertCharacters() {
  // Must come before the text, which belongs inside the reopened elements: in <p><b>x</p>y the y
  // lands in a new b. Only text other than white space clears frameset_ok_.
  ReconstructFormatting();
  InsertText(chars_);
  if (!chars_ws_) frameset_ok_ = false;
}

// ---------------------------------------------------------------------------
// The list of active formatting elements (13.2.4.3)

bool TVellumTreeBuilder::InList(const Node* node) const {
  return node->BuilderMarks.contains(TVellumBuilderMark::mkInList);
}

// Searches from the end, where recent entries are. The size of the list means "not found", which
// callers must test before using it as an index.
size_t TVellumTreeBuilder::ListIndex(const Node* node) const {
  for (size_t i = formatting_.size(); i > 0; --i)
    if (formatting_[i - 1] == node) return i - 1;
  return formatting_.size();
}

void TVellumTreeBuilder::RemoveFromList(Node* node) {
  const size_t i = ListIndex(node);
  if (i == formatting_.size()) return;
  node->BuilderMarks.erase(TVellumBuilderMark::mkInList);
  formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Push onto the list, with the Noah's Ark clause: at most three entries with
// one name, namespace and attribute set after the last marker.
void TVellumTreeBuilder::PushFormatting(Node* node) {
  if (!OnStack(node)) return;  // inserted past the depth limit
  // A null entry is a marker. markerEnd becomes the index just after the last one, or 0 when there
  // is none.
  size_t markerEnd = formatting_.size();
  while (markerEnd > 0 && formatting_[markerEnd - 1] != nullptr) --markerEnd;
  size_t same = 0;
  size_t earliest = formatting_.size();
  for (size_t i = formatting_.size(); i > markerEnd; --i) {
    const Node* e = formatting_[i - 1];
    if (e->Tag == node->Tag && e->Name == node->Name && e->Namespace == node->Namespace &&
        SameAttributes(*e, *node)) {
      ++same;
      // The scan runs backwards, so the last match seen is the oldest. With three equal <b>
      // entries at 2, 3 and 4, earliest ends as 2, and that entry makes room for the new one.
      earliest = i - 1;
    }
  }
  if (same >= 3) {
    formatting_[earliest]->BuilderMarks.erase(TVellumBuilderMark::mkInList);
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
  }
  // Counts again after a possible removal above. The cap applies to entries after the last marker,
  // and the oldest of them gives way.
  if (formatting_.size() - markerEnd >= kMaxFormattingEntries) {
    formatting_[markerEnd]->BuilderMarks.erase(TVellumBuilderMark::mkInList);
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(markerEnd));
  }
  node->BuilderMarks.insert(TVellumBuilderMark::mkInList);
  formatting_.push_back(node);
}

// Removes the last marker too. Without a marker the whole list is cleared.
void TVellumTreeBuilder::ClearFormattingToMarker() {
  while (!formatting_.empty()) {
    Node* e = formatting_.back();
    formatting_.pop_back();
    if (!e) return;
    e->BuilderMarks.erase(TVellumBuilderMark::mkInList);
  }
}

// 13.2.4.3, reconstruct the active formatting elements. The clones go to
// the appropriate place, so they are foster-parented in tables.
void TVellumTreeBuilder::ReconstructFormatting() {
  if (formatting_.empty()) return;
  const Node* last = formatting_.back();
  // Nothing needs reopening if the last entry is a marker or still open.
  if (!last || OnStack(last)) return;
  size_t i = formatting_.size() - 1;
  // Walks back to just after the nearest marker or open entry. With b, i, u in the list and only b
  // open, the index goes from 2 to 1, and the loop below then reopens i and u in that order, so u
  // nests in i.
  while (i > 0) {
    const Node* e = formatting_[i - 1];
    if (!e || OnStack(e)) break;
    --i;
  }
  for (; i < formatting_.size(); ++i) {
    Node* entry = formatting_[i];
    auto clone = pool_->Clone(*entry);
    Node* raw = clone.get();
    InsertElementNode(std::move(clone));
    // The clone takes over the entry's slot, so the mkInList mark must move with it; InList reads
    // only the mark.
    entry->BuilderMarks.erase(TVellumBuilderMark::mkInList);
    raw->BuilderMarks.insert(TVellumBuilderMark::mkInList);
    formatting_[i] = raw;
  }
}

// The latest entry wins, and a marker hides what lies before it, so an end tag inside a table cell
// cannot reach a formatting element listed before that cell's marker.
TVellumHtmlNode* TVellumTreeBuilder::FormattingElementAfterMarker(THtmlTag tag) const {
  for (size_t i = formatting_.size(); i > 0; --i) {
    Node* e = formatting_[i - 1];
    if (!e) return nullptr;
    if (e->Tag == tag) return e;
  }
  return nullptr;
}

// 13.2.6.4.7 "in body", the adoption agency algorithm.
void TVellumTreeBuilder::RunAdoptionAgency(THtmlTag subject) {
  // Step 2.
  Node* current = CurrentNode();
  // The simple case: the current node has the right tag but is no active formatting element, so
  // closing it is enough.
  if (current && current->Tag == subject && !InList(current)) {
    Pop();
    return;
  }
  // Steps 3-4: the outer loop.
  for (int outer = 0; outer < 8; ++outer) {
    // Step 4.3.
    Node* formattingElement = FormattingElementAfterMarker(subject);
    // Example: for <b>1<p>2</b>3 round one moves p out of b into body and wraps "2" in a new b
    // inside p. Round two finds that new b with no block above it, pops it and returns, so "3"
    // lands in p outside any b.
    if (!formattingElement) {
      InBodyAnyOtherEndTag();
      return;
    }
    // Step 4.4.
    if (!OnStack(formattingElement)) {
      // The element was closed already and only its list entry is left over, so dropping the entry
      // is all there is to do.
      RemoveFromList(formattingElement);
      return;
    }
    // Step 4.5.
    if (!InScope(subject)) return;
    // Step 4.7: the furthest block.
    size_t feIndex = stack_.size();
    for (size_t i = stack_.size(); i > 0; --i)
      if (stack_[i - 1] == formattingElement) {
        feIndex = i - 1;
        break;
      }
    Node* furthestBlock = nullptr;
    // Runs upwards from the formatting element, so it finds the special element nearest to it, the
    // outermost one. In html, body, b, p with feIndex 2 that is p at index 3.
    for (size_t i = feIndex + 1; i < stack_.size(); ++i)
      if (HasTagFlag(stack_[i]->Tag, kSpecial)) {
        furthestBlock = stack_[i];
        break;
      }
    // Step 4.8.
    if (!furthestBlock) {
      // No block is in the way, so this is ordinary nesting: close everything down to the
      // formatting element and forget its entry.
      PopUntilNode(formattingElement);
      RemoveFromList(formattingElement);
      return;
    }
    // Steps 4.9-4.12.
    Node* commonAncestor = stack_[feIndex - 1];
    // The list index at which the replacement element will go. It must be corrected whenever an
    // entry before it is removed.
    size_t bookmark = ListIndex(formattingElement);
    Node* node = furthestBlock;
    Node* lastNode = furthestBlock;
    // The new elements of the inner loop hang together outside the tree
    // until step 4.14 places the outermost of them.
    TVellumHtmlNodePtr detached;
    size_t nodeIndex = feIndex + 1;
    for (size_t i = feIndex + 1; i < stack_.size(); ++i)
      if (stack_[i] == furthestBlock) nodeIndex = i;
    // Step 4.13: the inner loop.
    for (int inner = 1;; ++inner) {
      --nodeIndex;
      node = stack_[nodeIndex];
      if (node == formattingElement) break;
      // From the fourth element on, a list entry is dropped, which makes the next test drop the
      // element from the stack as well. This bounds the number of clones per round.
      if (inner > 3 && InList(node)) {
        const size_t at = ListIndex(node);
        if (at < bookmark) --bookmark;
        RemoveFromList(node);
      }
      if (!InList(node)) {
        node->BuilderMarks.erase(TVellumBuilderMark::mkOnStack);
        // Elements above move down by one, but the decrement at the top of the loop still lands on
        // the next element below. The index of furthestBlock is stale afterwards and is looked up
        // again in step 4.19.
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(nodeIndex));
        continue;
      }
      // Step 4.13.6: a new element takes node's place in the list and on
      // the stack; node itself stays where it is in the tree.
      auto clone = pool_->Clone(*node);
      Node* raw = clone.get();
      const size_t at = ListIndex(node);
      formatting_[at] = raw;
      // The old node is now neither open nor listed; both roles pass to the clone in the next
      // line.
      node->BuilderMarks.clear();
      raw->BuilderMarks = {TVellumBuilderMark::mkOnStack, TVellumBuilderMark::mkInList};
      stack_[nodeIndex] = raw;
      // The clone nearest the furthest block sets the bookmark, so the replacement goes right
      // after it in the list.
      if (lastNode == furthestBlock) bookmark = at + 1;
      // The first clone takes furthestBlock straight from its place in the tree; later clones take
      // the detached chain built so far.
      if (detached)
        raw->AppendChild(std::move(detached));
      else
        raw->AppendChild(lastNode);
      detached = std::move(clone);
      lastNode = raw;
    }
    // Step 4.14: the appropriate place with the common ancestor as target.
    {
      const Place place = AppropriatePlace(commonAncestor);
      // With no clones made, lastNode is still furthestBlock under its old parent and has to be
      // taken out here.
      if (!detached) detached = lastNode->Parent->RemoveChild(lastNode);
      InsertAt(place, std::move(detached));
    }
    // Steps 4.15-4.17.
    auto fresh = pool_->Clone(*formattingElement);
    Node* freshRaw = fresh.get();
    // The children must move before fresh is appended, or fresh would be among the children it
    // takes.
    fresh->TakeChildrenOf(*furthestBlock);
    furthestBlock->AppendChild(std::move(fresh));
    // Step 4.18.
    {
      const size_t at = ListIndex(formattingElement);
      // Example: list b, i with p as the furthest block. Cloning i at 1 set the bookmark to 2;
      // removing b at 0 shifts it to 1, and the list becomes the i clone, then the b clone.
      if (at < bookmark) --bookmark;
      RemoveFromList(formattingElement);
      if (bookmark > formatting_.size()) bookmark = formatting_.size();
      formatting_.insert(formatting_.begin() + static_cast<std::ptrdiff_t>(bookmark), freshRaw);
      freshRaw->BuilderMarks.insert(TVellumBuilderMark::mkInList);
    }
    // Step 4.19.
    RemoveFromStack(formattingElement);
    size_t fbIndex = stack_.size();
    for (size_t i = stack_.size(); i > 0; --i)
      if (stack_[i - 1] == furthestBlock) {
        fbIndex = i - 1;
        break;
      }
    // The replacement goes directly above furthestBlock, matching its place in the tree as that
    // element's child. The stack is edited directly, so the mark is set by hand.
    freshRaw->BuilderMarks.insert(TVellumBuilderMark::mkOnStack);
    if (fbIndex == stack_.size())
      stack_.push_back(freshRaw);
    else
      stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(fbIndex + 1), freshRaw);
  }
}

// ---------------------------------------------------------------------------
// Scopes, implied end tags, closing (13.2.4.2, 13.2.6.3)

bool TVellumTreeBuilder::InScopeWith(THtmlTag target, uint32_t boundaries) const {
  // The target is tested before the boundaries, so an element that is itself a boundary can still
  // be found.
  for (size_t i = stack_.size(); i > 0; --i) {
    const THtmlTag t = stack_[i - 1]->Tag;
    if (t == target) return true;
    if (HasTagFlag(t, boundaries)) return false;
  }
  return false;
}

bool TVellumTreeBuilder::InScope(THtmlTag tag) const {
  return InScopeWith(tag, kScope);
}
bool TVellumTreeBuilder::InListItemScope(THtmlTag tag) const {
  return InScopeWith(tag, kScope | kListItemScope);
}
bool TVellumTreeBuilder::InButtonScope(THtmlTag tag) const {
  return InScopeWith(tag, kScope | kButtonScope);
}
bool TVellumTreeBuilder::InTableScope(THtmlTag tag) const {
  return InScopeWith(tag, kTableScope);
}

// Works the other way round from the other scopes: every element except optgroup and option is a
// boundary.
bool TVellumTreeBuilder::InSelectScope(THtmlTag tag) const {
  for (size_t i = stack_.size(); i > 0; --i) {
    const THtmlTag t = stack_[i - 1]->Tag;
    if (t == tag) return true;
    if (t != THtmlTag::optgroup && t != THtmlTag::option) return false;
  }
  return false;
}

bool TVellumTreeBuilder::HeadingInScope() const {
  for (size_t i = stack_.size(); i > 0; --i) {
    const THtmlTag t = stack_[i - 1]->Tag;
    if (HasTagFlag(t, kHeading)) return true;
    if (HasTagFlag(t, kScope)) return false;
  }
  return false;
}

// Stops at the first element whose end tag cannot be implied, or at except, which stays open for
// the caller to close.
void TVellumTreeBuilder::GenerateImpliedEndTags(THtmlTag except) {
  while (!stack_.empty()) {
    const THtmlTag t = stack_.back()->Tag;
    if (!HasTagFlag(t, kImpliedEndTag) || t == except) return;
    Pop();
  }
}

// Expects an open p: PopUntil would otherwise empty the stack. ClosePIfInButtonScope makes that
// check.
void TVellumTreeBuilder::ClosePElement() {
  GenerateImpliedEndTags(THtmlTag::p);
  PopUntil(THtmlTag::p);
}

void TVellumTreeBuilder::ClosePIfInButtonScope() {
  if (InButtonScope(THtmlTag::p)) ClosePElement();
}

// 13.2.6.4.15 "in cell", close the cell.
void TVellumTreeBuilder::CloseCell() {
  // With neither td nor th in table scope nothing changes, mode_ included. Otherwise the list
  // entries added since the last marker go with the cell, so its formatting is not reopened in the
  // next one.
  THtmlTag cell;
  if (InTableScope(THtmlTag::td))
    cell = THtmlTag::td;
  else if (InTableScope(THtmlTag::th))
    cell = THtmlTag::th;
  else
    return;
  GenerateImpliedEndTags();
  PopUntil(cell);
  ClearFormattingToMarker();
  mode_ = Mode::imInRow;
}

// The bottom element survives even if it does not match the context, so the stack cannot become
// empty here.
void TVellumTreeBuilder::ClearToTableContext(uint32_t context) {
  while (stack_.size() > 1 && !HasTagFlag(stack_.back()->Tag, context)) Pop();
}

// 13.2.4.1, reset the insertion mode appropriately.
void TVellumTreeBuilder::ResetInsertionMode() {
  // Walks from the current node downwards, and the first element that implies a mode decides. In a
  // fragment the context element is examined in place of the html root.
  for (size_t i = stack_.size(); i > 0; --i) {
    const bool last = i == 1;
    const Node* node = stack_[i - 1];
    if (last && context_) node = context_.get();
    switch (node->Tag) {
      case THtmlTag::select:
        if (!last)
          for (size_t j = i - 1; j > 1; --j) {
            const THtmlTag a = stack_[j - 1]->Tag;
            if (a == THtmlTag::template_) break;
            if (a == THtmlTag::table) {
              mode_ = Mode::imInSelectInTable;
              return;
            }
          }
        mode_ = Mode::imInSelect;
        return;
      case THtmlTag::td:
      case THtmlTag::th:
        // This break leaves only the switch. A td or th that is the last one examined, such as a
        // fragment's context, then falls to "in body" below; head is handled the same way.
        if (last) break;
        mode_ = Mode::imInCell;
        return;
      case THtmlTag::tr:
        mode_ = Mode::imInRow;
        return;
      case THtmlTag::tbody:
      case THtmlTag::thead:
      case THtmlTag::tfoot:
        mode_ = Mode::imInTableBody;
        return;
      case THtmlTag::caption:
        mode_ = Mode::imInCaption;
        return;
      case THtmlTag::colgroup:
        mode_ = Mode::imInColumnGroup;
        return;
      case THtmlTag::table:
        mode_ = Mode::imInTable;
        return;
      case THtmlTag::template_:
        mode_ = template_modes_.empty() ? Mode::imInTemplate : template_modes_.back();
        return;
      case THtmlTag::head:
        if (last) break;
        mode_ = Mode::imInHead;
        return;
      case THtmlTag::body:
        mode_ = Mode::imInBody;
        return;
      case THtmlTag::frameset:
        mode_ = Mode::imInFrameset;
        return;
      case THtmlTag::html:
        mode_ = head_ ? Mode::imAfterHead : Mode::imBeforeHead;
        return;
      default:
        break;
    }
    if (last) {
      mode_ = Mode::imInBody;
      return;
    }
  }
  mode_ = Mode::imInBody;
}

// The generic RCDATA and raw text element parsing algorithms (13.2.6.2).
void TVellumTreeBuilder::SwitchToText(TVellumTokenizerState state) {
  const bool pushed = InsertHtmlElement();
  // The tokenizer must switch before the next NextToken call, even when the element was not
  // pushed, as the text that follows has to be read by the new rules.
  tokenizer_.SetState(state);
  // At the depth limit mode_ stays, so the text is handled by the current mode instead of the text
  // mode.
  if (!pushed) return;
  original_mode_ = mode_;
  mode_ = Mode::imText;
}

// ---------------------------------------------------------------------------
// Fragments (13.4, the HTML fragment parsing algorithm)

TVellumHtmlNodePtr TVellumTreeBuilder::SetUpFragment(std::string_view contextTag) {
  // The context element is not put into the document. It only influences the tokenizer state, the
  // insertion mode and the adjusted current node.
  context_ = MakeHtmlElement(AsciiLower(contextTag));
  switch (context_->Tag) {
    case THtmlTag::title:
    case THtmlTag::textarea:
      tokenizer_.SetState(TVellumTokenizerState::Rcdata);
      break;
    case THtmlTag::style:
    case THtmlTag::xmp:
    case THtmlTag::iframe:
    case THtmlTag::noembed:
    case THtmlTag::noframes:
      tokenizer_.SetState(TVellumTokenizerState::Rawtext);
      break;
    case THtmlTag::script:
      tokenizer_.SetState(TVellumTokenizerState::ScriptData);
      break;
    case THtmlTag::plaintext:
      tokenizer_.SetState(TVellumTokenizerState::Plaintext);
      break;
    default:
      break;
  }
  auto html = MakeHtmlElement("html");
  Push(document_->AppendChild(std::move(html)));
  // Must come before ResetInsertionMode, which reads the last template mode when it meets the
  // template context.
  if (context_->Tag == THtmlTag::template_) template_modes_.push_back(Mode::imInTemplate);
  ResetInsertionMode();
  tokenizer_.SetAllowCData(false);
  form_ = nullptr;
  auto result = Run();
  // Released only after Run, since AdjustedCurrentNode and ResetInsertionMode consult the context
  // throughout the parse.
  context_.reset();
  return result;
}

}  // namespace orvelle
