// The insertion modes for tables, select, template, framesets and after the
// body (HTML standard 13.2.6.4.9 to 13.2.6.4.23), scripting disabled.
#include "html/dom/html_tag_categories.h"
#include "html/dom/html_tree_builder.h"

namespace orvelle {

namespace {

// The first attribute named type decides. Its value must be the six letters of "hidden" in any mix
// of ASCII case; nothing is trimmed, so a leading space makes seven characters and gives false, as
// does a missing attribute.
bool InputTypeIsHidden(const std::vector<TVellumHtmlAttribute>& attributes) {
  for (const auto& a : attributes)
    if (a.Name == "type") {
      if (a.Value.size() != 6) return false;
      for (size_t i = 0; i < 6; ++i) {
        char c = a.Value[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        if (c != "hidden"[i]) return false;
      }
      return true;
    }
  return false;
}

bool OneOf(THtmlTag tag, std::initializer_list<THtmlTag> tags) {
  for (THtmlTag t : tags)
    if (t == tag) return true;
  return false;
}

}  // namespace

// Looks through the whole stack with no scope boundary to stop it, so a template far above the
// current node counts too.
bool TVellumTreeBuilder::TemplateOnStack() const {
  for (const Node* n : stack_)
    if (n->Tag == THtmlTag::template_) return true;
  return false;
}

// 13.2.6.4.9 "in table"
void TVellumTreeBuilder::InTable() {
  const bool start = tok_.Kind == TVellumTokenKind::ttStartTag;
  const bool end = tok_.Kind == TVellumTokenKind::ttEndTag;
  // Whether a run of text is all white space is known only at its end, so the run is gathered
  // first. InTableBody and InRow also fall through to here with mode_ unchanged, which is why the
  // mode to return to is saved rather than assumed to be imInTable.
  if (IsChar() && CurrentNode() && HasTagFlag(CurrentNode()->Tag, kFosterParentingTarget)) {
    pending_table_text_.clear();
    pending_table_text_non_ws_ = false;
    original_mode_ = mode_;
    Reprocess(Mode::imInTableText);
    return;
  }
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment();
  if (tok_.Kind == TVellumTokenKind::ttDoctype) return;
  if (start) {
    switch (tok_.Tag) {
      case THtmlTag::caption:
        ClearToTableContext(kTableContext);
        // The mode and the marker change only when the element really went in; otherwise
        // imInCaption would be active with no caption on the stack.
        if (InsertHtmlElement()) {
          // The marker keeps formatting elements opened outside the caption from being rebuilt
          // inside it. InCaption clears back to it on closing.
          PushMarker();
          mode_ = Mode::imInCaption;
        }
        return;
      case THtmlTag::colgroup:
        ClearToTableContext(kTableContext);
        if (InsertHtmlElement()) mode_ = Mode::imInColumnGroup;
        return;
      case THtmlTag::col:
        ClearToTableContext(kTableContext);
        // A col needs a colgroup around it, so one is made and the same token is run again:
        // <table><col> gives table, colgroup, col.
        if (InsertElementNamed(THtmlTag::colgroup)) Reprocess(Mode::imInColumnGroup);
        return;
      case THtmlTag::tbody:
      case THtmlTag::tfoot:
      case THtmlTag::thead:
        ClearToTableContext(kTableContext);
        if (InsertHtmlElement()) mode_ = Mode::imInTableBody;
        return;
      case THtmlTag::td:
      case THtmlTag::th:
      case THtmlTag::tr:
        ClearToTableContext(kTableContext);
        // Only the missing tbody is made here. For <table><td> the token then goes to InTableBody,
        // which makes the tr, and to InRow, which makes the cell.
        if (InsertElementNamed(THtmlTag::tbody)) Reprocess(Mode::imInTableBody);
        return;
      case THtmlTag::table:
        // Tables don't nest directly: a second table tag closes the open one and is then handled
        // again in the mode around it. With no table in scope the tag is dropped.
        if (!InTableScope(THtmlTag::table)) return;
        PopUntil(THtmlTag::table);
        ResetInsertionMode();
        reprocess_ = true;
        return;
      case THtmlTag::style:
      case THtmlTag::script:
      case THtmlTag::template_:
        return InHead();
      case THtmlTag::input:
        // A hidden input stays inside the table. Any other leaves the switch and reaches the
        // foster parenting at the end.
        if (!InputTypeIsHidden(tok_.TagAttributes)) break;
        return InsertVoidElement();
      case THtmlTag::form:
        if (form_ || TemplateOnStack()) return;
        if (InsertHtmlElement()) {
          // The form is popped at once, so it stays empty in the table, but form_ goes on pointing
          // to it and makes this branch drop later form tags.
          form_ = last_inserted_;
          Pop();
        }
        return;
      default:
        break;
    }
  } else if (end) {
    switch (tok_.Tag) {
      case THtmlTag::table:
        if (!InTableScope(THtmlTag::table)) return;
        PopUntil(THtmlTag::table);
        ResetInsertionMode();
        return;
      case THtmlTag::body:
      case THtmlTag::caption:
      case THtmlTag::col:
      case THtmlTag::colgroup:
      case THtmlTag::html:
      case THtmlTag::tbody:
      case THtmlTag::td:
      case THtmlTag::tfoot:
      case THtmlTag::th:
      case THtmlTag::thead:
      case THtmlTag::tr:
        // These end tags name nothing that this mode can close, so they are dropped before they
        // reach the foster parenting below.
        return;
      case THtmlTag::template_:
        return InHead();
      default:
        break;
    }
  } else if (tok_.Kind == TVellumTokenKind::ttEndOfFile) {
    return InBody();
  }
  // Anything else: "in body" with foster parenting.
  foster_parenting_ = true;
  InBody();
  // Text that InBody left pending has to be placed while the flag is still set, so the flush comes
  // before the flag is cleared.
  FlushPendingText();
  foster_parenting_ = false;
}

// 13.2.6.4.10 "in table text"
void TVellumTreeBuilder::InTableText() {
  if (IsChar()) {
    pending_table_text_.append(chars_);
    // One piece with other characters marks the whole run: a space followed by "a" is foster
    // parented as one text, space included.
    if (!chars_ws_) pending_table_text_non_ws_ = true;
    return;
  }
  if (pending_table_text_non_ws_) {
    // As "in body" characters with foster parenting: the active formatting
    // elements are reconstructed first.
    foster_parenting_ = true;
    ReconstructFormatting();
    InsertText(pending_table_text_);
    FlushPendingText();
    foster_parenting_ = false;
    frameset_ok_ = false;
  } else {
    // A run of white space alone stays in the current node, with no foster parenting and no change
    // to frameset_ok_.
    InsertText(pending_table_text_);
  }
  pending_table_text_.clear();
  pending_table_text_non_ws_ = false;
  // The token that ended the run has not been handled yet, so it goes back to the mode saved by
  // InTable.
  Reprocess(original_mode_);
}

// 13.2.6.4.11 "in caption"
void TVellumTreeBuilder::InCaption() {
  // Gives false and changes nothing when no caption is in table scope. Otherwise the caption and
  // all above it are popped before the formatting list is cut back to the marker set when the
  // caption was opened.
  auto closeCaption = [this] {
    if (!InTableScope(THtmlTag::caption)) return false;
    GenerateImpliedEndTags();
    PopUntil(THtmlTag::caption);
    ClearFormattingToMarker();
    mode_ = Mode::imInTable;
    return true;
  };
  if (IsEnd(THtmlTag::caption)) {
    closeCaption();
    return;
  }
  if ((tok_.Kind == TVellumTokenKind::ttStartTag &&
       OneOf(tok_.Tag,
             {THtmlTag::caption, THtmlTag::col, THtmlTag::colgroup, THtmlTag::tbody, THtmlTag::td,
              THtmlTag::tfoot, THtmlTag::th, THtmlTag::thead, THtmlTag::tr})) ||
      IsEnd(THtmlTag::table)) {
    // The token is run again only after a caption was closed. Without that the mode would still be
    // imInCaption and the same token would come back to this branch endlessly.
    if (closeCaption()) reprocess_ = true;
    return;
  }
  if (tok_.Kind == TVellumTokenKind::ttEndTag &&
      OneOf(tok_.Tag,
            {THtmlTag::body, THtmlTag::col, THtmlTag::colgroup, THtmlTag::html, THtmlTag::tbody,
             THtmlTag::td, THtmlTag::tfoot, THtmlTag::th, THtmlTag::thead, THtmlTag::tr}))
    return;
  InBody();
}

// 13.2.6.4.12 "in column group"
void TVellumTreeBuilder::InColumnGroup() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment();
  if (tok_.Kind == TVellumTokenKind::ttDoctype) return;
  if (IsStart(THtmlTag::html)) return InBody();
  if (IsStart(THtmlTag::col)) return InsertVoidElement();
  if (IsEnd(THtmlTag::colgroup)) {
    // InTemplate can switch to this mode with no colgroup open. The current node is then the
    // template, and the end tag must not pop it.
    if (CurrentNode() && CurrentNode()->Tag == THtmlTag::colgroup) {
      Pop();
      mode_ = Mode::imInTable;
    }
    return;
  }
  if (IsEnd(THtmlTag::col)) return;
  if (IsStart(THtmlTag::template_) || IsEnd(THtmlTag::template_)) return InHead();
  if (tok_.Kind == TVellumTokenKind::ttEndOfFile) return InBody();
  // Any other token ends the column group and is handled again as table content. In
  // <table><col><tr> the tr pops the colgroup, and table mode then makes a tbody for it. With no
  // colgroup as current node the token is dropped.
  if (CurrentNode() && CurrentNode()->Tag == THtmlTag::colgroup) {
    Pop();
    Reprocess(Mode::imInTable);
  }
}

// 13.2.6.4.13 "in table body"
void TVellumTreeBuilder::InTableBody() {
  const bool start = tok_.Kind == TVellumTokenKind::ttStartTag;
  const bool end = tok_.Kind == TVellumTokenKind::ttEndTag;
  if (IsStart(THtmlTag::tr)) {
    ClearToTableContext(kTableBodyContext);
    if (InsertHtmlElement()) mode_ = Mode::imInRow;
    return;
  }
  if (IsStart(THtmlTag::th) || IsStart(THtmlTag::td)) {
    ClearToTableContext(kTableBodyContext);
    // A cell straight in a table section gets a tr made for it; InRow then inserts the cell itself
    // from the same token.
    if (InsertElementNamed(THtmlTag::tr)) Reprocess(Mode::imInRow);
    return;
  }
  if (end && OneOf(tok_.Tag, {THtmlTag::tbody, THtmlTag::tfoot, THtmlTag::thead})) {
    // The named section must be the open one, so </tfoot> inside a tbody is dropped. The test
    // comes first because the two steps after it close whatever section is open.
    if (!InTableScope(tok_.Tag)) return;
    ClearToTableContext(kTableBodyContext);
    Pop();
    mode_ = Mode::imInTable;
    return;
  }
  if ((start && OneOf(tok_.Tag, {THtmlTag::caption, THtmlTag::col, THtmlTag::colgroup,
                                 THtmlTag::tbody, THtmlTag::tfoot, THtmlTag::thead})) ||
      IsEnd(THtmlTag::table)) {
    // Closing needs some section in scope. The token then moves one level out: a </table> met in a
    // row passes through InRow, InTableBody and InTable, and each closes its own element.
    if (!InTableScope(THtmlTag::tbody) && !InTableScope(THtmlTag::thead) &&
        !InTableScope(THtmlTag::tfoot))
      return;
    ClearToTableContext(kTableBodyContext);
    Pop();
    Reprocess(Mode::imInTable);
    return;
  }
  if (end && OneOf(tok_.Tag, {THtmlTag::body, THtmlTag::caption, THtmlTag::col, THtmlTag::colgroup,
                              THtmlTag::html, THtmlTag::td, THtmlTag::th, THtmlTag::tr}))
    return;
  // Everything else follows the table rules, while mode_ stays imInTableBody unless InTable
  // changes it.
  InTable();
}

// 13.2.6.4.14 "in row"
void TVellumTreeBuilder::InRow() {
  const bool start = tok_.Kind == TVellumTokenKind::ttStartTag;
  const bool end = tok_.Kind == TVellumTokenKind::ttEndTag;
  // Reports whether a tr was closed. Clearing to the row context leaves that tr as the current
  // node, so the single Pop removes it.
  auto closeRow = [this] {
    if (!InTableScope(THtmlTag::tr)) return false;
    ClearToTableContext(kRowContext);
    Pop();
    mode_ = Mode::imInTableBody;
    return true;
  };
  if (IsStart(THtmlTag::th) || IsStart(THtmlTag::td)) {
    ClearToTableContext(kRowContext);
    if (InsertHtmlElement()) {
      mode_ = Mode::imInCell;
      // Formatting opened before the cell stays out of it; InCell clears the list back to this
      // marker when the cell ends.
      PushMarker();
    }
    return;
  }
  if (IsEnd(THtmlTag::tr)) {
    closeRow();
    return;
  }
  if ((start &&
       OneOf(tok_.Tag, {THtmlTag::caption, THtmlTag::col, THtmlTag::colgroup, THtmlTag::tbody,
                        THtmlTag::tfoot, THtmlTag::thead, THtmlTag::tr})) ||
      IsEnd(THtmlTag::table)) {
    if (closeRow()) reprocess_ = true;
    return;
  }
  if (end && OneOf(tok_.Tag, {THtmlTag::tbody, THtmlTag::tfoot, THtmlTag::thead})) {
    // Two tests are needed: the section named by the tag must be open, and closeRow then wants an
    // open tr. A </thead> in a tbody row therefore leaves the row alone.
    if (!InTableScope(tok_.Tag)) return;
    if (closeRow()) reprocess_ = true;
    return;
  }
  if (end && OneOf(tok_.Tag, {THtmlTag::body, THtmlTag::caption, THtmlTag::col, THtmlTag::colgroup,
                              THtmlTag::html, THtmlTag::td, THtmlTag::th}))
    return;
  InTable();
}

// 13.2.6.4.15 "in cell"
void TVellumTreeBuilder::InCell() {
  const bool start = tok_.Kind == TVellumTokenKind::ttStartTag;
  const bool end = tok_.Kind == TVellumTokenKind::ttEndTag;
  if (IsEnd(THtmlTag::td) || IsEnd(THtmlTag::th)) {
    // The end tag must name the open kind of cell: </th> is dropped while only a td is in scope.
    if (!InTableScope(tok_.Tag)) return;
    GenerateImpliedEndTags();
    // Elements left open in the cell, such as an unclosed b, are popped along with it.
    PopUntil(tok_.Tag);
    ClearFormattingToMarker();
    mode_ = Mode::imInRow;
    return;
  }
  if (start && OneOf(tok_.Tag, {THtmlTag::caption, THtmlTag::col, THtmlTag::colgroup,
                                THtmlTag::tbody, THtmlTag::td, THtmlTag::tfoot, THtmlTag::th,
                                THtmlTag::thead, THtmlTag::tr})) {
    // The start of another cell, row or section ends the open cell and is then run again, so
    // <td>a<td>b gives two sibling cells.
    if (!InTableScope(THtmlTag::td) && !InTableScope(THtmlTag::th)) return;
    CloseCell();
    reprocess_ = true;
    return;
  }
  if (end && OneOf(tok_.Tag, {THtmlTag::body, THtmlTag::caption, THtmlTag::col, THtmlTag::colgroup,
                              THtmlTag::html}))
    return;
  if (end && OneOf(tok_.Tag, {THtmlTag::table, THtmlTag::tbody, THtmlTag::tfoot, THtmlTag::thead,
                              THtmlTag::tr})) {
    // An end tag for a table part that is not open must not close the cell, so scope is tested
    // before CloseCell.
    if (!InTableScope(tok_.Tag)) return;
    CloseCell();
    reprocess_ = true;
    return;
  }
  InBody();
}

// 13.2.6.4.16 "in select"
void TVellumTreeBuilder::InSelect() {
  // An empty stack reads as Unknown, which equals none of the tags compared below, so those tests
  // need no null check.
  auto current = [this] { return CurrentNode() ? CurrentNode()->Tag : THtmlTag::Unknown; };
  switch (tok_.Kind) {
    case TVellumTokenKind::ttCharacter:
      return InsertText(chars_);
    case TVellumTokenKind::ttComment:
      return InsertComment();
    case TVellumTokenKind::ttDoctype:
      return;
    case TVellumTokenKind::ttEndOfFile:
      return InBody();
    case TVellumTokenKind::ttStartTag:
      switch (tok_.Tag) {
        case THtmlTag::html:
          return InBody();
        case THtmlTag::option:
          if (current() == THtmlTag::option) Pop();
          InsertHtmlElement();
          return;
        case THtmlTag::optgroup:
          // An option may lie inside an optgroup, so it is popped first; current() then looks at
          // the new top and closes the group, since groups don't nest.
          if (current() == THtmlTag::option) Pop();
          if (current() == THtmlTag::optgroup) Pop();
          InsertHtmlElement();
          return;
        case THtmlTag::select:
          if (!InSelectScope(THtmlTag::select)) return;
          // A second select start tag acts as an end tag: it closes the open select and is used
          // up, so no new one is made.
          PopUntil(THtmlTag::select);
          ResetInsertionMode();
          return;
        case THtmlTag::input:
        case THtmlTag::keygen:
        case THtmlTag::textarea:
          if (!InSelectScope(THtmlTag::select)) return;
          PopUntil(THtmlTag::select);
          ResetInsertionMode();
          // These controls can't live in a select. The select is closed and the tag handled again,
          // which puts the control after it.
          reprocess_ = true;
          return;
        case THtmlTag::script:
        case THtmlTag::template_:
          return InHead();
        default:
          // Other tags vanish but their text stays, as characters are inserted directly:
          // <option><b>x gives an option holding "x".
          return;
      }
    case TVellumTokenKind::ttEndTag:
      switch (tok_.Tag) {
        case THtmlTag::optgroup:
          // An open option is closed with its group only when the group is its direct parent. The
          // size test keeps the index to the element below the top within the stack.
          if (current() == THtmlTag::option && stack_.size() >= 2 &&
              stack_[stack_.size() - 2]->Tag == THtmlTag::optgroup)
            Pop();
          if (current() == THtmlTag::optgroup) Pop();
          return;
        case THtmlTag::option:
          if (current() == THtmlTag::option) Pop();
          return;
        case THtmlTag::select:
          if (!InSelectScope(THtmlTag::select)) return;
          PopUntil(THtmlTag::select);
          ResetInsertionMode();
          return;
        case THtmlTag::template_:
          return InHead();
        default:
          return;
      }
  }
}

// 13.2.6.4.17 "in select in table"
void TVellumTreeBuilder::InSelectInTable() {
  const bool tableTag =
      OneOf(tok_.Tag, {THtmlTag::caption, THtmlTag::table, THtmlTag::tbody, THtmlTag::tfoot,
                       THtmlTag::thead, THtmlTag::tr, THtmlTag::td, THtmlTag::th});
  if (tok_.Kind == TVellumTokenKind::ttStartTag && tableTag) {
    PopUntil(THtmlTag::select);
    ResetInsertionMode();
    reprocess_ = true;
    return;
  }
  if (tok_.Kind == TVellumTokenKind::ttEndTag && tableTag) {
    // An end tag closes the select only if the table part it names is open. Thus </td> for a
    // select in a cell ends the select and then the cell, while a stray </caption> is ignored.
    if (!InTableScope(tok_.Tag)) return;
    PopUntil(THtmlTag::select);
    ResetInsertionMode();
    reprocess_ = true;
    return;
  }
  InSelect();
}

// 13.2.6.4.18 "in template"
void TVellumTreeBuilder::InTemplate() {
  // Replaces the top template mode instead of pushing one, so the list keeps one entry for each
  // open template. For <template><tr> the top becomes imInTableBody, and the tr is then handled
  // there.
  auto switchTemplateMode = [this](Mode mode) {
    if (!template_modes_.empty()) template_modes_.back() = mode;
    Reprocess(mode);
  };
  switch (tok_.Kind) {
    case TVellumTokenKind::ttCharacter:
    case TVellumTokenKind::ttComment:
    case TVellumTokenKind::ttDoctype:
      return InBody();
    case TVellumTokenKind::ttStartTag:
      switch (tok_.Tag) {
        case THtmlTag::base:
        case THtmlTag::basefont:
        case THtmlTag::bgsound:
        case THtmlTag::link:
        case THtmlTag::meta:
        case THtmlTag::noframes:
        case THtmlTag::script:
        case THtmlTag::style:
        case THtmlTag::template_:
        case THtmlTag::title:
          return InHead();
        case THtmlTag::caption:
        case THtmlTag::colgroup:
        case THtmlTag::tbody:
        case THtmlTag::tfoot:
        case THtmlTag::thead:
          return switchTemplateMode(Mode::imInTable);
        case THtmlTag::col:
          return switchTemplateMode(Mode::imInColumnGroup);
        case THtmlTag::tr:
          return switchTemplateMode(Mode::imInTableBody);
        case THtmlTag::td:
        case THtmlTag::th:
          return switchTemplateMode(Mode::imInRow);
        default:
          return switchTemplateMode(Mode::imInBody);
      }
    case TVellumTokenKind::ttEndTag:
      if (tok_.Tag == THtmlTag::template_) return InHead();
      return;
    case TVellumTokenKind::ttEndOfFile:
      // Open templates are unwound one for each pass: the end-of-file token is run again until
      // none is left on the stack, and then parsing stops here.
      if (!TemplateOnStack()) return;
      PopUntil(THtmlTag::template_);
      ClearFormattingToMarker();
      // The closed template's mode must go before ResetInsertionMode, which would otherwise pick
      // it up for the outer template.
      if (!template_modes_.empty()) template_modes_.pop_back();
      ResetInsertionMode();
      reprocess_ = true;
      return;
  }
}

// 13.2.6.4.19 "after body"
void TVellumTreeBuilder::AfterBody() {
  if (IsWhitespaceChars()) return InBody();
  // Such a comment belongs to the html element at the bottom of the stack, not to the body, though
  // the body is still open.
  if (tok_.Kind == TVellumTokenKind::ttComment)
    return InsertComment(stack_.empty() ? nullptr : stack_.front());
  if (tok_.Kind == TVellumTokenKind::ttDoctype) return;
  if (IsStart(THtmlTag::html)) return InBody();
  if (IsEnd(THtmlTag::html)) {
    // When a fragment is parsed, context_ is set and </html> leaves the mode as it is.
    if (!context_) mode_ = Mode::imAfterAfterBody;
    return;
  }
  if (tok_.Kind == TVellumTokenKind::ttEndOfFile) return;
  // Any other content after </body> goes back into the body and is kept.
  Reprocess(Mode::imInBody);
}

// 13.2.6.4.20 "in frameset"
void TVellumTreeBuilder::InFrameset() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment();
  if (IsStart(THtmlTag::html)) return InBody();
  if (IsStart(THtmlTag::frameset)) {
    InsertHtmlElement();
    return;
  }
  if (IsEnd(THtmlTag::frameset)) {
    if (stack_.size() <= 1) return;  // the current node is the html element
    Pop();
    // With nested framesets the mode changes only when the outermost one is closed; while the new
    // current node is still a frameset, parsing stays here.
    if (!context_ && CurrentNode() && CurrentNode()->Tag != THtmlTag::frameset)
      mode_ = Mode::imAfterFrameset;
    return;
  }
  if (IsStart(THtmlTag::frame)) return InsertVoidElement();
  // What matches none of the tests, such as other text, a doctype or the end of the file, falls
  // off the end and is dropped.
  if (IsStart(THtmlTag::noframes)) return InHead();
}

// 13.2.6.4.21 "after frameset"
void TVellumTreeBuilder::AfterFrameset() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment();
  if (IsStart(THtmlTag::html)) return InBody();
  if (IsEnd(THtmlTag::html)) {
    mode_ = Mode::imAfterAfterFrameset;
    return;
  }
  if (IsStart(THtmlTag::noframes)) return InHead();
}

// 13.2.6.4.22 "after after body"
void TVellumTreeBuilder::AfterAfterBody() {
  // The html element has been closed by now, so the comment goes on the document node, beside
  // html.
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment(document_.get());
  if (tok_.Kind == TVellumTokenKind::ttDoctype || IsWhitespaceChars() || IsStart(THtmlTag::html))
    return InBody();
  if (tok_.Kind == TVellumTokenKind::ttEndOfFile) return;
  Reprocess(Mode::imInBody);
}

// 13.2.6.4.23 "after after frameset"
void TVellumTreeBuilder::AfterAfterFrameset() {
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment(document_.get());
  if (tok_.Kind == TVellumTokenKind::ttDoctype || IsWhitespaceChars() || IsStart(THtmlTag::html))
    return InBody();
  if (IsStart(THtmlTag::noframes)) return InHead();
}

}  // namespace orvelle
