#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "html/base/block_pool.h"
#include "html/css/css_token.h"
#include "html/css/property_value.h"
#include "html/css/unit_context.h"
#include "html/css/value_parsing.h"

namespace orvelle {

class TVellumStyleElement;

// Limits of var() substitution in one value. Going past any of them, or a
// reference cycle, leaves the value unresolved (read as not set).
inline constexpr int kMaxVarNesting = 64;             // names expanded inside one another
inline constexpr int kMaxVarSubstitutions = 1024;     // var() replaced in one value
inline constexpr size_t kMaxVarResultTokens = 16384;  // tokens after substitution

// The declared style of one element or one style rule: property id ->
// declared value, in insertion order (both resolve passes walk that order).
// Declarations are parsed and shorthands expanded when they are added; a
// declaration that does not match its grammar is dropped. Never throws.
class TVellumStyle {
 public:
  TVellumStyle() = default;
  TVellumStyle(const TVellumStyle&) = delete;
  TVellumStyle& operator=(const TVellumStyle&) = delete;
  TVellumStyle(TVellumStyle&&) = default;
  TVellumStyle& operator=(TVellumStyle&&) = default;

  void Clear();
  bool IsEmpty() const { return entries_.empty(); }
  size_t Count() const { return entries_.size(); }
  size_t OwnedCount() const { return owned_.size(); }

  // The stored value, or a value of kind pvNone. Valid until the style changes.
  const TVellumPropertyValue& GetProperty(int32_t id) const;
  // The ids present, in insertion order.
  std::vector<int32_t> PropertyIds() const;

  // Stores under the importance rule: an important value is replaced only by
  // another important one; otherwise the later value wins.
  void SetProperty(int32_t id, TVellumPropertyValue value);
  // "inherit" on Id, or on each longhand when Id is a shorthand.
  void SetInherit(int32_t id, bool important);
  // Merges every value of Other under the importance rule: by reference when
  // Other is frozen, else as clones.
  void Combine(const TVellumStyle& other);
  // Promises that this style never changes again and outlives every style it
  // is combined into (the rule styles of a document's sheets, whose elements'
  // declared styles are cleared before a sheet goes). Combining it then
  // shares its values instead of cloning them.
  void Freeze() { frozen_ = true; }
  bool Frozen() const { return frozen_; }
  // True when both styles hold only values shared with frozen styles, the
  // same ones in the same order: they declare exactly the same.
  bool SameSharedValues(const TVellumStyle& other) const;
  // Makes this style declare exactly what Other declares, sharing its
  // values; false (and nothing changed) unless both hold only values shared
  // with frozen styles.
  bool CopySharedValues(const TVellumStyle& other);
  // A hash of the entries (identifiers and value addresses, in order): equal
  // for styles that SameSharedValues finds the same.
  uint64_t SharedValuesHash() const;

  // A declaration block's text (a "style" attribute: an empty base URL).
  void ParseText(std::string_view text, std::string_view base_url);
  // Declarations of a block's component values; nested rules are ignored.
  void AddDeclarations(TVellumCssTokenSpan tokens, std::string_view base_url);
  void AddDeclarations(TVellumCssTokenList&& tokens, std::string_view base_url);
  // One value as text (presentational attributes).
  void AddPropertyText(int32_t id, std::string_view text, bool important,
                       std::string_view base_url);
  // One declaration's value, white space removed; the tokens stay the caller's.
  void AddProperty(int32_t id, TVellumCssTokenSpan tokens, bool important,
                   std::string_view base_url);

  // Substitutes var() against the custom properties visible from Element and
  // parses the results.
  void ResolveVars(const TVellumStyleElement& element);
  // Finishes deferred calc() values with the given sizes.
  void ResolveRelativeCalc(const TVellumUnitContext& units);

 private:
  // The position of Id in the entries, or npos.
  size_t IndexOf(int32_t id) const;
  const TVellumPropertyValue* Find(int32_t id) const;
  // Stores a value this style owns, or one it shares with a frozen style.
  void StoreOwned(int32_t id, TVellumPropertyValue value);
  void StoreShared(int32_t id, const TVellumPropertyValue* value);
  struct TSlot;
  void AppendEntry(const TSlot& slot);

