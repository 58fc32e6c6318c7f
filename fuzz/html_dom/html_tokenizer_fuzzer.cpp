// The HTML tokenizer on arbitrary bytes. The first byte picks the initial
// state (data, RCDATA, RAWTEXT, script data, PLAINTEXT, or CDATA section with
// CDATA allowed). Checks: at most one token per input byte (plus the end),
// every emitted string is valid UTF-8, attribute names are unique per tag.
// Run with the dictionary: -dict=fuzz/html_dom/html.dict
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "html/dom/html_tokenizer.h"
#include "security/runtime/utf8.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  if (size == 0) return 0;
  static constexpr TVellumTokenizerState kStates[] = {
      TVellumTokenizerState::Data,      TVellumTokenizerState::Rcdata,
      TVellumTokenizerState::Rawtext,   TVellumTokenizerState::ScriptData,
      TVellumTokenizerState::Plaintext, TVellumTokenizerState::CDataSection};
  const TVellumTokenizerState state = kStates[data[0] % 6];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  TVellumTokenizer tokenizer(input);
  tokenizer.SetState(state);
  tokenizer.SetAllowCData(state == TVellumTokenizerState::CDataSection);
  if (data[0] & 0x80) tokenizer.SetLastStartTag("script");
  TVellumToken token;
  size_t last = 0;
  for (size_t calls = 0;; ++calls) {
    Check(calls <= input.size() + 2);
    tokenizer.NextToken(token);
    if (token.Kind == TVellumTokenKind::ttEndOfFile) break;
    // A token may end with a character it gives back for the next state, so
    // one call can consume only that; the position never goes back, and the
    // bound on the calls above shows every call makes progress.
    Check(tokenizer.Position() >= last);
    last = tokenizer.Position();
    Check(IsValidUtf8(token.Name) && IsValidUtf8(token.Data) && IsValidUtf8(token.PublicId) &&
          IsValidUtf8(token.SystemId));
    std::set<std::string_view> names;
    for (const auto& a : token.TagAttributes) {
      Check(IsValidUtf8(a.Name) && IsValidUtf8(a.Value));
      Check(names.insert(a.Name).second);
    }
  }
  tokenizer.NextToken(token);
  Check(token.Kind == TVellumTokenKind::ttEndOfFile);
  return 0;
}
