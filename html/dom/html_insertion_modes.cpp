// The insertion modes from "initial" to "text" (HTML standard 13.2.6.4.1 to
// 13.2.6.4.8), scripting disabled.
#include <array>
#include <string_view>

#include "html/dom/html_tag_categories.h"
#include "html/dom/html_tree_builder.h"

namespace orvelle {

namespace {

using T = THtmlTag;
using K = TVellumTokenKind;

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return out;
}

// A shortened form of the standard's list of quirky public identifiers.
constexpr std::array<std::string_view, 29> kQuirkyPublicIdPrefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0",
    "-//ietf//dtd html 3.",
    "-//ietf//dtd html level",
    "-//ietf//dtd html strict",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer",
    "-//netscape comm. corp.//dtd",
    "-//o'reilly and associates//dtd html",
    "-//softquad software//dtd hotmetal pro",
    "-//softquad//dtd hotmetal pro",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//sun microsystems corp.//dtd hotjava",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html",
};

bool TypeIsHidden(const std::vector<TVellumHtmlAttribute>& attributes) {
  for (const auto& a : attributes)
    if (a.Name == "type") return LowerAscii(a.Value) == "hidden";
  return false;
}

}  // namespace

// 13.2.6.4.1 "initial": the DOCTYPE decides the quirks mode.
TVellumQuirksMode DecideQuirksMode(std::string_view name, std::string_view publicId,
                                   std::string_view systemId, bool forceQuirks) {
  using enum TVellumQuirksMode;
  const std::string pub = LowerAscii(publicId);
  const std::string sys = LowerAscii(systemId);
  if (forceQuirks || LowerAscii(name) != "html") return qmQuirks;
  for (std::string_view prefix : kQuirkyPublicIdPrefixes)
    if (pub.starts_with(prefix)) return qmQuirks;
  if (pub == "-//w3o//dtd w3 html strict 3.0//en//" ||
      pub == "-/w3c/dtd html 4.0 transitional/en" || pub == "html")
    return qmQuirks;
  if (sys == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") return qmQuirks;
  if (pub.starts_with("-//w3c//dtd xhtml 1.0 frameset//") ||
      pub.starts_with("-//w3c//dtd xhtml 1.0 transitional//"))
    return qmLimitedQuirks;
  if (pub.starts_with("-//w3c//dtd html 4.01 frameset//") ||
      pub.starts_with("-//w3c//dtd html 4.01 transitional//"))
    return sys.empty() ? qmQuirks : qmLimitedQuirks;
  return qmNoQuirks;
}

// 13.2.6.4.1 "initial"
void TVellumTreeBuilder::Initial() {
  if (IsWhitespaceChars()) return;
  if (tok_.Kind == K::ttComment) return InsertComment(document_.get());
  if (tok_.Kind == K::ttDoctype) {
    document_->QuirksMode =
        DecideQuirksMode(tok_.Name, tok_.PublicId, tok_.SystemId, tok_.ForceQuirks);
    mode_ = Mode::imBeforeHtml;
    return;
  }
  document_->QuirksMode = TVellumQuirksMode::qmQuirks;
  Reprocess(Mode::imBeforeHtml);
}

// 13.2.6.4.2 "before html"
void TVellumTreeBuilder::BeforeHtml() {
  if (tok_.Kind == K::ttDoctype || IsWhitespaceChars()) return;
  if (tok_.Kind == K::ttComment) return InsertComment(document_.get());
  if (IsStart(T::html)) {
    InsertHtmlElement();
    mode_ = Mode::imBeforeHead;
    return;
  }
  if (tok_.Kind == K::ttEndTag && tok_.Tag != T::head && tok_.Tag != T::body &&
      tok_.Tag != T::html && tok_.Tag != T::br)
    return;
  InsertElementNamed(T::html);
  Reprocess(Mode::imBeforeHead);
}

// 13.2.6.4.3 "before head"
void TVellumTreeBuilder::BeforeHead() {
  if (tok_.Kind == K::ttDoctype || IsWhitespaceChars()) return;
  if (tok_.Kind == K::ttComment) return InsertComment();
  if (IsStart(T::html)) return InBody();
  if (IsStart(T::head)) {
    InsertHtmlElement();
    head_ = last_inserted_;
    mode_ = Mode::imInHead;
    return;
  }
  if (tok_.Kind == K::ttEndTag && tok_.Tag != T::head && tok_.Tag != T::body &&
      tok_.Tag != T::html && tok_.Tag != T::br)
    return;
  InsertElementNamed(T::head);
  head_ = last_inserted_;
  Reprocess(Mode::imInHead);
}

// 13.2.6.4.4 "in head"
void TVellumTreeBuilder::InHead() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == K::ttComment) return InsertComment();
  if (tok_.Kind == K::ttDoctype) return;
  if (tok_.Kind == K::ttStartTag) {
    switch (tok_.Tag) {
      case T::html:
        return InBody();
      case T::base:
      case T::basefont:
      case T::bgsound:
      case T::link:
      case T::meta:
        return InsertVoidElement();
      case T::title:
        return SwitchToText(TVellumTokenizerState::Rcdata);
      case T::noframes:
      case T::style:
        return SwitchToText(TVellumTokenizerState::Rawtext);
      case T::script:
        return SwitchToText(TVellumTokenizerState::ScriptData);
      case T::noscript:
        if (InsertHtmlElement()) mode_ = Mode::imInHeadNoscript;
        return;
      case T::template_:
        if (InsertHtmlElement()) {
          PushMarker();
          frameset_ok_ = false;
          mode_ = Mode::imInTemplate;
          template_modes_.push_back(Mode::imInTemplate);
        }
        return;
      case T::head:
        return;
      default:
        break;
    }
  } else if (tok_.Kind == K::ttEndTag) {
    switch (tok_.Tag) {
      case T::head:
        Pop();
        mode_ = Mode::imAfterHead;
        return;
      case T::template_: {
        bool onStack = false;
        for (const Node* n : stack_)
          if (n->Tag == T::template_) onStack = true;
        if (!onStack) return;
        GenerateImpliedEndTags();
        PopUntil(T::template_);
        ClearFormattingToMarker();
        if (!template_modes_.empty()) template_modes_.pop_back();
        ResetInsertionMode();
        return;
      }
      case T::body:
      case T::html:
      case T::br:
        break;
      default:
        return;
    }
  }
  Pop();
  Reprocess(Mode::imAfterHead);
}

