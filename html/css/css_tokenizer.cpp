/*
 * Turns CSS text into tokens by the CSS Syntax rules. The constructor normalises the input, then
 * NextFlat skips comments, reads one code point and picks the consumer for it, which ends by
 * calling Make to record the kind and offsets. Text offsets point into input_ when the bytes can
 * be used as they stand, or into decoded_ when they had to be rewritten, so Materialize has to
 * copy them out before decoded_ is cleared. Preprocessing replaces NUL, which leaves 0 free to
 * mean the end of input throughout.
 */
#include "html/css/css_tokenizer.h"

#include <cmath>

#include "html/base/text_helpers.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

constexpr bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsHexDigit(char32_t c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr int HexValue(char32_t c) {
  // Setting bit 0x20 folds upper case to lower: "B" is 0x42, becomes 0x62, and 0x62 - 0x61 + 10 =
  // 11. The argument must already be a hex digit.
  return IsDigit(c) ? static_cast<int>(c - '0') : static_cast<int>((c | 0x20) - 'a' + 10);
}
// CSS Syntax 4.2: after preprocessing only LF, tab and space are white space.
constexpr bool IsWhitespace(char32_t c) {
  return c == '\n' || c == '\t' || c == ' ';
}
constexpr bool IsNameStart(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
constexpr bool IsNameChar(char32_t c) {
  return IsNameStart(c) || IsDigit(c) || c == '-';
}
constexpr bool IsAsciiNameByte(unsigned char b) {
  // The range test matters because IsNameChar accepts everything from 0x80 up, which is right for
  // code points but not for the single bytes of a UTF-8 sequence.
  return b < 0x80 && IsNameChar(b);
}
constexpr bool IsNonPrintable(char32_t c) {
  return c <= 8 || c == 11 || (c >= 14 && c <= 31) || c == 127;
}

// CSS Syntax 4.3.9, "check if three code points would start an ident
// sequence"; 0 stands for the end of input.
bool WouldStartIdent(char32_t a, char32_t b, char32_t c) {
  if (a == '-') return IsNameStart(b) || b == '-' || (b == '\\' && c != '\n');
  if (IsNameStart(a)) return true;
  if (a == '\\') return b != '\n';
  return false;
}

// CSS Syntax 4.3.10, "check if three code points would start a number".
bool WouldStartNumber(char32_t a, char32_t b, char32_t c) {
  if (a == '+' || a == '-') return IsDigit(b) || (b == '.' && IsDigit(c));
  if (a == '.') return IsDigit(b);
  return IsDigit(a);
}

// Just under the largest finite float, so the narrowing cast in CssStrToFloat cannot give
// infinity.
constexpr double kMaxCssNumber = 3.4e38;
constexpr double kMinCssNumber = 1e-38;

}  // namespace

bool PreprocessCss(std::string_view text, std::string& out) {
  // CSS Syntax 3.3, "preprocessing the input stream", plus the byte-order
  // mark, which would otherwise start an ident and swallow the first rule.
  const bool bom = text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
                   static_cast<unsigned char>(text[1]) == 0xBB &&
                   static_cast<unsigned char>(text[2]) == 0xBF;
  if (!bom) {
    bool clean = true;
    for (const char c : text) {
      if (c == '\0' || c == '\r' || c == '\f') {
        clean = false;
        break;
      }
    }
    // False means nothing had to change: out is untouched and the caller goes on with its own
    // view, without a copy.
    if (clean) return false;
  }
  if (bom) text.remove_prefix(3);
  out.clear();
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair so that it counts as one newline; a CR, LF, CR run gives two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\f') {
      out += '\n';
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return true;
}

// Reads sign, integer, fraction and exponent in turn and ignores whatever follows; empty text
// gives 0. For "-1.25e2" integer is 1, fraction 25 with 2 digits, so the mantissa is 1.25 and the
// result -125.
float CssStrToFloat(std::string_view text) {
  size_t i = 0;
  double sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  double integer = 0;  // may become inf for absurdly long digit runs; saturated below
  while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) {
    integer = integer * 10 + (text[i] - '0');
    ++i;
  }
  uint64_t fraction = 0;
  int fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) {
      // Digits past the eighteenth cannot change a single-precision result.
      if (fraction_digits < 18) {
        // Eighteen digits stay below 10^18, which fits in 64 bits.
        fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
        ++fraction_digits;
      }
      ++i;
    }
  }
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    long exponent_sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') exponent_sign = -1;
      ++i;
    }
    while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) {
      // Stops growing once it reaches 100000, so it peaks at 999999 and cannot overflow, while the
      // loop still consumes the remaining digits.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    exponent *= exponent_sign;
  }
  const double mantissa = integer + static_cast<double>(fraction) / std::pow(10.0, fraction_digits);
  // Must precede the exponent tests, or "0e99" would saturate to the maximum instead of giving 0.
  // "-0" also comes back as plain 0.
  if (mantissa == 0) return 0;
  if (exponent > 38) return static_cast<float>(sign * kMaxCssNumber);
  if (exponent < -38) return 0;
  double value = mantissa * std::pow(10.0, static_cast<double>(exponent));
  if (!(value <= kMaxCssNumber)) value = kMaxCssNumber;  // inf as well
  if (value < kMinCssNumber) return 0;
  return static_cast<float>(sign * value);
}

