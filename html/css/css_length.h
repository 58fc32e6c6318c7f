#pragma once

#include <cstdint>

namespace orvelle {

// The unit of a length; the ordinals are stored and compared, keep the order.
enum class TVellumCssUnits : uint8_t {
  cssUnitsNone,
  cssUnitsPercentage,
  cssUnitsIn,
  cssUnitsCm,
  cssUnitsMm,
  cssUnitsEm,
  cssUnitsEx,
  cssUnitsPt,
  cssUnitsPc,
  cssUnitsPx,
  cssUnitsVw,
  cssUnitsVh,
  cssUnitsVmin,
  cssUnitsVmax,
  cssUnitsRem,
  cssUnitsCh,
  cssUnitsFr,
  cssUnitsCalc,
};
static_assert(static_cast<int>(TVellumCssUnits::cssUnitsCalc) == 17);

// The value of every length-like property: a number with a unit, a
// percentage, a calc() result folded into a pixel part plus a percentage
// part, or a keyword of the property held as an index into its keyword list.
class TVellumCssLength {
 public:
  TVellumCssLength() = default;
  bool operator==(const TVellumCssLength&) const = default;

  static TVellumCssLength Make(float value, TVellumCssUnits units);
  // The length a calc() expression reduces to: px, %, or both (cssUnitsCalc).
  // A NaN part counts as not 0.
  static TVellumCssLength FromCalc(float px, float percent);
  static TVellumCssLength Predefined(int32_t index);

  bool IsPredefined() const { return is_predefined_; }
  // The keyword index when predefined, else 0.
  int32_t PredefIndex() const { return is_predefined_ ? predef_index_ : 0; }
  // The number; 0 for a keyword.
  float Val() const { return is_predefined_ ? 0.0f : value_; }
  float CalcPercentPart() const { return calc_percent_; }
  TVellumCssUnits Units() const { return units_; }

  // Pixels against a base: 0 for a keyword, base x value / 100 for a
  // percentage, value + base x percent part / 100 for calc, else the value
  // itself (units are converted by the computed-value stage, not here).
  float Resolve(float base) const {
    if (is_predefined_) return 0.0f;
    switch (units_) {
      case TVellumCssUnits::cssUnitsCalc:
        return value_ + base * calc_percent_ / 100.0f;
      case TVellumCssUnits::cssUnitsPercentage:
        return base * value_ / 100.0f;
      default:
        return value_;
    }
  }

  // Sets a number; the keyword index keeps its old content.
  void SetValue(float value, TVellumCssUnits units);
  // Sets a keyword; value and unit keep their old content.
  void SetPredefined(int32_t index);

 private:
  float value_ = 0.0f;
  float calc_percent_ = 0.0f;
  int32_t predef_index_ = 0;
  TVellumCssUnits units_ = TVellumCssUnits::cssUnitsNone;
  bool is_predefined_ = false;
};

struct TVellumCssSize {
  TVellumCssLength Width;
  TVellumCssLength Height;

  static TVellumCssSize Make(const TVellumCssLength& width, const TVellumCssLength& height) {
    return TVellumCssSize{width, height};
  }
};

}  // namespace orvelle
