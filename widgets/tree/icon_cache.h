#pragma once

// The tree control's glyphs: PNG resources named "ST_<kind>_<theme>_<size>"
// and "ST_CHECK_<nn>_<theme>_<size>" (resource prefix /arbor), decoded once
// and kept.

#include <QImage>
#include <array>
#include <memory>
#include <string>

#include "widgets/tree/themes.h"

namespace orvelle {

enum class TIconType {
  itWindowsPlusNormal,
  itWindowsPlusHot,
  itWindowsMinusNormal,
  itWindowsMinusHot,
  itTriangleCollapsedNormal,
  itTriangleCollapsedHot,
  itTriangleExpandedNormal,
  itTriangleExpandedHot,
  itSortAscending,
  itSortDescending,
  itDropMarkLeft,
  itDropMarkRight,
};
inline constexpr int kIconTypeCount = 12;

// The resource kind name ("WINPLUS_NORMAL", ...) and theme name ("LIGHT", "DARK").
const char* IconKindName(TIconType kind);
const char* ThemeName(TThemeMode theme);
// The resource name of a glyph or a check image.
std::string GlyphResourceName(TIconType kind, TThemeMode theme, int size);
std::string CheckResourceName(int index, TThemeMode theme, int size);
// Makes the embedded glyphs loadable (idempotent; InitArborTreePlatform calls it).
void InitArborGlyphResources();

class TIconCache {
 public:
  TIconCache();
  ~TIconCache();
  TIconCache(const TIconCache&) = delete;
  TIconCache& operator=(const TIconCache&) = delete;

  // Size × Scale rounded, snapped to 16, 24, 32 or 48.
  static int SnapIconSize(int size, double scale);
  // The glyph, loaded on first request; nullptr when there is none. Button
  // kinds are clamped to 9..49 and made odd; the other kinds are snapped.
  const QImage* GetIcon(TIconType kind, TThemeMode theme, int size);
  // A new check image (index 1..24; nullptr for 0 or a missing resource).
  static std::unique_ptr<QImage> LoadCheckImage(int index, TThemeMode theme, int size);
  // The pixel size GetIcon loads for a request.
  static int IconSizeFor(TIconType kind, int size);

 private:
  static constexpr int kMinSize = 9;
  static constexpr int kSizes = 41;  // 9..49
  std::array<std::unique_ptr<QImage>, kIconTypeCount * 2 * kSizes> images_;
  std::array<bool, kIconTypeCount * 2 * kSizes> tried_{};
};

}  // namespace orvelle
