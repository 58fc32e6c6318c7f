/*
 * Sorts elements into numbered classes, so that elements with equal selector inputs and the same
 * parent class get the same number. Begin picks the stylesheet, ClassOf builds a key in key_ and
 * finds or adds it in an open-addressed hash table, and End drops everything. Accepted keys lie
 * end to end in keys_, and the slots refer to them by offset.
 */
#include "html/dom/cascade_share.h"

#include <algorithm>
#include <cstring>

#include "html/css/stylesheet.h"
#include "html/dom/html_tag.h"

namespace orvelle {

// A sheet that is not indexed leaves the pointer null, and ClassOf then answers kNoClass. The
// sheet is kept by address and must outlive its use here.
void TVellumCascadeShare::Begin(const TVellumStylesheet& sheet) {
  End();
  sheet_ = sheet.Indexed() ? &sheet : nullptr;
}

void TVellumCascadeShare::End() {
  sheet_ = nullptr;
  parent_class_ = kRootParent;
  key_.clear();
  keys_.clear();
  slots_.clear();
  classes_.clear();
}

void TVellumCascadeShare::AppendText(const std::string& text) {
  // Length first, then the bytes four to a number: no text runs into the next.
  key_.push_back(static_cast<int32_t>(text.size()));
  // The last word is padded with zeros: "title" gives 5, then two words.
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t word = 0;
    std::memcpy(&word, text.data() + i, std::min<size_t>(4, text.size() - i));
    key_.push_back(static_cast<int32_t>(word));
  }
}

bool TVellumCascadeShare::SameKey(const TSlot& slot) const {
  return slot.KeyLength == key_.size() &&
         std::memcmp(keys_.data() + slot.KeyBegin, key_.data(), key_.size() * sizeof(int32_t)) == 0;
}

int32_t TVellumCascadeShare::ClassOf(const TVellumHtmlTag& element, bool& fresh) {
  fresh = false;
  if (sheet_ == nullptr || parent_class_ == kNoClass) return kNoClass;
  key_.clear();
  key_.reserve(32);
  key_.push_back(parent_class_);
  key_.push_back(element.SelectorTagId());
  const int32_t id = element.SelectorIdAtom();
  // An id the sheet does not test becomes -1, so it does not keep elements apart.
  key_.push_back(id >= 0 && sheet_->TestsId(id) ? id : -1);
  const std::span<const int32_t> classes = element.ClassIds();
  // Counts precede the lists so that a class cannot be mistaken for a pseudo-class.
  key_.push_back(static_cast<int32_t>(classes.size()));
  key_.insert(key_.end(), classes.begin(), classes.end());
  const std::vector<int32_t>& pseudo = element.PseudoClasses();
  key_.push_back(static_cast<int32_t>(pseudo.size()));
  key_.insert(key_.end(), pseudo.begin(), pseudo.end());
  const std::vector<std::string>& tested = sheet_->TestedAttributes();
  if (!tested.empty()) {
    for (const auto& [name, value] : element.Attributes()) {
      if (!sheet_->MayTestAttribute(name)) continue;
      for (const std::string& t : tested) {
        if (t == name) {
          AppendText(name);
          AppendText(value);
          break;
        }
      }
    }
  }
  uint64_t hash = 0x9E3779B97F4A7C15ull;
  for (const int32_t v : key_) {
    hash = (hash ^ static_cast<uint32_t>(v)) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  if (!slots_.empty()) {
    const size_t mask = slots_.size() - 1;
    // The size is a power of two, so the mask wraps the probe, and a table at most half full
    // always has an empty slot to end it.
    for (size_t i = static_cast<size_t>(hash) & mask; slots_[i].ClassPlusOne != 0;
         i = (i + 1) & mask) {
      if (slots_[i].Hash == hash && SameKey(slots_[i])) return slots_[i].ClassPlusOne - 1;
    }
  }
  // Checked after the search, so known keys still find their class at the limit.
  if (classes_.size() >= kMaxClasses) return kNoClass;
  // Starts at 64 slots; the 33rd class doubles them. Stored hashes place the old slots again
  // without reading their keys.
  if ((classes_.size() + 1) * 2 > slots_.size()) {
    std::vector<TSlot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const TSlot& slot : old) {
      if (slot.ClassPlusOne == 0) continue;
      size_t i = static_cast<size_t>(slot.Hash) & mask;
      while (slots_[i].ClassPlusOne != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  const auto made = static_cast<int32_t>(classes_.size());
  classes_.emplace_back();
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(hash) & mask;
  while (slots_[i].ClassPlusOne != 0) i = (i + 1) & mask;
  // The key's offset is the old end of keys_, so this must come before the append.
  slots_[i] = {hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(key_.size()),
               made + 1};
  keys_.insert(keys_.end(), key_.begin(), key_.end());
  fresh = true;
  return made;
}

}  // namespace orvelle
