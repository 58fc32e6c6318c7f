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
  if (e == std::end(kNamedEntities) || e->Name != name) return false;
  data.First = e->First;
  data.Second = e->Second;
  return true;
}

bool IsLegacyEntity(std::string_view name) {
  return std::binary_search(std::begin(kLegacyEntities), std::end(kLegacyEntities), name);
}

bool IsEntityPrefix(std::string_view prefix) {
  const NamedEntity* e = LowerBound(prefix);
  return e != std::end(kNamedEntities) && e->Name.starts_with(prefix);
}

char32_t MapNumericReference(uint32_t value) {
  if (value >= 0x80 && value <= 0x9F) return kC1Replacements[value - 0x80];
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  return value;
}

}  // namespace orvelle
