/*
 * Loads an SVG document into the renderer's tables and gives the text and image hooks their
 * defaults. LoadFromString wraps Load, which expands entities, parses the XML, settles the size
 * and view box, and then has CollectIds walk the tree to fill the tables. That walk must come
 * before the root's style is computed, because the cascade reads the rules it gathers. The id
 * table points into the tree that document_ owns, so both are replaced together. A failed load
 * ends in Clear, leaving no half-built picture.
 */
#include "html/paint/svg/svg_renderer_base.h"

#include <new>

#include "html/base/text_helpers.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

TVellumSvgRendererBase::TVellumSvgRendererBase() = default;

// Virtual calls made from a destructor stop at this class, so the FreeImages that runs here is the
// empty one below.
TVellumSvgRendererBase::~TVellumSvgRendererBase() {
  Clear();
}

void TVellumSvgRendererBase::DrawText(const std::string&, const TVellumSvgState&, float, float) {}

// Forwards to DrawText, so a subclass that overrides only DrawText receives spans as well.
void TVellumSvgRendererBase::DrawTextSpan(const std::string& text, const TVellumSvgState& state,
                                          float x, float y) {
  DrawText(text, state, x, y);
}

void TVellumSvgRendererBase::DrawImage(const std::string&, float, float, float, float) {}

void TVellumSvgRendererBase::FreeImages() {}

// The id table holds bare pointers into the tree, so it is emptied before document_ releases the
// nodes.
void TVellumSvgRendererBase::Clear() {
  FreeImages();
  gradients_.clear();
  filters_.clear();
  patterns_.clear();
  markers_drawing_.clear();
  ids_.clear();
  style_rules_.clear();
  document_.reset();
  root_ = nullptr;
  root_state_ = TVellumSvgState();
  width_ = height_ = 0;
  view_box_x_ = view_box_y_ = view_box_width_ = view_box_height_ = 0;
  overflow_visible_ = true;
  use_depth_ = 0;
}

std::string_view TVellumSvgRendererBase::GetAttr(const TDOMElement& element, std::string_view name,
                                                 std::string_view default_value) {
  const std::string* value = element.FindAttribute(name);
  // An attribute that is present but empty returns its empty value, not the default.
  return value ? std::string_view(*value) : default_value;
}

namespace {

struct EntityDeclaration {
  std::string name;
  std::string value;
};

// The general entities declared with a quoted value in Subset, at most
// kSvgMaxEntityDeclarations. Parameter and external entities are skipped, and
// so are names holding "&" or ";", which no reference can spell; that also
// keeps every expansion pass linear.
std::vector<EntityDeclaration> ReadEntityDeclarations(std::string_view subset) {
  std::vector<EntityDeclaration> out;
  size_t pos = 0;
  // Only declarations that are kept count towards the limit; skipped ones do not use it up.
  while (out.size() < kSvgMaxEntityDeclarations) {
    const size_t start = subset.find("<!ENTITY", pos);
    if (start == std::string_view::npos) break;
    size_t i = start + 8;
    while (i < subset.size() && SvgIsBlank(subset[i])) ++i;
    const size_t name_start = i;
    while (i < subset.size() && !SvgIsBlank(subset[i]) && subset[i] != '"' && subset[i] != '\'') {
      ++i;
    }
    const std::string_view name = subset.substr(name_start, i - name_start);
    while (i < subset.size() && SvgIsBlank(subset[i])) ++i;
    pos = i;
    // After the name, anything but a quote means no plain value: a parameter entity has its name
    // after the "%", an external one a keyword. The search resumes from here.
    if (i >= subset.size() || (subset[i] != '"' && subset[i] != '\'')) continue;
    // The value ends at the same kind of quote that opened it, so it may contain the other kind.
    const size_t close = subset.find(subset[i], i + 1);
    if (close == std::string_view::npos) break;
    pos = close + 1;
    if (name.empty() || name.find_first_of("&;") != std::string_view::npos) continue;
    out.push_back({std::string(name), std::string(subset.substr(i + 1, close - i - 1))});
  }
  return out;
}

// Replaces every "&name;" of Text in one scan, continuing after each inserted
// value. False when the result would exceed Cap bytes. Since the name holds
// no "&", comparing a candidate never reads past the next "&", so the scan
// is linear.
bool ExpandOne(std::string& text, const EntityDeclaration& decl, size_t cap) {
  // The result is built apart and swapped in at the end, so Text is unchanged when this returns
  // false. With a = "xy", "1&a;2" becomes "1xy2".
  std::string out;
  size_t copied = 0;  // text before this is in out
  size_t pos = 0;
  bool changed = false;
  for (size_t amp; (amp = text.find('&', pos)) != std::string::npos;) {
    const size_t end = amp + 1 + decl.name.size();
    if (end < text.size() && text[end] == ';' &&
        text.compare(amp + 1, decl.name.size(), decl.name) == 0) {
      if (!changed) {
        out.reserve(text.size());
        changed = true;
      }
      out.append(text, copied, amp - copied);
      out.append(decl.value);
      // Checked after every insertion, so a growing text stops at the first one that passes the
      // cap.
      if (out.size() > cap) return false;
      // Continues behind the reference in the old text. The inserted value is not scanned again in
      // this pass, so an entity that names itself cannot loop.
      copied = pos = end + 1;
    } else {
      pos = amp + 1;
    }
  }
  if (!changed) return true;
  out.append(text, copied, std::string::npos);
  if (out.size() > cap) return false;
  text.swap(out);
  return true;
}

}  // namespace

