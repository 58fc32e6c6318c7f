/*
 * Builds and edits the parser's node tree, and supplies the memory its nodes live in. Each parent
 * owns its children through smart pointers and each child points back with a plain Parent, so the
 * editing methods change both together. A node comes either from the heap or from a pool slot, and
 * the deleter tells the two apart by Pool_. A pool counts its creator plus its live nodes; when
 * that count reaches zero it passes blocks to a per-thread spare list, from which later pools on
 * that thread draw before allocating.
 */
#include "html/dom/html_node.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define ORVELLE_NODE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVELLE_NODE_ASAN 1
#endif
#endif

#ifdef ORVELLE_NODE_ASAN
#include <sanitizer/asan_interface.h>
// A kept block is poisoned: a node used after its parse was freed is still reported.
#define NODE_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NODE_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NODE_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define NODE_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace orvelle {

TVellumHtmlNode::~TVellumHtmlNode() {
  // Children are released through an explicit stack: each node handed to the
  // stack gives up its own children first, so every destructor that runs
  // below sees an empty child list and nothing recurses.
  if (Children.empty()) return;
  decltype(Children) pending = std::move(Children);
  Children.clear();
  while (!pending.empty()) {
    // The node dies at the end of this pass, after its children have moved to the stack.
    TVellumHtmlNodePtr node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children) pending.push_back(std::move(child));
    node->Children.clear();
  }
}

// The result for a missing child equals the end position, which lets InsertBefore append without a
// special case.
size_t TVellumHtmlNode::IndexOf(const TVellumHtmlNode* child) const {
  for (size_t i = Children.size(); i > 0; --i)
    if (Children[i - 1].get() == child) return i - 1;
  return Children.size();
}

TVellumHtmlNode* TVellumHtmlNode::AppendChild(TVellumHtmlNodePtr child) {
  TVellumHtmlNode* raw = child.get();
  raw->Parent = this;
  if (Children.empty()) Children.reserve(4);  // fewer regrowths for small elements
  Children.push_back(std::move(child));
  return raw;
}

// A parentless node is wrapped in a new owning pointer here, so the caller must not still hold it
// in another one.
TVellumHtmlNode* TVellumHtmlNode::AppendChild(TVellumHtmlNode* child) {
  if (child->Parent == nullptr) return AppendChild(TVellumHtmlNodePtr(child));
  return AppendChild(child->Parent->RemoveChild(child));
}

TVellumHtmlNodePtr TVellumHtmlNode::RemoveChild(TVellumHtmlNode* child) {
  const size_t i = IndexOf(child);
  if (i == Children.size()) return nullptr;
  // Ownership moves out before the erase, which would otherwise destroy the child along with its
  // slot.
  TVellumHtmlNodePtr owned = std::move(Children[i]);
  Children.erase(Children.begin() + static_cast<std::ptrdiff_t>(i));
  owned->Parent = nullptr;
  return owned;
}

TVellumHtmlNode* TVellumHtmlNode::InsertBefore(TVellumHtmlNodePtr child,
                                               const TVellumHtmlNode* reference) {
  const size_t i = IndexOf(reference);
  TVellumHtmlNode* raw = child.get();
  raw->Parent = this;
  Children.insert(Children.begin() + static_cast<std::ptrdiff_t>(i), std::move(child));
  return raw;
}

TVellumHtmlNode* TVellumHtmlNode::InsertBefore(TVellumHtmlNode* child,
                                               const TVellumHtmlNode* reference) {
  if (child->Parent == nullptr) return InsertBefore(TVellumHtmlNodePtr(child), reference);
  // The child is removed before the reference is looked up, so the index is right even within one
  // parent: moving a before c in [a, b, c] leaves [b, c], finds c at 1 and gives [b, a, c].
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
  // The swap and the moves carry only ownership, so Parent is set afterwards for the whole list.
  for (auto& c : Children) c->Parent = this;
}

