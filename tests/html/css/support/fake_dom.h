/*
 * Keeps an owning tree of elements and answers the questions a selector matcher asks about them.
 * Add appends a child and keeps its parent and sibling links in step, and the setters return the
 * node so that calls can be chained. Tags, ids and classes are interned as numbers, so matching
 * them compares integers rather than text. A parent owns its children, while the parent and
 * sibling pointers only refer to nodes.
 */
#pragma once

// A small element tree for selector matching tests and benchmarks.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "html/base/text_helpers.h"
#include "html/css/selector_match.h"
#include "html/css/string_id.h"

namespace orvelle::css_test {

class FakeNode : public TVellumSelectorElement {
 public:
  explicit FakeNode(std::string_view tag) : tag_(InternStringId(tag)) {}
  FakeNode(const FakeNode&) = delete;
  FakeNode& operator=(const FakeNode&) = delete;
  // Deep trees are torn down without recursion.
  ~FakeNode() override {
    // Each node hands its children to this list before it dies, so its own destructor finds
    // nothing to do and the depth of the tree never turns into call depth.
    std::vector<std::unique_ptr<FakeNode>> pending = std::move(children_);
    while (!pending.empty()) {
      std::unique_ptr<FakeNode> node = std::move(pending.back());
      pending.pop_back();
      for (auto& child : node->children_) pending.push_back(std::move(child));
      // Moving out left null pointers behind. Without the clear, the node's destructor would take
      // them over as pending nodes and dereference them.
      node->children_.clear();
    }
  }

  // Appends a child element and returns it.
  FakeNode& Add(std::string_view tag) {
    auto child = std::make_unique<FakeNode>(tag);
    child->parent_ = this;
    // The links are made before the push, while back() is still the sibling that comes before the
    // new child.
    if (!children_.empty()) {
      child->previous_ = children_.back().get();
      children_.back()->next_ = child.get();
    }
    children_.push_back(std::move(child));
    return *children_.back();
  }
  FakeNode& Attr(std::string_view name, std::string value) {
    const std::string lower = LowerCaseAscii(name);
    if (lower == "id") id_ = InternStringId(value);
    if (lower == "class") {
      std::vector<std::string> words;
      SplitString(value, words, " \t\n\r\f");
      for (const auto& w : words) classes_.push_back(InternStringId(w));
    }
    // The value is moved last, because the id and class branches above still read it.
    attributes_[lower] = std::move(value);
    return *this;
  }
  FakeNode& Pseudo(int32_t id) {
    pseudo_.push_back(id);
    return *this;
  }
  FakeNode& Lang(std::string lang) {
    lang_ = std::move(lang);
    return *this;
  }
  FakeNode& Child(size_t i) { return *children_.at(i); }
  const std::vector<int32_t>& ClassIds() const { return classes_; }
  size_t ChildCount() const { return children_.size(); }

  int32_t SelectorTagId() const override { return tag_; }
  int32_t SelectorIdAtom() const override { return id_; }
  bool HasClassId(int32_t id) const override {
    return std::find(classes_.begin(), classes_.end(), id) != classes_.end();
  }
  const std::string* FindAttribute(std::string_view name) const override {
    // Attr stores names in lower case and the lookup is exact, so the name must be passed in lower
    // case.
    const auto it = attributes_.find(std::string(name));
    return it == attributes_.end() ? nullptr : &it->second;
  }
  const TVellumSelectorElement* SelectorParent() const override { return parent_; }
  const TVellumSelectorElement* PreviousSiblingElement() const override { return previous_; }
  const TVellumSelectorElement* NextSiblingElement() const override { return next_; }
  bool HasPseudoClass(int32_t id) const override {
    return std::find(pseudo_.begin(), pseudo_.end(), id) != pseudo_.end();
  }
  bool MatchesLang(std::string_view lang) const override {
    // The nearest node with a language, starting from this one, decides alone. "de-AT" matches
    // "de" through the prefix and the hyphen after it, but not "d", and a parent's language is
    // then not consulted.
    for (const FakeNode* n = this; n != nullptr; n = n->parent_) {
      if (!n->lang_.empty()) {
        return SameTextAscii(n->lang_, lang) ||
               (n->lang_.size() > lang.size() &&
                SameTextAscii(n->lang_.substr(0, lang.size()), lang) &&
                n->lang_[lang.size()] == '-');
      }
    }
    return false;
  }

 private:
  int32_t tag_;
  int32_t id_ = -1;
  std::vector<int32_t> classes_;
  std::map<std::string, std::string> attributes_;
  std::vector<int32_t> pseudo_;
  std::string lang_;
  FakeNode* parent_ = nullptr;
  FakeNode* previous_ = nullptr;
  FakeNode* next_ = nullptr;
  std::vector<std::unique_ptr<FakeNode>> children_;
};

}  // namespace orvelle::css_test
