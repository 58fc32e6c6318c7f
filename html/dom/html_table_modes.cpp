// The insertion modes for tables, select, template, framesets and after the
// body (HTML standard 13.2.6.4.9 to 13.2.6.4.23), scripting disabled.
#include "html/dom/html_tag_categories.h"
#include "html/dom/html_tree_builder.h"

namespace orvelle {

namespace {

using T = THtmlTag;
using K = TVellumTokenKind;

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

bool TVellumTreeBuilder::TemplateOnStack() const {
  for (const Node* n : stack_)
    if (n->Tag == T::template_) return true;
  return false;
}

// 13.2.6.4.9 "in table"
void TVellumTreeBuilder::InTable() {
  const bool start = tok_.Kind == K::ttStartTag;
  const bool end = tok_.Kind == K::ttEndTag;
  if (IsChar() && CurrentNode() && HasTagFlag(CurrentNode()->Tag, kFosterParentingTarget)) {
    pending_table_text_.clear();
    pending_table_text_non_ws_ = false;
    original_mode_ = mode_;
    Reprocess(Mode::imInTableText);
    return;
  }
  if (tok_.Kind == K::ttComment) return InsertComment();
  if (tok_.Kind == K::ttDoctype) return;
  if (start) {
    switch (tok_.Tag) {
      case T::caption:
        ClearToTableContext(kTableContext);
        if (InsertHtmlElement()) {
          PushMarker();
          mode_ = Mode::imInCaption;
        }
        return;
      case T::colgroup:
        ClearToTableContext(kTableContext);
        if (InsertHtmlElement()) mode_ = Mode::imInColumnGroup;
        return;
      case T::col:
        ClearToTableContext(kTableContext);
        if (InsertElementNamed(T::colgroup)) Reprocess(Mode::imInColumnGroup);
        return;
      case T::tbody:
      case T::tfoot:
      case T::thead:
        ClearToTableContext(kTableContext);
        if (InsertHtmlElement()) mode_ = Mode::imInTableBody;
        return;
      case T::td:
      case T::th:
      case T::tr:
        ClearToTableContext(kTableContext);
        if (InsertElementNamed(T::tbody)) Reprocess(Mode::imInTableBody);
        return;
      case T::table:
        if (!InTableScope(T::table)) return;
        PopUntil(T::table);
        ResetInsertionMode();
        reprocess_ = true;
        return;
      case T::style:
      case T::script:
      case T::template_:
        return InHead();
      case T::input:
        if (!InputTypeIsHidden(tok_.TagAttributes)) break;
        return InsertVoidElement();
      case T::form:
        if (form_ || TemplateOnStack()) return;
        if (InsertHtmlElement()) {
          form_ = last_inserted_;
          Pop();
        }
        return;
      default:
        break;
    }
  } else if (end) {
    switch (tok_.Tag) {
      case T::table:
        if (!InTableScope(T::table)) return;
        PopUntil(T::table);
        ResetInsertionMode();
        return;
      case T::body:
      case T::caption:
      case T::col:
      case T::colgroup:
      case T::html:
      case T::tbody:
      case T::td:
      case T::tfoot:
      case T::th:
      case T::thead:
      case T::tr:
        return;
      case T::template_:
        return InHead();
      default:
        break;
    }
  } else if (tok_.Kind == K::ttEndOfFile) {
    return InBody();
  }
  // Anything else: "in body" with foster parenting.
  foster_parenting_ = true;
  InBody();
  FlushPendingText();
  foster_parenting_ = false;
}

// 13.2.6.4.10 "in table text"
void TVellumTreeBuilder::InTableText() {
  if (IsChar()) {
    pending_table_text_.append(chars_);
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
    InsertText(pending_table_text_);
  }
  pending_table_text_.clear();
  pending_table_text_non_ws_ = false;
  Reprocess(original_mode_);
}

// 13.2.6.4.11 "in caption"
void TVellumTreeBuilder::InCaption() {
  auto closeCaption = [this] {
    if (!InTableScope(T::caption)) return false;
    GenerateImpliedEndTags();
    PopUntil(T::caption);
    ClearFormattingToMarker();
    mode_ = Mode::imInTable;
    return true;
  };
  if (IsEnd(T::caption)) {
    closeCaption();
    return;
  }
  if ((tok_.Kind == K::ttStartTag && OneOf(tok_.Tag, {T::caption, T::col, T::colgroup, T::tbody,
                                                      T::td, T::tfoot, T::th, T::thead, T::tr})) ||
      IsEnd(T::table)) {
    if (closeCaption()) reprocess_ = true;
    return;
  }
  if (tok_.Kind == K::ttEndTag && OneOf(tok_.Tag, {T::body, T::col, T::colgroup, T::html, T::tbody,
                                                   T::td, T::tfoot, T::th, T::thead, T::tr}))
    return;
  InBody();
}

// 13.2.6.4.12 "in column group"
void TVellumTreeBuilder::InColumnGroup() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == K::ttComment) return InsertComment();
  if (tok_.Kind == K::ttDoctype) return;
  if (IsStart(T::html)) return InBody();
  if (IsStart(T::col)) return InsertVoidElement();
  if (IsEnd(T::colgroup)) {
    if (CurrentNode() && CurrentNode()->Tag == T::colgroup) {
      Pop();
      mode_ = Mode::imInTable;
    }
    return;
  }
  if (IsEnd(T::col)) return;
  if (IsStart(T::template_) || IsEnd(T::template_)) return InHead();
  if (tok_.Kind == K::ttEndOfFile) return InBody();
  if (CurrentNode() && CurrentNode()->Tag == T::colgroup) {
    Pop();
    Reprocess(Mode::imInTable);
  }
}

