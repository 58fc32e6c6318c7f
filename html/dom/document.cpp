/*
 * Owns a page's elements, fonts and style sheets and turns them into a tree of boxes that is laid
 * out, hit-tested and painted. StylePass does the central work: it applies the sheets to the
 * elements, computes their styles and builds the render items; StyleAndRender runs it directly,
 * and Rebuild runs it after clearing what the last pass made. Render lays out the resulting tree,
 * which hit tests and drawing then read. While an EventGuard exists, freeing elements and
 * rebuilding are put off until the outermost guard ends, so pointers held by event code stay
 * valid.
 */
#include "html/dom/document.h"

#include <algorithm>
#include <utility>

#include "html/base/text_helpers.h"
#include "html/css/css_properties.h"
#include "html/css/media_query.h"
#include "html/css/string_id.h"
#include "html/dom/default_style_sheet.h"

namespace orvelle {

// The three own sheets exist from the start, so the style code uses them without null tests. A
// shared master or author sheet takes the place of the own one while its flag is set.
TVellumDocument::TVellumDocument(TVellumContainer* container)
    : container_(container),
      author_sheet_(std::make_unique<TVellumStylesheet>()),
      master_sheet_(std::make_unique<TVellumStylesheet>()),
      user_sheet_(std::make_unique<TVellumStylesheet>()) {}

// Taken down from the users to the used: first the raw pointers and the selection, then the boxes,
// then the fonts, and the elements last. Fonts are handed back to the container, so it must
// outlive the document.
TVellumDocument::~TVellumDocument() {
  hovered_ = pressed_ = focused_ = nullptr;
  ClearSelection();
  root_render_item_.reset();
  if (container_ != nullptr) {
    for (const auto& [key, item] : fonts_) container_->DeleteFont(item.Font);
  }
  elements_.clear();
}

// --- Elements ----------------------------------------------------------------

TVellumElement* TVellumDocument::RegisterElement(std::unique_ptr<TVellumElement> element) {
  TVellumElement* raw = element.get();
  // The index is taken before the push, so with 5 elements registered the new one gets 5.
  // MarkSubtree relies on it to find an element's slot without a search.
  raw->SetRegistryIndex(elements_.size());
  elements_.push_back(std::move(element));
  ++element_count_;
  return raw;
}

// Only sets marks and frees nothing, so overlapping subtrees can be marked in turn. The walk keeps
// its own stack, so a deep tree does not use up the call stack. An element whose index does not
// lead back to itself is not owned here and gets no mark, though its children are still visited.
void TVellumDocument::MarkSubtree(TVellumElement* element, std::vector<char>& doomed) const {
  std::vector<TVellumElement*> stack{element};
  while (!stack.empty()) {
    TVellumElement* e = stack.back();
    stack.pop_back();
    const size_t index = e->RegistryIndex();
    if (index < elements_.size() && elements_[index].get() == e) doomed[index] = 1;
    for (TVellumElement* child : e->Children()) stack.push_back(child);
  }
}

// Compacts the list in one pass and keeps the survivors in order. With A, B, C, D and B marked, C
// swaps into slot 1 and D into slot 2, giving A, C, D, B; the cut to 3 then frees B. Survivors get
// their new index on the way. Slots beyond the end of the marks count as kept.
void TVellumDocument::FreeMarked(const std::vector<char>& doomed) {
  size_t out = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (!elements_[i]) continue;
    if (i < doomed.size() && doomed[i] != 0) {
      TVellumElement* e = elements_[i].get();
      // The document's raw pointers to a doomed element are cleared before it is freed. Losing an
      // end of the selection or the word anchor clears the whole selection, while another selected
      // element just leaves the set.
      if (e == root_) root_ = nullptr;
      if (e == hovered_) hovered_ = nullptr;
      if (e == pressed_) pressed_ = nullptr;
      if (e == focused_) focused_ = nullptr;
      if (e == sel_start_ || e == sel_end_ || e == word_anchor_) ClearSelection();
      selected_set_.erase(e);
      continue;  // freed when the list is cut below, or overwritten
    }
    elements_[i]->SetRegistryIndex(out);
    if (out != i) std::swap(elements_[out], elements_[i]);
    ++out;
  }
  elements_.resize(out);
  element_count_ = out;
}

