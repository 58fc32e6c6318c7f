#include "html/dom/html_node.h"

#include <utility>

namespace orvelle {

TVellumHtmlNode::~TVellumHtmlNode() {
  // Children are released through an explicit stack: each node handed to the
  // stack gives up its own children first, so every destructor that runs
  // below sees an empty child list and nothing recurses.
  if (Children.empty()) return;
  std::vector<std::unique_ptr<TVellumHtmlNode>> pending = std::move(Children);
  Children.clear();
  while (!pending.empty()) {
    std::unique_ptr<TVellumHtmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children) pending.push_back(std::move(child));
    node->Children.clear();
  }
}

size_t TVellumHtmlNode::IndexOf(const TVellumHtmlNode* child) const {
  for (size_t i = Children.size(); i > 0; --i)
    if (Children[i - 1].get() == child) return i - 1;
  return Children.size();
}

TVellumHtmlNode* TVellumHtmlNode::AppendChild(std::unique_ptr<TVellumHtmlNode> child) {
  TVellumHtmlNode* raw = child.get();
  raw->Parent = this;
  Children.push_back(std::move(child));
  return raw;
}

TVellumHtmlNode* TVellumHtmlNode::AppendChild(TVellumHtmlNode* child) {
  if (child->Parent == nullptr) return AppendChild(std::unique_ptr<TVellumHtmlNode>(child));
  return AppendChild(child->Parent->RemoveChild(child));
}

std::unique_ptr<TVellumHtmlNode> TVellumHtmlNode::RemoveChild(TVellumHtmlNode* child) {
  const size_t i = IndexOf(child);
  if (i == Children.size()) return nullptr;
  std::unique_ptr<TVellumHtmlNode> owned = std::move(Children[i]);
  Children.erase(Children.begin() + static_cast<std::ptrdiff_t>(i));
  owned->Parent = nullptr;
  return owned;
}

TVellumHtmlNode* TVellumHtmlNode::InsertBefore(std::unique_ptr<TVellumHtmlNode> child,
                                               const TVellumHtmlNode* reference) {
  const size_t i = IndexOf(reference);
  TVellumHtmlNode* raw = child.get();
  raw->Parent = this;
  Children.insert(Children.begin() + static_cast<std::ptrdiff_t>(i), std::move(child));
  return raw;
}

TVellumHtmlNode* TVellumHtmlNode::InsertBefore(TVellumHtmlNode* child,
                                               const TVellumHtmlNode* reference) {
  if (child->Parent == nullptr)
    return InsertBefore(std::unique_ptr<TVellumHtmlNode>(child), reference);
  return InsertBefore(child->Parent->RemoveChild(child), reference);
}

void TVellumHtmlNode::TakeChildrenOf(TVellumHtmlNode& from) {
  if (Children.empty()) {
    Children.swap(from.Children);
  } else {
    Children.reserve(Children.size() + from.Children.size());
    for (auto& c : from.Children) Children.push_back(std::move(c));
    from.Children.clear();
  }
  for (auto& c : Children) c->Parent = this;
}

const std::string& TVellumHtmlNode::GetAttribute(std::string_view name) const {
  static const std::string kEmpty;
  for (const auto& a : Attributes)
    if (a.Name == name) return a.Value;
  return kEmpty;
}

bool TVellumHtmlNode::HasAttribute(std::string_view name) const {
  for (const auto& a : Attributes)
    if (a.Name == name) return true;
  return false;
}

std::unique_ptr<TVellumHtmlNode> TVellumHtmlNode::CloneShallow() const {
  auto copy = std::make_unique<TVellumHtmlNode>(Kind);
  copy->Name = Name;
  copy->Data = Data;
  copy->Namespace = Namespace;
  copy->Attributes = Attributes;
  copy->Tag = Tag;
  return copy;
}

std::unique_ptr<TVellumHtmlNode> MakeHtmlElement(std::string_view name, TVellumNamespace ns) {
  auto node = std::make_unique<TVellumHtmlNode>(TVellumNodeKind::nkElement);
  node->Name = name;
  node->Namespace = ns;
  node->Tag = LookupHtmlTag(name);
  return node;
}

}  // namespace orvelle
