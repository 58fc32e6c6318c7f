// Path data from arbitrary bytes: parsing, emission, marker points and clip
// outlines under a matrix taken from the input. Every number that reaches a
// primitive must be finite, and no segment may follow a ClosePath without a
// MoveTo.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "html/paint/svg/support/svg_recording_renderer.h"

using namespace orvelle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first 24 bytes, when there are that many, are the clip matrix.
  TVellumSvgMatrix m;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (size >= 24) {
    float v[6];
    std::memcpy(v, data, sizeof v);
    m = TVellumSvgMatrix::Make(v[0], v[1], v[2], v[3], v[4], v[5]);
    text.remove_prefix(24);
  }
  TSvgRecordingRenderer r;
  r.record = false;
  const TVellumSvgPath path = TVellumSvgRendererBase::ParsePathData(text);
  r.EmitPath(path);
  const TVellumSvgMarkerInfo info = TVellumSvgRendererBase::ComputeMarkerInfo(path);
  for (float v : {info.StartX, info.StartY, info.EndX, info.EndY, info.FirstDirX, info.FirstDirY,
                  info.LastDirX, info.LastDirY}) {
    if (!std::isfinite(v)) std::abort();
  }
  TDOMElement element("path");
  element.AttributeNames.push_back("d");
  element.AttributeValues.emplace_back(text);
  r.EmitClipGeometry(element, m);
  element.NodeName = "polygon";
  element.AttributeNames[0] = "points";
  r.EmitClipGeometry(element, m);
  if (r.non_finite != 0 || r.segment_after_close != 0) std::abort();
  return 0;
}
