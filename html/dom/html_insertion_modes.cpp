// The insertion modes from "initial" to "text" (HTML standard 13.2.6.4.1 to
// 13.2.6.4.8), scripting disabled.
#include <array>
#include <string_view>

#include "html/dom/html_tag_categories.h"
#include "html/dom/html_tree_builder.h"

namespace orvelle {

namespace {

// Changes only the bytes A to Z, whatever the locale is, so the bytes of multi-byte UTF-8
// characters pass through untouched. For example "HTML" becomes "html".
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

// The first type attribute decides, and without one the answer is false. The value is compared
// whole, ignoring ASCII case, so "HIDDEN" matches but " hidden" with a space does not.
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
  // The literals below are all in lower case, so both identifiers are lowered once and the
  // matching ignores case.
  const std::string pub = LowerAscii(publicId);
  const std::string sys = LowerAscii(systemId);
  if (forceQuirks || LowerAscii(name) != "html") return qmQuirks;
  // Prefixes leave the language part open: "-//W3C//DTD HTML 4.0 Transitional//EN" matches here.
  // An identifier with 4.01 does not, as its "1" stands where the prefix has a space, and so it
  // reaches the tests further down.
  for (std::string_view prefix : kQuirkyPublicIdPrefixes)
    if (pub.starts_with(prefix)) return qmQuirks;
  // These three have to match in full. As a prefix, "html" would catch far more identifiers.
  if (pub == "-//w3o//dtd w3 html strict 3.0//en//" ||
      pub == "-/w3c/dtd html 4.0 transitional/en" || pub == "html")
    return qmQuirks;
  if (sys == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") return qmQuirks;
  if (pub.starts_with("-//w3c//dtd xhtml 1.0 frameset//") ||
      pub.starts_with("-//w3c//dtd xhtml 1.0 transitional//"))
    return qmLimitedQuirks;
  // For HTML 4.01 the system identifier decides: without one the page gets full quirks, with one
  // only limited quirks. The XHTML 1.0 identifiers above give limited quirks either way.
  if (pub.starts_with("-//w3c//dtd html 4.01 frameset//") ||
      pub.starts_with("-//w3c//dtd html 4.01 transitional//"))
    return sys.empty() ? qmQuirks : qmLimitedQuirks;
  return qmNoQuirks;
}

// 13.2.6.4.1 "initial"
void TVellumTreeBuilder::Initial() {
  // White space ahead of the DOCTYPE is dropped and the mode stays, so a DOCTYPE after it still
  // counts.
  if (IsWhitespaceChars()) return;
  // No element is open yet, so the comment becomes a child of the document itself.
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment(document_.get());
  if (tok_.Kind == TVellumTokenKind::ttDoctype) {
    document_->QuirksMode =
        DecideQuirksMode(tok_.Name, tok_.PublicId, tok_.SystemId, tok_.ForceQuirks);
    mode_ = Mode::imBeforeHtml;
    return;
  }
  // Anything else means the page has no DOCTYPE, which gives quirks mode. The token has not been
  // used up, so it is handled again under the next mode.
  document_->QuirksMode = TVellumQuirksMode::qmQuirks;
  Reprocess(Mode::imBeforeHtml);
}

// 13.2.6.4.2 "before html"
void TVellumTreeBuilder::BeforeHtml() {
  if (tok_.Kind == TVellumTokenKind::ttDoctype || IsWhitespaceChars()) return;
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment(document_.get());
  if (IsStart(THtmlTag::html)) {
    InsertHtmlElement();
    mode_ = Mode::imBeforeHead;
    return;
  }
  // Stray end tags are dropped, except head, body, html and br, which fall through and cause the
  // html element to be created.
  if (tok_.Kind == TVellumTokenKind::ttEndTag && tok_.Tag != THtmlTag::head &&
      tok_.Tag != THtmlTag::body && tok_.Tag != THtmlTag::html && tok_.Tag != THtmlTag::br)
    return;
  // The html tag was left out, so the element is made here and the token goes on. A page that
  // starts with a p tag gets html here, head in BeforeHead, has head closed by InHead, gets body
  // from AfterHead, and only then is the p inserted by InBody.
  InsertElementNamed(THtmlTag::html);
  Reprocess(Mode::imBeforeHead);
}

// 13.2.6.4.3 "before head"
void TVellumTreeBuilder::BeforeHead() {
  if (tok_.Kind == TVellumTokenKind::ttDoctype || IsWhitespaceChars()) return;
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment();
  // A repeated html tag creates no element; InBody only adds the attributes that the root still
  // lacks.
  if (IsStart(THtmlTag::html)) return InBody();
  if (IsStart(THtmlTag::head)) {
    InsertHtmlElement();
    // The head is remembered after it has been popped, because AfterHead puts it back on the stack
    // for late head content.
    head_ = last_inserted_;
    mode_ = Mode::imInHead;
    return;
  }
  if (tok_.Kind == TVellumTokenKind::ttEndTag && tok_.Tag != THtmlTag::head &&
      tok_.Tag != THtmlTag::body && tok_.Tag != THtmlTag::html && tok_.Tag != THtmlTag::br)
    return;
  InsertElementNamed(THtmlTag::head);
  head_ = last_inserted_;
  Reprocess(Mode::imInHead);
}

// 13.2.6.4.4 "in head"
void TVellumTreeBuilder::InHead() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment();
  if (tok_.Kind == TVellumTokenKind::ttDoctype) return;
  if (tok_.Kind == TVellumTokenKind::ttStartTag) {
    switch (tok_.Tag) {
      case THtmlTag::html:
        return InBody();
      case THtmlTag::base:
      case THtmlTag::basefont:
      case THtmlTag::bgsound:
      case THtmlTag::link:
      case THtmlTag::meta:
        return InsertVoidElement();
      case THtmlTag::title:
        return SwitchToText(TVellumTokenizerState::Rcdata);
      case THtmlTag::noframes:
      case THtmlTag::style:
        return SwitchToText(TVellumTokenizerState::Rawtext);
      case THtmlTag::script:
        return SwitchToText(TVellumTokenizerState::ScriptData);
      case THtmlTag::noscript:
        // With scripting disabled the content of noscript is parsed as elements, under a mode of
        // its own. The mode changes only if the element was really pushed, since that mode later
        // pops it.
        if (InsertHtmlElement()) mode_ = Mode::imInHeadNoscript;
        return;
      case THtmlTag::template_:
        if (InsertHtmlElement()) {
          // The marker keeps formatting elements opened outside the template from being reopened
          // inside it. The marker and the entry in template_modes_ are both undone by the template
          // end tag below, so the two have to stay paired with the push.
          PushMarker();
          frameset_ok_ = false;
          mode_ = Mode::imInTemplate;
          template_modes_.push_back(Mode::imInTemplate);
        }
        return;
      case THtmlTag::head:
        return;
      default:
        break;
    }
  } else if (tok_.Kind == TVellumTokenKind::ttEndTag) {
    switch (tok_.Tag) {
      case THtmlTag::head:
        Pop();
        mode_ = Mode::imAfterHead;
        return;
      case THtmlTag::template_: {
        bool onStack = false;
        for (const Node* n : stack_)
          if (n->Tag == THtmlTag::template_) onStack = true;
        // Without an open template the end tag is ignored, so PopUntil is not run for an element
        // that is not there.
        if (!onStack) return;
        GenerateImpliedEndTags();
        PopUntil(THtmlTag::template_);
        ClearFormattingToMarker();
        if (!template_modes_.empty()) template_modes_.pop_back();
        // The reset works out the mode from what is still open, so it comes after the template has
        // left both the stack and template_modes_.
        ResetInsertionMode();
        return;
      }
      // These end tags leave the switch and close the head as any other content does; the
      // remaining end tags are ignored.
      case THtmlTag::body:
      case THtmlTag::html:
      case THtmlTag::br:
        break;
      default:
        return;
    }
  }
  // Content that does not belong in the head closes it. The tokens that InHeadNoscript, AfterHead
  // and the in-body methods pass to this method all return earlier, so this Pop does not touch
  // their stack.
  Pop();
  Reprocess(Mode::imAfterHead);
}

// 13.2.6.4.5 "in head noscript"
void TVellumTreeBuilder::InHeadNoscript() {
  if (tok_.Kind == TVellumTokenKind::ttDoctype) return;
  if (IsStart(THtmlTag::html)) return InBody();
  if (IsEnd(THtmlTag::noscript)) {
    Pop();
    mode_ = Mode::imInHead;
    return;
  }
  // InHead inserts these under the noscript element, which is still the current node.
  if (IsWhitespaceChars() || tok_.Kind == TVellumTokenKind::ttComment ||
      IsStart(THtmlTag::basefont) || IsStart(THtmlTag::bgsound) || IsStart(THtmlTag::link) ||
      IsStart(THtmlTag::meta) || IsStart(THtmlTag::noframes) || IsStart(THtmlTag::style))
    return InHead();
  if (IsStart(THtmlTag::head) || IsStart(THtmlTag::noscript)) return;
  if (tok_.Kind == TVellumTokenKind::ttEndTag && tok_.Tag != THtmlTag::br) return;
  // Other content ends the noscript early. For an img, noscript is popped here, InHead then pops
  // the head, and AfterHead opens the body in which the image ends up.
  Pop();
  Reprocess(Mode::imInHead);
}

// 13.2.6.4.6 "after head"
void TVellumTreeBuilder::AfterHead() {
  if (IsWhitespaceChars()) return InsertText(chars_);
  if (tok_.Kind == TVellumTokenKind::ttComment) return InsertComment();
  if (tok_.Kind == TVellumTokenKind::ttDoctype) return;
  if (tok_.Kind == TVellumTokenKind::ttStartTag) {
    switch (tok_.Tag) {
      case THtmlTag::html:
        return InBody();
      case THtmlTag::body:
        if (InsertHtmlElement()) {
          // An explicit body tag rules out a later frameset. The implied body at the end of this
          // method leaves the flag alone, so a frameset can still replace that one.
          frameset_ok_ = false;
          mode_ = Mode::imInBody;
        }
        return;
      case THtmlTag::frameset:
        if (InsertHtmlElement()) mode_ = Mode::imInFrameset;
        return;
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
        if (!head_) return;
        // Head content that comes after the head has closed still goes into it: the head is made
        // the current node again for one call of InHead.
        Push(head_);
        InHead();
        // InHead may have left a title, style or template open above the head, so the head is
        // taken out by node. A plain Pop would remove the new element instead.
        RemoveFromStack(head_);
        return;
      case THtmlTag::head:
        return;
      default:
        break;
    }
  } else if (tok_.Kind == TVellumTokenKind::ttEndTag) {
    if (tok_.Tag == THtmlTag::template_) return InHead();
    if (tok_.Tag != THtmlTag::body && tok_.Tag != THtmlTag::html && tok_.Tag != THtmlTag::br)
      return;
  }
  InsertElementNamed(THtmlTag::body);
  Reprocess(Mode::imInBody);
}

// 13.2.6.4.7 "in body"
void TVellumTreeBuilder::InBody() {
  switch (tok_.Kind) {
    case TVellumTokenKind::ttCharacter:
      return InsertCharacters();
    case TVellumTokenKind::ttComment:
      return InsertComment();
    case TVellumTokenKind::ttDoctype:
      return;
    case TVellumTokenKind::ttEndOfFile:
      return;  // open templates are not looked at
    case TVellumTokenKind::ttStartTag:
      return InBodyStartTag();
    case TVellumTokenKind::ttEndTag:
      return InBodyEndTag();
  }
}

// 13.2.6.4.7 "in body": a start tag "li", "dd" or "dt".
void TVellumTreeBuilder::InBodyListItem(THtmlTag tag) {
  frameset_ok_ = false;
  for (size_t i = stack_.size(); i > 0; --i) {
    const THtmlTag t = stack_[i - 1]->Tag;
    // An li closes only an li, whereas dd and dt close each other: a dd tag after an open dt ends
    // the dt and becomes its sibling.
    const bool match =
        tag == THtmlTag::li ? t == THtmlTag::li : (t == THtmlTag::dd || t == THtmlTag::dt);
    if (match) {
      GenerateImpliedEndTags(t);
      PopUntil(t);
      // PopUntil has shortened the stack, so the walk must not go on with the old index.
      break;
    }
    // A special element ends the search, which keeps nested lists intact: for li, ul, li the walk
    // meets the ul first and the outer li stays open. Address, div and p are looked through, so an
    // li with an open div inside is still closed.
    if (HasTagFlag(t, kSpecial) && t != THtmlTag::address && t != THtmlTag::div && t != THtmlTag::p)
      break;
  }
  ClosePIfInButtonScope();
  InsertHtmlElement();
}

void TVellumTreeBuilder::InBodyStartTag() {
  // Attributes already on the element win; only names it does not have are copied from the token.
  auto addMissingAttributes = [this](Node* target) {
    for (auto& a : tok_.TagAttributes)
      if (!target->HasAttribute(a.Name)) target->Attributes.push_back(a);
  };
  auto templateOnStack = [this] {
    for (const Node* n : stack_)
      if (n->Tag == THtmlTag::template_) return true;
    return false;
  };
  switch (tok_.Tag) {
    case THtmlTag::html:
      if (!stack_.empty()) addMissingAttributes(stack_.front());
      return;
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
    case THtmlTag::body:
      // The body, if there is one, sits directly above the root on the stack. A second body tag
      // only adds attributes to it.
      if (stack_.size() < 2 || stack_[1]->Tag != THtmlTag::body) return;
      frameset_ok_ = false;
      addMissingAttributes(stack_[1]);
      return;
    case THtmlTag::frameset: {
      // A frameset may replace the body only while nothing has cleared frameset_ok_.
      if (!frameset_ok_ || stack_.size() < 2 || stack_[1]->Tag != THtmlTag::body) return;
      // The pointer is taken before the loop pops everything but the root, so that the body can be
      // detached and the frameset inserted under html.
      Node* body = stack_[1];
      while (stack_.size() > 1) Pop();
      // Elements under the body may still be referenced from the list of
      // active formatting elements: the body is kept aside until the end.
      if (body->Parent) removed_.push_back(body->Parent->RemoveChild(body));
      if (InsertHtmlElement()) mode_ = Mode::imInFrameset;
      return;
    }
    case THtmlTag::address:
    case THtmlTag::article:
    case THtmlTag::aside:
    case THtmlTag::blockquote:
    case THtmlTag::center:
    case THtmlTag::details:
    case THtmlTag::dialog:
    case THtmlTag::dir:
    case THtmlTag::div:
    case THtmlTag::dl:
    case THtmlTag::fieldset:
    case THtmlTag::figcaption:
    case THtmlTag::figure:
    case THtmlTag::footer:
    case THtmlTag::header:
    case THtmlTag::hgroup:
    case THtmlTag::main:
    case THtmlTag::menu:
    case THtmlTag::nav:
    case THtmlTag::ol:
    case THtmlTag::p:
    case THtmlTag::search:
    case THtmlTag::section:
    case THtmlTag::summary:
    case THtmlTag::ul:
      // An open p cannot contain these, so it is closed first: a p followed by a div gives two
      // siblings.
      ClosePIfInButtonScope();
      InsertHtmlElement();
      return;
    case THtmlTag::h1:
    case THtmlTag::h2:
    case THtmlTag::h3:
    case THtmlTag::h4:
    case THtmlTag::h5:
    case THtmlTag::h6:
      ClosePIfInButtonScope();
      // Only the current node is checked. An h2 right inside an open h1 ends the h1, but with a b
      // open in between the h2 is nested.
      if (CurrentNode() && HasTagFlag(CurrentNode()->Tag, kHeading)) Pop();
      InsertHtmlElement();
      return;
    case THtmlTag::pre:
    case THtmlTag::listing:
      ClosePIfInButtonScope();
      InsertHtmlElement();
      // A line feed directly after the tag is not part of the content and is to be dropped.
      skip_next_lf_ = true;
      frameset_ok_ = false;
      return;
    case THtmlTag::form: {
      const bool inTemplate = templateOnStack();
      // Forms do not nest: while form_ is set, another form tag is ignored. Inside a template the
      // tag is accepted, but form_ is left alone so that it keeps naming the outer form.
      if (form_ && !inTemplate) return;
      ClosePIfInButtonScope();
      if (InsertHtmlElement() && !inTemplate) form_ = last_inserted_;
      return;
    }
    case THtmlTag::li:
    case THtmlTag::dd:
    case THtmlTag::dt:
      return InBodyListItem(tok_.Tag);
    case THtmlTag::plaintext:
      ClosePIfInButtonScope();
      InsertHtmlElement();
      // The tokenizer does not leave this state again, so the rest of the input becomes text.
      tokenizer_.SetState(TVellumTokenizerState::Plaintext);
      return;
    case THtmlTag::button:
      // Buttons do not nest either; an open one in scope is closed before the new one is inserted.
      if (InScope(THtmlTag::button)) {
        GenerateImpliedEndTags();
        PopUntil(THtmlTag::button);
      }
      ReconstructFormatting();
      InsertHtmlElement();
      frameset_ok_ = false;
      return;
    case THtmlTag::a:
      // Links do not nest, so the earlier one is closed first. The adoption agency can return with
      // the old element still in the list or on the stack, hence the two separate checks.
      if (Node* previous = FormattingElementAfterMarker(THtmlTag::a)) {
        RunAdoptionAgency(THtmlTag::a);
        if (InList(previous)) RemoveFromList(previous);
        if (OnStack(previous)) RemoveFromStack(previous);
      }
      ReconstructFormatting();
      if (InsertHtmlElement()) PushFormatting(last_inserted_);
      return;
    case THtmlTag::b:
    case THtmlTag::big:
    case THtmlTag::code:
    case THtmlTag::em:
    case THtmlTag::font:
    case THtmlTag::i:
    case THtmlTag::s:
    case THtmlTag::small:
    case THtmlTag::strike:
    case THtmlTag::strong:
    case THtmlTag::tt:
    case THtmlTag::u:
      // Reopens formatting elements that were closed along with a block. After p, b, p the b is
      // off the stack but still in the list, so an i tag first gets a new b in the second p and is
      // then put inside it.
      ReconstructFormatting();
      if (InsertHtmlElement()) PushFormatting(last_inserted_);
      return;
    case THtmlTag::nobr:
      ReconstructFormatting();
      if (InScope(THtmlTag::nobr)) {
        RunAdoptionAgency(THtmlTag::nobr);
        // The adoption agency may have closed other formatting elements too, so they are reopened
        // a second time before the new nobr.
        ReconstructFormatting();
      }
      if (InsertHtmlElement()) PushFormatting(last_inserted_);
      return;
    case THtmlTag::applet:
    case THtmlTag::marquee:
    case THtmlTag::object:
      ReconstructFormatting();
      // Formatting inside the element stays separate from that outside until the matching end tag
      // clears the list back to this marker.
      if (InsertHtmlElement()) PushMarker();
      frameset_ok_ = false;
      return;
    case THtmlTag::table:
      // Only the closing of the p depends on the quirks mode.
      if (document_->QuirksMode != TVellumQuirksMode::qmQuirks) ClosePIfInButtonScope();
      if (InsertHtmlElement()) mode_ = Mode::imInTable;
      frameset_ok_ = false;
      return;
    case THtmlTag::area:
    case THtmlTag::br:
    case THtmlTag::embed:
    case THtmlTag::img:
    case THtmlTag::keygen:
    case THtmlTag::wbr:
      ReconstructFormatting();
      InsertVoidElement();
      frameset_ok_ = false;
      return;
    case THtmlTag::input: {
      ReconstructFormatting();
      const bool hidden = TypeIsHidden(tok_.TagAttributes);
      InsertVoidElement();
      // A hidden input shows nothing, so a later frameset may still replace the body.
      if (!hidden) frameset_ok_ = false;
      return;
    }
    case THtmlTag::param:
    case THtmlTag::source:
    case THtmlTag::track:
      return InsertVoidElement();
    case THtmlTag::hr:
      ClosePIfInButtonScope();
      InsertVoidElement();
      frameset_ok_ = false;
      return;
    case THtmlTag::image:
      // The token is renamed and run again in the same mode, so it arrives at the img case above.
      tok_.Name = "img";
      tok_.Tag = THtmlTag::img;
      reprocess_ = true;
      return;
    case THtmlTag::textarea: {
      const bool pushed = InsertHtmlElement();
      // The tokenizer is switched even if the element was not pushed, but the mode is not: Text
      // pops one element when it ends, and without a push that would be the wrong one.
      tokenizer_.SetState(TVellumTokenizerState::Rcdata);
      skip_next_lf_ = true;
      frameset_ok_ = false;
      if (pushed) {
        original_mode_ = mode_;
        mode_ = Mode::imText;
      }
      return;
    }
    case THtmlTag::xmp:
      ClosePIfInButtonScope();
      ReconstructFormatting();
      frameset_ok_ = false;
      return SwitchToText(TVellumTokenizerState::Rawtext);
    case THtmlTag::iframe:
      frameset_ok_ = false;
      return SwitchToText(TVellumTokenizerState::Rawtext);
    case THtmlTag::noembed:
      return SwitchToText(TVellumTokenizerState::Rawtext);
    case THtmlTag::select: {
      ReconstructFormatting();
      const bool pushed = InsertHtmlElement();
      frameset_ok_ = false;
      if (!pushed) return;
      // The mode in force before the select decides. Inside a table the other select mode is
      // chosen, since table tags have to be able to end the select there.
      if (mode_ == Mode::imInTable || mode_ == Mode::imInCaption || mode_ == Mode::imInTableBody ||
          mode_ == Mode::imInRow || mode_ == Mode::imInCell)
        mode_ = Mode::imInSelectInTable;
      else
        mode_ = Mode::imInSelect;
      return;
    }
    case THtmlTag::optgroup:
    case THtmlTag::option:
      // An open option ends at the next option or optgroup, as options do not nest.
      if (CurrentNode() && CurrentNode()->Tag == THtmlTag::option) Pop();
      ReconstructFormatting();
      InsertHtmlElement();
      return;
    case THtmlTag::rb:
    case THtmlTag::rtc:
      if (InScope(THtmlTag::ruby)) GenerateImpliedEndTags();
      InsertHtmlElement();
      return;
    case THtmlTag::rp:
    case THtmlTag::rt:
      // Unlike rb and rtc, these leave an open rtc alone, so an rt can become its child.
      if (InScope(THtmlTag::ruby)) GenerateImpliedEndTags(THtmlTag::rtc);
      InsertHtmlElement();
      return;
    case THtmlTag::math:
    case THtmlTag::svg: {
      ReconstructFormatting();
      const bool math = tok_.Tag == THtmlTag::math;
      // The names are corrected in the token before the insertion, because the element takes its
      // attributes from there.
      if (math)
        AdjustMathMlAttributes(tok_.TagAttributes);
      else
        AdjustSvgAttributes(tok_.TagAttributes);
      const bool selfClosing = tok_.SelfClosing;
      // A self-closing svg or math has no content and is popped at once, but only if it was
      // pushed.
      if (InsertHtmlElement(math ? TVellumNamespace::nsMathMl : TVellumNamespace::nsSvg) &&
          selfClosing)
        Pop();
      return;
    }
    // Table parts, frames and head tags have no meaning at this point; the tag is dropped and its
    // content is kept.
    case THtmlTag::caption:
    case THtmlTag::col:
    case THtmlTag::colgroup:
    case THtmlTag::frame:
    case THtmlTag::head:
    case THtmlTag::tbody:
    case THtmlTag::td:
    case THtmlTag::tfoot:
    case THtmlTag::th:
    case THtmlTag::thead:
    case THtmlTag::tr:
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
    // Tags without an enum value all share Unknown, so their names are compared too; otherwise the
    // end tag of one custom element would close another.
    if (node->Tag == tok_.Tag && (tok_.Tag != THtmlTag::Unknown || node->Name == tok_.Name)) {
      GenerateImpliedEndTags(tok_.Tag);
      PopUntilNode(node);
      return;
    }
    // The end tag may not reach past a special element: with a span and a div inside it open, a
    // span end tag is ignored.
    if (HasTagFlag(node->Tag, kSpecial)) return;
  }
}

void TVellumTreeBuilder::InBodyEndTag() {
  switch (tok_.Tag) {
    case THtmlTag::template_:
      return InHead();
    case THtmlTag::body:
      // The body stays on the stack; only the mode changes, so content that follows can still be
      // added to it.
      if (InScope(THtmlTag::body)) mode_ = Mode::imAfterBody;
      return;
    case THtmlTag::html:
      // Acts as a body end tag first, then the same html end tag is handled by the after-body
      // mode.
      if (InScope(THtmlTag::body)) Reprocess(Mode::imAfterBody);
      return;
    case THtmlTag::address:
    case THtmlTag::article:
    case THtmlTag::aside:
    case THtmlTag::blockquote:
    case THtmlTag::button:
    case THtmlTag::center:
    case THtmlTag::details:
    case THtmlTag::dialog:
    case THtmlTag::dir:
    case THtmlTag::div:
    case THtmlTag::dl:
    case THtmlTag::fieldset:
    case THtmlTag::figcaption:
    case THtmlTag::figure:
    case THtmlTag::footer:
    case THtmlTag::header:
    case THtmlTag::hgroup:
    case THtmlTag::listing:
    case THtmlTag::main:
    case THtmlTag::menu:
    case THtmlTag::nav:
    case THtmlTag::ol:
    case THtmlTag::pre:
    case THtmlTag::search:
    case THtmlTag::section:
    case THtmlTag::summary:
    case THtmlTag::ul:
      // An end tag with no match in scope is ignored. Otherwise elements with an optional end are
      // closed first: for a div with an open p, the p goes and then the div.
      if (!InScope(tok_.Tag)) return;
      GenerateImpliedEndTags();
      PopUntil(tok_.Tag);
      return;
    case THtmlTag::form: {
      bool templateOnStack = false;
      for (const Node* n : stack_)
        if (n->Tag == THtmlTag::template_) templateOnStack = true;
      if (!templateOnStack) {
        Node* node = form_;
        // Cleared even if the end tag is ignored further down, so that a new form can be opened
        // afterwards.
        form_ = nullptr;
        if (!node || !OnStack(node)) return;
        // "has node in scope"
        for (size_t i = stack_.size(); i > 0; --i) {
          if (stack_[i - 1] == node) break;
          // The walk looks for this very node, not just any form. A scope boundary above it means
          // it is out of reach.
          if (HasTagFlag(stack_[i - 1]->Tag, kScope)) return;
        }
        GenerateImpliedEndTags();
        // Only the form itself is removed. With a div still open inside it, the div stays on the
        // stack and the text that follows goes into the div.
        RemoveFromStack(node);
        return;
      }
      // Inside a template form_ is not kept, so the form is found by its tag.
      if (!InScope(THtmlTag::form)) return;
      GenerateImpliedEndTags();
      PopUntil(THtmlTag::form);
      return;
    }
    case THtmlTag::p:
      // A p end tag without an open p creates an empty paragraph, which is then closed at once.
      if (!InButtonScope(THtmlTag::p) && !InsertElementNamed(THtmlTag::p)) return;
      ClosePElement();
      return;
    case THtmlTag::li:
      // List item scope ends at a list, so inside a nested ul this end tag does not close the li
      // around that list.
      if (!InListItemScope(THtmlTag::li)) return;
      GenerateImpliedEndTags(THtmlTag::li);
      PopUntil(THtmlTag::li);
      return;
    case THtmlTag::dd:
    case THtmlTag::dt:
      // Unlike the start tags, a dd end tag does not close a dt, nor the other way round.
      if (!InScope(tok_.Tag)) return;
      GenerateImpliedEndTags(tok_.Tag);
      PopUntil(tok_.Tag);
      return;
    case THtmlTag::h1:
    case THtmlTag::h2:
    case THtmlTag::h3:
    case THtmlTag::h4:
    case THtmlTag::h5:
    case THtmlTag::h6:
      // The levels need not agree: an h2 end tag closes an open h1.
      if (!HeadingInScope()) return;
      GenerateImpliedEndTags();
      PopUntilAnyHeading();
      return;
    case THtmlTag::a:
    case THtmlTag::b:
    case THtmlTag::big:
    case THtmlTag::code:
    case THtmlTag::em:
    case THtmlTag::font:
    case THtmlTag::i:
    case THtmlTag::nobr:
    case THtmlTag::s:
    case THtmlTag::small:
    case THtmlTag::strike:
    case THtmlTag::strong:
    case THtmlTag::tt:
    case THtmlTag::u:
      return RunAdoptionAgency(tok_.Tag);
    case THtmlTag::applet:
    case THtmlTag::marquee:
    case THtmlTag::object:
      if (!InScope(tok_.Tag)) return;
      GenerateImpliedEndTags();
      PopUntil(tok_.Tag);
      // Drops the formatting entries made since the start tag, together with the marker it pushed.
      ClearFormattingToMarker();
      return;
    case THtmlTag::br:
      ReconstructFormatting();
      // A br end tag counts as a br start tag without attributes. The element has no content, so
      // it is popped right away.
      if (InsertElementNamed(THtmlTag::br)) Pop();
      frameset_ok_ = false;
      return;
    default:
      return InBodyAnyOtherEndTag();
  }
}

// 13.2.6.4.8 "text"
void TVellumTreeBuilder::Text() {
  if (IsChar()) return InsertText(chars_);
  if (tok_.Kind == TVellumTokenKind::ttEndOfFile) {
    // The input ended inside the element. It is closed, and the end of file is handled again in
    // the mode that was active before it.
    Pop();
    Reprocess(original_mode_);
    return;
  }
  if (tok_.Kind == TVellumTokenKind::ttEndTag) {
    // The name is not checked: in its text states the tokenizer reports an end tag only when it
    // matches the open element.
    Pop();
    mode_ = original_mode_;
  }
}

}  // namespace orvelle
