#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_tag_names.h"

namespace orvelle {

enum class TVellumTokenKind : uint8_t {
  ttDoctype,
  ttStartTag,
  ttEndTag,
  ttComment,
  ttCharacter,
  ttEndOfFile,
};

// CodePoint of a character token whose text comes from a CDATA section.
inline constexpr int32_t kCDataCodePoint = -2;

// One token. The record and its buffers are reused from call to call.
// A character token carries a run of characters in Data; CodePoint is the
// first of them (kCDataCodePoint for CDATA text).
struct TVellumToken {
  TVellumTokenKind Kind = TVellumTokenKind::ttEndOfFile;
  std::string Name;                  // tag or DOCTYPE name
  THtmlTag Tag = THtmlTag::Unknown;  // compact id of a tag name
  std::string PublicId;              // DOCTYPE identifiers: missing and empty are both ""
  std::string SystemId;
  bool ForceQuirks = false;
  bool SelfClosing = false;
  std::vector<TVellumHtmlAttribute> TagAttributes;
  std::string Data;  // comment text or character run
  int32_t CodePoint = 0;

  void Clear();
};

// Tokenizer states, numbered as the tree builder and the tests use them.
enum class TVellumTokenizerState : uint8_t {
  Data = 0,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  TagOpen = 5,
  EndTagOpen,
  TagName,
  RcdataLessThanSign = 8,
  RcdataEndTagOpen,
  RcdataEndTagName,
  RawtextLessThanSign = 11,
  RawtextEndTagOpen,
  RawtextEndTagName,
  ScriptDataLessThanSign = 14,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart = 17,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped = 19,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThanSign = 22,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart = 25,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThanSign = 29,
  ScriptDataDoubleEscapeEnd,
  BeforeAttributeName = 31,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted = 35,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted = 38,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen = 41,
  CommentStart = 42,
  CommentStartDash,
  Comment,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype = 48,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword = 52,
  BeforeDoctypePublicIdentifier,
  DoctypePublicIdentifierDoubleQuoted,
  DoctypePublicIdentifierSingleQuoted,
  AfterDoctypePublicIdentifier = 56,
  BetweenDoctypePublicAndSystemIdentifiers,
  AfterDoctypeSystemKeyword = 58,
  BeforeDoctypeSystemIdentifier,
  DoctypeSystemIdentifierDoubleQuoted,
  DoctypeSystemIdentifierSingleQuoted,
  AfterDoctypeSystemIdentifier = 62,
  BogusDoctype,
  CDataSection = 64,
};

// A named character reference is looked for in at most this many characters
// after "&" (the longest name has 31 letters, then ";").
inline constexpr size_t kMaxNamedReferenceLength = 32;
// Duplicate attribute names are found through a hash set once a tag has more
// attributes than this; below it a scan is cheaper.
inline constexpr size_t kAttributeScanLimit = 8;

// The HTML tokenizer: turns UTF-8 text into tokens, one per NextToken call.
// The text is read in place and must outlive the tokenizer.
class TVellumTokenizer {
 public:
  explicit TVellumTokenizer(std::string_view input) : in_(input) {}

  void SetState(TVellumTokenizerState state) { state_ = state; }
  TVellumTokenizerState State() const { return state_; }
  void SetAllowCData(bool allow) { allow_cdata_ = allow; }
  // Sets "the last start tag emitted"; for tests that start in a text state.
  void SetLastStartTag(std::string_view name) { last_start_tag_ = name; }

  // Bytes of the input read so far.
  size_t Position() const { return pos_; }

  // Fills `token` with the next token; ttEndOfFile again and again at the end.
  void NextToken(TVellumToken& token);

 private:
  int32_t Read();
  void Unread() { reconsume_ = true; }
  bool AppropriateEndTagAhead() const;
  void StartEndTagFromAhead(TVellumToken& t);
  void AppendTextRun(std::string& out, const bool* stops);
  void AppendCodePoint(std::string& out, int32_t c);
  void ConsumeCharacterReference(std::string& out, bool inAttribute);
  bool MatchAhead(std::string_view ascii, bool ignoreCase) const;
  bool MatchCurrentAndAhead(std::string_view lowerAscii) const;

  void StartTag(TVellumToken& t, TVellumTokenKind kind);
  bool ReadPlainTag(TVellumToken& t);
  void StartAttribute();
  void FinishAttribute(TVellumToken& t);
  void EmitTag(TVellumToken& t);
  void EmitCharacters(TVellumToken& t, bool cdata);
  void EmitEndOfFile(TVellumToken& t);

  std::string_view in_;
  size_t pos_ = 0;  // index of the next unread byte
  TVellumTokenizerState state_ = TVellumTokenizerState::Data;
  bool reconsume_ = false;
  int32_t cur_ = 0;
  bool allow_cdata_ = false;
  bool eof_ = false;

  bool attr_pending_ = false;
  std::string attr_name_;
  std::string attr_value_;
  std::unordered_set<std::string> attr_names_;  // used past kAttributeScanLimit
  std::string temp_buffer_;
  std::string last_start_tag_;
};

}  // namespace orvelle
