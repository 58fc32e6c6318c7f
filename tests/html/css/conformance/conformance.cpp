/*
 * Turns the engine's tokens, rules, declarations and colours into JSON, reshapes the published
 * expectation to match, and compares the two. RunCase picks the path by format name: one set of
 * functions builds our side, the Adapt functions build the expected side, and Same or CompareColor
 * decides. Nothing is kept between cases, so they can run in any order. Malformed expectations
 * surface as JSON exceptions, which the caller has to catch.
 */
#include "conformance/conformance.h"

#include <algorithm>
#include <cmath>

#include "html/base/text_helpers.h"
#include "html/css/an_plus_b.h"
#include "html/css/css_parser.h"
#include "html/css/css_tokenizer.h"
#include "html/css/value_parsing.h"
#include "security/runtime/utf8.h"

namespace orvelle::css_conformance {
namespace {

// ---- our results in the published format ----

json TokenJson(const TVellumCssToken& t);

const char* NumberTypeName(TVellumCssNumberType type) {
  return type == TVellumCssNumberType::Number ? "number" : "integer";
}

// Calls TokenJson, which calls back here in effect through its child lists, so nested blocks come
// out as nested arrays of the same shape.
json ListJson(TVellumCssTokenSpan tokens) {
  json out = json::array();
  for (const auto& t : tokens) out.push_back(TokenJson(*t));
  return out;
}

json TokenJson(const TVellumCssToken& t) {
  // The head is taken by value and the children are appended after it: f(a) gives ["function",
  // "f", ["ident", "a"]], with the children flat in the array and not in a list of their own.
  const auto with_children = [&](json head) {
    for (const auto& c : t.Children) head.push_back(TokenJson(*c));
    return head;
  };
  switch (t.Kind) {
    case kCssWhitespace:
      return " ";
    case kCssIdent:
      return json::array({"ident", t.Text});
    case kCssAtKeyword:
      return json::array({"at-keyword", t.Text});
    case kCssHash:
      return json::array(
          {"hash", t.Text, t.HashType == TVellumCssHashType::Id ? "id" : "unrestricted"});
    case kCssString:
      return json::array({"string", t.Text});
    case kCssUrl:
      return json::array({"url", t.Text});
    case kCssBadString:
      return json::array({"error", "bad-string"});
    case kCssBadUrl:
      return json::array({"error", "bad-url"});
    case kCssCdo:
      return "<!--";
    case kCssCdc:
      return "-->";
    case kCssNumber:
      // The empty string holds the place of the number's written form. It must stay, since Same
      // reads the value at index 2, the type at 3 and a dimension's unit at 4.
      return json::array({"number", "", t.Number, NumberTypeName(t.NumberType)});
    case kCssPercentage:
      return json::array({"percentage", "", t.Number, "number"});
    case kCssDimension:
      return json::array({"dimension", "", t.Number, NumberTypeName(t.NumberType), t.Text});
    case kCssFunctionComponent:
      return with_children(json::array({"function", t.Text}));
    case kCssParenBlock:
      return with_children(json::array({"()"}));
    case kCssBracketBlock:
      return with_children(json::array({"[]"}));
    case kCssBraceBlock:
      return with_children(json::array({"{}"}));
    case ')':
    case ']':
    case '}':
      return json::array({"error", std::string(1, static_cast<char>(t.Kind))});
    default:
      break;
  }
  // A positive kind is the code point of a delimiter, written as a one-character string. What is
  // left over becomes an "unknown-kind" array, so an unhandled kind shows up as a readable
  // mismatch.
  if (t.Kind > 0) {
    std::string s;
    AppendUtf8(s, static_cast<char32_t>(t.Kind));
    return s;
  }
  return json::array({"unknown-kind", t.Kind});
}

json RuleJson(const TVellumCssRawRule& rule) {
  // A rule without a block gives null, which differs from the empty list of an empty block: "@x;"
  // ends in null, "@x{}" in [].
  const json block = rule.Block ? ListJson(rule.Block->Children) : json(nullptr);
  if (rule.Kind == TVellumCssRawRuleKind::AtRule) {
    return json::array({"at-rule", rule.Name, ListJson(rule.Prelude), block});
  }
  return json::array({"qualified rule", ListJson(rule.Prelude), block});
}

json DeclarationJson(const TVellumCssRawDeclaration& d) {
  return json::array({"declaration", d.Name, ListJson(d.Value), d.Important});
}

json RulesJson(const TVellumCssRawRuleList& rules) {
  json out = json::array();
  for (const auto& r : rules) out.push_back(RuleJson(r));
  return out;
}

// ---- the published results, adapted ----

bool IsTokenError(const json& v) {
  if (!v.is_array() || v.size() != 2 || v[0] != "error") return false;
  const std::string kind = v[1].get<std::string>();
  return kind == "bad-string" || kind == "bad-url" || kind == ")" || kind == "]" || kind == "}";
}

// ["error", "invalid"] is a marker, while ["error", ")"] stands for a token and is not. Callers
// use this to decide what to drop, so a new token-like error kind belongs in IsTokenError.
bool IsErrorMarker(const json& v) {
  return v.is_array() && !v.empty() && v[0] == "error" && !IsTokenError(v);
}

json AdaptValue(const json& v);

json AdaptList(const json& list) {
  json out = json::array();
  for (const auto& v : list) {
    if (IsErrorMarker(v)) continue;
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      // "~=" becomes the two entries "~" and "=", the way the engine's delimiters are listed. This
      // makes the list longer, so it has to happen before lengths are compared.
      if (s == "~=" || s == "|=" || s == "^=" || s == "$=" || s == "*=" || s == "||") {
        out.push_back(s.substr(0, 1));
        out.push_back(s.substr(1, 1));
        continue;
      }
    }
    out.push_back(AdaptValue(v));
  }
  return out;
}

json AdaptValue(const json& v) {
  if (!v.is_array() || v.empty() || !v[0].is_string()) return v;
  const std::string kind = v[0].get<std::string>();
  // Index of the first child: 2 for a function, whose name comes second, and 1 for a block. The
  // head is copied as it is and the rest goes through AdaptList, so markers and match tokens deep
  // inside are handled too. Other values hold no children and return unchanged.
  size_t first_child = 0;
  if (kind == "function") {
    first_child = 2;
  } else if (kind == "()" || kind == "[]" || kind == "{}") {
    first_child = 1;
  } else {
    return v;
  }
  json out = json::array();
  for (size_t i = 0; i < first_child; ++i) out.push_back(v[i]);
  json children(v.begin() + static_cast<std::ptrdiff_t>(first_child), v.end());
  for (auto& c : AdaptList(children)) out.push_back(c);
  return out;
}

json TrimSpaces(json list) {
  while (!list.empty() && list.front() == " ") list.erase(list.begin());
  while (!list.empty() && list.back() == " ") list.erase(list.end() - 1);
  return list;
}

json AdaptRule(const json& r) {
  if (r[0] == "at-rule") {
    // The null of a rule without a block is passed through, as AdaptList would turn it into an
    // empty list and lose the difference.
    return json::array(
        {"at-rule", r[1], AdaptList(r[2]), r[3].is_null() ? json(nullptr) : AdaptList(r[3])});
  }
  return json::array({"qualified rule", AdaptList(r[1]), AdaptList(r[2])});
}

json AdaptDeclaration(const json& d) {
  // The published name is folded to lower case and the published value trimmed. Our side gets
  // neither step here, so DeclarationJson relies on the parser delivering names and values in that
  // form.
  return json::array(
      {"declaration", LowerCaseAscii(d[1].get<std::string>()), TrimSpaces(AdaptList(d[2])), d[3]});
}

json AdaptRules(const json& list) {
  json out = json::array();
  for (const auto& r : list) {
    if (IsErrorMarker(r)) continue;
    out.push_back(AdaptRule(r));
  }
  return out;
}

// ---- comparison ----

bool SameNumber(const json& a, const json& b) {
  // Both values are narrowed to float first, so digits beyond float precision cannot cause a
  // mismatch. The tolerance is 1e-6 up to a magnitude of 1 and grows with the expected value above
  // it: at 1000 it is 0.001.
  const double x = static_cast<float>(a.get<double>());
  const double y = static_cast<float>(b.get<double>());
  return std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(y));
}

