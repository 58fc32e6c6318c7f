#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "html/css/css_token.h"

namespace orvelle {

// A token as the tokenizer reads it, before anything is allocated: its source
// is a range of the input; its text (the name of an ident, function,
// at-keyword or hash, a dimension's unit, a string's or url's contents) is a
// range of the input, or of the tokenizer's decoded text when escapes or
// other decoding made it differ from the source.
struct TVellumCssFlatToken {
  TVellumCssTokenKind Kind = kCssEndOfInput;
  float Number = 0;
  TVellumCssNumberType NumberType = TVellumCssNumberType::Integer;
  TVellumCssHashType HashType = TVellumCssHashType::Unrestricted;
  bool Decoded = false;  // the text is in the decoded text, not the input
  size_t SourceStart = 0;
  size_t SourceLength = 0;
  size_t TextStart = 0;
  size_t TextLength = 0;
};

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

  // The next token without allocating it. Its text stays readable until
  // ClearDecoded.
  void NextFlat(TVellumCssFlatToken& token);
  std::string_view FlatText(const TVellumCssFlatToken& token) const {
    return (token.Decoded ? std::string_view(decoded_) : input_)
        .substr(token.TextStart, token.TextLength);
  }
  std::string_view FlatSource(const TVellumCssFlatToken& token) const {
    return input_.substr(token.SourceStart, token.SourceLength);
  }
  // The token as a heap token, as NextToken would have returned it.
  TVellumCssTokenPtr Materialize(const TVellumCssFlatToken& token) const;
  // Drops the decoded texts of the flat tokens read so far.
  void ClearDecoded() { decoded_.clear(); }

  // The preprocessed input the tokens are made of.
  std::string_view Input() const { return input_; }

 private:
  struct TextRange {  // zero when value-initialised
    size_t Start;
    size_t Length;
    bool Decoded;
  };

  char32_t Consume();
  void Reconsume();
  char32_t PeekAt(size_t& pos) const;
  void Peek3(char32_t (&cps)[3]) const;
  void ConsumeComments();
  char32_t ConsumeEscape();
  TextRange ConsumeName();
  float ConsumeNumber(TVellumCssNumberType& number_type);
  void ConsumeNumeric(size_t start, TVellumCssFlatToken& token);
  void ConsumeString(char32_t quote, size_t start, TVellumCssFlatToken& token);
  void ConsumeUrl(size_t start, TVellumCssFlatToken& token);
  void ConsumeIdentLike(size_t start, TVellumCssFlatToken& token);
  void ConsumeBadUrlRemnants();
  bool NextIsValidEscape() const;
  void Make(TVellumCssFlatToken& token, TVellumCssTokenKind kind, size_t start,
            TextRange text = {}) const;
  std::string_view RangeText(TextRange range) const;

  std::string storage_;  // the copy, when preprocessing had to change the text
  std::string_view input_;
  std::string decoded_;  // texts that decoding changed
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
