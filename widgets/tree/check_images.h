#pragma once

// The process-wide check-box image lists: 25 images (0 empty, 1..24 the
// check glyphs) at 16, 24, 32, 40 and 48 pixels, one list for the light and
// one for the dark look. System check boxes are drawn by the style.

#include "widgets/tree/image_list.h"
#include "widgets/tree/tree_types.h"

namespace orvelle {

// The shared list of Kind, made on first use; nullptr for ckSystem.
ArborImageList* CheckImageList(TCheckImageKind kind);
// Frees the shared lists (program shutdown, before the QApplication goes).
void FreeCheckImageLists();

}  // namespace orvelle
