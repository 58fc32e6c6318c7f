#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "html/css/style_host.h"
#include "html/css/stylesheet.h"
#include "html/css/value_records.h"
#include "html/dom/cascade_share.h"
#include "html/dom/element.h"
#include "html/dom/html_node.h"
#include "html/dom/render_item.h"
#include "html/seams/container.h"

namespace orvelle {

// CSS collected from style and link elements.
struct TVellumCssText {
  std::string Text;
  std::string BaseUrl;
  std::string Media;
};

// Whether moving the focus past the last (first) focusable element starts
// again at the other end.
enum class TVellumFocusWrap { fwAround, fwStop };

// A styled element tree with its render tree. It owns every element (the
// tree links do not), its style sheets and a font cache, and reaches the
// outside world only through its container.
class TVellumHtmlTag;

class TVellumDocument : public TVellumFontProvider {
 public:
  explicit TVellumDocument(TVellumContainer* container);
  ~TVellumDocument() override;
  TVellumDocument(const TVellumDocument&) = delete;
  TVellumDocument& operator=(const TVellumDocument&) = delete;

  // --- Building --------------------------------------------------------------
  // The document of Html: parsed, styled with the master CSS (the default
  // style sheet when empty), the page's CSS and the user CSS, with its render
  // tree. Nullptr when parsing or styling fails.
  static std::unique_ptr<TVellumDocument> CreateFromHtml(std::string_view html,
                                                         TVellumContainer* container,
                                                         std::string_view master_css = {},
                                                         std::string_view user_css = {});
  // A new registered element for a tag, the container asked first; nullptr
  // when the container's answer or the tag is refused.
  TVellumElement* CreateElement(std::string_view tag, const TVellumAttributeMap* attributes);
  // The same, the attributes handed over.
  TVellumElement* CreateElement(std::string_view tag, TVellumAttributeMap&& attributes);
  // The elements of a parsed document's top-level elements; the last one
  // becomes the root. Takes the tree's quirks mode. The attribute names and
  // values of the tree's elements move into the elements.
  void LoadNodeTree(TVellumHtmlNode& tree);
  // Elements for a parser node and its subtree, appended to Out: with Create
  // the node's own element (and nothing when the factory refuses it),
  // without it the node's children (fragments). Text inside script elements
  // is never split. Walks with an explicit stack. Elements nested deeper
  // than MaxDepth below Out are kept, but as siblings of the element at
  // that depth, as the tree builder does past its limit. The attributes of
  // the nodes move into the elements.
  void CreateNodes(TVellumHtmlNode& node, std::vector<TVellumElement*>& out, bool create,
                   bool split, size_t max_depth = SIZE_MAX);
  // Registered text runs for character data: cut into words and white space
  // by the container when Split is set and there is one, else one run.
  std::vector<TVellumElement*> CreateTextRuns(std::string_view text, bool split);
  // The same, appended to Out.
  void AppendTextRuns(std::string_view text, bool split, std::vector<TVellumElement*>& out);
  // One run of white space (cut by the container when there is one).
  std::vector<TVellumElement*> CreateSpaceRuns(std::string_view text);
  // A registered comment (CDATA section) holding Data.
  TVellumElement* CreateComment(std::string_view data);
  TVellumElement* CreateCData(std::string_view data);
  // Parses Css into the master (user) sheet, replacing nothing, and sorts it.
  void SetMasterCss(std::string_view css);
  void SetUserCss(std::string_view css);
  // Called by style and link elements while their attributes are read.
  void AddCssText(std::string_view text, std::string_view base_url, std::string_view media);
  const std::vector<TVellumCssText>& CssTexts() const { return css_texts_; }

  // The style-and-render pass over the whole tree (root needed).
  void StyleAndRender();
  // After any change of the element tree: styles and render tree anew.
  void Rebuild();
  // Rebuilds now, or once the outermost event guard is released; nothing
  // while a rebuild runs.
  void RequestRebuild();
  std::function<void()> OnRebuilt;
  bool Rebuilding() const { return rebuilding_; }

  // Held by every input operation (mouse, keys, focus): rebuild requests and
  // element frees wait until the outermost guard is released, so no element
  // a calling frame still uses is freed under it.
  class EventGuard {
   public:
    explicit EventGuard(TVellumDocument& document);
    ~EventGuard();
    EventGuard(const EventGuard&) = delete;
    EventGuard& operator=(const EventGuard&) = delete;

   private:
    TVellumDocument& document_;
  };
  bool InEvent() const { return event_depth_ > 0; }