TVellumCssTokenizer::TVellumCssTokenizer(std::string_view text) {
  // With unchanged text, input_ looks straight into the caller's buffer, which then has to outlive
  // the tokenizer; otherwise it looks into storage_.
  input_ = PreprocessCss(text, storage_) ? std::string_view(storage_) : text;
}

char32_t TVellumCssTokenizer::Consume() {
  // Remembers where this code point began, which gives Reconsume exactly one step of undo.
  saved_pos_ = pos_;
  current_ = pos_ < input_.size() ? DecodeUtf8(input_, pos_) : 0;
  return current_;
}

void TVellumCssTokenizer::Reconsume() {
  // At the end of input nothing was consumed, so there is nothing to give back. Methods that
  // advance pos_ by hand set current_ to 0 for the same effect, otherwise a later call could jump
  // back to an outdated saved_pos_.
  if (current_ != 0) pos_ = saved_pos_;
}

char32_t TVellumCssTokenizer::PeekAt(size_t& pos) const {
  return pos < input_.size() ? DecodeUtf8(input_, pos) : 0;
}

void TVellumCssTokenizer::Peek3(char32_t (&cps)[3]) const {
  // Works on a copy of the position, so looking ahead consumes nothing; slots past the end are
  // filled with 0.
  size_t p = pos_;
  for (char32_t& c : cps) c = PeekAt(p);
}

// A backslash that is the very last byte counts as valid too, and ConsumeEscape then yields the
// replacement character.
bool TVellumCssTokenizer::NextIsValidEscape() const {
  // CSS Syntax 4.3.8: a backslash not followed by a newline.
  return pos_ < input_.size() && input_[pos_] == '\\' &&
         (pos_ + 1 >= input_.size() || input_[pos_ + 1] != '\n');
}

void TVellumCssTokenizer::ConsumeComments() {
  // CSS Syntax 4.3.2, "consume comments".
  while (pos_ + 1 < input_.size() && input_[pos_] == '/' && input_[pos_ + 1] == '*') {
    const size_t end = input_.find("*/", pos_ + 2);
    if (end == std::string_view::npos) {
      // An unclosed comment swallows the rest, and the next token is the end of input.
      pos_ = input_.size();
      return;
    }
    pos_ = end + 2;
  }
}

