#include "html/dom/html_tokenizer.h"

#include <array>
#include <utility>

#include "html/dom/named_entities.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

constexpr int32_t kEof = -1;
constexpr char kFFFD[] = "\xEF\xBF\xBD";

constexpr bool IsAsciiAlpha(int32_t c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool IsAsciiUpper(int32_t c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool IsAsciiDigit(int32_t c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsAsciiAlnum(int32_t c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c);
}
constexpr bool IsAsciiHexDigit(int32_t c) {
  return IsAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char ToLower(int32_t c) {
  return static_cast<char>(IsAsciiUpper(c) ? c + 0x20 : c);
}
// Tab, LF, FF and space; CR never reaches the states (it is read as LF).
constexpr bool IsTokenizerSpace(int32_t c) {
  return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}

// Bytes that end a plain run of text in each kind of text: the run copier
// takes everything else as it stands. CR, NUL and non-ASCII always stop it.
struct StopTable {
  bool stop[256] = {};
};
constexpr StopTable MakeStops(std::string_view extra) {
  StopTable t;
  t.stop[0] = true;
  t.stop[static_cast<unsigned char>('\r')] = true;
  for (int b = 0x80; b < 0x100; ++b) t.stop[b] = true;
  for (char c : extra) t.stop[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr StopTable kDataStops = MakeStops("<&");
constexpr StopTable kRawStops = MakeStops("<");
constexpr StopTable kPlainStops = MakeStops("");
constexpr StopTable kDoubleQuotedStops = MakeStops("\"&");
constexpr StopTable kSingleQuotedStops = MakeStops("'&");
constexpr StopTable kUnquotedStops = MakeStops("\t\n\f >&");
constexpr StopTable kCommentStops = MakeStops("-");
constexpr StopTable kCDataStops = MakeStops("]");

// Byte classes of the one-pass tag reader.
struct ByteClasses {
  bool nameByte[256] = {};      // a lower-case tag name: a-z, 0-9
  bool attrNameByte[256] = {};  // a lower-case attribute name: a-z, 0-9, "-", "_", ":"
  bool space[256] = {};         // tab, LF, FF, space
};
constexpr ByteClasses MakeByteClasses() {
  ByteClasses b;
  for (int c = 'a'; c <= 'z'; ++c) b.nameByte[c] = b.attrNameByte[c] = true;
  for (int c = '0'; c <= '9'; ++c) b.nameByte[c] = b.attrNameByte[c] = true;
  for (char c : std::string_view("-_:")) b.attrNameByte[static_cast<unsigned char>(c)] = true;
  for (char c : std::string_view("\t\n\f ")) b.space[static_cast<unsigned char>(c)] = true;
  return b;
}
constexpr ByteClasses kBytes = MakeByteClasses();

}  // namespace

void TVellumToken::Clear() {
  Kind = TVellumTokenKind::ttEndOfFile;
  Name.clear();
  Tag = THtmlTag::Unknown;
  PublicId.clear();
  SystemId.clear();
  ForceQuirks = false;
  SelfClosing = false;
  TagAttributes.clear();
  Data.clear();
  CodePoint = 0;
}

// HTML standard 13.2.5, preprocessing the input stream: CR LF and a lone CR
// are read as LF; ill-formed UTF-8 is read as U+FFFD.
int32_t TVellumTokenizer::Read() {
  if (pos_ >= in_.size()) return cur_ = kEof;
  const uint8_t b = static_cast<uint8_t>(in_[pos_]);
  if (b < 0x80) {
    ++pos_;
    if (b == '\r') {
      if (pos_ < in_.size() && in_[pos_] == '\n') ++pos_;
      return cur_ = '\n';
    }
    return cur_ = b;
  }
  return cur_ = static_cast<int32_t>(DecodeUtf8(in_, pos_));
}

void TVellumTokenizer::AppendCodePoint(std::string& out, int32_t c) {
  if (c < 0x80)
    out += static_cast<char>(c);
  else
    AppendUtf8(out, static_cast<char32_t>(c));
}

// Copies a run of text up to the next byte that the state must look at.
// Well-formed multi-byte sequences are copied as they stand.
void TVellumTokenizer::AppendTextRun(std::string& out, const bool* stops) {
  const size_t n = in_.size();
  size_t start = pos_;
  while (pos_ < n) {
    const uint8_t b = static_cast<uint8_t>(in_[pos_]);
    if (!stops[b]) {
      ++pos_;
      continue;
    }
    if (b < 0x80) break;
    size_t next = pos_;
    const char32_t cp = DecodeUtf8(in_, next);
    if (cp == kReplacementChar && !(next - pos_ == 3 && in_.substr(pos_, 3) == kFFFD)) break;
    pos_ = next;
  }
  out.append(in_.data() + start, pos_ - start);
}

bool TVellumTokenizer::MatchAhead(std::string_view ascii, bool ignoreCase) const {
  if (in_.size() - pos_ < ascii.size()) return false;
  for (size_t i = 0; i < ascii.size(); ++i) {
    const char c = in_[pos_ + i];
    if (ignoreCase ? ToLower(c) != ToLower(ascii[i]) : c != ascii[i]) return false;
  }
  return true;
}

// The current character followed by the bytes ahead, ignoring ASCII case.
bool TVellumTokenizer::MatchCurrentAndAhead(std::string_view lowerAscii) const {
  if (cur_ < 0 || ToLower(cur_) != lowerAscii[0]) return false;
  if (in_.size() - pos_ < lowerAscii.size() - 1) return false;
  for (size_t i = 1; i < lowerAscii.size(); ++i)
    if (ToLower(in_[pos_ + i - 1]) != lowerAscii[i]) return false;
  return true;
}

// Called with "<" just read in RCDATA, RAWTEXT or script data: whether "/",
// the name of the last start tag (any ASCII case) and a character that ends
// a tag name follow, that is, whether the standard's end tag open and end tag
// name states would find an appropriate end tag. When they would not, the
// standard gives every one of those characters back as text.
bool TVellumTokenizer::AppropriateEndTagAhead() const {
  const size_t len = last_start_tag_.size();
  if (len == 0 || in_.size() - pos_ < len + 2 || in_[pos_] != '/') return false;
  for (size_t i = 0; i < len; ++i) {
    const char c = in_[pos_ + 1 + i];
    if (!IsAsciiAlpha(c) || ToLower(c) != last_start_tag_[i]) return false;
  }
  const char after = in_[pos_ + 1 + len];
  return after == '\t' || after == '\n' || after == '\f' || after == ' ' || after == '\r' ||
         after == '/' || after == '>';
}

void TVellumTokenizer::StartEndTagFromAhead(TVellumToken& t) {
  StartTag(t, TVellumTokenKind::ttEndTag);
  t.Name = last_start_tag_;
  pos_ += 1 + last_start_tag_.size();
  state_ = TVellumTokenizerState::TagName;
}

// HTML standard 13.2.5.72-80, the character reference states, as one
// routine. Entered with "&" consumed; appends what the reference stands for,
// or "&" when there is none, and leaves unmatched characters to be read again.
void TVellumTokenizer::ConsumeCharacterReference(std::string& out, bool inAttribute) {
  const size_t n = in_.size();
  if (pos_ >= n) {
    out += '&';
    return;
  }
  const int32_t first = static_cast<uint8_t>(in_[pos_]);
  if (first == '#') {
    // 13.2.5.75 numeric character reference.
    size_t q = pos_ + 1;
    bool hex = false;
    if (q < n && (in_[q] == 'x' || in_[q] == 'X')) {
      hex = true;
      ++q;
    }
    const size_t digits = q;
    uint32_t value = 0;
    for (; q < n; ++q) {
      const int32_t c = static_cast<uint8_t>(in_[q]);
      uint32_t d;
      if (IsAsciiDigit(c))
        d = static_cast<uint32_t>(c - '0');
      else if (hex && IsAsciiHexDigit(c))
        d = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
      else
        break;
      value = value * (hex ? 16 : 10) + d;
      if (value > 0x110000) value = 0x110000;  // saturates: anything larger is U+FFFD
    }
    if (q == digits) {
      out += '&';  // "&#" or "&#x" without digits stays text
      return;
    }
    if (q < n && in_[q] == ';') ++q;
    pos_ = q;
    AppendCodePoint(out, static_cast<int32_t>(MapNumericReference(value)));
    return;
  }
  if (!IsAsciiAlnum(first)) {
    out += '&';
    return;
  }
  // 13.2.5.73 named character reference: the longest name of the table;
  // without ";" only the legacy names match.
  TVellumEntityMatcher matcher;
  size_t len = 0;
  size_t q = pos_;
  size_t matchEnd = 0;
  bool matchHasSemicolon = false;
  TVellumEntityData match;
  while (q < n && len < kMaxNamedReferenceLength) {
    const int32_t c = static_cast<uint8_t>(in_[q]);
    if (c == ';') {
      TVellumEntityData data;
      bool legacy = false;
      if (len > 0 && matcher.Exact(data, legacy)) {
        match = data;
        matchEnd = q + 1;
        matchHasSemicolon = true;
      }
      break;
    }
    if (!IsAsciiAlnum(c)) break;
    ++len;
    ++q;
    if (!matcher.Advance(static_cast<char>(c))) break;  // no longer name can match
    TVellumEntityData data;
    bool legacy = false;
    if (matcher.Exact(data, legacy) && legacy) {
      match = data;
      matchEnd = q;
    }
  }
  if (matchEnd == 0) {
    out += '&';
    return;
  }
  if (!matchHasSemicolon && inAttribute && matchEnd < n &&
      (in_[matchEnd] == '=' || IsAsciiAlnum(static_cast<uint8_t>(in_[matchEnd])))) {
    // For historical reasons a legacy name inside an attribute value that is
    // followed by "=" or an alphanumeric stays text.
    out += '&';
    return;
  }
  pos_ = matchEnd;
  AppendCodePoint(out, static_cast<int32_t>(match.First));
  if (match.Second != 0) AppendCodePoint(out, static_cast<int32_t>(match.Second));
}

void TVellumTokenizer::StartTag(TVellumToken& t, TVellumTokenKind kind) {
  t.Kind = kind;
  t.Name.clear();
  t.SelfClosing = false;
  t.TagAttributes.clear();
  attr_pending_ = false;
  if (!attr_names_.empty()) attr_names_.clear();  // clear() walks the buckets even when empty
}

// Most tags of real pages have one simple shape: a lower-case ASCII name,
// then attributes with lower-case names and quoted values that hold no
// reference, NUL, CR or non-ASCII byte, then ">" or "/>". Such a tag is read
// here in one pass, giving the token the tag states would give; anything
// else leaves the input where it was (false) for the states to read. Called
// by the tag open and end tag open states with the name's first letter read
// and the token started.
bool TVellumTokenizer::ReadPlainTag(TVellumToken& t) {
  const auto at = [this](size_t i) { return static_cast<uint8_t>(in_[i]); };
  const size_t n = in_.size();
  const size_t nameStart = pos_ - 1;
  if (!kBytes.nameByte[at(nameStart)]) return false;
  size_t p = pos_;
  while (p < n && kBytes.nameByte[at(p)]) ++p;
  if (p >= n) return false;
  const size_t nameEnd = p;
  const bool end = t.Kind == TVellumTokenKind::ttEndTag;
  auto& list = t.TagAttributes;
  bool selfClosing = false;
  for (;;) {
    const size_t spaces = p;
    while (p < n && kBytes.space[at(p)]) ++p;
    if (p >= n) return false;
    if (in_[p] == '>') break;
    if (in_[p] == '/') {
      if (end || p + 1 >= n || in_[p + 1] != '>') return false;
      selfClosing = true;
      ++p;
      break;
    }
    // An attribute: it must be apart from what came before it.
    if (end || p == spaces || list.size() >= kAttributeScanLimit) return false;
    const size_t attrStart = p;
    while (p < n && kBytes.attrNameByte[at(p)]) ++p;
    if (p == attrStart || p >= n) return false;
    const std::string_view name = in_.substr(attrStart, p - attrStart);
    std::string_view value;
    if (in_[p] == '=') {
      ++p;
      if (p >= n || (in_[p] != '"' && in_[p] != '\'')) return false;
      const char quote = in_[p++];
      const bool* stops = quote == '"' ? kDoubleQuotedStops.stop : kSingleQuotedStops.stop;
      const size_t valueStart = p;
      while (p < n && !stops[at(p)]) ++p;
      if (p >= n || in_[p] != quote) return false;  // a reference, NUL, CR or non-ASCII
      value = in_.substr(valueStart, p - valueStart);
      ++p;  // the closing quote
      if (p >= n || !(kBytes.space[at(p)] || in_[p] == '>' || in_[p] == '/')) return false;
    } else if (!(kBytes.space[at(p)] || in_[p] == '>' || in_[p] == '/')) {
      return false;
    } else {
      // A name alone, unless "=" follows after white space.
      size_t q = p;
      while (q < n && kBytes.space[at(q)]) ++q;
      if (q >= n || in_[q] == '=') return false;
    }
    // The first of two attributes with one name wins.
    bool duplicate = false;
    for (const auto& a : list)
      if (a.Name == name) duplicate = true;
    if (!duplicate) list.push_back({std::string(name), std::string(value)});
  }
  t.Name.assign(in_.data() + nameStart, nameEnd - nameStart);
  t.SelfClosing = selfClosing;
  pos_ = p + 1;
  cur_ = '>';
  EmitTag(t);
  return true;
}

void TVellumTokenizer::StartAttribute() {
  attr_pending_ = true;
  attr_name_.clear();
  attr_value_.clear();
}

// The attribute ends: the first of two attributes with one name wins.
void TVellumTokenizer::FinishAttribute(TVellumToken& t) {
  if (!attr_pending_) return;
  attr_pending_ = false;
  if (attr_name_.empty()) return;
  auto& list = t.TagAttributes;
  if (list.size() < kAttributeScanLimit) {
    for (const auto& a : list)
      if (a.Name == attr_name_) return;
  } else {
    if (attr_names_.empty())
      for (const auto& a : list) attr_names_.insert(a.Name);
    if (!attr_names_.insert(attr_name_).second) return;
  }
  list.push_back({attr_name_, attr_value_});
}

void TVellumTokenizer::EmitTag(TVellumToken& t) {
  FinishAttribute(t);
  t.Tag = LookupHtmlTag(t.Name);
  if (t.Kind == TVellumTokenKind::ttStartTag) {
    last_start_tag_ = t.Name;
  } else {
    // Attributes and "/" on an end tag carry nothing.
    t.TagAttributes.clear();
    t.SelfClosing = false;
  }
  state_ = TVellumTokenizerState::Data;
}

void TVellumTokenizer::EmitCharacters(TVellumToken& t, bool cdata) {
  t.Kind = TVellumTokenKind::ttCharacter;
  if (cdata) {
    t.CodePoint = kCDataCodePoint;
  } else {
    const auto first = static_cast<unsigned char>(t.Data[0]);
    size_t p = 0;
    t.CodePoint = first < 0x80 ? first : static_cast<int32_t>(DecodeUtf8(t.Data, p));
  }
}

void TVellumTokenizer::EmitEndOfFile(TVellumToken& t) {
  t.Clear();
  t.Kind = TVellumTokenKind::ttEndOfFile;
  eof_ = true;
}

void TVellumTokenizer::NextToken(TVellumToken& t) {
  using enum TVellumTokenizerState;
  t.Clear();
  if (eof_) return;
  std::string& text = t.Data;  // character runs and comment data
  for (;;) {
    int32_t c;
    if (reconsume_) {
      reconsume_ = false;
      c = cur_;
    } else {
      c = Read();
    }
    switch (state_) {
      // 13.2.5.1 data state
      case Data:
        if (c == '<') {
          if (!text.empty()) {
            Unread();
            return EmitCharacters(t, false);
          }
          state_ = TagOpen;
        } else if (c == '&') {
          ConsumeCharacterReference(text, false);
        } else if (c == kEof) {
          if (!text.empty()) return EmitCharacters(t, false);
          return EmitEndOfFile(t);
        } else {
          if (c > 0 && c < 0x80 && in_[pos_ - 1] == c) {
            // An ASCII byte as it stands (not a CR read as LF): the run copy
            // takes it along with the rest.
            --pos_;
          } else {
            if (c == 0) c = 0xFFFD;  // kept: the builder never sees U+0000 in text
            AppendCodePoint(text, c);
          }
          AppendTextRun(text, kDataStops.stop);
        }
        break;

      // 13.2.5.2 RCDATA state, 13.2.5.3 RAWTEXT state, 13.2.5.4 script data
      // state: an appropriate end tag is recognised where "<" is read.
      case Rcdata:
      case Rawtext:
      case ScriptData:
        if (c == '<') {
          if (AppropriateEndTagAhead()) {
            if (!text.empty()) {
              Unread();
              return EmitCharacters(t, false);
            }
            StartEndTagFromAhead(t);
            break;
          }
          text += '<';
          if (state_ == ScriptData) state_ = ScriptDataLessThanSign;
        } else if (c == '&' && state_ == Rcdata) {
          ConsumeCharacterReference(text, false);
        } else if (c == kEof) {
          if (!text.empty()) return EmitCharacters(t, false);
          return EmitEndOfFile(t);
        } else {
          AppendCodePoint(text, c == 0 ? 0xFFFD : c);
          AppendTextRun(text, state_ == Rcdata ? kDataStops.stop : kRawStops.stop);
        }
        break;

      // 13.2.5.5 PLAINTEXT state
      case Plaintext:
        if (c == kEof) {
          if (!text.empty()) return EmitCharacters(t, false);
          return EmitEndOfFile(t);
        }
        AppendCodePoint(text, c == 0 ? 0xFFFD : c);
        AppendTextRun(text, kPlainStops.stop);
        break;

      // 13.2.5.6 tag open state
      case TagOpen:
        if (c == '!') {
          state_ = MarkupDeclarationOpen;
          // 13.2.5.42 markup declaration open state
          if (MatchAhead("--", false)) {
            pos_ += 2;
            text.clear();
            state_ = CommentStart;
          } else if (MatchAhead("doctype", true)) {
            pos_ += 7;
            state_ = Doctype;
          } else if (allow_cdata_ && MatchAhead("[CDATA[", false)) {
            pos_ += 7;
            state_ = CDataSection;
          } else {
            text.clear();
            state_ = BogusComment;
          }
        } else if (c == '/') {
          state_ = EndTagOpen;
        } else if (IsAsciiAlpha(c)) {
          StartTag(t, TVellumTokenKind::ttStartTag);
          if (ReadPlainTag(t)) return;
          StartTag(t, TVellumTokenKind::ttStartTag);
          state_ = TagName;
          Unread();
        } else if (c == '?') {
          text.clear();
          state_ = BogusComment;
          Unread();
        } else {
          text += '<';
          state_ = Data;
          Unread();
        }
        break;

      // 13.2.5.7 end tag open state
      case EndTagOpen:
        if (IsAsciiAlpha(c)) {
          StartTag(t, TVellumTokenKind::ttEndTag);
          if (ReadPlainTag(t)) return;
          StartTag(t, TVellumTokenKind::ttEndTag);
          state_ = TagName;
          Unread();
        } else if (c == '>') {
          state_ = Data;
        } else if (c == kEof) {
          text += "</";
          state_ = Data;
          return EmitCharacters(t, false);
        } else {
          text.clear();
          state_ = BogusComment;
          Unread();
        }
        break;

      // 13.2.5.8 tag name state
      case TagName:
        if (IsTokenizerSpace(c)) {
          state_ = BeforeAttributeName;
        } else if (c == '/') {
          state_ = SelfClosingStartTag;
        } else if (c == '>') {
          return EmitTag(t);
        } else if (c == kEof) {
          return EmitEndOfFile(t);
        } else if (c == 0) {
          t.Name += kFFFD;
        } else if (c < 0x80) {
          t.Name += ToLower(c);
          // The rest of a lower-case name in one go.
          const size_t start = pos_;
          while (pos_ < in_.size() &&
                 ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= '0' && in_[pos_] <= '9')))
            ++pos_;
          t.Name.append(in_.data() + start, pos_ - start);
        } else {
          AppendCodePoint(t.Name, c);
        }
        break;

      // 13.2.5.15 script data less-than sign state, reached with "<" already
      // given back as text and no appropriate end tag ahead.
      case ScriptDataLessThanSign:
        if (c == '/') {
          text += '/';
          state_ = ScriptData;
        } else if (c == '!') {
          text += '!';
          state_ = ScriptDataEscapeStart;
        } else {
          state_ = ScriptData;
          Unread();
        }
        break;

      // 13.2.5.18 script data escape start state
      case ScriptDataEscapeStart:
        if (c == '-') {
          text += '-';
          state_ = ScriptDataEscapeStartDash;
        } else {
          state_ = ScriptData;
          Unread();
        }
        break;

      // 13.2.5.19 script data escape start dash state
      case ScriptDataEscapeStartDash:
        if (c == '-') {
          text += '-';
          state_ = ScriptDataEscapedDashDash;
        } else {
          state_ = ScriptData;
          Unread();
        }
        break;

      // 13.2.5.20-22 script data escaped, escaped dash, escaped dash dash
      case ScriptDataEscaped:
      case ScriptDataEscapedDash:
      case ScriptDataEscapedDashDash:
        if (c == '-') {
          text += '-';
          if (state_ == ScriptDataEscaped)
            state_ = ScriptDataEscapedDash;
          else
            state_ = ScriptDataEscapedDashDash;
        } else if (c == '<') {
          if (AppropriateEndTagAhead()) {
            if (!text.empty()) {
              Unread();
              return EmitCharacters(t, false);
            }
            StartEndTagFromAhead(t);
            break;
          }
          text += '<';
          state_ = ScriptDataEscapedLessThanSign;
        } else if (c == '>' && state_ == ScriptDataEscapedDashDash) {
          text += '>';
          state_ = ScriptData;
        } else if (c == kEof) {
          if (!text.empty()) return EmitCharacters(t, false);
          return EmitEndOfFile(t);
        } else {
          AppendCodePoint(text, c == 0 ? 0xFFFD : c);
          state_ = ScriptDataEscaped;
        }
        break;

      // 13.2.5.23 script data escaped less-than sign state ("<" given back,
      // no appropriate end tag ahead: "</" and what follows are text).
      case ScriptDataEscapedLessThanSign:
        if (c == '/') {
          text += '/';
          state_ = ScriptDataEscaped;
        } else if (IsAsciiAlpha(c)) {
          temp_buffer_.clear();
          state_ = ScriptDataDoubleEscapeStart;
          Unread();
        } else {
          state_ = ScriptDataEscaped;
          Unread();
        }
        break;

      // 13.2.5.26 script data double escape start state, 13.2.5.31 script
      // data double escape end state
      case ScriptDataDoubleEscapeStart:
      case ScriptDataDoubleEscapeEnd: {
        const bool start = state_ == ScriptDataDoubleEscapeStart;
        if (IsTokenizerSpace(c) || c == '/' || c == '>') {
          const bool script = temp_buffer_ == "script";
          if (start)
            state_ = script ? ScriptDataDoubleEscaped : ScriptDataEscaped;
          else
            state_ = script ? ScriptDataEscaped : ScriptDataDoubleEscaped;
          text += static_cast<char>(c);
        } else if (IsAsciiAlpha(c)) {
          temp_buffer_ += ToLower(c);
          text += static_cast<char>(c);
        } else {
          state_ = start ? ScriptDataEscaped : ScriptDataDoubleEscaped;
          Unread();
        }
        break;
      }

      // 13.2.5.27-29 script data double escaped, dash, dash dash
      case ScriptDataDoubleEscaped:
      case ScriptDataDoubleEscapedDash:
      case ScriptDataDoubleEscapedDashDash:
        if (c == '-') {
          text += '-';
          if (state_ == ScriptDataDoubleEscaped)
            state_ = ScriptDataDoubleEscapedDash;
          else
            state_ = ScriptDataDoubleEscapedDashDash;
        } else if (c == '<') {
          text += '<';
          state_ = ScriptDataDoubleEscapedLessThanSign;
        } else if (c == '>' && state_ == ScriptDataDoubleEscapedDashDash) {
          text += '>';
          state_ = ScriptData;
        } else if (c == kEof) {
          if (!text.empty()) return EmitCharacters(t, false);
          return EmitEndOfFile(t);
        } else {
          AppendCodePoint(text, c == 0 ? 0xFFFD : c);
          state_ = ScriptDataDoubleEscaped;
        }
        break;

      // 13.2.5.30 script data double escaped less-than sign state
      case ScriptDataDoubleEscapedLessThanSign:
        if (c == '/') {
          temp_buffer_.clear();
          text += '/';
          state_ = ScriptDataDoubleEscapeEnd;
        } else {
          state_ = ScriptDataDoubleEscaped;
          Unread();
        }
        break;

      // 13.2.5.32 before attribute name state
      case BeforeAttributeName:
        if (IsTokenizerSpace(c)) break;
        if (c == '/' || c == '>' || c == kEof) {
          state_ = AfterAttributeName;
          Unread();
        } else if (c == '=') {
          FinishAttribute(t);
          StartAttribute();
          attr_name_ += '=';
          state_ = AttributeName;
        } else {
          FinishAttribute(t);
          StartAttribute();
          state_ = AttributeName;
          Unread();
        }
        break;

      // 13.2.5.33 attribute name state
      case AttributeName:
        if (IsTokenizerSpace(c) || c == '/' || c == '>' || c == kEof) {
          state_ = AfterAttributeName;
          Unread();
        } else if (c == '=') {
          state_ = BeforeAttributeValue;
        } else if (c == 0) {
          attr_name_ += kFFFD;
        } else if (c < 0x80) {
          attr_name_ += ToLower(c);
          const size_t start = pos_;
          while (pos_ < in_.size() && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || in_[pos_] == '-'))
            ++pos_;
          attr_name_.append(in_.data() + start, pos_ - start);
        } else {
          AppendCodePoint(attr_name_, c);
        }
        break;

      // 13.2.5.34 after attribute name state
      case AfterAttributeName:
        if (IsTokenizerSpace(c)) break;
        if (c == '/') {
          state_ = SelfClosingStartTag;
        } else if (c == '=') {
          state_ = BeforeAttributeValue;
        } else if (c == '>') {
          return EmitTag(t);
        } else if (c == kEof) {
          return EmitEndOfFile(t);
        } else {
          FinishAttribute(t);
          StartAttribute();
          state_ = AttributeName;
          Unread();
        }
        break;

      // 13.2.5.35 before attribute value state
      case BeforeAttributeValue:
        if (IsTokenizerSpace(c)) break;
        if (c == '"') {
          state_ = AttributeValueDoubleQuoted;
        } else if (c == '\'') {
          state_ = AttributeValueSingleQuoted;
        } else if (c == '>') {
          return EmitTag(t);
        } else {
          state_ = AttributeValueUnquoted;
          Unread();
        }
        break;

      // 13.2.5.36-37 attribute value (double-quoted, single-quoted)
      case AttributeValueDoubleQuoted:
      case AttributeValueSingleQuoted: {
        const bool dq = state_ == AttributeValueDoubleQuoted;
        if (c == (dq ? '"' : '\'')) {
          state_ = AfterAttributeValueQuoted;
        } else if (c == '&') {
          ConsumeCharacterReference(attr_value_, true);
        } else if (c == kEof) {
          return EmitEndOfFile(t);
        } else {
          AppendCodePoint(attr_value_, c == 0 ? 0xFFFD : c);
          AppendTextRun(attr_value_, dq ? kDoubleQuotedStops.stop : kSingleQuotedStops.stop);
        }
        break;
      }

      // 13.2.5.38 attribute value (unquoted) state
      case AttributeValueUnquoted:
        if (IsTokenizerSpace(c)) {
          state_ = BeforeAttributeName;
        } else if (c == '&') {
          ConsumeCharacterReference(attr_value_, true);
        } else if (c == '>') {
          return EmitTag(t);
        } else if (c == kEof) {
          return EmitEndOfFile(t);
        } else {
          AppendCodePoint(attr_value_, c == 0 ? 0xFFFD : c);
          AppendTextRun(attr_value_, kUnquotedStops.stop);
        }
        break;

      // 13.2.5.39 after attribute value (quoted) state
      case AfterAttributeValueQuoted:
        if (IsTokenizerSpace(c)) {
          state_ = BeforeAttributeName;
        } else if (c == '/') {
          state_ = SelfClosingStartTag;
        } else if (c == '>') {
          return EmitTag(t);
        } else if (c == kEof) {
          return EmitEndOfFile(t);
        } else {
          state_ = BeforeAttributeName;
          Unread();
        }
        break;

      // 13.2.5.40 self-closing start tag state
      case SelfClosingStartTag:
        if (c == '>') {
          t.SelfClosing = true;
          return EmitTag(t);
        }
        if (c == kEof) return EmitEndOfFile(t);
        state_ = BeforeAttributeName;
        Unread();
        break;

      // 13.2.5.41 bogus comment state
      case BogusComment:
        if (c == '>' || c == kEof) {
          t.Kind = TVellumTokenKind::ttComment;
          state_ = Data;
          return;
        }
        AppendCodePoint(text, c == 0 ? 0xFFFD : c);
        break;

      case MarkupDeclarationOpen:  // decided where "<!" is read
        state_ = BogusComment;
        Unread();
        break;

      // 13.2.5.43 comment start state
      case CommentStart:
        if (c == '-') {
          state_ = CommentStartDash;
        } else if (c == '>') {
          t.Kind = TVellumTokenKind::ttComment;
          state_ = Data;
          return;
        } else {
          state_ = Comment;
          Unread();
        }
        break;

      // 13.2.5.44 comment start dash state
      case CommentStartDash:
        if (c == '-') {
          state_ = CommentEnd;
        } else if (c == '>' || c == kEof) {
          t.Kind = TVellumTokenKind::ttComment;
          state_ = Data;
          return;
        } else {
          text += '-';
          state_ = Comment;
          Unread();
        }
        break;

      // 13.2.5.45 comment state; "<" is plain comment text here, the
      // less-than sign states only report nested comments.
      case Comment:
        if (c == '-') {
          state_ = CommentEndDash;
        } else if (c == kEof) {
          t.Kind = TVellumTokenKind::ttComment;
          state_ = Data;
          return;
        } else {
          AppendCodePoint(text, c == 0 ? 0xFFFD : c);
          AppendTextRun(text, kCommentStops.stop);
        }
        break;

      // 13.2.5.50 comment end dash state
      case CommentEndDash:
        if (c == '-') {
          state_ = CommentEnd;
        } else if (c == kEof) {
          t.Kind = TVellumTokenKind::ttComment;
          state_ = Data;
          return;
        } else {
          text += '-';
          state_ = Comment;
          Unread();
        }
        break;

      // 13.2.5.51 comment end state
      case CommentEnd:
        if (c == '>' || c == kEof) {
          t.Kind = TVellumTokenKind::ttComment;
          state_ = Data;
          return;
        }
        if (c == '!') {
          state_ = CommentEndBang;
        } else if (c == '-') {
          text += '-';
        } else {
          text += "--";
          state_ = Comment;
          Unread();
        }
        break;

      // 13.2.5.52 comment end bang state
      case CommentEndBang:
        if (c == '-') {
          text += "--!";
          state_ = CommentEndDash;
        } else if (c == '>' || c == kEof) {
          t.Kind = TVellumTokenKind::ttComment;
          state_ = Data;
          return;
        } else {
          text += "--!";
          state_ = Comment;
          Unread();
        }
        break;

      // 13.2.5.53 DOCTYPE state
      case Doctype:
        t.Kind = TVellumTokenKind::ttDoctype;
        if (IsTokenizerSpace(c)) {
          state_ = BeforeDoctypeName;
        } else if (c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        } else {
          state_ = BeforeDoctypeName;
          Unread();
        }
        break;

      // 13.2.5.54 before DOCTYPE name state
      case BeforeDoctypeName:
        if (IsTokenizerSpace(c)) break;
        if (c == '>' || c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        }
        if (c == 0)
          t.Name += kFFFD;
        else
          AppendCodePoint(t.Name, c < 0x80 ? ToLower(c) : c);
        state_ = DoctypeName;
        break;

      // 13.2.5.55 DOCTYPE name state
      case DoctypeName:
        if (IsTokenizerSpace(c)) {
          state_ = AfterDoctypeName;
        } else if (c == '>') {
          state_ = Data;
          return;
        } else if (c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        } else if (c == 0) {
          t.Name += kFFFD;
        } else {
          AppendCodePoint(t.Name, c < 0x80 ? ToLower(c) : c);
        }
        break;

      // 13.2.5.56 after DOCTYPE name state
      case AfterDoctypeName:
        if (IsTokenizerSpace(c)) break;
        if (c == '>') {
          state_ = Data;
          return;
        }
        if (c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        }
        if (MatchCurrentAndAhead("public")) {
          pos_ += 5;
          state_ = AfterDoctypePublicKeyword;
        } else if (MatchCurrentAndAhead("system")) {
          pos_ += 5;
          state_ = AfterDoctypeSystemKeyword;
        } else {
          t.ForceQuirks = true;
          state_ = BogusDoctype;
          Unread();
        }
        break;

      // 13.2.5.57 after DOCTYPE public keyword, 13.2.5.58 before DOCTYPE public
      // identifier, and the same two for the system keyword (13.2.5.63-64)
      case AfterDoctypePublicKeyword:
      case BeforeDoctypePublicIdentifier:
      case AfterDoctypeSystemKeyword:
      case BeforeDoctypeSystemIdentifier: {
        const bool isPublic =
            state_ == AfterDoctypePublicKeyword || state_ == BeforeDoctypePublicIdentifier;
        if (IsTokenizerSpace(c)) {
          if (state_ == AfterDoctypePublicKeyword) state_ = BeforeDoctypePublicIdentifier;
          if (state_ == AfterDoctypeSystemKeyword) state_ = BeforeDoctypeSystemIdentifier;
        } else if (c == '"' || c == '\'') {
          (isPublic ? t.PublicId : t.SystemId).clear();
          if (isPublic)
            state_ = c == '"' ? DoctypePublicIdentifierDoubleQuoted
                              : DoctypePublicIdentifierSingleQuoted;
          else
            state_ = c == '"' ? DoctypeSystemIdentifierDoubleQuoted
                              : DoctypeSystemIdentifierSingleQuoted;
        } else if (c == '>' || c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        } else {
          t.ForceQuirks = true;
          state_ = BogusDoctype;
          Unread();
        }
        break;
      }

      // 13.2.5.59-60 and 13.2.5.65-66, the quoted identifiers
      case DoctypePublicIdentifierDoubleQuoted:
      case DoctypePublicIdentifierSingleQuoted:
      case DoctypeSystemIdentifierDoubleQuoted:
      case DoctypeSystemIdentifierSingleQuoted: {
        const bool isPublic = state_ == DoctypePublicIdentifierDoubleQuoted ||
                              state_ == DoctypePublicIdentifierSingleQuoted;
        const bool dq = state_ == DoctypePublicIdentifierDoubleQuoted ||
                        state_ == DoctypeSystemIdentifierDoubleQuoted;
        if (c == (dq ? '"' : '\'')) {
          state_ = isPublic ? AfterDoctypePublicIdentifier : AfterDoctypeSystemIdentifier;
        } else if (c == '>' || c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        } else {
          AppendCodePoint(isPublic ? t.PublicId : t.SystemId, c == 0 ? 0xFFFD : c);
        }
        break;
      }

      // 13.2.5.61 after DOCTYPE public identifier, 13.2.5.62 between DOCTYPE
      // public and system identifiers
      case AfterDoctypePublicIdentifier:
      case BetweenDoctypePublicAndSystemIdentifiers:
        if (IsTokenizerSpace(c)) {
          state_ = BetweenDoctypePublicAndSystemIdentifiers;
        } else if (c == '>') {
          state_ = Data;
          return;
        } else if (c == '"' || c == '\'') {
          t.SystemId.clear();
          state_ =
              c == '"' ? DoctypeSystemIdentifierDoubleQuoted : DoctypeSystemIdentifierSingleQuoted;
        } else if (c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        } else {
          t.ForceQuirks = true;
          state_ = BogusDoctype;
          Unread();
        }
        break;

      // 13.2.5.67 after DOCTYPE system identifier state
      case AfterDoctypeSystemIdentifier:
        if (IsTokenizerSpace(c)) break;
        if (c == '>') {
          state_ = Data;
          return;
        }
        if (c == kEof) {
          t.ForceQuirks = true;
          state_ = Data;
          return;
        }
        state_ = BogusDoctype;  // no force-quirks here
        Unread();
        break;

      // 13.2.5.68 bogus DOCTYPE state
      case BogusDoctype:
        if (c == '>' || c == kEof) {
          state_ = Data;
          return;
        }
        break;

      // 13.2.5.69-71 CDATA section, bracket and end: "]]>" ends the
      // section; U+0000 inside it is dropped.
      case CDataSection:
        if (c == kEof) {
          state_ = Data;
          if (!text.empty()) return EmitCharacters(t, true);
          return EmitEndOfFile(t);
        }
        if (c == ']' && MatchAhead("]>", false)) {
          pos_ += 2;
          state_ = Data;
          if (!text.empty()) return EmitCharacters(t, true);
          break;
        }
        if (c != 0) AppendCodePoint(text, c);
        AppendTextRun(text, kCDataStops.stop);
        break;

      // The end tag states of the text kinds are decided where "<" is read;
      // a caller that sets one of them starts in the text state itself.
      case RcdataLessThanSign:
      case RcdataEndTagOpen:
      case RcdataEndTagName:
        state_ = Rcdata;
        Unread();
        break;
      case RawtextLessThanSign:
      case RawtextEndTagOpen:
      case RawtextEndTagName:
        state_ = Rawtext;
        Unread();
        break;
      case ScriptDataEndTagOpen:
      case ScriptDataEndTagName:
        state_ = ScriptData;
        Unread();
        break;
      case ScriptDataEscapedEndTagOpen:
      case ScriptDataEscapedEndTagName:
        state_ = ScriptDataEscaped;
        Unread();
        break;
    }
  }
}

}  // namespace orvelle