void TVellumDocument::Forget(TVellumElement* element) {
  if (element == nullptr) return;
  if (event_depth_ > 0) {
    // Only the top of the subtree is queued; its descendants are found by MarkSubtree when the
    // outermost guard ends, so the links below it must stay intact until then.
    pending_frees_.push_back(element);
    return;
  }
  std::vector<char> doomed(elements_.size(), 0);
  MarkSubtree(element, doomed);
  FreeMarked(doomed);
}

// The element is unlinked before Forget, so the parent never lists a freed child. The rebuild is
// asked for last, when the tree already has its new shape. During an event the element is out of
// the tree at once but stays alive until the event ends.
void TVellumDocument::RemoveElement(TVellumElement* element) {
  if (element == nullptr) return;
  ReleaseStateIn(element);
  if (element->Parent() != nullptr) element->Parent()->RemoveChild(element);
  element->SetParent(nullptr);
  Forget(element);
  RequestRebuild();
}

std::vector<TVellumElement*> TVellumDocument::AllElements() const {
  std::vector<TVellumElement*> all;
  all.reserve(element_count_);
  for (const auto& e : elements_) all.push_back(e.get());
  return all;
}

// --- Event guard -------------------------------------------------------------

TVellumDocument::EventGuard::EventGuard(TVellumDocument& document) : document_(document) {
  // Guards nest: a handler that triggers another event raises the depth to 2, and only the return
  // to 0 starts the delayed work.
  ++document_.event_depth_;
}

TVellumDocument::EventGuard::~EventGuard() {
  document_.LeaveEvent();
}

// Queued elements are freed before the rebuild, so the rebuild does not walk over elements that
// have already left the tree.
void TVellumDocument::LeaveEvent() {
  if (--event_depth_ > 0) return;
  if (!pending_frees_.empty()) {
    // Every queued element is still alive here: mark all subtrees first, then
    // free once, so an element queued inside another's subtree is freed once.
    std::vector<char> doomed(elements_.size(), 0);
    for (TVellumElement* e : pending_frees_) MarkSubtree(e, doomed);
    pending_frees_.clear();
    FreeMarked(doomed);
  }
  if (rebuild_requested_) {
    // Cleared before the call, so a guard opened and closed during the rebuild finds no old
    // request.
    rebuild_requested_ = false;
    Rebuild();
  }
}

// --- Styles ------------------------------------------------------------------

void TVellumDocument::SetMasterCss(std::string_view css) {
  if (css.empty()) return;
  const CssQuirks quirks =
      quirks_mode_ == TVellumQuirksMode::qmQuirks ? CssQuirks::Yes : CssQuirks::No;
  // The shared sheet can stand in only while nothing has been parsed into the own sheet, because
  // it replaces that sheet and is not merged with it.
  if (css == kDefaultStyleSheet && !shared_master_sheet_ && master_sheet_->Selectors().empty() &&
      master_sheet_->Styles().empty() && master_sheet_->MediaLists().empty()) {
    // The default sheet alone: the engine's parsed copy, when it has one.
    shared_master_sheet_ = SharedDefaultStyleSheet(quirks);
    master_is_shared_ = shared_master_sheet_ != nullptr;
    if (master_is_shared_) return;
  }
  if (master_is_shared_) {
    // More master CSS after the default sheet: from here on a sheet of our own.
    master_is_shared_ = false;
    // The own sheet is still empty here. The default text goes in first so that added rules come
    // later: a host's "p { margin: 0 }" has the specificity of the default p rule and wins by
    // order.
    master_sheet_->Parse(kDefaultStyleSheet, {}, quirks, nullptr, CssTopLevel::Yes);
  }
  master_sheet_->Parse(css, {}, quirks, nullptr, CssTopLevel::Yes);
  master_sheet_->SortSelectors();
  FreezeRuleStyles(*master_sheet_);
}

