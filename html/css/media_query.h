#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/css_token.h"
#include "html/css/value_records.h"

namespace orvelle {

// Media queries after Media Queries Level 4: parsed from a media attribute
// or the prelude of a media rule, evaluated against the host's features.

// Three-valued results.
inline constexpr uint8_t kMediaFalse = 0;
inline constexpr uint8_t kMediaTrue = 1;
inline constexpr uint8_t kMediaUnknown = 2;

// Comparison codes: left value, code, right value.
inline constexpr int32_t kMediaLessEqual = 1;
inline constexpr int32_t kMediaGreaterEqual = 2;
inline constexpr int32_t kMediaNotEqual = 3;
inline constexpr int32_t kMediaLess = 60;
inline constexpr int32_t kMediaEqual = 61;
inline constexpr int32_t kMediaGreater = 62;

// Media types: 0 unknown, then the positions in this list plus 1 (3 screen).
inline constexpr std::string_view kMediaTypes =
    "all;print;screen;tty;tv;projection;handheld;braille;embossed;aural;speech";

// One known media feature.
struct TMfInfo {
  uint8_t Kind = 0;       // 0 range, 1 discrete
  uint8_t ValueType = 0;  // 0 length, 1 ratio, 2 resolution, 3 integer, 4 keyword
  std::vector<int32_t> Keywords;
  uint8_t Valid = 0;
};
// The table entry of a feature name (lower-case, no min-/max- prefix);
// Valid 0 when the name is unknown.
const TMfInfo& MediaFeatureInfo(std::string_view name);

struct TVellumMediaFeature {
  std::string Name;  // lower-case, without a min-/max- prefix
  float Value1 = 0;
  float Value2 = 0;
  int32_t Op1 = 0;
  int32_t Op2 = 0;  // 0 when there is no second comparison

  bool Evaluate(const TVellumMediaFeatures& features) const;
};

struct TVellumMediaCondition;

struct TVellumMediaInParens {
  static constexpr uint8_t kFeature = 0;
  static constexpr uint8_t kCondition = 1;
  static constexpr uint8_t kGeneralEnclosed = 2;

  uint8_t Kind = kGeneralEnclosed;
  std::unique_ptr<TVellumMediaFeature> Feature;
  std::unique_ptr<TVellumMediaCondition> Condition;

  uint8_t Evaluate(const TVellumMediaFeatures& features) const;
};

struct TVellumMediaCondition {
  int32_t Op;  // string id of "not", "and" or "or"
  std::vector<TVellumMediaInParens> Items;

  TVellumMediaCondition();
  uint8_t Evaluate(const TVellumMediaFeatures& features) const;
};

struct TVellumMediaQuery {
  // A new query is "not all": it never matches.
  uint8_t Negated = 1;
  int32_t MediaType = 1;
  std::unique_ptr<TVellumMediaCondition> Condition;

  uint8_t Evaluate(const TVellumMediaFeatures& features) const;
};

// Comma-separated alternatives; an empty list matches.
struct TVellumMediaQueryList {
  std::vector<TVellumMediaQuery> Queries;

  bool Evaluate(const TVellumMediaFeatures& features) const;
};

// The media conditions a rule sits under: every list must hold.
class TVellumMediaQueryListList {
 public:
  // Adds a list this object owns.
  void Add(std::unique_ptr<TVellumMediaQueryList> list);
  // Adds a list someone else (a style sheet) owns.
  void AddShared(const TVellumMediaQueryList* list);
  // Hands the owned lists to a new owner; they stay in Lists().
  std::vector<std::unique_ptr<TVellumMediaQueryList>> ReleaseOwned();

  const std::vector<const TVellumMediaQueryList*>& Lists() const { return lists_; }
  // The stored result (false before the first evaluation).
  bool IsUsed() const { return result_; }
  // True when every list holds under Features (no list: true).
  bool Matches(const TVellumMediaFeatures& features) const;
  // Evaluates, stores the result and reports whether it changed.
  bool Evaluate(const TVellumMediaFeatures& features);

 private:
  std::vector<const TVellumMediaQueryList*> lists_;
  std::vector<std::unique_ptr<TVellumMediaQueryList>> owned_;
  bool result_ = false;
};

// Never null: an empty text gives an empty list (which matches); a part that
// does not parse is a "not all" query.
std::unique_ptr<TVellumMediaQueryList> ParseMediaQueryList(std::string_view text);
std::unique_ptr<TVellumMediaQueryList> ParseMediaQueryList(TVellumCssTokenSpan tokens);

// Compares Left with Right by a comparison code; values closer than 1e-5
// are equal.
bool CompareMediaValues(double left, int32_t op, double right);

}  // namespace orvelle
