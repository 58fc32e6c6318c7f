#include "widgets/tree/tree_color.h"

#include <mutex>

namespace orvelle {
namespace {

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(RGBColor(r, g, b));
}

struct SystemColors {
  std::mutex lock;
  TSystemColorTable table = DefaultSystemColorTable();
};

SystemColors& Colors() {
  static SystemColors colors;
  return colors;
}

}  // namespace

const TSystemColorTable& DefaultSystemColorTable() {
  static const TSystemColorTable table = {
      Rgb(200, 200, 200),  // scroll bar
      Rgb(0, 0, 0),        // background
      Rgb(153, 180, 209),  // active caption
      Rgb(191, 205, 219),  // inactive caption
      Rgb(240, 240, 240),  // menu
      Rgb(255, 255, 255),  // window
      Rgb(100, 100, 100),  // window frame
      Rgb(0, 0, 0),        // menu text
      Rgb(0, 0, 0),        // window text
      Rgb(0, 0, 0),        // caption text
      Rgb(180, 180, 180),  // active border
      Rgb(244, 247, 252),  // inactive border
      Rgb(171, 171, 171),  // application workspace
      Rgb(0, 120, 215),    // highlight
      Rgb(255, 255, 255),  // highlight text
      Rgb(240, 240, 240),  // button face
      Rgb(160, 160, 160),  // button shadow
      Rgb(109, 109, 109),  // grey text
      Rgb(0, 0, 0),        // button text
      Rgb(0, 0, 0),        // inactive caption text
      Rgb(255, 255, 255),  // button highlight
      Rgb(105, 105, 105),  // 3D dark shadow
      Rgb(227, 227, 227),  // 3D light
      Rgb(0, 0, 0),        // info text
      Rgb(255, 255, 225),  // info background
      Rgb(0, 0, 0),        // (none)
      Rgb(0, 102, 204),    // hot light
      Rgb(185, 209, 234),  // gradient active caption
      Rgb(215, 228, 242),  // gradient inactive caption
      Rgb(0, 120, 215),    // menu highlight
      Rgb(240, 240, 240),  // menu bar
      Rgb(240, 240, 240),  // form
  };
  return table;
}

TSystemColorTable SetSystemColorTable(const TSystemColorTable& table) {
  SystemColors& colors = Colors();
  std::lock_guard g(colors.lock);
  TSystemColorTable previous = colors.table;
  colors.table = table;
  return previous;
}

uint32_t GetSysColor(int index) {
  if (index < 0 || index >= kSystemColorCount) return 0;
  SystemColors& colors = Colors();
  std::lock_guard g(colors.lock);
  return colors.table[static_cast<size_t>(index)];
}

uint32_t ColorToRGB(TColor color) {
  if (color == clNone || color == clDefault) return 0;
  if (IsSystemColor(color))
    return GetSysColor(static_cast<int>(static_cast<uint32_t>(color) & 0xFF));
  return static_cast<uint32_t>(color) & 0x00FFFFFF;
}

}  // namespace orvelle
