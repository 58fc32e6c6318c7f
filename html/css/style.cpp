/*
 * Stores the property values of a style and turns declarations into them. Text is parsed to tokens
 * and split into declarations, and AddProperty either keeps a value as raw tokens, when it has
 * var() or a relative calc() that cannot be computed yet, or passes it on to SetInherit or
 * Dispatch. ResolveVars and ResolveRelativeCalc later send the raw tokens through AddProperty
 * again. ResolveVars has to come first, since a var() can expand to a relative calc(). Values are
 * either owned by the style or borrowed from a frozen one through Combine.
 */
#include "html/css/style.h"

#include <algorithm>

#include "html/base/text_helpers.h"
#include "html/css/css_parser.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/css/style_element.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace {

// Styles of rules are small: below this many entries a linear scan beats a
// hash index.
constexpr size_t kIndexThreshold = 64;
constexpr size_t kNoIndex = static_cast<size_t>(-1);

// min_length must be at least 2, as two characters are read. A var() argument asks for 3, which
// refuses a bare --, while AddProperty asks for 2.
bool IsCustomName(std::string_view name, size_t min_length) {
  return name.size() >= min_length && name[0] == '-' && name[1] == '-';
}

bool IsFunctionNamed(const TVellumCssToken& t, std::string_view lower_name) {
  return t.Kind == kCssFunctionComponent && EqualsLowerAscii(t.Text, lower_name);
}

bool HasRelativeUnit(TVellumCssTokenSpan tokens) {
  for (const auto& t : tokens) {
    // The unit is folded first, so 2EM counts like 2em. Percentages and absolute units are not in
    // the list.
    if (t->Kind == kCssDimension &&
        InValueList(LowerCaseAscii(t->Text), "em;rem;ex;ch;vw;vh;vmin;vmax", ';')) {
      return true;
    }
    if (t->HasChildren() && HasRelativeUnit(t->Children)) return true;
  }
  return false;
}

// var() substitution for one value. Names are expanded depth first; the
// chain holds the names being expanded, so a cycle is a name met again on
// it, while a name used twice side by side is fine.
class VarExpansion {
 public:
  // The chain starts with the property being resolved, so a value that refers to its own property
  // is already a cycle.
  VarExpansion(const TVellumStyleElement& element, int32_t own_id) : element_(element) {
    chain_.push_back(own_id);
  }

  // On false the whole value is unusable: out may hold part of the result and has to be dropped.
  bool Expand(TVellumCssTokenSpan in, TVellumCssTokenList& out, int nesting) {
    for (const auto& t : in) {
      if (IsFunctionNamed(*t, "var")) {
        // The replacement is spliced in where var() stood, so the nesting level does not rise.
        if (!Substitute(t->Children, out, nesting)) return false;
        continue;
      }
      // Counted over the whole expansion. Properties that each use the previous one twice double
      // the result at every step, so ten steps already give 1024 copies.
      if (++tokens_ > kMaxVarResultTokens) return false;
      if (t->HasChildren()) {
        // The result stays within the parser's nesting cap, so every later
        // walk over it does too.
        if (nesting >= kMaxCssNesting) return false;
        // The outer token is copied without its children, which are expanded into the copy because
        // they may hold var() themselves.
        auto copy = std::make_unique<TVellumCssToken>(t->Kind, t->Text);
        copy->SourceText = t->SourceText;
        if (!Expand(t->Children, copy->Children, nesting + 1)) return false;
        out.push_back(std::move(copy));
      } else {
        out.push_back(CloneToken(t.get()));
      }
    }
    return true;
  }

 private:
  bool Substitute(TVellumCssTokenSpan args, TVellumCssTokenList& out, int nesting) {
    if (!IsValidVarArgs(args)) return false;
    const int32_t name = InternStringId(args[0]->Text);
    if (std::find(chain_.begin(), chain_.end(), name) != chain_.end()) return false;
    // The chain includes the starting property, so up to kMaxVarNesting names can be open below
    // it.
    if (static_cast<int>(chain_.size()) > kMaxVarNesting) return false;
    if (++substitutions_ > kMaxVarSubstitutions) return false;
    if (const TVellumCssTokenList* value = element_.GetCustomProperty(name)) {
      // The name is on the chain just while its value is expanded, and is taken off on failure
      // too; this is what lets the same name appear twice side by side.
      chain_.push_back(name);
      const bool ok = Expand(*value, out, nesting);
      chain_.pop_back();
      return ok;
    }
    // Missing: the fallback after the comma, which may be empty.
    if (args.size() <= 1) return false;
    // IsValidVarArgs has made sure that argument 1 is the comma, so the fallback starts at 2. For
    // var(--x,) the rest is empty and the expansion succeeds without adding tokens.
    return Expand(args.subspan(2), out, nesting);
  }