bool Same(const json& ours, const json& expected) {
  // Number tokens are caught before the general array walk, which would also compare the written
  // form at index 1 and the type of a percentage. Arrays with different heads fall through and
  // fail there on their first element.
  if (ours.is_array() && expected.is_array() && !ours.empty() && !expected.empty() &&
      ours[0].is_string() && ours[0] == expected[0]) {
    const std::string kind = ours[0].get<std::string>();
    if (kind == "number" || kind == "percentage" || kind == "dimension") {
      if (ours.size() != expected.size() || !SameNumber(ours[2], expected[2])) return false;
      if (kind == "number" && ours[3] != expected[3]) return false;
      if (kind == "dimension" && (ours[3] != expected[3] || ours[4] != expected[4])) return false;
      return true;
    }
  }
  if (ours.is_array() && expected.is_array()) {
    if (ours.size() != expected.size()) return false;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (!Same(ours[i], expected[i])) return false;
    }
    return true;
  }
  // Reached for bare numbers, such as the pair [2, 1] of an An+B result.
  if (ours.is_number() && expected.is_number()) return SameNumber(ours, expected);
  return ours == expected;
}

CaseResult Compare(const json& ours, const json& expected) {
  CaseResult r;
  r.passed = Same(ours, expected);
  if (!r.passed) r.detail = "ours " + ours.dump() + " expected " + expected.dump();
  return r;
}

