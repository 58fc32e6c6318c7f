#pragma once

#include <QPalette>
#include <array>
#include <cstdint>

#include "core/types.h"

namespace orvelle {

// The dark look's colours.
namespace dark {
inline constexpr TRGBColor kButtonFace{53, 53, 53};
inline constexpr TRGBColor kWindow{42, 42, 42};
inline constexpr TRGBColor kButtonShadow{35, 35, 35};
inline constexpr TRGBColor kButtonHighlight{66, 66, 66};
inline constexpr TRGBColor k3DLight{40, 40, 40};
inline constexpr TRGBColor kDarkShadow{20, 20, 20};
inline constexpr TRGBColor kGrayText{160, 160, 160};
inline constexpr TRGBColor kText{255, 255, 255};
inline constexpr TRGBColor kHighlight{42, 130, 218};
inline constexpr TRGBColor kMenu{45, 45, 45};
inline constexpr TRGBColor kMenuSeparator{112, 112, 112};
inline constexpr TRGBColor kMenuCheck{212, 212, 212};
inline constexpr TRGBColor kMenuCheckBackground{81, 81, 81};
inline constexpr TRGBColor kMenuArrow{111, 111, 111};
inline constexpr TRGBColor kToolTipText{53, 53, 53};
inline constexpr TRGBColor kToolTipBase{255, 255, 255};
}  // namespace dark

// The 32 system colours of the dark look, indexed like the platform's system
// colours, as 0x00BBGGRR. Entries 27 and 28 (the caption gradients) keep the
// colours of the light table given.
inline constexpr int kDarkSystemColorCount = 32;
using TDarkSystemColors = std::array<uint32_t, kDarkSystemColorCount>;
TDarkSystemColors DarkSystemColorTable(uint32_t gradientActiveCaption,
                                       uint32_t gradientInactiveCaption);

// The colour of a system colour index in a table; black (0) for an index
// outside it.
uint32_t DarkSysColor(const TDarkSystemColors& table, int index);

// The application palette of the dark look. Tooltips stay light.
QPalette DarkPalette();

}  // namespace orvelle
