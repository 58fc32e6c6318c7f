#pragma once

#include <string_view>

#include "html/base/text_helpers.h"
#include "html/dom/simple_xml.h"

namespace orvelle {

// Small text and tree helpers shared by the SVG renderer's sources.

constexpr bool SvgIsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
constexpr bool SvgIsDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool SvgIsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The separators of number lists and transform lists.
constexpr bool SvgIsSeparator(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
}

// Text without the bytes of code 32 and below at both ends.
inline std::string_view SvgTrim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && SvgIsBlank(s[b])) ++b;
  while (e > b && SvgIsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The element's name equals Lower (already lower-case), ASCII case ignored.
inline bool SvgElementIs(const TDOMElement& e, std::string_view lower) {
  return EqualsLowerAscii(e.NodeName, lower);
}

// The first child element and the next sibling element, skipping text.
inline const TDOMElement* SvgFirstChildElement(const TDOMNode& node) {
  for (const TDOMNode* c = node.FirstChild.get(); c; c = c->NextSibling.get()) {
    if (const TDOMElement* e = c->AsElement()) return e;
  }
  return nullptr;
}
inline const TDOMElement* SvgNextElement(const TDOMNode& node) {
  for (const TDOMNode* c = node.NextSibling.get(); c; c = c->NextSibling.get()) {
    if (const TDOMElement* e = c->AsElement()) return e;
  }
  return nullptr;
}

}  // namespace orvelle
