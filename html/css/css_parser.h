#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/css_token.h"
#include "html/css/css_token_list.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

// How deep functions and blocks nest in component values. A deeper one is
// skipped flat to its matching close and stored without children, which makes
// it invalid: its declaration or rule is dropped and parsing goes on. Every
// recursive walk over component values stays within this depth.
inline constexpr int kMaxCssNesting = 64;

// The two kinds of rule of CSS Syntax Level 3, section 5.
enum class TVellumCssRawRuleKind : uint8_t { Qualified, AtRule };

// A qualified rule or an at-rule, knowing no property, selector or at-rule.
struct TVellumCssRawRule {
  TVellumCssRawRuleKind Kind = TVellumCssRawRuleKind::Qualified;
  std::string Name;  // the at-rule's name as written, without "@"
  TVellumCssTokenList Prelude;
  TVellumCssTokenPtr Block;  // a "{" block, or nullptr for "@x ...;"
};
using TVellumCssRawRuleList = std::vector<TVellumCssRawRule>;

struct TVellumCssRawDeclaration {
  std::string Name;  // A-Z folded, custom properties included
  TVellumCssTokenList Value;
  bool Important = false;

  bool IsValid() const { return !Name.empty(); }
};
using TVellumCssRawDeclarationList = std::vector<TVellumCssRawDeclaration>;

enum class CssTopLevel : bool { No, Yes };

// Reads a token list, one parse call at a time. A parser over a borrowed
// list copies what it keeps; a parser over a list it may consume moves the
// tokens out instead.
class TVellumCssParser {
 public:
  explicit TVellumCssParser(TVellumCssTokenSpan tokens);
  explicit TVellumCssParser(TVellumCssTokenList&& tokens);

  // The token at the position, advancing; nullptr at the end.
  const TVellumCssToken* NextToken();
  const TVellumCssToken* PeekToken() const;
  // Steps back over the token read last.
  void Reconsume();
  size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= count_; }
  void SkipWhitespace();

  TVellumCssRawRuleList ConsumeRuleList(CssTopLevel top_level);
  // nullptr-like results are reported through the bool.
  bool ConsumeAtRule(TVellumCssRawRule& rule);
  bool ConsumeQualifiedRule(TVellumCssRawRule& rule);
  TVellumCssTokenPtr ConsumeComponentValue();
  TVellumCssTokenPtr ConsumeSimpleBlock(int32_t open);
  TVellumCssTokenPtr ConsumeFunction(std::string name);
  void ConsumeDeclarationList(TVellumCssRawDeclarationList& declarations,
                              TVellumCssRawRuleList& rules);
  TVellumCssRawDeclaration ConsumeDeclaration();

 private:
  TVellumCssTokenPtr TakeLast();
  TVellumCssTokenPtr TakeBlock();
  void SkipNested(TVellumCssTokenKind open);

  TVellumCssTokenList owned_;
  const TVellumCssTokenPtr* items_ = nullptr;
  size_t count_ = 0;
  bool may_move_ = false;
  size_t pos_ = 0;
  int depth_ = 0;
};

// The kind of a token, kCssEndOfInput for nullptr; its text, empty for nullptr.
inline TVellumCssTokenKind TokenKind(const TVellumCssToken* t) {
  return t ? t->Kind : kCssEndOfInput;
}
inline std::string_view TokenText(const TVellumCssToken* t) {
  return t ? std::string_view(t->Text) : std::string_view();
}

// Rules of a style sheet (top level) or of a nested rule list.
TVellumCssRawRuleList ParseRuleList(TVellumCssTokenSpan tokens, CssTopLevel top_level);
TVellumCssRawRuleList ParseRuleList(TVellumCssTokenList&& tokens, CssTopLevel top_level);

// The contents of a style block or style attribute.
void ParseDeclarationList(TVellumCssTokenSpan tokens, TVellumCssRawDeclarationList& declarations,
                          TVellumCssRawRuleList& rules);
void ParseDeclarationList(TVellumCssTokenList&& tokens, TVellumCssRawDeclarationList& declarations,
                          TVellumCssRawRuleList& rules);

// Turns a flat token list into component values in place.
void ParseComponentValues(TVellumCssTokenList& tokens);

// Keeps the white-space token between Previous and Next when it returns true.
using TVellumKeepWhitespace = bool (*)(const TVellumCssToken* previous,
                                       const TVellumCssToken* next);

// Removes white-space tokens, inside functions and blocks too. Keep, when
// given, sees the token now before the white space (after earlier removals)
// and the token after it.
void RemoveWhitespaceTokens(TVellumCssTokenList& tokens, TVellumKeepWhitespace keep = nullptr);

// The steps of NormalizeTokens, a set over these bits.
enum class TVellumTokenNormalization : uint8_t { tnComponents, tnRemoveWhitespace };
using TVellumTokenNormalizations = TEnumSet<TVellumTokenNormalization, uint8_t>;
inline constexpr TVellumTokenNormalizations kNormalizeComponents{
    TVellumTokenNormalization::tnComponents};
inline constexpr TVellumTokenNormalizations kNormalizeRemoveWhitespace{
    TVellumTokenNormalization::tnRemoveWhitespace};

// kNormalizeComponents: ParseComponentValues; then kNormalizeRemoveWhitespace:
// RemoveWhitespaceTokens with Keep.
TVellumCssTokenList& NormalizeTokens(TVellumCssTokenList& tokens, TVellumTokenNormalizations flags,
                                     TVellumKeepWhitespace keep = nullptr);

// TokenizeCss followed by NormalizeTokens.
TVellumCssTokenList ParseCssTokens(std::string_view text, TVellumTokenNormalizations flags,
                                   TVellumKeepWhitespace keep = nullptr);

}  // namespace orvelle
