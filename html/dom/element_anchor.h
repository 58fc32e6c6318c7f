#pragma once

#include "html/dom/html_tag.h"

namespace orvelle {

// a: :link while it has an href; a click goes to the container's anchor
// handler and no further.
class TVellumElAnchor : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void ApplyStylesheet(const TVellumStylesheet& sheet) override;
  bool OnClick() override;
};

}  // namespace orvelle
