#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "html/css/css_keywords.h"

namespace orvelle {

// The keyword list of a property: keywords separated by ";", a keyword value
// being its 0-based position (the enumerations of css_keywords.h name
// them). Empty for a property without a list.
std::string_view KeywordListOf(int32_t id);
// The number of properties with a keyword list (38).
int KeywordListCount();

// The longhands of a shorthand, in the order "inherit" stores them; empty
// for any other id. 20 shorthands.
std::span<const int32_t> ShorthandLonghands(int32_t id);
int ShorthandCount();

// The ids "inherit" is stored under for Id: its longhands for a shorthand,
// the -x/-y longhands for the radius and spacing properties, overflow-wrap
// for word-wrap, else Id itself.
std::span<const int32_t> InheritTargets(const int32_t& id);

// Builds every global table of the CSS layer (identifiers, colour names).
// The tables are also built on first use; this fixes the moment at start-up.
void InitCssTables();

// Well-known keyword lists shared by several grammars.
inline constexpr std::string_view kBorderStyleKeywords = CssKeywordList<TVellumCssBorderStyle>();
inline constexpr std::string_view kAlignmentKeywords = CssKeywordList<TVellumCssAlignment>();
inline constexpr std::string_view kFontSizeKeywords = CssKeywordList<TVellumCssFontSize>();

}  // namespace orvelle
