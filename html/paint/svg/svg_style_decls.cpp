/*
 * Reduces style text to one value for each property the SVG renderer reads. ParseText cuts the
 * text into declarations and maps each name to an enum value through a sorted name table; unknown
 * names are dropped there. ParseText and Merge both store through Set, which keeps the slot table,
 * the value list and the presence bits in step. Because Set overwrites, the order of the calls
 * decides which value wins: what is parsed or merged last replaces what was there. Find then needs
 * only a table lookup.
 */
#include "html/paint/svg/svg_style_decls.h"

#include <algorithm>

#include "html/base/text_helpers.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

namespace {

// A name's position here is cast to the enum, so both lists must have the same order: "fill" is at
// 2, as is Fill. A new property goes into both at its sorted place.
constexpr std::array<std::string_view, kSvgStylePropertyCount> kNames = {"baseline-shift",
                                                                         "color",
                                                                         "fill",
                                                                         "fill-opacity",
                                                                         "fill-rule",
                                                                         "filter",
                                                                         "font",
                                                                         "font-family",
                                                                         "font-size",
                                                                         "font-style",
                                                                         "font-weight",
                                                                         "letter-spacing",
                                                                         "marker",
                                                                         "marker-end",
                                                                         "marker-mid",
                                                                         "marker-start",
                                                                         "mask",
                                                                         "mix-blend-mode",
                                                                         "opacity",
                                                                         "overflow",
                                                                         "paint-order",
                                                                         "stroke",
                                                                         "stroke-dasharray",
                                                                         "stroke-dashoffset",
                                                                         "stroke-linecap",
                                                                         "stroke-linejoin",
                                                                         "stroke-opacity",
                                                                         "stroke-width",
                                                                         "text-anchor",
                                                                         "text-decoration"};

// The binary search in FindProperty relies on this order. A name forgotten after raising Count
// would leave an empty entry at the end and fail here too. That the order matches the enum is not
// checked.
static_assert(std::is_sorted(kNames.begin(), kNames.end()));
// present_ keeps one bit for each property in 64 bits; a shift by 64 or more would be undefined.
static_assert(kSvgStylePropertyCount <= 64);

// The property of a lower-case name, or Count.
TVellumSvgProperty FindProperty(std::string_view lower_name) {
  // The search yields the first name not below the one asked for, which need not be equal:
  // "colour" lands on "fill". Hence the comparison that follows.
  const auto it = std::lower_bound(kNames.begin(), kNames.end(), lower_name);
  if (it == kNames.end() || *it != lower_name) return TVellumSvgProperty::Count;
  return static_cast<TVellumSvgProperty>(it - kNames.begin());
}

}  // namespace

TVellumSvgProperty SvgPropertyFromName(std::string_view name) {
  // Longer names are none of ours, so a small buffer holds the lower case.
  char lower[32];
  // The length test keeps the loop below inside the buffer. The longest name in the table,
  // "stroke-dashoffset", has 17 characters.
  if (name.empty() || name.size() > sizeof lower) return TVellumSvgProperty::Count;
  for (size_t i = 0; i < name.size(); ++i) lower[i] = LowerAsciiChar(name[i]);
  return FindProperty(std::string_view(lower, name.size()));
}

// The property must not be Count, which would index past the slots; ParseText tests for it and
// Merge stops below it.
void TVellumSvgStyleDecls::Set(TVellumSvgProperty property, std::string_view value) {
  const auto i = static_cast<size_t>(property);
  if (slots_[i] == kNone) {
    // A property is appended at most once, so the list never outgrows the property count and an
    // index can never equal kNone.
    slots_[i] = static_cast<uint8_t>(values_.size());
    values_.emplace_back(value);
    present_ |= uint64_t{1} << i;
  } else {
    values_[slots_[i]].assign(value);
  }
}

void TVellumSvgStyleDecls::ParseText(std::string_view text) {
  size_t pos = 0;
  // The position may equal the size, which gives one last empty part. For "fill:red;" the parts
  // are "fill:red" and an empty one without a colon; then pos is 10 and the loop ends.
  while (pos <= text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(pos, end - pos);
    // Only the first colon divides name and value, so a value may hold colons itself.
    const size_t colon = part.find(':');
    if (colon != std::string_view::npos) {
      const TVellumSvgProperty property = SvgPropertyFromName(SvgTrim(part.substr(0, colon)));
      if (property != TVellumSvgProperty::Count) Set(property, SvgTrim(part.substr(colon + 1)));
    }
    pos = end + 1;
  }
}

void TVellumSvgStyleDecls::Merge(const TVellumSvgStyleDecls& later) {
  if (later.present_ == 0) return;
  for (size_t i = 0; i < kSvgStylePropertyCount; ++i) {
    if (later.slots_[i] != kNone) {
      Set(static_cast<TVellumSvgProperty>(i), later.values_[later.slots_[i]]);
    }
  }
}

// The pointer leads into the value list. A later ParseText or Merge on this object can change the
// string or move the list, so it should not be kept across them.
const std::string* TVellumSvgStyleDecls::Find(TVellumSvgProperty property) const {
  const auto i = static_cast<size_t>(property);
  return slots_[i] == kNone ? nullptr : &values_[slots_[i]];
}

}  // namespace orvelle
