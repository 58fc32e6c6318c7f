/*
 * Reads XML text into a tree of nodes in one forward pass and looks up attributes by name.
 * ReadXmlDocument prepares the text and hands it to an XmlReader, which skips the prolog, reads
 * the root's start tag and then fills the tree in a loop. The reader's methods share one position,
 * p_, which moves forward through the text. Strings in the tree are copies, so the tree does not
 * depend on the input. Building and freeing both work without recursion.
 */
#include "html/dom/simple_xml.h"

#include <cstdint>
#include <iterator>

#include "html/base/text_helpers.h"
#include "security/runtime/utf8.h"

namespace orvelle {

TDOMNode::~TDOMNode() {
  // A node freed by the loop below arrives here with both links already taken and returns at once,
  // so destructor calls do not nest along the tree.
  if (!FirstChild && !NextSibling) return;
  // Detach every chain first, then free nodes that no longer own anything.
  std::vector<std::unique_ptr<TDOMNode>> pending;
  if (FirstChild) pending.push_back(std::move(FirstChild));
  if (NextSibling) pending.push_back(std::move(NextSibling));
  while (!pending.empty()) {
    std::unique_ptr<TDOMNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->FirstChild) pending.push_back(std::move(node->FirstChild));
    if (node->NextSibling) pending.push_back(std::move(node->NextSibling));
  }
}

// LastChild makes this a constant-time append. Child must come without a NextSibling of its own,
// or the next append would replace, and so free, those siblings. A null child is ignored.
void TDOMNode::AppendChild(std::unique_ptr<TDOMNode> child) {
  if (!child) return;
  TDOMNode* raw = child.get();
  if (!FirstChild) {
    FirstChild = std::move(child);
  } else {
    LastChild->NextSibling = std::move(child);
  }
  LastChild = raw;
}

TDOMElement* TDOMNode::AsElement() {
  return NodeType == TDOMNodeType::ntElement ? static_cast<TDOMElement*>(this) : nullptr;
}

const TDOMElement* TDOMNode::AsElement() const {
  return NodeType == TDOMNodeType::ntElement ? static_cast<const TDOMElement*>(this) : nullptr;
}

TDOMElement::TDOMElement(std::string name)
    : TDOMNode(TDOMNodeType::ntElement), NodeName(std::move(name)) {}

// The two lists run in parallel, so a name's index finds its value. The pointer goes into
// AttributeValues and is good until that list changes.
const std::string* TDOMElement::FindAttribute(std::string_view name) const {
  for (size_t i = 0; i < AttributeNames.size(); ++i) {
    if (SameTextAscii(AttributeNames[i], name)) return &AttributeValues[i];
  }
  return nullptr;
}

std::string TDOMElement::GetAttribute(std::string_view name) const {
  const std::string* value = FindAttribute(name);
  return value ? *value : std::string();
}

// A miss leaves the shared node untouched, with the value of the last hit. The node holds a copy:
// writing to it does not change the element.
TDOMNode* TDOMNamedNodeMap::GetNamedItem(std::string_view name) {
  const std::string* value = owner_->FindAttribute(name);
  if (!value) return nullptr;
  if (!owner_->shared_attribute_) {
    owner_->shared_attribute_ = std::make_unique<TDOMNode>(TDOMNodeType::ntText);
  }
  owner_->shared_attribute_->NodeValue = *value;
  return owner_->shared_attribute_.get();
}

namespace {

// The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be negative
// there and count as blank.
constexpr bool IsXmlBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

constexpr bool IsNameStop(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '=' || c == '>';
}

// Numeric references accumulate up to this value and stop there, so a long
// digit run cannot overflow; anything above U+10FFFF becomes U+FFFD anyway.
constexpr uint32_t kNumericReferenceCap = 0x110000;

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (base == 16 && c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else if (base == 16 && c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  }
  return v < base ? v : -1;
}

// Appends the character a reference names; false when the name is not one
// the reader knows (the caller then keeps the text as written).
bool AppendReference(std::string& out, std::string_view name) {
  if (name == "lt") {
    out += '<';
  } else if (name == "gt") {
    out += '>';
  } else if (name == "amp") {
    out += '&';
  } else if (name == "quot") {
    out += '"';
  } else if (name == "apos") {
    out += '\'';
  } else if (name.size() >= 2 && name[0] == '#') {
    int base = 10;
    size_t i = 1;
    if (name[1] == 'x' || name[1] == 'X') {
      base = 16;
      i = 2;
    }
    if (i >= name.size()) return false;
    uint32_t value = 0;
    for (; i < name.size(); ++i) {
      const int d = DigitValue(name[i], base);
      if (d < 0) return false;
      // Below the cap the product fits in 32 bits: at most 0x10FFFF * 16 + 15. At the cap the loop
      // goes on just to check digits, so a bad one late in the run still rejects the name. "#x41"
      // gives 4, then 4 * 16 + 1 = 65, an "A".
      if (value < kNumericReferenceCap) {
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
        if (value > kNumericReferenceCap) value = kNumericReferenceCap;
      }
    }
    // Zero is refused, so "&#0;" stays in the text as written and no NUL character gets in through
    // a reference.
    if (value == 0) return false;
    const bool valid = value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    AppendUtf8(out, valid ? static_cast<char32_t>(value) : kReplacementChar);
  } else {
    return false;
  }
  return true;
}

// Text with its references decoded. A reference runs from "&" to the next
// ";" inside the segment, or to the segment's end; each "&" consumes what it
// scanned, so decoding stays linear.
std::string DecodeText(std::string_view seg) {
  std::string out;
  out.reserve(seg.size());
  size_t pos = 0;
  while (pos < seg.size()) {
    const size_t amp = seg.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(seg.substr(pos));
      break;
    }
    out.append(seg.substr(pos, amp - pos));
    const size_t semi = seg.find(';', amp + 1);
    const bool closed = semi != std::string_view::npos;
    const std::string_view name =
        closed ? seg.substr(amp + 1, semi - amp - 1) : seg.substr(amp + 1);
    if (!AppendReference(out, name)) {
      // Kept as written: a missing ";" is not invented.
      out += '&';
      out.append(name);
      if (closed) out += ';';
    }
    // A rejected name is passed over whole, with any "&" inside it: in "a & b &lt; c" the first
    // "&" runs to the ";", so the text comes out unchanged.
    pos = closed ? semi + 1 : seg.size();
  }
  return out;
}

