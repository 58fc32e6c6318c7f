/*
 * Parses media query lists into trees and evaluates those trees against the host's features.
 * Tokens are grouped into component values, stripped of whitespace and split at commas;
 * MediaParser then turns each part into one query, recursing through brackets. Lengths, ratios and
 * resolutions become plain numbers while parsing, so evaluation only compares doubles. Input that
 * cannot be read becomes either an unknown result or a "not all" query, and parsing itself does
 * not fail. Results stay three-valued up to the query list, where only a true query counts as a
 * match.
 */
#include "html/css/media_query.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "html/base/text_helpers.h"
#include "html/css/css_parser.h"
#include "html/css/css_tokenizer.h"
#include "html/css/string_id.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The table is built on first use and not changed afterwards, so references to its entries stay
// valid while the program runs. Names are stored in lower case without min- or max-, which is why
// callers must normalise a name before the lookup. A feature added here also needs a branch in
// TVellumMediaFeature::Evaluate, or it parses but is false on every host.
const std::unordered_map<std::string, TMfInfo>& FeatureTable() {
  static const std::unordered_map<std::string, TMfInfo> table = [] {
    std::unordered_map<std::string, TMfInfo> t;
    using enum TVellumMediaFeatureKind;
    using enum TVellumMediaValueType;
    const auto add = [&](const char* name, TVellumMediaFeatureKind kind, TVellumMediaValueType type,
                         std::vector<int32_t> keywords = {}) {
      t.emplace(name, TMfInfo{kind, type, std::move(keywords), 1});
    };
    add("width", mfRange, mvLength);
    add("height", mfRange, mvLength);
    add("aspect-ratio", mfRange, mvRatio);
    add("orientation", mfDiscrete, mvKeyword, {vsid_portrait, vsid_landscape});
    add("resolution", mfRange, mvResolution);
    add("color", mfRange, mvInteger);
    add("color-index", mfRange, mvInteger);
    add("monochrome", mfRange, mvInteger);
    add("device-width", mfRange, mvLength);
    add("device-height", mfRange, mvLength);
    add("device-aspect-ratio", mfRange, mvRatio);
    return t;
  }();
  return table;
}

// Unknown stays unknown when negated. That way "not (foo)" does not start to match merely because
// foo is not a known feature.
TVellumMediaResult Not(TVellumMediaResult v) {
  switch (v) {
    case TVellumMediaResult::mrFalse:
      return TVellumMediaResult::mrTrue;
    case TVellumMediaResult::mrTrue:
      return TVellumMediaResult::mrFalse;
    case TVellumMediaResult::mrUnknown:
      break;
  }
  return v;
}

// Media Queries 4, 3.1: every white-space token goes, except one between a
// "<" or ">" and a following "=", so that "< =" never reads as "<=".
bool KeepBeforeEquals(const TVellumCssToken* previous, const TVellumCssToken* next) {
  return previous != nullptr && next != nullptr &&
         (previous->Kind == '<' || previous->Kind == '>') && next->Kind == '=';
}

// Openers have already been paired into blocks, so a closing bracket still present as a token has
// no partner. Blocks and functions are searched recursively, and an empty span counts as balanced.
bool IsBalanced(TVellumCssTokenSpan tokens) {
  for (const auto& t : tokens) {
    const auto k = t->Kind;
    if (k == ')' || k == ']' || k == '}' || k == kCssBadString || k == kCssBadUrl) return false;
    if (t->HasChildren() && !IsBalanced(t->Children)) return false;
  }
  return true;
}

// Recursive descent over one level of component values; the contents of each bracket get a parser
// of their own. Positions are passed by reference, so callers compare them with the size to detect
// leftover tokens. The parser only views the tokens, and their owner must outlive it.
class MediaParser {
 public:
  explicit MediaParser(TVellumCssTokenSpan tokens) : t_(tokens) {}

  // Gives null past the end, so look-ahead such as At(index + 2) needs no bounds check first.
  const TVellumCssToken* At(size_t i) const { return i < t_.size() ? t_[i].get() : nullptr; }
  size_t Size() const { return t_.size(); }

