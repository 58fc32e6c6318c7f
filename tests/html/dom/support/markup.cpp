/*
 * Turns a short markup text into elements of a document and looks elements up in the result.
 * Reader goes through the text once, with pos_ as its cursor and a stack of open elements that
 * decides where each new node is attached. BuildMarkup runs it and picks the document's root from
 * the top-level nodes. The Find functions walk the document's own element list, so they also work
 * on elements that came from elsewhere.
 */
#include "markup.h"

#include <string>

#include "html/base/text_helpers.h"
#include "html/dom/html_tag.h"

namespace orvelle::html_test {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Keeps a reference and a view, so the document and the text must outlive it; BuildMarkup uses it
// within one expression.
class Reader {
 public:
  Reader(TVellumDocument& document, std::string_view s) : document_(document), s_(s) {}

  // Each round of the loop takes one comment, end tag, start tag or stretch of text. Comments and
  // end tags are tested first because they begin with '<' too.
  std::vector<TVellumElement*> Run() {
    std::vector<TVellumElement*> top;
    std::vector<TVellumElement*> open;
    while (pos_ < s_.size()) {
      if (s_.compare(pos_, 4, "<!--") == 0) {
        const size_t end = s_.find("-->", pos_);
        // For "<!--ab-->" read from 0, end is 6 and the data is 6 - 0 - 4 = 2 characters long.
        const std::string_view data = s_.substr(pos_ + 4, end - pos_ - 4);
        pos_ = end + 3;
        AddNode(document_.CreateComment(data), open, top);
      } else if (s_.compare(pos_, 2, "</") == 0) {
        pos_ = s_.find('>', pos_) + 1;
        // The name in an end tag is not compared: it closes the innermost open element, and does
        // nothing when none is open.
        if (!open.empty()) open.pop_back();
      } else if (s_[pos_] == '<') {
        ++pos_;
        const std::string tag = Name();
        TVellumAttributeMap attributes;
        bool self_closing = false;
        while (pos_ < s_.size() && s_[pos_] != '>') {
          if (IsSpace(s_[pos_])) {
            ++pos_;
          } else if (s_[pos_] == '/') {
            self_closing = true;
            ++pos_;
          } else {
            const std::string name = LowerCaseAscii(Name());
            std::string value;
            if (pos_ < s_.size() && s_[pos_] == '=') {
              ++pos_;
              value = Value();
            }
            // An attribute without '=' is stored with an empty value.
            attributes.emplace(name, value);
          }
        }
        ++pos_;
        TVellumElement* e = document_.CreateElement(tag, &attributes);
        AddNode(e, open, top);
        // There is no list of void elements: after "<br>" the text that follows goes into the br,
        // so such tags need a slash.
        if (!self_closing && e != nullptr) open.push_back(e);
      } else {
        const size_t end = std::min(s_.find('<', pos_), s_.size());
        const std::string_view text = s_.substr(pos_, end - pos_);
        pos_ = end;
        // One stretch of text can give several runs, as words and spaces are separated.
        for (TVellumElement* run : document_.CreateTextRuns(text, /*split=*/true)) {
          AddNode(run, open, top);
        }
      }
    }
    return top;
  }

 private:
  void AddNode(TVellumElement* e, std::vector<TVellumElement*>& open,
               std::vector<TVellumElement*>& top) {
    if (e == nullptr) return;
    if (open.empty()) {
      top.push_back(e);
    } else {
      open.back()->AppendChild(e);
    }
  }
  std::string Name() {
    const size_t start = pos_;
    while (pos_ < s_.size() && !IsSpace(s_[pos_]) && s_[pos_] != '>' && s_[pos_] != '/' &&
           s_[pos_] != '=') {
      ++pos_;
    }
    return std::string(s_.substr(start, pos_ - start));
  }
  // A quoted value ends at the same kind of quote, which is consumed. A bare one ends at a space
  // or '>' but not at '/', so "<a b=c/>" gives "c/" and leaves the element open.
  std::string Value() {
    if (pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
      const char quote = s_[pos_++];
      const size_t end = s_.find(quote, pos_);
      std::string v(s_.substr(pos_, end - pos_));
      pos_ = end + 1;
      return v;
    }
    const size_t start = pos_;
    while (pos_ < s_.size() && !IsSpace(s_[pos_]) && s_[pos_] != '>') ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  TVellumDocument& document_;
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<TVellumElement*> BuildMarkup(TVellumDocument& document, std::string_view markup) {
  std::vector<TVellumElement*> top = Reader(document, markup).Run();
  // Goes backwards so that the last top-level node with a tag id of 0 or more wins. If none has
  // one, the root is not set.
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    if ((*it)->GetTagId() >= 0) {
      document.SetRoot(*it);
      break;
    }
  }
  return top;
}

TVellumElement* FindById(TVellumDocument& document, std::string_view id) {
  for (TVellumElement* e : document.AllElements()) {
    // The fallback "\x01" keeps an element without an id from matching a search for an empty id.
    if (e->GetTagId() >= 0 && e->GetAttr("id", "\x01") == id) return e;
  }
  return nullptr;
}

TVellumElement* FindByTag(TVellumDocument& document, std::string_view tag, int nth) {
  for (TVellumElement* e : document.AllElements()) {
    // nth goes down only when the name matches, so nth 1 returns the second element of that name.
    if (e->GetTagName() == tag && nth-- == 0) return e;
  }
  return nullptr;
}

std::unique_ptr<TVellumElement> MakeTagPseudo(TVellumDocument* document, PseudoSide side) {
  auto tag = std::make_unique<TVellumHtmlTag>(document);
  tag->SetTagName(side == PseudoSide::Before ? "-tag-before" : "-tag-after");
  return tag;
}

}  // namespace orvelle::html_test
