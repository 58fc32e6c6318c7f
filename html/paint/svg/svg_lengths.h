#pragma once

// Internal to html/paint/svg.

#include <string_view>

#include "html/paint/svg/svg_renderer_base.h"

namespace orvelle::svg_detail {

// The length in attribute Name of E, or Def's when it has none.
inline float Length(const TDOMElement& e, std::string_view name, std::string_view def = "0") {
  return TVellumSvgRendererBase::ParseLength(TVellumSvgRendererBase::GetAttr(e, name, def));
}

}  // namespace orvelle::svg_detail