// 13.2.6.4.5 "in head noscript"
void TVellumTreeBuilder::InHeadNoscript() {
  if (tok_.Kind == K::ttDoctype) return;
  if (IsStart(T::html)) return InBody();
  if (IsEnd(T::noscript)) {
    Pop();
    mode_ = Mode::imInHead;
    return;
  }
  if (IsWhitespaceChars() || tok_.Kind == K::ttComment || IsStart(T::basefont) ||
      IsStart(T::bgsound) || IsStart(T::link) || IsStart(T::meta) || IsStart(T::noframes) ||
      IsStart(T::style))
    return InHead();
  if (IsStart(T::head) || IsStart(T::noscript)) return;
  if (tok_.Kind == K::ttEndTag && tok_.Tag != T::br) return;
  Pop();
  Reprocess(Mode::imInHead);
}

// 13.2.6.4.6 "after head"
void TVellumTreeBuilder::AfterHead() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == K::ttComment) return InsertComment();
  if (tok_.Kind == K::ttDoctype) return;
  if (tok_.Kind == K::ttStartTag) {
    switch (tok_.Tag) {
      case T::html:
        return InBody();
      case T::body:
        if (InsertHtmlElement()) {
          frameset_ok_ = false;
          mode_ = Mode::imInBody;
        }
        return;
      case T::frameset:
        if (InsertHtmlElement()) mode_ = Mode::imInFrameset;
        return;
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
        if (!head_) return;
        Push(head_);
        InHead();
        RemoveFromStack(head_);
        return;
      case T::head:
        return;
      default:
        break;
    }
  } else if (tok_.Kind == K::ttEndTag) {
    if (tok_.Tag == T::template_) return InHead();
    if (tok_.Tag != T::body && tok_.Tag != T::html && tok_.Tag != T::br) return;
  }
  InsertElementNamed(T::body);
  Reprocess(Mode::imInBody);
}

// 13.2.6.4.7 "in body"
void TVellumTreeBuilder::InBody() {
  switch (tok_.Kind) {
    case K::ttCharacter:
      return InsertCharacters();
    case K::ttComment:
      return InsertComment();
    case K::ttDoctype:
      return;
    case K::ttEndOfFile:
      return;  // open templates are not looked at
    case K::ttStartTag:
      return InBodyStartTag();
    case K::ttEndTag:
      return InBodyEndTag();
  }
}

