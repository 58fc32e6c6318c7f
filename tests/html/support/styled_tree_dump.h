#pragma once

// The styled element tree of a document as text, one line per element,
// indented two spaces per level:
//   TAG[#id][.class...] display=NAME position=NAME float=NAME font-size=PX
//   color=#HEX margin=T,R,B,L padding=T,R,B,L border=T,R,B,L white-space=NAME
// Text runs print as "word", white-space runs as " ", generated content as
// ::before and ::after. What `html_dump --styles` prints.

#include <string>

namespace orvelle {
class TVellumDocument;
}

namespace orvelle::html_test {

std::string DumpStyledTree(const TVellumDocument& document);

}  // namespace orvelle::html_test