// Each call adds to the same sheet and sorts it again, so earlier user rules stay.
void TVellumDocument::SetUserCss(std::string_view css) {
  if (css.empty()) return;
  user_sheet_->Parse(css, {},
                     quirks_mode_ == TVellumQuirksMode::qmQuirks ? CssQuirks::Yes : CssQuirks::No,
                     nullptr, CssTopLevel::Yes);
  user_sheet_->SortSelectors();
  FreezeRuleStyles(*user_sheet_);
}

const std::shared_ptr<TVellumCssProperties>& TVellumDocument::InitialRunCss() {
  if (!initial_run_css_) initial_run_css_ = MakeRunCss();
  return initial_run_css_;
}

const std::shared_ptr<TVellumCssProperties>& TVellumDocument::RunCssFor(
    const std::shared_ptr<TVellumCssProperties>& parent) {
  // The runs of one parent come one after another: the last answer first.
  if (parent.get() == last_run_parent_ && last_run_ != nullptr) return *last_run_;
  // A full table is emptied as a whole. References returned earlier then dangle, so a caller that
  // keeps a result must copy the shared pointer.
  if (run_records_.size() >= kMaxRunRecords) ClearRunRecords();
  TRunRecord& entry = run_records_[parent.get()];
  if (!entry.Run) {
    // The entry holds the parent so that its address, which is the key, can't be reused by another
    // object while the entry exists.
    entry.Parent = parent;
    entry.Run = MakeRunCss();
    FillRunCss(*entry.Run, *parent);
  }
  // Entries stay in place until the table is cleared.
  last_run_parent_ = parent.get();
  last_run_ = &entry.Run;
  return entry.Run;
}

// The shortcut points into the table, so it has to go together with the entries.
void TVellumDocument::ClearRunRecords() {
  run_records_.clear();
  last_run_parent_ = nullptr;
  last_run_ = nullptr;
}

const std::shared_ptr<TVellumCssProperties>& TVellumDocument::InitialCss() {
  if (!initial_css_) initial_css_ = std::make_shared<TVellumCssProperties>();
  return initial_css_;
}

