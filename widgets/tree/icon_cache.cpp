/*
 * Turns a glyph kind, a theme and a wanted size into an embedded PNG and keeps the decoded result.
 * GetIcon normalises the size with IconSizeFor, builds the resource name from it and stores the
 * image in a slot that the cache owns. Check images go through the same loader but are not kept;
 * the caller owns each one.
 */
#include "widgets/tree/icon_cache.h"

#include <QResource>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

// The generated resource's registration lives outside any namespace.
static void RegisterArborGlyphs() {
  Q_INIT_RESOURCE(arbor_glyphs);
}

namespace orvelle {

const char* IconKindName(TIconType kind) {
  // In the order of TIconType, whose value is the index here; a new kind needs its name at the
  // matching place.
  static const char* const kNames[kIconTypeCount] = {"WINPLUS_NORMAL",
                                                     "WINPLUS_HOT",
                                                     "WINMINUS_NORMAL",
                                                     "WINMINUS_HOT",
                                                     "TRI_COLLAPSED_NORMAL",
                                                     "TRI_COLLAPSED_HOT",
                                                     "TRI_EXPANDED_NORMAL",
                                                     "TRI_EXPANDED_HOT",
                                                     "SORT_ASC",
                                                     "SORT_DESC",
                                                     "DROP_LEFT",
                                                     "DROP_RIGHT"};
  return kNames[static_cast<int>(kind)];
}

const char* ThemeName(TThemeMode theme) {
  return theme == TThemeMode::tmDark ? "DARK" : "LIGHT";
}

std::string GlyphResourceName(TIconType kind, TThemeMode theme, int size) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "ST_%s_%s_%d", IconKindName(kind), ThemeName(theme), size);
  return buf;
}

std::string CheckResourceName(int index, TThemeMode theme, int size) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "ST_CHECK_%2.2d_%s_%d", index, ThemeName(theme), size);
  return buf;
}

void InitArborGlyphResources() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterArborGlyphs(); });
}

namespace {

std::unique_ptr<QImage> LoadResource(const std::string& name) {
  InitArborGlyphResources();
  auto image = std::make_unique<QImage>(QString(":/arbor/") + QString::fromStdString(name), "PNG");
  if (image->isNull()) return nullptr;
  return image;
}

bool IsButtonKind(TIconType kind) {
  // The first eight enumerators are the button kinds, so their place in TIconType matters.
  return static_cast<int>(kind) < 8;
}

}  // namespace

TIconCache::TIconCache() = default;
TIconCache::~TIconCache() = default;

int TIconCache::SnapIconSize(int size, double scale) {
  const int s = static_cast<int>(std::lround(size * scale));
  if (s <= 20) return 16;
  if (s < 29) return 24;
  if (s <= 40) return 32;
  return 48;
}

int TIconCache::IconSizeFor(TIconType kind, int size) {
  if (IsButtonKind(kind)) {
    size = std::clamp(size, 9, 49);
    // Runs after the clamp; since 9 is odd, the result cannot fall below it. 24 gives 23, and 60
    // gives 49.
    if (size % 2 == 0) --size;
    return size;
  }
  return SnapIconSize(size, 1.0);
}

const QImage* TIconCache::GetIcon(TIconType kind, TThemeMode theme, int size) {
  size = IconSizeFor(kind, size);
  // Needs the normalised size: kind 8, dark, size 24 is (8 * 2 + 1) * 41 + 15 = 712 of 984 slots.
  const size_t slot =
      (static_cast<size_t>(kind) * 2 + (theme == TThemeMode::tmDark ? 1 : 0)) * kSizes +
      static_cast<size_t>(size - kMinSize);
  if (!tried_[slot]) {
    // Set whether or not loading succeeds, so a missing glyph is looked up only once.
    tried_[slot] = true;
    images_[slot] = LoadResource(GlyphResourceName(kind, theme, size));
  }
  return images_[slot].get();
}

std::unique_ptr<QImage> TIconCache::LoadCheckImage(int index, TThemeMode theme, int size) {
  if (index <= 0) return nullptr;
  return LoadResource(CheckResourceName(index, theme, size));
}

}  // namespace orvelle
