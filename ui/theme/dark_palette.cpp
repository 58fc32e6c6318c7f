/*
 * Spreads one set of dark colours over two forms: a table of system colours as packed integers and
 * a Qt palette. DarkSystemColorTable builds the table and DarkSysColor reads it; DarkPalette fills
 * the palette role by role. Both draw on the constants of the dark namespace, so changing a
 * constant they share changes both forms.
 */
#include "ui/theme/dark_palette.h"

#include "ui/theme/color_math.h"

namespace orvelle {
namespace {

// Red goes into the lowest byte and blue into the third: (42, 130, 218) gives 0x00DA822A. The
// casts come before the shifts so that these work on unsigned 32-bit values.
constexpr uint32_t Ref(TRGBColor c) {
  return static_cast<uint32_t>(c.R) | (static_cast<uint32_t>(c.G) << 8) |
         (static_cast<uint32_t>(c.B) << 16);
}

}  // namespace

TDarkSystemColors DarkSystemColorTable(uint32_t gradientActiveCaption,
                                       uint32_t gradientInactiveCaption) {
  using namespace dark;
  // The position in this list is the index, so an entry added or dropped in the middle would shift
  // the ones after it.
  return {
      Ref(kButtonFace),         // 0 scroll bar
      Ref(kButtonFace),         // 1 background
      Ref(kHighlight),          // 2 active caption
      Ref(kButtonFace),         // 3 inactive caption
      Ref(kWindow),             // 4 menu
      Ref(kWindow),             // 5 window
      Ref(kDarkShadow),         // 6 window frame
      Ref(kText),               // 7 menu text
      Ref(kText),               // 8 window text
      Ref(kText),               // 9 caption text
      Ref(kButtonFace),         // 10 active border
      Ref(kButtonFace),         // 11 inactive border
      Ref(kButtonFace),         // 12 application workspace
      Ref(kHighlight),          // 13 highlight
      Ref(kText),               // 14 highlight text
      Ref(kButtonFace),         // 15 button face
      Ref(kButtonShadow),       // 16 button shadow
      Ref(kGrayText),           // 17 grey text
      Ref(kText),               // 18 button text
      Ref(kText),               // 19 inactive caption text
      Ref(kButtonHighlight),    // 20 button highlight
      Ref(kDarkShadow),         // 21 3D dark shadow
      Ref(k3DLight),            // 22 3D light
      Ref(kToolTipText),        // 23 tooltip text
      Ref(kToolTipBase),        // 24 tooltip background
      0,                        // 25 none
      Ref(kButtonHighlight),    // 26 hot light
      gradientActiveCaption,    // 27
      gradientInactiveCaption,  // 28
      Ref(kHighlight),          // 29 menu highlight
      Ref(kWindow),             // 30 menu bar
      Ref(kButtonFace),         // 31
  };
}

uint32_t DarkSysColor(const TDarkSystemColors& table, int index) {
  // The index is checked before the cast to size_t, which would turn -1 into a huge number.
  if (index < 0 || index >= kDarkSystemColorCount) return 0;
  return table[static_cast<size_t>(index)];
}

QPalette DarkPalette() {
  using namespace dark;
  QPalette p;
  // Filling the three groups alike keeps an inactive window from looking different; only the text
  // roles below tell disabled apart.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, ToQColor(kButtonFace));
    p.setColor(group, QPalette::Button, ToQColor(kButtonFace));
    p.setColor(group, QPalette::Base, ToQColor(kWindow));
    p.setColor(group, QPalette::AlternateBase, ToQColor(kButtonHighlight));
    p.setColor(group, QPalette::Light, ToQColor(kButtonHighlight));
    p.setColor(group, QPalette::Midlight, ToQColor(k3DLight));
    p.setColor(group, QPalette::Dark, ToQColor(kButtonShadow));
    p.setColor(group, QPalette::Mid, ToQColor(kButtonShadow));
    p.setColor(group, QPalette::Shadow, ToQColor(kDarkShadow));
    p.setColor(group, QPalette::Highlight, ToQColor(kHighlight));
    p.setColor(group, QPalette::Link, ToQColor(kHighlight));
    p.setColor(group, QPalette::HighlightedText, ToQColor(kText));
    p.setColor(group, QPalette::ToolTipBase, ToQColor(kToolTipBase));
    p.setColor(group, QPalette::ToolTipText, ToQColor(kToolTipText));
    p.setColor(group, QPalette::PlaceholderText, ToQColor(kGrayText));
    const bool disabled = group == QPalette::Disabled;
    // Disabled text gets (160, 160, 160) instead of white; HighlightedText and BrightText stay
    // white in each group.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      p.setColor(group, role, ToQColor(disabled ? kGrayText : kText));
    }
    p.setColor(group, QPalette::BrightText, ToQColor(kText));
  }
  return p;
}

}  // namespace orvelle
