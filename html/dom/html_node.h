#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/html_tag_names.h"

namespace orvelle {

// What a parser node is.
enum class TVellumNodeKind : uint8_t {
  nkDocument,    // the root of a parse; never a child
  nkElement,     // Name, Namespace, Attributes, Children
  nkText,        // character data holding something other than white space
  nkWhitespace,  // character data made only of space, tab, LF, CR and FF
  nkComment,
  nkCData,  // text of a CDATA section in foreign content
};

enum class TVellumNamespace : uint8_t { nsHtml, nsSvg, nsMathMl };

// Document quirks modes, as stored in TVellumHtmlNode::QuirksMode.
inline constexpr uint8_t kNoQuirks = 0;
inline constexpr uint8_t kQuirks = 1;
inline constexpr uint8_t kLimitedQuirks = 2;

struct TVellumHtmlAttribute {
  std::string Name;
  std::string Value;
  bool operator==(const TVellumHtmlAttribute&) const = default;
};

// One node of the tree the HTML parser builds. A node owns its attributes and
// children; destroying it destroys the whole subtree without recursion, so no
// input depth can overflow the call stack.
class TVellumHtmlNode {
 public:
  explicit TVellumHtmlNode(TVellumNodeKind kind) : Kind(kind) {}
  ~TVellumHtmlNode();
  TVellumHtmlNode(const TVellumHtmlNode&) = delete;
  TVellumHtmlNode& operator=(const TVellumHtmlNode&) = delete;

  TVellumNodeKind Kind;
  std::string Name;  // element tag name, lower case
  std::string Data;  // text, white space, comment or CDATA text
  TVellumNamespace Namespace = TVellumNamespace::nsHtml;
  std::vector<TVellumHtmlAttribute> Attributes;
  std::vector<std::unique_ptr<TVellumHtmlNode>> Children;
  TVellumHtmlNode* Parent = nullptr;
  uint8_t QuirksMode = kNoQuirks;  // document node only

  // The compact id of Name (THtmlTag::Unknown for names outside the table).
  THtmlTag Tag = THtmlTag::Unknown;
  // Marks kept by the tree builder while it parses: whether the element is on
  // the stack of open elements and in the list of active formatting elements.
  uint8_t BuilderMarks = 0;

  // Appends a new node, or moves a node that already sits in a tree (it
  // leaves its old parent first). Returns the child.
  TVellumHtmlNode* AppendChild(std::unique_ptr<TVellumHtmlNode> child);
  TVellumHtmlNode* AppendChild(TVellumHtmlNode* child);
  // Takes the child out of Children and hands it back; it has no parent then.
  std::unique_ptr<TVellumHtmlNode> RemoveChild(TVellumHtmlNode* child);
  // Inserts in front of `reference`; appends when `reference` is not a child.
  TVellumHtmlNode* InsertBefore(std::unique_ptr<TVellumHtmlNode> child,
                                const TVellumHtmlNode* reference);
  TVellumHtmlNode* InsertBefore(TVellumHtmlNode* child, const TVellumHtmlNode* reference);
  // Moves every child of `from` to the end of this node's children, in order.
  void TakeChildrenOf(TVellumHtmlNode& from);

  // Value of the first attribute named exactly `name`, or "".
  const std::string& GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;

  // Same kind, name, data, namespace and attributes; no children, no parent.
  std::unique_ptr<TVellumHtmlNode> CloneShallow() const;

  // Index of `child` in Children, or Children.size() when it is not a child.
  // Searches from the end, where the parser works.
  size_t IndexOf(const TVellumHtmlNode* child) const;
};

// Makes an element node whose compact id matches its name.
std::unique_ptr<TVellumHtmlNode> MakeHtmlElement(std::string_view name,
                                                 TVellumNamespace ns = TVellumNamespace::nsHtml);

}  // namespace orvelle