// 13.2.6.4.13 "in table body"
void TVellumTreeBuilder::InTableBody() {
  const bool start = tok_.Kind == K::ttStartTag;
  const bool end = tok_.Kind == K::ttEndTag;
  if (IsStart(T::tr)) {
    ClearToTableContext(kTableBodyContext);
    if (InsertHtmlElement()) mode_ = Mode::imInRow;
    return;
  }
  if (IsStart(T::th) || IsStart(T::td)) {
    ClearToTableContext(kTableBodyContext);
    if (InsertElementNamed(T::tr)) Reprocess(Mode::imInRow);
    return;
  }
  if (end && OneOf(tok_.Tag, {T::tbody, T::tfoot, T::thead})) {
    if (!InTableScope(tok_.Tag)) return;
    ClearToTableContext(kTableBodyContext);
    Pop();
    mode_ = Mode::imInTable;
    return;
  }
  if ((start && OneOf(tok_.Tag, {T::caption, T::col, T::colgroup, T::tbody, T::tfoot, T::thead})) ||
      IsEnd(T::table)) {
    if (!InTableScope(T::tbody) && !InTableScope(T::thead) && !InTableScope(T::tfoot)) return;
    ClearToTableContext(kTableBodyContext);
    Pop();
    Reprocess(Mode::imInTable);
    return;
  }
  if (end &&
      OneOf(tok_.Tag, {T::body, T::caption, T::col, T::colgroup, T::html, T::td, T::th, T::tr}))
    return;
  InTable();
}

// 13.2.6.4.14 "in row"
void TVellumTreeBuilder::InRow() {
  const bool start = tok_.Kind == K::ttStartTag;
  const bool end = tok_.Kind == K::ttEndTag;
  auto closeRow = [this] {
    if (!InTableScope(T::tr)) return false;
    ClearToTableContext(kRowContext);
    Pop();
    mode_ = Mode::imInTableBody;
    return true;
  };
  if (IsStart(T::th) || IsStart(T::td)) {
    ClearToTableContext(kRowContext);
    if (InsertHtmlElement()) {
      mode_ = Mode::imInCell;
      PushMarker();
    }
    return;
  }
  if (IsEnd(T::tr)) {
    closeRow();
    return;
  }
  if ((start &&
       OneOf(tok_.Tag, {T::caption, T::col, T::colgroup, T::tbody, T::tfoot, T::thead, T::tr})) ||
      IsEnd(T::table)) {
    if (closeRow()) reprocess_ = true;
    return;
  }
  if (end && OneOf(tok_.Tag, {T::tbody, T::tfoot, T::thead})) {
    if (!InTableScope(tok_.Tag)) return;
    if (closeRow()) reprocess_ = true;
    return;
  }
  if (end && OneOf(tok_.Tag, {T::body, T::caption, T::col, T::colgroup, T::html, T::td, T::th}))
    return;
  InTable();
}