char32_t TVellumCssTokenizer::ConsumeEscape() {
  // CSS Syntax 4.3.7, "consume an escaped code point"; the backslash is gone.
  const char32_t c = Consume();
  if (c == 0) return kReplacementChar;
  // Any other character stands for itself. Callers deal with a backslash before a newline
  // beforehand, as that is not an escape.
  if (!IsHexDigit(c)) return c;
  uint32_t value = static_cast<uint32_t>(HexValue(c));
  // One digit is already read, so at most five more follow; six hex digits cannot overflow the
  // 32-bit value.
  for (int n = 1;
       n < 6 && pos_ < input_.size() && IsHexDigit(static_cast<unsigned char>(input_[pos_])); ++n) {
    value = value * 16 + static_cast<uint32_t>(HexValue(static_cast<unsigned char>(input_[pos_])));
    ++pos_;
  }
  // One white-space character ends the digits and belongs to the escape: "\41 b" reads as "Ab",
  // with no space between.
  if (pos_ < input_.size() && IsWhitespace(static_cast<unsigned char>(input_[pos_]))) ++pos_;
  current_ = 0;  // nothing to reconsume after an escape
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return kReplacementChar;
  }
  return value;
}

// Callers check first that a name begins here; if none does, the result is an empty range.
TVellumCssTokenizer::TextRange TVellumCssTokenizer::ConsumeName() {
  // CSS Syntax 4.3.11, "consume an ident sequence". A plain ASCII name is a
  // range of the input; a name with escapes or other bytes is decoded.
  const size_t start = pos_;
  while (pos_ < input_.size() && IsAsciiNameByte(static_cast<unsigned char>(input_[pos_]))) ++pos_;
  current_ = 0;
  if (pos_ >= input_.size()) return {start, pos_ - start, false};
  const auto stop = static_cast<unsigned char>(input_[pos_]);
  if (stop < 0x80 && stop != '\\') return {start, pos_ - start, false};
  // An offset rather than a pointer, because appending may move the buffer.
  const size_t out = decoded_.size();
  // The ASCII part already scanned is copied over, and the loop continues from there one code
  // point at a time. In "caf\e9 s" it copies "caf", then adds U+00E9 and "s" to the same name.
  decoded_.append(input_.substr(start, pos_ - start));
  while (true) {
    const char32_t c = Consume();
    if (c != 0 && IsNameChar(c)) {
      AppendUtf8(decoded_, c);
    } else if (c == '\\' && (pos_ >= input_.size() || input_[pos_] != '\n')) {
      AppendUtf8(decoded_, ConsumeEscape());
    } else {
      // Gives back the character that ended the name, as it belongs to the next token.
      Reconsume();
      return {out, decoded_.size() - out, true};
    }
  }
}

float TVellumCssTokenizer::ConsumeNumber(TVellumCssNumberType& number_type) {
  // CSS Syntax 4.3.12, "consume a number".
  const size_t start = pos_;
  const auto byte = [&](size_t at) {
    // Reads 0 past the end, so the lookahead below needs no bounds checks of its own.
    return at < input_.size() ? static_cast<unsigned char>(input_[at]) : 0;
  };
  number_type = TVellumCssNumberType::Integer;
  if (byte(pos_) == '+' || byte(pos_) == '-') ++pos_;
  while (IsDigit(byte(pos_))) ++pos_;
  // The dot is taken only with a digit after it; "1." is the number 1 followed by a "." token.
  if (byte(pos_) == '.' && IsDigit(byte(pos_ + 1))) {
    pos_ += 2;
    while (IsDigit(byte(pos_))) ++pos_;
    number_type = TVellumCssNumberType::Number;
  }
  if (byte(pos_) == 'e' || byte(pos_) == 'E') {
    const bool sign = byte(pos_ + 1) == '+' || byte(pos_ + 1) == '-';
    // Without a digit after it, the "e" is left for the unit: "1em" stays 1 with unit "em", while
    // "1e-3" takes the "e", the sign and the first digit in one step of 3.
    if (IsDigit(byte(pos_ + 1)) || (sign && IsDigit(byte(pos_ + 2)))) {
      pos_ += sign ? 3 : 2;
      while (IsDigit(byte(pos_))) ++pos_;
      number_type = TVellumCssNumberType::Number;
    }
  }
  current_ = 0;
  return CssStrToFloat(input_.substr(start, pos_ - start));
}

