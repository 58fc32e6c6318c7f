#pragma once

// The adapter between the published css-parsing-tests files (2013 draft
// format) and this engine's tokenizer, parser and colour grammar. It states
// the rules by which our results are compared with the published ones:
//
// - Parse-error markers (["error", "invalid"], "eof-in-string", ...) are
//   dropped from expected lists: the engine reports no errors. The markers
//   for bad strings, bad urls and stray ) ] } stand for tokens and stay.
// - A 2013 match token ("~=", "|=", "^=", "$=", "*=", "||") counts as two
//   delimiters, as the current standard tokenizes it.
// - The type of a percentage is ignored; numbers compare at float precision;
//   the written form of a number (its repr) is not compared.
// - Declaration values compare with white space trimmed at both ends, names
//   case-folded; declarations and nested rules compare as two lists.
// - Colour channels match within 0.5 of 255 x the expected fraction clamped
//   to [0, 1]; "currentColor" is the current-colour flag.
// - one_* formats: white space is skipped; nothing left is "empty", anything
//   after the value is "extra-input".
// - stylesheet_bytes: code points 0-255 of css_bytes are bytes, parsed as
//   UTF-8 whatever the encodings say; the encoding reported is "utf-8".
// - An+B: the text becomes component values, then their text without added
//   spaces, then the an+b reader.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace orvelle::css_conformance {

using json = nlohmann::json;

struct CaseResult {
  bool passed = false;
  std::string detail;  // ours and expected, when they differ
};

// True for the file formats this runner serves (by file name without
// ".json").
bool IsServedFormat(std::string_view format);

// Runs one (input, expected) pair of a served format.
CaseResult RunCase(std::string_view format, const json& input, const json& expected);

}  // namespace orvelle::css_conformance
