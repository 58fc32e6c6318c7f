#include "html/css/string_id.h"

#include <deque>
#include <unordered_map>

namespace orvelle {
namespace {

constexpr char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Hash and equality that fold A-Z on the fly, so a lookup never copies the
// name. Stored keys are already folded, so folding them again changes nothing.
struct FoldedHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : s) {
      h ^= static_cast<uint8_t>(FoldAscii(c));
      h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
  }
};

struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
  }
};

constexpr std::string_view kConstantNames[] = {
#define VELLUM_STRING_ID_CONSTANT(constant, name) #constant,
    VELLUM_STRING_IDS(VELLUM_STRING_ID_CONSTANT)
#undef VELLUM_STRING_ID_CONSTANT
};

struct StringIdTable {
  // A deque keeps every name at its address while the table grows; the
  // dictionary's keys are views into it.
  std::deque<std::string> names;
  std::unordered_map<std::string_view, int32_t, FoldedHash, FoldedEqual> ids;
  int32_t empty_id = 0;
  int32_t star_id = 0;

  StringIdTable() {
    ids.reserve(1024);
    for (int32_t i = 0; i < kVellumPredefinedStringIdCount; ++i) {
      names.push_back(StringIdEnumName(i));
      // The first identifier of a name wins (the predefined names are distinct).
      ids.emplace(names.back(), i);
    }
    empty_id = Intern("");
    star_id = Intern("*");
  }

  int32_t Intern(std::string_view name) {
    if (auto it = ids.find(name); it != ids.end()) return it->second;
    std::string folded(name);
    for (char& c : folded) c = FoldAscii(c);
    names.push_back(std::move(folded));
    const auto id = static_cast<int32_t>(names.size() - 1);
    ids.emplace(names.back(), id);
    return id;
  }
};

StringIdTable& Table() {
  // Built on first use (or by InitStringIds), never by a namespace-scope
  // constructor.
  static StringIdTable table;
  return table;
}

}  // namespace

void InitStringIds() {
  (void)Table();
}

int32_t InternStringId(std::string_view name) {
  return Table().Intern(name);
}

const std::string& StringIdName(int32_t id) {
  static const std::string kEmpty;
  const auto& names = Table().names;
  if (id < 0 || static_cast<size_t>(id) >= names.size()) return kEmpty;
  return names[static_cast<size_t>(id)];
}

std::string StringIdEnumName(int32_t ordinal) {
  if (ordinal < 0 || ordinal >= kVellumPredefinedStringIdCount) return {};
  std::string name(kConstantNames[ordinal]);
  constexpr std::string_view kPrefix = "vsid_";
  if (name.size() > kPrefix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0) {
    name.erase(0, kPrefix.size());
  }
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

int32_t StringIdCount() {
  return static_cast<int32_t>(Table().names.size());
}

int32_t EmptyNameId() {
  return Table().empty_id;
}

int32_t StarNameId() {
  return Table().star_id;
}

}  // namespace orvelle