  // --- Layout and painting ---------------------------------------------------
  // Lays the render tree out at MaxWidth; the used width (0 without a tree).
  float Render(float max_width);
  float Height() const { return content_height_; }
  float ContentWidth() const { return content_width_; }
  float ContentHeight() const { return content_height_; }
  void SetContentSize(float width, float height) {
    content_width_ = width;
    content_height_ = height;
  }
  void Draw(TVellumDrawContext context, const TVellumPosition* clip, float x, float y);
  TVellumRenderItem* RootRenderItem() const { return root_render_item_.get(); }
  // Counts the calls of Render: a box laid out twice in one pass can tell.
  uint64_t RenderGeneration() const { return render_generation_; }
  // The element under a point of the document (null over nothing).
  TVellumElement* GetElementByPoint(float x, float y, float client_x, float client_y);
  void AddFixedBox(const TVellumPosition& box) { fixed_boxes_.push_back(box); }
  const std::vector<TVellumPosition>& FixedBoxes() const { return fixed_boxes_; }

  // --- Tree ------------------------------------------------------------------
  TVellumContainer* Container() const { return container_; }
  TVellumElement* Root() const { return root_; }
  void SetRoot(TVellumElement* root) { root_ = root; }
  TVellumQuirksMode QuirksMode() const { return quirks_mode_; }
  void SetQuirksMode(TVellumQuirksMode mode) { quirks_mode_ = mode; }

  // Takes ownership of Element and returns it.
  TVellumElement* RegisterElement(std::unique_ptr<TVellumElement> element);
  template <typename T>
  T* Register(std::unique_ptr<T> element) {
    T* raw = element.get();
    RegisterElement(std::move(element));
    return raw;
  }
  // Frees Element and its subtree, which the caller has detached from its
  // parent (queued while an event guard is held).
  void Forget(TVellumElement* element);
  // Detaches Element, forgets it and rebuilds.
  void RemoveElement(TVellumElement* element);
  // The registered elements in registration order.
  std::vector<TVellumElement*> AllElements() const;
  size_t ElementCount() const { return element_count_; }

  // Boxes of table displays, the input of the anonymous-box fix-up.
  const std::vector<TVellumRenderItem*>& TableBoxes() const { return table_boxes_; }
  void AddTableBox(TVellumRenderItem* box) { table_boxes_.push_back(box); }

  // --- Interaction ------------------------------------------------------------
  // Called by the view with the document point (X, Y) and the view point
  // (ClientX, ClientY). Each holds the event guard. The redraw list is left
  // untouched: a true answer means "lay out and paint the view again".
  bool OnMouseOver(std::vector<TVellumPosition>& redraw, float x, float y, float client_x,
                   float client_y);
  bool OnMouseLeave(std::vector<TVellumPosition>& redraw);
  bool OnLButtonDown(std::vector<TVellumPosition>& redraw, float x, float y, float client_x,
                     float client_y);
  bool OnLButtonUp(std::vector<TVellumPosition>& redraw, float x, float y, float client_x,
                   float client_y);
  // True when an element scrolled.
  bool OnMouseWheel(int32_t delta, float x, float y);
  // The point where the left button last went down (text controls place
  // their caret with it).
  float MouseDownX() const { return mouse_down_x_; }
  float MouseDownY() const { return mouse_down_y_; }

  // Focus moves to Element (null removes it): :focus, OnBlur / OnFocus and
  // the styles of both subtrees.
  void SetFocus(TVellumElement* element);
  TVellumElement* FocusedElement() const { return focused_; }
  // The caret of a focused text control in document coordinates.
  bool GetFocusedCaret(float& x, float& y, float& height) const;
  // A key for the focused element.
  bool KeyDown(TVirtualKey key, TShiftState shift);
  bool TextInput(std::string_view text);
  // Focus to the next (previous) focusable element, wrapping around unless
  // Wrap says stop at the end (a host that has other controls to go on to);
  // true when something took focus, false leaves the focus where it was.
  bool FocusNext(TVellumFocusWrap wrap = TVellumFocusWrap::fwAround);
  bool FocusPrevious(TVellumFocusWrap wrap = TVellumFocusWrap::fwAround);
  bool DoubleClickFocused();
  bool MouseMoveFocused(float x, float y);

  // The byte offset into Element's displayed text nearest to document X.
  size_t TextOffsetAt(const TVellumElement* element, float x) const;

