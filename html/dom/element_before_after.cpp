/*
 * Turns the `content` value of a ::before or ::after box into child elements. Merging a style
 * starts the work: AddStyle walks the value from left to right, gives quoted strings to AddText
 * and name(argument) pairs to AddFunction, and these append elements that the document has
 * registered. Both report through the shared generated_ flag, which decides whether the new
 * children stay or the earlier ones return. MakePseudo is the factory through which such boxes are
 * created once it is installed.
 */
#include "html/dom/element_before_after.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "html/base/text_helpers.h"
#include "html/css/property_value.h"
#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/dom/document.h"
#include "html/dom/element_image.h"
#include "html/dom/element_text.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

// The whole value is compared with these, so `none` ends the work at once, while `open-quote "x"`
// matches nothing here and is parsed: its loose word is dropped and x is added.
constexpr std::string_view kNothingGenerated[] = {"none",        "normal",        "open-quote",
                                                  "close-quote", "no-open-quote", "no-close-quote"};

std::unique_ptr<TVellumElement> MakePseudo(TVellumDocument* document, PseudoSide side) {
  if (side == PseudoSide::Before) return std::make_unique<TVellumElBefore>(document);
  return std::make_unique<TVellumElAfter>(document);
}

// The -1 for other characters lets AddText end its digit loop with a simple >= 0 test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAsciiChar(c);
  return out;
}

}  // namespace

void RegisterPseudoElements() {
  SetPseudoElementFactory(&MakePseudo);
}

void UnregisterPseudoElements() {
  SetPseudoElementFactory(nullptr);
}

TVellumElBeforeAfterBase::TVellumElBeforeAfterBase(TVellumDocument* document, bool before)
    : TVellumHtmlTag(document) {
  SetTagName(before ? "-tag-before" : "-tag-after");
}

void TVellumElBeforeAfterBase::AddStyle(const TVellumStyle& style) {
  // 1.
  TVellumHtmlTag::AddStyle(style);
  // 2. The children so far come back when nothing is generated.
  TChildren earlier = MutableChildren();
  // Emptied first so that the Add methods append to a clean list; `earlier` keeps the old pointers
  // for step 5.
  MutableChildren().clear();
  // Reset on each merge; a true left from the last one would keep an empty list in step 5.
  generated_ = false;
  // 3.
  const TVellumPropertyValue& value = Style().GetProperty(vsid_content);
  if (value.Kind == TVellumPropertyKind::pvString) {
    const std::string& text = value.StringValue;
    const std::string whole = Lower(TrimChars(text, kHtmlSpaces));
    bool keyword = false;
    for (std::string_view k : kNothingGenerated) keyword = keyword || whole == k;
    if (!keyword) {
      // 4. Strings, functions and (dropped) loose words, left to right.
      std::string word;
      for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
          // Only the same kind of quote closes the string, so "it's" stays one piece.
          size_t end = text.find(c, i + 1);
          if (end == std::string::npos) end = text.size();  // runs to the end of the value
          AddText(std::string_view(text).substr(i + 1, end - i - 1));
          word.clear();
          // An unclosed string leaves i one past the size, which still ends the loop because the
          // test is `<`.
          i = end + 1;
        } else if (c == '(') {
          size_t end = text.find(')', i + 1);
          if (end == std::string::npos) end = text.size();
          // The word gathered up to the parenthesis is the function name. In `"a" attr(x)` it is "
          // attr", hence the trimming.
          AddFunction(Lower(TrimChars(word, kHtmlSpaces)),
                      std::string_view(text).substr(i + 1, end - i - 1));
          word.clear();
          i = end + 1;
        } else {
          word += c;
          ++i;
        }
      }
    }
  }
  // 5.
  if (!generated_) MutableChildren() = std::move(earlier);
}

// Each white-space character becomes an element of its own: "a  b" with two blanks gives four
// children.
void TVellumElBeforeAfterBase::AddText(std::string_view text) {
  TVellumDocument* document = Document();
  if (document == nullptr) return;
  std::string word;
  // Ownership goes to the document; the child list gets only the pointer that RegisterElement
  // returns.
  const auto emit = [&](std::unique_ptr<TVellumElement> run) {
    TVellumElement* e = document->RegisterElement(std::move(run));
    AppendChild(e);
    generated_ = true;
  };
  const auto flush = [&]() {
    if (!word.empty()) emit(std::make_unique<TVellumElText>(word, document));
    word.clear();
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\') {
      // An escape: up to six hex digits; the blank after them is kept.
      size_t j = i + 1;
      char32_t cp = 0;
      // j - i - 1 is the number of digits read so far. `\0000411` stops after six with 0x41, an
      // "A", and the last 1 is ordinary text.
      while (j < text.size() && j - i - 1 < 6 && HexValue(text[j]) >= 0) {
        cp = cp * 16 + static_cast<char32_t>(HexValue(text[j]));
        ++j;
      }
      if (j == i + 1) cp = 0xFFFD;
      // Code points UTF-8 cannot carry are dropped.
      if (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) AppendUtf8(word, cp);
      i = j;
      continue;
    }
    if (IsHtmlSpace(c)) {
      flush();
      emit(std::make_unique<TVellumElSpace>(std::string(1, c), document));
    } else {
      word += c;
    }
    ++i;
  }
  // The last word has no white space after it to push it out.
  flush();
}

void TVellumElBeforeAfterBase::AddFunction(std::string_view name, std::string_view argument) {
  TVellumDocument* document = Document();
  // The index is the name's place in this list, so the case numbers below must keep the same
  // order.
  const int index = ValueIndex(name, "attr;counter;counters;url", -1, ';');
  switch (index) {
    case 0: {
      // attr() reads from the parent, so the box must already be attached to its element when the
      // style is merged.
      const TVellumElement* owner = Parent();
      if (owner == nullptr) return;
      const std::string value = owner->GetAttr(Lower(TrimChars(argument, kHtmlSpaces)));
      if (!value.empty()) AddText(value);
      return;
    }
    case 1:
      AddText(CounterText(InternStringId(TrimChars(argument, kHtmlSpaces))));
      return;
    case 2: {
      std::vector<std::string> parts;
      std::string part;
      bool quoted = false;
      for (const char c : argument) {
        // A comma inside double quotes does not split: `item, ", "` gives the two parts `item` and
        // `", "`, the second with its quotes still on.
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
          parts.push_back(TrimChars(part, kHtmlSpaces));
          part.clear();
        } else {
          part += c;
        }
      }
      parts.push_back(TrimChars(part, kHtmlSpaces));
      AddText(CountersText(parts));
      return;
    }
    case 3: {
      std::string url = TrimChars(argument, kHtmlSpaces);
      if (!url.empty() && (url.front() == '\'' || url.front() == '"')) url.erase(0, 1);
      if (!url.empty() && (url.back() == '\'' || url.back() == '"')) url.pop_back();
      if (url.empty() || document == nullptr) return;
      auto image = std::make_unique<TVellumElImage>(document);
      image->SetAttr("src", url);
      image->SetAttr("style", "display:inline-block");
      image->SetTagName("img");
      TVellumElement* e = document->RegisterElement(std::move(image));
      AppendChild(e);
      // The image copies src into a field of its own here, so this must follow the SetAttr calls.
      e->ParseAttributes();
      generated_ = true;
      return;
    }
    default:
      return;
  }
}

}  // namespace orvelle