  // A condition from Index; "or" only when allowed.
  std::unique_ptr<TVellumMediaCondition> Condition(size_t& index, bool allow_or) {
    auto c = std::make_unique<TVellumMediaCondition>();
    // "not" takes exactly one bracketed item and no connector. In "not print" the item is missing,
    // so this returns null and leaves the index alone, and Query goes on to read the words as a
    // negated media type.
    if (IdentText(At(index)) == "not") {
      size_t i = index + 1;
      TVellumMediaInParens item;
      if (!InParens(At(i), item)) return nullptr;
      c->Op = vsid_not;
      c->Items.push_back(std::move(item));
      index = i + 1;
      return c;
    }
    TVellumMediaInParens first;
    if (!InParens(At(index), first)) return nullptr;
    c->Items.push_back(std::move(first));
    ++index;
    int32_t connector = 0;
    while (index < t_.size()) {
      const std::string word = IdentText(At(index));
      const int32_t op = word == "and" ? vsid_and : word == "or" ? vsid_or : 0;
      // One level cannot mix connectors. In "(a) and (b) or (c)" the loop stops at "or" with index
      // 3 of 5, and the caller rejects the whole text because tokens remain.
      if (op == 0 || (op == vsid_or && !allow_or) || (connector != 0 && op != connector)) break;
      TVellumMediaInParens next;
      if (!InParens(At(index + 1), next)) break;  // ends before the connector
      connector = op;
      c->Items.push_back(std::move(next));
      index += 2;
    }
    if (connector != 0) c->Op = connector;
    return c;
  }

 private:
  // Media-in-parens: one component value.
  static bool InParens(const TVellumCssToken* t, TVellumMediaInParens& out) {
    if (t == nullptr) return false;
    if (t->Kind == kCssFunctionComponent) {
      if (!IsBalanced(t->Children)) return false;
      out.Kind = TVellumMediaInParensKind::mpGeneralEnclosed;
      return true;
    }
    if (t->Kind != kCssParenBlock) return false;
    MediaParser inner(t->Children);
    size_t i = 0;
    // The component values nest within the parser's cap, so this recursion does too.
    if (auto c = inner.Condition(i, true); c && i == inner.Size()) {
      out.Kind = TVellumMediaInParensKind::mpCondition;
      out.Condition = std::move(c);
      return true;
    }
    if (auto f = inner.Feature()) {
      out.Kind = TVellumMediaInParensKind::mpFeature;
      out.Feature = std::move(f);
      return true;
    }
    if (t->Children.empty() || IsBalanced(t->Children)) {
      out.Kind = TVellumMediaInParensKind::mpGeneralEnclosed;
      return true;
    }
    return false;
  }

  // A value at Index: an ident, a number, a dimension, or number "/" number.
  bool Value(size_t& index, const TMfInfo& info, double& value) const {
    const TVellumCssToken* t = At(index);
    if (t == nullptr) return false;
    // The ratio is looked for before a single value; otherwise "16/9" would be read as 16 and
    // leave "/9" behind. The index moves past all three tokens, and a feature that does not take
    // ratios refuses the form.
    const bool ratio = t->Kind == kCssNumber && t->Number >= 0 && DelimChar(At(index + 1)) == '/' &&
                       At(index + 2) != nullptr && At(index + 2)->Kind == kCssNumber &&
                       At(index + 2)->Number >= 0;
    if (ratio) {
      if (info.ValueType != TVellumMediaValueType::mvRatio) return false;
      const double d = At(index + 2)->Number;
      // A zero denominator gives infinity instead of a division, so "1/0" is larger than the ratio
      // of any real screen.
      value = d == 0 ? kInfinity : t->Number / d;
      index += 3;
      return true;
    }
    if (!Convert(t, info, value)) return false;
    ++index;
    return true;
  }

