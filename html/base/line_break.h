#pragma once

// Line-breaking traits of characters (Unicode Standard Annex #14), for the
// places where text is cut into words beside CJK ideographs: closing and
// opening punctuation, non-starters and combining marks stay with their
// neighbours there.

#include <cstdint>

namespace orvelle {

struct TLineBreakTraits {
  // No line break directly before the character (closing punctuation,
  // non-starters, combining marks, glue).
  bool NoBreakBefore = false;
  // No line break directly after it (opening punctuation, currency
  // prefixes, glue).
  bool NoBreakAfter = false;
  // A combining mark: a break after it is decided by the character it
  // combines with.
  bool CombiningMark = false;
};

TLineBreakTraits LineBreakTraitsOf(char32_t c);

}  // namespace orvelle
