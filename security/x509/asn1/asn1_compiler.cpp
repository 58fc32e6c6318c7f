/*
 * Turns schema texts into element trees, then decodes octets into such a tree or encodes a filled
 * one. A text is parsed into a template shared by the process; Load gives each compiler its own
 * tree, taken from the thread's spare for that schema or cloned from the template. DecodeRange
 * copies the input, loads a tree and lets DecodeTree match the two; InitStructure loads a tree
 * without data, to be filled for Encode. The next load or the destructor hands the tree back
 * through ReleaseRoot, so element pointers obtained from a compiler hold only until then.
 */
#include "security/x509/asn1/asn1_compiler.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_internal.h"

namespace orvelle {

namespace {

// Tag numbers are written in one identifier octet.
constexpr int kMaxTagNumber = 30;
// Our own texts nest a few levels; the bound only keeps a typing error from
// recursing without end.
constexpr int kMaxSchemaDepth = 32;

// Recursive descent over one text, with p_ as the only position. An element reads as "name"
// OPTIONAL [n] IMPLICIT KEYWORD [] (oid) { body }, where the type decides whether a body is
// required and the other parts around the keyword may be missing. p_ never passes the end of t_,
// which Match needs because substr raises beyond it.
class SchemaParser {
 public:
  explicit SchemaParser(std::string_view text) : t_(text) {}

  void ParseList(TScComplexLexemInfo& parent, bool inBody, int depth) {
    if (depth > kMaxSchemaDepth) RaiseScError(TScErrorCode::seWrongDataFormat);
    for (;;) {
      while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == ',')) ++p_;
      if (p_ >= t_.size()) {
        if (inBody) RaiseScError(TScErrorCode::seWrongDataFormat);  // "}" missing
        return;
      }
      // A closing brace ends the list at the top level too: the catalogue's
      // issuing-distribution-point text carries one brace more than it opens.
      if (t_[p_] == '}') {
        ++p_;
        return;
      }
      ParseElement(parent, depth);
    }
  }

 private:
  void SkipSpaces() {
    while (p_ < t_.size() && t_[p_] == ' ') ++p_;
  }
  // Consumes the word if it stands at p_. No word boundary is asked for, so a type keyword that
  // began with OPTIONAL or IMPLICIT would be cut in two.
  bool Match(std::string_view word) {
    if (t_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }
  bool At(char c) const { return p_ < t_.size() && t_[p_] == c; }

  static int ParseTagNumber(std::string_view s) {
    // Reads like a plain string-to-integer conversion: optional sign, digits.
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == s.size()) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    long long v = 0;
    for (; i < s.size(); ++i) {
      // The bound is tested before the multiplication, so v ends at 10000009 at most and fits an
      // int. A number such as 31 passes here and is refused by the range test in ParseElement.
      if (s[i] < '0' || s[i] > '9' || v > 1000000) {
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
      }
      v = v * 10 + (s[i] - '0');
    }
    return static_cast<int>(negative ? -v : v);
  }