// 13.2.6.4.15 "in cell"
void TVellumTreeBuilder::InCell() {
  const bool start = tok_.Kind == K::ttStartTag;
  const bool end = tok_.Kind == K::ttEndTag;
  if (IsEnd(T::td) || IsEnd(T::th)) {
    if (!InTableScope(tok_.Tag)) return;
    GenerateImpliedEndTags();
    PopUntil(tok_.Tag);
    ClearFormattingToMarker();
    mode_ = Mode::imInRow;
    return;
  }
  if (start && OneOf(tok_.Tag, {T::caption, T::col, T::colgroup, T::tbody, T::td, T::tfoot, T::th,
                                T::thead, T::tr})) {
    if (!InTableScope(T::td) && !InTableScope(T::th)) return;
    CloseCell();
    reprocess_ = true;
    return;
  }
  if (end && OneOf(tok_.Tag, {T::body, T::caption, T::col, T::colgroup, T::html})) return;
  if (end && OneOf(tok_.Tag, {T::table, T::tbody, T::tfoot, T::thead, T::tr})) {
    if (!InTableScope(tok_.Tag)) return;
    CloseCell();
    reprocess_ = true;
    return;
  }
  InBody();
}

// 13.2.6.4.16 "in select"
void TVellumTreeBuilder::InSelect() {
  auto current = [this] { return CurrentNode() ? CurrentNode()->Tag : T::Unknown; };
  switch (tok_.Kind) {
    case K::ttCharacter:
      return InsertText(chars_);
    case K::ttComment:
      return InsertComment();
    case K::ttDoctype:
      return;
    case K::ttEndOfFile:
      return InBody();
    case K::ttStartTag:
      switch (tok_.Tag) {
        case T::html:
          return InBody();
        case T::option:
          if (current() == T::option) Pop();
          InsertHtmlElement();
          return;
        case T::optgroup:
          if (current() == T::option) Pop();
          if (current() == T::optgroup) Pop();
          InsertHtmlElement();
          return;
        case T::select:
          if (!InSelectScope(T::select)) return;
          PopUntil(T::select);
          ResetInsertionMode();
          return;
        case T::input:
        case T::keygen:
        case T::textarea:
          if (!InSelectScope(T::select)) return;
          PopUntil(T::select);
          ResetInsertionMode();
          reprocess_ = true;
          return;
        case T::script:
        case T::template_:
          return InHead();
        default:
          return;
      }
    case K::ttEndTag:
      switch (tok_.Tag) {
        case T::optgroup:
          if (current() == T::option && stack_.size() >= 2 &&
              stack_[stack_.size() - 2]->Tag == T::optgroup)
            Pop();
          if (current() == T::optgroup) Pop();
          return;
        case T::option:
          if (current() == T::option) Pop();
          return;
        case T::select:
          if (!InSelectScope(T::select)) return;
          PopUntil(T::select);
          ResetInsertionMode();
          return;
        case T::template_:
          return InHead();
        default:
          return;
      }
  }
}

// 13.2.6.4.17 "in select in table"
void TVellumTreeBuilder::InSelectInTable() {
  const bool tableTag =
      OneOf(tok_.Tag, {T::caption, T::table, T::tbody, T::tfoot, T::thead, T::tr, T::td, T::th});
  if (tok_.Kind == K::ttStartTag && tableTag) {
    PopUntil(T::select);
    ResetInsertionMode();
    reprocess_ = true;
    return;
  }
  if (tok_.Kind == K::ttEndTag && tableTag) {
    if (!InTableScope(tok_.Tag)) return;
    PopUntil(T::select);
    ResetInsertionMode();
    reprocess_ = true;
    return;
  }
  InSelect();
}

