#include "html/dom/document.h"

#include <utility>

#include "html/css/text_helpers.h"

namespace orvelle {

TVellumDocument::TVellumDocument(TVellumContainer* container) : container_(container) {}

TVellumDocument::~TVellumDocument() {
  if (container_ != nullptr) {
    for (const auto& [key, item] : fonts_) container_->DeleteFont(item.Font);
  }
}

TVellumElement* TVellumDocument::RegisterElement(std::unique_ptr<TVellumElement> element) {
  TVellumElement* raw = element.get();
  raw->SetRegistryIndex(elements_.size());
  elements_.push_back(std::move(element));
  ++element_count_;
  return raw;
}

void TVellumDocument::UnregisterElement(TVellumElement* element) {
  const size_t index = element->RegistryIndex();
  if (index >= elements_.size() || elements_[index].get() != element) return;
  elements_[index].reset();
  --element_count_;
  // Holes are squeezed out once they outnumber the elements, so a long run of
  // removals stays linear.
  if (elements_.size() > 64 && element_count_ < elements_.size() / 2) CompactElements();
}

void TVellumDocument::CompactElements() {
  size_t out = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (!elements_[i]) continue;
    elements_[i]->SetRegistryIndex(out);
    if (out != i) elements_[out] = std::move(elements_[i]);
    ++out;
  }
  elements_.resize(out);
}

void TVellumDocument::Forget(TVellumElement* element) {
  if (element == nullptr) return;
  // Depth first without recursion: children are forgotten from the last to
  // the first, then the element itself.
  std::vector<std::pair<TVellumElement*, size_t>> stack{{element, element->Children().size()}};
  while (!stack.empty()) {
    auto& [e, next] = stack.back();
    if (next > 0) {
      --next;
      TVellumElement* child = e->Children()[next];
      stack.emplace_back(child, child->Children().size());
      continue;
    }
    TVellumElement* done = e;
    stack.pop_back();
    if (done == root_) root_ = nullptr;
    UnregisterElement(done);
  }
}

std::vector<TVellumElement*> TVellumDocument::AllElements() const {
  std::vector<TVellumElement*> all;
  all.reserve(element_count_);
  for (const auto& e : elements_) {
    if (e) all.push_back(e.get());
  }
  return all;
}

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

bool TVellumDocument::MatchesLang(std::string_view lang) const {
  if (language_.empty()) return false;
  if (SameTextAscii(language_, lang)) return true;
  if (lang.size() < language_.size() && SameTextAscii(language_.substr(0, lang.size()), lang) &&
      language_[lang.size()] == '-') {
    return true;
  }
  return !culture_.empty() && SameTextAscii(culture_, lang);
}

}  // namespace orvelle