  // --- Selection --------------------------------------------------------------
  void SelectionStart(float x, float y, float client_x, float client_y);
  // True when the selection changed.
  bool SelectionExtend(float x, float y, float client_x, float client_y);
  // A drag after a double click: whole runs from the anchor run.
  bool SelectionExtendFromAnchor(float x, float y, float client_x, float client_y);
  // A double click: the run under the point, whole (not a white-space run).
  bool SelectElementText(float x, float y);
  void SelectionEnd() { selecting_ = false; }
  // Selects from the first to the last text run (nothing with fewer than two).
  void SelectAll();
  void ClearSelection();
  bool HasSelection() const { return !selected_set_.empty(); }
  bool Selecting() const { return selecting_; }
  // The selected byte range of a text run's displayed text; false when none.
  bool GetSelectionRange(const TVellumElement* element, size_t& start, size_t& end) const;
  // The selected text, a line feed between runs of different blocks.
  std::string GetSelectedText() const;
  // Sets the two ends (text runs, byte offsets into their displayed text)
  // and recomputes the selected runs.
  void SetSelectionEnds(TVellumElement* start, size_t start_offset, TVellumElement* end,
                        size_t end_offset);

  // --- Finding and editing ----------------------------------------------------
  // The first element with the id (ASCII case ignored), or null.
  TVellumElement* GetElementById(std::string_view id) const;
  // By id, else by the exact "name" attribute.
  TVellumElement* FindAnchor(std::string_view name) const;
  // Replaces Element's children with Html parsed in its context; rebuilds.
  void SetInnerHtml(TVellumElement* element, std::string_view html);

  // True while the click of a check box or radio button travels up the
  // tree (a label it passes does not forward it again).
  bool ControlClickActive() const { return control_click_active_; }
  class ControlClickScope {
   public:
    explicit ControlClickScope(TVellumDocument* document)
        : document_(document), was_(document != nullptr && document->control_click_active_) {
      if (document_ != nullptr) document_->control_click_active_ = true;
    }
    ~ControlClickScope() {
      if (document_ != nullptr) document_->control_click_active_ = was_;
    }
    ControlClickScope(const ControlClickScope&) = delete;
    ControlClickScope& operator=(const ControlClickScope&) = delete;

   private:
    TVellumDocument* document_;
    bool was_;
  };

  TVellumElement* Hovered() const { return hovered_; }
  TVellumElement* Pressed() const { return pressed_; }
  TVellumElement* Focused() const { return focused_; }

  // --- Styles ----------------------------------------------------------------
  // The font cache: a description of size 0 gives handle 0 and zero metrics.
  TVellumFontHandle GetFont(const TVellumFontDescription& description,
                            TVellumFontMetrics& metrics) override;
  // A computed length in pixels; Base is what percentages are of.
  float ToPixels(const TVellumCssLength& length, const TVellumFontMetrics& metrics,
                 float base) const;
  // True when a media query of a sheet evaluates differently under the
  // container's current features.
  bool MediaChanged() const;
  const TVellumMediaFeatures& Media() const { return media_; }
  bool MatchesLang(std::string_view lang) const;
  const std::string& Language() const { return language_; }
  // Nothing in the program fills these, so :lang() does not match there.
  void SetLanguage(std::string language, std::string culture) {
    language_ = std::move(language);
    culture_ = std::move(culture);
  }
  const std::string& Culture() const { return culture_; }
  TVellumWebColor DefaultColor() const { return default_color_; }
  // The shared parsed default sheet when the document uses it unchanged.
  const TVellumStylesheet& MasterSheet() const {
    return master_is_shared_ ? *shared_master_sheet_ : *master_sheet_;
  }
  // The engine's shared parse of the page's style text when there is one.
  const TVellumStylesheet& AuthorSheet() const {
    return author_is_shared_ ? *shared_author_sheet_ : *author_sheet_;
  }
  const TVellumStylesheet& UserSheet() const { return *user_sheet_; }
  // The record every run of this document shows until its style is
  // computed (initial values, display inline text); never written.
  const std::shared_ptr<TVellumCssProperties>& InitialRunCss();
  // The same for other elements: the initial values, display inline.
  const std::shared_ptr<TVellumCssProperties>& InitialCss();
  // The record of the text runs under a parent with computed values Parent:
  // one per parent record, made and filled from it on first use (FillRunCss)
  // and shared by the runs of every parent that shares that record. The
  // table holds the parent record too, so it is never written in place
  // while listed (CssWritable copies a shared record); it is emptied at
  // every style pass and refresh, and past kMaxRunRecords entries.
  static constexpr size_t kMaxRunRecords = 4096;
  const std::shared_ptr<TVellumCssProperties>& RunCssFor(
      const std::shared_ptr<TVellumCssProperties>& parent);
  void ClearRunRecords();