// 13.2.6.4.18 "in template"
void TVellumTreeBuilder::InTemplate() {
  auto switchTemplateMode = [this](Mode mode) {
    if (!template_modes_.empty()) template_modes_.back() = mode;
    Reprocess(mode);
  };
  switch (tok_.Kind) {
    case K::ttCharacter:
    case K::ttComment:
    case K::ttDoctype:
      return InBody();
    case K::ttStartTag:
      switch (tok_.Tag) {
        case T::base:
        case T::basefont:
        case T::bgsound:
        case T::link:
        case T::meta:
        case T::noframes:
        case T::script:
        case T::style:
        case T::template_:
        case T::title:
          return InHead();
        case T::caption:
        case T::colgroup:
        case T::tbody:
        case T::tfoot:
        case T::thead:
          return switchTemplateMode(Mode::imInTable);
        case T::col:
          return switchTemplateMode(Mode::imInColumnGroup);
        case T::tr:
          return switchTemplateMode(Mode::imInTableBody);
        case T::td:
        case T::th:
          return switchTemplateMode(Mode::imInRow);
        default:
          return switchTemplateMode(Mode::imInBody);
      }
    case K::ttEndTag:
      if (tok_.Tag == T::template_) return InHead();
      return;
    case K::ttEndOfFile:
      if (!TemplateOnStack()) return;
      PopUntil(T::template_);
      ClearFormattingToMarker();
      if (!template_modes_.empty()) template_modes_.pop_back();
      ResetInsertionMode();
      reprocess_ = true;
      return;
  }
}

// 13.2.6.4.19 "after body"
void TVellumTreeBuilder::AfterBody() {
  if (IsWhitespaceChars()) return InBody();
  if (tok_.Kind == K::ttComment) return InsertComment(stack_.empty() ? nullptr : stack_.front());
  if (tok_.Kind == K::ttDoctype) return;
  if (IsStart(T::html)) return InBody();
  if (IsEnd(T::html)) {
    if (!context_) mode_ = Mode::imAfterAfterBody;
    return;
  }
  if (tok_.Kind == K::ttEndOfFile) return;
  Reprocess(Mode::imInBody);
}

// 13.2.6.4.20 "in frameset"
void TVellumTreeBuilder::InFrameset() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == K::ttComment) return InsertComment();
  if (IsStart(T::html)) return InBody();
  if (IsStart(T::frameset)) {
    InsertHtmlElement();
    return;
  }
  if (IsEnd(T::frameset)) {
    if (stack_.size() <= 1) return;  // the current node is the html element
    Pop();
    if (!context_ && CurrentNode() && CurrentNode()->Tag != T::frameset)
      mode_ = Mode::imAfterFrameset;
    return;
  }
  if (IsStart(T::frame)) return InsertVoidElement();
  if (IsStart(T::noframes)) return InHead();
}

// 13.2.6.4.21 "after frameset"
void TVellumTreeBuilder::AfterFrameset() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == K::ttComment) return InsertComment();
  if (IsStart(T::html)) return InBody();
  if (IsEnd(T::html)) {
    mode_ = Mode::imAfterAfterFrameset;
    return;
  }
  if (IsStart(T::noframes)) return InHead();
}

// 13.2.6.4.22 "after after body"
void TVellumTreeBuilder::AfterAfterBody() {
  if (tok_.Kind == K::ttComment) return InsertComment(document_.get());
  if (tok_.Kind == K::ttDoctype || IsWhitespaceChars() || IsStart(T::html)) return InBody();
  if (tok_.Kind == K::ttEndOfFile) return;
  Reprocess(Mode::imInBody);
}

// 13.2.6.4.23 "after after frameset"
void TVellumTreeBuilder::AfterAfterFrameset() {
  if (tok_.Kind == K::ttComment) return InsertComment(document_.get());
  if (tok_.Kind == K::ttDoctype || IsWhitespaceChars() || IsStart(T::html)) return InBody();
  if (IsStart(T::noframes)) return InHead();
}

}  // namespace orvelle
