#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_tokenizer.h"

namespace orvelle {

enum class TVellumInsertionMode : uint8_t {
  imInitial,
  imBeforeHtml,
  imBeforeHead,
  imInHead,
  imInHeadNoscript,
  imAfterHead,
  imInBody,
  imText,
  imInTable,
  imInTableText,
  imInCaption,
  imInColumnGroup,
  imInTableBody,
  imInRow,
  imInCell,
  imInSelect,
  imInSelectInTable,
  imInTemplate,
  imAfterBody,
  imInFrameset,
  imAfterFrameset,
  imAfterAfterBody,
  imAfterAfterFrameset,
};

// The stack of open elements holds at most this many elements. A start tag
// that would push one more inserts its element where it belongs but does not
// push it, as for a void element, so the tree stays about this deep whatever
// the input.
inline constexpr size_t kMaxOpenElements = 512;
// At most this many entries of the list of active formatting elements follow
// its last marker; pushing one more drops the earliest of them.
inline constexpr size_t kMaxFormattingEntries = 16;

// The quirks mode a DOCTYPE asks for.
TVellumQuirksMode DecideQuirksMode(std::string_view name, std::string_view publicId,
                                   std::string_view systemId, bool forceQuirks);

// Builds the node tree from the tokens of one text; serves one parse. The
// text must outlive the builder.
class TVellumTreeBuilder {
 public:
  explicit TVellumTreeBuilder(std::string_view text);
  ~TVellumTreeBuilder();

  // Parses the whole text; returns the document node.
  TVellumHtmlNodePtr Run();
  // Parses the text as the content of an HTML element named `contextTag`;
  // returns a document node holding one "html" element with the nodes.
  TVellumHtmlNodePtr SetUpFragment(std::string_view contextTag);

 private:
  using Node = TVellumHtmlNode;
  using Mode = TVellumInsertionMode;
  struct Place {
    Node* parent = nullptr;
    Node* before = nullptr;  // insert in front of this child; append when null
  };

  // Driver and dispatch.
  void Dispatch();
  void ProcessToken();
  void ProcessInMode(Mode mode);
  void ProcessForeignContent();
  void InsertCData(std::string_view text);

  // Token shape.
  bool IsStart(THtmlTag tag) const;
  bool IsEnd(THtmlTag tag) const;
  bool IsChar() const { return tok_.Kind == TVellumTokenKind::ttCharacter; }
  bool IsWhitespaceChars() const { return IsChar() && chars_ws_; }
  void Reprocess(Mode mode) {
    mode_ = mode;
    reprocess_ = true;
  }

  // The stack of open elements.
  Node* CurrentNode() const { return stack_.empty() ? nullptr : stack_.back(); }
  Node* AdjustedCurrentNode() const;
  void Push(Node* node);
  void Pop();
  void RemoveFromStack(Node* node);
  bool OnStack(const Node* node) const;
  void PopUntil(THtmlTag tag);
  void PopUntilNode(Node* node);
  void PopUntilAnyHeading();

  // Insertion.
  Place AppropriatePlace(Node* overrideTarget = nullptr) const;
  void InsertAt(const Place& place, TVellumHtmlNodePtr node);
  bool InsertHtmlElement(TVellumNamespace ns = TVellumNamespace::nsHtml);
  bool InsertElementNamed(THtmlTag tag);
  bool InsertElementNode(TVellumHtmlNodePtr node);
  void InsertVoidElement(TVellumNamespace ns = TVellumNamespace::nsHtml);
  void InsertText(std::string_view text) {
    if (!pending_non_ws_ && !IsWhitespaceText(text)) pending_non_ws_ = true;
    pending_.append(text);
  }
  static bool IsWhitespaceText(std::string_view text);
  void FlushPendingText() {
    if (!pending_.empty()) InsertPendingText();
  }
  void InsertPendingText();
  void InsertComment(Node* parent = nullptr);
  void InsertCharacters();

  // The list of active formatting elements.
  bool InList(const Node* node) const;
  void PushFormatting(Node* node);
  void PushMarker() { formatting_.push_back(nullptr); }
  void RemoveFromList(Node* node);
  size_t ListIndex(const Node* node) const;
  void ClearFormattingToMarker();
  void ReconstructFormatting();
  Node* FormattingElementAfterMarker(THtmlTag tag) const;
  void RunAdoptionAgency(THtmlTag subject);

  // Scopes and closing.
  bool InScopeWith(THtmlTag target, uint32_t boundaries) const;
  bool InScope(THtmlTag tag) const;
  bool InListItemScope(THtmlTag tag) const;
  bool InButtonScope(THtmlTag tag) const;
  bool InTableScope(THtmlTag tag) const;
  bool InSelectScope(THtmlTag tag) const;
  bool HeadingInScope() const;
  void GenerateImpliedEndTags(THtmlTag except = THtmlTag::Unknown);
  void ClosePElement();
  void ClosePIfInButtonScope();
  void CloseCell();
  void ClearToTableContext(uint32_t context);
  void ResetInsertionMode();
  void SwitchToText(TVellumTokenizerState state);

  // Insertion modes.
  void Initial();
  void BeforeHtml();
  void BeforeHead();
  void InHead();
  void InHeadNoscript();
  void AfterHead();
  void InBody();
  void InBodyStartTag();
  void InBodyEndTag();
  void InBodyAnyOtherEndTag();
  void InBodyListItem(THtmlTag tag);
  void Text();
  void InTable();
  void InTableText();
  void InCaption();
  void InColumnGroup();
  void InTableBody();
  void InRow();
  void InCell();
  void InSelect();
  void InSelectInTable();
  void InTemplate();
  void AfterBody();
  void InFrameset();
  void AfterFrameset();
  void AfterAfterBody();
  void AfterAfterFrameset();

  TVellumNodePool* pool_;  // released by the destructor; nodes keep it alive
  TVellumTokenizer tokenizer_;
  TVellumToken tok_;
  std::string_view chars_;  // the part of a character run being processed
  bool chars_ws_ = false;   // it is made only of white space

  TVellumHtmlNodePtr document_;
  TVellumHtmlNodePtr context_;
  Mode mode_ = Mode::imInitial;
  Mode original_mode_ = Mode::imInitial;
  std::vector<Node*> stack_;
  std::vector<Node*> formatting_;  // nullptr entries are markers
  std::vector<Mode> template_modes_;
  Node* head_ = nullptr;
  Node* form_ = nullptr;
  bool reprocess_ = false;
  bool frameset_ok_ = true;
  bool skip_next_lf_ = false;
  bool foster_parenting_ = false;
  bool stopped_ = false;
  std::string pending_table_text_;
  bool pending_table_text_non_ws_ = false;
  std::string pending_;
  bool pending_non_ws_ = false;  // pending_ holds something other than white space
  Node* last_inserted_ = nullptr;
  // Subtrees taken out of the document (the body a frameset replaces); kept
  // until the parse ends because the lists may still point into them.
  std::vector<TVellumHtmlNodePtr> removed_;
  bool TemplateOnStack() const;
};

}  // namespace orvelle
