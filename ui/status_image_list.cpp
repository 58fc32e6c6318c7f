/*
 * Renders each status image at each size from StatusImagePixelSizes and adds those sizes together
 * as one entry, in ascending index order to match StatusImageIndex.
 */
#include "ui/status_image_list.h"

#include <vector>

#include "ui/svg_assets.h"

namespace orvelle {

std::unique_ptr<ArborImageList> CreateStatusImageList(QObject* parent) {
  auto list = std::make_unique<ArborImageList>(16, 16, parent);
  list->BeginUpdate();
  for (int index = 0; index < kStatusImageCount; ++index) {
    std::vector<QImage> resolutions;
    for (int pixels : StatusImagePixelSizes()) resolutions.push_back(StatusImage(index, pixels));
    list->Add(std::move(resolutions));
  }
  list->EndUpdate();
  return list;
}

}  // namespace orvelle
