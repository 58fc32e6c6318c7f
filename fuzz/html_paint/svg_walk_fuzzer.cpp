// Loads arbitrary bytes as an SVG picture and draws it on a recording
// surface. Every drawing must stay balanced (saves and restores, opacity
// groups, masks), leave no use level open and keep within the element
// budget.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/paint/svg/support/svg_recording_renderer.h"

using namespace orvelle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSvgRecordingRenderer r;
  r.record = false;
  float w = 0, h = 0;
  if (!r.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size), w, h)) {
    return 0;
  }
  r.DrawRoot();
  if (r.saves != r.restores || r.save_depth != 0 || r.opacity_groups != r.opacity_ends ||
      r.masks != r.mask_ends || r.UseDepth() != 0 || r.ElementsDrawn() > kSvgMaxDrawnElements ||
      r.non_finite != 0 || r.segment_after_close != 0) {
    std::abort();
  }
  return 0;
}
