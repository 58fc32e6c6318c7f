/*
 * Turns a CSS font-family list into one family name, asking the caller's callback what is
 * installed, and builds the string that identifies a font request. Each list part goes through the
 * generic-name lookup, where families registered at run time come before the built-in table, and
 * then, if the result is not installed, through the table of old names. The registered families
 * are process-wide state, so a change affects later lookups but not names already returned.
 */
#include "html/css/font_description.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "html/base/text_helpers.h"

namespace orvelle {
namespace {

struct FamilyRow {
  std::string_view name;
  std::string_view family;
};

// Linux families that every desktop with the DejaVu and Liberation fonts has.
constexpr std::array<FamilyRow, 8> kGenericFamilies = {{
    {"monospace", "DejaVu Sans Mono"},
    {"sans-serif", "DejaVu Sans"},
    {"serif", "DejaVu Serif"},
    {"cursive", "DejaVu Sans"},
    {"fantasy", "DejaVu Sans"},
    {"system-ui", "DejaVu Sans"},
    {"segoe ui", "DejaVu Sans"},
    {"consolas", "DejaVu Sans Mono"},
}};

constexpr std::array<FamilyRow, 8> kLegacyFamilies = {{
    {"courier", "Liberation Mono"},
    {"courier new", "Liberation Mono"},
    {"helvetica", "Liberation Sans"},
    {"arial", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"times", "Liberation Serif"},
    {"times new roman", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
}};

// Families put behind generic names at start-up (SetGenericFamily).
std::vector<std::pair<std::string, std::string>>& Overrides() {
  // Built on first use, so it does not depend on the order of static initialisation.
  // SetGenericFamily keeps the names lower-case and each at most once.
  static std::vector<std::pair<std::string, std::string>> overrides;
  return overrides;
}

// The general number format: up to 15 significant digits, no trailing zeros.
std::string FormatGeneral(float value) {
  char buffer[40];
  // Nine significant digits already tell finite floats apart, so different sizes give different
  // key text: 16 prints as 16, 13.3f as 13.3000001907349.
  std::snprintf(buffer, sizeof buffer, "%.15g", static_cast<double>(value));
  return buffer;
}

}  // namespace

void TVellumFontDescription::Init() {
  // The assignment below overwrites every field, so the thickness is copied first.
  const TVellumCssLength thickness = DecorationThickness;
  *this = TVellumFontDescription{};
  DecorationThickness = thickness;
}

std::string TVellumFontDescription::GetKey() const {
  // The list goes in as written: two lists differing just in case or spacing get separate keys.
  std::string key = Family;
  key += ":sz=" + FormatGeneral(Size);
  key += ":st=" + std::to_string(CssKeywordIndex(Style));
  key += ":va=" + std::to_string(CssKeywordIndex(Variant));
  key += ":w=" + std::to_string(Weight);
  key += ":ephs=" + EmphasisStyle;
  key += ":ephc=" + EmphasisColor.ToHex();
  key += ":ephp=" + std::to_string(EmphasisPosition);
  return key;
}

std::string MapGenericFamily(std::string_view name) {
  const std::string lower = LowerCaseAscii(name);
  for (const auto& [generic, family] : Overrides()) {
    if (generic == lower) return family;
  }
  for (const auto& row : kGenericFamilies) {
    if (row.name == lower) return std::string(row.family);
  }
  return std::string(name);
}

std::string MapLegacyFamily(std::string_view name) {
  const std::string lower = LowerCaseAscii(name);
  for (const auto& row : kLegacyFamilies) {
    if (row.name == lower) return std::string(row.family);
  }
  return {};
}

void SetGenericFamily(std::string_view name, std::string family) {
  const std::string lower = LowerCaseAscii(name);
  auto& overrides = Overrides();
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    if (it->first == lower) {
      // Erasing invalidates the iterator, hence the break; a name has at most one entry.
      overrides.erase(it);
      break;
    }
  }
  if (!family.empty()) overrides.emplace_back(lower, std::move(family));
}

std::string ResolveFontFamily(std::string_view family_list,
                              const TVellumFamilyInstalled& installed) {
  size_t start = 0;
  while (true) {
    const size_t comma = family_list.find(',', start);
    std::string_view part = TrimControlChars(family_list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // An opening quote takes the last character with it, whatever it is.
    if (part.size() > 1 && (part.front() == '"' || part.front() == '\'')) {
      // The size check above keeps size() - 2 from wrapping on a lone quote.
      part = part.substr(1, part.size() - 2);
    }
    const std::string name = MapGenericFamily(part);
    if (!name.empty()) {
      if (installed(name)) return name;
      // The lookup takes the mapped name: "Helvetica" passes the generic step unchanged and, if
      // not installed, becomes "Liberation Sans" here.
      const std::string legacy = MapLegacyFamily(name);
      if (!legacy.empty() && installed(legacy)) return legacy;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const std::string fallback(kFallbackFontFamily);
  // The second fallback is returned without asking whether it is installed.
  return installed(fallback) ? fallback : std::string(kSecondFallbackFontFamily);
}

}  // namespace orvelle
