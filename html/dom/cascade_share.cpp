#include "html/dom/cascade_share.h"

#include <cstring>

#include "html/css/stylesheet.h"
#include "html/dom/html_tag.h"

namespace orvelle {

void TVellumCascadeShare::Begin(const TVellumStylesheet& sheet) {
  End();
  sheet_ = sheet.Indexed() ? &sheet : nullptr;
}

void TVellumCascadeShare::End() {
  sheet_ = nullptr;
  parent_class_ = kRootParent;
  index_.clear();
  classes_.clear();
}

void TVellumCascadeShare::AppendInt(int32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  key_.append(bytes, sizeof value);
}

void TVellumCascadeShare::AppendText(const std::string& text) {
  // Length first: no text can run into the next.
  AppendInt(static_cast<int32_t>(text.size()));
  key_ += text;
}

int32_t TVellumCascadeShare::ClassOf(const TVellumHtmlTag& element, bool& fresh) {
  fresh = false;
  if (sheet_ == nullptr || parent_class_ == kNoClass) return kNoClass;
  key_.clear();
  AppendInt(parent_class_);
  AppendInt(element.SelectorTagId());
  const int32_t id = element.SelectorIdAtom();
  AppendInt(id >= 0 && sheet_->TestsId(id) ? id : -1);
  const std::vector<int32_t>& classes = element.ClassIds();
  AppendInt(static_cast<int32_t>(classes.size()));
  for (const int32_t c : classes) AppendInt(c);
  const std::vector<int32_t>& pseudo = element.PseudoClasses();
  AppendInt(static_cast<int32_t>(pseudo.size()));
  for (const int32_t p : pseudo) AppendInt(p);
  const std::vector<std::string>& tested = sheet_->TestedAttributes();
  if (!tested.empty()) {
    for (const auto& [name, value] : element.Attributes()) {
      for (const std::string& t : tested) {
        if (t == name) {
          AppendText(name);
          AppendText(value);
          break;
        }
      }
    }
  }
  const auto it = index_.find(key_);
  if (it != index_.end()) return it->second;
  if (classes_.size() >= kMaxClasses) return kNoClass;
  const auto id_of_class = static_cast<int32_t>(classes_.size());
  classes_.emplace_back();
  index_.emplace(key_, id_of_class);
  fresh = true;
  return id_of_class;
}

}  // namespace orvelle
