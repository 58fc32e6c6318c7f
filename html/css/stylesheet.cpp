#include "html/css/stylesheet.h"

#include <algorithm>

#include "html/base/text_helpers.h"
#include "html/css/css_tokenizer.h"
#include "html/css/string_id.h"

namespace orvelle {

// The flat tokens of one top-level rule. For an opening token ("(", "[",
// "{" or a function) Match holds the index of its closing token, or the
// number of tokens when it has none; brackets are matched as the parser
// matches them (a stack of expected closers, functions close with ")", an
// unexpected closer is a plain token).
struct TVellumStylesheet::TFlatRule {
  explicit TFlatRule(std::string_view text) : Tokenizer(text) {}

  TVellumCssTokenizer Tokenizer;
  std::vector<TVellumCssFlatToken> Tokens;
  std::vector<size_t> Match;
  // Scratch for the components of one declaration value.
  std::vector<size_t> Components;
  // Heap tokens of earlier preludes and values, taken again for the next
  // ones: selectors and declared values copy what they keep, so the tokens
  // handed to them are scratch, and reusing them (with their strings'
  // room) saves an allocation and a free per token.
  TVellumCssTokenList Spare;

  TVellumCssTokenPtr Take(TVellumCssTokenKind kind) {
    if (Spare.empty()) {
      auto token = std::make_unique<TVellumCssToken>();
      token->Kind = kind;
      return token;
    }
    TVellumCssTokenPtr token = std::move(Spare.back());
    Spare.pop_back();
    token->Kind = kind;
    token->Text.clear();
    token->Number = 0;
    token->NumberType = TVellumCssNumberType::Integer;
    token->HashType = TVellumCssHashType::Unrestricted;
    token->SourceText.clear();
    return token;
  }
  // Keeps the tokens (children included) for reuse and empties the list.
  // Nesting is capped by the parser, which bounds the recursion.
  void GiveBack(TVellumCssTokenList& tokens) {
    for (auto& token : tokens) {
      if (!token) continue;
      GiveBack(token->Children);
      Spare.push_back(std::move(token));
    }
    tokens.clear();
  }

