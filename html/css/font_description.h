#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "html/css/css_keywords.h"
#include "html/css/css_length.h"
#include "html/css/web_color.h"

namespace orvelle {

// What a font is asked for by: the computed style of an element, or the SVG
// renderer. The document caches fonts under GetKey, so equal requests share
// one font.
struct TVellumFontDescription {
  std::string Family;  // the CSS font-family list as written
  float Size = 0;      // px; the computed style passes a whole number
  TVellumCssFontStyle Style = TVellumCssFontStyle::Normal;
  TVellumCssFontVariant Variant = TVellumCssFontVariant::Normal;
  int32_t Weight = 400;
  int32_t DecorationLine = 0;
  TVellumCssLength DecorationThickness;
  TVellumCssTextDecorationStyle DecorationStyle = TVellumCssTextDecorationStyle::Solid;
  TVellumWebColor DecorationColor = TVellumWebColor::CurrentColor();
  std::string EmphasisStyle;
  TVellumWebColor EmphasisColor = TVellumWebColor::CurrentColor();
  int32_t EmphasisPosition = 0;

  // The defaults above; DecorationThickness keeps its value.
  void Init();
  // The font cache's key. The decoration fields are left out: they are drawn
  // as lines and do not change the font.
  std::string GetKey() const;
};

// Answers whether a family can be used (the canvas asks its font collection).
using TVellumFamilyInstalled = std::function<bool(const std::string& family)>;

// The installed family for a generic CSS family ("serif", "monospace", ...);
// any other name comes back unchanged.
std::string MapGenericFamily(std::string_view name);
// The usual stand-in for an old family name ("helvetica", "courier", ...);
// empty for any other name.
std::string MapLegacyFamily(std::string_view name);
// Puts Family behind the generic name Name (lower-case), e.g. the desktop's
// interface font behind "system-ui" at start-up. An empty Family restores the
// built-in choice.
void SetGenericFamily(std::string_view name, std::string family);

// The first part of the comma-separated Family list that is installed, taken
// through MapGenericFamily and then MapLegacyFamily; the default sans-serif
// family, or the legacy one when that is missing, when no part is installed.
std::string ResolveFontFamily(std::string_view family_list,
                              const TVellumFamilyInstalled& installed);

// The last resorts of ResolveFontFamily.
inline constexpr std::string_view kFallbackFontFamily = "DejaVu Sans";
inline constexpr std::string_view kSecondFallbackFontFamily = "Liberation Sans";

}  // namespace orvelle