void TVellumCssTokenizer::ConsumeNumeric(size_t start, TVellumCssFlatToken& token) {
  // CSS Syntax 4.3.3, "consume a numeric token".
  TVellumCssNumberType number_type = TVellumCssNumberType::Integer;
  const float number = ConsumeNumber(number_type);
  char32_t next[3];
  Peek3(next);
  // Tested before the plain number, so "10px" becomes one dimension token with text "px" instead
  // of a number and an ident.
  if (WouldStartIdent(next[0], next[1], next[2])) {
    const TextRange unit = ConsumeName();
    Make(token, kCssDimension, start, unit);
    // Set after Make, which resets Number and NumberType; the same order holds in the branches
    // below.
    token.Number = number;
    token.NumberType = number_type;
    return;
  }
  if (pos_ < input_.size() && input_[pos_] == '%') {
    ++pos_;
    Make(token, kCssPercentage, start);
    token.Number = number;
    return;
  }
  Make(token, kCssNumber, start);
  token.Number = number;
  token.NumberType = number_type;
}

void TVellumCssTokenizer::ConsumeString(char32_t quote, size_t start, TVellumCssFlatToken& token) {
  // CSS Syntax 4.3.5, "consume a string token". A string of plain ASCII
  // without escapes is a range of the input.
  const size_t first = pos_;
  while (pos_ < input_.size()) {
    const auto b = static_cast<unsigned char>(input_[pos_]);
    if (b >= 0x80 || b == quote || b == '\\' || b == '\n') break;
    ++pos_;
  }
  if (pos_ >= input_.size() || static_cast<unsigned char>(input_[pos_]) == quote) {
    // Measured before the closing quote is consumed, so the text leaves the quote out, while Make,
    // called afterwards, includes it in the source range.
    const size_t length = pos_ - first;
    if (pos_ < input_.size()) Consume();
    Make(token, kCssString, start, {first, length, false});
    return;
  }
  const size_t out = decoded_.size();
  decoded_.append(input_.substr(first, pos_ - first));
  while (true) {
    // Runs of plain ASCII are appended in one piece.
    const size_t run = pos_;
    while (pos_ < input_.size()) {
      const auto b = static_cast<unsigned char>(input_[pos_]);
      if (b >= 0x80 || b == quote || b == '\\' || b == '\n') break;
      ++pos_;
    }
    decoded_.append(input_.substr(run, pos_ - run));
    const char32_t c = Consume();
    if (c == quote || c == 0) break;  // the end of input ends the string as it is
    if (c == '\n') {
      // The newline is put back to become a white-space token, and the text collected so far is
      // dropped.
      Reconsume();
      decoded_.resize(out);
      Make(token, kCssBadString, start);
      return;
    }
    if (c == '\\') {
      // A backslash at the very end adds nothing; the next Consume returns 0 and ends the string.
      if (pos_ >= input_.size()) continue;
      if (input_[pos_] == '\n') {
        // A backslash before a newline continues the line: both vanish and the two parts of the
        // string join.
        ++pos_;
        continue;
      }
      AppendUtf8(decoded_, ConsumeEscape());
    } else {
      AppendUtf8(decoded_, c);
    }
  }
  Make(token, kCssString, start, {out, decoded_.size() - out, true});
}

void TVellumCssTokenizer::ConsumeBadUrlRemnants() {
  // CSS Syntax 4.3.14, "consume the remnants of a bad url".
  while (true) {
    const char32_t c = Consume();
    if (c == ')' || c == 0) return;
    // Consumes the whole escape, so that the ")" in "\)" does not end the bad URL.
    if (c == '\\' && (pos_ >= input_.size() || input_[pos_] != '\n')) ConsumeEscape();
  }
}