std::string_view CutPrefix(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsBlankText(std::string_view s) {
  for (char c : s) {
    if (!IsXmlBlank(c)) return false;
  }
  return true;
}

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : t_(text) {}

  // Null when something other than "<" follows the prolog, or no name follows that "<". The root
  // goes into DocumentElement, not into the document's child chain.
  std::unique_ptr<TXMLDocument> Read() {
    SkipProlog();
    if (p_ >= t_.size() || t_[p_] != '<') return nullptr;
    bool empty = false;
    std::unique_ptr<TDOMElement> root;
    if (!ReadStartTag(&root, empty)) return nullptr;
    if (!empty) ReadContent(root.get());
    auto doc = std::make_unique<TXMLDocument>();
    doc->DocumentElement = std::move(root);
    return doc;
  }

 private:
  bool StartsWith(std::string_view s) const {
    return t_.size() - p_ >= s.size() && t_.compare(p_, s.size(), s) == 0;
  }

  void SkipPast(std::string_view s) {
    const size_t q = t_.find(s, p_);
    p_ = q == std::string_view::npos ? t_.size() : q + s.size();
  }

  void SkipBlanks() {
    while (p_ < t_.size() && IsXmlBlank(t_[p_])) ++p_;
  }

  // At "<!": brackets are counted so an internal subset is skipped whole.
  void SkipDeclaration() {
    // The "<!" stepped over here is the first open bracket. In <!DOCTYPE a [<!ENTITY b "c">]> the
    // depth goes 1, 2, 1, 0, and the skip ends after the last ">".
    p_ += 2;
    int depth = 1;
    while (p_ < t_.size()) {
      const char c = t_[p_++];
      if (c == '<') {
        ++depth;
      } else if (c == '>' && --depth == 0) {
        break;
      }
    }
  }

  void SkipProlog() {
    for (;;) {
      SkipBlanks();
      if (StartsWith("<?")) {
        p_ += 2;
        SkipPast("?>");
      } else if (StartsWith("<!--")) {
        // Stepping over the opening first keeps its own dashes from matching "-->", as they would
        // in "<!-->". This test has to precede the one for "<!", which also fits.
        p_ += 4;
        SkipPast("-->");
      } else if (StartsWith("<!")) {
        SkipDeclaration();
      } else {
        return;
      }
    }
  }

  std::string_view ReadName() {
    const size_t start = p_;
    while (p_ < t_.size() && !IsNameStop(t_[p_])) ++p_;
    return t_.substr(start, p_ - start);
  }

  // At "<". False when no name follows (the "<" is consumed). The element
  // is created only when Out is given; a tag that is not kept is still read
  // whole, so its end is found the same way.
  bool ReadStartTag(std::unique_ptr<TDOMElement>* out, bool& empty) {
    ++p_;
    empty = false;
    const std::string_view name = ReadName();
    if (name.empty()) return false;
    const bool keep = out != nullptr;
    TDOMElement* element = nullptr;
    if (keep) {
      *out = std::make_unique<TDOMElement>(std::string(CutPrefix(name)));
      element = out->get();
    }
    for (;;) {
      SkipBlanks();
      if (p_ >= t_.size() || t_[p_] == '/' || t_[p_] == '>') break;
      const std::string_view attr = ReadName();
      // With blanks, "/" and ">" ruled out, what gives an empty name here is a stray "=". It is
      // stepped over, or the loop would not end.
      if (attr.empty()) {
        ++p_;
        continue;
      }
      SkipBlanks();
      std::string value;
      bool has_value = false;
      if (p_ < t_.size() && t_[p_] == '=') {
        ++p_;
        has_value = true;
        value = ReadQuotedValue(keep);
      }
      if (keep) {
        const std::string_view short_name = CutPrefix(attr);
        names_.emplace_back(short_name);
        // An attribute without "=" gets its own short name as value: a lone "checked" reads like
        // checked="checked".
        values_.push_back(has_value ? std::move(value) : std::string(short_name));
      }
    }
    if (keep && !names_.empty()) {
      // Gathered first, so each list is allocated once at its final size.
      element->AttributeNames.assign(std::make_move_iterator(names_.begin()),
                                     std::make_move_iterator(names_.end()));
      element->AttributeValues.assign(std::make_move_iterator(values_.begin()),
                                      std::make_move_iterator(values_.end()));
      names_.clear();
      values_.clear();
    }
    if (p_ < t_.size() && t_[p_] == '/') {
      empty = true;
      ++p_;
      if (p_ < t_.size() && t_[p_] == '>') ++p_;
    } else if (p_ < t_.size()) {
      ++p_;  // ">"
    }
    return true;
  }

  // The value is passed over even when it is not decoded, so a ">" inside quotes does not end a
  // dropped tag. Without a closing quote the value runs to the end of the text.
  std::string ReadQuotedValue(bool decode) {
    SkipBlanks();
    if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) return {};
    const char quote = t_[p_++];
    size_t end = t_.find(quote, p_);
    if (end == std::string_view::npos) end = t_.size();
    std::string value = decode ? DecodeText(t_.substr(p_, end - p_)) : std::string();
    p_ = end < t_.size() ? end + 1 : end;
    return value;
  }

  // The content of Root, read with an explicit stack of open elements.
  // Elements deeper than kMaxXmlDepth are read but not kept, nor is
  // anything inside them.
  void ReadContent(TDOMElement* root) {
    std::vector<TDOMElement*> open{root};
    size_t skipped = 0;  // open levels below the depth limit
    while (p_ < t_.size() && !open.empty()) {
      if (t_[p_] != '<') {
        size_t end = t_.find('<', p_);
        if (end == std::string_view::npos) end = t_.size();
        if (skipped == 0) {
          std::string text = DecodeText(t_.substr(p_, end - p_));
          // Tested after decoding, so a lone "&#32;" is dropped like the indentation between tags.
          // Text with anything else in it keeps its blanks.
          if (!IsBlankText(text)) AppendText(open.back(), std::move(text));
        }
        p_ = end;
      } else if (StartsWith("</")) {
        // An end tag closes the innermost open level whatever name it carries. Once the root is
        // popped, the list is empty and the loop ends.
        SkipPast(">");
        if (skipped > 0) {
          --skipped;
        } else {
          open.pop_back();
        }
      } else if (StartsWith("<!--")) {
        p_ += 4;
        SkipPast("-->");
      } else if (StartsWith("<?")) {
        p_ += 2;
        SkipPast("?>");
      } else if (StartsWith("<![CDATA[")) {
        // CDATA goes in undecoded and is kept even when blank. This branch has to come before
        // "<!", which would skip the section as a declaration.
        p_ += 9;
        size_t end = t_.find("]]>", p_);
        if (end == std::string_view::npos) end = t_.size();
        if (skipped == 0 && end > p_) AppendText(open.back(), std::string(t_.substr(p_, end - p_)));
        p_ = end < t_.size() ? end + 3 : end;
      } else if (StartsWith("<!")) {
        SkipDeclaration();
      } else {
        // A new element would sit at level open.size() + 1: with 255 open it becomes level 256 and
        // is kept, with 256 open it is dropped.
        const bool keep = skipped == 0 && open.size() < static_cast<size_t>(kMaxXmlDepth);
        bool empty = false;
        std::unique_ptr<TDOMElement> element;
        // The "<" is already consumed, so the loop moves on: "a < b" gives two text nodes, "a "
        // and " b".
        if (!ReadStartTag(keep ? &element : nullptr, empty)) continue;
        if (keep) {
          TDOMElement* raw = element.get();
          open.back()->AppendChild(std::move(element));
          if (!empty) open.push_back(raw);
        } else if (!empty) {
          ++skipped;
        }
      }
    }
  }

  static void AppendText(TDOMElement* parent, std::string text) {
    auto node = std::make_unique<TDOMNode>(TDOMNodeType::ntText);
    node->NodeValue = std::move(text);
    parent->AppendChild(std::move(node));
  }

  std::string_view t_;
  size_t p_ = 0;
  std::vector<std::string> names_, values_;  // the attributes of the tag being read
};

}  // namespace

std::unique_ptr<TXMLDocument> ReadXmlDocument(std::string_view text) {
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  if (text.empty()) return nullptr;
  std::string clean;
  if (!IsValidUtf8(text)) {
    // The reader works on a view, so clean is declared outside this block to outlive it.
    clean = SanitizeUtf8(text);
    text = clean;
  }
  return XmlReader(text).Read();
}

}  // namespace orvelle
