#pragma once

// How the html5lib suite writes tokens and trees, shared by the conformance
// runner and the html_dump tool so that a failing case reproduces by hand.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_tag_categories.h"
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

namespace detail {

inline std::string AttributeDisplayName(const TVellumHtmlNode& element, const std::string& name) {
  if (element.Namespace == TVellumNamespace::nsHtml) return name;
  static constexpr std::string_view kSpaced[] = {
      "xlink:actuate", "xlink:arcrole", "xlink:href", "xlink:role", "xlink:show",
      "xlink:title",   "xlink:type",    "xml:lang",   "xml:space",  "xmlns:xlink"};
  if (name == "xmlns") return "xmlns xmlns";
  for (std::string_view s : kSpaced)
    if (name == s) {
      std::string out = name;
      out[out.find(':')] = ' ';
      return out;
    }
  return name;
}

inline bool IsCharacterData(const TVellumHtmlNode& n) {
  return n.Kind == TVellumNodeKind::nkText || n.Kind == TVellumNodeKind::nkWhitespace ||
         n.Kind == TVellumNodeKind::nkCData;
}

inline void FormatChildren(const TVellumHtmlNode& parent, int depth, std::string& out) {
  auto line = [&out](int d) {
    out += "| ";
    out.append(static_cast<size_t>(d) * 2, ' ');
  };
  const auto& kids = parent.Children;
  for (size_t i = 0; i < kids.size(); ++i) {
    const TVellumHtmlNode& n = *kids[i];
    if (IsCharacterData(n)) {
      // Adjacent text, white space and CDATA siblings are one text node.
      std::string text = n.Data;
      while (i + 1 < kids.size() && IsCharacterData(*kids[i + 1])) text += kids[++i]->Data;
      line(depth);
      out += "\"" + text + "\"\n";
    } else if (n.Kind == TVellumNodeKind::nkComment) {
      line(depth);
      out += "<!-- " + n.Data + " -->\n";
    } else if (n.Kind == TVellumNodeKind::nkElement) {
      line(depth);
      if (n.Namespace == TVellumNamespace::nsSvg)
        out += "<svg " + SvgTagDisplayName(n.Name) + ">\n";
      else if (n.Namespace == TVellumNamespace::nsMathMl)
        out += "<math " + n.Name + ">\n";
      else
        out += "<" + n.Name + ">\n";
      std::vector<std::pair<std::string, std::string>> attrs;
      for (const auto& a : n.Attributes)
        attrs.emplace_back(AttributeDisplayName(n, a.Name), a.Value);
      std::sort(attrs.begin(), attrs.end());
      for (const auto& [name, value] : attrs) {
        line(depth + 1);
        out += name + "=\"" + value + "\"\n";
      }
      if (n.Namespace == TVellumNamespace::nsHtml && n.Tag == THtmlTag::template_) {
        line(depth + 1);
        out += "content\n";
        FormatChildren(n, depth + 2, out);
      } else {
        FormatChildren(n, depth + 1, out);
      }
    }
  }
}

}  // namespace detail

// The tree in the suite's "#document" form (without a DOCTYPE line, which
// the node tree does not keep). A fragment prints the children of its html
// element.
inline std::string FormatTree(const TVellumHtmlNode& document, bool fragment) {
  std::string out;
  if (fragment) {
    for (const auto& c : document.Children)
      if (c->Kind == TVellumNodeKind::nkElement) detail::FormatChildren(*c, 0, out);
  } else {
    detail::FormatChildren(document, 0, out);
  }
  if (!out.empty()) out.pop_back();  // the last newline
  return out;
}

}  // namespace orvelle::html5lib
