#include "html/css/style_element.h"

#include "html/css/style.h"

namespace orvelle {

const TVellumCssTokenList* TVellumStyleElement::GetCustomProperty(int32_t id) const {
  // An iterative walk up the ancestors: a deep tree costs no stack.
  for (const TVellumStyleElement* e = this; e != nullptr; e = e->StyleParent()) {
    const TVellumStyle* style = e->DeclaredStyle();
    if (style == nullptr) continue;
    const TVellumPropertyValue& v = style->GetProperty(id);
    if (v.Kind == TVellumPropertyKind::pvTokens) return &v.Tokens;
  }
  return nullptr;
}

}  // namespace orvelle