namespace {

// The two slots of a candidate: one from each half of the hash.
std::array<size_t, 2> ShareSlots(const TVellumCssProperties* parent_css, uint64_t signature,
                                 size_t count) {
  // The multiplication spreads differences upwards and the shift brings high bits back down, so
  // both slots depend on the parent address and the signature. The two slots may coincide.
  uint64_t h = (signature ^ reinterpret_cast<uintptr_t>(parent_css)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 31;
  return {static_cast<size_t>(h) % count, static_cast<size_t>(h >> 32) % count};
}

}  // namespace

// Place 0 is for the element finished last, places 1 and 2 for the two table slots. A place
// without a match stays null, even between filled ones, so callers must test each. An element
// found twice is reported once, also when both slots are the same.
std::array<TVellumHtmlTag*, 3> TVellumDocument::StyleShareCandidates(
    const TVellumCssProperties* parent_css, uint64_t signature) const {
  std::array<TVellumHtmlTag*, 3> found{};
  const auto matches = [&](const TStyleShareCandidate& c) {
    return c.Element != nullptr && c.ParentCss == parent_css && c.Signature == signature;
  };
  if (matches(last_finished_)) found[0] = last_finished_.Element;
  const auto slots = ShareSlots(parent_css, signature, kStyleShareCandidates);
  for (size_t k = 0; k < slots.size(); ++k) {
    const TStyleShareCandidate& c = share_candidates_[slots[k]];
    if (matches(c) && c.Element != found[0] && c.Element != found[1]) found[k + 1] = c.Element;
  }
  return found;
}

// Remembers just one element, replaced by the next call, and needs no table slot for it.
void TVellumDocument::NoteStyleFinished(const TVellumCssProperties* parent_css, uint64_t signature,
                                        TVellumHtmlTag* element) {
  last_finished_ = {parent_css, signature, element};
}

// If the first slot is taken and the second free, the second is used; if both are taken, the first
// is overwritten. A lost candidate costs only a chance to share.
void TVellumDocument::AddStyleShareCandidate(const TVellumCssProperties* parent_css,
                                             uint64_t signature, TVellumHtmlTag* element) {
  const auto slots = ShareSlots(parent_css, signature, kStyleShareCandidates);
  // A free slot of the two, else the first.
  const size_t slot = share_candidates_[slots[0]].Element != nullptr &&
                              share_candidates_[slots[1]].Element == nullptr
                          ? slots[1]
                          : slots[0];
  share_candidates_[slot] = {parent_css, signature, element};
}

void TVellumDocument::ClearStyleShareCandidates() {
  share_candidates_.fill({});
  last_finished_ = {};
}

// Elements with equal attribute text get one parsed style, frozen because they all refer to it.
// When the table is full, known texts are still answered and a new one gives null, so the caller
// must be ready to handle the text itself.
const TVellumStyle* TVellumDocument::StyleAttributeStyle(const std::string& text) {
  const auto it = style_attribute_styles_.find(text);
  if (it != style_attribute_styles_.end()) return it->second.get();
  if (style_attribute_styles_.size() >= kMaxStyleAttributeTexts) return nullptr;
  auto style = std::make_unique<TVellumStyle>();
  style->ParseText(text, {});
  style->Freeze();
  return style_attribute_styles_.emplace(text, std::move(style)).first->second.get();
}

const TVellumStyle* TVellumDocument::HintStyle(int32_t property, std::string_view text) {
  // Neighbouring cells ask for the same hint: the last answer first.
  if (last_hint_style_ != nullptr && last_hint_property_ == property && last_hint_text_ == text) {
    return last_hint_style_;
  }
  const TVellumStyle* style = FindOrMakeHintStyle(property, text);
  // A null from a full table is not remembered, so the shortcut keeps its last real style.
  if (style != nullptr) {
    last_hint_property_ = property;
    last_hint_text_ = text;
    last_hint_style_ = style;
  }
  return style;
}

const TVellumStyle* TVellumDocument::FindOrMakeHintStyle(int32_t property, std::string_view text) {
  // The colon keeps number and text apart: property 12 with "5" gives "12:5" and property 1 with
  // "25" gives "1:25", where both would otherwise be "125".
  std::string key = std::to_string(property);
  key += ':';
  key += text;
  const auto it = hint_styles_.find(key);
  if (it != hint_styles_.end()) return it->second.get();
  if (hint_styles_.size() >= kMaxStyleAttributeTexts) return nullptr;
  auto style = std::make_unique<TVellumStyle>();
  style->AddPropertyText(property, text, false, {});
  style->Freeze();
  return hint_styles_.emplace(std::move(key), std::move(style)).first->second.get();
}

// Only records the text; StylePass parses the records in the order of these calls, which decides
// between author rules of equal specificity. The views are copied because they may end before that
// pass.
void TVellumDocument::AddCssText(std::string_view text, std::string_view base_url,
                                 std::string_view media) {
  if (text.empty()) return;
  css_texts_.push_back({std::string(text), std::string(base_url), std::string(media)});
}

// The local object ends the walk on every way out, an exception included, so the share does not
// stay bound to this sheet. The root must not be null.
void TVellumDocument::ApplySheetToTree(const TVellumStylesheet& sheet) {
  struct Walk {
    TVellumCascadeShare& share;
    ~Walk() { share.End(); }
  } walk{cascade_share_};
  cascade_share_.Begin(sheet);
  root_->ApplyStylesheet(sheet);
}

// Needs a root, which both callers test. The argument chooses when the container's media features
// are read: before the master sheet is applied, or after the author CSS is parsed. Either way they
// are current when ApplyMedia evaluates the sheets.
void TVellumDocument::StylePass(bool media_after_author_sheet) {
  if (!media_after_author_sheet && container_ != nullptr) container_->GetMediaFeatures(media_);
  root_->SetPseudoClass(vsid_root, true);
  ApplySheetToTree(MasterSheet());
  // Comes before css_texts_ is looked at, so style text added while attributes are parsed still
  // takes part in this pass.
  root_->ParseAttributes();
  const CssQuirks quirks =
      quirks_mode_ == TVellumQuirksMode::qmQuirks ? CssQuirks::Yes : CssQuirks::No;
  // A second pass without a rebuild parses into the document's own sheet:
  // declared styles may still point into the shared one, which stays held.
  author_is_shared_ = false;
  // The shared store keys a parse by text, base URL and quirks mode alone, so several texts or a
  // media condition need the own sheet. That sheet must be empty, since the shared one would hide
  // its rules.
  if (!shared_author_sheet_ && css_texts_.size() == 1 && css_texts_[0].Media.empty() &&
      author_sheet_->Selectors().empty() && author_sheet_->Styles().empty() &&
      author_sheet_->MediaLists().empty()) {
    // One style text without media: the engine's parse of it, when it has one.
    shared_author_sheet_ =
        SharedAuthorStyleSheet(css_texts_[0].Text, css_texts_[0].BaseUrl, quirks);
    author_is_shared_ = shared_author_sheet_ != nullptr;
  }
  for (const TVellumCssText& css : css_texts_) {
    if (author_is_shared_) break;
    std::unique_ptr<TVellumMediaQueryListList> media;
    if (!css.Media.empty()) {
      if (auto list = ParseMediaQueryList(css.Media)) {
        media = std::make_unique<TVellumMediaQueryListList>();
        media->Add(std::move(list));
      }
    }
    author_sheet_->Parse(css.Text, css.BaseUrl, quirks, std::move(media), CssTopLevel::Yes);
  }
  if (!author_is_shared_) {
    author_sheet_->SortSelectors();
    FreezeRuleStyles(*author_sheet_);
  }
  if (media_after_author_sheet && container_ != nullptr) container_->GetMediaFeatures(media_);
  // A shared master sheet has no media conditions (it is never written).
  if (!master_is_shared_) master_sheet_->ApplyMedia(media_);
  // A shared author sheet was accepted only without media conditions, so there is nothing to
  // evaluate, and writing to it would reach other documents.
  if (!author_is_shared_) author_sheet_->ApplyMedia(media_);
  user_sheet_->ApplyMedia(media_);
  ApplySheetToTree(AuthorSheet());
  // An empty sheet matches nothing: no walk over the tree for it.
  if (!user_sheet_->Selectors().empty()) ApplySheetToTree(*user_sheet_);
  {
    // Candidates live only while this pass computes: every element stays.
    struct Sharing {
      TVellumDocument& document;
      explicit Sharing(TVellumDocument& d) : document(d) {
        document.ClearStyleShareCandidates();
        document.style_sharing_ = true;
      }
      ~Sharing() {
        document.style_sharing_ = false;
        document.ClearStyleShareCandidates();
      }
    } sharing(*this);
    // Records from an earlier pass were filled from the parents' values of that time and must not
    // answer for newly computed ones.
    ClearRunRecords();
    root_->ComputeStyles(Recurse::Yes);
  }
  root_render_item_ = root_->CreateRenderItem(nullptr);
  FixTables();
  if (root_render_item_) {
    TVellumRenderItem* stands_for = root_render_item_->Init();
    // Init may name another item to stand for the root, and the document then owns that one. The
    // test matters: resetting to the pointer already held would free the item still in use.
    if (stands_for != root_render_item_.get()) root_render_item_.reset(stands_for);
  }
}

void TVellumDocument::StyleAndRender() {
  if (root_ != nullptr) StylePass(false);
}

// Returns the document to its state before styling, then styles it again. Boxes go first, then
// generated elements, then the styles of the remaining elements, and the author sheet after them,
// because declared styles may share values with its rules. Master and user sheets are kept.
void TVellumDocument::Rebuild() {
  if (root_ == nullptr || rebuilding_) return;
  rebuilding_ = true;
  // Lowers the flag on every exit, including the early return when the root itself was freed.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{rebuilding_};

  for (const auto& e : elements_) e->ClearRenderItems();
  root_render_item_.reset();
  fixed_boxes_.clear();
  table_boxes_.clear();
  ReleaseInteractionState();

  // Generated content and anonymous boxes are made anew: one marking walk,
  // one compacting pass.
  std::vector<char> doomed(elements_.size(), 0);
  for (size_t i = elements_.size(); i-- > 0;) {
    TVellumElement* e = elements_[i].get();
    // Already marked as part of a pseudo-element's subtree, so there is nothing left to unlink.
    if (doomed[i] != 0) continue;
    if (e->IsPseudoElement()) {
      if (e->Parent() != nullptr) e->Parent()->RemoveChild(e);
      e->SetParent(nullptr);
      MarkSubtree(e, doomed);
    } else if (e->IsAnonymous()) {
      // Marks this element alone; its children are not followed, unlike those of a pseudo-element.
      doomed[i] = 1;
    }
  }
  FreeMarked(doomed);
  if (root_ == nullptr) return;

  for (const auto& e : elements_) {
    e->DropUsedSelectors();
    e->DropCounters();
    e->ResetStyle();
  }
  author_sheet_ = std::make_unique<TVellumStylesheet>();
  shared_author_sheet_.reset();
  author_is_shared_ = false;
  // Emptied before the pass, or texts added again during it would be parsed twice.
  css_texts_.clear();
  StylePass(true);
  // Runs while rebuilding_ is still set, so a rebuild requested from the callback is ignored and
  // can't recurse.
  if (OnRebuilt) OnRebuilt();
}

// Several requests within one event only set the same flag, so they end in a single rebuild.
void TVellumDocument::RequestRebuild() {
  if (rebuilding_) return;
  if (event_depth_ > 0) {
    rebuild_requested_ = true;
    return;
  }
  Rebuild();
}

// Each description reaches the container once; the handle and metrics are kept under its key until
// the destructor. Size 0 gives handle 0 and default metrics and is not stored.
TVellumFontHandle TVellumDocument::GetFont(const TVellumFontDescription& description,
                                           TVellumFontMetrics& metrics) {
  metrics = TVellumFontMetrics{};
  if (description.Size == 0) return 0;
  std::string key = description.GetKey();
  const auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    metrics = it->second.Metrics;
    return it->second.Font;
  }
  TFontItem item;
  if (container_ != nullptr) item.Font = container_->CreateFont(description, this, item.Metrics);
  metrics = item.Metrics;
  fonts_.emplace(std::move(key), item);
  return item.Font;
}