  const TVellumStyleElement& element_;
  std::vector<int32_t> chain_;
  // Needed beside the token count: a var() that expands to nothing adds no tokens but still costs
  // work.
  int substitutions_ = 0;
  size_t tokens_ = 0;
};

}  // namespace

bool HasVarFunction(TVellumCssTokenSpan tokens) {
  for (const auto& t : tokens) {
    if (IsFunctionNamed(*t, "var")) return true;
    if (t->HasChildren() && HasVarFunction(t->Children)) return true;
  }
  return false;
}

// True for calc(1em + 2px) at any depth, false for calc(1px + 2px) and for a plain 2em outside
// calc().
bool HasRelativeCalc(TVellumCssTokenSpan tokens) {
  for (const auto& t : tokens) {
    if (IsFunctionNamed(*t, "calc") && HasRelativeUnit(t->Children)) return true;
    if (t->HasChildren() && HasRelativeCalc(t->Children)) return true;
  }
  return false;
}

// Accepts a custom property name alone, or one followed by a comma and an optional fallback.
// Substitute relies on this when it indexes the arguments.
bool IsValidVarArgs(TVellumCssTokenSpan arguments) {
  if (arguments.empty() || !IsCustomName(arguments[0]->IdentName(), 3)) return false;
  if (arguments.size() >= 2 && arguments[1]->Kind != ',') return false;
  if (arguments.size() >= 3 && !IsValidValueTokens(arguments, 2)) return false;
  return true;
}

// Frees the owned values, so pointers got from Find to them end here. Borrowed values belong to
// another style and are left alone.
void TVellumStyle::Clear() {
  entries_.clear();
  owned_.clear();
  index_.clear();
  id_bits_ = 0;
  may_have_vars_ = false;
}

size_t TVellumStyle::IndexOf(int32_t id) const {
  // One bit per identifier modulo 64: a clear bit proves absence without a scan, a set bit proves
  // nothing. Identifiers 5 and 69 share bit 5, so the lookup still has to compare.
  if ((id_bits_ & (uint64_t{1} << (static_cast<uint32_t>(id) & 63))) == 0) return kNoIndex;
  if (!index_.empty()) {
    const auto it = index_.find(id);
    return it == index_.end() ? kNoIndex : it->second;
  }
  // The identifiers lie packed beside the entries: a short scan.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Id == id) return i;
  }
  return kNoIndex;
}

const TVellumPropertyValue* TVellumStyle::Find(int32_t id) const {
  const size_t i = IndexOf(id);
  return i == kNoIndex ? nullptr : entries_[i].Value;
}

const TVellumPropertyValue& TVellumStyle::GetProperty(int32_t id) const {
  static const TVellumPropertyValue kNone;
  const TVellumPropertyValue* v = Find(id);
  return v != nullptr ? *v : kNone;
}

std::vector<int32_t> TVellumStyle::PropertyIds() const {
  std::vector<int32_t> ids;
  ids.reserve(entries_.size());
  for (const TSlot& slot : entries_) ids.push_back(slot.Id);
  return ids;
}

void TVellumStyle::SetProperty(int32_t id, TVellumPropertyValue value) {
  StoreOwned(id, std::move(value));
}

void TVellumStyle::StoreOwned(int32_t id, TVellumPropertyValue value) {
  // Set even if the value is then turned away below. The flag may be true too often, which costs a
  // scan in ResolveVars, but must not miss a var().
  if (value.HasVar != 0) may_have_vars_ = true;
  const size_t i = IndexOf(id);
  if (i != kNoIndex) {
    TSlot& slot = entries_[i];
    // An important value gives way only to another important one.
    if (slot.Value->IsImportant() && !value.IsImportant()) return;
    // An owned value is overwritten in place, so a pointer from Find sees the new content. A
    // borrowed one must not be written, as other styles may read it; the slot gets storage of its
    // own instead.
    if (slot.Owned != nullptr) {
      *slot.Owned = std::move(value);
    } else {
      owned_.push_back(std::make_unique<TVellumPropertyValue>(std::move(value)));
      slot.Owned = owned_.back().get();
      slot.Value = slot.Owned;
    }
    return;
  }
  // Held through a unique_ptr so that the address in the slot stays valid while owned_ grows.
  owned_.push_back(std::make_unique<TVellumPropertyValue>(std::move(value)));
  TVellumPropertyValue* stored = owned_.back().get();
  AppendEntry({id, stored, stored});
}

