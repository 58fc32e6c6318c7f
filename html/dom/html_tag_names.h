/*
 * Gives each tag name in one macro list an integer id and declares the conversions between name
 * and id. The list is an X-macro: whoever expands it passes a macro taking an identifier and a
 * string, so names and ids come from the same rows and can't drift apart. The tokenizer
 * lower-cases a name while reading it, then calls LookupHtmlTag once as it emits the tag and
 * stores the result in the token beside the name. Names outside the list share the id Unknown, so
 * two tags that are both Unknown can still differ, and only their strings tell them apart.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace orvelle {

// Every tag name the tree builder treats specially, in byte order. Names map to
// compact ids once, in the tokenizer; later comparisons are integer ones.
#define ORVELLE_HTML_TAG_NAMES(X)     \
  X(a, "a")                           \
  X(address, "address")               \
  X(annotation_xml, "annotation-xml") \
  X(applet, "applet")                 \
  X(area, "area")                     \
  X(article, "article")               \
  X(aside, "aside")                   \
  X(b, "b")                           \
  X(base, "base")                     \
  X(basefont, "basefont")             \
  X(bgsound, "bgsound")               \
  X(big, "big")                       \
  X(blockquote, "blockquote")         \
  X(body, "body")                     \
  X(br, "br")                         \
  X(button, "button")                 \
  X(caption, "caption")               \
  X(center, "center")                 \
  X(code, "code")                     \
  X(col, "col")                       \
  X(colgroup, "colgroup")             \
  X(dd, "dd")                         \
  X(desc, "desc")                     \
  X(details, "details")               \
  X(dialog, "dialog")                 \
  X(dir, "dir")                       \
  X(div, "div")                       \
  X(dl, "dl")                         \
  X(dt, "dt")                         \
  X(em, "em")                         \
  X(embed, "embed")                   \
  X(fieldset, "fieldset")             \
  X(figcaption, "figcaption")         \
  X(figure, "figure")                 \
  X(font, "font")                     \
  X(footer, "footer")                 \
  X(foreignobject, "foreignobject")   \
  X(form, "form")                     \
  X(frame, "frame")                   \
  X(frameset, "frameset")             \
  X(h1, "h1")                         \
  X(h2, "h2")                         \
  X(h3, "h3")                         \
  X(h4, "h4")                         \
  X(h5, "h5")                         \
  X(h6, "h6")                         \
  X(head, "head")                     \
  X(header, "header")                 \
  X(hgroup, "hgroup")                 \
  X(hr, "hr")                         \
  X(html, "html")                     \
  X(i, "i")                           \
  X(iframe, "iframe")                 \
  X(image, "image")                   \
  X(img, "img")                       \
  X(input, "input")                   \
  X(keygen, "keygen")                 \
  X(li, "li")                         \
  X(link, "link")                     \
  X(listing, "listing")               \
  X(main, "main")                     \
  X(malignmark, "malignmark")         \
  X(marquee, "marquee")               \
  X(math, "math")                     \
  X(menu, "menu")                     \
  X(meta, "meta")                     \
  X(mglyph, "mglyph")                 \
  X(mi, "mi")                         \
  X(mn, "mn")                         \
  X(mo, "mo")                         \
  X(ms, "ms")                         \
  X(mtext, "mtext")                   \
  X(nav, "nav")                       \
  X(nobr, "nobr")                     \
  X(noembed, "noembed")               \
  X(noframes, "noframes")             \
  X(noscript, "noscript")             \
  X(object, "object")                 \
  X(ol, "ol")                         \
  X(optgroup, "optgroup")             \
  X(option, "option")                 \
  X(p, "p")                           \
  X(param, "param")                   \
  X(plaintext, "plaintext")           \
  X(pre, "pre")                       \
  X(rb, "rb")                         \
  X(rp, "rp")                         \
  X(rt, "rt")                         \
  X(rtc, "rtc")                       \
  X(ruby, "ruby")                     \
  X(s, "s")                           \
  X(script, "script")                 \
  X(search, "search")                 \
  X(section, "section")               \
  X(select, "select")                 \
  X(small, "small")                   \
  X(source, "source")                 \
  X(span, "span")                     \
  X(strike, "strike")                 \
  X(strong, "strong")                 \
  X(style, "style")                   \
  X(sub, "sub")                       \
  X(summary, "summary")               \
  X(sup, "sup")                       \
  X(svg, "svg")                       \
  X(table, "table")                   \
  X(tbody, "tbody")                   \
  X(td, "td")                         \
  X(template_, "template")            \
  X(textarea, "textarea")             \
  X(tfoot, "tfoot")                   \
  X(th, "th")                         \
  X(thead, "thead")                   \
  X(title, "title")                   \
  X(tr, "tr")                         \
  X(track, "track")                   \
  X(tt, "tt")                         \
  X(u, "u")                           \
  X(ul, "ul")                         \
  X(var, "var")                       \
  X(wbr, "wbr")                       \
  X(xmp, "xmp")

// Unknown is 0 and the ids follow in list order: a is 1, address is 2, annotation_xml is 3. Count
// comes after the last name, so it is one more than the number of names, and an array indexed by
// id needs Count elements to have a slot for Unknown too. A name inserted in the middle shifts
// every id after it, so code should use the enumerators and not their numbers.
enum class THtmlTag : uint16_t {
  Unknown,
// Keeps the identifier and drops the text. The two are separate arguments because not every name
// can be an enumerator: "annotation-xml" holds a hyphen and "template" is a C++ keyword, hence
// annotation_xml and template_. The macro is undefined right after use so that it can't leak into
// files including this header.
#define ORVELLE_HTML_TAG_ENUM(id, text) id,
  // Expands to "a, address, annotation_xml, ..." with a comma after every name, the last one
  // included, which is why Count can follow without a separator.
  ORVELLE_HTML_TAG_NAMES(ORVELLE_HTML_TAG_ENUM)
#undef ORVELLE_HTML_TAG_ENUM
      Count
};

// The id of a lower-case tag name; THtmlTag::Unknown for any other name.
THtmlTag LookupHtmlTag(std::string_view lowerName);
// The name of an id ("" for Unknown).
std::string_view HtmlTagName(THtmlTag tag);

}  // namespace orvelle
