#pragma once

// Shared by the computed-value sources; not part of the layer's interface.

#include <cstdint>

#include "html/css/css_properties.h"
#include "html/css/property_value.h"
#include "html/css/style_element.h"

namespace orvelle::css_internal {

const TVellumPropertyValue& Declared(const TVellumStyleElement& e, int32_t id);
const TVellumCssProperties* ParentCss(const TVellumStyleElement& e);

// The getter rule: a declared value of Kind wins; "inherit", or Inherited
// with nothing usable declared, takes the parent's computed field (Default
// without a parent); otherwise Default.
template <typename T, typename FromParent, typename FromValue>
T GetDeclared(const TVellumStyleElement& e, int32_t id, TVellumPropertyKind kind, bool inherited,
              FromParent from_parent, FromValue from_value, const T& default_value) {
  const TVellumPropertyValue& v = Declared(e, id);
  if (v.Kind == kind) return from_value(v);
  if (v.Kind == TVellumPropertyKind::pvInherit || inherited) {
    const TVellumCssProperties* parent = ParentCss(e);
    return parent != nullptr ? from_parent(*parent) : default_value;
  }
  return default_value;
}

}  // namespace orvelle::css_internal

namespace orvelle {

// The getter rule for a keyword field (T one of the keyword enumerations):
// the declared keyword index keeps only its low byte.
template <typename T>
T GetEnumProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                  T TVellumCssProperties::*field, T default_value) {
  return css_internal::GetDeclared<T>(
      e, id, TVellumPropertyKind::pvKeyword, inherited,
      [&](const TVellumCssProperties& p) { return p.*field; },
      [](const TVellumPropertyValue& v) { return static_cast<T>(v.KeywordValue & 0xFF); },
      default_value);
}

}  // namespace orvelle