  void Dispatch(int32_t id, TVellumCssTokenSpan tokens, bool important, std::string_view base_url);
  // The kinds of value Dispatch tells apart; each returns whether Id is of
  // its kind (and then takes the value, when valid).
  bool AddKeywordProperty(int32_t id, const TVellumCssToken* token, bool important);
  bool AddLengthProperty(int32_t id, const TVellumCssToken* token, bool important);
  bool AddColorProperty(int32_t id, const TVellumCssToken* token, bool important);
  bool AddBoxSides(int32_t id, TVellumCssTokenSpan tokens, bool important);
  bool AddValuePair(int32_t id, TVellumCssTokenSpan tokens, bool important);
  bool AddWithOwnGrammar(int32_t id, TVellumCssTokenSpan tokens, std::string_view base_url,
                         bool important);
  bool AddNumberProperty(int32_t id, const TVellumCssToken* token, bool important);
  bool AddTextProperty(int32_t id, TVellumCssTokenSpan tokens, std::string_view base_url,
                       bool important);
  static bool IsSetThroughShorthandOnly(int32_t id);
  void AddCustomProperty(int32_t id, TVellumCssTokenSpan tokens, bool important);
  void AddLength(int32_t id, const TVellumCssToken* token, TVellumLengthAccepts flags,
                 std::string_view keywords, bool important);
  void AddGridLine(int32_t id, TVellumCssTokenSpan tokens, bool important);
  // One to four lengths (ParseLengthList) for the sides from First_id on.
  void AddBoxLengths(int32_t first_id, TVellumCssTokenSpan tokens, TVellumLengthAccepts flags,
                     std::string_view keywords, bool important);
  // Two lengths (ParseLengthPair), stored under First_id and Second_id.
  void AddLengthPair(int32_t first_id, int32_t second_id, TVellumCssTokenSpan tokens,
                     TVellumLengthAccepts flags, bool important);

  // Box and background rules.
  void SetBoxLengths(int32_t first_id, const TVellumCssLength* values, int count, bool important);
  void SetBoxKeywords(int32_t first_id, const int32_t* values, int count, bool important);
  void SetBoxColors(int32_t first_id, const TVellumWebColor* values, int count, bool important);
  void AddBorder(TVellumCssTokenSpan tokens, bool important);
  void AddBorderSide(int32_t id, TVellumCssTokenSpan tokens, bool important);
  void AddBorderRadius(TVellumCssTokenSpan tokens, bool important);
  void AddBackground(TVellumCssTokenSpan tokens, std::string_view base_url, bool important);
  void AddBackgroundImage(TVellumCssTokenSpan tokens, std::string_view base_url, bool important);
  void AddBackgroundKeywords(int32_t id, TVellumCssTokenSpan tokens, bool important);
  void AddBackgroundPosition(TVellumCssTokenSpan tokens, bool important);
  void AddBackgroundSize(TVellumCssTokenSpan tokens, bool important);

  // Font, text, list, flex and grid rules.
  void AddListStyle(TVellumCssTokenSpan tokens, std::string_view base_url, bool important);
  void AddFont(TVellumCssTokenSpan tokens, bool important);
  void AddTextDecoration(TVellumCssTokenSpan tokens, bool important);
  void AddTextDecorationLine(TVellumCssTokenSpan tokens, bool important);
  void AddTextEmphasis(TVellumCssTokenSpan tokens, bool important);
  void AddTextEmphasisPosition(TVellumCssTokenSpan tokens, bool important);
  void AddFlex(TVellumCssTokenSpan tokens, bool important);
  void AddFlexFlow(TVellumCssTokenSpan tokens, bool important);
  void AddGridLines(int32_t id, TVellumCssTokenSpan tokens, bool important);
  void AddGridTemplate(int32_t id, TVellumCssTokenSpan tokens, bool important);
  void AddAlignment(int32_t id, TVellumCssTokenSpan tokens, bool important);

  // One declared value: owned by this style (Owned set, the same pointer) or
  // shared with a frozen rule style.
  struct TSlot {
    int32_t Id;
    const TVellumPropertyValue* Value;
    TVellumPropertyValue* Owned;
  };
  // In insertion order; the identifiers are scanned in place.
  // From the size-class pools: nearly every element's declared style makes
  // one, with room for kFirstEntries.
  static constexpr size_t kFirstEntries = 16;
  std::vector<TSlot, TVellumPoolAllocator<TSlot>> entries_;
  // The values this style owns (kept in place when replaced).
  std::vector<std::unique_ptr<TVellumPropertyValue>> owned_;
  // One bit per identifier modulo 64: most lookups are of absent properties.
  uint64_t id_bits_ = 0;
  // id -> position in entries_, built once the style grows past a few dozen entries.
  std::unordered_map<int32_t, size_t> index_;
  bool frozen_ = false;
  // Set once a value waiting for var() substitution was stored (it may have
  // been replaced since): without it ResolveVars has nothing to do.
  bool may_have_vars_ = false;
  // Installed only while ResolveRelativeCalc runs on this style.
  const TVellumUnitContext* units_ = nullptr;
};

// True when a function named var (any ASCII case) occurs at any depth.
bool HasVarFunction(TVellumCssTokenSpan tokens);
// True when a calc() at any depth holds a font- or viewport-relative unit.
bool HasRelativeCalc(TVellumCssTokenSpan tokens);
// The arguments of var(): a "--" name, optionally "," and a valid fallback.
bool IsValidVarArgs(TVellumCssTokenSpan arguments);

}  // namespace orvelle