bool TVellumSvgRendererBase::ExpandEntities(std::string& text) {
  const size_t p = text.find("<!DOCTYPE");
  if (p == std::string::npos) return true;
  // The declaration ends at the first ">" outside its bracketed subset.
  size_t e = p + 9;
  size_t subset_start = std::string::npos, subset_end = std::string::npos;
  while (e < text.size() && text[e] != '>') {
    // Jumps over the brackets, because the declarations inside hold ">" characters that would
    // otherwise end the search too early. Only the first bracketed part is read as the subset.
    if (text[e] == '[') {
      const size_t close = text.find(']', e + 1);
      if (subset_start == std::string::npos) {
        subset_start = e + 1;
        subset_end = close;
      }
      // Without a closing bracket, no entity is read and everything from the declaration to the
      // end of the text is removed.
      if (close == std::string::npos) {
        e = text.size();
        break;
      }
      e = close + 1;
    } else {
      ++e;
    }
  }
  std::vector<EntityDeclaration> decls;
  if (subset_start != std::string::npos && subset_end != std::string::npos) {
    decls = ReadEntityDeclarations(
        std::string_view(text).substr(subset_start, subset_end - subset_start));
  }
  // Taken before the erase, so it follows the original length: 1000 bytes may grow to 2000 +
  // 1048576. The declarations are already copied, so the erase cannot disturb them.
  const size_t cap = kSvgEntityGrowthFactor * text.size() + kSvgEntityGrowthSlack;
  text.erase(p, e < text.size() ? e - p + 1 : std::string::npos);
  // One pass per declaration, in document order, so a value may refer to entities declared after
  // it and have them expanded by their own pass.
  for (const EntityDeclaration& decl : decls) {
    if (text.find('&') == std::string::npos) break;
    if (!ExpandOne(text, decl, cap)) return false;
  }
  return true;
}

std::string TVellumSvgRendererBase::GetTextContent(const TDOMElement& element) {
  std::string out;
  for (const TDOMNode* c = element.FirstChild.get(); c; c = c->NextSibling.get()) {
    if (c->NodeType == TDOMNodeType::ntText) {
      out += c->NodeValue;
    } else if (const TDOMElement* child = c->AsElement()) {
      if (SvgElementIs(*child, "desc") || SvgElementIs(*child, "title") ||
          SvgElementIs(*child, "metadata")) {
        continue;
      }
      out += GetTextContent(*child);
    }
  }
  return out;
}

