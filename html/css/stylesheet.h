#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/css/css_parser.h"
#include "html/css/media_query.h"
#include "html/css/selector.h"
#include "html/css/style.h"

namespace orvelle {

// The rules of one origin of CSS for a document: every style rule's
// selectors with their shared declaration blocks, the media conditions the
// rules sit under, and an index that hands an element the selectors that can
// match it. Never throws.
class TVellumStylesheet {
 public:
  using TSelectorRefs = std::vector<const TVellumCssSelector*>;

  TVellumStylesheet() = default;
  ~TVellumStylesheet();
  TVellumStylesheet(const TVellumStylesheet&) = delete;
  TVellumStylesheet& operator=(const TVellumStylesheet&) = delete;

  // Adds the rules of Text. Media (may be null) applies to all of them and
  // passes to the sheet.
  void Parse(std::string_view text, std::string_view base_url, CssQuirks quirks,
             std::unique_ptr<TVellumMediaQueryListList> media, CssTopLevel top_level);
  // The same on tokens; Media must be null or registered with this sheet.
  void AddRules(TVellumCssTokenList&& tokens, std::string_view base_url, CssQuirks quirks,
                TVellumMediaQueryListList* media, CssTopLevel top_level);

  // Orders the selectors by specificity, then source order, and rebuilds the
  // index.
  void SortSelectors();
  // Evaluates and stores the result of every media condition.
  void ApplyMedia(const TVellumMediaFeatures& features);
  // True when some media condition evaluates differently under the two.
  bool MediaResultChanged(const TVellumMediaFeatures& old_features,
                          const TVellumMediaFeatures& new_features) const;

  // Index lists (nullptr when absent or before SortSelectors).
  const TSelectorRefs* SelectorsByTag(int32_t id) const;
  const TSelectorRefs* SelectorsByClass(int32_t id) const;
  const TSelectorRefs* SelectorsById(int32_t id) const;
  const TSelectorRefs* UniversalSelectors() const { return indexed_ ? &universal_ : nullptr; }
  bool Indexed() const { return indexed_; }

  // What the rules tell elements apart by beyond tag, classes, pseudo-class
  // state and ancestors: the ids and the attribute names (interned) some
  // condition tests, the names in lower case. Filled with the index.
  bool TestsId(int32_t id) const;
  const std::vector<std::string>& TestedAttributes() const { return tested_attribute_names_; }
  // False when no tested attribute can be called Name (a quick filter on
  // its length and first letter); true when one may be.
  bool MayTestAttribute(std::string_view name) const {
    return (tested_attribute_filter_ & AttributeFilterBit(name)) != 0;
  }
  static uint64_t AttributeFilterBit(std::string_view name) {
    const size_t first = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    return uint64_t{1} << ((name.size() * 7 + first) & 63);
  }

  const std::vector<std::unique_ptr<TVellumCssSelector>>& Selectors() const { return selectors_; }
  const std::vector<std::unique_ptr<TVellumStyle>>& Styles() const { return styles_; }
  const std::vector<std::unique_ptr<TVellumMediaQueryListList>>& MediaLists() const {
    return media_lists_;
  }

 private:
  TVellumMediaQueryListList* Register(std::unique_ptr<TVellumMediaQueryListList> media);
  // Gives the rule's selectors its style, in source order, and keeps both.
  void AddRuleStyle(TVellumSelectorList& selectors, std::unique_ptr<TVellumStyle> style,
                    TVellumMediaQueryListList* media);
  void AddStyleRule(TVellumCssRawRule& rule, std::string_view base_url, CssQuirks quirks,
                    TVellumMediaQueryListList* media);
  void AddMediaRule(TVellumCssRawRule& rule, std::string_view base_url, CssQuirks quirks,
                    TVellumMediaQueryListList* media);
  void RebuildIndex();

  // Parsing straight from flat tokens (stylesheet.cpp).
  struct TFlatRule;
  static TVellumCssTokenPtr BuildComponent(TFlatRule& flat, size_t i, size_t end, int depth,
                                           bool drop_whitespace);
  static void BuildComponents(TFlatRule& flat, size_t begin, size_t end, int depth,
                              bool drop_whitespace, TVellumCssTokenList& out);
  void AddFlatRules(TFlatRule& flat, size_t begin, size_t end, int depth, std::string_view base_url,
                    CssQuirks quirks, TVellumMediaQueryListList* media, CssTopLevel top_level);
  void AddFlatStyleRule(TFlatRule& flat, size_t prelude, size_t block, int depth,
                        std::string_view base_url, CssQuirks quirks,
                        TVellumMediaQueryListList* media);
  void AddFlatDeclarations(TFlatRule& flat, size_t begin, size_t end, int depth,
                           TVellumStyle& style, std::string_view base_url);
  void AddFlatDeclaration(TFlatRule& flat, size_t name, size_t end, int depth, TVellumStyle& style,
                          std::string_view base_url);

  std::vector<std::unique_ptr<TVellumCssSelector>> selectors_;
  std::vector<std::unique_ptr<TVellumStyle>> styles_;
  std::vector<std::unique_ptr<TVellumMediaQueryListList>> media_lists_;
  std::vector<std::unique_ptr<TVellumMediaQueryList>> query_lists_;
  int32_t next_order_ = 0;
  std::unordered_map<int32_t, TSelectorRefs> tag_index_, class_index_, id_index_;
  TSelectorRefs universal_;
  std::vector<int32_t> tested_ids_, tested_attributes_;  // sorted, unique
  std::vector<std::string> tested_attribute_names_;
  uint64_t tested_attribute_filter_ = 0;
  bool indexed_ = false;
};

}  // namespace orvelle