float TVellumDocument::ToPixels(const TVellumCssLength& length, const TVellumFontMetrics& metrics,
                                float base) const {
  if (length.IsPredefined()) return 0;
  const float v = length.Val();
  // Takes the length in points for the container and, for a document without one, in pixels at 96
  // to the inch. So 12pt becomes PtToPx(12) or 16, and 2.54cm becomes PtToPx(72) or 96.
  const auto pt = [&](float points, float without) {
    return container_ != nullptr ? container_->PtToPx(points) : without;
  };
  using enum TVellumCssUnits;
  switch (length.Units()) {
    case cssUnitsPercentage:
      return length.Resolve(base);
    case cssUnitsIn:
      return pt(v * 72, v * 96);
    case cssUnitsCm:
      return pt(v * 72 / 2.54f, v * 96 / 2.54f);
    case cssUnitsMm:
      return pt(v * 72 / 25.4f, v * 96 / 25.4f);
    case cssUnitsPt:
      return pt(v, v * 96 / 72);
    case cssUnitsPc:
      return pt(v * 12, v * 96 / 6);
    case cssUnitsEm:
      return v * metrics.FontSize;
    case cssUnitsEx:
      return v * metrics.XHeight;
    case cssUnitsCh:
      return v * metrics.ChWidth;
    case cssUnitsRem:
      // Falls back to 16 pixels when there is no root whose font size could be used.
      return v * (root_ != nullptr ? root_->Css().FontSize() : 16);
    case cssUnitsVw:
      // Viewport units use the media features stored by the last style pass: at a width of 800,
      // 50vw is 400.
      return v * media_.Width / 100;
    case cssUnitsVh:
      return v * media_.Height / 100;
    case cssUnitsVmin:
      return v * std::min(media_.Width, media_.Height) / 100;
    case cssUnitsVmax:
      return v * std::max(media_.Width, media_.Height) / 100;
    case cssUnitsCalc:
      return length.Resolve(base);
    default:
      return v;
  }
}

