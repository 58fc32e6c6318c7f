/*
 * Holds the built-in colour schemes and picks the one in use. The table is written in web
 * notation, and each colour is converted as its scheme is built, on the first call for the list.
 * Choosing a scheme looks up the stored setting by name first, then the default for the desktop's
 * theme, then takes the first entry, so a caller gets a complete scheme whatever the setting
 * holds.
 */
#include "ui/color_schemes.h"

#include "core/os_util.h"
#include "core/storage/settings.h"
#include "security/runtime/string_utils.h"

namespace orvelle {
namespace {

// Written as #RRGGBB, stored with red in the low byte.
constexpr uint32_t Hex(uint32_t rgb) {
  // Swaps the outer bytes and leaves green in place: 0xFFA500 becomes 0x00A5FF.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

TGraphColorScheme Scheme(const char* name, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         uint32_t c5, uint32_t c6) {
  return {name, Hex(c1), Hex(c2), Hex(c3), Hex(c4), Hex(c5), Hex(c6)};
}

std::vector<TGraphColorScheme> MakeSchemes() {
  return {
      Scheme("Citrus", 0xFFA500, 0x9ACD32, 0xEF4444, 0x808080, 0x666666, 0xFFFFFF),
      Scheme("Frost", 0x00ABDE, 0x8110DE, 0xDC2626, 0xFFFFFF, 0xDDDDDD, 0x888888),
      Scheme("Springtime", 0xA6CE39, 0x1AB0E5, 0xE53E3E, 0xFFFEF8, 0xDDDDDD, 0x8B8C88),
      Scheme("Retro", 0x017890, 0xE95D22, 0xC53030, 0xE7E5D7, 0xCCCCCC, 0x404141),
      Scheme("Cranberry", 0x666633, 0xC20041, 0xBE185D, 0xFFFFFF, 0xDDDDDD, 0xBB7777),
      Scheme("Ocean", 0x19BEC4, 0xCBD47B, 0xF87171, 0x3F406C, 0x5555AA, 0xAABBCC),
      Scheme("Sunset", 0xFF6F00, 0xFFF600, 0xFF5555, 0x000000, 0x555555, 0xAAAAAA),
  };
}

// The pointer leads into the static list, so it stays valid after the call; null means no scheme
// has that name.
const TGraphColorScheme* Find(std::string_view name) {
  for (const auto& scheme : ColorSchemeList()) {
    if (SameTextAscii(scheme.Name, name)) return &scheme;
  }
  return nullptr;
}

}  // namespace

const std::vector<TGraphColorScheme>& ColorSchemeList() {
  static const std::vector<TGraphColorScheme> schemes = MakeSchemes();
  return schemes;
}

std::string DefaultColorSchemeName() {
  return GetOSUtil().IsSystemDarkTheme() ? "Sunset" : "Citrus";
}

TGraphColorScheme CurrentColorScheme() {
  const std::string name = GetSettings().GetString(settings::kColorScheme, "");
  if (!name.empty()) {
    // Returns a copy, so a caller cannot alter the shared list.
    if (const TGraphColorScheme* found = Find(name)) return *found;
  }
  // Asking the desktop may take a while, so only when the setting does not
  // decide.
  if (const TGraphColorScheme* found = Find(DefaultColorSchemeName())) return *found;
  return ColorSchemeList().front();
}

}  // namespace orvelle