// ---- the formats ----

TVellumCssTokenList ComponentValues(const std::string& text) {
  return ParseCssTokens(text, kNormalizeComponents);
}

json OneComponentValue(const std::string& text) {
  // White space is skipped before each AtEnd test, so " " counts as empty and "f(a) " as a single
  // value, while "a b" still has b left and is extra input.
  TVellumCssParser p(TokenizeCss(text));
  p.SkipWhitespace();
  if (p.AtEnd()) return json::array({"error", "empty"});
  auto value = p.ConsumeComponentValue();
  p.SkipWhitespace();
  if (!p.AtEnd()) return json::array({"error", "extra-input"});
  return TokenJson(*value);
}

json OneDeclaration(const std::string& text) {
  TVellumCssTokenList tokens = ComponentValues(text);
  size_t i = 0;
  SkipWhitespaceTokens(tokens, i);
  if (i >= tokens.size()) return json::array({"error", "empty"});
  if (tokens[i]->Kind != kCssIdent) return json::array({"error", "invalid"});
  // The parser must start at the name, so leading white space is removed. The checks above have
  // made sure that an identifier is there: "4:x" has already been turned away, while "a b" passes
  // them and fails in IsValid() for want of a colon.
  tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(i));
  TVellumCssParser p(std::move(tokens));
  const TVellumCssRawDeclaration d = p.ConsumeDeclaration();
  if (!d.IsValid()) return json::array({"error", "invalid"});
  return DeclarationJson(d);
}

json OneRule(const std::string& text) {
  TVellumCssParser p(TokenizeCss(text));
  p.SkipWhitespace();
  if (p.AtEnd()) return json::array({"error", "empty"});
  TVellumCssRawRule rule;
  // The first token alone decides between the two kinds of rule. A consumer returns false when no
  // rule can be formed, as for "a", where the input ends before a block.
  const bool made = TokenKind(p.PeekToken()) == kCssAtKeyword ? p.ConsumeAtRule(rule)
                                                              : p.ConsumeQualifiedRule(rule);
  if (!made) return json::array({"error", "invalid"});
  p.SkipWhitespace();
  if (!p.AtEnd()) return json::array({"error", "extra-input"});
  return RuleJson(rule);
}

json ColorResult(const std::string& text) {
  const TVellumCssTokenList tokens = ComponentValues(text);
  size_t i = 0;
  SkipWhitespaceTokens(tokens, i);
  if (i >= tokens.size()) return nullptr;
  // Points into the token list, which has to stay alive until ParseCssColor is done.
  const TVellumCssToken* value = tokens[i].get();
  ++i;
  SkipWhitespaceTokens(tokens, i);
  // A colour must be the single component value of the text; empty text or a second value gives
  // null, the published form of an invalid colour.
  if (i != tokens.size()) return nullptr;
  TVellumWebColor color;
  if (!ParseCssColor(value, color)) return nullptr;
  if (color.IsCurrentColor) return "currentColor";
  return json::array({color.Red, color.Green, color.Blue, color.Alpha});
}

// Expected channels in fractions (Scale 255) or, for the keyword file, red,
// green and blue in bytes (Scale 1); alpha is always a fraction.
CaseResult CompareColor(const json& ours, const json& expected, double rgb_scale) {
  CaseResult r;
  // The two sides must agree on being an array and on being null before channels are read, so the
  // loop never indexes a null or a string.
  r.passed = ours.is_array() == expected.is_array() && ours.is_null() == expected.is_null();
  if (r.passed && expected.is_string()) r.passed = ours == expected;
  if (r.passed && expected.is_array()) {
    for (int c = 0; c < 4; ++c) {
      const double scale = c < 3 ? rgb_scale : 255.0;
      double want = expected[c].get<double>();
      // In keyword mode the first three channels are bytes already and are just clamped; otherwise
      // a fraction is scaled. An expected 0.5 becomes 127.5, so 127 and 128 both pass with a
      // difference of exactly 0.5.
      want = rgb_scale == 1.0 && c < 3 ? std::clamp(want, 0.0, 255.0)
                                       : std::clamp(want, 0.0, 1.0) * scale;
      if (std::fabs(ours[c].get<double>() - want) > 0.5) r.passed = false;
    }
  }
  if (!r.passed) r.detail = "ours " + ours.dump() + " expected " + expected.dump();
  return r;
}

