#include "html/base/line_break.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace orvelle {
namespace {

// The traits as names joined by "+", "none" without any.
std::string Names(TLineBreakTraits t) {
  std::string names;
  const auto add = [&](bool set, const char* name) {
    if (!set) return;
    if (!names.empty()) names += "+";
    names += name;
  };
  add(t.NoBreakBefore(), "before");
  add(t.NoBreakAfter(), "after");
  add(t.CombiningMark(), "mark");
  add(t.Ideographic(), "ideographic");
  add(t.BreakAfter(), "break-after");
  add(t.Hyphen(), "hyphen");
  add(t.Numeric(), "numeric");
  add(t.MinusSign(), "minus");
  return names.empty() ? "none" : names;
}

// "before": no break before it; "after": no break after it.
TEST(LineBreak, TraitsByClass) {
  struct Case {
    char32_t c;
    const char* what;
    const char* traits;
  } const cases[] = {
      {U'\uFF09', "fullwidth right parenthesis (CL)", "before"},
      {U')', "right parenthesis (CP)", "before"},
      {U'\u3001', "ideographic comma (CL)", "before"},
      {U'\u3002', "ideographic full stop (CL)", "before"},
      {U'\u300D', "right corner bracket (CL)", "before"},
      {U'!', "exclamation mark (EX)", "before"},
      {U'\uFF1F', "fullwidth question mark (EX)", "before"},
      {U',', "comma (IS)", "before"},
      {U'/', "solidus (SY)", "before"},
      {U'\u3005', "ideographic iteration mark (NS)", "before"},
      {U'\u30FC', "prolonged sound mark (CJ)", "ideographic"},
      {U'\u3063', "small tsu (CJ)", "ideographic"},
      {U'\u2026', "ellipsis (IN)", "before"},
      {U'%', "percent sign (PO)", "before"},
      {U'\u3000', "ideographic space (BA)", "before+break-after"},
      {U'-', "hyphen-minus (HY)", "before+break-after+hyphen+minus"},
      {U'\u2010', "hyphen (BA)", "before+break-after+hyphen"},
      {U'\u2013', "en dash (BA)", "before+break-after"},
      {U'\u00AD', "soft hyphen (BA)", "before+break-after"},
      {U'|', "vertical line (BA)", "before+break-after"},
      {U'\u2011', "non-breaking hyphen (GL)", "before+after"},
      {U'\u2014', "em dash (B2)", "none"},
      {U'\uFF08', "fullwidth left parenthesis (OP)", "after"},
      {U'\u300C', "left corner bracket (OP)", "after"},
      {U'(', "left parenthesis (OP)", "after"},
      {U'$', "dollar sign (PR)", "after"},
      {U'\uFFE5', "fullwidth yen sign (PR)", "after"},
      {U'\u20CF', "unassigned currency symbol (PR by default)", "after"},
      {U'\u00A0', "no-break space (GL)", "before+after"},
      {U'\u2060', "word joiner (WJ)", "before+after"},
      {U'\u200D', "zero width joiner (ZWJ)", "before+after"},
      {U'\u0301', "combining acute accent (CM)", "before+mark"},
      {U'\uFE0F', "variation selector 16 (CM)", "before+mark"},
      {U'\U000E0100', "variation selector 17 (CM)", "before+mark"},
      {U'\x7F', "delete (CM)", "before+mark"},
      {U'\u4E00', "ideograph (ID)", "ideographic"},
      {U'\u9FCD', "ideograph after U+9FCC (ID)", "ideographic"},
      {U'\u3400', "ideograph of extension A (ID)", "ideographic"},
      {U'\U00020000', "ideograph of extension B (ID)", "ideographic"},
      {U'\U0002FFFD', "unassigned in plane 2 (ID by default)", "ideographic"},
      {U'\u3042', "hiragana a (ID)", "ideographic"},
      {U'\u30AB', "katakana ka (ID)", "ideographic"},
      {U'\uAC00', "Hangul syllable ga (H2)", "ideographic"},
      {U'\uAC01', "Hangul syllable gag (H3)", "ideographic"},
      {U'\u1100', "Hangul leading jamo (JL)", "after"},
      {U'\u1161', "Hangul vowel jamo (JV)", "before"},
      {U'\u11A8', "Hangul trailing jamo (JT)", "before"},
      {U'\U0001F600', "grinning face (ID)", "ideographic"},
      {U'\U0001F44D', "thumbs up, an emoji base (EB)", "ideographic"},
      {U'\U0001F3FD', "emoji modifier (EM)", "before+ideographic"},
      {U'\uFF21', "fullwidth letter A (ID)", "ideographic"},
      {U'a', "letter (AL)", "none"},
      {U'\u00E9', "letter with acute (AL)", "none"},
      {U'\u05D0', "Hebrew letter (HL)", "none"},
      {U'7', "digit (NU)", "numeric"},
      {U'\u0667', "Arabic-Indic digit (NU)", "numeric"},
      {U'"', "quotation mark (QU)", "none"},
      {U'\U0010FFFF', "last code point (XX)", "none"},
      {static_cast<char32_t>(0x110000), "beyond Unicode", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Names(LineBreakTraitsOf(c.c)), c.traits);
  }
}

// Between two characters of a word; 'H' stands for a hyphen that begins the
// word.
TEST(LineBreak, MayBreakBetween) {
  struct Case {
    char32_t before;
    bool hyphen_starts_word;
    char32_t after;
    bool may_break;
  } const cases[] = {
      {U'a', false, U'b', false},                    // letters: only white space parts them
      {U'a', false, U'\u3042', true},                // before kana
      {U'\u3042', false, U'a', true},                // after kana
      {U'\u3042', false, U'\u3044', true},           // between kana
      {U'\uAC00', false, U'\uB098', true},           // between Hangul syllables
      {U'\u4E00', false, U'\uFF09', false},          // closing punctuation
      {U'\u3042', false, U'\u3063', true},           // small kana (not strict)
      {U'\u30AB', false, U'\u30FC', true},           // the prolonged sound mark
      {U'\u3063', false, U'\u3002', false},          // small kana, closing punctuation
      {U'\uFF08', false, U'\u4E00', false},          // opening punctuation
      {U'\u1100', false, U'\uAC00', false},          // a leading jamo and its syllable
      {U'\uAC00', false, U'\u11A8', false},          // a syllable and a trailing jamo
      {U'\U0001F44D', false, U'\U0001F3FD', false},  // an emoji and its modifier
      {U'-', false, U'b', true},                     // after a hyphen
      {U'-', true, U'b', false},                     // after a hyphen that begins a word
      {U'\u2010', true, U'b', false},
      {U'-', true, U'(', true},
      {U'-', false, U'1', false},  // a minus sign before a number
      {U'-', true, U'1', false},
      {U'\u2013', false, U'1', true},  // an en dash is no minus sign
      {U'-', false, U'-', false},      // no break before a hyphen
      {U'-', false, U')', false},
      {U'-', false, U'\u3042', true},
      {U'|', false, U'b', true},
      {U'\u00AD', false, U'b', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<uint32_t>(c.before)) + " " +
                 std::to_string(static_cast<uint32_t>(c.after)));
    EXPECT_EQ(MayBreakBetween(LineBreakTraitsOf(c.before), c.hyphen_starts_word,
                              LineBreakTraitsOf(c.after)),
              c.may_break);
  }
}

// The lookup (a direct table for the first code points and for CJK
// punctuation and kana, whole blocks of ideographs and Hangul syllables at
// once, a search elsewhere) agrees with the generated table everywhere.
TEST(LineBreak, LookupAgreesWithTheTableForEveryCodePoint) {
  struct Range {
    char32_t first, last;
    uint8_t traits;
  };
  static constexpr Range kRanges[] = {
#include "html/base/line_break_table.inc"
  };
  size_t next = 0;  // the first range that does not end before C
  for (char32_t c = 0; c <= 0x110000; ++c) {
    while (next < std::size(kRanges) && kRanges[next].last < c) ++next;
    const uint8_t expected =
        next < std::size(kRanges) && kRanges[next].first <= c ? kRanges[next].traits : 0;
    if (LineBreakTraitsOf(c).Bits() != expected) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << ": "
                    << Names(LineBreakTraitsOf(c)) << ", table "
                    << Names(TLineBreakTraits(expected));
      return;
    }
  }
}

}  // namespace
}  // namespace orvelle
