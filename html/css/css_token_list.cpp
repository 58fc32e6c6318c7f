/*
 * Copies, indexes, trims, splits and validates token lists. CloneToken and CopyTokens call each
 * other to copy a tree, and validation recurses through Children in the same way. Splitting and
 * lookup return views or raw pointers into the caller's list, so these hold only while that list
 * keeps its tokens in place.
 */
#include "html/css/css_token_list.h"

#include <algorithm>

namespace orvelle {

TVellumCssTokenPtr CloneToken(const TVellumCssToken* token) {
  if (token == nullptr) return nullptr;
  auto copy = std::make_unique<TVellumCssToken>(token->Kind, token->Text);
  copy->Number = token->Number;
  copy->NumberType = token->NumberType;
  copy->HashType = token->HashType;
  copy->SourceText = token->SourceText;
  // Depth follows the parser's nesting cap.
  CopyTokens(token->Children, copy->Children);
  return copy;
}

void CopyTokens(TVellumCssTokenSpan source, TVellumCssTokenList& target) {
  // Source must not be a view of target, since growing target can move the storage the span points
  // to.
  target.reserve(target.size() + source.size());
  for (const auto& t : source) target.push_back(CloneToken(t.get()));
}

const TVellumCssToken* TokenAt(TVellumCssTokenSpan tokens, std::ptrdiff_t index) {
  const auto n = static_cast<std::ptrdiff_t>(tokens.size());
  // With 4 tokens, -1 becomes 3, the last one; -5 becomes -1 and is refused by the next test.
  if (index < 0) index += n;
  if (index < 0 || index >= n) return nullptr;
  return tokens[static_cast<size_t>(index)].get();
}

void DeleteTokens(TVellumCssTokenList& tokens, std::ptrdiff_t start, size_t count) {
  const auto n = static_cast<std::ptrdiff_t>(tokens.size());
  if (start < 0) start += n;
  if (start < 0 || start >= n) return;
  const size_t from = static_cast<size_t>(start);
  const size_t k = std::min(count, tokens.size() - from);
  tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(from),
               tokens.begin() + static_cast<std::ptrdiff_t>(from + k));
}

void TrimWhitespaceTokens(TVellumCssTokenList& tokens) {
  size_t first = 0;
  while (first < tokens.size() && tokens[first]->Kind == kCssWhitespace) ++first;
  // A list of nothing but white space is already empty after this, so the loop below has nothing
  // to do.
  tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(first));
  while (!tokens.empty() && tokens.back()->Kind == kCssWhitespace) tokens.pop_back();
}

bool SkipWhitespaceTokens(TVellumCssTokenSpan tokens, size_t& index) {
  const size_t from = index;
  while (index < tokens.size() && tokens[index]->Kind == kCssWhitespace) ++index;
  return index != from;
}

std::vector<TVellumCssTokenSpan> SplitTokensByComma(TVellumCssTokenSpan tokens) {
  std::vector<TVellumCssTokenSpan> groups;
  size_t start = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i]->Kind == ',') {
      groups.push_back(tokens.subspan(start, i - start));
      start = i + 1;
    }
  }
  // Also runs after a trailing comma, where start equals the size and the span is empty: "a,,b,"
  // gives a, empty, b, empty.
  groups.push_back(tokens.subspan(start));
  return groups;
}

namespace {

bool IsBadToken(TVellumCssTokenKind kind) {
  return kind == ')' || kind == ']' || kind == '}' || kind == kCssBadString || kind == kCssBadUrl;
}

}  // namespace

bool IsValidComponentList(TVellumCssTokenSpan tokens) {
  if (tokens.empty()) return false;
  for (const auto& t : tokens) {
    if (IsBadToken(t->Kind)) return false;
    if (t->HasChildren() && !IsValidComponentList(t->Children)) return false;
  }
  return true;
}

bool IsValidValueTokens(TVellumCssTokenSpan tokens, size_t start) {
  if (start >= tokens.size()) return false;
  for (size_t i = start; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    // "!" and ";" are refused only at this level; inside a function or block IsValidComponentList
    // accepts them.
    if (IsBadToken(t->Kind) || t->Kind == '!' || t->Kind == ';') return false;
    if (t->HasChildren() && !IsValidComponentList(t->Children)) return false;
  }
  return true;
}

}  // namespace orvelle
