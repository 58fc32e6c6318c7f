/*
 * Answers questions about character reference names from two constant tables, both expanded from
 * one include file with a different macro defined each time. The static_assert stops the build
 * unless both are in strict byte order, and the binary searches and the legacy flags depend on
 * that. TVellumEntityMatcher starts with the whole named table and narrows its range with each
 * Advance; Exact then reads only what is left of the range. Numeric references need no names and
 * go through MapNumericReference.
 */
#include "html/dom/named_entities.h"

#include <algorithm>
#include <array>

namespace orvelle {
namespace {

struct NamedEntity {
  std::string_view Name;
  char32_t First;
  char32_t Second;
};

// Sorted by name in byte order: capital letters before small ones.
constexpr NamedEntity kNamedEntities[] = {
#define ORVELLE_NAMED_ENTITY(name, first, second) {name, first, second},
#include "html/dom/named_entities_table.inc"
#undef ORVELLE_NAMED_ENTITY
};

constexpr std::string_view kLegacyEntities[] = {
#define ORVELLE_LEGACY_ENTITY(name) name,
#include "html/dom/named_entities_table.inc"
#undef ORVELLE_LEGACY_ENTITY
};

// The test is strictly less, so a duplicate name fails the build as well as a misplaced one.
constexpr bool NamesSorted() {
  for (size_t i = 1; i < std::size(kNamedEntities); ++i)
    if (!(kNamedEntities[i - 1].Name < kNamedEntities[i].Name)) return false;
  for (size_t i = 1; i < std::size(kLegacyEntities); ++i)
    if (!(kLegacyEntities[i - 1] < kLegacyEntities[i])) return false;
  return true;
}
static_assert(NamesSorted(), "the generated tables must be sorted in byte order");

const NamedEntity* LowerBound(std::string_view name) {
  return std::lower_bound(std::begin(kNamedEntities), std::end(kNamedEntities), name,
                          [](const NamedEntity& e, std::string_view n) { return e.Name < n; });
}

constexpr size_t kEntityCount = std::size(kNamedEntities);

// Whether each entry of the named table is also a legacy name.
constexpr std::array<bool, kEntityCount> MakeLegacyFlags() {
  std::array<bool, kEntityCount> flags{};
  // Both tables are sorted, so one merge pass is enough and j never moves back. A legacy name that
  // is not in the named table is stepped over and sets no flag.
  size_t j = 0;
  for (size_t i = 0; i < kEntityCount && j < std::size(kLegacyEntities); ++i) {
    while (j < std::size(kLegacyEntities) && kLegacyEntities[j] < kNamedEntities[i].Name) ++j;
    flags[i] = j < std::size(kLegacyEntities) && kLegacyEntities[j] == kNamedEntities[i].Name;
  }
  return flags;
}
constexpr auto kLegacyFlags = MakeLegacyFlags();

// Windows-1252 for the C1 range; the five holes of that code page map to
// themselves.
constexpr std::array<char16_t, 32> kC1Replacements = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

size_t NamedEntityCount() {
  return std::size(kNamedEntities);
}
size_t LegacyEntityCount() {
  return std::size(kLegacyEntities);
}
size_t TwoCodePointEntityCount() {
  return static_cast<size_t>(std::count_if(std::begin(kNamedEntities), std::end(kNamedEntities),
                                           [](const NamedEntity& e) { return e.Second != 0; }));
}

bool LookupEntity(std::string_view name, TVellumEntityData& data) {
  const NamedEntity* e = LowerBound(name);
  // On a miss, data keeps what the caller had in it.
  if (e == std::end(kNamedEntities) || e->Name != name) return false;
  data.First = e->First;
  data.Second = e->Second;
  return true;
}

bool IsLegacyEntity(std::string_view name) {
  return std::binary_search(std::begin(kLegacyEntities), std::end(kLegacyEntities), name);
}

bool IsEntityPrefix(std::string_view prefix) {
  // Names that start with the prefix sort directly from the prefix's own place, so the first name
  // not below it settles the answer. An empty prefix gives true.
  const NamedEntity* e = LowerBound(prefix);
  return e != std::end(kNamedEntities) && e->Name.starts_with(prefix);
}

TVellumEntityMatcher::TVellumEntityMatcher() : lo_(0), hi_(kEntityCount) {}

bool TVellumEntityMatcher::Advance(char c) {
  // Within [lo_, hi_) all names share the first len_ characters and are
  // sorted, so the ones continuing with c form one sub-range.
  const size_t at = len_;
  auto charAt = [at](const NamedEntity& e) {
    // A name that has already ended counts as -1, below every byte, so the values rise across the
    // range as both searches need. The unsigned cast keeps bytes above 0x7F in the tables' order
    // and apart from -1.
    return e.Name.size() > at ? static_cast<int>(static_cast<unsigned char>(e.Name[at])) : -1;
  };
  const int key = static_cast<unsigned char>(c);
  const NamedEntity* first = std::begin(kNamedEntities);
  // If the range held "a", "ab" and "ac" after one character, adding b would leave only "ab".
  const NamedEntity* lo = std::lower_bound(
      first + lo_, first + hi_, key, [&](const NamedEntity& e, int k) { return charAt(e) < k; });
  const NamedEntity* hi = std::upper_bound(
      lo, first + hi_, key, [&](int k, const NamedEntity& e) { return k < charAt(e); });
  lo_ = static_cast<size_t>(lo - first);
  hi_ = static_cast<size_t>(hi - first);
  ++len_;
  // Once the range is empty it stays empty, so later calls also return false.
  return lo_ < hi_;
}

bool TVellumEntityMatcher::Exact(TVellumEntityData& data, bool& legacy) const {
  // A whole name sorts first among the names it starts.
  if (lo_ >= hi_ || kNamedEntities[lo_].Name.size() != len_) return false;
  data.First = kNamedEntities[lo_].First;
  data.Second = kNamedEntities[lo_].Second;
  // The flags share the named table's indexes, which saves a second search by name.
  legacy = kLegacyFlags[lo_];
  return true;
}

char32_t MapNumericReference(uint32_t value) {
  // For example, 0x80 gives U+20AC, while 0x81 is one of the holes and comes back unchanged.
  if (value >= 0x80 && value <= 0x9F) return kC1Replacements[value - 0x80];
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  return value;
}

}  // namespace orvelle
