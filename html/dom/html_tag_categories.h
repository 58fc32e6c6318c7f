#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_tag_names.h"

namespace orvelle {

// The name lists of tree construction, as bits per tag id. Elements are
// sorted into them by name alone.
enum : uint32_t {
  kSpecial = 1u << 0,
  kFormatting = 1u << 1,
  kScope = 1u << 2,          // boundaries of "has an element in scope"
  kListItemScope = 1u << 3,  // added for list item scope
  kButtonScope = 1u << 4,    // added for button scope
  kTableScope = 1u << 5,     // boundaries of table scope
  kImpliedEndTag = 1u << 6,
  kTableContext = 1u << 7,  // clear the stack back to a table context
  kTableBodyContext = 1u << 8,
  kRowContext = 1u << 9,
  kBreaksOutOfForeignContent = 1u << 10,
  kHeading = 1u << 11,
  kFosterParentingTarget = 1u << 12,  // table, tbody, tfoot, thead, tr
};

namespace detail {

using Tags = std::initializer_list<THtmlTag>;

constexpr std::array<uint32_t, static_cast<size_t>(THtmlTag::Count)> MakeTagFlags() {
  std::array<uint32_t, static_cast<size_t>(THtmlTag::Count)> f{};
  auto set = [&f](Tags tags, uint32_t bit) {
    for (THtmlTag t : tags) f[static_cast<size_t>(t)] |= bit;
  };
  using T = THtmlTag;
  // HTML standard 13.2.4.2: the special category (HTML, MathML and SVG).
  set({T::address,
       T::applet,
       T::area,
       T::article,
       T::aside,
       T::base,
       T::basefont,
       T::bgsound,
       T::blockquote,
       T::body,
       T::br,
       T::button,
       T::caption,
       T::center,
       T::col,
       T::colgroup,
       T::dd,
       T::details,
       T::dir,
       T::div,
       T::dl,
       T::dt,
       T::embed,
       T::fieldset,
       T::figcaption,
       T::figure,
       T::footer,
       T::form,
       T::frame,
       T::frameset,
       T::h1,
       T::h2,
       T::h3,
       T::h4,
       T::h5,
       T::h6,
       T::head,
       T::header,
       T::hgroup,
       T::hr,
       T::html,
       T::iframe,
       T::img,
       T::input,
       T::keygen,
       T::li,
       T::link,
       T::listing,
       T::main,
       T::marquee,
       T::menu,
       T::meta,
       T::nav,
       T::noembed,
       T::noframes,
       T::noscript,
       T::object,
       T::ol,
       T::p,
       T::param,
       T::plaintext,
       T::pre,
       T::script,
       T::search,
       T::section,
       T::select,
       T::source,
       T::style,
       T::summary,
       T::table,
       T::tbody,
       T::td,
       T::template_,
       T::textarea,
       T::tfoot,
       T::th,
       T::thead,
       T::title,
       T::tr,
       T::track,
       T::ul,
       T::wbr,
       T::xmp,
       T::mi,
       T::mo,
       T::mn,
       T::ms,
       T::mtext,
       T::annotation_xml,
       T::foreignobject,
       T::desc},
      kSpecial);
  // 13.2.4.3: formatting elements.
  set({T::a, T::b, T::big, T::code, T::em, T::font, T::i, T::nobr, T::s, T::small, T::strike,
       T::strong, T::tt, T::u},
      kFormatting);
  // 13.2.4.2: "has an element in scope" and its variants.
  set({T::applet, T::caption, T::html, T::table, T::td, T::th, T::marquee, T::object, T::template_,
       T::mi, T::mo, T::mn, T::ms, T::mtext, T::annotation_xml, T::foreignobject, T::desc,
       T::title},
      kScope);
  set({T::ol, T::ul}, kListItemScope);
  set({T::button}, kButtonScope);
  set({T::html, T::table, T::template_}, kTableScope);
  // 13.2.6.3: generate implied end tags.
  set({T::dd, T::dt, T::li, T::optgroup, T::option, T::p, T::rb, T::rp, T::rt, T::rtc},
      kImpliedEndTag);
  // 13.2.6.4.9, 13.2.6.4.13, 13.2.6.4.14: clearing the stack back to a context.
  set({T::table, T::template_, T::html}, kTableContext);
  set({T::tbody, T::tfoot, T::thead, T::template_, T::html}, kTableBodyContext);
  set({T::tr, T::template_, T::html}, kRowContext);
  // 13.2.6.5: start tags that break out of foreign content.
  set({T::b,       T::big,   T::blockquote, T::body,   T::br,     T::center, T::code, T::dd,
       T::div,     T::dl,    T::dt,         T::em,     T::embed,  T::h1,     T::h2,   T::h3,
       T::h4,      T::h5,    T::h6,         T::head,   T::hr,     T::i,      T::img,  T::li,
       T::listing, T::menu,  T::meta,       T::nobr,   T::ol,     T::p,      T::pre,  T::ruby,
       T::s,       T::small, T::span,       T::strong, T::strike, T::sub,    T::sup,  T::table,
       T::tt,      T::u,     T::ul,         T::var},
      kBreaksOutOfForeignContent);
  set({T::h1, T::h2, T::h3, T::h4, T::h5, T::h6}, kHeading);
  set({T::table, T::tbody, T::tfoot, T::thead, T::tr}, kFosterParentingTarget);
  f[0] = 0;  // unknown names belong to no list
  return f;
}

inline constexpr auto kTagFlags = MakeTagFlags();

}  // namespace detail

constexpr bool HasTagFlag(THtmlTag tag, uint32_t flags) {
  return (detail::kTagFlags[static_cast<size_t>(tag)] & flags) != 0;
}

// Foreign attributes: "definitionurl" on MathML elements and the SVG
// attributes whose names the standard writes in mixed case.
void AdjustMathMlAttributes(std::vector<TVellumHtmlAttribute>& attributes);
void AdjustSvgAttributes(std::vector<TVellumHtmlAttribute>& attributes);
// The mixed-case form of an SVG tag name ("clipPath"), for display; the tree
// keeps the lower-case name.
std::string SvgTagDisplayName(const std::string& lowerName);

}  // namespace orvelle
