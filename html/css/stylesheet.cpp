#include "html/css/stylesheet.h"

#include <algorithm>

#include "html/css/css_tokenizer.h"
#include "html/css/string_id.h"
#include "html/css/text_helpers.h"

namespace orvelle {

void TVellumStylesheet::Parse(std::string_view text, std::string_view base_url, CssQuirks quirks,
                              std::unique_ptr<TVellumMediaQueryListList> media,
                              CssTopLevel top_level) {
  TVellumMediaQueryListList* registered = Register(std::move(media));
  // The text is tokenized and parsed one top-level rule at a time, so that
  // the tokens of a rule are dropped before the next is read instead of the
  // whole sheet's tokens being held at once. A rule ends where the rule
  // parser ends it: an at-rule at a ";" outside brackets, either kind after
  // the "{" block that follows its prelude; brackets are matched as the
  // parser matches them (a stack of expected closers, functions close with
  // ")", an unexpected closer is a plain token).
  TVellumCssTokenizer tokenizer(text);
  TVellumCssTokenList chunk;
  std::vector<TVellumCssTokenKind> closers;
  enum class Rule : uint8_t { kNone, kAt, kQualified };
  Rule rule = Rule::kNone;
  bool in_block = false;
  for (;;) {
    TVellumCssTokenPtr token = tokenizer.NextToken();
    const TVellumCssTokenKind kind = token->Kind;
    if (kind == kCssEndOfInput) break;
    bool ends = false;
    if (closers.empty()) {
      if (rule == Rule::kNone) {
        const bool between = kind == kCssWhitespace || ((kind == kCssCdo || kind == kCssCdc) &&
                                                        top_level == CssTopLevel::Yes);
        if (!between) rule = kind == kCssAtKeyword ? Rule::kAt : Rule::kQualified;
      } else if (rule == Rule::kAt && kind == ';') {
        ends = true;
      }
    }
    if (!closers.empty() && kind == closers.back()) {
      closers.pop_back();
      ends = closers.empty() && in_block;
    } else if (kind == '(' || kind == '[' || kind == '{' || kind == kCssFunction) {
      if (closers.empty() && kind == '{') in_block = true;
      closers.push_back(kind == kCssFunction ? ')' : MirrorBracket(kind));
    }
    chunk.push_back(std::move(token));
    if (ends) {
      AddRules(std::move(chunk), base_url, quirks, registered, top_level);
      chunk = TVellumCssTokenList();
      rule = Rule::kNone;
      in_block = false;
    }
  }
  if (!chunk.empty()) AddRules(std::move(chunk), base_url, quirks, registered, top_level);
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
    if (rule.Kind == TVellumCssRawRule::kQualified) {
      AddStyleRule(rule, base_url, quirks, media);
    } else if (InternStringId(rule.Name) == vsid_media) {
      AddMediaRule(rule, base_url, quirks, media);
    }
    // charset, import, layer, font-face, keyframes and the rest add nothing.
  }
}

void TVellumStylesheet::AddStyleRule(TVellumCssRawRule& rule, std::string_view base_url,
                                     CssQuirks quirks, TVellumMediaQueryListList* media) {
  TVellumSelectorList selectors = ParseSelectorList(rule.Prelude, 0, quirks);
  if (selectors.empty()) return;  // a bad selector drops the rule
  auto style = std::make_unique<TVellumStyle>();
  if (rule.Block) style->AddDeclarations(std::move(rule.Block->Children), base_url);
  for (auto& selector : selectors) {
    selector->Style = style.get();
    selector->Media = media;
    ComputeSpecificity(*selector);
    selector->Order = next_order_++;
    selectors_.push_back(std::move(selector));
  }
  styles_.push_back(std::move(style));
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
  for (const auto& selector : selectors_) {
    const TVellumCompoundSelector& subject = *selector->Right;
    const TVellumAttrSelector* id = nullptr;
    const TVellumAttrSelector* cls = nullptr;
    for (const auto& c : subject.Conditions) {
      if (c.Kind == TVellumAttrSelector::kId && id == nullptr) id = &c;
      if (c.Kind == TVellumAttrSelector::kClass && cls == nullptr) cls = &c;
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
  indexed_ = true;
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