// 13.2.6.4.7 "in body": a start tag "li", "dd" or "dt".
void TVellumTreeBuilder::InBodyListItem(THtmlTag tag) {
  frameset_ok_ = false;
  for (size_t i = stack_.size(); i > 0; --i) {
    const THtmlTag t = stack_[i - 1]->Tag;
    const bool match = tag == T::li ? t == T::li : (t == T::dd || t == T::dt);
    if (match) {
      GenerateImpliedEndTags(t);
      PopUntil(t);
      break;
    }
    if (HasTagFlag(t, kSpecial) && t != T::address && t != T::div && t != T::p) break;
  }
  ClosePIfInButtonScope();
  InsertHtmlElement();
}

void TVellumTreeBuilder::InBodyStartTag() {
  auto addMissingAttributes = [this](Node* target) {
    for (auto& a : tok_.TagAttributes)
      if (!target->HasAttribute(a.Name)) target->Attributes.push_back(a);
  };
  auto templateOnStack = [this] {
    for (const Node* n : stack_)
      if (n->Tag == T::template_) return true;
    return false;
  };
  switch (tok_.Tag) {
    case T::html:
      if (!stack_.empty()) addMissingAttributes(stack_.front());
      return;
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
    case T::body:
      if (stack_.size() < 2 || stack_[1]->Tag != T::body) return;
      frameset_ok_ = false;
      addMissingAttributes(stack_[1]);
      return;
    case T::frameset: {
      if (!frameset_ok_ || stack_.size() < 2 || stack_[1]->Tag != T::body) return;
      Node* body = stack_[1];
      while (stack_.size() > 1) Pop();
      // Elements under the body may still be referenced from the list of
      // active formatting elements: the body is kept aside until the end.
      if (body->Parent) removed_.push_back(body->Parent->RemoveChild(body));
      if (InsertHtmlElement()) mode_ = Mode::imInFrameset;
      return;
    }
    case T::address:
    case T::article:
    case T::aside:
    case T::blockquote:
    case T::center:
    case T::details:
    case T::dialog:
    case T::dir:
    case T::div:
    case T::dl:
    case T::fieldset:
    case T::figcaption:
    case T::figure:
    case T::footer:
    case T::header:
    case T::hgroup:
    case T::main:
    case T::menu:
    case T::nav:
    case T::ol:
    case T::p:
    case T::search:
    case T::section:
    case T::summary:
    case T::ul:
      ClosePIfInButtonScope();
      InsertHtmlElement();
      return;
    case T::h1:
    case T::h2:
    case T::h3:
    case T::h4:
    case T::h5:
    case T::h6:
      ClosePIfInButtonScope();
      if (CurrentNode() && HasTagFlag(CurrentNode()->Tag, kHeading)) Pop();
      InsertHtmlElement();
      return;
    case T::pre:
    case T::listing:
      ClosePIfInButtonScope();
      InsertHtmlElement();
      skip_next_lf_ = true;
      frameset_ok_ = false;
      return;
    case T::form: {
      const bool inTemplate = templateOnStack();
      if (form_ && !inTemplate) return;
      ClosePIfInButtonScope();
      if (InsertHtmlElement() && !inTemplate) form_ = last_inserted_;
      return;
    }
    case T::li:
    case T::dd:
    case T::dt:
      return InBodyListItem(tok_.Tag);
    case T::plaintext:
      ClosePIfInButtonScope();
      InsertHtmlElement();
      tokenizer_.SetState(TVellumTokenizerState::Plaintext);
      return;
    case T::button:
      if (InScope(T::button)) {
        GenerateImpliedEndTags();
        PopUntil(T::button);
      }
      ReconstructFormatting();
      InsertHtmlElement();
      frameset_ok_ = false;
      return;
    case T::a:
      if (Node* previous = FormattingElementAfterMarker(T::a)) {
        RunAdoptionAgency(T::a);
        if (InList(previous)) RemoveFromList(previous);
        if (OnStack(previous)) RemoveFromStack(previous);
      }
      ReconstructFormatting();
      if (InsertHtmlElement()) PushFormatting(last_inserted_);
      return;
    case T::b:
    case T::big:
    case T::code:
    case T::em:
    case T::font:
    case T::i:
    case T::s:
    case T::small:
    case T::strike:
    case T::strong:
    case T::tt:
    case T::u:
      ReconstructFormatting();
      if (InsertHtmlElement()) PushFormatting(last_inserted_);
      return;
    case T::nobr:
      ReconstructFormatting();
      if (InScope(T::nobr)) {
        RunAdoptionAgency(T::nobr);
        ReconstructFormatting();
      }
      if (InsertHtmlElement()) PushFormatting(last_inserted_);
      return;
    case T::applet:
    case T::marquee:
    case T::object:
      ReconstructFormatting();
      if (InsertHtmlElement()) PushMarker();
      frameset_ok_ = false;
      return;
    case T::table:
      // Only the closing of the p depends on the quirks mode.
      if (document_->QuirksMode != TVellumQuirksMode::qmQuirks) ClosePIfInButtonScope();
      if (InsertHtmlElement()) mode_ = Mode::imInTable;
      frameset_ok_ = false;
      return;
    case T::area:
    case T::br:
    case T::embed:
    case T::img:
    case T::keygen:
    case T::wbr:
      ReconstructFormatting();
      InsertVoidElement();
      frameset_ok_ = false;
      return;
    case T::input: {
      ReconstructFormatting();
      const bool hidden = TypeIsHidden(tok_.TagAttributes);
      InsertVoidElement();
      if (!hidden) frameset_ok_ = false;
      return;
    }
    case T::param:
    case T::source:
    case T::track:
      return InsertVoidElement();
    case T::hr:
      ClosePIfInButtonScope();
      InsertVoidElement();
      frameset_ok_ = false;
      return;
    case T::image:
      tok_.Name = "img";
      tok_.Tag = T::img;
      reprocess_ = true;
      return;
    case T::textarea: {
      const bool pushed = InsertHtmlElement();
      tokenizer_.SetState(TVellumTokenizerState::Rcdata);
      skip_next_lf_ = true;
      frameset_ok_ = false;
      if (pushed) {
        original_mode_ = mode_;
        mode_ = Mode::imText;
      }
      return;
    }
    case T::xmp:
      ClosePIfInButtonScope();
      ReconstructFormatting();
      frameset_ok_ = false;
      return SwitchToText(TVellumTokenizerState::Rawtext);
    case T::iframe:
      frameset_ok_ = false;
      return SwitchToText(TVellumTokenizerState::Rawtext);
    case T::noembed:
      return SwitchToText(TVellumTokenizerState::Rawtext);
    case T::select: {
      ReconstructFormatting();
      const bool pushed = InsertHtmlElement();
      frameset_ok_ = false;
      if (!pushed) return;
      if (mode_ == Mode::imInTable || mode_ == Mode::imInCaption || mode_ == Mode::imInTableBody ||
          mode_ == Mode::imInRow || mode_ == Mode::imInCell)
        mode_ = Mode::imInSelectInTable;
      else
        mode_ = Mode::imInSelect;
      return;
    }
    case T::optgroup:
    case T::option:
      if (CurrentNode() && CurrentNode()->Tag == T::option) Pop();
      ReconstructFormatting();
      InsertHtmlElement();
      return;
    case T::rb:
    case T::rtc:
      if (InScope(T::ruby)) GenerateImpliedEndTags();
      InsertHtmlElement();
      return;
    case T::rp:
    case T::rt:
      if (InScope(T::ruby)) GenerateImpliedEndTags(T::rtc);
      InsertHtmlElement();
      return;
    case T::math:
    case T::svg: {
      ReconstructFormatting();
      const bool math = tok_.Tag == T::math;
      if (math)
        AdjustMathMlAttributes(tok_.TagAttributes);
      else
        AdjustSvgAttributes(tok_.TagAttributes);
      const bool selfClosing = tok_.SelfClosing;
      if (InsertHtmlElement(math ? TVellumNamespace::nsMathMl : TVellumNamespace::nsSvg) &&
          selfClosing)
        Pop();
      return;
    }
    case T::caption:
    case T::col:
    case T::colgroup:
    case T::frame:
    case T::head:
    case T::tbody:
    case T::td:
    case T::tfoot:
    case T::th:
    case T::thead:
    case T::tr:
      return;
    default:
      ReconstructFormatting();
      InsertHtmlElement();
      return;
  }
}

