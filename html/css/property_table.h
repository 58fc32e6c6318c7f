#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orvelle {

// The keyword list of a property: keywords separated by ";", a keyword value
// being its 0-based position. Empty for a property without a list. These
// orders are data other layers rely on.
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
inline constexpr std::string_view kBorderStyleKeywords =
    "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset";
inline constexpr std::string_view kAlignmentKeywords =
    "auto;normal;stretch;baseline;center;start;end;self-start;self-end;flex-start;flex-end";
inline constexpr std::string_view kListStyleTypeKeywords =
    "none;circle;disc;square;armenian;cjk-ideographic;decimal;decimal-leading-zero;georgian;"
    "hebrew;hiragana;hiragana-iroha;katakana;katakana-iroha;lower-alpha;lower-greek;lower-latin;"
    "lower-roman;upper-alpha;upper-latin;upper-roman";
inline constexpr std::string_view kFontSizeKeywords =
    "xx-small;x-small;small;medium;large;x-large;xx-large;smaller;larger";
inline constexpr std::string_view kBoxEdgeKeywords = "border-box;padding-box;content-box";

}  // namespace orvelle
