#pragma once

// Hostile SVG content made in code, for the tests and the benchmarks.
// Header-only, like the recording renderer beside it.

#include <string>
#include <string_view>

namespace orvelle {

// The content of an svg element whose use references fan out: Levels
// definitions of the element Kind ("g" or "symbol"), the first holding one
// rectangle, each further one Fan uses (with UseAttributes) of the one
// before, and one use of the last from the tree. Nothing stopping it, it
// would draw Fan^(Levels - 1) rectangles.
inline std::string SvgUseFanOut(std::string_view kind, int levels, int fan,
                                std::string_view use_attributes = {}) {
  const std::string k(kind);
  std::string body = "<defs><" + k + " id='l0'><rect width='1' height='1'/></" + k + ">";
  for (int level = 1; level < levels; ++level) {
    body += "<" + k + " id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < fan; ++i) {
      body += "<use href='#l" + std::to_string(level - 1) + "' ";
      body += use_attributes;
      body += "/>";
    }
    body += "</" + k + ">";
  }
  return body + "</defs><use href='#l" + std::to_string(levels - 1) + "'/>";
}

}  // namespace orvelle
