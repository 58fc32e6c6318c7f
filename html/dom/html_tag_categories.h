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
  using enum THtmlTag;
  // HTML standard 13.2.4.2: the special category (HTML, MathML and SVG).
  set({address,
       applet,
       area,
       article,
       aside,
       base,
       basefont,
       bgsound,
       blockquote,
       body,
       br,
       button,
       caption,
       center,
       col,
       colgroup,
       dd,
       details,
       dir,
       div,
       dl,
       dt,
       embed,
       fieldset,
       figcaption,
       figure,
       footer,
       form,
       frame,
       frameset,
       h1,
       h2,
       h3,
       h4,
       h5,
       h6,
       head,
       header,
       hgroup,
       hr,
       html,
       iframe,
       img,
       input,
       keygen,
       li,
       link,
       listing,
       main,
       marquee,
       menu,
       meta,
       nav,
       noembed,
       noframes,
       noscript,
       object,
       ol,
       p,
       param,
       plaintext,
       pre,
       script,
       search,
       section,
       select,
       source,
       style,
       summary,
       table,
       tbody,
       td,
       template_,
       textarea,
       tfoot,
       th,
       thead,
       title,
       tr,
       track,
       ul,
       wbr,
       xmp,
       mi,
       mo,
       mn,
       ms,
       mtext,
       annotation_xml,
       foreignobject,
       desc},
      kSpecial);
  // 13.2.4.3: formatting elements.
  set({a, b, big, code, em, font, i, nobr, s, small, strike, strong, tt, u}, kFormatting);
  // 13.2.4.2: "has an element in scope" and its variants.
  set({applet, caption, html, table, td, th, marquee, object, template_, mi, mo, mn, ms, mtext,
       annotation_xml, foreignobject, desc, title},
      kScope);
  set({ol, ul}, kListItemScope);
  set({button}, kButtonScope);
  set({html, table, template_}, kTableScope);
  // 13.2.6.3: generate implied end tags.
  set({dd, dt, li, optgroup, option, p, rb, rp, rt, rtc}, kImpliedEndTag);
  // 13.2.6.4.9, 13.2.6.4.13, 13.2.6.4.14: clearing the stack back to a context.
  set({table, template_, html}, kTableContext);
  set({tbody, tfoot, thead, template_, html}, kTableBodyContext);
  set({tr, template_, html}, kRowContext);
  // 13.2.6.5: start tags that break out of foreign content.
  set({b,     big,   blockquote, body,   br,   center, code,  dd, div,  dl,   dt,
       em,    embed, h1,         h2,     h3,   h4,     h5,    h6, head, hr,   i,
       img,   li,    listing,    menu,   meta, nobr,   ol,    p,  pre,  ruby, s,
       small, span,  strong,     strike, sub,  sup,    table, tt, u,    ul,   var},
      kBreaksOutOfForeignContent);
  set({h1, h2, h3, h4, h5, h6}, kHeading);
  set({table, tbody, tfoot, thead, tr}, kFosterParentingTarget);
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