void TVellumCssTokenizer::ConsumeUrl(size_t start, TVellumCssFlatToken& token) {
  // CSS Syntax 4.3.6, "consume a url token"; leading white space is skipped.
  const size_t out = decoded_.size();
  const auto url = [&] { Make(token, kCssUrl, start, {out, decoded_.size() - out, true}); };
  // Called only after ConsumeBadUrlRemnants, so that the source range Make records covers the
  // skipped part as well.
  const auto bad = [&] {
    decoded_.resize(out);
    Make(token, kCssBadUrl, start);
  };
  while (true) {
    const char32_t c = Consume();
    if (c == ')' || c == 0) return url();
    // Inside an unquoted URL, white space may only come before ")" or the end of input: "url(a )"
    // is a URL, "url(a b)" a bad one.
    if (IsWhitespace(c)) {
      while (pos_ < input_.size() && IsWhitespace(static_cast<unsigned char>(input_[pos_]))) ++pos_;
      if (pos_ >= input_.size()) return url();
      if (input_[pos_] == ')') {
        ++pos_;
        return url();
      }
      ConsumeBadUrlRemnants();
      return bad();
    }
    if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) {
      ConsumeBadUrlRemnants();
      return bad();
    }
    if (c == '\\') {
      if (pos_ < input_.size() && input_[pos_] == '\n') {
        ConsumeBadUrlRemnants();
        return bad();
      }
      AppendUtf8(decoded_, ConsumeEscape());
      continue;
    }
    AppendUtf8(decoded_, c);
  }
}

void TVellumCssTokenizer::ConsumeIdentLike(size_t start, TVellumCssFlatToken& token) {
  // CSS Syntax 4.3.4, "consume an ident-like token".
  const TextRange name = ConsumeName();
  const bool paren = pos_ < input_.size() && input_[pos_] == '(';
  // Compares the decoded name, so an escaped spelling such as "u\72l(" is recognised as well.
  if (paren && EqualsLowerAscii(RangeText(name), "url")) {
    ++pos_;
    // Shows below whether any white space was skipped; stepping back without any would give the
    // "(" itself back.
    const size_t after_paren = pos_;
    while (pos_ < input_.size() && IsWhitespace(static_cast<unsigned char>(input_[pos_]))) ++pos_;
    // For two spaces before the quote, the function token's source takes the "(" and the first
    // space, and the second becomes its own token.
    if (pos_ < input_.size() && (input_[pos_] == '"' || input_[pos_] == '\'')) {
      // A quoted URL is a function; one white-space byte is left for a
      // white-space token of its own.
      if (pos_ > after_paren) --pos_;
      return Make(token, kCssFunction, start, name);
    }
    // The name is no longer needed, so its bytes are dropped and the URL text starts in its place.
    if (name.Decoded) decoded_.resize(name.Start);
    return ConsumeUrl(start, token);
  }
  if (paren) {
    ++pos_;
    return Make(token, kCssFunction, start, name);
  }
  Make(token, kCssIdent, start, name);
}

// Takes the source length from pos_, so every byte of the token, closing characters included, must
// be consumed first. All fields are overwritten because TokenizeCss reuses one flat token for the
// whole input.
void TVellumCssTokenizer::Make(TVellumCssFlatToken& token, TVellumCssTokenKind kind, size_t start,
                               TextRange text) const {
  token.Kind = kind;
  token.Number = 0;
  token.NumberType = TVellumCssNumberType::Integer;
  token.HashType = TVellumCssHashType::Unrestricted;
  token.Decoded = text.Decoded;
  token.SourceStart = start;
  token.SourceLength = pos_ - start;
  token.TextStart = text.Start;
  token.TextLength = text.Length;
}

// The view of a decoded range holds only until decoded_ is next changed.
std::string_view TVellumCssTokenizer::RangeText(TextRange range) const {
  return (range.Decoded ? std::string_view(decoded_) : input_).substr(range.Start, range.Length);
}

TVellumCssTokenPtr TVellumCssTokenizer::Materialize(const TVellumCssFlatToken& flat) const {
  auto token = std::make_unique<TVellumCssToken>(flat.Kind, std::string(FlatText(flat)));
  token->Number = flat.Number;
  token->NumberType = flat.NumberType;
  token->HashType = flat.HashType;
  token->SourceText.assign(FlatSource(flat));
  return token;
}

// At the end of input this returns a kCssEndOfInput token, not nullptr, and does so again on
// further calls.
TVellumCssTokenPtr TVellumCssTokenizer::NextToken() {
  decoded_.clear();
  TVellumCssFlatToken flat;
  NextFlat(flat);
  return Materialize(flat);
}

