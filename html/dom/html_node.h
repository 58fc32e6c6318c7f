#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/block_pool.h"
#include "html/dom/html_tag_names.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

// The tree builder's marks on a node (TVellumHtmlNode::BuilderMarks).
enum class TVellumBuilderMark : uint8_t { mkOnStack, mkInList };
using TVellumBuilderMarks = TEnumSet<TVellumBuilderMark, uint8_t>;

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

// The modes of a document (HTML standard, "no-quirks", "quirks" and
// "limited-quirks" mode).
enum class TVellumQuirksMode : uint8_t { qmNoQuirks, qmQuirks, qmLimitedQuirks };

struct TVellumHtmlAttribute {
  std::string Name;
  std::string Value;
  bool operator==(const TVellumHtmlAttribute&) const = default;
};

class TVellumHtmlNode;
class TVellumNodePool;

// Destroys a node: through its pool when it came from one, else with delete.
struct TVellumNodeDeleter {
  TVellumNodeDeleter() = default;
  TVellumNodeDeleter(std::default_delete<TVellumHtmlNode>) {}  // NOLINT: heap nodes convert
  void operator()(TVellumHtmlNode* node) const;
};
// An owned node (a std::unique_ptr whose deleter knows about pools).
using TVellumHtmlNodePtr = std::unique_ptr<TVellumHtmlNode, TVellumNodeDeleter>;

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
  // Small lists from the small-block pools: a parse makes one per element.
  std::vector<TVellumHtmlAttribute, TVellumPoolAllocator<TVellumHtmlAttribute>> Attributes;
  std::vector<TVellumHtmlNodePtr, TVellumPoolAllocator<TVellumHtmlNodePtr>> Children;
  TVellumHtmlNode* Parent = nullptr;
  TVellumQuirksMode QuirksMode = TVellumQuirksMode::qmNoQuirks;  // document node only

  // The compact id of Name (THtmlTag::Unknown for names outside the table).
  THtmlTag Tag = THtmlTag::Unknown;
  // Marks kept by the tree builder while it parses: whether the element is on
  // the stack of open elements and in the list of active formatting elements.
  TVellumBuilderMarks BuilderMarks;

  // Appends a new node, or moves a node that already sits in a tree (it
  // leaves its old parent first). Returns the child.
  TVellumHtmlNode* AppendChild(TVellumHtmlNodePtr child);
  TVellumHtmlNode* AppendChild(TVellumHtmlNode* child);
  // Takes the child out of Children and hands it back; it has no parent then.
  TVellumHtmlNodePtr RemoveChild(TVellumHtmlNode* child);
  // Inserts in front of `reference`; appends when `reference` is not a child.
  TVellumHtmlNode* InsertBefore(TVellumHtmlNodePtr child, const TVellumHtmlNode* reference);
  TVellumHtmlNode* InsertBefore(TVellumHtmlNode* child, const TVellumHtmlNode* reference);
  // Moves every child of `from` to the end of this node's children, in order.
  void TakeChildrenOf(TVellumHtmlNode& from);

  // Value of the first attribute named exactly `name`, or "".
  const std::string& GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;

  // Same kind, name, data, namespace and attributes; no children, no parent.
  TVellumHtmlNodePtr CloneShallow() const;

  // Index of `child` in Children, or Children.size() when it is not a child.
  // Searches from the end, where the parser works.
  size_t IndexOf(const TVellumHtmlNode* child) const;

 private:
  friend class TVellumNodePool;
  friend struct TVellumNodeDeleter;
  void CopyShallowFrom(const TVellumHtmlNode& other);
  TVellumNodePool* Pool_ = nullptr;  // the pool the node's memory came from
};

// Memory for the nodes of one parse, taken in blocks: a parse makes hundreds
// of thousands of nodes, and one allocation each dominated its time. The pool
// lives until its creator has released it and its last node is destroyed, so
// a subtree may outlive the document it came from. The count is not atomic:
// one tree is destroyed on one thread.
class TVellumNodePool {
 public:
  static TVellumNodePool* Create() { return new TVellumNodePool(); }
  TVellumHtmlNodePtr New(TVellumNodeKind kind);
  TVellumHtmlNodePtr Clone(const TVellumHtmlNode& node);
  // Drops the creator's reference.
  void Release();

 private:
  friend struct TVellumNodeDeleter;
  static constexpr size_t kBlockNodes = 256;
  struct Block {
    alignas(TVellumHtmlNode) unsigned char bytes[kBlockNodes * sizeof(TVellumHtmlNode)];
  };
  TVellumNodePool() = default;
  std::vector<std::unique_ptr<Block>> blocks_;
  size_t used_ = kBlockNodes;
  size_t refs_ = 1;
};

// Makes an element node whose compact id matches its name.
TVellumHtmlNodePtr MakeHtmlElement(std::string_view name,
                                   TVellumNamespace ns = TVellumNamespace::nsHtml);

}  // namespace orvelle
