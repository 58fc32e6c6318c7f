#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// The style properties the SVG renderer reads from style text, in the order
// of their lower-case names (kSvgStylePropertyNames).
enum class TVellumSvgProperty : uint8_t {
  BaselineShift,
  Color,
  Fill,
  FillOpacity,
  FillRule,
  Filter,
  Font,
  FontFamily,
  FontSize,
  FontStyle,
  FontWeight,
  LetterSpacing,
  Marker,
  MarkerEnd,
  MarkerMid,
  MarkerStart,
  Mask,
  MixBlendMode,
  Opacity,
  Overflow,
  PaintOrder,
  Stroke,
  StrokeDasharray,
  StrokeDashoffset,
  StrokeLinecap,
  StrokeLinejoin,
  StrokeOpacity,
  StrokeWidth,
  TextAnchor,
  TextDecoration,
  Count
};

inline constexpr size_t kSvgStylePropertyCount = static_cast<size_t>(TVellumSvgProperty::Count);

// The property of a name (ASCII case ignored), or Count for names the
// renderer does not read.
TVellumSvgProperty SvgPropertyFromName(std::string_view name);

// A block of declarations reduced to the last value of each property the
// renderer reads; other names are dropped. Style text is split into these
// once, so a lookup costs the same however long the text was.
class TVellumSvgStyleDecls {
 public:
  // Adds the declarations of Text ("name: value; ..."): parts split at ";",
  // names and values trimmed, names compared ignoring case. A later
  // declaration replaces an earlier one, also with an empty value.
  void ParseText(std::string_view text);
  // Adds the declarations of Later over these.
  void Merge(const TVellumSvgStyleDecls& later);
  // The value of the last declaration of the property; null when none.
  const std::string* Find(TVellumSvgProperty property) const;
  bool Empty() const { return present_ == 0; }

 private:
  void Set(TVellumSvgProperty property, std::string_view value);

  static constexpr uint8_t kNone = 0xFF;
  // Declarations are few: values sit in a short list, found through a
  // table of slots, so an empty block costs no strings.
  std::array<uint8_t, kSvgStylePropertyCount> slots_ = MakeEmptySlots();
  std::vector<std::string> values_;
  uint64_t present_ = 0;

  static constexpr std::array<uint8_t, kSvgStylePropertyCount> MakeEmptySlots() {
    std::array<uint8_t, kSvgStylePropertyCount> empty{};
    for (uint8_t& s : empty) s = kNone;
    return empty;
  }
};

}  // namespace orvelle
