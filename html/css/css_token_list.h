#pragma once

#include <cstddef>
#include <vector>

#include "html/css/css_token.h"

namespace orvelle {

// Utilities over token lists shared by the parser and the value grammars.

// A deep copy (children included); nullptr for nullptr.
TVellumCssTokenPtr CloneToken(const TVellumCssToken* token);
// Appends deep copies of all tokens of Source to Target.
void CopyTokens(TVellumCssTokenSpan source, TVellumCssTokenList& target);

// The token at Index (negative counts from the end, -1 the last); nullptr
// outside the list.
const TVellumCssToken* TokenAt(TVellumCssTokenSpan tokens, std::ptrdiff_t index);

// Deletes Count tokens from Start (negative counts from the end); nothing
// happens when Start is outside the list; Count is cut to what exists.
void DeleteTokens(TVellumCssTokenList& tokens, std::ptrdiff_t start, size_t count);

// Deletes white-space tokens at the start, then at the end.
void TrimWhitespaceTokens(TVellumCssTokenList& tokens);

// Moves Index past white-space tokens; true when it moved.
bool SkipWhitespaceTokens(TVellumCssTokenSpan tokens, size_t& index);

// The runs between top-level "," tokens, commas dropped: n commas give n + 1
// groups, empty ones included. The tokens stay owned by the list split.
std::vector<TVellumCssTokenSpan> SplitTokensByComma(TVellumCssTokenSpan tokens);

// False for an empty list, for a stray ) ] }, a bad string or bad url, and
// for a function or block whose children are not a valid list (so an empty
// function or block is invalid).
bool IsValidComponentList(TVellumCssTokenSpan tokens);

// False when Start is not inside the list, or when a token from Start on is
// ! ) ; ] }, a bad string or bad url, or a function or block whose children
// are not a valid component list.
bool IsValidValueTokens(TVellumCssTokenSpan tokens, size_t start = 0);

}  // namespace orvelle