  // Computed-value sharing while a full style pass computes the tree: an
  // element whose parent's values and declared values equal those of an
  // element computed shortly before copies that element's values instead of
  // computing them (see TVellumHtmlTag::ComputeStyles).
  // Candidates are found by parent values and a hash of the declared values
  // (TVellumStyle::SharedValuesHash) in a table of two slots per hash; a newer
  // candidate takes an older one's place. The slots follow from addresses, so
  // the table alone would let an element between two siblings (a child of
  // the first) take the first one's place depending on where the heap put
  // them: the element finished last is kept aside as the next sibling's
  // candidate, so siblings share whatever the addresses.
  struct TStyleShareCandidate {
    const TVellumCssProperties* ParentCss = nullptr;
    uint64_t Signature = 0;
    TVellumHtmlTag* Element = nullptr;
  };
  static constexpr size_t kStyleShareCandidates = 64;
  bool StyleSharing() const { return style_sharing_; }
  // The (up to three) candidates under Parent and Signature: the element
  // finished last, then those the table lists; the caller checks that their
  // declared values are the same.
  std::array<TVellumHtmlTag*, 3> StyleShareCandidates(const TVellumCssProperties* parent_css,
                                                      uint64_t signature) const;
  void AddStyleShareCandidate(const TVellumCssProperties* parent_css, uint64_t signature,
                              TVellumHtmlTag* element);
  // Element, its subtree computed, is the one finished last.
  void NoteStyleFinished(const TVellumCssProperties* parent_css, uint64_t signature,
                         TVellumHtmlTag* element);
  // The declarations of a style attribute's text, parsed once per document
  // and frozen (declared styles share its values); null past
  // kMaxStyleAttributeTexts different texts, then the caller parses.
  static constexpr size_t kMaxStyleAttributeTexts = 4096;
  const TVellumStyle* StyleAttributeStyle(const std::string& text);
  // The same for one presentational-hint declaration given as text.
  const TVellumStyle* HintStyle(int32_t property, std::string_view text);
  // The look-alike table of the sheet walk under way (see
  // TVellumCascadeShare), or null when no walk of Sheet shares.
  TVellumCascadeShare* CascadeShareFor(const TVellumStylesheet& sheet) {
    return cascade_share_.Walks(sheet) ? &cascade_share_ : nullptr;
  }
  // Scratch space of the cascade (one element's candidate selectors).
  std::vector<const TVellumCssSelector*>& SelectorScratch() { return selector_scratch_; }

  // Set while declared styles are rebuilt after a state change: counters are
  // only opened and counted in a full style pass.
  bool InStyleRefresh() const { return style_refresh_depth_ > 0; }
  class StyleRefreshScope {
   public:
    explicit StyleRefreshScope(TVellumDocument* document) : document_(document) {
      if (document_ == nullptr) return;
      if (document_->style_refresh_depth_++ == 0) document_->ClearRunRecords();
    }
    ~StyleRefreshScope() {
      if (document_ != nullptr) --document_->style_refresh_depth_;
    }
    StyleRefreshScope(const StyleRefreshScope&) = delete;
    StyleRefreshScope& operator=(const StyleRefreshScope&) = delete;

   private:
    TVellumDocument* document_;
  };

 private:
  const TVellumStyle* FindOrMakeHintStyle(int32_t property, std::string_view text);
  // FocusNext (Step 1) and FocusPrevious (Step -1).
  bool MoveFocus(int step, TVellumFocusWrap wrap);
  struct TFontItem {
    TVellumFontHandle Font = 0;
    TVellumFontMetrics Metrics;
  };
  // Marks Element and its subtree in Doomed (by registry index).
  void MarkSubtree(TVellumElement* element, std::vector<char>& doomed) const;
  // Frees the marked elements in one pass over the owning list.
  void FreeMarked(const std::vector<char>& doomed);
  void StylePass(bool media_after_author_sheet);
  // The anonymous-box fix-up of table structures.
  void FixTables();
  void WrapChildren(TVellumRenderItem* item, TVellumCssDisplay display, std::string_view name);
  void WrapInParent(TVellumRenderItem* item, TVellumCssDisplay display, std::string_view name);
  // A registered anonymous element under Parent and a box for it of the
  // kind its display asks for.
  std::unique_ptr<TVellumRenderItem> MakeAnonymousBox(TVellumElement* parent,
                                                      std::string_view name);
  void LeaveEvent();

