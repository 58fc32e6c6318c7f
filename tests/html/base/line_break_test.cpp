#include "html/base/line_break.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle {
namespace {

TEST(LineBreak, TraitsByClass) {
  struct Case {
    char32_t c;
    const char* what;
    bool no_break_before, no_break_after, combining;
  } const cases[] = {
      {U'\uFF09', "fullwidth right parenthesis (CL)", true, false, false},
      {U')', "right parenthesis (CP)", true, false, false},
      {U'\u3001', "ideographic comma (CL)", true, false, false},
      {U'\u3002', "ideographic full stop (CL)", true, false, false},
      {U'\u300D', "right corner bracket (CL)", true, false, false},
      {U'!', "exclamation mark (EX)", true, false, false},
      {U'\uFF1F', "fullwidth question mark (EX)", true, false, false},
      {U',', "comma (IS)", true, false, false},
      {U'/', "solidus (SY)", true, false, false},
      {U'\u3005', "ideographic iteration mark (NS)", true, false, false},
      {U'\u30FC', "prolonged sound mark (CJ)", true, false, false},
      {U'\u3063', "small tsu (CJ)", true, false, false},
      {U'\u2026', "ellipsis (IN)", true, false, false},
      {U'%', "percent sign (PO)", true, false, false},
      {U'\u3000', "ideographic space (BA)", true, false, false},
      {U'-', "hyphen-minus (HY)", true, false, false},
      {U'\uFF08', "fullwidth left parenthesis (OP)", false, true, false},
      {U'\u300C', "left corner bracket (OP)", false, true, false},
      {U'(', "left parenthesis (OP)", false, true, false},
      {U'$', "dollar sign (PR)", false, true, false},
      {U'\uFFE5', "fullwidth yen sign (PR)", false, true, false},
      {U'\u20CF', "unassigned currency symbol (PR by default)", false, true, false},
      {U'\u00A0', "no-break space (GL)", true, true, false},
      {U'\u2060', "word joiner (WJ)", true, true, false},
      {U'\u200D', "zero width joiner (ZWJ)", true, true, false},
      {U'\u0301', "combining acute accent (CM)", true, false, true},
      {U'\uFE0F', "variation selector 16 (CM)", true, false, true},
      {U'\U000E0100', "variation selector 17 (CM)", true, false, true},
      {U'\x7F', "delete (CM)", true, false, true},
      {U'\u4E00', "ideograph (ID)", false, false, false},
      {U'\u3042', "hiragana a (ID)", false, false, false},
      {U'a', "letter (AL)", false, false, false},
      {U'7', "digit (NU)", false, false, false},
      {U'"', "quotation mark (QU)", false, false, false},
      {U'\U0010FFFF', "last code point (XX)", false, false, false},
      {static_cast<char32_t>(0x110000), "beyond Unicode", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TLineBreakTraits t = LineBreakTraitsOf(c.c);
    EXPECT_EQ(t.NoBreakBefore, c.no_break_before);
    EXPECT_EQ(t.NoBreakAfter, c.no_break_after);
    EXPECT_EQ(t.CombiningMark, c.combining);
  }
}

}  // namespace
}  // namespace orvelle