  // Brings a single token to the unit that evaluation compares in: px for lengths, dots per inch
  // for resolutions, the string id for keywords. It returns false when the token does not suit the
  // feature's value type.
  static bool Convert(const TVellumCssToken* t, const TMfInfo& info, double& value) {
    const std::string unit = t->Kind == kCssDimension ? LowerCaseAscii(t->Text) : std::string();
    switch (info.ValueType) {
      case TVellumMediaValueType::mvLength: {
        if (t->Kind == kCssNumber) {
          // Zero is the only length allowed without a unit: "width: 0" is accepted, "width: 600"
          // is not.
          if (t->Number != 0) return false;
          value = 0;
          return true;
        }
        if (t->Kind != kCssDimension) return false;
        // Pixels per unit. Font-relative units use fixed sizes, not the document's fonts, so 40em
        // is 40 * 16 = 640 px.
        static const std::unordered_map<std::string, long double> kFactors = {
            {"px", 1.0L},   {"in", 96.0L},         {"cm", 96.0L / 2.54L}, {"mm", 96.0L / 25.4L},
            {"em", 16.0L},  {"rem", 16.0L},        {"pc", 16.0L},         {"ex", 8.0L},
            {"ch", 8.0L},   {"pt", 96.0L / 72.0L}, {"vw", 1.0L},          {"vh", 1.0L},
            {"vmin", 1.0L}, {"vmax", 1.0L}};
        // Viewport units keep their number: 50vw compares the width with 50 px.
        const auto it = kFactors.find(unit);
        if (it == kFactors.end()) return false;
        value = static_cast<double>(t->Number * it->second);
        return true;
      }
      case TVellumMediaValueType::mvRatio:
        if (t->Kind != kCssNumber || t->Number < 0) return false;
        value = t->Number;
        return true;
      case TVellumMediaValueType::mvResolution:
        if (t->Kind == kCssIdent && EqualsLowerAscii(t->Text, "infinite")) {
          value = kInfinity;
          return true;
        }
        if (t->Kind != kCssDimension || t->Number < 0) return false;
        // Everything ends up in dots per inch: 2dppx becomes 192 and 100dpcm becomes 254. The
        // Resolution of the host's features is compared directly with this number and so has to be
        // in the same unit.
        if (unit == "dpi") {
          value = t->Number;
        } else if (unit == "dpcm") {
          value = t->Number * 2.54;
        } else if (unit == "dppx" || unit == "x") {
          value = t->Number * 96.0;
        } else {
          return false;
        }
        return true;
      case TVellumMediaValueType::mvInteger:
        if (t->Kind != kCssNumber) return false;
        value = t->Number;
        return true;
      case TVellumMediaValueType::mvKeyword: {
        if (t->Kind != kCssIdent) return false;
        const int32_t id = InternStringId(t->Text);
        // Only keywords listed for the feature are accepted. The id travels as a number and ends
        // up in a float, which holds whole numbers exactly up to 16777216.
        for (const int32_t k : info.Keywords) {
          if (k == id) {
            value = id;
            return true;
          }
        }
        return false;
      }
    }
    return false;
  }

  // "=", "<", "<=", ">", ">=" at Index (two adjacent tokens for "<=" and ">=").
  bool Operator(size_t& index, TVellumMediaComparison& op) const {
    using enum TVellumMediaComparison;
    const char c = DelimChar(At(index));
    const bool eq = DelimChar(At(index + 1)) == '=';
    if (c == '=') {
      op = mcEqual;
      ++index;
    } else if (c == '<') {
      op = eq ? mcLessEqual : mcLess;
      index += eq ? 2 : 1;
    } else if (c == '>') {
      op = eq ? mcGreaterEqual : mcGreater;
      index += eq ? 2 : 1;
    } else {
      return false;
    }
    return true;
  }

  // Mirrors a comparison whose sides are swapped: "600px < width" is stored as width > 600.
  // Equality reads the same from both sides and passes through unchanged.
  static TVellumMediaComparison Flip(TVellumMediaComparison op) {
    using enum TVellumMediaComparison;
    switch (op) {
      case mcLessEqual:
        return mcGreaterEqual;
      case mcGreaterEqual:
        return mcLessEqual;
      case mcLess:
        return mcGreater;
      case mcGreater:
        return mcLess;
      default:
        return op;
    }
  }

  // A range feature's name at Index.
  bool RangeName(size_t index, std::string& name) const {
    const TVellumCssToken* t = At(index);
    if (t == nullptr || t->Kind != kCssIdent) return false;
    name = LowerCaseAscii(t->Text);
    if (name == "infinite") return false;
    const TMfInfo& info = MediaFeatureInfo(name);
    return info.Valid && info.Kind == TVellumMediaFeatureKind::mfRange;
  }

