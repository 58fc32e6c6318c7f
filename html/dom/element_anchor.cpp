/*
 * Gives elements with an href link styling and passes their clicks to the container.
 */
#include "html/dom/element_anchor.h"

#include "html/css/string_id.h"

namespace orvelle {

void TVellumElAnchor::ApplyStylesheet(const TVellumStylesheet& sheet) {
  // Set before the base call, so that link rules can match during it.
  if (HasAttr("href")) SetPseudoClass(vsid_link, true);
  TVellumHtmlTag::ApplyStylesheet(sheet);
}

bool TVellumElAnchor::OnClick() {
  TVellumContainer* container = GetContainer();
  // Without either, the base class decides the result.
  if (container == nullptr || !HasAttr("href")) return TVellumHtmlTag::OnClick();
  container->OnAnchorClick(GetAttr("href"), this);
  return true;
}

}  // namespace orvelle
