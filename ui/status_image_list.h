#pragma once

// The status image list of the host table and the legend (ilStatus) on the
// tree control's image list.

#include <QObject>
#include <memory>

#include "widgets/tree/image_list.h"

namespace orvelle {

// The seven status images (ui/svg_assets.h gives their order), 16 × 16
// logical pixels, each held at every size of StatusImagePixelSizes so the
// list draws a sharp picture at any device pixel ratio.
std::unique_ptr<ArborImageList> CreateStatusImageList(QObject* parent = nullptr);

}  // namespace orvelle