std::string BytesFromCodePoints(const std::string& text) {
  std::string bytes;
  size_t pos = 0;
  while (pos < text.size()) bytes += static_cast<char>(DecodeUtf8(text, pos) & 0xFF);
  return bytes;
}

}  // namespace

bool IsServedFormat(std::string_view format) {
  // A name added here also needs a branch in RunCase; without one, its cases fail with "format not
  // served".
  static constexpr std::string_view kFormats[] = {
      "component_value_list", "one_component_value", "declaration_list",
      "one_declaration",      "rule_list",           "one_rule",
      "stylesheet",           "stylesheet_bytes",    "color3",
      "color3_keywords",      "color3_hsl",          "An+B"};
  return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

CaseResult RunCase(std::string_view format, const json& input, const json& expected) {
  if (format == "component_value_list") {
    return Compare(ListJson(ComponentValues(input.get<std::string>())), AdaptList(expected));
  }
  if (format == "one_component_value") {
    // An expected marker is kept whole here, unlike in the list formats: the one_* functions
    // return the same "empty", "invalid" and "extra-input" arrays, and those have to match
    // exactly.
    return Compare(OneComponentValue(input.get<std::string>()),
                   IsErrorMarker(expected) ? expected : AdaptValue(expected));
  }
  if (format == "declaration_list") {
    TVellumCssRawDeclarationList declarations;
    TVellumCssRawRuleList rules;
    ParseDeclarationList(TokenizeCss(input.get<std::string>()), declarations, rules);
    // The parser returns declarations and nested rules in separate lists, so the expected list is
    // split the same way. Order counts within each list, but not between a declaration and a rule.
    json ours_d = json::array(), expected_d = json::array(), expected_r = json::array();
    for (const auto& d : declarations) ours_d.push_back(DeclarationJson(d));
    for (const auto& v : expected) {
      if (IsErrorMarker(v)) continue;
      if (v[0] == "declaration") {
        expected_d.push_back(AdaptDeclaration(v));
      } else {
        expected_r.push_back(AdaptRule(v));
      }
    }
    return Compare(json::array({ours_d, RulesJson(rules)}), json::array({expected_d, expected_r}));
  }
  if (format == "one_declaration") {
    return Compare(OneDeclaration(input.get<std::string>()),
                   IsErrorMarker(expected) ? expected : AdaptDeclaration(expected));
  }
  if (format == "rule_list" || format == "stylesheet") {
    const CssTopLevel top = format == "stylesheet" ? CssTopLevel::Yes : CssTopLevel::No;
    return Compare(RulesJson(ParseRuleList(TokenizeCss(input.get<std::string>()), top)),
                   AdaptRules(expected));
  }
  if (format == "one_rule") {
    return Compare(OneRule(input.get<std::string>()),
                   IsErrorMarker(expected) ? expected : AdaptRule(expected));
  }
  if (format == "stylesheet_bytes") {
    // Here the input is an object, not a string; at() throws if css_bytes is absent.
    const std::string bytes = BytesFromCodePoints(input.at("css_bytes").get<std::string>());
    const json ours =
        json::array({RulesJson(ParseRuleList(TokenizeCss(bytes), CssTopLevel::Yes)), "utf-8"});
    return Compare(ours, json::array({AdaptRules(expected[0]), expected[1]}));
  }
  if (format == "color3" || format == "color3_hsl") {
    return CompareColor(ColorResult(input.get<std::string>()), expected, 255.0);
  }
  if (format == "color3_keywords") {
    return CompareColor(ColorResult(input.get<std::string>()), expected, 1.0);
  }
  if (format == "An+B") {
    const std::string text =
        TokensToText(ComponentValues(input.get<std::string>()), 0, -1, CssSpaces::No);
    int32_t a = 0, b = 0;
    // A refused text becomes null, so a and b are reported just when the reader succeeded.
    const json ours = ParseAnPlusB(text, a, b) ? json::array({a, b}) : json(nullptr);
    return Compare(ours, expected);
  }
  return CaseResult{false, "format not served"};
}

}  // namespace orvelle::css_conformance