  TVellumContainer* container_;
  TVellumElement* root_ = nullptr;
  std::unique_ptr<TVellumRenderItem> root_render_item_;
  std::unordered_map<std::string, TFontItem> fonts_;
  std::vector<TVellumCssText> css_texts_;
  std::unique_ptr<TVellumStylesheet> author_sheet_, master_sheet_, user_sheet_;
  // The engine's shared default sheet, never written through; it is the
  // master sheet while master_is_shared_ (master_sheet_ stays empty), and is
  // held after that for the selectors elements may still point to.
  std::shared_ptr<const TVellumStylesheet> shared_master_sheet_;
  bool master_is_shared_ = false;
  // The same for the author sheet; set by each style pass.
  std::shared_ptr<const TVellumStylesheet> shared_author_sheet_;
  bool author_is_shared_ = false;
  std::shared_ptr<TVellumCssProperties> initial_run_css_, initial_css_;
  struct TRunRecord {
    std::shared_ptr<TVellumCssProperties> Parent, Run;
  };
  std::unordered_map<const TVellumCssProperties*, TRunRecord> run_records_;
  const TVellumCssProperties* last_run_parent_ = nullptr;
  const std::shared_ptr<TVellumCssProperties>* last_run_ = nullptr;
  bool style_sharing_ = false;
  std::array<TStyleShareCandidate, kStyleShareCandidates> share_candidates_{};
  TStyleShareCandidate last_finished_{};
  void ClearStyleShareCandidates();
  std::unordered_map<std::string, std::unique_ptr<TVellumStyle>> style_attribute_styles_;
  std::unordered_map<std::string, std::unique_ptr<TVellumStyle>> hint_styles_;
  // The last hint asked for (entries of hint_styles_ stay for the document's life).
  int32_t last_hint_property_ = -1;
  std::string last_hint_text_;
  const TVellumStyle* last_hint_style_ = nullptr;
  std::vector<const TVellumCssSelector*> selector_scratch_;
  TVellumCascadeShare cascade_share_;
  // Walks Sheet over the tree from the root, look-alikes sharing matches.
  void ApplySheetToTree(const TVellumStylesheet& sheet);
  TVellumWebColor default_color_ = TVellumWebColor::Black();
  float content_width_ = 0, content_height_ = 0;
  uint64_t render_generation_ = 0;
  std::vector<TVellumPosition> fixed_boxes_;
  TVellumElement* hovered_ = nullptr;
  TVellumElement* pressed_ = nullptr;
  TVellumElement* focused_ = nullptr;
  float mouse_down_x_ = 0, mouse_down_y_ = 0;
  bool control_click_active_ = false;
  TVellumMediaFeatures media_;
  std::string language_, culture_;
  TVellumQuirksMode quirks_mode_ = TVellumQuirksMode::qmNoQuirks;
  // Owning, in registration order; a freed element leaves a hole until the
  // next compaction, so removal is O(1).
  std::vector<std::unique_ptr<TVellumElement>> elements_;
  size_t element_count_ = 0;
  std::vector<TVellumRenderItem*> table_boxes_;
  bool rebuilding_ = false;
  int style_refresh_depth_ = 0;
  int event_depth_ = 0;
  bool rebuild_requested_ = false;
  std::vector<TVellumElement*> pending_frees_;
  // Hover, press, focus and selection that point into Element's subtree are
  // dropped (pseudo-classes cleared up their chains) before it is detached.
  void ReleaseStateIn(TVellumElement* element);
  // All of it, pseudo-classes included: before a rebuild.
  void ReleaseInteractionState();
  // Selection.
  void RecomputeSelectedSet();
  // The text run under a point, or the nearest one.
  TVellumElement* TextElementAt(float x, float y) const;
  // The first and the last run of the word that Run belongs to: Run itself
  // unless the word was cut where a line may break inside it.
  std::pair<TVellumElement*, TVellumElement*> WordRuns(TVellumElement* run) const;
  TVellumElement* sel_start_ = nullptr;
  TVellumElement* sel_end_ = nullptr;
  size_t sel_start_offset_ = 0, sel_end_offset_ = 0;
  std::ptrdiff_t sel_start_index_ = -1, sel_end_index_ = -1;
  bool selecting_ = false;
  TVellumElement* word_anchor_ = nullptr;
  std::unordered_set<const TVellumElement*> selected_set_;
};

}  // namespace orvelle
