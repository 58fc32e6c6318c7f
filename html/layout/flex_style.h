#pragma once

#include <cstdint>

#include "html/css/css_keywords.h"

namespace orvelle {

class TVellumCssProperties;

// A side of a box, in the order AutoMargins below counts them.
enum class TVellumBoxSide : uint8_t { Left, Right, Top, Bottom };

// What the passes over a flex container's items read of an item's computed
// values, copied into the item's box with its other hot style fields
// (TVellumRenderBox::TBoxStyle): a pass over many items then reads the boxes
// and not each item's element and computed values. Every box holds one (its
// sizes serve the containing block of any box); Made tells an item's.
struct TVellumFlexStyle {
  // The lengths held, by index into Lengths.
  enum : uint8_t {
    kWidth = 0,
    kHeight = 1,
    kMinWidth = 2,
    kMinHeight = 3,
    kMaxWidth = 4,
    kMaxHeight = 5,
    kBasis = 6,
    kLengthCount = 7,
  };
  bool Made = false;  // the box is a flex or grid item
  // Every length held is a keyword or a number of pixels: Keywords and
  // Lengths stand for them (otherwise the computed values are read).
  bool Plain = false;
  bool WidthPercentages = false;  // HasWidthPercentages of the computed values
  TVellumCssAlignment AlignSelf = TVellumCssAlignment::Auto;
  uint8_t Keywords = 0;     // bit I set: length I is a keyword
  uint8_t AutoMargins = 0;  // bit of a side set: that margin is a keyword
  // The keyword of flex-basis when it is one.
  TVellumCssFlexBasis BasisKeyword = TVellumCssFlexBasis::Auto;
  int32_t Order = 0;
  float Grow = 0, Shrink = 1;
  float Lengths[kLengthCount] = {};  // the numbers as computed (not clamped)

  bool IsKeyword(uint8_t length) const { return (Keywords >> length & 1) != 0; }
  bool AutoMargin(TVellumBoxSide side) const {
    return (AutoMargins >> static_cast<int>(side) & 1) != 0;
  }
};

// Fills Out from Css (Made set).
void MakeFlexStyle(const TVellumCssProperties& css, TVellumFlexStyle& out);

// Whether a length the width of a box depends on is a percentage of its
// containing block.
bool HasWidthPercentages(const TVellumCssProperties& css);

}  // namespace orvelle
