// Feeds arbitrary bytes to the CSS tokenizer and parser: tokens, the rule
// list, each block's declarations and the text of every component value.
// Invariant: the flat tokens' source texts, with the comments between them,
// are exactly the preprocessed input. The engine never throws here; any
// exception, crash or sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/css/css_parser.h"
#include "html/css/css_tokenizer.h"

namespace {

using namespace orvelle;

void Check(bool ok) {
  if (!ok) std::abort();
}

void WalkDeclarations(const TVellumCssRawRuleList& rules, int depth) {
  for (const auto& rule : rules) {
    (void)TokensToText(rule.Prelude, 0, -1, CssSpaces::Yes);
    if (!rule.Block) continue;
    (void)rule.Block->AsText(CssSpaces::No);
    TVellumCssRawDeclarationList declarations;
    TVellumCssRawRuleList nested;
    ParseDeclarationList(TVellumCssTokenSpan(rule.Block->Children), declarations, nested);
    for (auto& d : declarations) {
      Check(!d.Name.empty());
      (void)IsValidValueTokens(d.Value);
      RemoveWhitespaceTokens(d.Value);
    }
    if (depth < 4) WalkDeclarations(nested, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view css(reinterpret_cast<const char*>(data), size);

  TVellumCssTokenizer tokenizer(css);
  const std::string_view input = tokenizer.Input();
  size_t at = 0;
  const auto skip_comments = [&] {
    while (input.substr(at, 2) == "/*") {
      const size_t end = input.find("*/", at + 2);
      at = end == std::string_view::npos ? input.size() : end + 2;
    }
  };
  TVellumCssTokenList flat;
  while (true) {
    auto t = tokenizer.NextToken();
    skip_comments();
    if (t->Kind == kCssEndOfInput) break;
    Check(!t->SourceText.empty());
    Check(input.substr(at, t->SourceText.size()) == t->SourceText);
    at += t->SourceText.size();
    flat.push_back(std::move(t));
  }
  Check(at == input.size());

  const TVellumCssRawRuleList rules = ParseRuleList(TVellumCssTokenSpan(flat), CssTopLevel::Yes);
  WalkDeclarations(rules, 0);

  TVellumCssTokenList values = ParseCssTokens(css, kNormalizeComponents);
  (void)IsValidComponentList(values);
  (void)TokensToText(values, 0, -1, CssSpaces::Yes);
  return 0;
}
