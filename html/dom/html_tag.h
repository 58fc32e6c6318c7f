#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/block_pool.h"
#include "html/css/style.h"
#include "html/dom/element.h"

namespace orvelle {

struct TVellumCascadeClass;

// "Read as a whole number": after trimming " \n\r\t\f", an optional sign and
// ASCII digits only, read in 64 bits (more digits saturate) and clamped to
// 32. False for anything else, the empty text included.
bool ReadWholeNumber(std::string_view text, int32_t& value);

// An element with a tag name, attributes, classes, an id, a declared style
// and a set of active pseudo-classes; the base of every element kind with a
// tag, and what the document makes for tags without a kind of their own.
class TVellumHtmlTag : public TVellumElement {
 public:
  explicit TVellumHtmlTag(TVellumDocument* document);
  // Tag elements of this size (most kinds) are cut side by side from a
  // block pool; larger kinds come from the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;
  ~TVellumHtmlTag() override;

  // A box-only element for Parent's document with the declarations of
  // StyleText ("display:table-row"): its parent link is Parent, but Parent's
  // children do not hold it. Registered with the document, flagged
  // anonymous, styles computed.
  // Nullptr when Parent has no document to own it.
  template <typename T = TVellumHtmlTag>
  static T* CreateAnonymous(TVellumElement* parent, std::string_view style_text) {
    if (parent == nullptr || parent->Document() == nullptr) return nullptr;
    auto element = std::make_unique<T>(parent->Document());
    T* raw = element.get();
    RegisterAnonymous(std::move(element), parent, style_text);
    return raw;
  }

  // --- Element operations -------------------------------------------------
  void FindMatching(const TVellumCssSelector& selector,
                    std::vector<TVellumElement*>& result) override;
  bool AppendChild(TVellumElement* child) override;
  bool InsertChildBefore(TVellumElement* child, TVellumElement* reference) override;
  bool RemoveChild(TVellumElement* child) override;
  void ClearChildren() override;
  int32_t GetId() const override { return id_atom_; }
  int32_t GetTagId() const override { return tag_id_; }
  const TVellumHtmlTag* AsHtmlTag() const override { return this; }
  std::string GetTagName() const override;
  void SetTagName(std::string_view name) override;
  void SetTagNameId(std::string_view, int32_t id) override { tag_id_ = id; }
  void SetAttr(std::string_view name, std::string_view value) override;
  void SetAttributes(TVellumAttributeMap&& attributes) override;
  std::string GetAttr(std::string_view name, std::string_view default_value = {}) const override;
  void ApplyStylesheet(const TVellumStylesheet& sheet) override;
  void RefreshStyles() override;
  void ComputeStyles(Recurse recurse) override;
  int32_t MatchSelectorList(const TVellumSelectorList& list,
                            CssPseudoClasses pseudo) const override;
  int32_t MatchSelector(const TVellumCssSelector& selector, CssPseudoClasses pseudo) const override;
  int32_t MatchCompound(const TVellumCompoundSelector& compound,
                        CssPseudoClasses pseudo) const override;
  TVellumElement* FindAncestor(const TVellumCssSelector& selector, CssPseudoClasses pseudo,
                               bool& dynamic) const override;
  TVellumElement* FindAdjacentSibling(const TVellumElement* child,
                                      const TVellumCssSelector& selector, bool& dynamic,
                                      CssPseudoClasses pseudo) const override;
  TVellumElement* FindSibling(const TVellumElement* child, const TVellumCssSelector& selector,
                              bool& dynamic, CssPseudoClasses pseudo) const override;
  bool SetPseudoClass(int32_t id, bool on) override;
  bool OnMouseOver() override;
  bool OnMouseLeave() override;
  bool OnLButtonDown() override;
  bool OnLButtonUp(bool is_click) override;
  bool OnClick() override;
  // A non-negative tabindex makes the element one that Tab reaches; Enter
  // and Space then activate it as a click does.
  bool IsFocusable() const override;
  bool OnKeyDown(TVirtualKey key, TShiftState shift) override;
  void CollectText(std::string& text) const override;
  void SetInnerText(std::string_view text) override;
  void ParseAttributes() override;
  void GetContentSize(TVellumSize& size, float available_width) override;
  void AddStyle(const TVellumStyle& style) override;
  bool IsNthChild(const TVellumElement* child, int32_t a, const TVellumSelectorList* of,
                  bool of_type, int32_t b) const override;
  bool IsNthLastChild(const TVellumElement* child, int32_t a, const TVellumSelectorList* of,
                      bool of_type, int32_t b) const override;
  bool IsOnlyChild(const TVellumElement* child, bool of_type) const override;
  void ResetStyle() override { style_.Clear(); }
  std::string GetDebugName() const override;

  // --- Painting (html_tag_paint.cpp) -----------------------------------------
  // The own background, or with OwnOnly false the one to paint here: the
  // root paints the body's when it has none of its own, and such a body
  // paints none.
  const TVellumBackground* GetBackground(bool own_only) const override;
  // Background layers, borders and (for inline boxes) text decorations of the
  // box Item, whose parent's content origin is at (X, Y).
  void DrawBackground(TVellumDrawContext context, const TVellumPosition* clip,
                      TVellumRenderItem* item, float x, float y) override;
  // The background, then a list item's marker.
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, TVellumRenderItem* item,
            float x, float y) override;
  // The marker of a list item whose content box (in paint coordinates) is ContentBox.
  void PaintListMarker(TVellumDrawContext context, const TVellumPosition& content_box,
                       TVellumRenderItem& item);

