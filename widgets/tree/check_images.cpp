/*
 * Builds each list of check glyphs at the first request and keeps it in a static slot, which Cache
 * hands out by reference so that it can be filled and reset. Callers borrow the pointer; it
 * dangles after FreeCheckImageLists.
 */
#include "widgets/tree/check_images.h"

#include <memory>

#include "widgets/tree/icon_cache.h"

namespace orvelle {
namespace {

std::unique_ptr<ArborImageList>& Cache(TCheckImageKind kind) {
  static std::unique_ptr<ArborImageList> light;
  static std::unique_ptr<ArborImageList> dark;
  // Any kind but ckDark lands in the light slot, so CheckImageList turns ckSystem away before
  // coming here.
  return kind == TCheckImageKind::ckDark ? dark : light;
}

std::unique_ptr<ArborImageList> CreateCheckImageList(TCheckImageKind kind) {
  const TThemeMode theme =
      kind == TCheckImageKind::ckDark ? TThemeMode::tmDark : TThemeMode::tmLight;
  auto list = std::make_unique<ArborImageList>(16, 16);
  list->BeginUpdate();
  for (int index = 0; index <= 24; ++index) {
    std::vector<QImage> resolutions;
    for (int size : {16, 24, 32, 40, 48}) {
      std::unique_ptr<QImage> image = TIconCache::LoadCheckImage(index, theme, size);
      if (image == nullptr) {
        // A glyph that cannot be loaded becomes a transparent image, so later glyphs keep their
        // index.
        QImage empty(size, size, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        resolutions.push_back(empty);
      } else {
        resolutions.push_back(*image);
      }
    }
    list->Add(std::move(resolutions));
  }
  list->EndUpdate();
  return list;
}

}  // namespace

ArborImageList* CheckImageList(TCheckImageKind kind) {
  if (kind != TCheckImageKind::ckLight && kind != TCheckImageKind::ckDark) return nullptr;
  std::unique_ptr<ArborImageList>& cache = Cache(kind);
  if (cache == nullptr) cache = CreateCheckImageList(kind);
  return cache.get();
}

void FreeCheckImageLists() {
  Cache(TCheckImageKind::ckLight).reset();
  Cache(TCheckImageKind::ckDark).reset();
}

}  // namespace orvelle