 public:
  // The contents of a "(" block as a feature test.
  std::unique_ptr<TVellumMediaFeature> Feature() const {
    auto f = std::make_unique<TVellumMediaFeature>();
    const TVellumCssToken* first = At(0);
    if (first == nullptr) return nullptr;
    // Boolean form.
    if (t_.size() == 1 && first->Kind == kCssIdent) {
      f->Name = LowerCaseAscii(first->Text);
      const TMfInfo& info = MediaFeatureInfo(f->Name);
      if (!info.Valid) return nullptr;
      // The bare name tests for "not zero", or "not none" for keyword features: "(color)" becomes
      // color != 0 and is false on a device whose Color is 0.
      f->Value1 =
          info.ValueType == TVellumMediaValueType::mvKeyword ? static_cast<float>(vsid_none) : 0;
      f->Op1 = TVellumMediaComparison::mcNotEqual;
      return f;
    }
    // Plain form: name ":" value.
    if (first->Kind == kCssIdent && DelimChar(At(1)) == ':') {
      std::string name = LowerCaseAscii(first->Text);
      TVellumMediaComparison op = TVellumMediaComparison::mcEqual;
      bool prefixed = false;
      // The length check makes sure that something remains after the prefix is cut. The second
      // letter tells the two apart: "min-width: 600px" becomes width >= 600 and "max-width: 600px"
      // becomes width <= 600.
      if (name.size() >= 5 &&
          (name.compare(0, 4, "min-") == 0 || name.compare(0, 4, "max-") == 0)) {
        op = name[1] == 'i' ? TVellumMediaComparison::mcGreaterEqual
                            : TVellumMediaComparison::mcLessEqual;
        name.erase(0, 4);
        prefixed = true;
      }
      const TMfInfo& info = MediaFeatureInfo(name);
      // A prefix makes sense only for features with an order, so "min-orientation" is refused even
      // though "orientation" is known.
      if (!info.Valid || (prefixed && info.Kind != TVellumMediaFeatureKind::mfRange))
        return nullptr;
      size_t i = 2;
      double v;
      if (!Value(i, info, v) || i != t_.size()) return nullptr;
      f->Name = name;
      f->Op1 = op;
      f->Value1 = static_cast<float>(v);
      return f;
    }
    // Range forms.
    std::string name;
    TVellumMediaComparison op1, op2;
    double v1, v2;
    size_t i = 0;
    if (RangeName(0, name)) {
      i = 1;
      if (Operator(i, op1) && Value(i, MediaFeatureInfo(name), v1) && i == t_.size()) {
        f->Name = name;
        f->Op1 = op1;
        f->Value1 = static_cast<float>(v1);
        return f;
      }
      return nullptr;
    }
    // value op name [op value]: the value's type is the feature's, found after it.
    for (size_t name_at = 1; name_at < t_.size(); ++name_at) {
      if (!RangeName(name_at, name)) continue;
      const TMfInfo& info = MediaFeatureInfo(name);
      i = 0;
      if (!Value(i, info, v1) || !Operator(i, op1) || i != name_at) return nullptr;
      i = name_at + 1;
      if (i == t_.size()) {
        f->Name = name;
        f->Op1 = Flip(op1);
        f->Value1 = static_cast<float>(v1);
        return f;
      }
      if (!Operator(i, op2) || !Value(i, info, v2) || i != t_.size()) return nullptr;
      using enum TVellumMediaComparison;
      // Both comparisons must point the same way, so "400px < width > 700px" is refused, as is a
      // pair containing "=".
      const bool less =
          (op1 == mcLess || op1 == mcLessEqual) && (op2 == mcLess || op2 == mcLessEqual);
      const bool greater = (op1 == mcGreater || op1 == mcGreaterEqual) &&
                           (op2 == mcGreater || op2 == mcGreaterEqual);
      if (!less && !greater) return nullptr;
      f->Name = name;
      f->Value1 = static_cast<float>(v1);
      // Unlike the one-sided form, the first operator is not flipped: Evaluate puts Value1 on the
      // left when there are two comparisons.
      f->Op1 = op1;
      f->Op2 = op2;
      f->Value2 = static_cast<float>(v2);
      return f;
    }
    return nullptr;
  }

