#pragma once

#include <algorithm>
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

// The three-valued results of media conditions (Media Queries 4, 3.2).
enum class TVellumMediaResult : uint8_t { mrFalse, mrTrue, mrUnknown };

// Comparisons: left value, comparison, right value. mcNone stands for no
// second comparison.
enum class TVellumMediaComparison : int32_t {
  mcNone = 0,
  mcLessEqual = 1,
  mcGreaterEqual = 2,
  mcNotEqual = 3,
  mcLess = '<',
  mcEqual = '=',
  mcGreater = '>'
};

// The media type names in the order of TVellumMediaType after Unknown.
inline constexpr std::string_view kMediaTypes =
    "all;print;screen;tty;tv;projection;handheld;braille;embossed;aural;speech";
static_assert(std::count(kMediaTypes.begin(), kMediaTypes.end(), ';') + 1 ==
              static_cast<int>(TVellumMediaType::Speech));

// How a media feature compares: by range (min-/max- prefixes and range
// syntax allowed) or only for equality.
enum class TVellumMediaFeatureKind : uint8_t { mfRange, mfDiscrete };
// The kind of value a media feature takes.
enum class TVellumMediaValueType : uint8_t {
  mvLength,
  mvRatio,
  mvResolution,
  mvInteger,
  mvKeyword
};

// One known media feature.
struct TMfInfo {
  TVellumMediaFeatureKind Kind = TVellumMediaFeatureKind::mfRange;
  TVellumMediaValueType ValueType = TVellumMediaValueType::mvLength;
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
  TVellumMediaComparison Op1 = TVellumMediaComparison::mcNone;
  TVellumMediaComparison Op2 = TVellumMediaComparison::mcNone;

  bool Evaluate(const TVellumMediaFeatures& features) const;
};

struct TVellumMediaCondition;

// What a media-in-parens holds: a feature test, a nested condition, or
// something else in balanced brackets (unknown when evaluated).
enum class TVellumMediaInParensKind : uint8_t { mpFeature, mpCondition, mpGeneralEnclosed };

struct TVellumMediaInParens {
  TVellumMediaInParensKind Kind = TVellumMediaInParensKind::mpGeneralEnclosed;
  std::unique_ptr<TVellumMediaFeature> Feature;
  std::unique_ptr<TVellumMediaCondition> Condition;

  TVellumMediaResult Evaluate(const TVellumMediaFeatures& features) const;
};

struct TVellumMediaCondition {
  int32_t Op;  // string id of "not", "and" or "or"
  std::vector<TVellumMediaInParens> Items;

  TVellumMediaCondition();
  TVellumMediaResult Evaluate(const TVellumMediaFeatures& features) const;
};

struct TVellumMediaQuery {
  // A new query is "not all": it never matches.
  uint8_t Negated = 1;
  TVellumMediaType MediaType = TVellumMediaType::All;
  std::unique_ptr<TVellumMediaCondition> Condition;

  TVellumMediaResult Evaluate(const TVellumMediaFeatures& features) const;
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

// Compares Left with Right; values closer than 1e-5 are equal. mcNone is
// never true.
bool CompareMediaValues(double left, TVellumMediaComparison op, double right);

}  // namespace orvelle
