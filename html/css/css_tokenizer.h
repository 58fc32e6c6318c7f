#pragma once

#include <string>
#include <string_view>

#include "html/css/css_token.h"

namespace orvelle {

// Turns CSS text into tokens after CSS Syntax Level 3, section 4, with these
// differences: numbers are single precision; ident names keep their written
// case; ( ) [ ] { } , : ; are plain single-character tokens; every token keeps
// its source text; there is no unicode-range token ("u+1F" is the ident "u",
// then the rest). Ill-formed UTF-8 decodes to U+FFFD. It never throws.
//
// One tokenizer serves one text; the text must outlive it. A text without
// CR, FF or NUL is read in place.
class TVellumCssTokenizer {
 public:
  explicit TVellumCssTokenizer(std::string_view text);

  // The next token; kind kCssEndOfInput at the end (and on every call after).
  TVellumCssTokenPtr NextToken();

  // The preprocessed input the tokens are made of.
  std::string_view Input() const { return input_; }

 private:
  char32_t Consume();
  void Reconsume();
  char32_t PeekAt(size_t& pos) const;
  void Peek3(char32_t (&cps)[3]) const;
  void ConsumeComments();
  char32_t ConsumeEscape();
  std::string ConsumeName();
  float ConsumeNumber(uint8_t& number_type);
  TVellumCssTokenPtr ConsumeNumeric(size_t start);
  TVellumCssTokenPtr ConsumeString(char32_t quote, size_t start);
  TVellumCssTokenPtr ConsumeUrl(size_t start);
  TVellumCssTokenPtr ConsumeIdentLike(size_t start);
  void ConsumeBadUrlRemnants();
  bool NextIsValidEscape() const;
  TVellumCssTokenPtr Make(TVellumCssTokenKind kind, size_t start, std::string text = {});

  std::string storage_;  // the copy, when preprocessing had to change the text
  std::string_view input_;
  size_t pos_ = 0;
  size_t saved_pos_ = 0;  // where the last consumed code point began
  char32_t current_ = 0;  // the code point consumed last; 0 at the end
};

// CR LF, CR and FF become LF, NUL becomes U+FFFD and a leading U+FEFF is
// dropped. Returns false, leaving Out untouched, when nothing needs changing.
bool PreprocessCss(std::string_view text, std::string& out);

// The number of a numeric token: computed in double, saturated at +-3.4e38,
// 0 below 1e-38 in magnitude and for exponents below -38; never inf or NaN.
float CssStrToFloat(std::string_view text);

// All tokens of Text in order, without the end-of-input token.
TVellumCssTokenList TokenizeCss(std::string_view text);

}  // namespace orvelle
