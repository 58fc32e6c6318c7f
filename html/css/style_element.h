#pragma once

#include <cstdint>

#include "html/css/css_token.h"

namespace orvelle {

class TVellumStyle;
class TVellumCssProperties;
class TVellumStyleHost;

// What the style system needs of an element: its parent and its declared
// style. The document layer's elements implement it; tests use a small fake
// tree.
class TVellumStyleElement {
 public:
  virtual ~TVellumStyleElement() = default;

  // The parent element, or nullptr for the root.
  virtual const TVellumStyleElement* StyleParent() const = 0;
  // The element's declared style, or nullptr when it has none.
  // (Mutable: the computed-value stage finishes deferred calc() values in it.)
  virtual TVellumStyle* DeclaredStyle() const = 0;

  // The token list of the nearest custom property Id (a pvTokens value) on
  // this element or its ancestors, nullptr when none declares it. The list
  // stays the declaring style's: copy what you keep. A value still waiting
  // for var() is handed out like any other.
  virtual const TVellumCssTokenList* GetCustomProperty(int32_t id) const;

  // For the computed-value stage.
  bool IsRoot() const { return StyleParent() == nullptr; }
  // Replaced content (images, form controls): inline computes as inline-block.
  virtual bool IsReplaced() const { return false; }
  // The element's computed values, or nullptr; a parent's are complete
  // before its children are computed.
  virtual const TVellumCssProperties* ComputedProperties() const { return nullptr; }
  // The host of the element's document, or nullptr.
  virtual TVellumStyleHost* GetContainer() const { return nullptr; }
};

}  // namespace orvelle
