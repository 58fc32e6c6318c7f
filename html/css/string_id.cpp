#include "html/css/string_id.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace orvelle {
namespace {

constexpr char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

constexpr uint64_t kBytes = 0x0101010101010101ull;

// Up to eight bytes of S from Offset, little-endian, zero-padded.
inline uint64_t LoadWord(std::string_view s, size_t offset) {
  uint64_t w = 0;
  const size_t n = std::min<size_t>(8, s.size() - offset);
  std::memcpy(&w, s.data() + offset, n);
  return w;
}

// A-Z folded to a-z in all eight bytes at once; other bytes unchanged.
inline uint64_t FoldWord(uint64_t w) {
  const uint64_t low = w & (0x7F * kBytes);
  const uint64_t atLeastA = low + (0x80 - 'A') * kBytes;
  const uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kBytes;
  const uint64_t upper = atLeastA & ~aboveZ & ~w & (0x80 * kBytes);
  return w | (upper >> 2);
}

// The hash of the folded name, eight bytes per step, so a lookup never
// copies the name.
inline uint64_t FoldedHash(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  for (size_t i = 0; i < s.size(); i += 8) {
    h = (h ^ FoldWord(LoadWord(s, i))) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  // Every byte into the low bits that pick the slot: names alike in their
  // first bytes and length would otherwise share long probe runs.
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

// Stored names are folded already; only the looked-up name is folded.
inline bool FoldedEqual(std::string_view folded, std::string_view s) {
  if (folded.size() != s.size()) return false;
  for (size_t i = 0; i < s.size(); i += 8) {
    if (LoadWord(folded, i) != FoldWord(LoadWord(s, i))) return false;
  }
  return true;
}

constexpr std::string_view kConstantNames[] = {
#define VELLUM_STRING_ID_CONSTANT(constant, name) #constant,
    VELLUM_STRING_IDS(VELLUM_STRING_ID_CONSTANT)
#undef VELLUM_STRING_ID_CONSTANT
};

struct StringIdTable {
  // A deque keeps every name at its address while the table grows.
  std::deque<std::string> names;
  // Open addressing with linear probing: each slot holds a name's hash and
  // identifier + 1 (0 marks a free slot). At most half full.
  struct Slot {
    uint64_t Hash = 0;
    int32_t IdPlusOne = 0;
  };
  std::vector<Slot> slots;
  size_t used = 0;
  int32_t empty_id = 0;
  int32_t star_id = 0;

  StringIdTable() {
    slots.resize(1024);
    for (int32_t i = 0; i < kVellumPredefinedStringIdCount; ++i) {
      names.push_back(StringIdEnumName(i));
      // The first identifier of a name wins (the predefined names are distinct).
      if (Find(names.back(), FoldedHash(names.back())) < 0) Insert(FoldedHash(names.back()), i);
    }
    empty_id = Intern("");
    star_id = Intern("*");
  }

  int32_t Find(std::string_view name, uint64_t hash) const {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.IdPlusOne == 0) return -1;
      if (slot.Hash == hash && FoldedEqual(names[static_cast<size_t>(slot.IdPlusOne - 1)], name)) {
        return slot.IdPlusOne - 1;
      }
    }
  }

  void Insert(uint64_t hash, int32_t id) {
    if ((used + 1) * 2 > slots.size()) Grow();
    const size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    while (slots[i].IdPlusOne != 0) i = (i + 1) & mask;
    slots[i] = {hash, id + 1};
    ++used;
  }

  void Grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.IdPlusOne == 0) continue;
      size_t i = slot.Hash & mask;
      while (slots[i].IdPlusOne != 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
  }

  int32_t Intern(std::string_view name) {
    const uint64_t hash = FoldedHash(name);
    if (const int32_t id = Find(name, hash); id >= 0) return id;
    std::string folded(name);
    for (char& c : folded) c = FoldAscii(c);
    names.push_back(std::move(folded));
    const auto id = static_cast<int32_t>(names.size() - 1);
    Insert(hash, id);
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