  // One comma-separated part; a part that does not parse stays "not all".
  TVellumMediaQuery Query() {
    TVellumMediaQuery q;
    size_t i = 0;
    // A bare condition is tried before a media type so that "not (color)" negates the condition
    // itself and leaves the query's own Negated flag at 0.
    if (auto c = Condition(i, true); c && i == t_.size()) {
      q.Negated = 0;
      q.MediaType = TVellumMediaType::All;
      q.Condition = std::move(c);
      return q;
    }
    i = 0;
    bool negated = false;
    const std::string lead = IdentText(At(0));
    if (lead == "not" || lead == "only") {
      negated = lead == "not";
      ++i;
    }
    const TVellumCssToken* type = At(i);
    if (type == nullptr || type->Kind != kCssIdent) return q;
    const std::string name = LowerCaseAscii(type->Text);
    // These words belong to the grammar and cannot serve as a media type. Other identifiers are
    // accepted, known or not.
    if (name.empty() || InValueList(name, "only;not;and;or;layer", ';')) return q;
    ++i;
    std::unique_ptr<TVellumMediaCondition> condition;
    if (i < t_.size()) {
      if (IdentText(At(i)) != "and") return q;
      ++i;
      // After a media type "or" is not allowed at the top level. "screen and (a) or (b)" stops at
      // "or", leaves tokens over and stays "not all".
      condition = Condition(i, false);
      if (!condition || i != t_.size()) return q;
    }
    q.Negated = negated ? 1 : 0;
    // The names follow the enum's order after Unknown, hence the added 1: "speech", the eleventh
    // name, becomes 11, the number the header's static_assert ties to Speech.
    q.MediaType = static_cast<TVellumMediaType>(ValueIndex(name, kMediaTypes, -1, ';') + 1);
    q.Condition = std::move(condition);
    return q;
  }

 private:
  TVellumCssTokenSpan t_;
};

}  // namespace

const TMfInfo& MediaFeatureInfo(std::string_view name) {
  static const TMfInfo kInvalid;
  const auto& table = FeatureTable();
  const auto it = table.find(std::string(name));
  return it == table.end() ? kInvalid : it->second;
}

// The tolerance absorbs rounding, such as 16/9 kept as a float but computed as a double for the
// screen. Near-equal values satisfy the inclusive comparisons and fail the strict ones.
bool CompareMediaValues(double left, TVellumMediaComparison op, double right) {
  using enum TVellumMediaComparison;
  const bool equal = std::fabs(left - right) < 0.00001;
  switch (op) {
    case mcLessEqual:
      return equal || left <= right;
    case mcGreaterEqual:
      return equal || left >= right;
    case mcNotEqual:
      return !equal;
    case mcLess:
      return !equal && left < right;
    case mcEqual:
      return equal;
    case mcGreater:
      return !equal && left > right;
    case mcNone:
      break;
  }
  return false;
}

// Picks the host value by name and compares it with the parsed one. The result is true or false,
// never unknown, so a test that is false here turns true under a surrounding "not".
bool TVellumMediaFeature::Evaluate(const TVellumMediaFeatures& f) const {
  double x;
  if (Name == "width") {
    x = f.Width;
  } else if (Name == "height") {
    x = f.Height;
  } else if (Name == "device-width") {
    x = f.DeviceWidth;
  } else if (Name == "device-height") {
    x = f.DeviceHeight;
  } else if (Name == "resolution") {
    x = f.Resolution;
  } else if (Name == "color") {
    x = f.Color;
  } else if (Name == "color-index") {
    x = f.ColorIndex;
  } else if (Name == "monochrome") {
    x = f.Monochrome;
  } else if (Name == "orientation") {
    // A square viewport counts as portrait.
    x = f.Height < f.Width ? vsid_landscape : vsid_portrait;
  } else if (Name == "aspect-ratio") {
    // Without a height there is no ratio to compare, so the test is simply false and the division
    // is avoided.
    if (f.Height == 0) return false;
    x = static_cast<double>(f.Width) / f.Height;
  } else if (Name == "device-aspect-ratio") {
    if (f.DeviceHeight == 0) return false;
    x = static_cast<double>(f.DeviceWidth) / f.DeviceHeight;
  } else {
    return false;
  }
  if (Op2 == TVellumMediaComparison::mcNone) return CompareMediaValues(x, Op1, Value1);
  // For "400px <= width <= 700px" and a width of 500 this checks 400 <= 500 and then 500 <= 700.
  return CompareMediaValues(Value1, Op1, x) && CompareMediaValues(x, Op2, Value2);
}

TVellumMediaResult TVellumMediaInParens::Evaluate(const TVellumMediaFeatures& features) const {
  using enum TVellumMediaResult;
  if (Kind == TVellumMediaInParensKind::mpFeature && Feature) {
    return Feature->Evaluate(features) ? mrTrue : mrFalse;
  }
  if (Kind == TVellumMediaInParensKind::mpCondition && Condition) {
    return Condition->Evaluate(features);
  }
  return mrUnknown;
}

// A single item without a connector keeps this "and", and an "and" of one item returns that item's
// own result.
TVellumMediaCondition::TVellumMediaCondition() : Op(vsid_and) {}

