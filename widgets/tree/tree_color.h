#pragma once

// Colours of the tree control: a TColor is 0x00BBGGRR, a system colour
// (0x80000000 plus the system colour index), clNone or clDefault. System
// colours resolve through one replaceable table of 32 entries indexed like
// the platform's system colours; the window layer fills it from the palette
// and a dark theme replaces it as a whole.

#include <array>
#include <cstdint>

namespace orvelle {

using TColor = int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr uint32_t kSystemColorFlag = 0x80000000u;

enum class TSystemColorIndex : uint8_t {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30,
  COLOR_FORM = 31,
};
inline constexpr int kSystemColorCount = 32;

constexpr TColor SystemColor(TSystemColorIndex index) {
  return static_cast<TColor>(kSystemColorFlag | static_cast<uint32_t>(index));
}

inline constexpr TColor clScrollBar = SystemColor(TSystemColorIndex::COLOR_SCROLLBAR);
inline constexpr TColor clBackground = SystemColor(TSystemColorIndex::COLOR_BACKGROUND);
inline constexpr TColor clMenu = SystemColor(TSystemColorIndex::COLOR_MENU);
inline constexpr TColor clWindow = SystemColor(TSystemColorIndex::COLOR_WINDOW);
inline constexpr TColor clWindowFrame = SystemColor(TSystemColorIndex::COLOR_WINDOWFRAME);
inline constexpr TColor clMenuText = SystemColor(TSystemColorIndex::COLOR_MENUTEXT);
inline constexpr TColor clWindowText = SystemColor(TSystemColorIndex::COLOR_WINDOWTEXT);
inline constexpr TColor clHighlight = SystemColor(TSystemColorIndex::COLOR_HIGHLIGHT);
inline constexpr TColor clHighlightText = SystemColor(TSystemColorIndex::COLOR_HIGHLIGHTTEXT);
inline constexpr TColor clBtnFace = SystemColor(TSystemColorIndex::COLOR_BTNFACE);
inline constexpr TColor clBtnShadow = SystemColor(TSystemColorIndex::COLOR_BTNSHADOW);
inline constexpr TColor clGrayText = SystemColor(TSystemColorIndex::COLOR_GRAYTEXT);
inline constexpr TColor clBtnText = SystemColor(TSystemColorIndex::COLOR_BTNTEXT);
inline constexpr TColor clBtnHighlight = SystemColor(TSystemColorIndex::COLOR_BTNHIGHLIGHT);
inline constexpr TColor cl3DDkShadow = SystemColor(TSystemColorIndex::COLOR_3DDKSHADOW);
inline constexpr TColor cl3DLight = SystemColor(TSystemColorIndex::COLOR_3DLIGHT);
inline constexpr TColor clInfoText = SystemColor(TSystemColorIndex::COLOR_INFOTEXT);
inline constexpr TColor clInfoBk = SystemColor(TSystemColorIndex::COLOR_INFOBK);
inline constexpr TColor clHotLight = SystemColor(TSystemColorIndex::COLOR_HOTLIGHT);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;

// A colour from red, green and blue.
constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}
constexpr uint8_t GetRValue(TColor c) {
  return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(TColor c) {
  return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor c) {
  return static_cast<uint8_t>((c >> 16) & 0xFF);
}

constexpr bool IsSystemColor(TColor c) {
  return (static_cast<uint32_t>(c) & kSystemColorFlag) != 0;
}

// The 32 system colours as 0x00BBGGRR values.
using TSystemColorTable = std::array<uint32_t, kSystemColorCount>;

// The classic light colours; the table in use until another is installed.
const TSystemColorTable& DefaultSystemColorTable();
// Installs a whole table (the window layer's palette, a dark theme) and
// returns the previous one.
TSystemColorTable SetSystemColorTable(const TSystemColorTable& table);
// The colour of a system colour index; 0 for an index outside the table.
uint32_t GetSysColor(int index);
// A colour as 0x00BBGGRR: system colours through the table; clNone and
// clDefault give black.
uint32_t ColorToRGB(TColor color);

}  // namespace orvelle