  void ParseElement(TScComplexLexemInfo& parent, int depth) {
    using enum TScASN1DataType;
    std::string name;
    if (At('"')) {
      size_t end = t_.find('"', p_ + 1);
      if (end == std::string_view::npos) RaiseScError(TScErrorCode::seWrongDataFormat);
      name = std::string(t_.substr(p_ + 1, end - p_ - 1));
      p_ = end + 1;
      SkipSpaces();
    }
    const bool optional = Match("OPTIONAL");
    SkipSpaces();
    std::optional<int> tagNumber;
    if (At('[')) {
      size_t end = t_.find(']', p_ + 1);
      if (end == std::string_view::npos) RaiseScError(TScErrorCode::seWrongDataFormat);
      tagNumber = ParseTagNumber(t_.substr(p_ + 1, end - p_ - 1));
      p_ = end + 1;
      SkipSpaces();
    }
    const bool implicit = Match("IMPLICIT");
    SkipSpaces();

    size_t kwStart = p_;
    while (p_ < t_.size() &&
           ((t_[p_] >= '0' && t_[p_] <= '9') || (t_[p_] >= 'A' && t_[p_] <= 'Z'))) {
      ++p_;
    }
    std::optional<TScASN1DataType> type = DataTypeByKeyword(t_.substr(kwStart, p_ - kwStart));
    if (!type) RaiseScError(TScErrorCode::seWrongDataFormat);
    SkipSpaces();

    bool isArray = false;
    if (At('[')) {
      if (p_ + 1 >= t_.size() || t_[p_ + 1] != ']') RaiseScError(TScErrorCode::seWrongDataFormat);
      isArray = true;
      p_ += 2;
      SkipSpaces();
    }

    std::string fixedValue;
    if (*type == dtObjectIdentifier && At('(')) {
      size_t end = t_.find(')', p_ + 1);
      if (end == std::string_view::npos) RaiseScError(TScErrorCode::seWrongDataFormat);
      fixedValue = std::string(t_.substr(p_ + 1, end - p_ - 1));
      p_ = end + 1;
      SkipSpaces();
    }

    // IMPLICIT puts the given number in place of the type's own tag, so it needs a number and a
    // type with one fixed tag; ANY and CHOICE take theirs from the value found.
    if (implicit &&
        (!tagNumber || *type == dtAny || *type == dtImplicitArray || *type == dtChoice)) {
      RaiseScError(TScErrorCode::seWrongDataFormat);
    }

    uint8_t tag;
    if (!tagNumber) {
      tag = *type == dtAny ? kAnyTag : ASN1ClassInfo(*type).Identifier;
    } else {
      if (*tagNumber < 0 || *tagNumber > kMaxTagNumber)
        RaiseScError(TScErrorCode::seWrongDataFormat);
      // An explicit tag always wraps a constructed encoding, and SEQUENCE/SET
      // stay constructed under an implicit one.
      const bool constructed =
          *type == dtImplicitArray || *type == dtSequence || *type == dtSet || !implicit;
      // 0x80 is the context-specific class and 0x20 the constructed bit: [3] INTEGER gives 0xA3,
      // [3] IMPLICIT INTEGER 0x83 and [3] IMPLICIT SEQUENCE 0xA3.
      tag = static_cast<uint8_t>((constructed ? 0xA0 : 0x80) + *tagNumber);
    }

    TScLexemInfo* element = parent.AddChild(*type, isArray);
    element->Tag = tag;
    element->Name = std::move(name);
    if (implicit) element->Flags.insert(TScLexemFlag::lfImplicit);
    if (optional) element->Flags.insert(TScLexemFlag::lfOptional);
    if (*type == dtNull) element->Flags.erase(TScLexemFlag::lfEmpty);
    if (!fixedValue.empty()) {
      static_cast<TScOidLexemInfo*>(element)->FixedValue = std::move(fixedValue);
      element->MarkPresent();
    }

    // Bit and octet strings may wrap a further encoding, so their body is optional, as it is for
    // an implicit array; SEQUENCE, SET and CHOICE raise without one.
    const bool mayHaveBody = *type == dtSequence || *type == dtSet || *type == dtChoice ||
                             *type == dtImplicitArray || *type == dtBit || *type == dtOctetString;
    const bool needsBody = *type == dtSequence || *type == dtSet || *type == dtChoice;
    if (mayHaveBody && At('{')) {
      ++p_;
      ParseList(static_cast<TScComplexLexemInfo&>(*element), true, depth + 1);
    } else if (needsBody) {
      RaiseScError(TScErrorCode::seWrongDataFormat);
    }

    // May replace and free the element just added, so "element" must not be used after this call.
    if (*type == dtChoice && !isArray) MakeSimpleChoice(parent);
  }