const std::string& TVellumHtmlNode::GetAttribute(std::string_view name) const {
  // Static, so the returned reference stays valid when nothing matches. An absent attribute and an
  // empty one look the same here; HasAttribute tells them apart.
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

// Kind is left to the constructor; Parent, Children, QuirksMode, BuilderMarks and Pool_ are not
// copied.
void TVellumHtmlNode::CopyShallowFrom(const TVellumHtmlNode& other) {
  Name = other.Name;
  Data = other.Data;
  Namespace = other.Namespace;
  Attributes = other.Attributes;
  Tag = other.Tag;
}

TVellumHtmlNodePtr TVellumHtmlNode::CloneShallow() const {
  TVellumHtmlNodePtr copy(new TVellumHtmlNode(Kind));
  copy->CopyShallowFrom(*this);
  return copy;
}

void TVellumNodeDeleter::operator()(TVellumHtmlNode* node) const {
  // Read before the destructor runs, because the field is gone afterwards.
  TVellumNodePool* pool = node->Pool_;
  if (!pool) {
    delete node;
    return;
  }
  node->~TVellumHtmlNode();
  // Comes last, since dropping the final reference can give up the block this node sat in.
  pool->Release();
}

namespace {

// The node blocks of finished parses, kept for the next parse on the thread:
// a page's blocks are freed together once its elements are made, and handed
// back to the system that way they were mapped in again, page by page, by
// the next parse.
constexpr size_t kSpareNodeBlocksKept = 64;

struct TSpareNodeBlocks {
  void* Blocks[kSpareNodeBlocksKept];
  size_t Count = 0;
  // Block is private to the pool, so the pool supplies the function that frees one. Release sets
  // it before storing any block.
  void (*Free)(void* block) = nullptr;
  ~TSpareNodeBlocks() {
    for (size_t i = 0; i < Count; ++i) Free(Blocks[i]);
  }
};

TSpareNodeBlocks& SpareNodeBlocks() {
  thread_local TSpareNodeBlocks spare;
  return spare;
}

}  // namespace

TVellumHtmlNodePtr TVellumNodePool::New(TVellumNodeKind kind) {
  // used_ starts at kBlockNodes, so the first call fetches a block too. With 256 slots per block,
  // node 257 opens the second block at slot 0. Slots of destroyed nodes are not reused within the
  // pool.
  if (used_ == kBlockNodes) {
    TSpareNodeBlocks& spare = SpareNodeBlocks();
    std::unique_ptr<Block> block;
    if (spare.Count > 0) {
      block.reset(static_cast<Block*>(spare.Blocks[spare.Count - 1]));
      --spare.Count;
      NODE_BLOCK_UNPOISON(block.get(), sizeof(Block));
    } else {
      block.reset(new Block);  // left uninitialised
    }
    blocks_.push_back(std::move(block));
    used_ = 0;
  }
  void* slot = blocks_.back()->bytes + used_ * sizeof(TVellumHtmlNode);
  ++used_;
  auto* node = new (slot) TVellumHtmlNode(kind);
  node->Pool_ = this;
  ++refs_;
  return TVellumHtmlNodePtr(node);
}

TVellumHtmlNodePtr TVellumNodePool::Clone(const TVellumHtmlNode& node) {
  TVellumHtmlNodePtr copy = New(node.Kind);
  copy->CopyShallowFrom(node);
  return copy;
}

void TVellumNodePool::Release() {
  // Reached by the creator's call and by each pooled node's destruction; only the last one goes
  // on.
  if (--refs_ != 0) return;
  TSpareNodeBlocks& spare = SpareNodeBlocks();
  spare.Free = [](void* block) {
    NODE_BLOCK_UNPOISON(block, sizeof(Block));
    delete static_cast<Block*>(block);
  };
  for (std::unique_ptr<Block>& block : blocks_) {
    // Blocks that don't fit stay in blocks_ and are freed with the pool: with 60 spares already
    // held and 10 blocks here, 4 are kept and 6 freed.
    if (spare.Count == kSpareNodeBlocksKept) break;
    NODE_BLOCK_POISON(block.get(), sizeof(Block));
    spare.Blocks[spare.Count++] = block.release();
  }
  delete this;
}

TVellumHtmlNodePtr MakeHtmlElement(std::string_view name, TVellumNamespace ns) {
  TVellumHtmlNodePtr node(new TVellumHtmlNode(TVellumNodeKind::nkElement));
  node->Name = name;
  node->Namespace = ns;
  // Tag is computed once from the name, so code that changes Name later must update Tag as well.
  node->Tag = LookupHtmlTag(name);
  return node;
}

}  // namespace orvelle