// Only the pointer is kept, so the value must outlive its use here. The var() flag is not updated;
// Combine does that.
void TVellumStyle::StoreShared(int32_t id, const TVellumPropertyValue* value) {
  const size_t i = IndexOf(id);
  if (i != kNoIndex) {
    TSlot& slot = entries_[i];
    if (slot.Value->IsImportant() && !value->IsImportant()) return;
    // An owned value replaced by a shared one keeps its storage until Clear.
    slot = {id, value, nullptr};
    return;
  }
  AppendEntry({id, value, nullptr});
}

// Expects an identifier that is not present yet; both callers check with IndexOf first.
void TVellumStyle::AppendEntry(const TSlot& slot) {
  // Most elements' styles hold a dozen or so entries: one allocation.
  if (entries_.empty()) entries_.reserve(kFirstEntries);
  entries_.push_back(slot);
  id_bits_ |= uint64_t{1} << (static_cast<uint32_t>(slot.Id) & 63);
  // The 65th entry builds the index over all entries, and later ones add just themselves.
  // Replacing a value keeps its position, so indexed positions stay right.
  if (entries_.size() > kIndexThreshold) {
    if (index_.empty()) {
      for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].Id, i);
    } else {
      index_.emplace(slot.Id, entries_.size() - 1);
    }
  }
}

void TVellumStyle::SetInherit(int32_t id, bool important) {
  for (const int32_t target : InheritTargets(id)) {
    SetProperty(target, TVellumPropertyValue::MakeInherit(important));
  }
}

// Compares addresses and order, not contents: false does not mean that the values differ. A style
// that owns any value is never the same as another.
bool TVellumStyle::SameSharedValues(const TVellumStyle& other) const {
  if (!owned_.empty() || !other.owned_.empty() || entries_.size() != other.entries_.size()) {
    return false;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Id != other.entries_[i].Id || entries_[i].Value != other.entries_[i].Value) {
      return false;
    }
  }
  return true;
}

// Built from the size, identifiers and addresses that SameSharedValues compares, in the same
// order, so styles it calls the same hash alike.
uint64_t TVellumStyle::SharedValuesHash() const {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ entries_.size();
  for (const TSlot& slot : entries_) {
    h = (h ^ reinterpret_cast<uintptr_t>(slot.Value)) * 0xBF58476D1CE4E5B9ull;
    h ^= static_cast<uint32_t>(slot.Id);
  }
  return h ^ (h >> 29);
}

// Replaces the entries with those of the other style. On false nothing has been changed.
bool TVellumStyle::CopySharedValues(const TVellumStyle& other) {
  if (!owned_.empty() || !other.owned_.empty()) return false;
  if (other.entries_.empty()) {
    entries_.clear();  // nothing to hold: no room made
  } else {
    // Room for a dozen more, as AppendEntry would make.
    entries_.reserve(std::max(kFirstEntries, other.entries_.size()));
    entries_.assign(other.entries_.begin(), other.entries_.end());
  }
  id_bits_ = other.id_bits_;
  may_have_vars_ = other.may_have_vars_;
  // Also drops an old index when the other style is too small to have one; a stale index would
  // give wrong positions.
  if (!index_.empty() || !other.index_.empty()) index_ = other.index_;
  return true;
}

void TVellumStyle::Combine(const TVellumStyle& other) {
  // Values of a frozen style are borrowed, so that style must outlive their use here. From one
  // that is not frozen they are cloned, since it may still change them.
  if (other.frozen_) {
    // Its values were stored as owned ones, which noted any var().
    may_have_vars_ = may_have_vars_ || other.may_have_vars_;
    for (const TSlot& slot : other.entries_) StoreShared(slot.Id, slot.Value);
    return;
  }
  for (const TSlot& slot : other.entries_) StoreOwned(slot.Id, slot.Value->Clone());
}

void TVellumStyle::ParseText(std::string_view text, std::string_view base_url) {
  AddDeclarations(ParseCssTokens(text, kNormalizeComponents), base_url);
}

void TVellumStyle::AddDeclarations(TVellumCssTokenSpan tokens, std::string_view base_url) {
  TVellumCssTokenList copy;
  // The parser consumes its tokens, so a caller's span is copied first.
  CopyTokens(tokens, copy);
  AddDeclarations(std::move(copy), base_url);
}

