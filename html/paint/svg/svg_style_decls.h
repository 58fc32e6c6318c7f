#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// The property's name as written in style text and as a presentation
// attribute.
std::string_view SvgPropertyName(TVellumSvgProperty property);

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

  std::array<std::string, kSvgStylePropertyCount> values_;
  uint64_t present_ = 0;
};

}  // namespace orvelle