  // A CHOICE among plain values only (such as UTCTime or GeneralizedTime) is
  // matched by the type of the value found, without alternatives to select.
  static void MakeSimpleChoice(TScComplexLexemInfo& parent) {
    using enum TScASN1DataType;
    // The choice is still the last child here, because parsing its body added to the choice itself
    // and not to the parent.
    auto& choice = static_cast<TScComplexLexemInfo&>(*parent.Children.back());
    TScASN1DataTypes allowed;
    for (const auto& alt : choice.Children) {
      TScASN1DataType t = alt->Data.DataType;
      // Leans on the order of the enumeration: a type inserted between dtEnumerated and
      // dtGeneralizedTime would count as simple.
      bool simple = t == dtBoolean || t == dtInteger || t == dtNull ||
                    (t >= dtEnumerated && t <= dtGeneralizedTime);
      if (!simple || alt->Flags.contains(TScLexemFlag::lfImplicit)) return;
      allowed.insert(t);
    }
    auto plain = std::make_unique<TScLexemInfo>();
    choice.CopyTo(*plain);
    plain->Parent = &parent;
    plain->Data.DataType = dtSimpleChoice;
    plain->AllowedTypes = allowed;
    parent.Children.back() = std::move(plain);
  }

  std::string_view t_;
  size_t p_ = 0;
};

// Slots is what readers look at without the lock; Owned keeps the trees alive and is touched only
// under Lock. CompileCounts rises before the parse, so it counts attempts.
struct SchemaCache {
  std::array<std::atomic<const TScRootLexemInfo*>, kASN1DescriptionCount> Slots{};
  std::array<std::unique_ptr<TScRootLexemInfo>, kASN1DescriptionCount> Owned;
  std::array<std::atomic<int>, kASN1DescriptionCount> CompileCounts{};
  std::mutex Lock;
};

SchemaCache& Cache() {
  static SchemaCache cache;
  return cache;
}

// Double-checked locking: the acquire load pairs with the release store, so a thread that sees the
// pointer also sees the finished tree. Under the lock the mutex already gives that order and a
// relaxed load is enough. A compile that raises leaves the slot null, and the next call tries
// again.
const TScRootLexemInfo& GetTemplate(TScASN1Description description) {
  const size_t index = static_cast<size_t>(description);
  if (index >= kASN1DescriptionCount) RaiseScError(TScErrorCode::seInvalidInputArgs);
  SchemaCache& cache = Cache();
  if (const TScRootLexemInfo* t = cache.Slots[index].load(std::memory_order_acquire)) return *t;
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (const TScRootLexemInfo* t = cache.Slots[index].load(std::memory_order_relaxed)) return *t;
  auto root = std::make_unique<TScRootLexemInfo>();
  cache.CompileCounts[index].fetch_add(1);
  CompileASN1Schema(GetASN1DescriptionText(description), *root);
  cache.Owned[index] = std::move(root);
  cache.Slots[index].store(cache.Owned[index].get(), std::memory_order_release);
  return *cache.Owned[index];
}

// Each thread's spare trees, one per schema: decoded trees put back into the
// template's state are reused instead of copied afresh.
struct SpareTrees {
  std::array<std::unique_ptr<TScRootLexemInfo>, kASN1DescriptionCount> Slots;
};

// Plain thread-local pointers outlive the owner below, so a compiler
// destroyed late in a thread's exit finds them cleared instead of dangling.
thread_local SpareTrees* t_spares = nullptr;
thread_local bool t_sparesGone = false;

struct SpareTreesOwner {
  // Runs at thread exit. The flag makes a later ThreadSpares return nullptr instead of allocating
  // trees that nothing would free.
  ~SpareTreesOwner() {
    delete t_spares;
    t_spares = nullptr;
    t_sparesGone = true;
  }
};

// This thread's spare trees; nullptr once the thread is ending.
SpareTrees* ThreadSpares() {
  if (t_sparesGone) return nullptr;
  if (t_spares == nullptr) {
    // Constructed before the trees are allocated, so its destructor is already registered when
    // there is something to free.
    thread_local SpareTreesOwner owner;
    (void)owner;
    t_spares = new SpareTrees;
  }
  return t_spares;
}

// The names from the outermost element down to E, joined by ".", unnamed
// elements (array items, the root) left out.
std::string ElementPath(const TScLexemInfo& e) {
  std::vector<const std::string*> names;
  for (const TScLexemInfo* at = &e; at != nullptr; at = at->Parent) {
    if (!at->Name.empty()) names.push_back(&at->Name);
  }
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (!path.empty()) path += '.';
    path += **name;
  }
  return path;
}

}  // namespace

