#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// A small, forgiving XML reader for SVG pictures and the node classes it
// fills. Only elements with attributes and text are kept: no validation, no
// namespaces (a prefix such as "xlink:" is cut from element and attribute
// names), no DTD, no error reporting. Whatever cannot be read is skipped.
// All text is UTF-8; ill-formed input bytes become U+FFFD.

// Elements nest at most this deep (the root is level 1). A deeper element is
// skipped whole, its content included, so no later walk over the tree can
// exhaust the stack.
inline constexpr int kMaxXmlDepth = 256;

class TDOMElement;

// The kinds of node, numbered as the DOM numbers them.
enum class TDOMNodeType : uint8_t { ntElement = 1, ntText = 3, ntDocument = 9 };

class TDOMNode {
 public:
  explicit TDOMNode(TDOMNodeType node_type) : NodeType(node_type) {}
  TDOMNode(const TDOMNode&) = delete;
  TDOMNode& operator=(const TDOMNode&) = delete;
  // Frees the children without recursion, so a deep tree or a long sibling
  // chain cannot overflow the stack.
  virtual ~TDOMNode();

  // Links Child at the end of the child chain.
  void AppendChild(std::unique_ptr<TDOMNode> child);

  TDOMElement* AsElement();
  const TDOMElement* AsElement() const;

  TDOMNodeType NodeType;
  std::string NodeValue;  // the text of a text node
  // The children: FirstChild owns the first, each node owns its NextSibling.
  std::unique_ptr<TDOMNode> FirstChild;
  TDOMNode* LastChild = nullptr;
  std::unique_ptr<TDOMNode> NextSibling;
};

class TDOMNamedNodeMap {
 public:
  explicit TDOMNamedNodeMap(TDOMElement* owner) : owner_(owner) {}
  TDOMNamedNodeMap(const TDOMNamedNodeMap&) = delete;
  TDOMNamedNodeMap& operator=(const TDOMNamedNodeMap&) = delete;

  // Null when the element has no attribute of that name (case ignored);
  // else the element's one shared attribute node with NodeValue set to the
  // value. The value holds only until the next call on the same element.
  TDOMNode* GetNamedItem(std::string_view name);

 private:
  TDOMElement* owner_;
};

class TDOMElement : public TDOMNode {
 public:
  explicit TDOMElement(std::string name);

  // The value of the first attribute of that name (case ignored), or empty.
  std::string GetAttribute(std::string_view name) const;
  // The same without a copy; null when there is none.
  const std::string* FindAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const { return FindAttribute(name) != nullptr; }

  TDOMNamedNodeMap& Attributes() { return attributes_; }

  std::string NodeName;  // without a namespace prefix
  // Attribute names and values in source order, duplicates kept.
  std::vector<std::string> AttributeNames;
  std::vector<std::string> AttributeValues;

 private:
  friend class TDOMNamedNodeMap;
  std::unique_ptr<TDOMNode> shared_attribute_;  // made by the first GetNamedItem
  TDOMNamedNodeMap attributes_{this};
};

class TXMLDocument : public TDOMNode {
 public:
  TXMLDocument() : TDOMNode(TDOMNodeType::ntDocument) {}
  std::unique_ptr<TDOMElement> DocumentElement;
};

// Reads a document from Text (a leading UTF-8 byte-order mark is dropped).
// Null when no root element could be read. Anything after the root element
// is ignored. Never throws except for running out of memory.
std::unique_ptr<TXMLDocument> ReadXmlDocument(std::string_view text);

}  // namespace orvelle