  TVellumCssTokenKind Kind(size_t i) const { return Tokens[i].Kind; }
  std::string_view Text(size_t i) const { return Tokenizer.FlatText(Tokens[i]); }
  bool Opens(size_t i) const {
    const TVellumCssTokenKind k = Tokens[i].Kind;
    return k == '(' || k == '[' || k == '{' || k == kCssFunction;
  }
  // The index after the component value that starts at I and ends by End.
  size_t Next(size_t i, size_t end) const { return Opens(i) ? std::min(Match[i] + 1, end) : i + 1; }
};

// The tokens of a component value that starts at I, consumed at Depth, as
// the parser would build it: a block or function has its component values
// as children unless Depth reached the nesting cap. White space is dropped
// at every level when Drop says so.
void TVellumStylesheet::BuildComponents(TFlatRule& flat, size_t begin, size_t end, int depth,
                                        bool drop_whitespace, TVellumCssTokenList& out) {
  for (size_t i = begin; i < end; i = flat.Next(i, end)) {
    if (drop_whitespace && flat.Kind(i) == kCssWhitespace) continue;
    out.push_back(BuildComponent(flat, i, end, depth, drop_whitespace));
  }
}

// Recursion follows the nesting of blocks and functions, which stops at
// kMaxCssNesting.
TVellumCssTokenPtr TVellumStylesheet::BuildComponent(TFlatRule& flat, size_t i, size_t end,
                                                     int depth, bool drop_whitespace) {
  const TVellumCssFlatToken& source = flat.Tokens[i];
  const TVellumCssTokenKind kind = source.Kind;
  if (kind == '(' || kind == '[' || kind == '{' || kind == kCssFunction) {
    TVellumCssTokenPtr node =
        flat.Take(kind == kCssFunction ? kCssFunctionComponent : -(100 + kind));
    if (kind == kCssFunction) node->Text.assign(flat.Text(i));
    if (depth < kMaxCssNesting) {
      BuildComponents(flat, i + 1, std::min(flat.Match[i], end), depth + 1, drop_whitespace,
                      node->Children);
    }
    return node;
  }
  TVellumCssTokenPtr token = flat.Take(kind);
  token->Text.assign(flat.Tokenizer.FlatText(source));
  token->Number = source.Number;
  token->NumberType = source.NumberType;
  token->HashType = source.HashType;
  token->SourceText.assign(flat.Tokenizer.FlatSource(source));
  return token;
}

void TVellumStylesheet::Parse(std::string_view text, std::string_view base_url, CssQuirks quirks,
                              std::unique_ptr<TVellumMediaQueryListList> media,
                              CssTopLevel top_level) {
  TVellumMediaQueryListList* registered = Register(std::move(media));
  // The text is tokenized one top-level rule at a time into flat tokens,
  // which are turned into rules, selectors and declarations before the next
  // rule is read; only the tokens that selectors, media queries and values
  // keep become heap tokens. A rule ends where the rule parser ends it: an
  // at-rule at a ";" outside brackets, either kind after the "{" block that
  // follows its prelude.
  TFlatRule flat(text);
  std::vector<size_t> open;  // indices of the unclosed opening tokens
  enum class Rule : uint8_t { kNone, kAt, kQualified };
  Rule rule = Rule::kNone;
  bool in_block = false;
  TVellumCssFlatToken token;
  const auto flush = [&] {
    for (const size_t at : open) flat.Match[at] = flat.Tokens.size();
    open.clear();
    AddFlatRules(flat, 0, flat.Tokens.size(), 0, base_url, quirks, registered, top_level);
    flat.Tokens.clear();
    flat.Match.clear();
    flat.Tokenizer.ClearDecoded();
    rule = Rule::kNone;
    in_block = false;
  };
  for (;;) {
    flat.Tokenizer.NextFlat(token);
    const TVellumCssTokenKind kind = token.Kind;
    if (kind == kCssEndOfInput) break;
    const size_t index = flat.Tokens.size();
    flat.Tokens.push_back(token);
    flat.Match.push_back(0);
    bool ends = false;
    if (open.empty()) {
      if (rule == Rule::kNone) {
        const bool between = kind == kCssWhitespace || ((kind == kCssCdo || kind == kCssCdc) &&
                                                        top_level == CssTopLevel::Yes);
        if (!between) rule = kind == kCssAtKeyword ? Rule::kAt : Rule::kQualified;
      } else if (rule == Rule::kAt && kind == ';') {
        ends = true;
      }
    }
    const auto closer = [&](size_t at) {
      const TVellumCssTokenKind k = flat.Tokens[at].Kind;
      return k == kCssFunction ? ')' : MirrorBracket(k);
    };
    if (!open.empty() && kind == closer(open.back())) {
      flat.Match[open.back()] = index;
      open.pop_back();
      ends = open.empty() && in_block;
    } else if (kind == '(' || kind == '[' || kind == '{' || kind == kCssFunction) {
      if (open.empty() && kind == '{') in_block = true;
      open.push_back(index);
    }
    if (ends) flush();
  }
  if (!flat.Tokens.empty()) flush();
}

void TVellumStylesheet::AddFlatRules(TFlatRule& flat, size_t begin, size_t end, int depth,
                                     std::string_view base_url, CssQuirks quirks,
                                     TVellumMediaQueryListList* media, CssTopLevel top_level) {
  // "Consume a list of rules" over the flat tokens; a rule's prelude and
  // block are consumed at Depth.
  size_t i = begin;
  while (i < end) {
    const TVellumCssTokenKind kind = flat.Kind(i);
    if (kind == kCssWhitespace ||
        ((kind == kCssCdo || kind == kCssCdc) && top_level == CssTopLevel::Yes)) {
      ++i;
      continue;
    }
    const bool at_rule = kind == kCssAtKeyword;
    const size_t name = i;
    if (at_rule) ++i;
    const size_t prelude = i;
    size_t prelude_end = end;
    size_t block = end;  // the "{" token, or End for none
    while (i < end) {
      const TVellumCssTokenKind k = flat.Kind(i);
      if (at_rule && k == ';') {
        prelude_end = i++;
        break;
      }
      if (k == '{') {
        prelude_end = block = i;
        i = flat.Next(i, end);
        break;
      }
      i = flat.Next(i, end);
    }
    if (!at_rule) {
      // A prelude cut off by the end makes no rule.
      if (block != end) AddFlatStyleRule(flat, prelude, block, depth, base_url, quirks, media);
    } else if (block != end && InternStringId(flat.Text(name)) == vsid_media) {
      TVellumCssTokenList tokens;
      BuildComponents(flat, prelude, prelude_end, depth, false, tokens);
      query_lists_.push_back(ParseMediaQueryList(tokens));
      flat.GiveBack(tokens);
      auto nested = std::make_unique<TVellumMediaQueryListList>();
      // A nested rule applies only when every enclosing condition holds too.
      if (media != nullptr) {
        for (const auto* list : media->Lists()) nested->AddShared(list);
      }
      nested->AddShared(query_lists_.back().get());
      media_lists_.push_back(std::move(nested));
      // Blocks nest no deeper than the parser's cap, which bounds this recursion.
      if (depth < kMaxCssNesting) {
        AddFlatRules(flat, block + 1, std::min(flat.Match[block], end), depth + 1, base_url, quirks,
                     media_lists_.back().get(), CssTopLevel::No);
      }
    }
    // charset, import, layer, font-face, keyframes and the rest add nothing.
  }
}

void TVellumStylesheet::AddRuleStyle(TVellumSelectorList& selectors,
                                     std::unique_ptr<TVellumStyle> style,
                                     TVellumMediaQueryListList* media) {
  for (auto& selector : selectors) {
    selector->Style = style.get();
    selector->Media = media;
    ComputeSpecificity(*selector);
    selector->Order = next_order_++;
    selectors_.push_back(std::move(selector));
  }
  styles_.push_back(std::move(style));
}

void TVellumStylesheet::AddFlatStyleRule(TFlatRule& flat, size_t prelude, size_t block, int depth,
                                         std::string_view base_url, CssQuirks quirks,
                                         TVellumMediaQueryListList* media) {
  TVellumSelectorList selectors;
  {
    TVellumCssTokenList tokens;
    BuildComponents(flat, prelude, block, depth, false, tokens);
    selectors = ParseSelectorList(tokens, {}, quirks);
    flat.GiveBack(tokens);
  }
  if (selectors.empty()) return;  // a bad selector drops the rule
  auto style = std::make_unique<TVellumStyle>();
  if (depth < kMaxCssNesting) {
    AddFlatDeclarations(flat, block + 1, std::min(flat.Match[block], flat.Tokens.size()), depth + 1,
                        *style, base_url);
  }
  AddRuleStyle(selectors, std::move(style), media);
}

void TVellumStylesheet::AddFlatDeclarations(TFlatRule& flat, size_t begin, size_t end, int depth,
                                            TVellumStyle& style, std::string_view base_url) {
  // "Consume a list of declarations" over the component values from Begin
  // (consumed at Depth); nested rules and at-rules are read past and
  // dropped, as a style's declarations keep none.
  size_t i = begin;
  const auto skip_to_semicolon = [&] {
    while (i < end && flat.Kind(i) != ';') i = flat.Next(i, end);
  };
  while (i < end) {
    const TVellumCssTokenKind kind = flat.Kind(i);
    if (kind == kCssWhitespace || kind == ';') {
      ++i;
    } else if (kind == '&' || kind == kCssAtKeyword) {
      // A nested qualified rule ends after its "{" block (or at the end);
      // an at-rule at a ";" too.
      if (kind == kCssAtKeyword) ++i;
      while (i < end) {
        const TVellumCssTokenKind k = flat.Kind(i);
        if (k == ';' && kind == kCssAtKeyword) {
          ++i;
          break;
        }
        const bool brace = k == '{';
        i = flat.Next(i, end);
        if (brace) break;
      }
    } else if (kind == kCssIdent) {
      const size_t name = i++;
      skip_to_semicolon();
      AddFlatDeclaration(flat, name, i, depth, style, base_url);
    } else {
      skip_to_semicolon();
    }
  }
}

void TVellumStylesheet::AddFlatDeclaration(TFlatRule& flat, size_t name, size_t end, int depth,
                                           TVellumStyle& style, std::string_view base_url) {
  // "Consume a declaration": the name, white space, ":", the value's
  // component values with white space trimmed and "!important" taken off.
  size_t i = name + 1;
  while (i < end && flat.Kind(i) == kCssWhitespace) ++i;
  if (i >= end || flat.Kind(i) != ':') return;
  ++i;
  if (flat.Text(name).empty()) return;
  std::vector<size_t>& parts = flat.Components;
  parts.clear();
  for (; i < end; i = flat.Next(i, end)) parts.push_back(i);
  size_t first = 0;
  size_t last = parts.size();
  const auto trim = [&] {
    while (first < last && flat.Kind(parts[first]) == kCssWhitespace) ++first;
    while (last > first && flat.Kind(parts[last - 1]) == kCssWhitespace) --last;
  };
  trim();
  bool important = false;
  if (last - first > 1 && flat.Kind(parts[last - 1]) == kCssIdent &&
      EqualsLowerAscii(flat.Text(parts[last - 1]), "important") &&
      flat.Kind(parts[last - 2]) == '!') {
    last -= 2;
    important = true;
    trim();
  }
  TVellumCssTokenList value;
  value.reserve(last - first);
  for (size_t k = first; k < last; ++k) {
    const size_t at = parts[k];
    if (flat.Kind(at) == kCssWhitespace) continue;
    value.push_back(BuildComponent(flat, at, end, depth, true));
  }
  style.AddProperty(InternStringId(flat.Text(name)), value, important, base_url);
  flat.GiveBack(value);
}

TVellumStylesheet::~TVellumStylesheet() {
  // Styles and selectors are freed newest first, each rule's style before
  // its selectors (made just before it), not in the sorted order: freeing
  // in scattered order on a large sheet costs the allocator far more.
  // Orders are 0 .. count-1, one per selector.
  std::vector<std::unique_ptr<TVellumCssSelector>> by_order(selectors_.size());
  bool dense = true;
  for (auto& selector : selectors_) {
    const auto order = static_cast<size_t>(selector->Order);
    if (selector->Order < 0 || order >= by_order.size() || by_order[order]) {
      dense = false;
      break;
    }
    by_order[order] = std::move(selector);
  }
  if (!dense) return;
  size_t next = by_order.size();
  for (size_t k = styles_.size(); k-- > 0;) {
    while (next > 0 && by_order[next - 1]->Style == styles_[k].get()) by_order[--next].reset();
    styles_[k].reset();
  }
  while (next > 0) by_order[--next].reset();
}

TVellumMediaQueryListList* TVellumStylesheet::Register(
    std::unique_ptr<TVellumMediaQueryListList> media) {
  if (!media) return nullptr;
  // The sheet owns every query list; the media list only refers to them.
  for (auto& list : media->ReleaseOwned()) query_lists_.push_back(std::move(list));
  media_lists_.push_back(std::move(media));
  return media_lists_.back().get();
}

void TVellumStylesheet::AddRules(TVellumCssTokenList&& tokens, std::string_view base_url,
                                 CssQuirks quirks, TVellumMediaQueryListList* media,
                                 CssTopLevel top_level) {
  TVellumCssRawRuleList rules = ParseRuleList(std::move(tokens), top_level);
  for (auto& rule : rules) {
    if (rule.Kind == TVellumCssRawRuleKind::Qualified) {
      AddStyleRule(rule, base_url, quirks, media);
    } else if (InternStringId(rule.Name) == vsid_media) {
      AddMediaRule(rule, base_url, quirks, media);
    }
    // charset, import, layer, font-face, keyframes and the rest add nothing.
  }
}

void TVellumStylesheet::AddStyleRule(TVellumCssRawRule& rule, std::string_view base_url,
                                     CssQuirks quirks, TVellumMediaQueryListList* media) {
  TVellumSelectorList selectors = ParseSelectorList(rule.Prelude, {}, quirks);
  if (selectors.empty()) return;  // a bad selector drops the rule
  auto style = std::make_unique<TVellumStyle>();
  if (rule.Block) style->AddDeclarations(std::move(rule.Block->Children), base_url);
  AddRuleStyle(selectors, std::move(style), media);
}

void TVellumStylesheet::AddMediaRule(TVellumCssRawRule& rule, std::string_view base_url,
                                     CssQuirks quirks, TVellumMediaQueryListList* media) {
  if (!rule.Block) return;
  query_lists_.push_back(ParseMediaQueryList(rule.Prelude));
  auto nested = std::make_unique<TVellumMediaQueryListList>();
  // A nested rule applies only when every enclosing condition holds too.
  if (media != nullptr) {
    for (const auto* list : media->Lists()) nested->AddShared(list);
  }
  nested->AddShared(query_lists_.back().get());
  media_lists_.push_back(std::move(nested));
  // Media blocks nest no deeper than the parser's cap, which bounds this recursion.
  AddRules(std::move(rule.Block->Children), base_url, quirks, media_lists_.back().get(),
           CssTopLevel::No);
}

void TVellumStylesheet::SortSelectors() {
  std::stable_sort(selectors_.begin(), selectors_.end(), [](const auto& x, const auto& y) {
    const int32_t c = CompareSpecificity(x->Specificity, y->Specificity);
    return c != 0 ? c < 0 : x->Order < y->Order;
  });
  RebuildIndex();
}

void TVellumStylesheet::RebuildIndex() {
  tag_index_.clear();
  class_index_.clear();
  id_index_.clear();
  universal_.clear();
  tested_ids_.clear();
  tested_attributes_.clear();
  for (const auto& selector : selectors_) {
    selector->ElementLocal = SelectorReadsSiblings(*selector) ||
                             SelectorHasKind(*selector, TVellumAttrSelectorKind::PseudoElement, {});
    CollectSelectorTests(*selector, tested_ids_, tested_attributes_);
    const TVellumCompoundSelector& subject = *selector->Right;
    const TVellumAttrSelector* id = nullptr;
    const TVellumAttrSelector* cls = nullptr;
    for (const auto& c : subject.Conditions) {
      if (c.Kind == TVellumAttrSelectorKind::Id && id == nullptr) id = &c;
      if (c.Kind == TVellumAttrSelectorKind::Class && cls == nullptr) cls = &c;
    }
    if (id != nullptr) {
      id_index_[id->NameId].push_back(selector.get());
    } else if (cls != nullptr) {
      class_index_[cls->NameId].push_back(selector.get());
    } else if (subject.TagId != StarNameId()) {
      tag_index_[subject.TagId].push_back(selector.get());
    } else {
      universal_.push_back(selector.get());
    }
  }
  for (auto* list : {&tested_ids_, &tested_attributes_}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  tested_attribute_names_.clear();
  tested_attribute_filter_ = 0;
  for (const int32_t name : tested_attributes_) {
    tested_attribute_names_.push_back(LowerCaseAscii(StringIdName(name)));
    tested_attribute_filter_ |= AttributeFilterBit(tested_attribute_names_.back());
  }
  indexed_ = true;
}

bool TVellumStylesheet::TestsId(int32_t id) const {
  return std::binary_search(tested_ids_.begin(), tested_ids_.end(), id);
}

void TVellumStylesheet::ApplyMedia(const TVellumMediaFeatures& features) {
  for (auto& media : media_lists_) media->Evaluate(features);
}

bool TVellumStylesheet::MediaResultChanged(const TVellumMediaFeatures& old_features,
                                           const TVellumMediaFeatures& new_features) const {
  for (const auto& media : media_lists_) {
    if (media->Matches(old_features) != media->Matches(new_features)) return true;
  }
  return false;
}

namespace {

const TVellumStylesheet::TSelectorRefs* Lookup(
    bool indexed, const std::unordered_map<int32_t, TVellumStylesheet::TSelectorRefs>& index,
    int32_t id) {
  if (!indexed) return nullptr;
  const auto it = index.find(id);
  return it == index.end() ? nullptr : &it->second;
}

}  // namespace

const TVellumStylesheet::TSelectorRefs* TVellumStylesheet::SelectorsByTag(int32_t id) const {
  return Lookup(indexed_, tag_index_, id);
}

const TVellumStylesheet::TSelectorRefs* TVellumStylesheet::SelectorsByClass(int32_t id) const {
  return Lookup(indexed_, class_index_, id);
}

const TVellumStylesheet::TSelectorRefs* TVellumStylesheet::SelectorsById(int32_t id) const {
  return Lookup(indexed_, id_index_, id);
}

}  // namespace orvelle
