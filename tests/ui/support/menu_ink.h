#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <vector>

namespace orvelle::testing {

// In a picture of a dark menu, the blank columns between an item's caption
// and its shortcut: from the right, the shortcut's text (glyphs at most 6
// pixels apart), then the gap, then the caption. -1 when the item does not
// show two such texts.
inline int ShortcutGap(const QImage& shot, const QRect& item) {
  std::vector<bool> ink(static_cast<size_t>(std::max(0, item.width())), false);
  for (int x = item.left(); x <= item.right(); ++x) {
    for (int y = item.top(); y <= item.bottom(); ++y) {
      if (shot.pixelColor(x, y).lightness() > 110) ink[static_cast<size_t>(x - item.left())] = true;
    }
  }
  int x = item.width() - 1;
  while (x >= 0 && !ink[static_cast<size_t>(x)]) --x;
  if (x < 0) return -1;
  int gap = 0;
  for (; x >= 0 && gap <= 6; --x) gap = ink[static_cast<size_t>(x)] ? 0 : gap + 1;
  while (x >= 0 && !ink[static_cast<size_t>(x)]) {
    --x;
    ++gap;
  }
  return x < 0 ? -1 : gap;
}

}  // namespace orvelle::testing
