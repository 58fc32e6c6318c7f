#pragma once

// The status image list of the host table and the legend (ilStatus) on the
// tree control's image list, built once the tree control is part of the
// build.

#if __has_include("widgets/tree/image_list.h")
#include <QObject>
#include <memory>

#include "widgets/tree/image_list.h"

#define ORVELLE_HAS_STATUS_IMAGE_LIST 1

namespace orvelle {

// The seven status images (ui/svg_assets.h gives their order), 16 × 16
// logical pixels, each held at every size of StatusImagePixelSizes so the
// list draws a sharp picture at any device pixel ratio.
std::unique_ptr<ArborImageList> CreateStatusImageList(QObject* parent = nullptr);

}  // namespace orvelle
#endif