// Compares the outcome of the sheets' conditions, so a new width that crosses no condition gives
// false. The stored features stay unchanged; the caller has to start the restyling.
bool TVellumDocument::MediaChanged() const {
  if (container_ == nullptr) return false;
  TVellumMediaFeatures now;
  container_->GetMediaFeatures(now);
  return AuthorSheet().MediaResultChanged(media_, now) ||
         MasterSheet().MediaResultChanged(media_, now) ||
         user_sheet_->MediaResultChanged(media_, now);
}

bool TVellumDocument::MatchesLang(std::string_view lang) const {
  if (language_.empty()) return false;
  if (SameTextAscii(language_, lang)) return true;
  // Accepts a prefix that ends at a hyphen: for the language "en-US", "en" matches because the
  // next character is '-', while "e" does not because it is 'n'.
  if (lang.size() < language_.size() && SameTextAscii(language_.substr(0, lang.size()), lang) &&
      language_[lang.size()] == '-') {
    return true;
  }
  return !culture_.empty() && SameTextAscii(culture_, lang);
}

// --- Layout and painting -----------------------------------------------------

float TVellumDocument::Render(float max_width) {
  // Without a finished style pass there are no boxes, and the stored content size stays as it was.
  if (root_ == nullptr || !root_render_item_) return 0;
  TVellumPosition viewport;
  if (container_ != nullptr) container_->GetViewport(viewport);
  TVellumContainingBlockContext cb;
  cb.Init();
  cb.Width = TVellumTypedValue::Make(max_width, TVellumValueType::cbAbsolute);
  cb.RenderWidth = cb.Width;
  cb.Height = TVellumTypedValue::Make(viewport.Height, TVellumValueType::cbAbsolute);
  // Boxes laid out once in this pass know it by the generation.
  ++render_generation_;
  fixed_boxes_.clear();
  const float used = root_render_item_->Layout(cb, nullptr, 0, 0, false);
  // Positioned boxes are laid out after the normal flow, and the document size is measured after
  // both so that it can take them in. The return value is the width from the flow layout alone.
  if (root_render_item_->FetchPositioned())
    root_render_item_->LayoutPositioned(TVellumPositionedMode::pmAll);
  TVellumSize size;
  root_render_item_->CalcDocumentSize(size, 0, 0);
  content_width_ = size.Width;
  content_height_ = size.Height;
  return used;
}

// Searches the boxes where the last Render placed them, so a hit test after a rebuild needs a new
// layout first.
TVellumElement* TVellumDocument::GetElementByPoint(float x, float y, float client_x,
                                                   float client_y) {
  if (root_ == nullptr || !root_render_item_) return nullptr;
  return root_render_item_->GetElementByPoint(TVellumHitFilter(), x, y, client_x, client_y);
}

void TVellumDocument::Draw(TVellumDrawContext context, const TVellumPosition* clip, float x,
                           float y) {
  if (root_ == nullptr || !root_render_item_) return;
  // The root paints itself first, so the contents of its stacking context are drawn over it.
  root_->Draw(context, clip, root_render_item_.get(), x, y);
  root_render_item_->DrawStackingContext(context, clip, x, y, true);
}

}  // namespace orvelle