void TVellumSvgRendererBase::CollectIds(const TDOMElement& element) {
  const std::string_view id = GetAttr(element, "id");
  // A later element with the same id replaces the earlier one, unlike gradients, where the first
  // definition stays.
  if (!id.empty()) ids_[std::string(id)] = &element;
  for (const TDOMElement* child = SvgFirstChildElement(element); child;
       child = SvgNextElement(*child)) {
    if (SvgElementIs(*child, "defs")) {
      ParseDefinitions(*child);
    } else if (SvgElementIs(*child, "lineargradient")) {
      ParseGradient(*child, TVellumSvgGradientKind::sgLinear);
    } else if (SvgElementIs(*child, "radialgradient")) {
      ParseGradient(*child, TVellumSvgGradientKind::sgRadial);
    } else if (SvgElementIs(*child, "filter")) {
      ParseFilter(*child);
    } else if (SvgElementIs(*child, "style")) {
      ParseStyleSheet(GetTextContent(*child));
    }
    // Descends into every child, definitions included, so ids at any depth are registered.
    CollectIds(*child);
  }
}

bool TVellumSvgRendererBase::LoadFromString(std::string_view data, float& width, float& height) {
  width = height = 0;
  if (data.empty()) return false;
  try {
    if (Load(data, width, height)) return true;
  } catch (const std::bad_alloc&) {
  }
  // A failure can come after some tables were filled, for example when memory runs out during the
  // walk, so everything is discarded.
  Clear();
  width = height = 0;
  return false;
}

bool TVellumSvgRendererBase::Load(std::string_view data, float& width, float& height) {
  Clear();
  std::string text(data);
  if (!ExpandEntities(text)) return false;
  std::unique_ptr<TXMLDocument> doc = ReadXmlDocument(text);
  // Releases the expanded copy before the tables are built. The parsed tree must not point into
  // it.
  text.clear();
  text.shrink_to_fit();
  if (!doc || !doc->DocumentElement) return false;
  // Refers to the node itself, so it stays valid when ownership of the document moves to document_
  // below.
  const TDOMElement& root = *doc->DocumentElement;

  float vx, vy, vw, vh;
  ParseViewBox(GetAttr(root, "viewBox"), vx, vy, vw, vh);
  float w = ParseLength(GetAttr(root, "width"));
  float h = ParseLength(GetAttr(root, "height"));
  overflow_visible_ = LowerCaseAscii(SvgTrim(GetAttr(root, "overflow"))) != "hidden";
  // The intrinsic size: a missing side from the viewBox's aspect, then the
  // viewBox's own size, then the other side, then 300 × 150.
  if ((w > 0) != (h > 0) && vw > 0 && vh > 0) {
    // A width of 200 with a 100 × 50 view box gives a height of 200 × 50 / 100 = 100.
    if (w > 0) {
      h = SvgFinite(static_cast<double>(w) * vh / vw);
    } else {
      w = SvgFinite(static_cast<double>(h) * vw / vh);
    }
  }
  // The negated tests also catch negative sizes and NaN. With a height of 80 and no view box, the
  // width becomes 80 too.
  if (!(w > 0) && vw > 0) w = vw;
  if (!(h > 0) && vh > 0) h = vh;
  if (!(w > 0) && h > 0) w = h;
  if (!(h > 0) && w > 0) h = w;
  if (!(w > 0)) w = 300;
  if (!(h > 0)) h = 150;
  // Without a view box the picture's own size stands in, so one unit of the drawing equals one
  // unit of the size.
  if (!(vw > 0)) vw = w;
  if (!(vh > 0)) vh = h;
  view_box_x_ = vx;
  view_box_y_ = vy;
  view_box_width_ = vw;
  view_box_height_ = vh;
  width_ = w;
  height_ = h;

  root_state_ = TVellumSvgState();
  language_ = "en";
  document_ = std::move(doc);
  root_ = &root;
  // Must precede ApplyStyle, which needs the style rules collected here. The root itself gets only
  // its id registered, as the type checks apply to children.
  CollectIds(root);
  root_state_ = ApplyStyle(root, root_state_);
  width = w;
  height = h;
  return true;
}

}  // namespace orvelle
