#pragma once

#include <string_view>

#include "html/dom/html_tag.h"

namespace orvelle {

// ::before and ::after: whenever declarations are merged into one, its
// `content` value becomes its children: text runs, attribute values,
// counter texts and images.
class TVellumElBeforeAfterBase : public TVellumHtmlTag {
 public:
  TVellumElBeforeAfterBase(TVellumDocument* document, bool before);

  void AddStyle(const TVellumStyle& style) override;

  // Cuts Text into word and white-space runs, CSS escapes decoded.
  void AddText(std::string_view text);
  // attr(), counter(), counters() and url(); other names add nothing.
  void AddFunction(std::string_view name, std::string_view argument);

 private:
  bool generated_ = false;
};

class TVellumElBefore : public TVellumElBeforeAfterBase {
 public:
  explicit TVellumElBefore(TVellumDocument* document) : TVellumElBeforeAfterBase(document, true) {}
};

class TVellumElAfter : public TVellumElBeforeAfterBase {
 public:
  explicit TVellumElAfter(TVellumDocument* document) : TVellumElBeforeAfterBase(document, false) {}
};

// Installs the pseudo-element factory (start-up); Unregister removes it.
void RegisterPseudoElements();
void UnregisterPseudoElements();

}  // namespace orvelle