void CompileASN1Schema(std::string_view text, TScRootLexemInfo& root) {
  SchemaParser parser(text);
  parser.ParseList(root, false, 0);
  if (root.Children.empty()) RaiseScError(TScErrorCode::seWrongDataFormat);
}

int ASN1SchemaCompileCount(TScASN1Description description) {
  const size_t index = static_cast<size_t>(description);
  if (index >= kASN1DescriptionCount) return 0;
  return Cache().CompileCounts[index].load();
}

TScASN1Compiler::TScASN1Compiler() = default;
TScASN1Compiler::~TScASN1Compiler() {
  ReleaseRoot();
}

// Stream is cleared because it points into this compiler's stream_, which the tree may outlive
// among the spares. The move drops a spare already held for the same schema, so one at most is
// kept.
void TScASN1Compiler::ReleaseRoot() {
  if (!root_) return;
  root_->Stream = nullptr;
  if (SpareTrees* spares = ThreadSpares()) {
    spares->Slots[static_cast<size_t>(rootDescription_)] = std::move(root_);
  } else {
    root_.reset();
  }
}

void TScASN1Compiler::Load(TScASN1Description description) {
  // Giving the old tree back first lets a reload of the same description pick it up again.
  // rootDescription_ changes last, since ReleaseRoot files the old tree under the old value.
  ReleaseRoot();
  const TScRootLexemInfo& tmpl = GetTemplate(description);
  std::unique_ptr<TScRootLexemInfo> spare;
  if (SpareTrees* spares = ThreadSpares()) {
    spare = std::move(spares->Slots[static_cast<size_t>(description)]);
  }
  if (spare && spare->ResetTo(tmpl)) {
    root_ = std::move(spare);
  } else {
    spare.reset();
    std::unique_ptr<TScLexemInfo> copy = tmpl.Clone();
    root_.reset(static_cast<TScRootLexemInfo*>(copy.release()));
  }
  root_->Parent = nullptr;
  root_->Stream = nullptr;
  rootDescription_ = description;
}

bool TScASN1Compiler::InitStructure(TScASN1Description description) {
  stream_.reset();
  Load(description);
  return true;
}

bool TScASN1Compiler::Decode(TScASN1Description description, std::span<const uint8_t> data) {
  return DecodeRange(description, data, 0, data.size());
}

bool TScASN1Compiler::DecodeRange(TScASN1Description description, std::span<const uint8_t> data,
                                  size_t offset, size_t count) {
  // Subtracting keeps the test from wrapping, as offset + count could for huge values. With 10
  // octets, offset 4 and count 7, it finds 7 > 6 and raises.
  if (offset > data.size() || count > data.size() - offset)
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  ReleaseRoot();
  // The tree refers to this copy, so the caller's data may go away after the call. The copy is
  // complete before the previous buffer is freed.
  stream_ = std::make_unique<TBytes>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                     data.begin() + static_cast<std::ptrdiff_t>(offset + count));
  Load(description);
  root_->Data.Offset = 0;
  root_->Data.HeaderSize = 0;
  root_->Data.Size = static_cast<int64_t>(stream_->size());
  root_->Stream = stream_.get();
  untakenIn_.reset();
  const TScLexemInfo* untaken = nullptr;
  const bool fits = asn1_detail::DecodeTree(*root_, maxElements_, reading_, &untaken);
  // Turned into text at once, because the element goes back to the spares with its tree.
  if (untaken != nullptr) untakenIn_ = ElementPath(*untaken);
  return fits;
}

TBytes TScASN1Compiler::Encode() {
  if (!root_ || root_->Children.empty()) RaiseScError(TScErrorCode::seInternalError);
  return asn1_detail::EncodeTree(*root_);
}

TScLexemInfo* TScASN1Compiler::GetLexem(std::string_view name) {
  if (!root_) return nullptr;
  return root_->GetLexemByName(name);
}

TScLexemInfo* TScASN1Compiler::GetFirstLexem() {
  if (!root_ || root_->Children.empty()) return nullptr;
  return root_->Children.front().get();
}

}  // namespace orvelle
