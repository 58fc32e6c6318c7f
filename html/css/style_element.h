#pragma once

#include <cstdint>

#include "html/css/css_token.h"

namespace orvelle {

class TVellumStyle;

// What the style system needs of an element: its parent and its declared
// style. The document layer's elements implement it; tests use a small fake
// tree.
class TVellumStyleElement {
 public:
  virtual ~TVellumStyleElement() = default;

  // The parent element, or nullptr for the root.
  virtual const TVellumStyleElement* StyleParent() const = 0;
  // The element's declared style, or nullptr when it has none.
  virtual const TVellumStyle* DeclaredStyle() const = 0;

  // The token list of the nearest custom property Id (a pvTokens value) on
  // this element or its ancestors, nullptr when none declares it. The list
  // stays the declaring style's: copy what you keep. A value still waiting
  // for var() is handed out like any other.
  virtual const TVellumCssTokenList* GetCustomProperty(int32_t id) const;
};

}  // namespace orvelle
