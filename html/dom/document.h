#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/css/container.h"
#include "html/css/render_seams.h"
#include "html/css/stylesheet.h"
#include "html/css/value_records.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"

namespace orvelle {

// Quirks modes of a parsed document.
inline constexpr uint8_t kNoQuirks = 0;
inline constexpr uint8_t kQuirks = 1;
inline constexpr uint8_t kLimitedQuirks = 2;

// A styled element tree with its render tree. It owns every element (the
// tree links do not), its style sheets and a font cache, and reaches the
// outside world only through its container.
class TVellumDocument : public TVellumFontProvider {
 public:
  explicit TVellumDocument(TVellumContainer* container);
  ~TVellumDocument() override;
  TVellumDocument(const TVellumDocument&) = delete;
  TVellumDocument& operator=(const TVellumDocument&) = delete;

  TVellumContainer* Container() const { return container_; }
  TVellumElement* Root() const { return root_; }
  void SetRoot(TVellumElement* root) { root_ = root; }
  uint8_t QuirksMode() const { return quirks_mode_; }
  void SetQuirksMode(uint8_t mode) { quirks_mode_ = mode; }

  // Takes ownership of Element and returns it.
  TVellumElement* RegisterElement(std::unique_ptr<TVellumElement> element);
  template <typename T>
  T* Register(std::unique_ptr<T> element) {
    T* raw = element.get();
    RegisterElement(std::move(element));
    return raw;
  }
  // Frees a registered element (the caller has detached it from the tree).
  void UnregisterElement(TVellumElement* element);
  // Frees Element and its subtree; the caller has detached it from its parent.
  void Forget(TVellumElement* element);
  // The registered elements in registration order.
  std::vector<TVellumElement*> AllElements() const;
  size_t ElementCount() const { return element_count_; }

  // Boxes of table displays, the input of the anonymous-box fix-up.
  const std::vector<TVellumRenderItem*>& TableBoxes() const { return table_boxes_; }
  void AddTableBox(TVellumRenderItem* box) { table_boxes_.push_back(box); }

  // The font cache: a description of size 0 gives handle 0 and zero metrics.
  TVellumFontHandle GetFont(const TVellumFontDescription& description,
                            TVellumFontMetrics& metrics) override;

  bool MatchesLang(std::string_view lang) const;
  const std::string& Language() const { return language_; }
  const std::string& Culture() const { return culture_; }

 private:
  struct TFontItem {
    TVellumFontHandle Font = 0;
    TVellumFontMetrics Metrics;
  };
  void CompactElements();

  TVellumContainer* container_;
  TVellumElement* root_ = nullptr;
  uint8_t quirks_mode_ = kNoQuirks;
  // Owning, in registration order; a freed element leaves a hole until the
  // next compaction, so removal is O(1).
  std::vector<std::unique_ptr<TVellumElement>> elements_;
  size_t element_count_ = 0;
  std::vector<TVellumRenderItem*> table_boxes_;
  std::unordered_map<std::string, TFontItem> fonts_;
  std::string language_, culture_;
};

}  // namespace orvelle
