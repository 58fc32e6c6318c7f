/*
 * Groups a flat list of CSS tokens into rules, declarations and component values by recursive
 * descent. Each consume method reads one token to choose a branch and, where another method needs
 * to see that token, steps back with Reconsume first. Position and nesting depth are shared by all
 * the methods of one parser. ConsumeComponentValue is the common core: preludes, block contents
 * and declaration values are all built from it. The free functions wrap one parser per call, and
 * the white-space pass works on the finished tree.
 */
#include "html/css/css_parser.h"

#include "html/base/text_helpers.h"
#include "html/css/css_tokenizer.h"

namespace orvelle {

// Borrows the tokens, so the list behind the span has to outlive the parser. may_move_ stays
// false, which makes TakeLast clone and leaves the caller's list untouched.
TVellumCssParser::TVellumCssParser(TVellumCssTokenSpan tokens)
    : items_(tokens.data()), count_(tokens.size()) {}

// Relies on owned_ being declared before items_ and count_: members initialise in declaration
// order, so both read the list after it has moved in. items_ points into the buffer of owned_,
// which therefore must not be resized while parsing.
TVellumCssParser::TVellumCssParser(TVellumCssTokenList&& tokens)
    : owned_(std::move(tokens)), items_(owned_.data()), count_(owned_.size()), may_move_(true) {}

const TVellumCssToken* TVellumCssParser::NextToken() {
  if (pos_ >= count_) {
    pos_ = count_ + 1;  // so that a reconsume of the end stays at the end
    return nullptr;
  }
  return items_[pos_++].get();
}

const TVellumCssToken* TVellumCssParser::PeekToken() const {
  return pos_ < count_ ? items_[pos_].get() : nullptr;
}

// Undoes one NextToken. In a parser that moves tokens, stepping back over a token already given to
// TakeLast would land on an empty slot, so callers reconsume before taking, not after.
void TVellumCssParser::Reconsume() {
  if (pos_ > 0) --pos_;
}

void TVellumCssParser::SkipWhitespace() {
  while (pos_ < count_ && items_[pos_]->Kind == kCssWhitespace) ++pos_;
}

// Needs a preceding NextToken that returned a token; at position 0 the index would wrap around.
// When moving, the slot in owned_ is left null and must not be read again.
TVellumCssTokenPtr TVellumCssParser::TakeLast() {
  const size_t at = pos_ - 1;
  if (may_move_) return std::move(owned_[at]);
  return CloneToken(items_[at].get());
}

TVellumCssTokenPtr TVellumCssParser::TakeBlock() {
  return TakeLast();
}

TVellumCssRawRuleList TVellumCssParser::ConsumeRuleList(CssTopLevel top_level) {
  // CSS Syntax 5.4.1, "consume a list of rules".
  TVellumCssRawRuleList rules;
  while (true) {
    const TVellumCssToken* t = NextToken();
    const TVellumCssTokenKind kind = TokenKind(t);
    if (kind == kCssEndOfInput) return rules;
    if (kind == kCssWhitespace) continue;
    if ((kind == kCssCdo || kind == kCssCdc) && top_level == CssTopLevel::Yes) continue;
    // The rule consumers read their own first token: the at-keyword supplies the rule's name, and
    // any other token opens the prelude.
    Reconsume();
    TVellumCssRawRule rule;
    // Only a qualified rule can fail here, and it does so at the end of input, so the next turn of
    // the loop returns the rules collected so far.
    const bool made = kind == kCssAtKeyword ? ConsumeAtRule(rule) : ConsumeQualifiedRule(rule);
    if (made) rules.push_back(std::move(rule));
  }
}

bool TVellumCssParser::ConsumeAtRule(TVellumCssRawRule& rule) {
  // CSS Syntax 5.4.2, "consume an at-rule".
  rule.Kind = TVellumCssRawRuleKind::AtRule;
  rule.Name = std::string(TokenText(NextToken()));
  while (true) {
    const TVellumCssToken* t = NextToken();
    const TVellumCssTokenKind kind = TokenKind(t);
    // The end of input closes an at-rule as validly as ";" does; in both cases Block stays null.
    if (kind == kCssEndOfInput || kind == ';') return true;
    if (kind == '{') {
      rule.Block = ConsumeSimpleBlock('{');
      return true;
    }
    // A list that already went through ParseComponentValues holds finished brace blocks instead of
    // "{" tokens, so both forms are accepted and the finished one is taken whole.
    if (kind == kCssBraceBlock) {
      rule.Block = TakeBlock();
      return true;
    }
    Reconsume();
    rule.Prelude.push_back(ConsumeComponentValue());
  }
}

bool TVellumCssParser::ConsumeQualifiedRule(TVellumCssRawRule& rule) {
  // CSS Syntax 5.4.3, "consume a qualified rule": a prelude cut off by the
  // end of input makes no rule.
  rule.Kind = TVellumCssRawRuleKind::Qualified;
  while (true) {
    const TVellumCssToken* t = NextToken();
    const TVellumCssTokenKind kind = TokenKind(t);
    if (kind == kCssEndOfInput) return false;
    if (kind == '{') {
      rule.Block = ConsumeSimpleBlock('{');
      return true;
    }
    if (kind == kCssBraceBlock) {
      rule.Block = TakeBlock();
      return true;
    }
    Reconsume();
    rule.Prelude.push_back(ConsumeComponentValue());
  }
}

// Returns nullptr at the end of input and nowhere else, which lets callers loop until null. A
// stray closing bracket is no error here: it comes back as an ordinary token. Functions and blocks
// built earlier also pass through TakeLast unchanged.
TVellumCssTokenPtr TVellumCssParser::ConsumeComponentValue() {
  // CSS Syntax 5.4.7, "consume a component value".
  const TVellumCssToken* t = NextToken();
  const TVellumCssTokenKind kind = TokenKind(t);
  if (kind == kCssEndOfInput) return nullptr;
  if (kind == '(' || kind == '[' || kind == '{') return ConsumeSimpleBlock(kind);
  if (kind == kCssFunction) return ConsumeFunction(t->Text);
  return TakeLast();
}

void TVellumCssParser::SkipNested(TVellumCssTokenKind close) {
  // Past the cap: skip flat to the matching close with an explicit stack of
  // expected closers, so the skip needs no recursion.
  std::vector<TVellumCssTokenKind> closers{close};
  // Only the innermost expected closer counts. With ")" awaited, the input "[ ) ] )" pushes "]",
  // ignores the first ")", pops at "]" and ends at the last ")".
  while (!closers.empty()) {
    const TVellumCssTokenKind kind = TokenKind(NextToken());
    if (kind == kCssEndOfInput) return;
    if (kind == closers.back()) {
      closers.pop_back();
    } else if (kind == '(' || kind == '[' || kind == '{') {
      closers.push_back(MirrorBracket(kind));
    } else if (kind == kCssFunction) {
      closers.push_back(')');
    }
  }
}

// The opening bracket has already been read. The block's kind is derived from it: "{" is 123, so
// its block gets -223.
TVellumCssTokenPtr TVellumCssParser::ConsumeSimpleBlock(int32_t open) {
  // CSS Syntax 5.4.8, "consume a simple block".
  auto block = std::make_unique<TVellumCssToken>(-(100 + open), std::string());
  const TVellumCssTokenKind close = MirrorBracket(open);
  // The outermost level runs at depth_ 0, so level 64 still collects children and level 65 is
  // skipped. Skipping still consumes the closer, so the caller goes on right behind the block.
  if (depth_ >= kMaxCssNesting) {
    SkipNested(close);
    return block;
  }
  ++depth_;
  while (true) {
    const TVellumCssTokenKind kind = TokenKind(NextToken());
    // Closers of inner blocks are eaten by the recursive calls, so a match here belongs to this
    // block. A block cut off by the end of input keeps the children read so far.
    if (kind == kCssEndOfInput || kind == close) break;
    Reconsume();
    block->Children.push_back(ConsumeComponentValue());
  }
  --depth_;
  return block;
}

TVellumCssTokenPtr TVellumCssParser::ConsumeFunction(std::string name) {
  // CSS Syntax 5.4.9, "consume a function".
  auto function = std::make_unique<TVellumCssToken>(kCssFunctionComponent, std::move(name));
  if (depth_ >= kMaxCssNesting) {
    SkipNested(')');
    return function;
  }
  ++depth_;
  while (true) {
    const TVellumCssTokenKind kind = TokenKind(NextToken());
    if (kind == kCssEndOfInput || kind == ')') break;
    Reconsume();
    function->Children.push_back(ConsumeComponentValue());
  }
  --depth_;
  return function;
}

// Appends to both lists without clearing them; the ParseDeclarationList wrappers do the clearing.
void TVellumCssParser::ConsumeDeclarationList(TVellumCssRawDeclarationList& declarations,
                                              TVellumCssRawRuleList& rules) {
  // CSS Syntax 5.4.5, "consume a list of declarations"; only "&" starts a
  // nested rule.
  while (true) {
    const TVellumCssToken* t = NextToken();
    const TVellumCssTokenKind kind = TokenKind(t);
    if (kind == kCssEndOfInput) return;
    if (kind == kCssWhitespace || kind == ';') continue;
    if (kind == '&') {
      Reconsume();
      TVellumCssRawRule rule;
      if (ConsumeQualifiedRule(rule)) rules.push_back(std::move(rule));
    } else if (kind == kCssIdent) {
      TVellumCssTokenList declaration;
      declaration.push_back(TakeLast());
      // Reading whole component values keeps a ";" inside brackets from ending the declaration:
      // "a:f(1;2);b:3" yields two declarations. The closing ";" stays unread and the outer loop
      // skips it.
      while (PeekToken() != nullptr && PeekToken()->Kind != ';') {
        declaration.push_back(ConsumeComponentValue());
      }
      TVellumCssParser inner(std::move(declaration));
      TVellumCssRawDeclaration d = inner.ConsumeDeclaration();
      if (d.IsValid()) declarations.push_back(std::move(d));
    } else if (kind == kCssAtKeyword) {
      Reconsume();
      TVellumCssRawRule rule;
      if (ConsumeAtRule(rule)) rules.push_back(std::move(rule));
    } else {
      // Stepping back lets an opening bracket be dropped together with its contents. The token is
      // not ";", so at least one value is consumed and the outer loop always advances.
      Reconsume();
      while (PeekToken() != nullptr && PeekToken()->Kind != ';') ConsumeComponentValue();
    }
  }
}

TVellumCssRawDeclaration TVellumCssParser::ConsumeDeclaration() {
  // CSS Syntax 5.4.6, "consume a declaration".
  TVellumCssRawDeclaration d;
  d.Name = LowerCaseAscii(TokenText(NextToken()));
  SkipWhitespace();
  if (TokenKind(PeekToken()) != ':') {
    // An empty name is what IsValid tests, so a declaration without ":" is discarded by the
    // caller.
    d.Name.clear();
    return d;
  }
  NextToken();
  SkipWhitespace();
  while (auto value = ConsumeComponentValue()) d.Value.push_back(std::move(value));
  // Trimming first puts "important" in the last slot even when white space follows it.
  TrimWhitespaceTokens(d.Value);
  // "!" right before "important", nothing between them.
  const size_t n = d.Value.size();
  if (n > 1 && d.Value[n - 1]->Kind == kCssIdent &&
      EqualsLowerAscii(d.Value[n - 1]->Text, "important") && d.Value[n - 2]->Kind == '!') {
    d.Value.resize(n - 2);
    d.Important = true;
    // Cutting off the flag can expose white space: "red !important" has four tokens, the resize
    // leaves "red" and a space, and this removes the space.
    TrimWhitespaceTokens(d.Value);
  }
  return d;
}

TVellumCssRawRuleList ParseRuleList(TVellumCssTokenSpan tokens, CssTopLevel top_level) {
  return TVellumCssParser(tokens).ConsumeRuleList(top_level);
}

TVellumCssRawRuleList ParseRuleList(TVellumCssTokenList&& tokens, CssTopLevel top_level) {
  return TVellumCssParser(std::move(tokens)).ConsumeRuleList(top_level);
}

void ParseDeclarationList(TVellumCssTokenSpan tokens, TVellumCssRawDeclarationList& declarations,
                          TVellumCssRawRuleList& rules) {
  // Results replace whatever the caller's lists held before.
  declarations.clear();
  rules.clear();
  TVellumCssParser(tokens).ConsumeDeclarationList(declarations, rules);
}

void ParseDeclarationList(TVellumCssTokenList&& tokens, TVellumCssRawDeclarationList& declarations,
                          TVellumCssRawRuleList& rules) {
  declarations.clear();
  rules.clear();
  TVellumCssParser(std::move(tokens)).ConsumeDeclarationList(declarations, rules);
}

void ParseComponentValues(TVellumCssTokenList& tokens) {
  // The parser takes over the tokens, and the finished values are moved back into the same
  // variable at the end.
  TVellumCssParser parser(std::move(tokens));
  TVellumCssTokenList values;
  while (auto value = parser.ConsumeComponentValue()) values.push_back(std::move(value));
  tokens = std::move(values);
}

void RemoveWhitespaceTokens(TVellumCssTokenList& tokens, TVellumKeepWhitespace keep) {
  // One pass with a write index: linear at every length.
  const size_t n = tokens.size();
  // Slots below w hold the tokens kept so far, in order. Since w never exceeds i, the token at i +
  // 1 is still in place when keep looks at it; in a run of white space it can be white space
  // itself.
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    TVellumCssTokenPtr& t = tokens[i];
    if (t->Kind == kCssWhitespace) {
      const TVellumCssToken* previous = w > 0 ? tokens[w - 1].get() : nullptr;
      const TVellumCssToken* next = i + 1 < n ? tokens[i + 1].get() : nullptr;
      if (keep == nullptr || !keep(previous, next)) {
        t.reset();
        continue;
      }
    } else if (t->HasChildren()) {
      RemoveWhitespaceTokens(t->Children, keep);
    }
    if (w != i) tokens[w] = std::move(t);
    ++w;
  }
  tokens.resize(w);
}

TVellumCssTokenList& NormalizeTokens(TVellumCssTokenList& tokens, TVellumTokenNormalizations flags,
                                     TVellumKeepWhitespace keep) {
  // Grouping comes first so that keep sees whole functions and blocks as neighbours rather than
  // their loose brackets.
  if (flags.contains(TVellumTokenNormalization::tnComponents)) ParseComponentValues(tokens);
  if (flags.contains(TVellumTokenNormalization::tnRemoveWhitespace)) {
    RemoveWhitespaceTokens(tokens, keep);
  }
  return tokens;
}

TVellumCssTokenList ParseCssTokens(std::string_view text, TVellumTokenNormalizations flags,
                                   TVellumKeepWhitespace keep) {
  TVellumCssTokenList tokens = TokenizeCss(text);
  NormalizeTokens(tokens, flags, keep);
  return tokens;
}

}  // namespace orvelle