// 13.2.6.4.7 "in body": any other end tag.
void TVellumTreeBuilder::InBodyAnyOtherEndTag() {
  for (size_t i = stack_.size(); i > 0; --i) {
    Node* node = stack_[i - 1];
    if (node->Tag == tok_.Tag && (tok_.Tag != T::Unknown || node->Name == tok_.Name)) {
      GenerateImpliedEndTags(tok_.Tag);
      PopUntilNode(node);
      return;
    }
    if (HasTagFlag(node->Tag, kSpecial)) return;
  }
}

void TVellumTreeBuilder::InBodyEndTag() {
  switch (tok_.Tag) {
    case T::template_:
      return InHead();
    case T::body:
      if (InScope(T::body)) mode_ = Mode::imAfterBody;
      return;
    case T::html:
      if (InScope(T::body)) Reprocess(Mode::imAfterBody);
      return;
    case T::address:
    case T::article:
    case T::aside:
    case T::blockquote:
    case T::button:
    case T::center:
    case T::details:
    case T::dialog:
    case T::dir:
    case T::div:
    case T::dl:
    case T::fieldset:
    case T::figcaption:
    case T::figure:
    case T::footer:
    case T::header:
    case T::hgroup:
    case T::listing:
    case T::main:
    case T::menu:
    case T::nav:
    case T::ol:
    case T::pre:
    case T::search:
    case T::section:
    case T::summary:
    case T::ul:
      if (!InScope(tok_.Tag)) return;
      GenerateImpliedEndTags();
      PopUntil(tok_.Tag);
      return;
    case T::form: {
      bool templateOnStack = false;
      for (const Node* n : stack_)
        if (n->Tag == T::template_) templateOnStack = true;
      if (!templateOnStack) {
        Node* node = form_;
        form_ = nullptr;
        if (!node || !OnStack(node)) return;
        // "has node in scope"
        for (size_t i = stack_.size(); i > 0; --i) {
          if (stack_[i - 1] == node) break;
          if (HasTagFlag(stack_[i - 1]->Tag, kScope)) return;
        }
        GenerateImpliedEndTags();
        RemoveFromStack(node);
        return;
      }
      if (!InScope(T::form)) return;
      GenerateImpliedEndTags();
      PopUntil(T::form);
      return;
    }
    case T::p:
      if (!InButtonScope(T::p) && !InsertElementNamed(T::p)) return;
      ClosePElement();
      return;
    case T::li:
      if (!InListItemScope(T::li)) return;
      GenerateImpliedEndTags(T::li);
      PopUntil(T::li);
      return;
    case T::dd:
    case T::dt:
      if (!InScope(tok_.Tag)) return;
      GenerateImpliedEndTags(tok_.Tag);
      PopUntil(tok_.Tag);
      return;
    case T::h1:
    case T::h2:
    case T::h3:
    case T::h4:
    case T::h5:
    case T::h6:
      if (!HeadingInScope()) return;
      GenerateImpliedEndTags();
      PopUntilAnyHeading();
      return;
    case T::a:
    case T::b:
    case T::big:
    case T::code:
    case T::em:
    case T::font:
    case T::i:
    case T::nobr:
    case T::s:
    case T::small:
    case T::strike:
    case T::strong:
    case T::tt:
    case T::u:
      return RunAdoptionAgency(tok_.Tag);
    case T::applet:
    case T::marquee:
    case T::object:
      if (!InScope(tok_.Tag)) return;
      GenerateImpliedEndTags();
      PopUntil(tok_.Tag);
      ClearFormattingToMarker();
      return;
    case T::br:
      ReconstructFormatting();
      if (InsertElementNamed(T::br)) Pop();
      frameset_ok_ = false;
      return;
    default:
      return InBodyAnyOtherEndTag();
  }
}

// 13.2.6.4.8 "text"
void TVellumTreeBuilder::Text() {
  if (IsChar()) return InsertText(chars_);
  if (tok_.Kind == K::ttEndOfFile) {
    Pop();
    Reprocess(original_mode_);
    return;
  }
  if (tok_.Kind == K::ttEndTag) {
    Pop();
    mode_ = original_mode_;
  }
}

}  // namespace orvelle
