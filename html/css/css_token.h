#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// Token kinds. A single-character token (a delimiter or one of ( ) [ ] { } ,
// : ;) has its code point as kind; the others are negative.
using TVellumCssTokenKind = int32_t;
inline constexpr TVellumCssTokenKind kCssEndOfInput = -1;  // never stored in a list
inline constexpr TVellumCssTokenKind kCssWhitespace = 32;
inline constexpr TVellumCssTokenKind kCssCdc = -8;
inline constexpr TVellumCssTokenKind kCssCdo = -9;
inline constexpr TVellumCssTokenKind kCssDimension = -10;
inline constexpr TVellumCssTokenKind kCssPercentage = -11;
inline constexpr TVellumCssTokenKind kCssNumber = -12;
inline constexpr TVellumCssTokenKind kCssBadUrl = -13;
inline constexpr TVellumCssTokenKind kCssUrl = -14;
inline constexpr TVellumCssTokenKind kCssBadString = -15;
inline constexpr TVellumCssTokenKind kCssString = -16;
inline constexpr TVellumCssTokenKind kCssHash = -17;
inline constexpr TVellumCssTokenKind kCssAtKeyword = -18;
inline constexpr TVellumCssTokenKind kCssFunction = -19;
inline constexpr TVellumCssTokenKind kCssIdent = -20;
// Component values made by the parser: a function with its arguments, and
// simple blocks, kind -(100 + the opening character).
inline constexpr TVellumCssTokenKind kCssFunctionComponent = -100;
inline constexpr TVellumCssTokenKind kCssParenBlock = -(100 + '(');
inline constexpr TVellumCssTokenKind kCssBracketBlock = -(100 + '[');
inline constexpr TVellumCssTokenKind kCssBraceBlock = -(100 + '{');

// CSS Syntax 4.2: the type flag of a number or dimension token, "number"
// when it was written with a fraction or an exponent.
enum class TVellumCssNumberType : uint8_t { Integer, Number };
// CSS Syntax 4.2: the type flag of a hash token, "id" when its name would
// start an identifier.
enum class TVellumCssHashType : uint8_t { Unrestricted, Id };

class TVellumCssToken;
using TVellumCssTokenPtr = std::unique_ptr<TVellumCssToken>;
// A list that owns its tokens.
using TVellumCssTokenList = std::vector<TVellumCssTokenPtr>;
// A run of tokens that some list owns.
using TVellumCssTokenSpan = std::span<const TVellumCssTokenPtr>;

enum class CssSpaces : bool { No, Yes };

// A CSS token, and the node type of component values: functions and simple
// blocks are tokens whose children are tokens.
class TVellumCssToken {
 public:
  TVellumCssToken() = default;
  TVellumCssToken(TVellumCssTokenKind kind, std::string text) : Kind(kind), Text(std::move(text)) {}

  static TVellumCssTokenPtr CreateText(TVellumCssTokenKind kind, std::string text);
  static TVellumCssTokenPtr CreateNumber(TVellumCssTokenKind kind, std::string text,
                                         TVellumCssNumberType number_type, float number);

  // Functions and blocks.
  bool HasChildren() const { return Kind < -99; }

  // For an ident: its text with A-Z folded, except that a custom property
  // name ("--" first) comes back as written. Empty for other kinds.
  std::string IdentName() const;

  // The token as CSS text: the source text for plain tokens; for a function
  // its name, "(", the arguments and ")"; for a block its brackets around
  // the children.
  std::string AsText(CssSpaces spaces) const;

  TVellumCssTokenKind Kind = kCssEndOfInput;
  std::string Text;
  float Number = 0;  // number, percentage and dimension tokens
  TVellumCssNumberType NumberType = TVellumCssNumberType::Integer;
  TVellumCssHashType HashType = TVellumCssHashType::Unrestricted;
  std::string SourceText;  // the exact input of the token, escapes and quotes included
  TVellumCssTokenList Children;
};

// The AsText of Count tokens from Start (Count -1: to the end) joined; with
// spaces a single space separates the tokens.
std::string TokensToText(TVellumCssTokenSpan tokens, size_t start = 0, std::ptrdiff_t count = -1,
                         CssSpaces spaces = CssSpaces::No);

// The closing character of "(", "[" and "{"; any other character itself.
constexpr int32_t MirrorBracket(int32_t c) {
  return c == '(' ? ')' : c == '[' ? ']' : c == '{' ? '}' : c;
}

}  // namespace orvelle