  // --- Tag state ----------------------------------------------------------
  // The words of the class attribute (lower case in quirks mode), read from
  // it on each call: the cascade works with ClassIds alone.
  const std::vector<std::string>& ClassNames() const;
  std::span<const int32_t> ClassIds() const { return class_ids_; }
  const TVellumAttributeMap& Attributes() const { return attributes_; }
  bool HasAttr(std::string_view name) const;
  // Removes an attribute (the summary toggle closing its details).
  void RemoveAttr(std::string_view name);
  const std::vector<int32_t>& PseudoClasses() const { return pseudo_classes_; }
  const TVellumStyle& Style() const { return style_; }
  TVellumStyle& MutableStyle() { return style_; }

  // The ::before child (the first child, when it is one), made when Create
  // is set and there is none; ::after likewise with the last child.
  TVellumElement* GetBeforePseudo(bool create);
  TVellumElement* GetAfterPseudo(bool create);

  // --- Presentational hints -----------------------------------------------
  // A whole number of pixels of 0 or more; nothing for anything else.
  void AddPxDeclaration(int32_t property, std::string_view text);
  // The same, with Default when the trimmed text is empty.
  void AddPxDeclarationDefault(int32_t property, std::string_view text, int32_t default_value);
  // Pixels, or a percentage with a trailing "%"; nothing when the number
  // does not read.
  void AddLengthDeclaration(int32_t property, std::string_view text);
  // The same, 0 not accepted.
  void AddNonZeroLengthDeclaration(int32_t property, std::string_view text);
  // center/left/right (ASCII case ignored) become text-align -webkit-center,
  // -webkit-left, -webkit-right; any other text is used as it is.
  void AddAlignDeclaration(std::string_view text);
  // One declaration from the text of its value.
  void AddTextDeclaration(int32_t property, std::string_view text);

  // --- Seams --------------------------------------------------------------
  TVellumStyle* DeclaredStyle() const override { return &style_; }
  bool HasClassId(int32_t id) const override;
  const std::string* FindAttribute(std::string_view name) const override;
  bool HasPseudoClass(int32_t id) const override;

 protected:
  // Reads what this element keeps from its attributes (style texts, imports,
  // base and title, open states). Build and rebuild only.
  virtual void ReadAttributeState() {}

 private:
  static void RegisterAnonymous(std::unique_ptr<TVellumHtmlTag> element, TVellumElement* parent,
                                std::string_view style_text);
  void ApplyMatched(const TVellumCssSelector& selector);
  void ApplyStylesheetToChildren(const TVellumStylesheet& sheet);
  // Matches this element against Sheet's selectors and applies the matches;
  // true when some candidate was element-local.
  bool MatchSheet(const TVellumStylesheet& sheet);
  // The same for the first element of a look-alike class, noting in Record
  // what later members need.
  void MatchSheetFirstOfClass(const TVellumStylesheet& sheet, TVellumCascadeClass& record);
  // Takes the matches of Record's first element; false when they cannot be
  // shared (this element then matches on its own).
  bool TakeSharedMatches(const TVellumCascadeClass& record);
  uint32_t UsedCount() const {
    return UsedSelectors() != nullptr ? static_cast<uint32_t>(UsedSelectors()->size()) : 0;
  }
  // During a full style pass: copies the computed values of a recently
  // computed element of the same kind with the same parent values and the
  // same declared values; false when there is none.
  bool CopySharedStyle();
  // Applies one recorded selector again; true when it applied.
  bool ReapplyUsed(const TVellumCssSelector& selector);
  void AddLength(int32_t property, std::string_view text, bool allow_zero);
  // The stored attribute of Name, any ASCII case.
  TVellumAttributeMap::const_iterator FindAttr(std::string_view name) const;
  // Keeps the class list or the id atom of a stored attribute.
  void NoteAttribute(std::string_view key, std::string_view value);

  int32_t tag_id_ = -1;
  int32_t id_atom_ = -1;
  mutable std::vector<std::string> class_names_;                   // ClassNames' answer
  std::vector<int32_t, TVellumPoolAllocator<int32_t>> class_ids_;  // sorted
  bool class_quirks_ = false;  // the class list was read in quirks mode
  mutable TVellumStyle style_;
  TVellumAttributeMap attributes_;
  std::vector<int32_t> pseudo_classes_;
  // How many used selectors came before the presentational hints (the
  // default style sheet's), so a refresh keeps the order of a full pass.
  size_t hints_position_ = 0;
};

// Utf-8 helpers of the engine over the runtime's strict decoder: Pos is a
// 0-based byte index.
// The code point at Pos, Pos moved past it; 0 with Pos unchanged at the end.
char32_t Utf8DecodeNext(std::string_view text, size_t& pos);
// Pos moved back onto the nearest byte that is not a continuation byte, never below 0.
void Utf8StepBack(std::string_view text, size_t& pos);

}  // namespace orvelle
