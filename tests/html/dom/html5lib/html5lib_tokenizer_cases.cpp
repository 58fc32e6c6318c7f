// Tokenizer files. Adapter rules:
// - initial states map to SetState: Data 0, RCDATA 1, RAWTEXT 2, Script data 3,
//   PLAINTEXT 4, and CDATA section 64 with CDATA allowed;
// - lastStartTag goes through SetLastStartTag;
// - adjacent Character tokens are coalesced; "errors" is ignored;
// - DOCTYPE names and identifiers compare null equal to "";
// - the JSON input is encoded as UTF-8; a case whose input holds a lone
//   surrogate (after doubleEscaped unescaping) cannot be, and counts as a
//   deviation without a listing.
// A case is one test in one initial state; CASE in deviations.txt is the
// test's 0-based index in its file.
#include <fstream>
#include <optional>

#include "html/dom/html5lib/html5lib_format.h"
#include "html/dom/html5lib/html5lib_runner.h"
#include "security/runtime/utf8.h"

namespace orvelle::html5lib {
namespace {

using nlohmann::json;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes doubleEscaped "\uXXXX"; nothing when a lone surrogate remains.
std::optional<std::string> Unescape(const std::string& s) {
  std::u16string units;
  std::string out;
  auto flush = [&]() -> bool {
    for (size_t i = 0; i < units.size(); ++i) {
      char16_t u = units[i];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        return false;
      } else {
        AppendUtf8(out, u);
      }
    }
    units.clear();
    return true;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 5 < s.size() + 0 && s[i + 1] == 'u') {
      int v = 0;
      bool ok = true;
      for (int k = 2; k < 6; ++k) {
        const int h = HexValue(s[i + static_cast<size_t>(k)]);
        if (h < 0) ok = false;
        v = v * 16 + h;
      }
      if (ok) {
        units.push_back(static_cast<char16_t>(v));
        i += 5;
        continue;
      }
    }
    if (!flush()) return std::nullopt;
    out += s[i];
  }
  if (!flush()) return std::nullopt;
  return out;
}

// Nulls become "", doubleEscaped strings are unescaped, a false self-closing
// flag is dropped.
bool Normalize(json& j, bool escaped) {
  if (j.is_null()) {
    j = "";
  } else if (j.is_string()) {
    if (escaped) {
      auto u = Unescape(j.get<std::string>());
      if (!u) return false;
      j = *u;
    }
  } else if (j.is_array()) {
    for (auto& e : j)
      if (!Normalize(e, escaped)) return false;
    if (j.size() == 4 && j[0] == "StartTag" && j[3] == false) j.erase(3);
  } else if (j.is_object()) {
    json fixed = json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::string key = it.key();
      if (escaped) {
        auto u = Unescape(key);
        if (!u) return false;
        key = *u;
      }
      json value = it.value();
      if (!Normalize(value, escaped)) return false;
      fixed[key] = value;
    }
    j = fixed;
  }
  return true;
}

std::optional<TVellumTokenizerState> StateNamed(const std::string& name) {
  if (name == "Data state") return TVellumTokenizerState::Data;
  if (name == "RCDATA state") return TVellumTokenizerState::Rcdata;
  if (name == "RAWTEXT state") return TVellumTokenizerState::Rawtext;
  if (name == "Script data state") return TVellumTokenizerState::ScriptData;
  if (name == "PLAINTEXT state") return TVellumTokenizerState::Plaintext;
  if (name == "CDATA section state") return TVellumTokenizerState::CDataSection;
  return std::nullopt;
}

}  // namespace

FileResult RunTokenizerFile(const std::filesystem::path& file, const Deviations& deviations) {
  std::ifstream in(file, std::ios::binary);
  json doc = json::parse(in, nullptr, false);
  Tally tally(deviations, file.filename().string());
  if (doc.is_discarded() || !doc.contains("tests")) return tally.Result();
  const json& tests = doc["tests"];
  for (size_t i = 0; i < tests.size(); ++i) {
    const json& test = tests[i];
    const bool escaped = test.value("doubleEscaped", false);
    std::optional<std::string> input = test["input"].get<std::string>();
    if (escaped) input = Unescape(*input);
    json expected = test["output"];
    const bool expectedOk = Normalize(expected, escaped);
    std::vector<std::string> states = {"Data state"};
    if (test.contains("initialStates"))
      states = test["initialStates"].get<std::vector<std::string>>();
    const std::string lastStartTag = test.value("lastStartTag", "");
    for (const auto& stateName : states) {
      const auto state = StateNamed(stateName);
      if (!input || !expectedOk || !state) {
        tally.Record(i, CaseOutcome::Unrunnable, "");
        continue;
      }
      const bool cdata = *state == TVellumTokenizerState::CDataSection;
      const json actual = TokensToJson(*input, *state, lastStartTag, cdata);
      if (actual == expected) {
        tally.Record(i, CaseOutcome::Pass, "");
      } else {
        tally.Record(i, CaseOutcome::Differs,
                     "  state:    " + stateName + "\n  input:    " + json(*input).dump() +
                         "\n  expected: " + expected.dump() + "\n  actual:   " + actual.dump());
      }
    }
  }
  return tally.Result();
}

}  // namespace orvelle::html5lib
