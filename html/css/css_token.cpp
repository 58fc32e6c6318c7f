/*
 * Creates tokens and writes them back out as CSS. AppendText and AppendTokens call each other: a
 * plain token adds its stored SourceText, while a function or block rebuilds its brackets and
 * sends its children back through the list walk. AsText starts that walk at one token,
 * TokensToText at a slice of a list.
 */
#include "html/css/css_token.h"

#include "html/base/text_helpers.h"

namespace orvelle {

TVellumCssTokenPtr TVellumCssToken::CreateText(TVellumCssTokenKind kind, std::string text) {
  return std::make_unique<TVellumCssToken>(kind, std::move(text));
}

TVellumCssTokenPtr TVellumCssToken::CreateNumber(TVellumCssTokenKind kind, std::string text,
                                                 TVellumCssNumberType number_type, float number) {
  auto token = std::make_unique<TVellumCssToken>(kind, std::move(text));
  token->NumberType = number_type;
  token->Number = number;
  return token;
}

std::string TVellumCssToken::IdentName() const {
  if (Kind != kCssIdent) return {};
  if (Text.size() >= 2 && Text[0] == '-' && Text[1] == '-') return Text;
  return LowerCaseAscii(Text);
}

namespace {

void AppendText(const TVellumCssToken& token, CssSpaces spaces, std::string& out);

void AppendTokens(TVellumCssTokenSpan tokens, CssSpaces spaces, std::string& out) {
  bool first = true;
  for (const auto& t : tokens) {
    if (!first && spaces == CssSpaces::Yes) out += ' ';
    first = false;
    AppendText(*t, spaces, out);
  }
}

// Recursion follows the nesting of functions and blocks, which the parser
// caps.
void AppendText(const TVellumCssToken& token, CssSpaces spaces, std::string& out) {
  if (token.Kind >= -99) {
    // SourceText rather than Text keeps quotes and escapes as written. The factories above fill
    // only Text, so whoever creates a token sets SourceText.
    out += token.SourceText;
  } else if (token.Kind == kCssFunctionComponent) {
    out += token.Text;
    out += '(';
    AppendTokens(token.Children, spaces, out);
    out += ')';
  } else {
    // Undoes the block encoding: kind -140 gives 140 - 100 = 40, the code of "(", and
    // MirrorBracket then supplies ")".
    const int32_t open = -token.Kind - 100;
    out += static_cast<char>(open);
    AppendTokens(token.Children, spaces, out);
    out += static_cast<char>(MirrorBracket(open));
  }
}

}  // namespace

std::string TVellumCssToken::AsText(CssSpaces spaces) const {
  std::string out;
  AppendText(*this, spaces, out);
  return out;
}

std::string TokensToText(TVellumCssTokenSpan tokens, size_t start, std::ptrdiff_t count,
                         CssSpaces spaces) {
  if (start >= tokens.size()) return {};
  size_t n = tokens.size() - start;
  // The sign test comes first, because -1 cast to size_t would be huge. With 5 tokens, start 3 and
  // count 10, n stays 2.
  if (count >= 0 && static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
  std::string out;
  AppendTokens(tokens.subspan(start, n), spaces, out);
  return out;
}

}  // namespace orvelle