void TVellumStyle::AddDeclarations(TVellumCssTokenList&& tokens, std::string_view base_url) {
  TVellumCssRawDeclarationList declarations;
  TVellumCssRawRuleList nested;  // nested rules are not read here
  ParseDeclarationList(std::move(tokens), declarations, nested);
  for (auto& d : declarations) {
    // AddProperty recognises a lone inherit by its token count, which whitespace tokens would
    // upset.
    RemoveWhitespaceTokens(d.Value);
    // The parser has folded the name; interning folds it again either way.
    AddProperty(InternStringId(d.Name), d.Value, d.Important, base_url);
  }
}

void TVellumStyle::AddPropertyText(int32_t id, std::string_view text, bool important,
                                   std::string_view base_url) {
  const TVellumCssTokenList tokens =
      ParseCssTokens(text, kNormalizeComponents + kNormalizeRemoveWhitespace);
  AddProperty(id, tokens, important, base_url);
}

void TVellumStyle::AddProperty(int32_t id, TVellumCssTokenSpan tokens, bool important,
                               std::string_view base_url) {
  const std::string& name = StringIdName(id);
  // An empty value is dropped for ordinary properties, but a custom property may be empty.
  if (tokens.empty() && !IsCustomName(name, 2)) return;
  // Tested before anything else, because the value cannot be interpreted until its var() parts are
  // replaced.
  if (HasVarFunction(tokens)) {
    TVellumCssTokenList copy;
    CopyTokens(tokens, copy);
    SetProperty(id, TVellumPropertyValue::MakeTokens(std::move(copy), important, true));
    return;
  }
  // units_ is set only while ResolveRelativeCalc runs. Without it the tokens are kept raw for that
  // call; with it they go on to be parsed.
  if (units_ == nullptr && HasRelativeCalc(tokens)) {
    TVellumCssTokenList copy;
    CopyTokens(tokens, copy);
    auto value = TVellumPropertyValue::MakeTokens(std::move(copy), important, false);
    value.RelativeCalc = 1;
    SetProperty(id, std::move(value));
    return;
  }
  if (tokens.size() == 1 && IdentText(tokens[0].get()) == "inherit") {
    SetInherit(id, important);
    return;
  }
  Dispatch(id, tokens, important, base_url);
}

void TVellumStyle::ResolveVars(const TVellumStyleElement& element) {
  if (!may_have_vars_) return;
  // Identifiers are collected first because AddProperty can add and replace entries while the
  // values are resolved.
  std::vector<int32_t> pending;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TVellumPropertyValue& value = *entries_[i].Value;
    if (value.Kind == TVellumPropertyKind::pvTokens && value.HasVar && !value.Tokens.empty()) {
      pending.push_back(entries_[i].Id);
    }
  }
  for (const int32_t id : pending) {
    const TVellumPropertyValue* value = Find(id);
    if (value == nullptr || value->Kind != TVellumPropertyKind::pvTokens || !value->HasVar) {
      continue;  // replaced by a shorthand resolved before it
    }
    // Expanded into a separate list, since storing the result may overwrite the tokens being read.
    // The importance is handed on with it: an important raw value would not give way to an
    // ordinary result.
    TVellumCssTokenList expanded;
    if (!VarExpansion(element, id).Expand(value->Tokens, expanded, 0)) continue;
    // A value that stays unparsable keeps its raw tokens: read as not set.
    AddProperty(id, expanded, value->IsImportant(), {});
  }
}

void TVellumStyle::ResolveRelativeCalc(const TVellumUnitContext& units) {
  // Clears units_ on any way out, so the pointer does not outlast the caller's object and later
  // calc() values are kept raw again.
  struct Install {
    const TVellumUnitContext*& slot;
    ~Install() { slot = nullptr; }
  } install{units_};
  units_ = &units;
  std::vector<int32_t> pending;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TVellumPropertyValue& value = *entries_[i].Value;
    // Values still holding var() do not carry this mark and are passed over.
    if (value.Kind == TVellumPropertyKind::pvTokens && value.RelativeCalc &&
        !value.Tokens.empty()) {
      pending.push_back(entries_[i].Id);
    }
  }
  for (const int32_t id : pending) {
    const TVellumPropertyValue* value = Find(id);
    if (value == nullptr || value->Kind != TVellumPropertyKind::pvTokens || !value->RelativeCalc) {
      continue;
    }
    // Parsed from a copy: storing the result replaces the raw value.
    TVellumCssTokenList tokens;
    CopyTokens(value->Tokens, tokens);
    AddProperty(id, tokens, value->IsImportant(), {});
  }
}

}  // namespace orvelle