// Three-valued logic: a true item decides an "or" and a false item decides an "and", whatever else
// is unknown. Otherwise one unknown item makes the result unknown. With no items "and" is true,
// "or" false and "not" unknown.
TVellumMediaResult TVellumMediaCondition::Evaluate(const TVellumMediaFeatures& features) const {
  using enum TVellumMediaResult;
  if (Op == vsid_not) return Items.empty() ? mrUnknown : Not(Items[0].Evaluate(features));
  if (Op == vsid_or) {
    TVellumMediaResult r = mrFalse;
    for (const auto& item : Items) {
      const TVellumMediaResult v = item.Evaluate(features);
      if (v == mrTrue) return mrTrue;
      if (v == mrUnknown) r = mrUnknown;
    }
    return r;
  }
  TVellumMediaResult r = mrTrue;
  for (const auto& item : Items) {
    const TVellumMediaResult v = item.Evaluate(features);
    if (v == mrFalse) return mrFalse;
    if (v == mrUnknown) r = mrUnknown;
  }
  return r;
}

TVellumMediaResult TVellumMediaQuery::Evaluate(const TVellumMediaFeatures& features) const {
  using enum TVellumMediaResult;
  TVellumMediaResult r;
  if (MediaType == TVellumMediaType::All) {
    r = mrTrue;
  } else if (MediaType == TVellumMediaType::Print || MediaType == TVellumMediaType::Screen) {
    r = MediaType == features.MediaType ? mrTrue : mrFalse;
  } else {
    r = mrFalse;
  }
  if (r == mrTrue && Condition) {
    const TVellumMediaResult c = Condition->Evaluate(features);
    r = c == mrFalse ? mrFalse : c;
  }
  // Negation covers type and condition together. On a screen "not print and (color)" is true
  // without the condition being looked at.
  return Negated ? Not(r) : r;
}

bool TVellumMediaQueryList::Evaluate(const TVellumMediaFeatures& features) const {
  if (Queries.empty()) return true;
  for (const auto& q : Queries) {
    // Unknown counts as no match here, the point where three values become two.
    if (q.Evaluate(features) == TVellumMediaResult::mrTrue) return true;
  }
  return false;
}

void TVellumMediaQueryListList::Add(std::unique_ptr<TVellumMediaQueryList> list) {
  // The raw pointer has to be taken before the move, which leaves the unique_ptr null.
  lists_.push_back(list.get());
  owned_.push_back(std::move(list));
}

void TVellumMediaQueryListList::AddShared(const TVellumMediaQueryList* list) {
  lists_.push_back(list);
}

// Moving the unique_ptrs does not move the lists themselves, so the raw pointers in lists_ stay
// usable for as long as the new owner keeps the lists alive.
std::vector<std::unique_ptr<TVellumMediaQueryList>> TVellumMediaQueryListList::ReleaseOwned() {
  return std::move(owned_);
}

bool TVellumMediaQueryListList::Matches(const TVellumMediaFeatures& features) const {
  for (const auto* list : lists_) {
    if (!list->Evaluate(features)) return false;
  }
  return true;
}

bool TVellumMediaQueryListList::Evaluate(const TVellumMediaFeatures& features) {
  const bool result = Matches(features);
  // The stored result starts as false, so a first evaluation that gives false reports no change.
  const bool changed = result != result_;
  result_ = result;
  return changed;
}

std::unique_ptr<TVellumMediaQueryList> ParseMediaQueryList(std::string_view text) {
  return ParseMediaQueryList(TokenizeCss(text));
}

std::unique_ptr<TVellumMediaQueryList> ParseMediaQueryList(TVellumCssTokenSpan tokens) {
  TVellumCssTokenList values;
  CopyTokens(tokens, values);
  // Grouping has to come before the split at commas, so that a comma inside brackets or a function
  // stays within its block and does not start a new query.
  ParseComponentValues(values);
  RemoveWhitespaceTokens(values, KeepBeforeEquals);
  auto list = std::make_unique<TVellumMediaQueryList>();
  // An empty list matches, whereas Query on no tokens would give "not all", so empty input must
  // return before any query is made.
  if (values.empty()) return list;
  for (const TVellumCssTokenSpan part : SplitTokensByComma(values)) {
    list->Queries.push_back(MediaParser(part).Query());
  }
  return list;
}

}  // namespace orvelle
