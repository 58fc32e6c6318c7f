#pragma once

// How the html5lib suite writes tokens and trees, shared by the conformance
// runner and the html_dump tool so that a failing case reproduces by hand.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "html/dom/html_tokenizer.h"

namespace orvelle::html5lib {

// The token stream of `input` in the suite's JSON form, adjacent Character
// tokens coalesced, DOCTYPE identifiers given as strings ("" when missing).
inline nlohmann::json TokensToJson(std::string_view input, TVellumTokenizerState state,
                                   const std::string& lastStartTag, bool allowCData) {
  nlohmann::json out = nlohmann::json::array();
  TVellumTokenizer tokenizer(input);
  tokenizer.SetState(state);
  tokenizer.SetAllowCData(allowCData);
  if (!lastStartTag.empty()) tokenizer.SetLastStartTag(lastStartTag);
  TVellumToken t;
  for (;;) {
    tokenizer.NextToken(t);
    switch (t.Kind) {
      case TVellumTokenKind::ttEndOfFile:
        return out;
      case TVellumTokenKind::ttCharacter:
        if (!out.empty() && out.back()[0] == "Character")
          out.back()[1] = out.back()[1].get<std::string>() + t.Data;
        else
          out.push_back({"Character", t.Data});
        break;
      case TVellumTokenKind::ttComment:
        out.push_back({"Comment", t.Data});
        break;
      case TVellumTokenKind::ttDoctype:
        out.push_back({"DOCTYPE", t.Name, t.PublicId, t.SystemId, !t.ForceQuirks});
        break;
      case TVellumTokenKind::ttStartTag: {
        nlohmann::json attrs = nlohmann::json::object();
        for (const auto& a : t.TagAttributes) attrs[a.Name] = a.Value;
        nlohmann::json tag = {"StartTag", t.Name, attrs};
        if (t.SelfClosing) tag.push_back(true);
        out.push_back(tag);
        break;
      }
      case TVellumTokenKind::ttEndTag:
        out.push_back({"EndTag", t.Name});
        break;
    }
  }
}

}  // namespace orvelle::html5lib