void TVellumCssTokenizer::NextFlat(TVellumCssFlatToken& token) {
  // CSS Syntax 4.3.1, "consume a token".
  ConsumeComments();
  // Taken after the comments, so they never show up in a token's source text.
  const size_t start = pos_;
  const char32_t c = Consume();
  if (c == 0) return Make(token, kCssEndOfInput, start);
  if (IsWhitespace(c)) {
    while (pos_ < input_.size() && IsWhitespace(static_cast<unsigned char>(input_[pos_]))) ++pos_;
    return Make(token, kCssWhitespace, start);
  }
  char32_t next[3];
  switch (c) {
    case '"':
    case '\'':
      return ConsumeString(c, start, token);
    case '#': {
      size_t p = pos_;
      if (IsNameChar(PeekAt(p)) || NextIsValidEscape()) {
        Peek3(next);
        // Has to be decided before ConsumeName moves on. "#abc" is an Id, whereas "#1a" is a hash
        // too but Unrestricted, as a digit cannot start an ident.
        const bool id = WouldStartIdent(next[0], next[1], next[2]);
        const TextRange name = ConsumeName();
        Make(token, kCssHash, start, name);
        token.HashType = id ? TVellumCssHashType::Id : TVellumCssHashType::Unrestricted;
        return;
      }
      return Make(token, c, start);
    }
    case '+':
    case '.':
      Peek3(next);
      // c is already consumed, so only two more code points are needed: "+.5" starts a number,
      // "+a" leaves "+" as a token of its own.
      if (WouldStartNumber(c, next[0], next[1])) {
        Reconsume();
        return ConsumeNumeric(start, token);
      }
      return Make(token, c, start);
    case '-':
      Peek3(next);
      if (WouldStartNumber(c, next[0], next[1])) {
        Reconsume();
        return ConsumeNumeric(start, token);
      }
      // Must come before the ident test, which would accept the leading "--" and turn "-->" into a
      // name.
      if (next[0] == '-' && next[1] == '>') {
        pos_ += 2;
        return Make(token, kCssCdc, start);
      }
      if (WouldStartIdent(c, next[0], next[1])) {
        Reconsume();
        return ConsumeIdentLike(start, token);
      }
      return Make(token, c, start);
    case '<':
      if (input_.substr(pos_, 3) == "!--") {
        pos_ += 3;
        return Make(token, kCssCdo, start);
      }
      return Make(token, c, start);
    case '@':
      Peek3(next);
      if (WouldStartIdent(next[0], next[1], next[2])) {
        const TextRange name = ConsumeName();
        return Make(token, kCssAtKeyword, start, name);
      }
      return Make(token, c, start);
    case '\\':
      if (pos_ < input_.size() && input_[pos_] == '\n') return Make(token, c, start);
      // Puts the backslash back, since ConsumeName has to see it to decode the escape.
      Reconsume();
      return ConsumeIdentLike(start, token);
    default:
      break;
  }
  if (IsDigit(c)) {
    Reconsume();
    return ConsumeNumeric(start, token);
  }
  if (IsNameStart(c)) {
    Reconsume();
    return ConsumeIdentLike(start, token);
  }
  // The code point itself is the kind. Non-ASCII characters count as name starts and were handled
  // above, so just ASCII reaches this line.
  Make(token, static_cast<TVellumCssTokenKind>(c), start);
}

TVellumCssTokenList TokenizeCss(std::string_view text) {
  TVellumCssTokenizer tokenizer(text);
  TVellumCssTokenList tokens;
  tokens.reserve(text.size() / 4 + 4);  // about one token per four bytes of real CSS
  TVellumCssFlatToken flat;
  while (true) {
    // The previous token already owns copies of its text, so the buffer can be emptied and reused
    // for the next one.
    tokenizer.ClearDecoded();
    tokenizer.NextFlat(flat);
    // The end marker only stops the loop and is not added to the list.
    if (flat.Kind == kCssEndOfInput) break;
    tokens.push_back(tokenizer.Materialize(flat));
  }
  return tokens;
}

}  // namespace orvelle
